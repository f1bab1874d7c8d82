#pragma once
// Band compressors, master limiter and the look-ahead gain ramps.
//
// Precision throughout: every named value (over, target gain, release rate,
// step, gain) is stored as float; each right-hand side is evaluated in double
// from those floats. The constants are single precision unless named double.
#include <bit>
#include <cstdint>
#include <limits>

#include "dsp/block_terms.h"
#include "dsp/lanes.h"
#include "core/maths.h"
#include "dsp/signal_state.h"

namespace dsp {

constexpr float kLevelScale = 32.768f;                      // peak to level inside the logarithm
constexpr double kReleaseDenominator = 0.6542338728904724;  // band release length factor
constexpr float kReleaseOffset = 4.25e-5f;                  // per-sample release offset
constexpr float kReleaseSlope = 8.5e-5f;                    // release step lost per unit of gain
constexpr float kStallStep = 1e-6f;                         // a release step below this has stalled
constexpr float kStallRate = 1e-4f;                         // the rate that restarts a stalled release
constexpr float kBandReleaseScale[kBands] = {0.6f, 0.8f, 1.0f};
constexpr float kLimiterReleaseDivisor = 152.85052f;

float compressionConstant(float ratio, float threshold) noexcept;  // K, 0 for 1:1
CompressorSettings compressorSettings(int band, std::int16_t thresholdWorking, float ratioWorking) noexcept;
ReleaseTerms releaseTerms(float sampleRate) noexcept;
float limiterReleaseLength(float sampleRate) noexcept;  // LM = SR / 152.85052

// trunc((R5 / g - R5x) x scale), saturating at the 32-bit limit instead of
// overflowing: a huge band peak gives a tiny g.
inline std::int32_t releaseLength(const ReleaseTerms& rt, float target, float releaseScale) noexcept {
  const double m = (static_cast<double>(rt.r5) / target - rt.r5x) * releaseScale;
  if (m >= 2147483647.0) return INT32_MAX;
  if (m <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(m);
}

// log10 x for 1 <= x < 2^1000, within 2^-49 of it relative to its size: a
// quick first try for the release rate below.
double quickLog10(double x) noexcept;

// Whether every double within delta of v rounds to the same float as v: no
// point halfway between two floats lies within delta of v. The ends v - delta
// and v + delta are widened by 2^-52 of v, more than half a unit of v in the
// last place, so the rounded ends lie strictly beyond the exact ones: a
// halfway point inside takes them to different floats. So it may answer false
// for a margin a hair wider than delta, never true for a narrower one. 0, a
// value past the float range and NaN answer false.
inline bool roundsToFloatWithin(double v, double delta) noexcept {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
  if ((bits & 0x7FFFFFFFu) == 0 || (bits & 0x7F800000u) >= 0x7F000000u) return false;  // 0, huge, inf, NaN
  const double reach = delta + (v < 0.0 ? -v : v) * 0x1p-52;
  return std::bit_cast<std::uint32_t>(static_cast<float>(v - reach)) ==
         std::bit_cast<std::uint32_t>(static_cast<float>(v + reach));
}

// The release rate an attack sets, (1 - g) / denominator(L) + (g + 1) x
// 4.25e-5 stored as a float, with L = log10 x (x = 32.768 p + 1 for the peak
// p). The exact logarithm costs far more than the rest of a frame, and sits
// in the chain that gives this frame's gain. A quick logarithm gives the same
// float unless the rate lies within a hair of halfway between two floats:
// L differing by less than 2^-48 of itself moves the rate by less than the
// bound below (which leaves the rounding of both computations a wide
// margin), so only there is the exact one needed.
template <class Denominator, class QuickLog = double (*)(double) noexcept>
inline float attackReleaseRate(double x, float target, Denominator denominator,
                               QuickLog quickLog = quickLog10) noexcept {
  const double a = 1.0 - target;
  const double b = (static_cast<double>(target) + 1.0) * kReleaseOffset;
  const double share = a / denominator(quickLog(x));
  const double rate = share + b;
  const double bound = (share < 0.0 ? -share : share) * 0x1p-43 + (rate < 0.0 ? -rate : rate) * 0x1p-50;
  if (roundsToFloatWithin(rate, bound)) return static_cast<float>(rate);
  return static_cast<float>(a / denominator(maths::log10(x)) + b);
}

// The rates of a band attack (release length m) and a limiter attack
// (release length LM), kept out of line: attacks are rare, and the frame loop
// runs better without their code among its registers.
float bandAttackRate(double x, float target, std::int32_t m) noexcept;
float limiterAttackRate(double x, float target, float releaseLengthLM) noexcept;

// The gain a peak p over the threshold aims at: (over / den + threshold) /
// p, over = p - threshold as a float and den = over k + 1.
inline float attackTarget(float p, const CompressorSettings& c) noexcept {
  const float over = static_cast<float>(static_cast<double>(p) - c.threshold);
  return static_cast<float>((over / (static_cast<double>(over) * c.k + 1.0) + c.threshold) / p);
}

// The target is worked out in double and stored as a float; an attack is a
// target below the gain. In a band driven hard most frames are over the
// threshold without lowering the gain. attackSlack screens them in float,
// without the two divisions: where it is not positive, no attack is possible.
// - The float target can fall below the float gain only if the double one
//   does, and that lies within three roundings (2^-51 of itself, every term
//   being positive) of the exact quotient: so only if over < (gain p (1 +
//   2^-50) - threshold) den.
// - The slack is (gain p m - threshold) den - over in float, with the margin
//   m = attackScreen = 1 + 2^-18: its terms are each a few float roundings
//   off, which the margin covers many times over, and the sign of a
//   difference of floats is exact.
// - Multiplying out by den needs den >= 1, which k >= 0 gives. For any other
//   k attackScreen is NaN, so is the slack, and every frame over the
//   threshold takes the exact test; an overflow gives infinity or NaN, which
//   lead there too.
constexpr float kAttackScreenMargin = 1.0f + 0x1p-18f;

template <class T>
inline T attackSlackOf(T p, T gain, T threshold, T k, T attackScreen) noexcept {
  const T over = p - threshold;
  const T room = gain * p * attackScreen - threshold;
  return room * (over * k + 1.0f) - over;
}

inline float attackSlack(float p, float gain, const CompressorSettings& c) noexcept {
  return attackSlackOf(p, gain, c.threshold, c.k, c.attackScreen);
}

// Thresholds from 18 dB below full scale down (working values of 36 and up):
// on program material bands set there spend most frames over them.
constexpr std::int16_t kScreenFirstThreshold = 36;

// Whether the exact attack test must run. Asking first whether p is over the
// threshold costs a branch that follows the waveform. Where the threshold is
// low (screenFirst), most frames are over it and that branch mispredicts at
// every crossing, so the screen is asked alone: the smaller of the slack and
// the overshoot is positive only where both are (a NaN slack leaves the
// overshoot), one comparison and one branch that only attacks take. Either
// way gives the same bits. This is one band's question; the frame loop asks
// it of the three bands at once (bandsThatMayAttack).
inline bool attackPossible(float p, float gain, const CompressorSettings& c) noexcept {
  bool possible;
  if (c.screenFirst) {
    const float slack = attackSlack(p, gain, c);
    const float over = p - c.threshold;
    possible = (slack < over ? slack : over) > 0.0f;
  } else {
    possible = p > c.threshold && !(attackSlack(p, gain, c) <= 0.0f);
  }
  return possible;
}

// The attack of a band compressor with peak p, where the screen let p
// through: a target below the gain takes its place and sets the release rate.
inline void compressorAttack(DynamicsState& s, const CompressorSettings& c, const ReleaseTerms& rt, float p) noexcept {
  const float target = attackTarget(p, c);
  if (target < s.gain) {
    s.gain = target;
    const std::int32_t m = releaseLength(rt, target, c.releaseScale);
    s.releaseRate = bandAttackRate(static_cast<double>(p) * kLevelScale + 1.0, target, m);
  }
}

// One release step of a band compressor.
inline void compressorRelease(DynamicsState& s) noexcept {
  if (s.gain < 1.0f) {
    s.releaseStep = static_cast<float>(s.releaseRate - static_cast<double>(s.gain) * kReleaseSlope);
    s.gain = static_cast<float>(static_cast<double>(s.gain) + s.releaseStep);
  } else {
    s.gain = 1.0f;
  }
}

// One frame of a band compressor with peak p: attack when p passes the
// threshold and the new target is lower, then one release step.
inline void compressorStep(DynamicsState& s, const CompressorSettings& c, const ReleaseTerms& rt, float p) noexcept {
  if (__builtin_expect(attackPossible(p, s.gain, c), 0)) compressorAttack(s, c, rt, p);
  compressorRelease(s);
}

// The screen settings of the three bands in lanes. The idle lane's threshold
// is infinite, so its overshoot is never positive and it never attacks.
BandScreens bandScreensOf(const CompressorSettings (&c)[kBands]) noexcept;

// attackPossible for the three bands at once, the peaks p and gains in lanes
// 0 to 2: one bit per band that may attack. Asked as with screenFirst, which
// answers as the threshold first does; with the bands in one vector, asking
// the threshold first would save nothing.
inline int bandsThatMayAttack(QuadF p, QuadF gain, const BandScreens& screens) noexcept {
  const QuadF slack = attackSlackOf(p, gain, screens.threshold, screens.k, screens.attackScreen);
  const QuadF over = p - screens.threshold;
  return laneBits((slack < over ? slack : over) > 0.0f);
}

// The limiter's attack on the mix peak p. It compares with the gain the
// pending release step would give, and clears that step.
inline void limiterAttack(DynamicsState& s, float threshold, float releaseLengthLM, float p) noexcept {
  if (p > threshold) {
    const float target = static_cast<float>(static_cast<double>(threshold) / p);
    if (static_cast<double>(s.releaseStep) + s.gain > target) {
      s.gain = target;
      s.releaseRate = limiterAttackRate(static_cast<double>(p) * kLevelScale + 1.0, target, releaseLengthLM);
      s.releaseStep = 0.0f;
    }
  }
}

// The limiter's release: the step worked out a frame earlier, then the next.
inline void limiterRelease(DynamicsState& s) noexcept {
  if (s.gain < 1.0f) {
    s.gain = static_cast<float>(static_cast<double>(s.gain) + s.releaseStep);
    s.releaseStep = static_cast<float>(s.releaseRate - static_cast<double>(s.gain) * kReleaseSlope);
  } else {
    s.gain = 1.0f;
  }
}

// One frame of the limiter on the mix peak p.
inline void limiterStep(DynamicsState& s, float threshold, float releaseLengthLM, float p) noexcept {
  limiterAttack(s, threshold, releaseLengthLM, p);
  limiterRelease(s);
}

// The largest mix magnitude that can neither overflow nor make the limiter
// attack: the threshold, or the largest float where the threshold is
// infinite (a working value far outside its range) or NaN.
inline float quietMixLimit(float threshold) noexcept {
  constexpr float kLargest = std::numeric_limits<float>::max();
  return threshold < kLargest ? threshold : kLargest;
}

// The rate a block leaves behind: a release whose step has fallen below the
// stall limit gets a rate that makes the next block's steps positive again.
inline float rateAfterBlock(float releaseRate, float releaseStep) noexcept {
  return releaseStep < kStallStep ? kStallRate : releaseRate;
}

// Lowers gains[from], gains[from - 1], ... gains[to] to the line v, v + d, ...
// (each value the float sum of the one before and d). Returns false where it
// meets a gain already at or below the line.
//
// Walked one slot at a time, every slot waits for the addition before it. But
// inside one binade the line's values are whole numbers of units in the last
// place, and v + d rounds to the same number of units more every time
// (steadyStepFrom says how many). There the bit patterns rise by one fixed
// step, and a vector of slots is drawn at once with integer additions, giving
// the bits the additions would; only the step into the next binade waits for
// an addition. Lanes names the vector: four lanes on every processor, eight
// where AVX2 is there (lowerToLineEightLanes).
struct FourLanes {
  using F = QuadF;
  using U = QuadU;
  static constexpr int kCount = 4;
  static constexpr int kGroup = 4;
  static U descending() noexcept { return U{3, 2, 1, 0}; }
  static int bits(QuadMask m) noexcept { return laneBits(m); }
};

// The fixed step of the line's bit patterns from the value with bits first,
// while it stays in first's binade: there the line's values are whole numbers
// of units in the last place, and d is D units, so v + d (exact in double,
// or too small to move v) rounds to D rounded to a whole number of units
// more, ties going to the even value. Only on a tie does the parity of the
// value matter: from an odd one, the one addition goes the other way. Answers
// false where the step is not fixed this way: d not a positive normal float,
// first not a positive normal one, D beyond a mantissa, or a tie from an odd
// value.
inline bool steadyStepFrom(std::uint32_t first, float d, std::uint32_t& step) noexcept {
  constexpr std::uint32_t kMantissa = 0x7FFFFFu;
  const std::uint32_t dBits = std::bit_cast<std::uint32_t>(d);
  const std::uint32_t exponent = first >> 23;
  const std::uint32_t dExponent = dBits >> 23;
  if (exponent - 1 >= 0xFEu || dExponent - 1 >= 0xFEu || dExponent >= exponent) return false;
  const std::uint32_t shift = exponent - dExponent;  // D = units of d / 2^shift
  if (shift > 25) {
    step = 0;  // D < 1/4
    return true;
  }
  const std::uint32_t units = (dBits & kMantissa) | (kMantissa + 1);
  const std::uint32_t whole = units >> shift;
  const std::uint32_t rest = units & ((1u << shift) - 1);
  const std::uint32_t half = 1u << (shift - 1);
  if (rest == half && (first & 1u) != 0) return false;
  // Rounding up by the bits of the comparisons, not by a branch on them: the
  // rest is the ramp's slope, as good as random from one ramp to the next.
  const std::uint32_t up = static_cast<std::uint32_t>(rest > half) | (static_cast<std::uint32_t>(rest == half) & whole);
  step = whole + (up & 1u);
  return step <= kMantissa;
}

template <class Lanes>
[[gnu::always_inline]] inline bool lowerToLineWith(float* gains, std::int32_t from, std::int32_t to, float& v,
                                                   float d) noexcept {
  using VF = typename Lanes::F;
  using VU = typename Lanes::U;
  constexpr int kN = Lanes::kCount;
  constexpr std::uint32_t kMantissa = 0x7FFFFFu;
  std::int32_t j = from;
  while (j >= to) {
    std::uint32_t first = std::bit_cast<std::uint32_t>(v);
    std::uint32_t step;
    if (!steadyStepFrom(first, d, step)) {
      // One slot by the addition itself.
      if (v >= gains[j]) return false;
      gains[j] = v;
      v = static_cast<float>(static_cast<double>(v) + d);
      --j;
      continue;
    }
    const std::uint32_t top = first | kMantissa;
    // The kN additions of a pass stay in the binade while the last of them
    // cannot pass its top: while the first value's mantissa leaves room for
    // kN more steps and one unit.
    const std::uint32_t pass = kN * step;
    if (pass < kMantissa && first <= top - pass) {
      const std::uint32_t lastFirst = top - pass;
      // Where a pass meets a gain at or below the line, the first such slot
      // in walking order (the highest lane) is where the walk stops: the
      // slots before it take their line values, and the line stands at the
      // stop's value, as the slot-by-slot walk leaves them. Those slots are
      // written by one blended store per vector, lanes whose place in the
      // walk (positions) comes before the stop taking the line: a loop over
      // them would run a different count every ramp, a branch no predictor
      // learns.
      auto walkedBefore = [](int hits, int lanes) {
        return lanes - 1 - (31 - __builtin_clz(static_cast<unsigned>(hits)));
      };
      auto lowerBefore = [&](float* at, VU lineBits, VF waiting, VU positions, int walked) {
        // Positions and walked lie in 0 to 32: a signed comparison, which
        // SSE2 and AVX2 have, gives the unsigned one's answer.
        using VI = decltype(VU{} < VU{});
        const VU blended = std::bit_cast<VI>(positions) < walked ? lineBits : std::bit_cast<VU>(waiting);
        __builtin_memcpy(at, &blended, sizeof blended);
      };
      auto stopAt = [&](int walked) { v = std::bit_cast<float>(first + static_cast<std::uint32_t>(walked) * step); };
      VU line = Lanes::descending() * step + first;  // lanes hold gains[j - kN + 1] ... gains[j]
      // A group of passes at a time while the whole group fits: long ramps
      // are walked with a fraction of the loop's tests and branches. Lane
      // hits are gathered newest pass first, highest lane first.
      constexpr int kGroup = Lanes::kGroup;
      const std::uint32_t groupSpan = (kGroup - 1) * pass;  // from the first pass's first value to the last's
      if (groupSpan <= lastFirst - first) {
        const std::uint32_t lastGroupFirst = lastFirst - groupSpan;
        while (j - (kGroup * kN - 1) >= to && first <= lastGroupFirst) {
          VF waiting[kGroup];
          VU lines[kGroup];
          using VM = decltype(VF{} >= VF{});
          VM met[kGroup];
          VM anyMet = VM{};
#pragma GCC unroll 8
          for (int p = 0; p < kGroup; ++p) {
            __builtin_memcpy(&waiting[p], gains + j - (kN * (p + 1) - 1), sizeof waiting[p]);
            lines[p] = p == 0 ? line : lines[p - 1] + pass;
            met[p] = std::bit_cast<VF>(lines[p]) >= waiting[p];
            anyMet |= met[p];
          }
          if (Lanes::bits(anyMet) != 0) {
            unsigned hits = 0;
#pragma GCC unroll 8
            for (int p = 0; p < kGroup; ++p) hits = hits << kN | static_cast<unsigned>(Lanes::bits(met[p]));
            const int walked = walkedBefore(static_cast<int>(hits), kGroup * kN);
#pragma GCC unroll 8
            for (int p = 0; p < kGroup; ++p)
              lowerBefore(gains + j - (kN * (p + 1) - 1), lines[p], waiting[p], Lanes::descending() + kN * p, walked);
            stopAt(walked);
            return false;
          }
#pragma GCC unroll 8
          for (int p = 0; p < kGroup; ++p) __builtin_memcpy(gains + j - (kN * (p + 1) - 1), &lines[p], sizeof lines[p]);
          line = lines[kGroup - 1] + pass;
          first += kGroup * pass;
          j -= kGroup * kN;
        }
      }
      while (j - (kN - 1) >= to && first <= lastFirst) {
        VF waiting;
        __builtin_memcpy(&waiting, gains + j - (kN - 1), sizeof waiting);
        const int hits = Lanes::bits(std::bit_cast<VF>(line) >= waiting);
        if (hits != 0) {
          const int walked = walkedBefore(hits, kN);
          lowerBefore(gains + j - (kN - 1), line, waiting, Lanes::descending(), walked);
          stopAt(walked);
          return false;
        }
        __builtin_memcpy(gains + j - (kN - 1), &line, sizeof line);
        line += pass;
        first += pass;
        j -= kN;
      }
    }
    // The slots left in the binade one at a time, still by the fixed step;
    // the step out of it is taken by the addition.
    v = std::bit_cast<float>(first);
    while (j >= to) {
      if (v >= gains[j]) return false;
      gains[j] = v;
      --j;
      if (top - first < step) {
        v = static_cast<float>(static_cast<double>(v) + d);
        break;
      }
      first += step;
      v = std::bit_cast<float>(first);
    }
  }
  return true;
}

inline bool lowerToLine(float* gains, std::int32_t from, std::int32_t to, float& v, float d) noexcept {
  return lowerToLineWith<FourLanes>(gains, from, to, v, d);
}

// The same walk eight slots at a time, compiled for AVX2: only to be called
// where eightLanesAvailable() says the processor has it. Integer additions and
// comparisons only, so it leaves the bits the four-lane walk does.
bool lowerToLineEightLanes(float* gains, std::int32_t from, std::int32_t to, float& v, float d) noexcept;

// Where a ramp's walk goes on once its first two slots are taken: from the
// slot from down, with the line at v there, rising by d a slot.
struct RampWalk {
  std::int32_t from;
  float v, d;
};

// The first two slots of a ramp (drawRamp below). In a crescendo a quarter of
// the ramps lower only the slot before: the next one already holds the ramp a
// frame earlier, which this one meets at once. Those two slots are taken here,
// one addition and two comparisons, without setting up the walk. Returns false
// where the ramp ends there.
inline bool startRamp(float* gains, std::int32_t oldest, std::int32_t previous, std::int32_t length, float g,
                      RampWalk& walk) noexcept {
  const float d = static_cast<float>((1.0 - g) / (length - 1));
  float v = static_cast<float>(static_cast<double>(g) + d);
  if (v >= gains[previous]) return false;
  gains[previous] = v;
  if (previous == oldest) return false;
  v = static_cast<float>(static_cast<double>(v) + d);
  const std::int32_t from = previous == 0 ? length - 1 : previous - 1;
  if (v >= gains[from]) return false;
  walk = {from, v, d};
  return true;
}

// The rest of a ramp, from the slot from down to the oldest slot, with the
// walk of Lanes, inlined.
//
// The slots are walked as falling indices, so that no slot needs a
// wrap-around test. Unless the write is at slot 0 or 1, a ramp runs down to
// slot 0 and on from the top slot. A run that ended at slot 0 would take its
// last slots a vector or a slot at a time, through branches no predictor
// learns. So the top slots are copied in front of slot 0 (GainLine), where the
// walk goes on in whole groups; the copy goes back before the walk reads the
// top slots themselves.
template <class Lanes>
[[gnu::always_inline]] inline void walkRampWith(GainLine& line, std::int32_t oldest, std::int32_t from,
                                                std::int32_t length, float v, float d) noexcept {
  constexpr std::int32_t kSpan = Lanes::kGroup * Lanes::kCount;  // the slots of one group
  static_assert(kSpan <= GainLine::kMirror && (kSpan & (kSpan - 1)) == 0);
  float* const gains = line.slots();
  if (from < oldest && from < length - GainLine::kMirror) {
    // The copy of slot length + k lies at k, for k from -kMirror to -1. The
    // first run takes whole groups down into it, stopping early only at the
    // oldest slot's copy. It stays clear of the top slots themselves, so the
    // whole copy can go back.
    float* const top = gains + length - GainLine::kMirror;
    // A vector at a time: as one block of bytes, GCC copies 16 at a time.
    auto copy = [](float* to, const float* from) __attribute__((always_inline)) {
      using VF = typename Lanes::F;
#pragma GCC unroll 8
      for (std::size_t k = 0; k < GainLine::kMirror * sizeof(float) / sizeof(VF); ++k) {
        VF x;
        __builtin_memcpy(&x, from + k * Lanes::kCount, sizeof x);
        __builtin_memcpy(to + k * Lanes::kCount, &x, sizeof x);
      }
    };
    copy(line.cell, top);
    std::int32_t to = ((from + 1) & (kSpan - 1)) - kSpan;  // from - to + 1 slots, whole groups
    if (to < oldest - length) to = oldest - length;
    const bool goesOn = lowerToLineWith<Lanes>(gains, from, to, v, d);
    copy(top, line.cell);
    if (!goesOn || to == oldest - length) return;
    from = length + to - 1;
  }
  // One walk, entered again for the run from the top slot where the ramp
  // wraps around without the copy: inlined once.
  std::int32_t to = from >= oldest ? oldest : 0;
  while (lowerToLineWith<Lanes>(gains, from, to, v, d) && to != oldest) {
    from = length - 1;
    to = oldest;
  }
}

// The walks out of line, each in its own function: a ramp that ends in its
// first two slots then calls neither, and so saves none of the registers a
// walk takes (on 64-bit Windows a function that keeps many vector values
// saves and restores the vector registers the convention has a callee keep).
// The eight-lane one only where eightLanesAvailable().
using RampWalker = void (*)(GainLine& line, std::int32_t oldest, std::int32_t from, std::int32_t length, float v,
                            float d) noexcept;
void walkRampFourLanes(GainLine& line, std::int32_t oldest, std::int32_t from, std::int32_t length, float v,
                       float d) noexcept;
void walkRampEightLanes(GainLine& line, std::int32_t oldest, std::int32_t from, std::int32_t length, float v,
                        float d) noexcept;

// drawRamp with the walk given.
inline void drawRampWalking(RampWalker walk, GainLine& line, std::int32_t oldest, std::int32_t previous,
                            std::int32_t length, float g) noexcept {
  RampWalk w;
  if (startRamp(line.slots(), oldest, previous, length, g, w)) walk(line, oldest, w.from, length, w.v, w.d);
}

// Lowers the gains waiting from the slot previous back to the oldest slot
// to a straight line rising from g (the gain just written after previous) to
// 1.0 at oldest, in a delay of length slots. Out of line: ramps are drawn in
// few frames.
void drawRamp(GainLine& line, std::int32_t oldest, std::int32_t previous, std::int32_t length, float g) noexcept;

// The delay slots of one frame: write is written, read read, and previous is
// the slot written one frame earlier, in a delay of length slots.
struct DelaySlots {
  std::int32_t read, write, previous, length;
};

// The write slot is (read + length - 1) mod length. read lies below length
// except in the one frame after the delay is switched off, where it still
// reads an old slot while the write goes to slot 0 = length - 1.
inline DelaySlots delaySlotsAt(std::int32_t read, std::int32_t length) noexcept {
  const std::int32_t write = read == 0 || read >= length ? length - 1 : read - 1;
  return {read, write, write == 0 ? length - 1 : write - 1, length};
}

// Stores a pair and its gain at the write slot (the pair left then right side
// by side in samples, with one access). When the gain is lower than
// previousGain, the gain the slot before holds, lowers the gains still waiting
// to a straight line rising from it to 1.0 at the oldest slot, the one read.
// (With length 1 the slot before is the write slot itself, and no ramp is
// drawn.)
//
// The sections come as an array and a GainLine, not pointers: GCC then
// addresses a frame loop's four sections from the one object that holds
// them, instead of keeping an address per section in registers it has too
// few of.
template <std::size_t kSamples>
inline void writeWithRamp(float (&samples)[kSamples], GainLine& gains, const DelaySlots& s, PairF y, float g,
                          float previousGain) noexcept {
  __builtin_memcpy(&samples[2 * s.write], &y, sizeof y);
  gains[s.write] = g;
  if (previousGain > g && s.length > 1) drawRamp(gains, s.read, s.previous, s.length, g);
}

// The same, reading the gain the slot before holds from the delay line. A loop
// that writes a slot every frame can keep the gain it wrote last instead: no
// ramp reaches the slot it starts from, so the slot before still holds it.
template <std::size_t kSamples>
inline void writeWithRamp(float (&samples)[kSamples], GainLine& gains, const DelaySlots& s, PairF y, float g) noexcept {
  writeWithRamp(samples, gains, s, y, g, gains[s.previous]);
}

}  // namespace dsp
