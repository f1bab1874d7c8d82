/*
 * Runs one audio file through a fresh instance of the effect, as a VST host would, and measures
 * what goes in and what comes out. Instance owns the effect and applies the set-up, renderPass
 * moves the audio block by block, and a LevelMeter on each side cuts the stream into points and
 * feeds libebur128 and a TruePeakMeter. The set-up has to be finished before processing is
 * switched on. A meter's figures are read after its last audio, because reading them flushes the
 * true-peak resampler.
 */
#include "tools/render/render_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <soxr.h>

#include "params/parameters.h"
#include "shell/multiband_effect.h"
#include "shell/plugin_main.h"

double toDb(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -INFINITY; }

// The factor is 176400 over the rate, rounded up, but at least 2: 4 at 44100 and 48000 Hz, 2 at
// 96000 and 192000 Hz. The rate must not be 0. If soxr can't be set up, this peak stays at 0 and
// LevelMeter falls back on the sample peak.
TruePeakMeter::TruePeakMeter(unsigned channels, unsigned long sampleRate)
    : channels_(channels), factor_(std::max<unsigned long>(2, (176400 + sampleRate - 1) / sampleRate)), resampler_(nullptr) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // the batch runs files in parallel already
  soxr_error_t error = nullptr;
  const double rate = static_cast<double>(sampleRate);
  resampler_ = soxr_create(rate, rate * static_cast<double>(factor_), channels, &error, &io, &quality, &runtime);
  if (error) resampler_ = nullptr;
}

TruePeakMeter::~TruePeakMeter() { soxr_delete(static_cast<soxr_t>(resampler_)); }

double TruePeakMeter::take(std::size_t produced) {
  float most = 0;
  for (std::size_t i = 0; i < produced * channels_; ++i) most = std::max(most, std::fabs(upsampled_[i]));
  peak_ = std::max(peak_, static_cast<double>(most));
  return most;
}

double TruePeakMeter::add(const float* interleaved, std::size_t frames) {
  if (!resampler_) return 0;
  double most = 0;
  const std::size_t room = frames * factor_ + 64;
  upsampled_.resize(room * channels_);
  while (frames > 0) {
    std::size_t used = 0, produced = 0;
    soxr_process(static_cast<soxr_t>(resampler_), interleaved, frames, &used, upsampled_.data(), room, &produced);
    most = std::max(most, take(produced));
    interleaved += used * channels_;
    frames -= used;
    // soxr may take only part of the input per call, hence the loop; a call that neither takes nor
    // gives anything would otherwise repeat for ever.
    if (used == 0 && produced == 0) break;
  }
  return most;
}

double TruePeakMeter::finish() {
  if (!resampler_) return peak_;
  const std::size_t room = 4096;
  upsampled_.resize(room * channels_);
  // A null input tells soxr that the stream has ended and makes it give up the frames its filter
  // still holds, so add must not follow. The guard bounds the loop should the output not run dry.
  for (int guard = 0; guard < 1000; ++guard) {
    std::size_t produced = 0;
    soxr_process(static_cast<soxr_t>(resampler_), nullptr, 0, nullptr, upsampled_.data(), room, &produced);
    if (produced == 0) break;
    take(produced);
  }
  return peak_;
}

// Integrated loudness, short-term loudness and loudness range each need their mode flag here for
// the later queries to work.
LevelMeter::LevelMeter(unsigned channels, unsigned long sampleRate)
    : channels_(channels),
      framesPerPoint_(std::max<std::int64_t>(1, std::llround(kSecondsPerPoint * static_cast<double>(sampleRate)))),
      loudness_(ebur128_init(channels, sampleRate, EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_LRA)),
      truePeak_(channels, sampleRate) {}

// The pieces end where a point of the series ends, so that the short-term
// loudness and the true peak of each point cover exactly its frames.
void LevelMeter::add(const float* interleaved, std::size_t frames) {
  while (frames > 0) {
    // With 4410 frames to a point and 4096 already counted, a block of 1024 splits into 314 and
    // 710.
    const std::size_t piece = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(frames), framesPerPoint_ - pointFrames_));
    addPiece(interleaved, piece);
    interleaved += piece * channels_;
    frames -= piece;
  }
}

