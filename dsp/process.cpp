#include "dsp/process.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/units.h"
#include "dsp/band_split.h"
#include "dsp/dynamics.h"
#include "dsp/float_mode.h"
#include "dsp/instruction_sets.h"
#include "dsp/lanes.h"
#include "dsp/normalizer.h"
#include "dsp/output_stage.h"
#include "dsp/publish.h"
#include "core/convert.h"

namespace dsp {
namespace {

// Everything a block derives from the working values and the host sample rate.
struct BlockPlan {
  const BandTerms* band;
  float limiterThreshold;
  float quietMix;  // quietMixLimit of the threshold
  std::int32_t delayLength;
  float ceiling;
  bool normalize;
  bool dither;
};

// Each word of the band terms' key with its place: the sample rate, then per
// band its switch, threshold, ratio and mix level.
template <class Visit>
[[gnu::always_inline]] inline void visitBandKey(const BlockSettings& settings, Visit visit) noexcept {
  visit(0, bitsOf(settings.sampleRate));
  for (int b = 0; b < kBands; ++b) {
    visit(1 + 4 * b, bitsOf(settings.bandOn[b]));
    visit(2 + 4 * b, static_cast<std::uint16_t>(settings.threshold[b]));
    visit(3 + 4 * b, bitsOf(settings.ratio[b]));
    visit(4 + 4 * b, static_cast<std::uint32_t>(settings.mix[b]));
  }
}

BandKey bandKey(const BlockSettings& settings) noexcept {
  BandKey key{};
  visitBandKey(settings, [&](int i, std::uint32_t word) { key.bits[i] = word; });
  return key;
}

// Whether key is settings' key, asked word by word where the key lies: a key
// built on the stack and compared at once, wider than it was stored, waits
// for its stores to leave the processor.
bool isBandKeyOf(const BandKey& key, const BlockSettings& settings) noexcept {
  std::uint32_t differ = 0;
  visitBandKey(settings, [&](int i, std::uint32_t word) { differ |= key.bits[i] ^ word; });
  return differ == 0;
}

// The terms through sines, cosines and powers come from the cache, derived
// afresh only where their inputs' bits changed since they were last derived.
BandTerms bandTerms(BlockTermsCache& cache, const BlockSettings& settings) noexcept {
  BandTerms terms{};
  const float rate = settings.sampleRate;
  const RateTerms& rateTerms = cache.rate.at(bitsOf(rate), [rate] {
    return RateTerms{splitCoefficients(rate), releaseTerms(rate), limiterReleaseLength(rate)};
  });
  const SplitCoefficients& split = rateTerms.split;
  for (int b = 0; b < kBands; ++b) {
    terms.bandOn[b] = switchIsOn(settings.bandOn[b]);
    const std::int16_t threshold = settings.threshold[b];
    const float ratio = settings.ratio[b];
    terms.compressor[b] = cache.compressor[b].at(CompressorKey{threshold, bitsOf(ratio)},
                                                 [&] { return compressorSettings(b, threshold, ratio); });
    const std::int32_t mix = settings.mix[b];
    terms.mix[b] = both(cache.mix[b].at(mix, [mix] { return units::mixLevel(mix); }));
    terms.b0[b] = both(split.b0[b]);
    terms.b1[b] = both(split.b1[b]);
    terms.b2[b] = both(split.b2[b]);
  }
  terms.screens = bandScreensOf(terms.compressor);
  terms.a1 = both(split.a1);
  terms.a2 = both(split.a2);
  terms.denormalGuard = both(kDenormalGuard);
  terms.release = rateTerms.release;
  terms.limiterLM = rateTerms.limiterLM;
  return terms;
}

BlockPlan planBlock(BlockTermsCache& cache, const BlockSnapshot& snapshot) noexcept {
  const BlockSettings& settings = snapshot.settings;
  BlockPlan plan;
  plan.band = cache.band.valid && isBandKeyOf(cache.band.key, settings)
                  ? &cache.band.value
                  : &cache.band.at(bandKey(settings), [&] { return bandTerms(cache, settings); });
  plan.limiterThreshold = snapshot.limiterThresholdGain;
  plan.quietMix = quietMixLimit(plan.limiterThreshold);
  plan.delayLength = settings.lookAhead == 1.0f ? kLookAheadLength : 1;
  plan.ceiling = normalizeCeiling(snapshot.normalizeTarget);
  plan.normalize = normalizerRuns(settings.normalize, snapshot.keepOutputGain);
  plan.dither = settings.dither != 0;
  return plan;
}

// Two display entries' extremes, for both channels: the lanes are the first
// entry's left and right, then the second's. A sample beyond an extreme moves
// it and records the gain in force; the moved masks say which extremes this
// block's own samples set. Blocks keep them in this layout from load to store,
// so a short block spends nothing on rearranging them.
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

// What a block carries from its start to its end, through one or two runs of
// the frame loop; the rest of its state the frame loop takes from the signal
// state and puts back itself.
struct BlockCarry {
  float gain;
  bool gainLowered;
  DitherGenerator dither;
  float sumSquares[kChannels];
  ExtremesOfTwo captures[kSections / 2];  // High and Mid, then Low and master
};

// A pair of display entries' records as the lanes of ExtremesOfTwo: the first
// entry's left and right, then the second's.
ExtremesOfTwo loadExtremes(const CaptureRecord (&first)[kChannels], const CaptureRecord (&second)[kChannels]) noexcept {
  auto lanes = [&](Shared<float> CaptureRecord::*value) {
    return QuadF{(first[kLeft].*value).get(), (first[kRight].*value).get(), (second[kLeft].*value).get(),
                 (second[kRight].*value).get()};
  };
  return {lanes(&CaptureRecord::max),
          lanes(&CaptureRecord::min),
          lanes(&CaptureRecord::gainAtMax),
          lanes(&CaptureRecord::gainAtMin),
          QuadMask{},
          QuadMask{}};
}

// The extremes the block's own samples set, pushed out to the pair's records.
void storeExtremes(const ExtremesOfTwo& e, CaptureRecord (&first)[kChannels],
                   CaptureRecord (&second)[kChannels]) noexcept {
  if (!anyLane(e.maxMoved | e.minMoved)) return;  // the usual block
  CaptureRecord* const records[4] = {&first[kLeft], &first[kRight], &second[kLeft], &second[kRight]};
  for (int moved = laneBits(e.maxMoved); moved != 0; moved &= moved - 1) {
    const int lane = __builtin_ctz(static_cast<unsigned>(moved));
    pushMax(*records[lane], e.max[lane], e.gainAtMax[lane]);
  }
  for (int moved = laneBits(e.minMoved); moved != 0; moved &= moved - 1) {
    const int lane = __builtin_ctz(static_cast<unsigned>(moved));
    pushMin(*records[lane], e.min[lane], e.gainAtMin[lane]);
  }
}

BlockCarry startBlock(const SignalState& s, const BlockPlan& plan, float startGain) noexcept {
  BlockCarry carry;
  carry.gain = startGain;
  carry.gainLowered = false;
  if (plan.dither) carry.dither.state = loadDitherState();
  carry.sumSquares[kLeft] = carry.sumSquares[kRight] = 0.0f;
  carry.captures[0] = loadExtremes(s.captures[0], s.captures[1]);
  carry.captures[1] = loadExtremes(s.captures[2], s.captures[3]);
  return carry;
}

// A release whose step stalled in the block gets its restarting rate, the
// dither generator goes back to its thread, and the extremes the block set go
// out to the editor's records.
void finishBlock(SignalState& s, const BlockCarry& carry, const BlockPlan& plan) noexcept {
  for (DynamicsState& band : s.band) band.releaseRate = rateAfterBlock(band.releaseRate, band.releaseStep);
  s.limiter.releaseRate = rateAfterBlock(s.limiter.releaseRate, s.limiter.releaseStep);
  if (plan.dither) storeDitherState(carry.dither.state);
  storeExtremes(carry.captures[0], s.captures[0], s.captures[1]);
  storeExtremes(carry.captures[1], s.captures[2], s.captures[3]);
}

// A stereo pair: left in lane 0, right in lane 1. Each lane computes exactly
// what the scalar code does for its channel (the same IEEE operations in the
// same order, no contraction), so pairing the channels changes no bit; it only
// halves the instructions of the filters, the mix and the output stage.
constexpr int kLeftLane = 0;
constexpr int kRightLane = 1;

// The two floats of a pair in memory, left then right, for the loads of
// dsp/lanes.h.
inline const float* floatsOf(const PairF& p) noexcept { return reinterpret_cast<const float*>(&p); }

inline PairF lowPair(QuadF x) noexcept { return __builtin_shufflevector(x, x, 0, 1); }

// Two pairs side by side: the first's lanes, then the second's.
inline QuadF join(QuadF a, QuadF b) noexcept { return __builtin_shufflevector(a, b, 0, 1, 4, 5); }

// Non-finite samples are silence on the signal path: one NaN or infinity in a
// filter, compressor or delay would otherwise stay there for good. x - x is 0
// exactly for every finite x and NaN otherwise.
inline QuadF finiteOrZero(QuadF x) noexcept { return (x - x) == 0.0f ? x : QuadF{}; }

// The larger magnitude of a pair.
inline float peakOf(QuadF x) noexcept {
  const QuadF a = magnitudes<QuadF, QuadU>(x);
  return a[kLeftLane] > a[kRightLane] ? a[kLeftLane] : a[kRightLane];
}

// Whether any lane of the three bands' pairs or of the input pair is NaN or
// infinite: one test the filters branch on, so that neither the input nor
// their loop-carried outputs need pass through the select of finiteOrZero on
// every frame.
inline bool anyNonFinite(const QuadF (&y)[kBands], QuadF input) noexcept {
  const QuadF highMid = join(y[0], y[1]);
  const QuadF lowInput = join(y[2], input);
  return laneBits(((highMid - highMid) == 0.0f) & ((lowInput - lowInput) == 0.0f)) != 0xF;
}

// peakOf of the three bands' pairs in lanes 0 to 2; lane 3 repeats the Low
// band's.
inline QuadF peaksOf(const QuadF (&y)[kBands]) noexcept {
  const QuadF highMid = magnitudes<QuadF, QuadU>(join(y[0], y[1]));
  const QuadF low = magnitudes<QuadF, QuadU>(join(y[2], y[2]));
  const QuadF left = __builtin_shufflevector(highMid, low, 0, 2, 4, 6);
  const QuadF right = __builtin_shufflevector(highMid, low, 1, 3, 5, 7);
  return left > right ? left : right;
}

// Stores a pair and its gain in a section, drawing the ramp when the gain fell
// below lastGain, the gain the section wrote a frame earlier, which then
// becomes this one.
template <int kSection>
inline void writeDelayed(SignalState& state, const DelaySlots& s, PairF y, float g, float& lastGain) noexcept {
  writeWithRamp(state.delaySamples[kSection], state.delayGain[kSection], s, y, g, lastGain);
  lastGain = g;
}

constexpr int kMidBand = 1;

// The block's terms as the frame loop reads them. The band terms are read
// where the cache keeps them: a copy of their 368 bytes cost a block of 32
// frames more time than the few loads a frame it spared.
struct FrameTerms {
  const BandTerms& band;
  BlockPlan plan;
};

// One frame's filter histories: the newer and older steps, each frame
// converting only its new values. Called with the roles swapped, the bands
// shift the histories without a copy.
using History = FilterStep;

// Everything the frame loop updates per frame, loaded into a local of the loop
// and stored back after it: the compiler must assume that a store into a delay
// line or an output buffer may change anything reached through a reference
// from outside, and would reload it after each. The frames are inlined, so the
// references they take name the loop's own locals.
struct FrameLocals {
  DynamicsState compressor[kBands];
  DynamicsState limiter;
  // The High and Mid entries in one vector, the Low and master entries in the other.
  ExtremesOfTwo captures[kSections / 2];
  QuadF sumSquares;  // the pair in the low lanes
  PairF lastMixed;
  std::int32_t pos;
  float gain;
  bool gainLowered;
  DitherGenerator dither;
  // The slots the frame writes and wrote before, which follow the read slot
  // one frame behind, and the gain each section's delay wrote in the frame
  // before.
  std::int32_t write, previous;
  float lastGain[kSections];
};

[[gnu::always_inline]] inline FrameLocals loadLocals(const SignalState& s, const BlockCarry& carry,
                                                     std::int32_t delayLength, History& newer,
                                                     History& older) noexcept {
  FrameLocals locals;
  for (int b = 0; b < kBands; ++b) locals.compressor[b] = s.band[b];
  newer = s.filterNewer;
  older = s.filterOlder;
  locals.captures[0] = carry.captures[0];
  locals.captures[1] = carry.captures[1];
  locals.limiter = s.limiter;
  locals.sumSquares = QuadF{carry.sumSquares[kLeft], carry.sumSquares[kRight], 0.0f, 0.0f};
  locals.lastMixed = PairF{0.0f, 0.0f};
  locals.pos = s.delayPos;
  locals.gain = carry.gain;
  locals.gainLowered = carry.gainLowered;
  locals.dither = carry.dither;
  const DelaySlots first = delaySlotsAt(s.delayPos, delayLength);
  locals.write = first.write;
  locals.previous = first.previous;
  for (int section = 0; section < kSections; ++section) locals.lastGain[section] = s.delayGain[section][first.previous];
  return locals;
}

// What the band stage of one frame hands to the rest of it: each band's
// filtered pair and its compressor gain after the frame's step.
struct BandFrame {
  PairF y[kBands];
  float gain[kBands];
};

// The band filters of one frame on sample i of the inputs: each band's pair,
// and the three bands' peaks for the compressors. The histories come in as
// the newer and older values, and the frame's own values replace the older
// ones: called twice with the roles swapped, the histories shift without a
// copy.
[[gnu::always_inline]] inline void runFilters(const FrameTerms& terms, const History& newer, History& older,
                                              const float* inL, const float* inR, std::int32_t i, BandFrame& out,
                                              QuadF& peak) noexcept {
  const BandTerms& band = terms.band;
  const QuadF input = QuadF{inL[i], inR[i], 0.0f, 0.0f};
  PairD xd = widenLow(input);
  QuadF y[kBands];
  // One band, with its index a constant, so that its state and coefficients
  // sit at fixed places and the three bands' chains of dependent operations
  // overlap.
  auto runBand = [&](auto index) __attribute__((always_inline)) {
    constexpr int b = decltype(index)::value;
    QuadF yb = {};
    if (__builtin_expect(band.bandOn[b], 1)) {
      // The band's section, lane by lane: its terms summed in this fixed
      // order in double with the denormal guard, stored as float. The Mid
      // numerator's middle coefficient is 0: leaving out its product can
      // change only the sign of a zero sum, which the denormal guard then
      // replaces, so no bit changes.
      PairD sum = band.b2[b] * older.x;
      if constexpr (b != kMidBand) sum = sum + band.b1[b] * newer.x;
      sum = sum + band.b0[b] * xd - band.a1 * newer.y[b] - band.a2 * older.y[b] + band.denormalGuard;
      yb = narrowToLow(sum);
    }
    y[b] = yb;
  };
  auto runBands = [&]() __attribute__((always_inline)) {
    runBand(std::integral_constant<int, 0>{});
    runBand(std::integral_constant<int, 1>{});
    runBand(std::integral_constant<int, 2>{});
  };
  runBands();
  // A non-finite input sample is silence, and an overflowing section outputs
  // and remembers 0, so it recovers at once. The bands run first on the input
  // as it is: where it and their outputs are finite, that is what they give
  // anyway, and one test of them all says so. The others run again.
  if (__builtin_expect(anyNonFinite(y, input), 0)) {
    xd = widenLow(finiteOrZero(input));
    runBands();
    for (QuadF& yb : y) yb = finiteOrZero(yb);
  }
  for (int b = 0; b < kBands; ++b) older.y[b] = widenLow(y[b]);
  older.x = xd;
  for (int b = 0; b < kBands; ++b) out.y[b] = lowPair(y[b]);
  peak = peaksOf(y);
}

// The band compressors of one frame on the peaks p: one screen for the three
// bands, then each band's attack where the screen let its peak through, and
// its release step.
[[gnu::always_inline]] inline void runCompressors(const FrameTerms& terms, FrameLocals& locals, QuadF p,
                                                  BandFrame& out) noexcept {
  const BandTerms& band = terms.band;
  DynamicsState(&c)[kBands] = locals.compressor;
  const int attacks = bandsThatMayAttack(p, QuadF{c[0].gain, c[1].gain, c[2].gain, 1.0f}, band.screens);
  if (__builtin_expect(attacks != 0, 0)) {
    if ((attacks & 1) != 0) compressorAttack(c[0], band.compressor[0], band.release, p[0]);
    if ((attacks & 2) != 0) compressorAttack(c[1], band.compressor[1], band.release, p[1]);
    if ((attacks & 4) != 0) compressorAttack(c[2], band.compressor[2], band.release, p[2]);
  }
  compressorRelease(c[0]);
  compressorRelease(c[1]);
  compressorRelease(c[2]);
  out.gain[0] = c[0].gain;
  out.gain[1] = c[1].gain;
  out.gain[2] = c[2].gain;
}

// Each draw's noise, r x the dither step: exact in double (9 bits times 24),
// so the table holds the bits the multiplication gives, without the two
// conversions and the multiplication in every frame.
constexpr auto kDitherNoise = [] {
  std::array<double, kDitherSteps> noise{};
  for (std::uint32_t r = 0; r < kDitherSteps; ++r) noise[r] = static_cast<double>(r) * static_cast<double>(kDitherStep);
  return noise;
}();

// The rest of frame i: the band delays and their ramps, the mix, the limiter,
// the master delay and the output stage.
template <bool kDelayed, bool kDither, bool kNormalize>
[[gnu::always_inline]] inline void runMaster(SignalState& state, const FrameTerms& terms, FrameLocals& locals,
                                             const BandFrame& bands, float* outL, float* outR,
                                             std::int32_t i) noexcept {
  const BlockPlan& plan = terms.plan;
  const DelaySlots slots{locals.pos, locals.write, locals.previous, plan.delayLength};

  // The mix is summed band by band, which is the order of reading the three
  // delay sections after the last write: a band's ramp touches only its own
  // section.
  PairD mixSum = {0.0, 0.0};
  auto mixBand = [&](auto index) __attribute__((always_inline)) {
    constexpr int b = decltype(index)::value;
    if constexpr (kDelayed) {
      writeDelayed<b>(state, slots, bands.y[b], bands.gain[b], locals.lastGain[b]);
      mixSum += widenPairAt(&state.delaySamples[b][kChannels * locals.pos]) * both(state.delayGain[b][locals.pos]) *
                terms.band.mix[b];
    } else {
      mixSum += widenPairAt(floatsOf(bands.y[b])) * both(bands.gain[b]) * terms.band.mix[b];
    }
  };
  mixBand(std::integral_constant<int, 0>{});
  mixBand(std::integral_constant<int, 1>{});
  mixBand(std::integral_constant<int, 2>{});

  // In most frames both channels of the mix lie within the quiet limit: then
  // finiteOrZero would change nothing and the limiter cannot attack, which one
  // comparison of the pair tells. The other frames take both.
  QuadF mixed = narrowToLow(mixSum);
  if (__builtin_expect(!pairWithin(mixed, plan.quietMix), 0)) {
    mixed = finiteOrZero(mixed);
    limiterAttack(locals.limiter, plan.limiterThreshold, terms.band.limiterLM, peakOf(mixed));
  }
  limiterRelease(locals.limiter);
  // New extremes are rare once a block is under way: one test for all of them.
  ExtremesOfTwo& highMidCaptures = locals.captures[0];
  ExtremesOfTwo& lowMasterCaptures = locals.captures[1];
  QuadF highMid;
  static_assert(sizeof highMid == sizeof bands.y[0] + sizeof bands.y[1]);
  __builtin_memcpy(&highMid, &bands.y[0], sizeof highMid);
  const QuadF lowMaster = join(lowAt(floatsOf(bands.y[2])), mixed);
  const QuadMask aboveHighMid = highMid > highMidCaptures.max;
  const QuadMask belowHighMid = highMid < highMidCaptures.min;
  const QuadMask aboveLowMaster = lowMaster > lowMasterCaptures.max;
  const QuadMask belowLowMaster = lowMaster < lowMasterCaptures.min;
  if (anyLane((aboveHighMid | belowHighMid) | (aboveLowMaster | belowLowMaster))) {
    const float gainHigh = bands.gain[0];
    const float gainMid = bands.gain[1];
    const float gainLow = bands.gain[2];
    const float gainMaster = locals.limiter.gain;
    highMidCaptures.take(highMid, aboveHighMid, belowHighMid, QuadF{gainHigh, gainHigh, gainMid, gainMid});
    lowMasterCaptures.take(lowMaster, aboveLowMaster, belowLowMaster, QuadF{gainLow, gainLow, gainMaster, gainMaster});
  }
  QuadF delayed;
  if constexpr (kDelayed) {
    writeDelayed<kMasterSection>(state, slots, lowPair(mixed), locals.limiter.gain, locals.lastGain[kMasterSection]);
    delayed = lowAt(&state.delaySamples[kMasterSection][kChannels * locals.pos]) *
              state.delayGain[kMasterSection][locals.pos];
  } else {
    delayed = mixed * locals.limiter.gain;
    locals.lastMixed = lowPair(mixed);
  }

  // applyOutputGain, lane by lane.
  QuadF out;
  if constexpr (kDither) {
    const std::uint32_t r1 = locals.dither.draw() % kDitherSteps;
    const std::uint32_t r2 = locals.dither.draw() % kDitherSteps;
    const PairD noise = PairD{kDitherNoise[r1], kDitherNoise[r2]};
    out =
        narrowToLow(noise + widenLow(delayed) * static_cast<double>(locals.gain) - static_cast<double>(kDitherOffset));
  } else {
    out = delayed * locals.gain;
  }
  // An output gain from a working value far outside its range can carry a
  // sample past the float range.
  auto finishOutput = [&]() __attribute__((always_inline)) {
    out = finiteOrZero(out);
    if constexpr (kNormalize) {
      float l = out[kLeftLane];
      float r = out[kRightLane];
      if (normalizeFrame(peakOf(delayed), plan.ceiling, locals.gain, l, r)) {
        locals.gainLowered = true;
        out = QuadF{l, r, 0.0f, 0.0f};
      }
    }
  };
  if constexpr (kNormalize) {
    // The normalizer's peak times the gain is the larger magnitude of the
    // pair times the gain, each product rounded as that one. In most frames
    // both lie within the ceiling: then the normalizer leaves the frame as it
    // is and the output is finite, which one comparison of the pair tells.
    // Without dither that pair is the output itself.
    if (__builtin_expect(!pairWithin(kDither ? delayed * locals.gain : out, plan.ceiling), 0)) finishOutput();
  } else {
    finishOutput();
  }

  outL[i] = out[kLeftLane];
  outR[i] = out[kRightLane];
  const PairD outD = widenLow(out);
  locals.sumSquares = narrowToLow(widenLow(locals.sumSquares) + outD * outD);

  if constexpr (kDelayed) {
    locals.previous = locals.write;
    locals.write = locals.pos;
    if (++locals.pos >= plan.delayLength) locals.pos = 0;
  }
}

// The locals back into the signal state and the block's carry. Without the
// delay every frame wrote slot 0 and read it back at once: only the last
// frame's values are left there.
template <bool kDelayed>
[[gnu::always_inline]] inline void storeLocals(const FrameLocals& locals, const History& newer, const History& older,
                                               BlockCarry& carry, SignalState& state, std::int32_t frames) noexcept {
  if (!kDelayed && frames > 0) {
    for (int b = 0; b < kBands; ++b) {
      state.delaySamples[b][kLeft] = static_cast<float>(newer.y[b][kLeftLane]);
      state.delaySamples[b][kRight] = static_cast<float>(newer.y[b][kRightLane]);
      state.delayGain[b][0] = locals.compressor[b].gain;
    }
    state.delaySamples[kMasterSection][kLeft] = locals.lastMixed[kLeftLane];
    state.delaySamples[kMasterSection][kRight] = locals.lastMixed[kRightLane];
    state.delayGain[kMasterSection][0] = locals.limiter.gain;
  }

  for (int b = 0; b < kBands; ++b) state.band[b] = locals.compressor[b];
  state.filterNewer = newer;
  state.filterOlder = older;
  carry.captures[0] = locals.captures[0];
  carry.captures[1] = locals.captures[1];
  state.limiter = locals.limiter;
  state.delayPos = locals.pos;
  carry.dither = locals.dither;
  carry.sumSquares[kLeft] = locals.sumSquares[kLeftLane];
  carry.sumSquares[kRight] = locals.sumSquares[kRightLane];
  carry.gain = locals.gain;
  carry.gainLowered = locals.gainLowered;
}

// The frame loop, kept out of line so that no arithmetic of it can move across
// the change of floating-point mode around the call. One copy per combination
// of switches, so that no frame tests them:
// - kDelayed: the look-ahead delay is in use (length 440), or this is the one
//   frame after switching it off, in which pos still reads an old slot.
//   Without it (length 1, pos 0) every sample is read in the frame that writes
//   it, so the loop passes the values straight on and stores only the last
//   frame's.
// - kDither and kNormalize: the output stage's switches.
//
// The frames run in chunks, each in two passes: the band stage for every
// frame of the chunk, then the rest. The band stage depends on nothing the
// rest computes, so the order changes no value; apart, each pass's chains of
// dependent operations (the filters and release steps, then the ramps and the
// limiter) are not held up by the other's attacks and branches.
//
// In the band stage the filters run kLead frames ahead of the compressors;
// the filters depend on nothing the compressors compute. An attack's
// branch is hard to predict, and it waits for the frame's peaks. With the
// filters ahead, the peaks are there when the branch comes, so it resolves
// sooner, and the filters' work on the next frames lies before it in program
// order, where a misprediction does not throw it away.
constexpr std::int32_t kChunk = 128;
constexpr std::int32_t kLead = 2;
static_assert(kLead % 2 == 0, "the filters alternate the histories' roles in pairs of frames");

template <bool kDelayed, bool kDither, bool kNormalize>
[[gnu::always_inline]] inline void runFramesWith(SignalState& state, const BlockPlan& plan, BlockCarry& carry,
                                                 const float* inL, const float* inR, float* outL, float* outR,
                                                 std::int32_t frames) noexcept {
  const FrameTerms terms{*plan.band, plan};
  History newer, older;
  FrameLocals locals = loadLocals(state, carry, plan.delayLength, newer, older);
  for (std::int32_t start = 0; start < frames; start += kChunk) {
    const std::int32_t n = frames - start < kChunk ? frames - start : kChunk;
    BandFrame bands[kChunk];
    QuadF peaks[kChunk];
    auto filters = [&](std::int32_t f, const History& from, History& to) __attribute__((always_inline)) {
      runFilters(terms, from, to, inL, inR, start + f, bands[f], peaks[f]);
    };
    std::int32_t f = 0;
    for (; f + 1 < n && f < kLead; f += 2) {
      filters(f, newer, older);
      filters(f + 1, older, newer);
    }
    std::int32_t k = 0;
    for (; f + 1 < n; f += 2, k += 2) {
      filters(f, newer, older);
      runCompressors(terms, locals, peaks[k], bands[k]);
      filters(f + 1, older, newer);
      runCompressors(terms, locals, peaks[k + 1], bands[k + 1]);
    }
    if (f < n) {
      filters(f, newer, older);
      std::swap(newer, older);
    }
    for (; k < n; ++k) runCompressors(terms, locals, peaks[k], bands[k]);
    for (k = 0; k < n; ++k)
      runMaster<kDelayed, kDither, kNormalize>(state, terms, locals, bands[k], outL, outR, start + k);
  }
  storeLocals<kDelayed>(locals, newer, older, carry, state, frames);
}

template <bool kDelayed, bool kDither, bool kNormalize>
[[gnu::noinline]] void runFramesAs(SignalState& state, const BlockPlan& plan, BlockCarry& carry, const float* inL,
                                   const float* inR, float* outL, float* outR, std::int32_t frames) noexcept {
  runFramesWith<kDelayed, kDither, kNormalize>(state, plan, carry, inL, inR, outL, outR, frames);
}

#if ORVALIS_WIDE_FRAMES
// The same frame loop where the processor has AVX-512: the same operations
// in the same order (no fused multiply-add), so the same bits. What it gains
// is the sixteen further vector registers, which hold the histories,
// coefficients and display extremes a frame would otherwise reload from the
// stack. Only this function is compiled for it: the inline helpers it does
// not inline stay baseline code, which it may call.
template <bool kDelayed, bool kDither, bool kNormalize>
[[gnu::noinline, gnu::target("avx512f,avx512vl,avx512dq,avx512bw")]] void runFramesWide(
    SignalState& state, const BlockPlan& plan, BlockCarry& carry, const float* inL, const float* inR, float* outL,
    float* outR, std::int32_t frames) noexcept {
  runFramesWith<kDelayed, kDither, kNormalize>(state, plan, carry, inL, inR, outL, outR, frames);
}
#endif

using FrameLoop = void (*)(SignalState&, const BlockPlan&, BlockCarry&, const float*, const float*, float*, float*,
                           std::int32_t) noexcept;

#if ORVALIS_WIDE_FRAMES
// Taken once: every block runs the same copy.
const bool kWideFrames = wideFramesAvailable();
#endif

// The copy of one combination of switches this processor runs.
template <bool kDelayed, bool kDither, bool kNormalize>
FrameLoop copyOf() noexcept {
#if ORVALIS_WIDE_FRAMES
  if (kWideFrames) return runFramesWide<kDelayed, kDither, kNormalize>;
#endif
  return runFramesAs<kDelayed, kDither, kNormalize>;
}

template <bool kDelayed>
FrameLoop frameLoop(bool dither, bool normalize) noexcept {
  if (dither) return normalize ? copyOf<kDelayed, true, true>() : copyOf<kDelayed, true, false>();
  return normalize ? copyOf<kDelayed, false, true>() : copyOf<kDelayed, false, false>();
}

void runFrames(SignalState& state, const BlockPlan& plan, BlockCarry& carry, float* const* inputs,
               float* const* outputs, std::int32_t frames) noexcept {
  const float* inL = inputs[kLeft];
  const float* inR = inputs[kRight];
  float* outL = outputs[kLeft];
  float* outR = outputs[kRight];
  if (plan.delayLength == 1 && state.delayPos != 0 && frames > 0) {
    // The first frame after the delay was switched off still reads the old
    // slot at pos; pos is 0 from the next frame on.
    frameLoop<true>(plan.dither, plan.normalize)(state, plan, carry, inL, inR, outL, outR, 1);
    ++inL;
    ++inR;
    ++outL;
    ++outR;
    --frames;
  }
  const bool delayed = plan.delayLength != 1;
  (delayed ? frameLoop<true>(plan.dither, plan.normalize) : frameLoop<false>(plan.dither, plan.normalize))(
      state, plan, carry, inL, inR, outL, outR, frames);
}

void copyBypassed(float* const* inputs, float* const* outputs, std::int32_t frames) noexcept {
  const auto bytes = static_cast<std::size_t>(frames) * sizeof(float);
  for (int ch = 0; ch < kChannels; ++ch) std::memmove(outputs[ch], inputs[ch], bytes);
}

}  // namespace
}  // namespace dsp

