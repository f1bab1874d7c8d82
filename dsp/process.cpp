#include "dsp/process.h"

#include <bit>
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

// A stereo pair: left in lane 0, right in lane 1. Each lane computes exactly
// what the scalar code does for its channel (the same IEEE operations in the
// same order, no contraction), so pairing the channels changes no bit; it only
// halves the instructions of the filters, the mix and the output stage.
typedef float PairF __attribute__((vector_size(8)));
typedef double PairD __attribute__((vector_size(16)));

inline PairD widen(PairF x) noexcept { return __builtin_convertvector(x, PairD); }
inline PairF narrow(PairD x) noexcept { return __builtin_convertvector(x, PairF); }
inline PairD both(double x) noexcept { return PairD{x, x}; }

// Non-finite samples are silence on the signal path: one NaN or infinity in a
// filter, compressor or delay would otherwise stay there for good. x - x is 0
// exactly for every finite x and NaN otherwise.
inline PairF finitePairOrZero(PairF x) noexcept { return (x - x) == 0.0f ? x : PairF{0.0f, 0.0f}; }

// A display entry's extremes for both channels: a sample beyond an extreme
// moves it and records the gain in force.
using PairMask = decltype(PairF{} > PairF{});

struct PairExtremes {
  PairF max, min, gainAtMax, gainAtMin;
  PairMask maxMoved, minMoved;

  void take(PairF y, float g) noexcept {
    const auto above = y > max;
    const auto below = y < min;
    // New extremes are rare once a block is under way: one test for both.
    if (std::bit_cast<std::uint64_t>(above | below) == 0) return;
    const PairF gains = {g, g};
    max = above ? y : max;
    gainAtMax = above ? gains : gainAtMax;
    maxMoved |= above;
    min = below ? y : min;
    gainAtMin = below ? gains : gainAtMin;
    minMoved |= below;
  }
};

// A band's filter history for both channels, held as doubles (exact copies of
// the stored floats) so that each frame converts only its new values.
struct PairMemory {
  PairD x1, x2, y1, y2;
};

