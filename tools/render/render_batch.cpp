/*
 * Renders a list of files or folders through the effect, with or without a search for settings
 * that meet a loudness or true-peak target, and reports as text, JSON and a chart. prepare settles
 * the options and makes one FileJob per input; go renders the accepted jobs on a pool of threads,
 * gives the outputs their final names and then prints from a single thread. An error in fatal_
 * stops everything before the first render, while one in FileJob::error drops that file and lets
 * the others continue. Rendering goes to temporary names, so an existing output stays intact until
 * its replacement is complete.
 */
#include "tools/render/render_batch.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "params/parameters.h"
#include "shell/audio_effect.h"
#include "tools/render/audio_format.h"
#include "tools/render/mastering.h"
#include "tools/render/render_pass.h"
#include "tools/render/report.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Loudness is integrated over 400 ms blocks: a shorter file has none.
constexpr double kShortestMeasurableSeconds = 0.4;
// How many renders a file with targets takes, roughly, for the progress display.
constexpr int kExpectedSearchPasses = 4;

// An empty error means the job is still good; each stage tests it before going on. While
// rendering, one thread at a time works on a job, and framesDone is the field the progress thread
// reads meanwhile. The atomic makes the struct impossible to copy or move, which is why the jobs
// are held by pointer.
struct FileJob {
  std::string input;
  std::string output;
  std::string temporary;
  SF_INFO inInfo{};
  OutputTarget target;
  std::string error;
  std::atomic<std::int64_t> framesDone{0};
  // The render that made the output, and how its settings were found.
  PassResult result;
  std::vector<std::string> chosen;
  std::optional<SearchResult> search;
  std::vector<std::string> lastPassSettings;  // what the temporary file holds
  // The input's levels, measured by the first render.
  LevelFigures inputLevels;
  LevelSeries inputSeries;
  // Kept as a measuring state, not as a number, because the loudness of an album is computed from
  // the states of its tracks together.
  EburState inputLoudness;
};

std::string dbText(double db, const char* unit) {
  char text[32];
  // Silence has a level of minus infinity. Every other non-finite value, NaN included, prints the
  // same way.
  if (!std::isfinite(db)) {
    std::snprintf(text, sizeof text, "-inf %s", unit);
  } else {
    std::snprintf(text, sizeof text, "%+.2f %s", db, unit);
  }
  return text;
}

// The format must hold exactly one conversion for a double; text beyond 47 characters is cut.
std::string fixed(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void printRow(std::FILE* f, const char* name, double in, double out, const char* unit) {
  std::fprintf(f, "%-24s %14s %14s\n", name, dbText(in, unit).c_str(), dbText(out, unit).c_str());
}

void printTargets(std::FILE* f, const Targets& targets, const SearchResult& s) {
  if (targets.lufs)
    std::fprintf(f, "loudness target:         %.1f LUFS, %s\n", *targets.lufs, s.loudnessMet ? "met" : "NOT MET");
  if (targets.ceilingDbtp)
    std::fprintf(f, "true-peak ceiling:       %.1f dBTP, %s\n", *targets.ceilingDbtp, s.ceilingMet ? "met" : "NOT MET");
}

// Without a slash, npos + 1 wraps round to 0 and the whole path is returned.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// JSON has no infinity, so the level of a silent file is written as null.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// Runs fn(0..count-1) on up to `jobs` threads, each index once.
void parallelFor(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& fn) {
  // The threads draw indices from one shared counter, so a thread that gets short files simply
  // takes more of them. fn must not throw: an exception that leaves a std::thread ends the
  // program.
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) fn(i);
  };
  const std::size_t threads = std::min<std::size_t>(jobs, count);
  // With one item, or with jobs at 0 or 1, the work runs on the calling thread; a count of 0
  // returns at once.
  if (threads <= 1) {
    worker();
    return;
  }
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
}

