#include "dsp/process.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/units.h"
#include "dsp/band_split.h"
#include "dsp/dynamics.h"
#include "dsp/float_mode.h"
#include "dsp/lanes.h"
#include "dsp/normalize_ceiling.h"
#include "dsp/output_stage.h"
#include "dsp/publish.h"
#include "core/convert.h"

namespace dsp {
namespace {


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

BlockPlan planBlock(const BlockSnapshot& snapshot) noexcept {
  const BlockSettings& settings = snapshot.settings;
  BlockPlan plan{};
  plan.split = splitCoefficients(settings.sampleRate);
  for (int b = 0; b < kBands; ++b) {
    plan.bandOn[b] = switchIsOn(settings.bandOn[b]);
    plan.compressor[b] = compressorSettings(b, settings.threshold[b], settings.ratio[b]);
    plan.mix[b] = units::mixLevel(settings.mix[b]);
  }
  plan.release = releaseTerms(settings.sampleRate);
  plan.limiterLM = limiterReleaseLength(settings.sampleRate);
  plan.limiterThreshold = snapshot.limiterThresholdGain;
  plan.n = settings.lookAhead == 1.0f ? kLookAheadLength : 1;
  plan.ceiling = normalizeCeiling(snapshot.normalizeTarget);
  plan.normalize = settings.normalize != 0 || snapshot.keepOutputGain;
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
constexpr int kLeftLane = 0;
constexpr int kRightLane = 1;
typedef double PairD __attribute__((vector_size(16)));

inline PairD widen(PairF x) noexcept { return __builtin_convertvector(x, PairD); }
inline PairF narrow(PairD x) noexcept { return __builtin_convertvector(x, PairF); }
inline PairD both(double x) noexcept { return PairD{x, x}; }

// Non-finite samples are silence on the signal path: one NaN or infinity in a
// filter, compressor or delay would otherwise stay there for good. x - x is 0
// exactly for every finite x and NaN otherwise.
inline PairF finitePairOrZero(PairF x) noexcept { return (x - x) == 0.0f ? x : PairF{0.0f, 0.0f}; }

// The larger magnitude of a pair. The sign bits are cleared in the vector
// register itself, so the pair never leaves it.
typedef std::uint32_t PairU __attribute__((vector_size(8)));
inline float peakOf(PairF x) noexcept {
  const PairF a = std::bit_cast<PairF>(std::bit_cast<PairU>(x) & 0x7FFFFFFFu);
  return a[kLeftLane] > a[kRightLane] ? a[kLeftLane] : a[kRightLane];
}

// Two display entries' extremes, for both channels: the lanes are the first
// entry's left and right, then the second's. A sample beyond an extreme moves
// it and records the gain in force.
struct ExtremesOfTwo {
  QuadF max, min, gainAtMax, gainAtMin;
  QuadMask maxMoved, minMoved;

  void take(QuadF y, QuadMask above, QuadMask below, QuadF gains) noexcept {
    max = above ? y : max;
    gainAtMax = above ? gains : gainAtMax;
    maxMoved |= above;
    min = below ? y : min;
    gainAtMin = below ? gains : gainAtMin;
    minMoved |= below;
  }
};

inline QuadF join(PairF a, PairF b) noexcept { return __builtin_shufflevector(a, b, 0, 1, 2, 3); }

// Stores a pair and its gain in a section, drawing the ramp when the gain fell.
template <int kSection>
inline void writeDelayed(SignalState& state, const DelaySlots& s, PairF y, float g) noexcept {
  writeWithRamp(state.delayLeft[kSection], state.delayRight[kSection], state.delayGain[kSection], s, y[kLeftLane],
                y[kRightLane], g);
}

// The pair waiting at the oldest slot of a section.
template <int kSection>
inline PairF readDelayed(const SignalState& state, std::int32_t pos) noexcept {
  return PairF{state.delayLeft[kSection][pos], state.delayRight[kSection][pos]};
}

constexpr int kMidBand = 1;

// The frame loop, kept out of line so that no arithmetic of it can move across
// the change of floating-point mode around the call. One copy per combination
// of switches, so that no frame tests them:
// - kDelayed: the look-ahead delay is in use (n = 440), or this is the one
//   frame after switching it off, in which pos still reads an old slot. Without
//   it (n = 1, pos 0) every sample is read in the frame that writes it, so the
//   loop passes the values straight on and stores only the last frame's.
// - kDither and kNormalize: the output stage's switches.
//
// Everything the loop updates per frame lives in locals: the compiler must
// assume that a store into a delay line or an output buffer may change
// anything it reaches through a reference, and would reload it after each one.
template <bool kDelayed, bool kDither, bool kNormalize>
[[gnu::noinline]] void runFramesAs(SignalState& state, const BlockPlan& blockPlan, BlockLocals& k,
                                   const float* inL, const float* inR, float* outL, float* outR,
                                   std::int32_t frames) noexcept {
  const BlockPlan plan = blockPlan;
  const std::int32_t n = plan.n;
  std::int32_t pos = k.pos;
  float gain = k.gain;
  bool gainLowered = k.gainLowered;
  DitherGenerator dither = k.dither;
  LimiterState limiter = k.limiter;

  // Every band shifts in the same input, so one input history serves all
  // three; each band keeps its own output history. Histories are held as
  // doubles (exact copies of the stored floats), so each frame converts only
  // its new values.
  PairD x1 = {k.memory[0][kLeft].x1, k.memory[0][kRight].x1};
  PairD x2 = {k.memory[0][kLeft].x2, k.memory[0][kRight].x2};
  CompressorState compressor[kBands];
  PairD y1[kBands], y2[kBands];
  PairD b0[kBands], b1[kBands], b2[kBands], mix[kBands];
  for (int b = 0; b < kBands; ++b) {
    compressor[b] = k.compressor[b];
    const FilterMemory& l = k.memory[b][kLeft];
    const FilterMemory& r = k.memory[b][kRight];
    y1[b] = PairD{l.y1, r.y1};
    y2[b] = PairD{l.y2, r.y2};
    b0[b] = both(plan.split.b0[b]);
    b1[b] = both(plan.split.b1[b]);
    b2[b] = both(plan.split.b2[b]);
    mix[b] = both(plan.mix[b]);
  }
  const PairD a1 = both(plan.split.a1);
  const PairD a2 = both(plan.split.a2);
  const PairD guard = both(kDenormalGuard);
  // The High and Mid entries in one vector, the Low and master entries in the other.
  ExtremesOfTwo captures[kSections / 2];
  for (int d = 0; d < kSections; ++d) {
    ExtremesOfTwo& c = captures[d / 2];
    for (int ch = 0; ch < kChannels; ++ch) {
      const Extremes& e = k.captures.entry[d][ch];
      const int lane = (d % 2) * 2 + ch;
      c.max[lane] = e.max;
      c.min[lane] = e.min;
      c.gainAtMax[lane] = e.gainAtMax;
      c.gainAtMin[lane] = e.gainAtMin;
      c.maxMoved[lane] = e.maxMoved ? -1 : 0;
      c.minMoved[lane] = e.minMoved ? -1 : 0;
    }
  }
  PairF sumSquares = {k.sumSquares[kLeft], k.sumSquares[kRight]};
  PairF lastMixed = {0.0f, 0.0f};

  // One frame. The histories come in as the newer (1) and older (2) values,
  // and the frame's own values replace the older ones: called twice with the
  // roles swapped, the histories shift without a copy.
  auto runFrame = [&](std::int32_t i, PairD& x1, PairD& x2, PairD (&y1)[kBands],
                      PairD (&y2)[kBands]) __attribute__((always_inline)) {
      const PairF x = finitePairOrZero(PairF{inL[i], inR[i]});
      const PairD xd = widen(x);
      const DelaySlots slots = delaySlotsAt(pos, n);

      // The mix is summed band by band, which is the order of reading the three
      // delay sections after the last write: a band's ramp touches only its own
      // section.
      PairD mixSum = {0.0, 0.0};
      // One band, with its index a constant, so that its state and coefficients
      // sit at fixed places and the three bands' chains of dependent operations
      // overlap.
      auto runBand = [&](auto index) __attribute__((always_inline)) {
        constexpr int b = decltype(index)::value;
        PairF y = {0.0f, 0.0f};
        if (plan.bandOn[b]) {
          // The band's section, lane by lane: its terms summed in this fixed
          // order in double with the denormal guard, stored as float. The Mid
          // numerator's middle coefficient is 0: leaving out its product can
          // change only the sign of a zero sum, which the denormal guard then
          // replaces, so no bit changes. An overflowing section outputs and
          // remembers 0, so it recovers at once.
          PairD sum = b2[b] * x2;
          if constexpr (b != kMidBand) sum = sum + b1[b] * x1;
          sum = sum + b0[b] * xd - a1 * y1[b] - a2 * y2[b] + guard;
          y = finitePairOrZero(narrow(sum));
        }
        CompressorState& c = compressor[b];
        compressorStep(c, plan.compressor[b], plan.release, peakOf(y));
        const PairD yd = widen(y);
        y2[b] = yd;
        if constexpr (kDelayed) {
          writeDelayed<b>(state, slots, y, c.gain);
          mixSum += widen(readDelayed<b>(state, pos)) * both(state.delayGain[b][pos]) * mix[b];
        } else {
          mixSum += yd * both(c.gain) * mix[b];
        }
        return y;
      };
      const PairF high = runBand(std::integral_constant<int, 0>{});
      const PairF mid = runBand(std::integral_constant<int, 1>{});
      const PairF low = runBand(std::integral_constant<int, 2>{});
      x2 = xd;

      const PairF mixed = finitePairOrZero(narrow(mixSum));
      limiterStep(limiter, plan.limiterThreshold, plan.limiterLM, peakOf(mixed));
      // New extremes are rare once a block is under way: one test for all of them.
      const QuadF highMid = join(high, mid);
      const QuadF lowMaster = join(low, mixed);
      const QuadMask aboveHighMid = highMid > captures[0].max;
      const QuadMask belowHighMid = highMid < captures[0].min;
      const QuadMask aboveLowMaster = lowMaster > captures[1].max;
      const QuadMask belowLowMaster = lowMaster < captures[1].min;
      if (anyLane((aboveHighMid | belowHighMid) | (aboveLowMaster | belowLowMaster))) {
        const float gH = compressor[0].gain;
        const float gM = compressor[1].gain;
        const float gL = compressor[2].gain;
        const float gX = limiter.gain;
        captures[0].take(highMid, aboveHighMid, belowHighMid, QuadF{gH, gH, gM, gM});
        captures[1].take(lowMaster, aboveLowMaster, belowLowMaster, QuadF{gL, gL, gX, gX});
      }
      PairF delayed;
      if constexpr (kDelayed) {
        writeDelayed<kMasterSection>(state, slots, mixed, limiter.gain);
        delayed = readDelayed<kMasterSection>(state, pos) * state.delayGain[kMasterSection][pos];
      } else {
        delayed = mixed * limiter.gain;
        lastMixed = mixed;
      }

      // applyOutputGain, lane by lane.
      PairF out;
      if constexpr (kDither) {
        const std::uint32_t r1 = dither.draw() % kDitherSteps;
        const std::uint32_t r2 = dither.draw() % kDitherSteps;
        const PairD noise = PairD{static_cast<double>(r1), static_cast<double>(r2)} * static_cast<double>(kDitherStep);
        out = narrow(noise + widen(delayed) * static_cast<double>(gain) - static_cast<double>(kDitherOffset));
      } else {
        out = delayed * gain;
      }
      // An output gain from a working value far outside its range can carry a
      // sample past the float range.
      out = finitePairOrZero(out);
      float l = out[kLeftLane];
      float r = out[kRightLane];
      if constexpr (kNormalize) {
        if (normalizeFrame(peakOf(delayed), plan.ceiling, gain, l, r)) {
          gainLowered = true;
          out = PairF{l, r};
        }
      }

      outL[i] = l;
      outR[i] = r;
      const PairD outD = widen(out);
      sumSquares = narrow(widen(sumSquares) + outD * outD);

      if constexpr (kDelayed) {
        if (++pos >= n) pos = 0;
      }
  
  };

  std::int32_t i = 0;
  for (; i + 1 < frames; i += 2) {
    runFrame(i, x1, x2, y1, y2);
    runFrame(i + 1, x2, x1, y2, y1);
  }
  if (i < frames) {
    runFrame(i, x1, x2, y1, y2);
    std::swap(x1, x2);
    std::swap(y1, y2);
  }

  // Without the delay every frame wrote slot 0 and read it back at once: only
  // the last frame's values stay there.
  if (!kDelayed && frames > 0) {
    for (int b = 0; b < kBands; ++b) {
      state.delayLeft[b][0] = static_cast<float>(y1[b][kLeftLane]);
      state.delayRight[b][0] = static_cast<float>(y1[b][kRightLane]);
      state.delayGain[b][0] = compressor[b].gain;
    }
    state.delayLeft[kMasterSection][0] = lastMixed[kLeftLane];
    state.delayRight[kMasterSection][0] = lastMixed[kRightLane];
    state.delayGain[kMasterSection][0] = limiter.gain;
  }

  for (int b = 0; b < kBands; ++b) {
    k.compressor[b] = compressor[b];
    for (int ch = 0; ch < kChannels; ++ch) {
      k.memory[b][ch] = {static_cast<float>(x1[ch]), static_cast<float>(x2[ch]), static_cast<float>(y1[b][ch]),
                         static_cast<float>(y2[b][ch])};
    }
  }
  for (int d = 0; d < kSections; ++d) {
    const ExtremesOfTwo& c = captures[d / 2];
    for (int ch = 0; ch < kChannels; ++ch) {
      const int lane = (d % 2) * 2 + ch;
      k.captures.entry[d][ch] = {c.max[lane],       c.min[lane],           c.gainAtMax[lane],
                                 c.gainAtMin[lane], c.maxMoved[lane] != 0, c.minMoved[lane] != 0};
    }
  }
  k.limiter = limiter;
  k.dither = dither;
  k.sumSquares[kLeft] = sumSquares[kLeftLane];
  k.sumSquares[kRight] = sumSquares[kRightLane];
  k.pos = pos;
  k.gain = gain;
  k.gainLowered = gainLowered;
}

using FrameLoop = void (*)(SignalState&, const BlockPlan&, BlockLocals&, const float*, const float*, float*, float*,
                           std::int32_t) noexcept;

template <bool kDelayed>
FrameLoop frameLoop(bool dither, bool normalize) noexcept {
  if (dither) return normalize ? runFramesAs<kDelayed, true, true> : runFramesAs<kDelayed, true, false>;
  return normalize ? runFramesAs<kDelayed, false, true> : runFramesAs<kDelayed, false, false>;
}

void runFrames(SignalState& state, const BlockPlan& plan, BlockLocals& k, float* const* inputs,
               float* const* outputs, std::int32_t frames) noexcept {
  const float* inL = inputs[kLeft];
  const float* inR = inputs[kRight];
  float* outL = outputs[kLeft];
  float* outR = outputs[kRight];
  if (plan.n == 1 && k.pos != 0 && frames > 0) {
    // The first frame after the delay was switched off still reads the old
    // slot at pos; pos is 0 from the next frame on.
    frameLoop<true>(plan.dither, plan.normalize)(state, plan, k, inL, inR, outL, outR, 1);
    ++inL;
    ++inR;
    ++outL;
    ++outR;
    --frames;
  }
  const bool delayed = plan.n != 1;
  (delayed ? frameLoop<true>(plan.dither, plan.normalize) : frameLoop<false>(plan.dither, plan.normalize))(
      state, plan, k, inL, inR, outL, outR, frames);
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

BlockSnapshot snapshotOf(const SignalState& state, const BlockSettings& settings) noexcept {
  return {settings, state.outputGain.get(), state.limiterThresholdGain.get(), state.normalizeTarget.get(),
          state.keepOutputGainOnce.get() != 0};
}

float processBlock(SignalState& state, const BlockSnapshot& snapshot, float** inputs, float** outputs,
                   std::int32_t frames) {
  using namespace dsp;
  if (snapshot.settings.bypass != 0) {
    if (frames > 0) copyBypassed(inputs, outputs, frames);
    return snapshot.outputGain;
  }
  ScopedProcessingMode mode;
  if (state.delayClearRequested.exchange(false)) state.clearDelayLines();

  const float startGain = snapshot.outputGain;
  const BlockPlan plan = planBlock(snapshot);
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
  const bool gainWritten = publishOutputGain(state, startGain, k.gain, k.gainLowered);
  publishRms(state, k.sumSquares, frames);
  return gainWritten ? k.gain : startGain;
}

void processReplacing(SignalState& state, const BlockSettings& settings, float** inputs, float** outputs,
                      std::int32_t frames) {
  processBlock(state, snapshotOf(state, settings), inputs, outputs, frames);
}

void processAccumulating(float** outputs, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) {
    outputs[dsp::kLeft][i] = 0.0f;
    outputs[dsp::kRight][i] = 0.0f;
  }
}

void resetDitherForThisThread() { dsp::storeDitherState(1); }