void LevelMeter::addPiece(const float* interleaved, std::size_t frames) {
  for (std::size_t i = 0; i < frames * channels_; ++i) {
    const float v = std::fabs(interleaved[i]);
    peak_ = std::max(peak_, static_cast<double>(v));
    pointPeak_ = std::max(pointPeak_, v);
    sumSquares_ += static_cast<double>(interleaved[i]) * interleaved[i];
  }
  samples_ += static_cast<std::int64_t>(frames * channels_);
  if (loudness_ && frames) ebur128_add_frames_float(loudness_.get(), interleaved, frames);
  if (frames) pointTruePeak_ = std::max(pointTruePeak_, truePeak_.add(interleaved, frames));
  pointFrames_ += static_cast<std::int64_t>(frames);
  // Equality is enough only because add never passes a piece beyond the point's end. Frames after
  // the last full point count in the totals but get no entry in the series.
  if (pointFrames_ == framesPerPoint_) {
    double shortTerm = -INFINITY;
    if (loudness_) ebur128_loudness_shortterm(loudness_.get(), &shortTerm);
    series_.shortTermLufs.push_back(static_cast<float>(shortTerm));
    series_.peakDb.push_back(static_cast<float>(toDb(pointPeak_)));
    series_.truePeakDb.push_back(static_cast<float>(toDb(pointTruePeak_)));
    pointFrames_ = 0;
    pointPeak_ = 0;
    pointTruePeak_ = 0;
  }
}

LevelFigures LevelMeter::figures() {
  LevelFigures f;
  f.samplePeakDb = toDb(peak_);
  f.rmsDb = samples_ ? toDb(std::sqrt(sumSquares_ / static_cast<double>(samples_))) : -INFINITY;
  // The true peak is never below the sample peak, whatever the filter's ripple.
  f.truePeakDb = toDb(std::max(truePeak_.finish(), peak_));
  if (!loudness_) return f;
  ebur128_loudness_global(loudness_.get(), &f.lufs);
  if (ebur128_loudness_range(loudness_.get(), &f.rangeLu) != EBUR128_SUCCESS) f.rangeLu = 0;
  return f;
}

namespace {

VstIntPtr VSTCALL hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

bool isIntegerSubtype(int format) {
  // Float and lossy subtypes can hold values beyond full scale, so renderPass leaves those
  // unclipped. A subtype not listed counts as integer and is clipped.
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return false;
    default: return true;
  }
}

// An instance set up as the renderer has always set it up: every program is
// visited once for its name, then the sample rate, the block size, the
// program and the settings in order.
class Instance {
 public:
  Instance() : effect_(orvalisMain(hostCallback)) {}
  ~Instance() {
    // effClose is the VST call that makes the effect free itself, so the pointer is dead
    // afterwards and must not be deleted as well. That is why the class can't be copied: two
    // owners would close it twice.
    if (effect_) dispatch(effClose, 0, 0, nullptr);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AEffect* operator->() const { return effect_; }
  explicit operator bool() const { return effect_ != nullptr; }
  MultibandEffect& fx() const { return *static_cast<MultibandEffect*>(effect_->object); }
  VstIntPtr dispatch(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr) const {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, 0.0f);
  }

  std::vector<std::string> visitPrograms() const {
    std::vector<std::string> names;
    for (std::int32_t p = 0; p < effect_->numPrograms; ++p) {
      char name[64] = {};
      // The name call answers for the current program, so each must be selected first. The last
      // one stays selected until setUp chooses the wanted one.
      dispatch(effSetProgram, 0, p, nullptr);
      dispatch(effGetProgramName, 0, 0, name);
      names.emplace_back(name);
    }
    return names;
  }

  // Answers an error text, empty on success.
  std::string setUp(double sampleRate, std::int32_t blockSize, std::int32_t program,
                    const std::vector<std::string>& settings) const {
    visitPrograms();
    // The rate travels in the float argument, which dispatch always passes as 0, so this call goes
    // direct.
    effect_->dispatcher(effect_, effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, blockSize, nullptr);
    // Selecting a program replaces parameter values, so it must precede the settings, which then
    // override single ones.
    dispatch(effSetProgram, 0, program, nullptr);
    for (const std::string& text : settings) {
      const SettingResult r = parseSetting(text);
      if (!r.error.empty()) return r.error;
      effect_->setParameter(effect_, r.setting.index, r.setting.workingValue);
    }
    return {};
  }

 private:
  AEffect* effect_;
};