// One line on standard error for the whole batch, redrawn while files render.
class Progress {
 public:
  // Jobs refused by check add nothing to the total. The ticker starts only when the total is above
  // 0, which keeps the division in draw from dividing by zero. The job list is held by reference
  // and must outlive this object.
  Progress(bool show, const std::vector<std::unique_ptr<FileJob>>& jobs, int passesEach)
      : show_(show), jobs_(jobs), passesEach_(passesEach) {
    for (const auto& j : jobs_) total_ += j->error.empty() ? j->inInfo.frames : 0;
    if (show_ && total_ > 0) ticker_ = std::thread([this] { run(); });
  }
  ~Progress() {
    if (!ticker_.joinable()) return;
    {
      // Setting the flag under the mutex ensures that the ticker cannot test it, miss the change
      // and then sleep through the notification.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    ticker_.join();
    // The ticker has been joined, so this last line cannot mix with one of its own.
    draw(true);
    std::fprintf(stderr, "\n");
  }
  void fileFinished() { ++finished_; }

 private:
  void run() {
    // wait_for answers false on each 200 ms timeout, which redraws the bar, and true once stop_ is
    // set, which ends the loop. The lock is released while waiting but held while drawing.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) draw(false);
  }
  void draw(bool complete) {
    std::int64_t done = 0;
    for (const auto& j : jobs_) done += j->framesDone.load(std::memory_order_relaxed);
    // The number of passes in a search is an estimate, so the ratio may run past 100. It is held
    // at 99 until the destructor draws the finished bar.
    int percent = static_cast<int>(std::min<std::int64_t>(99, done * 100 / (total_ * passesEach_)));
    if (complete) percent = 100;
    char bar[41];
    // The bar has 40 cells, so 50 percent fills 20 and 99 percent fills 39.
    for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? '#' : '.';
    bar[40] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%  %d/%zu files", bar, percent, finished_.load(), jobs_.size());
    std::fflush(stderr);
  }

  bool show_;
  const std::vector<std::unique_ptr<FileJob>>& jobs_;
  int passesEach_;
  std::int64_t total_ = 0;
  std::atomic<int> finished_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread ticker_;
};

// State of one batch, meant for a single call of go. The options are held by reference and the
// summary stream is borrowed, so both must outlive it. jobs_ keeps the order of the inputs, which
// is also the order of the printed results and the JSON.
class Run {
 public:
  Run(const RenderOptions& o, std::FILE* summary) : o_(o), summary_(summary) {}
  int go();

 private:
  bool prepare();
  void check(FileJob& job, std::set<std::string>& outputs);
  PassResult pass(FileJob& job, const std::vector<std::string>& chosen, bool measureInput);
  void renderPlain(FileJob& job);
  void masterOne(FileJob& job);
  void masterAlbum(std::vector<FileJob*>& tracks, Progress& progress);
  void finish(FileJob& job);
  void printFile(const FileJob& job);
  void printAlbum(const std::vector<FileJob*>& tracks);
  json fileJson(const FileJob& job) const;
  std::string reproduction(const std::vector<std::string>& chosen) const;
  bool writeOutputs(const std::vector<FileJob*>& done);

