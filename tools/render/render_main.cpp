// orvalis-render: runs an audio file through the effect offline, as a host
// would, and reports what it did to the levels.
#include <ebur128.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "params/parameters.h"
#include "shell/multiband_effect.h"
#include "shell/plugin_main.h"
#include "tools/render/render_options.h"
#include "tools/render/report_png.h"

namespace {

constexpr std::int32_t kLookAheadFrames = 878;
constexpr double kReportSeconds = 0.1;

VstIntPtr VSTCALL hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "orvalis-render: %s\n", message.c_str());
  return 1;
}

double toDb(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -INFINITY; }

std::string dbText(double db, const char* unit) {
  char text[32];
  if (!std::isfinite(db)) {
    std::snprintf(text, sizeof text, "-inf %s", unit);
  } else {
    std::snprintf(text, sizeof text, "%+.2f %s", db, unit);
  }
  return text;
}

std::string lowerExtension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

int majorFormatForExtension(const std::string& ext) {
  if (ext == "wav") return SF_FORMAT_WAV;
  if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF;
  if (ext == "flac") return SF_FORMAT_FLAC;
  return 0;
}

bool isIntegerSubtype(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return false;
    default: return true;
  }
}

struct Levels {
  double peak = 0;
  double sumSquares = 0;
  std::int64_t samples = 0;
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> loudness{nullptr, [](ebur128_state* s) { ebur128_destroy(&s); }};

  Levels(unsigned channels, unsigned long rate) {
    loudness.reset(ebur128_init(channels, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
  }
  void add(const float* interleaved, std::size_t frames, unsigned channels) {
    for (std::size_t i = 0; i < frames * channels; ++i) {
      const double v = interleaved[i];
      peak = std::max(peak, std::fabs(v));
      sumSquares += v * v;
    }
    samples += static_cast<std::int64_t>(frames * channels);
    if (loudness && frames) ebur128_add_frames_float(loudness.get(), interleaved, frames);
  }
  double rmsDb() const { return samples ? toDb(std::sqrt(sumSquares / static_cast<double>(samples))) : -INFINITY; }
  double lufs() const {
    double value = -INFINITY;
    if (loudness) ebur128_loudness_global(loudness.get(), &value);
    return value;
  }
  double truePeakDb(unsigned channels) const {
    double most = 0;
    for (unsigned c = 0; loudness && c < channels; ++c) {
      double p = 0;
      if (ebur128_true_peak(loudness.get(), c, &p) == EBUR128_SUCCESS) most = std::max(most, p);
    }
    return toDb(most);
  }
};

// The lowest gain each band and the limiter showed since the last call, in
// dB, read from the values the effect publishes for its meters; the captures
// are then reset, as the editor's refresh does.
void takeReductions(MultibandEffect& fx, float (&reductionDb)[4]) {
  SignalState& s = fx.signal;
  for (int d = 0; d < 4; ++d) {
    float lowest = 1.0f;
    Shared<float>* gains[] = {&s.captureGainAtMinLeft[d], &s.captureGainAtMaxLeft[d], &s.captureGainAtMinRight[d],
                              &s.captureGainAtMaxRight[d]};
    for (Shared<float>* g : gains) {
      const float v = g->get();
      if (v > 0.0f) lowest = std::min(lowest, v);
    }
    reductionDb[d] = static_cast<float>(toDb(lowest));
  }
  s.clearCaptures();
}

class ProgressBar {
 public:
  ProgressBar(bool show, std::int64_t total) : show_(show && total > 0), total_(total) {}
  void update(std::int64_t done) {
    if (!show_) return;
    const int percent = static_cast<int>(std::min<std::int64_t>(100, done * 100 / total_));
    if (percent == last_) return;
    last_ = percent;
    char bar[41];
    for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? '#' : '.';
    bar[40] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
  }
  ~ProgressBar() {
    if (show_) std::fprintf(stderr, "\n");
  }

 private:
  bool show_;
  std::int64_t total_;
  int last_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::fputs(kRenderUsage, stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "orvalis-render: %s\n%s", parsed.error.c_str(), kRenderUsage);
    return 2;
  }
  const RenderOptions& o = parsed.options;

  struct stat inputStat {};
  if (stat(o.input.c_str(), &inputStat) != 0) return fail("cannot find '" + o.input + "'");
  SF_INFO inInfo{};
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> in(sf_open(o.input.c_str(), SFM_READ, &inInfo), sf_close);
  if (!in) return fail("cannot read '" + o.input + "': " + sf_strerror(nullptr));
  const int inMajor = inInfo.format & SF_FORMAT_TYPEMASK;
  if (inMajor != SF_FORMAT_WAV && inMajor != SF_FORMAT_AIFF && inMajor != SF_FORMAT_FLAC)
    return fail("'" + o.input + "' is not a WAV, AIFF or FLAC file");
  if (inInfo.channels < 1 || inInfo.channels > 2)
    return fail("'" + o.input + "' has " + std::to_string(inInfo.channels) + " channels; Orvalis takes mono or stereo");
  if (!(static_cast<float>(inInfo.samplerate) > kMinimumSampleRate))
    return fail("sample rate " + std::to_string(inInfo.samplerate) + " Hz is too low (Orvalis needs more than 1920 Hz)");

  struct stat outputStat {};
  if (stat(o.output.c_str(), &outputStat) == 0) {
    if (outputStat.st_dev == inputStat.st_dev && outputStat.st_ino == inputStat.st_ino)
      return fail("the output '" + o.output + "' is the input file; choose another name");
    if (!o.force) return fail("'" + o.output + "' exists; add --force to overwrite it");
  }

  const int byExtension = majorFormatForExtension(lowerExtension(o.output));
  const int outMajor = byExtension ? byExtension : inMajor;
  int outSubtype = o.floatOutput ? SF_FORMAT_FLOAT : (inInfo.format & SF_FORMAT_SUBMASK);
  SF_INFO outInfo{};
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = inInfo.channels;
  outInfo.format = outMajor | outSubtype;
  if (!sf_format_check(&outInfo) && !o.floatOutput) {
    outSubtype = SF_FORMAT_PCM_24;  // e.g. 32-bit float WAV input written as FLAC
    outInfo.format = outMajor | outSubtype;
  }
  if (!sf_format_check(&outInfo)) return fail("cannot write that sample format to '" + o.output + "' (FLAC holds no float samples)");

  AEffect* effect = orvalisMain(hostCallback);
  if (!effect) return fail("could not create the effect");
  auto dispatch = [&](std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  };
  struct Closer {
    AEffect* e;
    ~Closer() { e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f); }
  } closer{effect};
  auto& fx = *static_cast<MultibandEffect*>(effect->object);

