#include "dsp/process.h"

#include <cmath>
#include <cstring>

#include "dsp/band_split.h"
#include "dsp/dynamics.h"
#include "dsp/float_mode.h"
#include "dsp/normalize_ceiling.h"
#include "dsp/output_stage.h"
#include "dsp/publish.h"
#include "params/convert.h"

namespace dsp {
namespace {

// Non-finite samples are silence on the signal path: one NaN or infinity in a
// filter, compressor or delay would otherwise stay there for good.
inline float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

inline float peakOf(float a, float b) noexcept {
  const float x = std::fabs(a);
  const float y = std::fabs(b);
  return x > y ? x : y;
}

// Everything a block derives from the working values and the host sample rate.
struct BlockPlan {
  SplitCoefficients split;
  bool bandOn[kBands];
  CompressorSettings compressor[kBands];
  float mix[kBands];
  ReleaseTerms release;
  float limiterLM;
  float limiterThreshold;
  std::int32_t n;
  float ceiling;
  bool normalize;
  bool dither;
};

BlockPlan planBlock(const SignalState& state, const BlockSettings& settings, bool keepOutputGain) noexcept {
  BlockPlan plan{};
  plan.split = splitCoefficients(settings.sampleRate);
  for (int b = 0; b < kBands; ++b) {
    plan.bandOn[b] = switchIsOn(settings.bandOn[b]);
    plan.compressor[b] = compressorSettings(b, settings.threshold[b], settings.ratio[b]);
    plan.mix[b] = mixLevel(settings.mix[b]);
  }
  plan.release = releaseTerms(settings.sampleRate);
  plan.limiterLM = limiterReleaseLength(settings.sampleRate);
  plan.limiterThreshold = state.limiterThresholdGain.get();
  plan.n = settings.lookAhead == 1.0f ? kLookAheadLength : 1;
  plan.ceiling = normalizeCeiling(state.normalizeTarget.get());
  plan.normalize = settings.normalize != 0 || keepOutputGain;
  plan.dither = settings.dither != 0;
  return plan;
}

// A display entry's extremes on one channel, with the gain in force at each.
// The moved flags say which extremes this block's own samples set.
struct Extremes {
  float max, min, gainAtMax, gainAtMin;
  bool maxMoved, minMoved;