// The lowest gain each band and the limiter showed since the last call, in
// dB, read from the values the effect publishes for its meters; the captures
// are then reset, as the editor's refresh does.
void takeReductions(MultibandEffect& fx, float (&reductionDb)[4]) {
  SignalState& s = fx.signal;
  for (int d = 0; d < 4; ++d) {
    // Starting at 1.0 makes no reduction read as 0 dB and leaves out gains above 1. Values of 0 or
    // less are passed over, as they would give -infinity.
    float lowest = 1.0f;
    for (const dsp::CaptureRecord& c : s.captures[d]) {
      for (float v : {c.gainAtMin.get(), c.gainAtMax.get()}) {
        if (v > 0.0f) lowest = std::min(lowest, v);
      }
    }
    reductionDb[d] = static_cast<float>(toDb(lowest));
  }
  s.clearCaptures();
}

using SndFile = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

// The host reads scaled parameters as fractions of their range; the working
// values are whole steps of it, read back as the effect reads a host's value.
float workingValue(const Instance& instance, std::int32_t index) {
  const float value = instance->getParameter(instance.operator->(), index);
  const float scale = kParams[index].hostScale;
  return scale > 0.0f ? std::trunc(scaleFromHost(value, scale)) : value;
}

}  // namespace

std::vector<std::string> programNames() {
  Instance instance;
  return instance ? instance.visitPrograms() : std::vector<std::string>{};
}

std::vector<float> workingValuesAfter(std::int32_t program, const std::vector<std::string>& settings) {
  Instance instance;
  std::vector<float> values;
  // An empty list stands for failure, a bad setting included; otherwise the position in the list
  // is the parameter's index.
  if (!instance || !instance.setUp(44100.0, 1024, program, settings).empty()) return values;
  for (std::int32_t i = 0; i < kFirstSpare; ++i) values.push_back(workingValue(instance, i));
  return values;
}