  std::vector<std::string> programNames;
  for (std::int32_t p = 0; p < effect->numPrograms; ++p) {
    char name[64] = {};
    dispatch(effSetProgram, 0, p, nullptr, 0);
    dispatch(effGetProgramName, 0, 0, name, 0);
    programNames.emplace_back(name);
  }
  std::int32_t program = 0;
  if (o.program) {
    program = findProgram(*o.program, programNames);
    if (program < 0) return fail("unknown program '" + *o.program + "' (use 0-14 or a name such as \"Mastering 2\")");
  }
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(inInfo.samplerate));
  dispatch(effSetBlockSize, 0, o.blockSize, nullptr, 0);
  dispatch(effSetProgram, 0, program, nullptr, 0);
  for (const std::string& text : o.settings) {
    const SettingResult r = parseSetting(text);
    if (!r.error.empty()) return fail(r.error);
    effect->setParameter(effect, r.setting.index, r.setting.workingValue);
  }
  dispatch(effMainsChanged, 0, 1, nullptr, 0);

  const std::int64_t latency = (o.compensate && effect->getParameter(effect, kLookAhead) == 1.0f) ? kLookAheadFrames : 0;

  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> out(sf_open(o.output.c_str(), SFM_WRITE, &outInfo), sf_close);
  if (!out) return fail("cannot write '" + o.output + "': " + sf_strerror(nullptr));
  const bool clipOutput = isIntegerSubtype(outInfo.format);

  const unsigned channels = static_cast<unsigned>(inInfo.channels);
  const std::size_t block = static_cast<std::size_t>(o.blockSize);
  std::vector<float> interleavedIn(block * channels), interleavedOut(block * channels);
  std::vector<float> left(block), right(block), outLeft(block), outRight(block);
  float* inputs[] = {left.data(), right.data()};
  float* outputs[] = {outLeft.data(), outRight.data()};

  Levels inputLevels(channels, static_cast<unsigned long>(inInfo.samplerate));
  Levels outputLevels(channels, static_cast<unsigned long>(inInfo.samplerate));
  ReportSeries series;
  series.secondsPerPoint = kReportSeconds;
  const std::int64_t framesPerPoint = std::max<std::int64_t>(1, std::llround(kReportSeconds * inInfo.samplerate));
  float pointInPeak = 0, pointOutPeak = 0, pointReduction[4] = {0, 0, 0, 0};
  std::int64_t pointFrames = 0;
  float deepest[4] = {0, 0, 0, 0};
  std::int64_t clipped = 0, skip = latency, tail = latency, done = 0;

  ProgressBar progress(!o.quiet && isatty(STDERR_FILENO) && inInfo.frames > 10 * inInfo.samplerate, inInfo.frames);
  for (;;) {
    sf_count_t got = sf_readf_float(in.get(), interleavedIn.data(), static_cast<sf_count_t>(block));
    bool fromTail = false;
    if (got <= 0) {
      if (tail <= 0) break;
      got = std::min<sf_count_t>(static_cast<sf_count_t>(block), tail);
      tail -= got;
      fromTail = true;
      std::fill(interleavedIn.begin(), interleavedIn.end(), 0.0f);
    } else {
      inputLevels.add(interleavedIn.data(), static_cast<std::size_t>(got), channels);
    }
    const std::size_t n = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = interleavedIn[i * channels];
      right[i] = interleavedIn[i * channels + channels - 1];
    }
    effect->processReplacing(effect, inputs, outputs, static_cast<std::int32_t>(n));
    float reduction[4];
    takeReductions(fx, reduction);

    std::size_t first = static_cast<std::size_t>(std::min<std::int64_t>(skip, static_cast<std::int64_t>(n)));
    skip -= static_cast<std::int64_t>(first);
    std::size_t written = 0;
    for (std::size_t i = first; i < n; ++i, ++written) {
      // A mono file is processed on both inputs and written from the left output.
      float samples[2] = {outLeft[i], outRight[i]};
      for (unsigned c = 0; c < channels; ++c) {
        float v = samples[c];
        if (clipOutput && std::fabs(v) > 1.0f) {
          ++clipped;
        }
        interleavedOut[written * channels + c] = v;
      }
    }
    outputLevels.add(interleavedOut.data(), written, channels);
    if (clipOutput) {
      for (std::size_t i = 0; i < written * channels; ++i)
        interleavedOut[i] = std::clamp(interleavedOut[i], -1.0f, 1.0f);
    }
    if (sf_writef_float(out.get(), interleavedOut.data(), static_cast<sf_count_t>(written)) !=
        static_cast<sf_count_t>(written))
      return fail("cannot write '" + o.output + "': " + sf_strerror(out.get()));

    for (std::size_t i = 0; i < n * channels; ++i) pointInPeak = std::max(pointInPeak, std::fabs(interleavedIn[i]));
    for (std::size_t i = 0; i < written * channels; ++i)
      pointOutPeak = std::max(pointOutPeak, std::fabs(interleavedOut[i]));
    for (int d = 0; d < 4; ++d) {
      pointReduction[d] = std::min(pointReduction[d], reduction[d]);
      deepest[d] = std::min(deepest[d], reduction[d]);
    }
    pointFrames += static_cast<std::int64_t>(n);
    if (pointFrames >= framesPerPoint) {
      series.inputPeakDb.push_back(static_cast<float>(toDb(pointInPeak)));
      series.outputPeakDb.push_back(static_cast<float>(toDb(pointOutPeak)));
      for (int d = 0; d < 4; ++d) series.reductionDb[d].push_back(pointReduction[d]);
      pointInPeak = pointOutPeak = 0;
      std::fill(std::begin(pointReduction), std::end(pointReduction), 0.0f);
      pointFrames -= framesPerPoint;
    }
    if (!fromTail) done += static_cast<std::int64_t>(n);
    progress.update(done);
  }

  const double seconds = static_cast<double>(inInfo.frames) / inInfo.samplerate;
  std::printf("Rendered %s -> %s with program %d \"%s\" (%d Hz, %s, %.2f s%s)\n", o.input.c_str(), o.output.c_str(),
              program, programNames[program].c_str(), inInfo.samplerate, channels == 1 ? "mono" : "stereo", seconds,
              latency ? ", look-ahead of 878 frames compensated" : "");
  std::printf("%-24s %14s %14s\n", "", "input", "output");
  std::printf("%-24s %14s %14s\n", "sample peak", dbText(toDb(inputLevels.peak), "dBFS").c_str(),
              dbText(toDb(outputLevels.peak), "dBFS").c_str());
  std::printf("%-24s %14s %14s\n", "RMS", dbText(inputLevels.rmsDb(), "dBFS").c_str(),
              dbText(outputLevels.rmsDb(), "dBFS").c_str());
  std::printf("%-24s %14s %14s\n", "integrated loudness", dbText(inputLevels.lufs(), "LUFS").c_str(),
              dbText(outputLevels.lufs(), "LUFS").c_str());
  std::printf("%-24s %14s %14s\n", "true peak", dbText(inputLevels.truePeakDb(channels), "dBTP").c_str(),
              dbText(outputLevels.truePeakDb(channels), "dBTP").c_str());
  std::printf("largest gain reduction:  High %.2f dB, Mid %.2f dB, Low %.2f dB, limiter %.2f dB\n", deepest[0],
              deepest[1], deepest[2], deepest[3]);
  std::printf("clipped samples:         %lld%s\n", static_cast<long long>(clipped),
              clipOutput ? "" : " (float output is not clipped)");

  if (o.report) {
    ReportText text;
    const std::string inputName = o.input.substr(o.input.find_last_of('/') + 1);
    text.title = "ORVALIS  " + inputName + "  PROGRAM " + std::to_string(program) + " " + programNames[program];
    char sub[200];
    std::snprintf(sub, sizeof sub, "IN %.1f LUFS / OUT %.1f LUFS   PEAK IN %.2f / OUT %.2f DBFS   MAX GR H %.1f M %.1f L %.1f LIM %.1f DB",
                  inputLevels.lufs(), outputLevels.lufs(), toDb(inputLevels.peak), toDb(outputLevels.peak),
                  deepest[0], deepest[1], deepest[2], deepest[3]);
    text.subtitle = sub;
    const std::string error = writeReportPng(*o.report, series, text);
    if (!error.empty()) return fail(error);
    std::printf("report:                  %s\n", o.report->c_str());
  }
  return 0;
}