  void take(float y, float g) noexcept {
    if (y > max) {
      max = y;
      gainAtMax = g;
      maxMoved = true;
    }
    if (y < min) {
      min = y;
      gainAtMin = g;
      minMoved = true;
    }
  }
};

struct Captures {
  Extremes entry[kSections][kChannels];
};

Captures loadCaptures(const SignalState& s) noexcept {
  Captures c{};
  for (int d = 0; d < kSections; ++d) {
    c.entry[d][kLeft] = {s.captureMaxLeft[d].get(), s.captureMinLeft[d].get(), s.captureGainAtMaxLeft[d].get(),
                         s.captureGainAtMinLeft[d].get(), false, false};
    c.entry[d][kRight] = {s.captureMaxRight[d].get(), s.captureMinRight[d].get(),
                          s.captureGainAtMaxRight[d].get(), s.captureGainAtMinRight[d].get(), false, false};
  }
  return c;
}

// The block's state, as locals of the frame loop.
struct BlockLocals {
  CompressorState compressor[kBands];
  LimiterState limiter;
  FilterMemory memory[kBands][kChannels];
  std::int32_t pos;
  float gain;
  bool gainLowered;
  DitherGenerator dither;
  float sumSquares[kChannels];
  Captures captures;
};

// The frame loop, kept out of line so that no arithmetic of it can move across
// the change of floating-point mode around the call.
[[gnu::noinline]] void runFrames(SignalState& state, const BlockPlan& plan, BlockLocals& k, float* const* inputs,
                                 float* const* outputs, std::int32_t frames) noexcept {
  const std::int32_t n = plan.n;
  const float* inL = inputs[kLeft];
  const float* inR = inputs[kRight];
  float* outL = outputs[kLeft];
  float* outR = outputs[kRight];
  std::int32_t pos = k.pos;
  float gain = k.gain;

  for (std::int32_t i = 0; i < frames; ++i) {
    const float x[kChannels] = {finiteOrZero(inL[i]), finiteOrZero(inR[i])};
    std::int32_t w = pos + n - 1;
    if (w >= n) w -= n;

    for (int b = 0; b < kBands; ++b) {
      float y[kChannels] = {0.0f, 0.0f};
      if (plan.bandOn[b]) {
        // An overflowing section outputs and remembers 0, so it recovers at once.
        for (int ch = 0; ch < kChannels; ++ch) y[ch] = finiteOrZero(splitStep(plan.split, b, k.memory[b][ch], x[ch]));
      }
      CompressorState& c = k.compressor[b];
      compressorStep(c, plan.compressor[b], plan.release, peakOf(y[kLeft], y[kRight]));
      writeWithRamp(state.delayLeft[b], state.delayRight[b], state.delayGain[b], pos, w, n, y[kLeft], y[kRight],
                    c.gain);
      k.captures.entry[b][kLeft].take(y[kLeft], c.gain);
      k.captures.entry[b][kRight].take(y[kRight], c.gain);
      for (int ch = 0; ch < kChannels; ++ch) shiftFilterMemory(k.memory[b][ch], x[ch], y[ch]);
    }

    double mixSum[kChannels] = {0.0, 0.0};
    for (int b = 0; b < kBands; ++b) {
      const double g = state.delayGain[b][pos];
      mixSum[kLeft] += state.delayLeft[b][pos] * g * plan.mix[b];
      mixSum[kRight] += state.delayRight[b][pos] * g * plan.mix[b];
    }
    const float mixL = finiteOrZero(static_cast<float>(mixSum[kLeft]));
    const float mixR = finiteOrZero(static_cast<float>(mixSum[kRight]));
    limiterStep(k.limiter, plan.limiterThreshold, plan.limiterLM, peakOf(mixL, mixR));
    writeWithRamp(state.delayLeft[kMasterSection], state.delayRight[kMasterSection],
                  state.delayGain[kMasterSection], pos, w, n, mixL, mixR, k.limiter.gain);
    const float masterGain = state.delayGain[kMasterSection][pos];
    const float delayedL = state.delayLeft[kMasterSection][pos] * masterGain;
    const float delayedR = state.delayRight[kMasterSection][pos] * masterGain;
    k.captures.entry[kMasterSection][kLeft].take(mixL, k.limiter.gain);
    k.captures.entry[kMasterSection][kRight].take(mixR, k.limiter.gain);

    std::uint32_t r1 = 0;
    std::uint32_t r2 = 0;
    if (plan.dither) {
      r1 = k.dither.draw() % kDitherSteps;
      r2 = k.dither.draw() % kDitherSteps;
    }
    float l = applyOutputGain(delayedL, gain, plan.dither, r1);
    float r = applyOutputGain(delayedR, gain, plan.dither, r2);
    if (plan.normalize && normalizeFrame(peakOf(delayedL, delayedR), plan.ceiling, gain, l, r)) {
      k.gainLowered = true;
    }

    outL[i] = l;
    outR[i] = r;
    k.sumSquares[kLeft] = static_cast<float>(k.sumSquares[kLeft] + static_cast<double>(l) * l);
    k.sumSquares[kRight] = static_cast<float>(k.sumSquares[kRight] + static_cast<double>(r) * r);

    if (++pos >= n) pos = 0;
  }
  k.pos = pos;
  k.gain = gain;
}

void publishCaptures(SignalState& s, const Captures& c) noexcept {
  for (int d = 0; d < kSections; ++d) {
    const Extremes& left = c.entry[d][kLeft];
    const Extremes& right = c.entry[d][kRight];
    if (left.maxMoved) pushMax(s.captureMaxLeft[d], s.captureGainAtMaxLeft[d], left.max, left.gainAtMax);
    if (left.minMoved) pushMin(s.captureMinLeft[d], s.captureGainAtMinLeft[d], left.min, left.gainAtMin);
    if (right.maxMoved) pushMax(s.captureMaxRight[d], s.captureGainAtMaxRight[d], right.max, right.gainAtMax);
    if (right.minMoved) pushMin(s.captureMinRight[d], s.captureGainAtMinRight[d], right.min, right.gainAtMin);
  }
}

void copyBypassed(float* const* inputs, float* const* outputs, std::int32_t frames) noexcept {
  const auto bytes = static_cast<std::size_t>(frames) * sizeof(float);
  for (int ch = 0; ch < kChannels; ++ch) std::memmove(outputs[ch], inputs[ch], bytes);
}

}  // namespace
}  // namespace dsp

void processReplacing(SignalState& state, const BlockSettings& settings, float** inputs, float** outputs,
                      std::int32_t frames) {
  using namespace dsp;
  if (settings.bypass != 0) {
    if (frames > 0) copyBypassed(inputs, outputs, frames);
    return;
  }
  ScopedProcessingMode mode;

  const float startGain = state.outputGain.get();
  const BlockPlan plan = planBlock(state, settings, state.keepOutputGainOnce.get() != 0);
  BlockLocals k{};
  for (int b = 0; b < kBands; ++b) {
    k.compressor[b] = state.band[b];
    for (int ch = 0; ch < kChannels; ++ch) k.memory[b][ch] = state.filterMemory[b][ch];
  }
  k.limiter = state.limiter;
  k.pos = state.delayPos;
  k.gain = startGain;
  if (plan.dither) k.dither.state = loadDitherState();
  k.captures = loadCaptures(state);

  runFrames(state, plan, k, inputs, outputs, frames);

  for (int b = 0; b < kBands; ++b) {
    state.band[b] = k.compressor[b];
    state.band[b].releaseRate = rateAfterBlock(k.compressor[b].releaseRate, k.compressor[b].releaseStep);
    for (int ch = 0; ch < kChannels; ++ch) state.filterMemory[b][ch] = k.memory[b][ch];
  }
  state.limiter = k.limiter;
  state.limiter.releaseRate = rateAfterBlock(k.limiter.releaseRate, k.limiter.releaseStep);
  state.delayPos = k.pos;
  if (plan.dither) storeDitherState(k.dither.state);
  publishCaptures(state, k.captures);
  publishOutputGain(state, startGain, k.gain, k.gainLowered);
  publishRms(state, k.sumSquares, frames);
}

void processAccumulating(float** outputs, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) {
    outputs[dsp::kLeft][i] = 0.0f;
    outputs[dsp::kRight][i] = 0.0f;
  }
}

void resetDitherForThisThread() { dsp::storeDitherState(1); }