PassResult renderPass(const PassRequest& request) {
  PassResult result;
  SF_INFO inInfo{};
  SndFile in(sf_open(request.input.c_str(), SFM_READ, &inInfo), sf_close);
  if (!in) {
    result.error = "cannot read '" + request.input + "': " + sf_strerror(nullptr);
    return result;
  }
  Instance effect;
  if (!effect) {
    result.error = "could not create the effect";
    return result;
  }
  result.error = effect.setUp(inInfo.samplerate, request.blockSize, request.program, request.settings);
  if (!result.error.empty()) return result;
  effect.dispatch(effMainsChanged, 0, 1, nullptr);
  for (std::int32_t i = 0; i < kFirstSpare; ++i) {
    char name[64] = {}, display[64] = {};
    effect.dispatch(effGetParamName, i, 0, name);
    effect.dispatch(effGetParamDisplay, i, 0, display);
    // For text that is all spaces the first erase empties it, then npos + 1 wraps to 0 and the
    // second has nothing to remove.
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    result.parameters.push_back({trim(name), workingValue(effect, i), trim(display)});
  }

  // A bypassed effect copies its input straight through: no delay then.
  const bool delayed = effect->getParameter(effect.operator->(), kLookAhead) == 1.0f &&
                       effect->getParameter(effect.operator->(), kBypass) == 0.0f;
  const std::int64_t latency = request.compensate && delayed ? kLookAheadFrames : 0;
  result.latency = latency;

  SndFile out(nullptr, sf_close);
  if (request.output) {
    SF_INFO outInfo = request.output->info;
    out.reset(sf_open(request.output->path.c_str(), SFM_WRITE, &outInfo));
    if (!out) {
      result.error = "cannot write '" + request.output->shownPath + "': " + sf_strerror(nullptr);
      return result;
    }
    for (const auto& [type, text] : request.output->strings) sf_set_string(out.get(), type, text.c_str());
    result.clipOutput = isIntegerSubtype(outInfo.format);
  }

  const unsigned channels = static_cast<unsigned>(inInfo.channels);
  const std::size_t block = static_cast<std::size_t>(request.blockSize);
  std::vector<float> interleavedIn(block * channels), interleavedOut(block * channels);
  std::vector<float> left(block), right(block), outLeft(block), outRight(block);
  float* inputs[] = {left.data(), right.data()};
  float* outputs[] = {outLeft.data(), outRight.data()};

  const auto rate = static_cast<unsigned long>(inInfo.samplerate);
  LevelMeter inputLevels(channels, rate), outputLevels(channels, rate);
  const std::int64_t framesPerPoint = std::max<std::int64_t>(1, std::llround(kSecondsPerPoint * inInfo.samplerate));
  float pointReduction[4] = {0, 0, 0, 0};
  // Dropping as many frames at the start as are fed in as silence at the end keeps the output as
  // long as the input and in line with it: for N frames read, N plus latency are processed and N
  // are written.
  std::int64_t pointFrames = 0, skip = latency, tail = latency;

  for (;;) {
    sf_count_t got = sf_readf_float(in.get(), interleavedIn.data(), static_cast<sf_count_t>(block));
    bool fromTail = false;
    // Further reads at the end of the file give 0 again, so the tail goes in block by block: 1500
    // frames with a block of 1024 are fed as 1024 and 476.
    if (got <= 0) {
      if (tail <= 0) break;
      got = std::min<sf_count_t>(static_cast<sf_count_t>(block), tail);
      tail -= got;
      fromTail = true;
      std::fill(interleavedIn.begin(), interleavedIn.end(), 0.0f);
    } else if (request.measureInput) {
      inputLevels.add(interleavedIn.data(), static_cast<std::size_t>(got));
    }
    const std::size_t n = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = interleavedIn[i * channels];
      // For mono, channels - 1 is 0 and both sides get the same sample; for stereo it picks the
      // second.
      right[i] = interleavedIn[i * channels + channels - 1];
    }
    effect->processReplacing(effect.operator->(), inputs, outputs, static_cast<std::int32_t>(n));
    float reduction[4];
    takeReductions(effect.fx(), reduction);

    // The skip can outlast a block: with 1500 frames to drop and blocks of 1024, the first block
    // writes nothing and the second drops 476 and writes 548.
    const std::size_t first = static_cast<std::size_t>(std::min<std::int64_t>(skip, static_cast<std::int64_t>(n)));
    skip -= static_cast<std::int64_t>(first);
    std::size_t written = 0;
    for (std::size_t i = first; i < n; ++i, ++written) {
      // A mono file is processed on both inputs and written from the left output.
      const float samples[2] = {outLeft[i], outRight[i]};
      for (unsigned c = 0; c < channels; ++c) {
        float v = samples[c];
        // clipped counts samples, not frames, so a stereo frame over full scale in both channels
        // adds 2.
        if (result.clipOutput && std::fabs(v) > 1.0f) {
          ++result.clipped;
          v = std::clamp(v, -1.0f, 1.0f);
        }
        interleavedOut[written * channels + c] = v;
      }
    }
    // Metered after the clamp, so the output figures include the effect of clipping.
    outputLevels.add(interleavedOut.data(), written);
    if (out && sf_writef_float(out.get(), interleavedOut.data(), static_cast<sf_count_t>(written)) !=
                   static_cast<sf_count_t>(written)) {
      result.error = "cannot write '" + request.output->shownPath + "': " + sf_strerror(out.get());
      return result;
    }
    result.frames += static_cast<std::int64_t>(written);

    for (int d = 0; d < 4; ++d) {
      pointReduction[d] = std::min(pointReduction[d], reduction[d]);
      result.deepestReductionDb[d] = std::min(result.deepestReductionDb[d], reduction[d]);
    }
    pointFrames += static_cast<std::int64_t>(n);
    // A block can span several points: at 4410 frames to a point, 10000 frames close two and carry
    // 1180 over.
    while (pointFrames >= framesPerPoint) {
      for (int d = 0; d < 4; ++d) result.reductionSeries[d].push_back(pointReduction[d]);
      std::fill(std::begin(pointReduction), std::end(pointReduction), 0.0f);
      pointFrames -= framesPerPoint;
    }
    // Only frames read from the file count as progress; the tail would take the total past the
    // file's length.
    if (!fromTail && request.framesDone) request.framesDone->fetch_add(static_cast<std::int64_t>(n));
  }
  // Buffered data can still fail to reach the disk here, so the result is checked. release hands
  // over the handle, or the unique_ptr would close it a second time.
  if (out && sf_close(out.release()) != 0) {
    result.error = "cannot finish '" + request.output->shownPath + "'";
    return result;
  }
  // Must come before the loudness states are moved out below, since figures queries them.
  result.input = inputLevels.figures();
  result.output = outputLevels.figures();
  result.inputSeries = inputLevels.series();
  result.outputSeries = outputLevels.series();
  if (request.measureInput) result.inputLoudness = std::move(inputLevels.loudness());
  result.outputLoudness = std::move(outputLevels.loudness());
  return result;
}