  const RenderOptions& o_;
  std::FILE* summary_;
  Targets targets_;
  std::vector<std::string> programNames_;
  std::int32_t program_ = 0;
  StartingPoint start_;
  std::vector<std::unique_ptr<FileJob>> jobs_;
  // Set by masterAlbum alone; the later steps take its presence as the sign that the tracks were
  // mastered together.
  std::optional<SearchResult> albumSearch_;
  LevelFigures albumInput_, albumOutput_;
  std::string fatal_;
};

// The order matters: the program and settings must be known to be valid before the working values
// are computed from them, and the targets must be set before check, which reads them.
bool Run::prepare() {
  programNames_ = programNames();
  if (programNames_.empty()) {
    fatal_ = "could not create the effect";
    return false;
  }
  if (o_.program) {
    program_ = findProgram(*o_.program, programNames_);
    if (program_ < 0) {
      fatal_ = "unknown program '" + *o_.program + "' (use 0-14 or a name such as \"Mastering 2\")";
      return false;
    }
  }
  // The parsed values are dropped here; parsing serves to stop a mistyped setting before any file
  // is touched. The texts themselves go to every render.
  for (const std::string& text : o_.settings) {
    const SettingResult r = parseSetting(text);
    if (!r.error.empty()) {
      fatal_ = r.error;
      return false;
    }
  }
  if (o_.report) {
    const std::string ext = lowerExtension(*o_.report);
    if (ext != "png" && ext != "svg" && ext != "pdf") {
      fatal_ = "the report '" + *o_.report + "' must end in .png, .svg or .pdf";
      return false;
    }
  }
  targets_.lufs = o_.targetLufs;
  targets_.ceilingDbtp = o_.truePeakCeilingDb;
  // The search starts from what the program and the user's settings leave behind. Reading the mix
  // levels by kMixH + b needs the three mix parameters to be numbered in a row, as
  // candidateSettings does too.
  const std::vector<float> values = workingValuesAfter(program_, o_.settings);
  start_.thrLimiter = static_cast<std::int32_t>(values[kThrLimiter]);
  for (int b = 0; b < 3; ++b) start_.mix[b] = static_cast<std::int32_t>(values[kMixH + b]);
  start_.output = static_cast<std::int32_t>(values[kOutput]);
  start_.normalize = values[kNormalize] != 0.0f;
  if ((targets_.lufs || targets_.ceilingDbtp) && values[kBypass] != 0.0f) {
    fatal_ = "Bypass is on: the effect passes the audio unchanged and cannot meet a target";
    return false;
  }

  std::vector<std::string> inputs;
  for (const std::string& in : o_.inputs) {
    std::error_code ec;
    // Folders are expanded only when there is an output folder. Otherwise the path goes on as an
    // ordinary input and is judged by check.
    if (o_.outputDir && fs::is_directory(in, ec)) {
      std::vector<std::string> found;
      // The search does not enter subfolders. With the error code passed in, a folder that cannot
      // be opened gives an empty loop instead of an exception, and then the message about no audio
      // files.
      for (const auto& entry : fs::directory_iterator(in, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.' && hasAudioExtension(name))
          found.push_back(entry.path().string());
      }
      // Directory order is unspecified; sorting makes the order of tracks the same from run to
      // run.
      std::sort(found.begin(), found.end());
      if (found.empty()) std::fprintf(stderr, "orvalis-render: no audio files in '%s'\n", in.c_str());
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else {
      inputs.push_back(in);
    }
  }
  if (inputs.empty()) {
    fatal_ = "nothing to render";
    return false;
  }
  if (o_.outputDir) {
    std::error_code ec;
    fs::create_directories(*o_.outputDir, ec);
    if (ec || !fs::is_directory(*o_.outputDir)) {
      fatal_ = "cannot write to the folder '" + *o_.outputDir + "'" + (ec ? ": " + ec.message() : "");
      return false;
    }
  }
  std::set<std::string> outputs;
  for (const std::string& in : inputs) {
    jobs_.push_back(std::make_unique<FileJob>());
    FileJob& job = *jobs_.back();
    job.input = in;
    if (o_.outputDir) {
      std::string name = baseName(in);
      // Without a dot the search gives npos and substr keeps the whole name: "take" becomes
      // "take.flac", and "take.1.wav" becomes "take.1.flac".
      if (o_.format) name = name.substr(0, name.find_last_of('.')) + "." + *o_.format;
      job.output = (fs::path(*o_.outputDir) / name).string();
    } else {
      job.output = o_.output;
    }
    // The set of outputs is shared by all calls, so the first input to claim a name keeps it and a
    // later one is refused.
    check(job, outputs);
  }
  return true;
}

// Refuses what cannot be rendered before anything is written.
void Run::check(FileJob& job, std::set<std::string>& outputs) {
  struct stat inputStat {};
  if (stat(job.input.c_str(), &inputStat) != 0) {
    job.error = "cannot find '" + job.input + "'";
    return;
  }
  // The handle closes itself on each early return and stays open to the end, where the tags are
  // read from it. sf_open fills inInfo, and sf_strerror with a null file describes the failed
  // open.
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> in(sf_open(job.input.c_str(), SFM_READ, &job.inInfo), sf_close);
  if (!in) {
    job.error = "cannot read '" + job.input + "': " + sf_strerror(nullptr);
    return;
  }
  const SF_INFO& info = job.inInfo;
  if (info.channels < 1 || info.channels > 2) {
    job.error = "'" + job.input + "' has " + std::to_string(info.channels) + " channels; Orvalis takes mono or stereo";
  } else if (!(static_cast<float>(info.samplerate) > kMinimumSampleRate)) {
    job.error = "sample rate " + std::to_string(info.samplerate) + " Hz is too low (Orvalis needs more than 1920 Hz)";
  } else if (static_cast<float>(info.samplerate) > kMaximumSampleRate) {
    // The effect would keep running at its last good rate, 44100 Hz.
    job.error = "sample rate " + std::to_string(info.samplerate) + " Hz is too high (Orvalis takes up to 768000 Hz)";
  } else if (info.frames <= 0) {
    job.error = "'" + job.input + "' holds no audio";
  } else if (targets_.lufs && static_cast<double>(info.frames) < kShortestMeasurableSeconds * info.samplerate) {
    // At 48000 Hz the limit is 19200 frames. A shorter file is refused only when a loudness target
    // is set; a plain render or a peak ceiling alone accepts it.
    job.error = "'" + job.input + "' is too short to measure its loudness (" +
                fixed(kShortestMeasurableSeconds, "%.1f") + " s at least)";
  }
  if (!job.error.empty()) return;

  const OutputFormat format = chooseOutputFormat(info, job.output, o_.floatOutput, o_.outputDir.has_value());
  if (!format.error.empty()) {
    job.error = format.error;
    return;
  }
  // A batch may have changed the extension to .wav, so the checks for folders, existing files and
  // duplicates below must use this path, not the one asked for.
  job.output = format.path;
  std::error_code ec;
  if (fs::is_directory(job.output, ec)) {
    job.error = "the output '" + job.output + "' is a folder; name a file, or write a batch with -o";
    return;
  }
  struct stat outputStat {};
  if (stat(job.output.c_str(), &outputStat) == 0) {
    // Comparing device and inode finds the same file behind links or a different spelling of the
    // path. It comes before the test of --force, which therefore cannot make a file overwrite its
    // own input.
    if (outputStat.st_dev == inputStat.st_dev && outputStat.st_ino == inputStat.st_ino) {
      job.error = "the output '" + job.output + "' is the input file; choose another name";
      return;
    }
    if (!o_.force) {
      job.error = "'" + job.output + "' exists; add --force to overwrite it";
      return;
    }
  }
  // In a batch "a/x.wav" and "b/x.wav" both lead to "x.wav" in the output folder; the second is
  // refused here.
  if (!outputs.insert(job.output).second) {
    job.error = "another input is also written to '" + job.output + "'";
    return;
  }
  // The temporary file sits beside the output, so the final rename stays within one folder, and
  // the process number keeps two runs apart: "out/a.wav" is written as
  // "out/.a.wav.orvalis-1234.part" by process 1234.
  const fs::path out(job.output);
  job.temporary =
      (out.parent_path() / ("." + out.filename().string() + ".orvalis-" + std::to_string(getpid()) + ".part")).string();
  job.target.path = job.temporary;
  job.target.shownPath = job.output;
  job.target.info.samplerate = info.samplerate;
  job.target.info.channels = info.channels;
  job.target.info.format = format.format;
  job.target.strings = readStrings(in.get());
}

// One render of a file, written to its temporary name.
PassResult Run::pass(FileJob& job, const std::vector<std::string>& chosen, bool measureInput) {
  PassRequest request;
  request.input = job.input;
  request.program = program_;
  request.settings = o_.settings;
  // The search's settings follow the user's, so where both name the same parameter the chosen
  // value comes last. reproduction prints them in this same order.
  request.settings.insert(request.settings.end(), chosen.begin(), chosen.end());
  request.blockSize = o_.blockSize;
  request.compensate = o_.compensate;
  request.measureInput = measureInput;
  request.output = &job.target;
  request.framesDone = &job.framesDone;
  PassResult r = renderPass(request);
  job.lastPassSettings = chosen;
  // Each pass replaces job.result, so the input figures are moved to the job, where later passes
  // that skip this measurement leave them alone.
  if (measureInput && r.error.empty()) {
    job.inputLevels = r.input;
    job.inputSeries = r.inputSeries;
    job.inputLoudness = std::move(r.inputLoudness);
  }
  return r;
}

void Run::renderPlain(FileJob& job) {
  job.result = pass(job, {}, true);
  job.error = job.result.error;
}

void Run::masterOne(FileJob& job) {
  bool firstPass = true;
  // Called by the search for each new candidate. Each call overwrites the temporary file and
  // job.result, so afterwards both belong to the last candidate tried, which need not be the
  // chosen one.
  const Measure measure = [&](const Candidate& c) -> std::optional<Measurement> {
    job.result = pass(job, candidateSettings(start_, c), firstPass);
    // The input is the same for every candidate, so measuring it once is enough.
    firstPass = false;
    job.error = job.result.error;
    // An empty answer makes the search give up.
    if (!job.error.empty()) return std::nullopt;
    return Measurement{job.result.output.lufs, job.result.output.truePeakDb};
  };
  std::string error;
  job.search = searchTargets(targets_, start_, measure, error);
  // The job's own error names the cause, so the search's general text in the local variable is not
  // used.
  if (!job.error.empty()) return;
  job.chosen = candidateSettings(start_, job.search->chosen);
  // When the search ended on another candidate, the chosen one is rendered again so that the file
  // and the figures agree with the settings reported. This extra render is not counted in the
  // search's passes.
  if (job.lastPassSettings != job.chosen) {
    job.result = pass(job, job.chosen, false);
    job.error = job.result.error;
  }
}

// Every track renders with the same settings; the loudness is that of all
// tracks together and the true peak the highest of them.
void Run::masterAlbum(std::vector<FileJob*>& tracks, Progress& progress) {
  bool firstPass = true;
  // One candidate is one render of the whole album. parallelFor returns after all threads have
  // finished, so firstPass can be changed and the results read without a lock.
  const Measure measure = [&](const Candidate& c) -> std::optional<Measurement> {
    const std::vector<std::string> settings = candidateSettings(start_, c);
    parallelFor(tracks.size(), o_.jobs, [&](std::size_t i) {
      FileJob& job = *tracks[i];
      job.result = pass(job, settings, firstPass);
      job.error = job.result.error;
    });
    firstPass = false;
    std::vector<ebur128_state*> states;
    double truePeak = -INFINITY;
    for (FileJob* job : tracks) {
      // One failed track ends the search, since the loudness of the remaining ones would not be
      // that of the album.
      if (!job->error.empty()) return std::nullopt;
      // Borrowed pointers: they hold until the next pass replaces the track's result.
      states.push_back(job->result.outputLoudness.get());
      truePeak = std::max(truePeak, job->result.output.truePeakDb);
    }
    double lufs = -INFINITY;
    // The gating runs over the blocks of all tracks at once, so the answer differs from an average
    // of the tracks' own loudness and long tracks weigh more.
    ebur128_loudness_global_multiple(states.data(), states.size(), &lufs);
    return Measurement{lufs, truePeak};
  };
  std::string error;
  albumSearch_ = searchTargets(targets_, start_, measure, error);
  const std::vector<std::string> chosen = candidateSettings(start_, albumSearch_->chosen);
  parallelFor(tracks.size(), o_.jobs, [&](std::size_t i) {
    FileJob& job = *tracks[i];
    if (!job.error.empty()) return;
    job.chosen = chosen;
    // Tracks whose file already holds the chosen settings are left as they are.
    if (job.lastPassSettings != chosen) {
      job.result = pass(job, chosen, false);
      job.error = job.result.error;
    }
    // Counted here and not in the search, where every track is rendered once per candidate and the
    // count would run past the number of files.
    progress.fileFinished();
  });
}

// Gives the output its final name, or removes what a failed render left.
void Run::finish(FileJob& job) {
  // Later passes left unmeasured input figures in the result; those of the first render are put
  // back for the summary, the JSON and the report.
  job.result.input = job.inputLevels;
  job.result.inputSeries = job.inputSeries;
  if (job.temporary.empty()) return;
  if (job.error.empty() && std::rename(job.temporary.c_str(), job.output.c_str()) != 0)
    job.error = "cannot rename '" + job.temporary + "' to '" + job.output + "'";
  // This runs after a failed rename too, so no temporary file stays behind in either case.
  if (!job.error.empty()) std::remove(job.temporary.c_str());
}

// Options that repeat the render without a search: the program, the user's settings, then the
// chosen ones.
std::string Run::reproduction(const std::vector<std::string>& chosen) const {
  std::string line = "--program " + std::to_string(program_);
  for (const std::string& s : o_.settings) line += " --set " + s;
  for (const std::string& s : chosen) line += " --set " + s;
  return line;
}

// Expects a job without an error that finish has already handled, as the input column comes from
// the figures restored there.
void Run::printFile(const FileJob& job) {
  std::FILE* f = summary_;
  const PassResult& r = job.result;
  const int channels = job.inInfo.channels;
  const double seconds = static_cast<double>(job.inInfo.frames) / job.inInfo.samplerate;
  std::fprintf(f, "Rendered %s -> %s with program %d \"%s\" (%d Hz, %s, %.2f s%s)\n", job.input.c_str(),
               job.output.c_str(), program_, programNames_[program_].c_str(), job.inInfo.samplerate,
               channels == 1 ? "mono" : "stereo", seconds,
               r.latency ? (", look-ahead of " + std::to_string(r.latency) + " frames compensated").c_str() : "");
  std::fprintf(f, "%-24s %14s %14s\n", "", "input", "output");
  printRow(f, "sample peak", r.input.samplePeakDb, r.output.samplePeakDb, "dBFS");
  printRow(f, "RMS", r.input.rmsDb, r.output.rmsDb, "dBFS");
  printRow(f, "integrated loudness", r.input.lufs, r.output.lufs, "LUFS");
  printRow(f, "true peak", r.input.truePeakDb, r.output.truePeakDb, "dBTP");
  std::fprintf(f, "%-24s %14s %14s\n", "loudness range", fixed(r.input.rangeLu, "%.2f LU").c_str(),
               fixed(r.output.rangeLu, "%.2f LU").c_str());
  // The four figures are ordered High, Mid, Low, limiter; fileJson relies on the same order.
  std::fprintf(f, "largest gain reduction:  High %.2f dB, Mid %.2f dB, Low %.2f dB, limiter %.2f dB\n",
               r.deepestReductionDb[0], r.deepestReductionDb[1], r.deepestReductionDb[2], r.deepestReductionDb[3]);
  std::fprintf(f, "clipped samples:         %lld%s\n", static_cast<long long>(r.clipped),
               r.clipOutput ? "" : " (float output is not clipped)");
  std::fprintf(f, "output format:           %s\n", describeFormat(job.target.info.format).c_str());
  // Empty for a plain render and for album tracks, whose shared search is printed by printAlbum.
  if (job.search) {
    const SearchResult& s = *job.search;
    printTargets(f, targets_, s);
    std::fprintf(f, "chosen settings:         %s (%d renders)\n", reproduction(job.chosen).c_str(), s.passes);
    if (!s.note.empty()) std::fprintf(f, "note:                    %s\n", s.note.c_str());
  }
}

// albumSearch_ must be set, and go must have filled in the album's levels, before this is called.
void Run::printAlbum(const std::vector<FileJob*>& tracks) {
  std::FILE* f = summary_;
  const SearchResult& s = *albumSearch_;
  std::fprintf(f, "Album of %zu tracks, one setting for all:\n", tracks.size());
  std::fprintf(f, "%-24s %14s %14s\n", "", "input", "output");
  printRow(f, "integrated loudness", albumInput_.lufs, albumOutput_.lufs, "LUFS");
  printRow(f, "true peak", albumInput_.truePeakDb, albumOutput_.truePeakDb, "dBTP");
  printTargets(f, targets_, s);
  std::fprintf(f, "chosen settings:         %s (%d renders of the album)\n",
               reproduction(candidateSettings(start_, s.chosen)).c_str(), s.passes);
  if (!s.note.empty()) std::fprintf(f, "note:                    %s\n", s.note.c_str());
}

json levelsJson(const LevelFigures& l) {
  return {{"integrated_lufs", number(l.lufs)},
          {"true_peak_dbtp", number(l.truePeakDb)},
          {"sample_peak_dbfs", number(l.samplePeakDb)},
          {"rms_dbfs", number(l.rmsDb)},
          {"loudness_range_lu", number(l.rangeLu)}};
}

// The met flags of a SearchResult start as true, so they are written only for a target that was
// asked for. Null means not asked or not searched, false means missed.
json targetsJson(const Targets& t, const std::optional<SearchResult>& s) {
  json j;
  j["loudness_lufs"] = t.lufs ? json(*t.lufs) : json(nullptr);
  j["loudness_met"] = t.lufs && s ? json(s->loudnessMet) : json(nullptr);
  j["true_peak_ceiling_dbtp"] = t.ceilingDbtp ? json(*t.ceilingDbtp) : json(nullptr);
  j["true_peak_met"] = t.ceilingDbtp && s ? json(s->ceilingMet) : json(nullptr);
  j["renders"] = s ? json(s->passes) : json(nullptr);
  j["note"] = s && !s->note.empty() ? json(s->note) : json(nullptr);
  return j;
}

json Run::fileJson(const FileJob& job) const {
  json j;
  j["input"] = job.input;
  j["output"] = job.output;
  j["status"] = job.error.empty() ? "ok" : "failed";
  // A failed file has just its input, output, status and error; the remaining keys are absent, so
  // a reader must look at the status first.
  if (!job.error.empty()) {
    j["error"] = job.error;
    return j;
  }
  const PassResult& r = job.result;
  j["format"] = describeFormat(job.target.info.format);
  j["sample_rate"] = job.inInfo.samplerate;
  j["channels"] = job.inInfo.channels;
  j["frames"] = r.frames;
  j["latency_compensated_frames"] = r.latency;
  j["program"] = {{"number", program_}, {"name", programNames_[program_]}};
  std::vector<std::string> settings = o_.settings;
  settings.insert(settings.end(), job.chosen.begin(), job.chosen.end());
  // The full list in the order applied. The key below holds the search's share alone and is empty
  // for a plain render.
  j["settings"] = settings;
  j["chosen_settings"] = job.chosen;
  json parameters = json::object();
  for (const PassResult::Parameter& p : r.parameters)
    parameters[p.name] = {{"value", p.working}, {"display", p.display}};
  j["parameters"] = parameters;
  j["input_levels"] = levelsJson(r.input);
  j["output_levels"] = levelsJson(r.output);
  j["gain_reduction_db"] = {{"high", r.deepestReductionDb[0]},
                            {"mid", r.deepestReductionDb[1]},
                            {"low", r.deepestReductionDb[2]},
                            {"limiter", r.deepestReductionDb[3]}};
  j["clipped_samples"] = r.clipped;
  // In an album each track repeats the album's result, so its loudness_met speaks of all tracks
  // together, not of that track.
  j["targets"] = targetsJson(targets_, o_.album ? albumSearch_ : job.search);
  return j;
}

int Run::go() {
  if (!prepare()) {
    std::fprintf(stderr, "orvalis-render: %s\n", fatal_.c_str());
    return kExitFailed;
  }
  // Refused files are reported before the rendering starts. They do not stop the others, but they
  // make the exit code a failure at the end.
  for (const auto& job : jobs_) {
    if (!job->error.empty()) std::fprintf(stderr, "orvalis-render: %s\n", job->error.c_str());
  }
  const bool searching = targets_.lufs || targets_.ceilingDbtp;
  std::vector<FileJob*> ready;
  std::int64_t totalFrames = 0, slowestRate = 0;
  for (const auto& job : jobs_) {
    if (job->error.empty()) {
      ready.push_back(job.get());
      totalFrames += job->inInfo.frames;
      // Despite its name this holds the highest sample rate among the accepted files.
      slowestRate = std::max<std::int64_t>(slowestRate, job->inInfo.samplerate);
    }
  }
  {
    // The bar needs a terminal and more than ten seconds of audio, counted at the highest rate:
    // for files at 48000 Hz, more than 480000 frames in total.
    const bool show = !o_.quiet && isatty(STDERR_FILENO) && totalFrames > 10 * slowestRate;
    // The enclosing block ends the progress display before the summary is printed, so the two do
    // not run into each other.
    Progress progress(show, jobs_, searching ? kExpectedSearchPasses : 1);
    // An album without targets has nothing to search for and renders like any other batch.
    if (o_.album && searching && !ready.empty()) {
      masterAlbum(ready, progress);
    } else {
      parallelFor(ready.size(), o_.jobs, [&](std::size_t i) {
        FileJob& job = *ready[i];
        if (searching) {
          masterOne(job);
        } else {
          renderPlain(job);
        }
        progress.fileFinished();
      });
    }
    // Renaming waits until all renders are over and runs on this thread alone.
    for (FileJob* job : ready) finish(*job);
  }

  std::vector<FileJob*> done;
  bool targetMissed = false;
  // Going through ready, and not in the order the threads finished, keeps the output in the order
  // of the inputs.
  for (FileJob* job : ready) {
    if (!job->error.empty()) {
      std::fprintf(stderr, "orvalis-render: %s\n", job->error.c_str());
    } else {
      done.push_back(job);
      printFile(*job);
      // Album tracks have no search of their own; the album's result is tested below.
      if (job->search && (!job->search->loudnessMet || !job->search->ceilingMet)) targetMissed = true;
    }
  }
  if (albumSearch_) {
    std::vector<ebur128_state*> in, out;
    // The album's figures cover the tracks that were completed, so a failed rename takes a track
    // out of them.
    for (FileJob* job : done) {
      in.push_back(job->inputLoudness.get());
      out.push_back(job->result.outputLoudness.get());
    }
    ebur128_loudness_global_multiple(in.data(), in.size(), &albumInput_.lufs);
    ebur128_loudness_global_multiple(out.data(), out.size(), &albumOutput_.lufs);
    for (FileJob* job : done) {
      albumInput_.truePeakDb = std::max(albumInput_.truePeakDb, job->result.input.truePeakDb);
      albumOutput_.truePeakDb = std::max(albumOutput_.truePeakDb, job->result.output.truePeakDb);
    }
    printAlbum(done);
    if (!albumSearch_->loudnessMet || !albumSearch_->ceilingMet) targetMissed = true;
  }
  // By now the audio files have their final names; a JSON or report that cannot be written still
  // turns the exit code into a failure.
  if (!writeOutputs(done)) return kExitFailed;
  const bool allRendered = done.size() == jobs_.size();
  // A file that failed outranks a missed target, which has its own code so that a script can tell
  // the two apart.
  return !allRendered ? kExitFailed : targetMissed ? kExitTargetMissed : 0;
}

bool Run::writeOutputs(const std::vector<FileJob*>& done) {
  // A failure is remembered, not returned at once, so trouble with the JSON does not cost the user
  // the report.
  bool ok = true;
  if (o_.json) {
    json root;
    root["renderer"] = kRenderVersion;
    root["program"] = {{"number", program_}, {"name", programNames_[program_]}};
    root["targets"] = {{"loudness_lufs", targets_.lufs ? json(*targets_.lufs) : json(nullptr)},
                       {"true_peak_ceiling_dbtp", targets_.ceilingDbtp ? json(*targets_.ceilingDbtp) : json(nullptr)}};
    if (albumSearch_) {
      json album = targetsJson(targets_, albumSearch_);
      album["input_integrated_lufs"] = number(albumInput_.lufs);
      album["input_true_peak_dbtp"] = number(albumInput_.truePeakDb);
      album["output_integrated_lufs"] = number(albumOutput_.lufs);
      album["output_true_peak_dbtp"] = number(albumOutput_.truePeakDb);
      album["chosen_settings"] = candidateSettings(start_, albumSearch_->chosen);
      root["album"] = album;
    } else {
      root["album"] = nullptr;
    }
    root["files"] = json::array();
    // Goes through jobs_ and not done, so refused and failed inputs are listed too.
    for (const auto& job : jobs_) root["files"].push_back(fileJson(*job));
    root["succeeded"] = done.size() == jobs_.size();
    const std::string text = root.dump(2) + "\n";
    if (*o_.json == "-") {
      std::fputs(text.c_str(), stdout);
    } else {
      std::ofstream file(*o_.json);
      file << text;
      if (!file.good()) {
        std::fprintf(stderr, "orvalis-render: cannot write '%s'\n", o_.json->c_str());
        ok = false;
      }
    }
  }
  if (o_.report && !done.empty()) {
    ReportData data;
    data.targetLufs = targets_.lufs;
    data.ceilingDbtp = targets_.ceilingDbtp;
    // With a single finished file the title and the levels below are that file's own, otherwise
    // the album's.
    data.title = done.size() == 1 ? baseName(done[0]->input) : "Album of " + std::to_string(done.size()) + " tracks";
    data.header.push_back("Orvalis, program " + std::to_string(program_) + " \"" + programNames_[program_] + "\"");
    std::vector<std::string> settings = o_.settings;
    settings.insert(settings.end(), done[0]->chosen.begin(), done[0]->chosen.end());
    std::string line;
    for (const std::string& s : settings) line += (line.empty() ? "" : "  ") + s;
    if (!line.empty()) data.header.push_back(line);
    const LevelFigures& in = done.size() == 1 ? done[0]->result.input : albumInput_;
    const LevelFigures& out = done.size() == 1 ? done[0]->result.output : albumOutput_;
    std::string figures;
    // A silent input has no finite loudness; the line then gives the output alone.
    if (std::isfinite(in.lufs))
      figures += "in " + fixed(in.lufs, "%.1f LUFS") + ", " + fixed(in.truePeakDb, "%.1f dBTP") + "  ->  ";
    figures += "out " + fixed(out.lufs, "%.1f LUFS") + ", " + fixed(out.truePeakDb, "%.1f dBTP");
    data.header.push_back(figures);
    for (FileJob* job : done) {
      ReportTrack t;
      t.name = baseName(job->input);
      t.input = job->result.inputSeries;
      t.output = job->result.outputSeries;
      for (int d = 0; d < 4; ++d) t.reductionDb[d] = job->result.reductionSeries[d];
      data.tracks.push_back(std::move(t));
    }
    // The answer is an error text, empty on success.
    const std::string error = writeReport(*o_.report, data);
    if (!error.empty()) {
      std::fprintf(stderr, "orvalis-render: %s\n", error.c_str());
      ok = false;
    } else {
      std::fprintf(summary_, "report:                  %s\n", o_.report->c_str());
    }
  }
  return ok;
}

}  // namespace

// The temporary Run lives until go returns, and its threads are joined by then, so the caller's
// options and stream need to last no longer than this call.
int runRender(const RenderOptions& options, std::FILE* summary) { return Run(options, summary).go(); }