void readSharedValues(const SignalState& state, BlockSnapshot& snapshot) noexcept {
  snapshot.outputGain = state.outputGain.get();
  snapshot.limiterThresholdGain = state.limiterThresholdGain.get();
  snapshot.normalizeTarget = state.normalizeTarget.get();
  snapshot.keepOutputGain = state.keepOutputGainOnce.get() != 0;
}

BlockSnapshot snapshotOf(const SignalState& state, const BlockSettings& settings) noexcept {
  BlockSnapshot snapshot{settings, 0.0f, 0.0f, 0, false};
  readSharedValues(state, snapshot);
  return snapshot;
}

float processBlock(SignalState& state, const BlockSnapshot& snapshot, float** inputs, float** outputs,
                   std::int32_t frames) {
  using namespace dsp;
  if (snapshot.settings.bypass != 0) {
    if (frames > 0) copyBypassed(inputs, outputs, frames);
    return snapshot.outputGain;
  }
  ScopedProcessingMode mode;
  if (state.delayClearRequested.takeIfSet()) state.clearDelayLines();

  const float startGain = snapshot.outputGain;
  const BlockPlan plan = planBlock(state.blockTerms, snapshot);
  BlockCarry carry = startBlock(state, plan, startGain);
  runFrames(state, plan, carry, inputs, outputs, frames);
  finishBlock(state, carry, plan);
  const bool gainWritten = publishOutputGain(state, startGain, carry.gain, carry.gainLowered);
  publishRms(state, carry.sumSquares, frames);
  return gainWritten ? carry.gain : startGain;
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