// The frame loop, kept out of line so that no arithmetic of it can move across
// the change of floating-point mode around the call.
//
// Everything the loop updates per frame lives in locals: the compiler must
// assume that a store into a delay line or an output buffer may change
// anything it reaches through a reference, and would reload it after each one.
[[gnu::noinline]] void runFrames(SignalState& state, const BlockPlan& blockPlan, BlockLocals& k,
                                 float* const* inputs, float* const* outputs, std::int32_t frames) noexcept {
  const BlockPlan plan = blockPlan;
  const std::int32_t n = plan.n;
  const float* inL = inputs[kLeft];
  const float* inR = inputs[kRight];
  float* outL = outputs[kLeft];
  float* outR = outputs[kRight];
  std::int32_t pos = k.pos;
  float gain = k.gain;
  bool gainLowered = k.gainLowered;
  DitherGenerator dither = k.dither;
  LimiterState limiter = k.limiter;

  CompressorState compressor[kBands];
  PairMemory memory[kBands];
  PairD b0[kBands], b1[kBands], b2[kBands], mix[kBands];
  PairExtremes captures[kSections];
  for (int b = 0; b < kBands; ++b) {
    compressor[b] = k.compressor[b];
    const FilterMemory& l = k.memory[b][kLeft];
    const FilterMemory& r = k.memory[b][kRight];
    memory[b] = {PairD{l.x1, r.x1}, PairD{l.x2, r.x2}, PairD{l.y1, r.y1}, PairD{l.y2, r.y2}};
    b0[b] = both(plan.split.b0[b]);
    b1[b] = both(plan.split.b1[b]);
    b2[b] = both(plan.split.b2[b]);
    mix[b] = both(plan.mix[b]);
  }
  const PairD a1 = both(plan.split.a1);
  const PairD a2 = both(plan.split.a2);
  for (int d = 0; d < kSections; ++d) {
    const Extremes& l = k.captures.entry[d][kLeft];
    const Extremes& r = k.captures.entry[d][kRight];
    PairExtremes& c = captures[d];
    c.max = PairF{l.max, r.max};
    c.min = PairF{l.min, r.min};
    c.gainAtMax = PairF{l.gainAtMax, r.gainAtMax};
    c.gainAtMin = PairF{l.gainAtMin, r.gainAtMin};
    c.maxMoved = PairMask{l.maxMoved ? -1 : 0, r.maxMoved ? -1 : 0};
    c.minMoved = PairMask{l.minMoved ? -1 : 0, r.minMoved ? -1 : 0};
  }
  PairF sumSquares = {k.sumSquares[kLeft], k.sumSquares[kRight]};

  for (std::int32_t i = 0; i < frames; ++i) {
    const PairF x = finitePairOrZero(PairF{inL[i], inR[i]});
    const PairD xd = widen(x);
    std::int32_t w = pos + n - 1;
    if (w >= n) w -= n;
    // With LookAhead off the slot just written is the one read (except in the
    // first frame after switching it off, where pos has yet to return to 0):
    // take the values from registers rather than wait for the stores.
    const bool readsWritten = w == pos;

    // The mix is summed band by band, which is the order of reading the three
    // delay sections after the last write: a band's ramp touches only its own
    // section.
    PairD mixSum = {0.0, 0.0};
    // Unrolled, each band's state and coefficients sit at fixed places and the
    // three bands' chains of dependent operations overlap.
#pragma GCC unroll 3
    for (int b = 0; b < kBands; ++b) {
      PairMemory& m = memory[b];
      PairF y = {0.0f, 0.0f};
      if (plan.bandOn[b]) {
        // splitStep's sum, lane by lane. An overflowing section outputs and
        // remembers 0, so it recovers at once.
        const PairD sum = b2[b] * m.x2 + b1[b] * m.x1 + b0[b] * xd - a1 * m.y1 - a2 * m.y2 + kDenormalGuard;
        y = finitePairOrZero(narrow(sum));
      }
      CompressorState& c = compressor[b];
      compressorStep(c, plan.compressor[b], plan.release, peakOf(y[kLeft], y[kRight]));
      writeWithRamp(state.delayLeft[b], state.delayRight[b], state.delayGain[b], pos, w, n, y[kLeft], y[kRight],
                    c.gain);
      captures[b].take(y, c.gain);
      m.x2 = m.x1;
      m.x1 = xd;
      m.y2 = m.y1;
      m.y1 = widen(y);

      const PairD delayed = readsWritten ? widen(y) : PairD{state.delayLeft[b][pos], state.delayRight[b][pos]};
      const float delayedGain = readsWritten ? c.gain : state.delayGain[b][pos];
      mixSum += delayed * both(delayedGain) * mix[b];
    }

    const PairF mixed = finitePairOrZero(narrow(mixSum));
    limiterStep(limiter, plan.limiterThreshold, plan.limiterLM, peakOf(mixed[kLeft], mixed[kRight]));
    writeWithRamp(state.delayLeft[kMasterSection], state.delayRight[kMasterSection],
                  state.delayGain[kMasterSection], pos, w, n, mixed[kLeft], mixed[kRight], limiter.gain);
    const float masterGain = readsWritten ? limiter.gain : state.delayGain[kMasterSection][pos];
    const PairF delayed =
        (readsWritten ? mixed : PairF{state.delayLeft[kMasterSection][pos], state.delayRight[kMasterSection][pos]}) *
        masterGain;
    captures[kMasterSection].take(mixed, limiter.gain);

    // applyOutputGain, lane by lane.
    PairF out;
    if (plan.dither) {
      const std::uint32_t r1 = dither.draw() % kDitherSteps;
      const std::uint32_t r2 = dither.draw() % kDitherSteps;
      const PairD noise = PairD{static_cast<double>(r1), static_cast<double>(r2)} * static_cast<double>(kDitherStep);
      out = narrow(noise + widen(delayed) * static_cast<double>(gain) - static_cast<double>(kDitherOffset));
    } else {
      out = delayed * gain;
    }
    float l = out[kLeft];
    float r = out[kRight];
    if (plan.normalize && normalizeFrame(peakOf(delayed[kLeft], delayed[kRight]), plan.ceiling, gain, l, r)) {
      gainLowered = true;
      out = PairF{l, r};
    }

    outL[i] = l;
    outR[i] = r;
    const PairD outD = widen(out);
    sumSquares = narrow(widen(sumSquares) + outD * outD);

    if (++pos >= n) pos = 0;
  }

  for (int b = 0; b < kBands; ++b) {
    k.compressor[b] = compressor[b];
    const PairMemory& m = memory[b];
    for (int ch = 0; ch < kChannels; ++ch) {
      k.memory[b][ch] = {static_cast<float>(m.x1[ch]), static_cast<float>(m.x2[ch]), static_cast<float>(m.y1[ch]),
                         static_cast<float>(m.y2[ch])};
    }
  }
  for (int d = 0; d < kSections; ++d) {
    for (int ch = 0; ch < kChannels; ++ch) {
      Extremes& e = k.captures.entry[d][ch];
      const PairExtremes& p = captures[d];
      e = {p.max[ch], p.min[ch], p.gainAtMax[ch], p.gainAtMin[ch], p.maxMoved[ch] != 0, p.minMoved[ch] != 0};
    }
  }
  k.limiter = limiter;
  k.dither = dither;
  k.sumSquares[kLeft] = sumSquares[kLeft];
  k.sumSquares[kRight] = sumSquares[kRight];
  k.pos = pos;
  k.gain = gain;
  k.gainLowered = gainLowered;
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
