#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "core/units.h"
#include "dsp/dynamics.h"
#include "dsp/instruction_sets.h"
#include "core/maths.h"
#include "params/parameters.h"

namespace {

using dsp::CompressorSettings;
using dsp::DynamicsState;

const float kRatio6 = quantiseRatio(6.0f / 38.0f);  // 4:1

TEST(Compressor, BlockTermsOfTheWorkedExample) {
  const CompressorSettings c = dsp::compressorSettings(0, 24, kRatio6);
  EXPECT_EQ(c.threshold, 0.251188636f);
  EXPECT_EQ(units::ratioFromWorking(kRatio6), 4.0f);
  EXPECT_EQ(c.k, 4.00634956f);
  const dsp::ReleaseTerms rt = dsp::releaseTerms(44100.0f);
  EXPECT_EQ(rt.r5, 8820.0f);
  EXPECT_EQ(rt.r5x, 8379.0f);
}

// A single band sample of 1.0 at 44100 Hz, -12 dB threshold, 4:1: the target
// gain, release lengths and rates of each band, and the samples until the gain
// is back at 1.0.
TEST(Compressor, WorkedExampleAttackAndRelease) {
  const dsp::ReleaseTerms rt = dsp::releaseTerms(44100.0f);
  // The step and gain of the attack sample, worked from the rate: step =
  // rate - g' x 8.5e-5, gain = g' + step.
  struct Case {
    int band;
    std::int32_t length;
    double rate;
    int recovery;
    double step;
    double gain;
  };
  const Case cases[] = {{0, 7044, 1.4086e-4, 7267, 1.035967e-4, 0.4384951},
                        {1, 9392, 1.2093e-4, 9945, 8.36667e-5, 0.4384751},
                        {2, 11740, 1.0897e-4, 12892, 7.17067e-5, 0.4384632}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.band);
    const CompressorSettings c = dsp::compressorSettings(k.band, 24, kRatio6);
    DynamicsState s;
    dsp::compressorStep(s, c, rt, 1.0f);
    const float target = 0.438391477f;
    EXPECT_EQ(dsp::releaseLength(rt, target, c.releaseScale), k.length);
    EXPECT_NEAR(s.releaseRate, k.rate, 0.00005e-4);
    // The attack sample already carries the first release step.
    EXPECT_NEAR(s.releaseStep, k.step, 0.00005e-4);  // as close as the rates are given
    EXPECT_NEAR(s.gain, k.gain, 5e-8);
    int samples = 1;
    while (s.gain < 1.0f && samples < 100000) {
      dsp::compressorStep(s, c, rt, 0.0f);
      ++samples;
    }
    EXPECT_EQ(samples, k.recovery);
  }
}

// Attack rules: a peak only acts above the threshold and only when its target
// is below the current gain; a deeper one restarts the release with a new rate.
TEST(Compressor, OnlyALowerTargetStartsANewReduction) {
  const dsp::ReleaseTerms rt = dsp::releaseTerms(44100.0f);
  const CompressorSettings c = dsp::compressorSettings(1, 24, kRatio6);

  DynamicsState idle;
  for (float p : {0.0f, 0.1f, 0.251188636f}) dsp::compressorStep(idle, c, rt, p);
  EXPECT_EQ(idle.gain, 1.0f);

  DynamicsState s;
  dsp::compressorStep(s, c, rt, 1.0f);
  for (int i = 0; i < 100; ++i) dsp::compressorStep(s, c, rt, 0.0f);
  const float rate = s.releaseRate;
  const float gain = s.gain;
  dsp::compressorStep(s, c, rt, 0.9f);  // target above the current gain
  EXPECT_EQ(s.releaseRate, rate);
  EXPECT_GT(s.gain, gain);
  dsp::compressorStep(s, c, rt, 2.0f);  // deeper
  EXPECT_NE(s.releaseRate, rate);
  EXPECT_LT(s.gain, gain);
}

// A 1:1 ratio makes K zero, also with a 0 dB threshold where K is 0 / 0.
TEST(Compressor, OneToOneNeverReducesAndZeroDbThresholdCapsAtFullScale) {
  EXPECT_EQ(dsp::compressionConstant(1.0f, 1.0f), 0.0f);
  EXPECT_EQ(dsp::compressionConstant(1.0f, 0.5f), 0.0f);
  EXPECT_TRUE(std::isinf(dsp::compressionConstant(4.0f, 1.0f)));

  const dsp::ReleaseTerms rt = dsp::releaseTerms(44100.0f);
  const CompressorSettings unity = dsp::compressorSettings(2, 0, 0.0f);
  DynamicsState s;
  for (float p : {1.5f, 2.0f, 7.25f, 1000.0f}) {
    dsp::compressorStep(s, unity, rt, p);
    EXPECT_EQ(s.gain, 1.0f) << p;
  }

  // The target is 1 / p; the gains after the attack sample carry the first
  // release step, worked by hand: 1.25 gives m = 2645, rate 1.477192e-4,
  // step 7.97192e-5; 4 gives m = 26901, rate 7.32186e-5, step 5.19686e-5;
  // 1e6 saturates m, leaving rate and step at about 4.25e-5.
  const CompressorSettings fullScale = dsp::compressorSettings(2, 0, kRatio6);
  struct Case {
    float peak;
    double gain;
    double tolerance;
  };
  for (const Case& k : {Case{1.25f, 0.8000797, 2e-7}, Case{4.0f, 0.2500520, 1e-7}, Case{1e6f, 4.35e-5, 1e-10}}) {
    DynamicsState t;
    dsp::compressorStep(t, fullScale, rt, k.peak);
    EXPECT_NEAR(t.gain, k.gain, k.tolerance) << k.peak;
  }
}

// A huge band peak gives a tiny target gain and a release length beyond 32
// bits: the length saturates and the rate stays finite and positive.
TEST(Compressor, ReleaseLengthSaturates) {
  const dsp::ReleaseTerms rt = dsp::releaseTerms(384000.0f);
  EXPECT_EQ(dsp::releaseLength(rt, 1e-30f, 1.0f), INT32_MAX);
  EXPECT_EQ(dsp::releaseLength(rt, 1.0f, 1.0f), 3840);

  const CompressorSettings c = dsp::compressorSettings(2, 72, 1.0f);
  DynamicsState s;
  dsp::compressorStep(s, c, rt, 3e38f);
  EXPECT_TRUE(std::isfinite(s.releaseRate));
  EXPECT_GT(s.releaseRate, 0.0f);
  EXPECT_GT(s.gain, 0.0f);
  for (int i = 0; i < 1000; ++i) dsp::compressorStep(s, c, rt, 0.0f);
  EXPECT_TRUE(std::isfinite(s.gain));
}

// The stall guard: a release step below 1e-6 leaves the replacement rate 1e-4
// behind, whose steps bring any gain below 1.0 back up.
TEST(Compressor, StalledReleaseGetsTheReplacementRate) {
  EXPECT_EQ(dsp::rateAfterBlock(0.02f, 5e-7f), 1e-4f);
  EXPECT_EQ(dsp::rateAfterBlock(0.02f, -1e-3f), 1e-4f);
  EXPECT_EQ(dsp::rateAfterBlock(0.02f, 1e-6f), 0.02f);

  // A deep reduction from a loud peak at 384 kHz releases so slowly that its
  // steps fall under the limit long before the gain is back.
  const dsp::ReleaseTerms rt = dsp::releaseTerms(384000.0f);
  const CompressorSettings c = dsp::compressorSettings(2, 72, 1.0f);
  DynamicsState s;
  dsp::compressorStep(s, c, rt, 8.0f);
  int frames = 0;
  while (s.releaseStep >= dsp::kStallStep && frames < 10000000) {
    dsp::compressorStep(s, c, rt, 0.0f);
    ++frames;
  }
  ASSERT_LT(s.gain, 1.0f);
  s.releaseRate = dsp::rateAfterBlock(s.releaseRate, s.releaseStep);
  int recovery = 0;
  while (s.gain < 1.0f && recovery < 1000000) {
    dsp::compressorStep(s, c, rt, 0.0f);
    ++recovery;
  }
  // The last step overshoots 1.0 by less than a step, once.
  EXPECT_GE(s.gain, 1.0f);
  EXPECT_LT(s.gain, 1.0f + 1e-4f);
  dsp::compressorStep(s, c, rt, 0.0f);
  EXPECT_EQ(s.gain, 1.0f);
}

// Limiter release at 44100 Hz after a mix peak of 1.0 against a threshold of 0.5.
// The release rate an attack sets, as the steps give it: the exact logarithm
// and one rounding to float at the end.
template <class Denominator>
float exactReleaseRate(double x, float target, Denominator denominator) {
  return static_cast<float>((1.0 - target) / denominator(maths::log10(x)) +
                            (static_cast<double>(target) + 1.0) * dsp::kReleaseOffset);
}

// The quick logarithm stays well inside the error the release rate's check
// allows for (2^-48 of itself), from just above 1 to the largest levels a
// float peak can give.
TEST(AttackReleaseRate, QuickLogarithmIsCloseToTheExactOne) {
  std::uint32_t seed = 5;
  double worst = 0.0;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double u = static_cast<double>(seed) / 4294967296.0;
    const double x = i % 4 == 0 ? 1.0 + u * 1e-6 : std::pow(2.0, u * 132.0);
    const double exact = maths::log10(x);
    const double error = std::fabs(dsp::quickLog10(x) - exact);
    worst = std::max(worst, exact == 0.0 ? error : error / exact);
  }
  std::vector<double> edges = {1.0, std::sqrt(2.0), std::nextafter(std::sqrt(2.0), 2.0), 2.0, 10.0, 1e39};
  // Either side of every point the mantissa is split at, where the series
  // runs longest, in the lowest binade and a high one.
  for (int i = 1; i <= 64; ++i) {
    for (const double scale : {1.0, 0x1p100}) {
      const double point = (1.0 + i / 64.0) * scale;
      edges.push_back(point);
      edges.push_back(std::nextafter(point, 0.0));
    }
  }
  for (const double x : edges) {
    const double exact = maths::log10(x);
    const double error = std::fabs(dsp::quickLog10(x) - exact);
    worst = std::max(worst, exact == 0.0 ? error : error / exact);
  }
  EXPECT_LT(worst, std::ldexp(1.0, -49));
}

// The attack screen never turns away a peak whose target would fall below
// the gain, however the gain sits against it: a few units in the last place
// above, at and below the target, over every threshold (those above full
// scale give a negative k) and ratio, asked either way. It does turn away
// most frames over the threshold that cannot attack, where the gain is not
// within the screen's margin of the target.
TEST(Compressor, AttackScreenNeverTurnsAwayAnAttack) {
  std::uint32_t seed = 29;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed) / 4294967296.0;
  };
  int attacks = 0;
  int overWithoutAttack = 0;
  int turnedAway = 0;
  for (int i = 0; i < 40000; ++i) {
    CompressorSettings c =
        dsp::compressorSettings(i % 3, static_cast<std::int16_t>(-40 + i % 160), static_cast<float>(next()));
    const float p = static_cast<float>(c.threshold * std::pow(10.0, next() * 6.0 - 1.0));
    const float target = dsp::attackTarget(p, c);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(target);
    const std::int32_t offset = static_cast<std::int32_t>(next() * 9.0) - 4;  // -4 .. 4 units
    const float gain = i % 4 == 0 ? static_cast<float>(next()) : std::bit_cast<float>(bits + offset);
    if (!(gain > 0.0f && gain <= 1.0f)) continue;
    const bool attack = p > c.threshold && target < gain;
    for (const bool screenFirst : {false, true}) {
      c.screenFirst = screenFirst;
      const bool possible = dsp::attackPossible(p, gain, c);
      ASSERT_TRUE(possible || !attack) << "p " << p << " gain " << gain << " threshold " << c.threshold << " k " << c.k
                                       << " screen first " << screenFirst;
      if (i % 4 == 0 && p > c.threshold && !attack) {
        ++overWithoutAttack;
        turnedAway += possible ? 0 : 1;
      }
    }
    // The three bands' screen at once answers for each lane as the band's own
    // screen does, whatever the other lanes hold.
    const int lane = i % 3;
    CompressorSettings bands[3] = {dsp::compressorSettings(0, 100, 0.5f), dsp::compressorSettings(1, 0, 0.0f),
                                   dsp::compressorSettings(2, -20, 1.0f)};
    bands[lane] = c;
    dsp::QuadF peaks = {0.9f, 2.0f, 1e-3f, 0.0f};
    dsp::QuadF gains = {0.5f, 1.0f, 0.01f, 1.0f};
    peaks[lane] = p;
    gains[lane] = gain;
    const int lanes = dsp::bandsThatMayAttack(peaks, gains, dsp::bandScreensOf(bands));
    ASSERT_EQ((lanes >> lane & 1) != 0, dsp::attackPossible(p, gain, c)) << "lane " << lane << " p " << p;
    ASSERT_EQ(lanes & 8, 0);
    attacks += attack ? 1 : 0;
  }
  EXPECT_GT(attacks, 5000);
  EXPECT_GT(turnedAway, overWithoutAttack * 3 / 4);
}

// Whichever way a band asks the screen, its frames give the same bits.
TEST(Compressor, ScreenFirstGivesTheSameBits) {
  const dsp::ReleaseTerms rt = dsp::releaseTerms(48000.0f);
  for (const std::int16_t threshold : {std::int16_t{-6}, std::int16_t{20}, std::int16_t{72}}) {
    CompressorSettings asked = dsp::compressorSettings(0, threshold, kRatio6);
    CompressorSettings alone = asked;
    asked.screenFirst = false;
    alone.screenFirst = true;
    DynamicsState a, b;
    std::uint32_t seed = 3;
    for (int i = 0; i < 50000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float p = static_cast<float>(std::pow(10.0, static_cast<double>(seed) / 4294967296.0 * 3.0 - 2.5));
      dsp::compressorStep(a, asked, rt, p);
      dsp::compressorStep(b, alone, rt, p);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.gain), std::bit_cast<std::uint32_t>(b.gain)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.releaseRate), std::bit_cast<std::uint32_t>(b.releaseRate)) << i;
    }
  }
}

// A value clear of both halfway points to its float's neighbours rounds the
// same however it moves within the margin; one at a halfway point, or a
// margin reaching it, does not count as clear. So do 0, overflow and NaN.
TEST(AttackReleaseRate, FloatRoundingCheck) {
  const double f = 0.3f;
  const double up = std::nextafter(0.3f, 1.0f);
  const double halfway = (f + up) / 2;
  const double gap = up - f;
  EXPECT_TRUE(dsp::roundsToFloatWithin(f, gap * 0.4));
  EXPECT_FALSE(dsp::roundsToFloatWithin(f, gap * 0.6));
  EXPECT_FALSE(dsp::roundsToFloatWithin(halfway, 1e-30));
  EXPECT_FALSE(dsp::roundsToFloatWithin(std::nextafter(halfway, 0.0), gap * 1e-6));
  // A margin reaching the halfway point exactly, one double below it. 0.3f is
  // even, so the halfway point itself rounds down to it, as does the lower end:
  // both ends of the margin give the same float, yet the point does not count
  // as clear.
  const double belowHalfway = std::nextafter(halfway, 0.0);
  EXPECT_FALSE(dsp::roundsToFloatWithin(belowHalfway, halfway - belowHalfway));
  EXPECT_TRUE(dsp::roundsToFloatWithin(halfway - gap * 0.01, gap * 0.005));
  EXPECT_TRUE(dsp::roundsToFloatWithin(-f, gap * 0.4));
  EXPECT_FALSE(dsp::roundsToFloatWithin(-halfway, 1e-30));
  // Just above a power of two the gap below is half the gap above.
  const double two = 2.0;
  const double below = std::nextafter(2.0f, 0.0f);
  EXPECT_FALSE(dsp::roundsToFloatWithin(two - (two - below) * 0.49, (two - below) * 0.02));
  EXPECT_TRUE(dsp::roundsToFloatWithin(two - (two - below) * 0.2, (two - below) * 0.02));
  EXPECT_FALSE(dsp::roundsToFloatWithin(0.0, 0.0));
  EXPECT_FALSE(dsp::roundsToFloatWithin(1e39, 1.0));
  EXPECT_FALSE(dsp::roundsToFloatWithin(std::numeric_limits<double>::quiet_NaN(), 0.0));
}

// Compressor and limiter attacks set the same rate as the exact logarithm
// would, over peaks from the threshold up to the float limit and every depth
// of reduction.
TEST(AttackReleaseRate, SameRateAsTheExactLogarithm) {
  const dsp::ReleaseTerms rt = dsp::releaseTerms(44100.0f);
  std::uint32_t seed = 17;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed) / 4294967296.0;
  };
  for (int i = 0; i < 100000; ++i) {
    const float p = static_cast<float>(0.01 * std::pow(10.0, next() * 40.0));
    const float target = static_cast<float>(std::pow(10.0, -next() * 4.0));
    const double x = static_cast<double>(p) * dsp::kLevelScale + 1.0;
    const std::int32_t m = dsp::releaseLength(rt, target, dsp::kBandReleaseScale[i % 3]);
    const auto bandDenominator = [m](double level) { return level * m * dsp::kReleaseDenominator; };
    ASSERT_EQ(dsp::attackReleaseRate(x, target, bandDenominator), exactReleaseRate(x, target, bandDenominator))
        << p << " " << target;
    const float lm = dsp::limiterReleaseLength(44100.0f);
    const auto limiterDenominator = [lm](double level) { return level * lm; };
    ASSERT_EQ(dsp::attackReleaseRate(x, target, limiterDenominator), exactReleaseRate(x, target, limiterDenominator))
        << p << " " << target;
  }
}

TEST(Limiter, WorkedReleaseExample) {
  const float lm = dsp::limiterReleaseLength(44100.0f);
  EXPECT_NEAR(lm, 288.517, 0.0005);
  DynamicsState s;
  dsp::limiterStep(s, 0.5f, lm, 1.0f);
  EXPECT_EQ(s.gain, 0.5f);
  EXPECT_NEAR(s.releaseRate, 1.19754e-3, 0.000005e-3);
  EXPECT_NEAR(s.releaseStep, 1.15504e-3, 0.000005e-3);
  float previous = s.gain;
  float expectedStep = s.releaseStep;
  for (int i = 0; i < 50; ++i) {
    dsp::limiterStep(s, 0.5f, lm, 0.0f);
    EXPECT_EQ(s.gain, static_cast<float>(static_cast<double>(previous) + expectedStep));
    expectedStep = static_cast<float>(s.releaseRate - static_cast<double>(s.gain) * dsp::kReleaseSlope);
    previous = s.gain;
  }
  EXPECT_NEAR(previous - 0.5f, 50 * 1.155e-3, 0.2e-3);
}

// The limiter's attack compares with the gain its pending step would give.
TEST(Limiter, AttackComparesWithTheNextReleaseStep) {
  const float lm = dsp::limiterReleaseLength(44100.0f);
  DynamicsState s;
  dsp::limiterStep(s, 0.5f, lm, 1.0f);
  for (int i = 0; i < 10; ++i) dsp::limiterStep(s, 0.5f, lm, 0.0f);
  const float rate = s.releaseRate;
  // Target between the current gain and the gain after the pending step.
  const float p = static_cast<float>(0.5 / (s.gain + 0.5 * s.releaseStep));
  dsp::limiterStep(s, 0.5f, lm, p);
  EXPECT_NE(s.releaseRate, rate);
  EXPECT_EQ(s.gain, static_cast<float>(0.5 / p));
}

// The frame loop skips the limiter's attack and the mix's finite check for a
// pair within the quiet limit: such a pair must be finite, and its peak must
// not attack, at every threshold, out-of-range ones included.
TEST(Limiter, QuietMixNeedsNoAttackNorFiniteCheck) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kLargest = std::numeric_limits<float>::max();
  const float thresholds[] = {0.0f, 0.25f, 0.5f, 1.0f, 1e30f, kLargest, kInf, kNaN};
  const float samples[] = {0.0f,  -0.0f, 1e-30f, 0.2499999f, 0.25f,     0.2500001f, -0.5f, 0.5000001f, 1.0f,
                           -1.0f, 2.0f,  1e30f,  kLargest,   -kLargest, kInf,       -kInf, kNaN};
  const float lm = dsp::limiterReleaseLength(44100.0f);
  for (const float threshold : thresholds) {
    const float limit = dsp::quietMixLimit(threshold);
    ASSERT_TRUE(limit <= kLargest) << threshold;
    if (threshold <= kLargest) {
      EXPECT_EQ(limit, threshold);
    }
    for (const float left : samples) {
      for (const float right : samples) {
        const bool quiet = dsp::pairWithin(dsp::QuadF{left, right, kNaN, kInf}, limit);
        const float peak = std::max(std::fabs(left), std::fabs(right));
        const bool expected = !std::isnan(left) && !std::isnan(right) && peak <= limit;
        ASSERT_EQ(quiet, expected) << threshold << " " << left << " " << right;
        if (!quiet) continue;
        ASSERT_TRUE(std::isfinite(left) && std::isfinite(right));
        // At unity gain, where any peak above the threshold attacks.
        DynamicsState attacked;
        DynamicsState released;
        dsp::limiterStep(attacked, threshold, lm, peak);
        dsp::limiterRelease(released);
        ASSERT_EQ(attacked.gain, released.gain) << threshold << " " << peak;
        ASSERT_EQ(attacked.releaseRate, released.releaseRate);
        ASSERT_EQ(attacked.releaseStep, released.releaseStep);
      }
    }
  }
}

struct Section {
  float samples[dsp::kDelaySlots * dsp::kChannels] = {};
  dsp::GainLine gain;
  Section() {
    for (float& g : gain.cell) g = 1.0f;
  }
};

// A lower gain draws a straight ramp back to the oldest slot; a gain that is
// not lower than the previous slot's draws none; a ramp stops at the first
// slot already at or below its line.
TEST(LookAheadRamp, RampShapes) {
  const std::int32_t n = dsp::kLookAheadLength;
  Section s;
  std::int32_t pos = 17;
  std::int32_t w = (pos + n - 1) % n;
  dsp::writeWithRamp(s.samples, s.gain, dsp::delaySlotsAt(pos, n), dsp::PairF{0.3f, -0.3f}, 0.5f);
  EXPECT_EQ(s.gain[w], 0.5f);
  const float d = static_cast<float>(0.5 / (n - 1));
  float v = 0.5f;
  for (std::int32_t k = n - 2; k >= 0; --k) {
    v = static_cast<float>(static_cast<double>(v) + d);
    EXPECT_EQ(s.gain[(pos + k) % n], v) << k;
  }
  EXPECT_NEAR(s.gain[pos], 1.0f, 5e-5);  // the float steps drift a little over 439 slots

  // One frame later: an equal gain draws nothing.
  Section before = s;
  pos = (pos + 1) % n;
  w = (pos + n - 1) % n;
  dsp::writeWithRamp(s.samples, s.gain, dsp::delaySlotsAt(pos, n), dsp::PairF{0.0f, 0.0f}, 0.5f);
  for (std::int32_t k = 0; k < n; ++k) {
    if (k != w) {
      EXPECT_EQ(s.gain[k], before.gain[k]) << k;
    }
  }

  // A deeper gain lowers only the slots above its own line.
  pos = (pos + 1) % n;
  w = (pos + n - 1) % n;
  dsp::writeWithRamp(s.samples, s.gain, dsp::delaySlotsAt(pos, n), dsp::PairF{0.0f, 0.0f}, 0.25f);
  const std::int32_t justBefore = (w + n - 1) % n;
  EXPECT_LT(s.gain[justBefore], 0.5f);
  EXPECT_EQ(s.gain[pos], before.gain[pos]);  // the old ramp is already lower there
}

// The ramp walk as the steps read: one slot at a time, each line value the
// float sum of the one before and d.
bool lowerToLineSlotBySlot(float* gains, std::int32_t from, std::int32_t to, float& v, float d) {
  for (std::int32_t j = from; j >= to; --j) {
    if (v >= gains[j]) return false;
    gains[j] = v;
    v = static_cast<float>(static_cast<double>(v) + d);
  }
  return true;
}

// The walks that draw four or eight slots at once where the line's bit patterns
// rise by a fixed step must leave every slot, the line value and the result as the
// slot-by-slot walk does: across binades, on ties (d an odd or even number of
// half units in the last place), with d too small to move the line, with a
// falling line (a gain just above 1.0), from subnormal starts, and stopping
// at every lane of a pass against waiting gains of all shapes.
TEST(LookAheadRamp, LanesAtATimeMatchTheSlotBySlotWalk) {
  const float ulp075 = std::ldexp(1.0f, -24);  // the unit in the last place of 0.75
  struct Line {
    float v, d;
  };
  std::vector<Line> lines = {
      {0.75f, 2.5f * ulp075},  {0.75f, 3.5f * ulp075}, {0.75f + ulp075, 2.5f * ulp075},
      {0.75f, 0.25f * ulp075}, {0.75f, 0.5f * ulp075}, {0.49f, 1.3e-3f},
      {1.0001f, -2.3e-7f},     {1.0000238f, -2.3e-7f}, {1e-40f, 2.2e-3f},
      {1e-40f, 1e-44f},        {0.2499999f, 1e-7f},
  };
  std::uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;  // [0, 1)
  };
  // Falling lines that reach 1.0 from above at every offset: below it the
  // units in the last place halve.
  const float ulp1 = std::ldexp(1.0f, -23);
  for (int k = 1; k < 60; ++k) {
    lines.push_back({1.0f + static_cast<float>(k) * ulp1, -(0.6f + 0.13f * static_cast<float>(k % 17)) * ulp1});
  }
  for (int i = 0; i < 400; ++i) {
    const float g = static_cast<float>(std::pow(10.0, -6.0 * next()));
    const float d = static_cast<float>((1.0 - g) / (dsp::kLookAheadLength - 1));
    lines.push_back({static_cast<float>(static_cast<double>(g) + d), d});
  }

  struct Walk {
    const char* name;
    bool (*walk)(float*, std::int32_t, std::int32_t, float&, float) noexcept;
  };
  std::vector<Walk> walks = {{"four lanes", dsp::lowerToLine}};
  if (dsp::eightLanesAvailable()) walks.push_back({"eight lanes", dsp::lowerToLineEightLanes});
  for (const Walk& walk : walks)
    for (std::size_t c = 0; c < lines.size(); ++c) {
      for (int shape = 0; shape < 4; ++shape) {
        float waiting[dsp::kDelaySlots];
        for (int j = 0; j < dsp::kDelaySlots; ++j) {
          switch (shape) {
            case 0:
              waiting[j] = 1.5f;
              break;  // nothing in the way
            case 1:
              waiting[j] = static_cast<float>(0.2 + 0.8 * next());
              break;  // stops anywhere
            case 2:
              waiting[j] = lines[c].v + static_cast<float>(j) * 2.0f * lines[c].d;
              break;  // crosses late
            default:
              waiting[j] = j % 7 == 3 ? 0.0f : 1.0f;
              break;  // stops every few slots
          }
        }
        const auto from = static_cast<std::int32_t>(dsp::kLookAheadLength - 2 - (c % 5));
        const auto to = static_cast<std::int32_t>(c % 9);
        float expected[dsp::kDelaySlots];
        float actual[dsp::kDelaySlots];
        std::copy(std::begin(waiting), std::end(waiting), expected);
        std::copy(std::begin(waiting), std::end(waiting), actual);
        float vExpected = lines[c].v;
        float vActual = lines[c].v;
        const bool doneExpected = lowerToLineSlotBySlot(expected, from, to, vExpected, lines[c].d);
        const bool doneActual = walk.walk(actual, from, to, vActual, lines[c].d);
        ASSERT_EQ(doneActual, doneExpected) << walk.name << " " << c << " " << shape;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(vActual), std::bit_cast<std::uint32_t>(vExpected))
            << walk.name << " " << c << " " << shape;
        for (int j = 0; j < dsp::kDelaySlots; ++j) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[j]), std::bit_cast<std::uint32_t>(expected[j]))
              << walk.name << " " << c << " " << shape << " slot " << j;
        }
      }
    }
}

// The ramps of both walks: four lanes on every processor, eight where AVX2
// is there.
struct Ramp {
  const char* name;
  dsp::RampWalker walk;

  void draw(dsp::GainLine& line, std::int32_t oldest, std::int32_t previous, std::int32_t length, float g) const {
    dsp::drawRampWalking(walk, line, oldest, previous, length, g);
  }
};

std::vector<Ramp> rampsToTest() {
  std::vector<Ramp> ramps = {{"four lanes", dsp::walkRampFourLanes}};
  if (dsp::eightLanesAvailable()) ramps.push_back({"eight lanes", dsp::walkRampEightLanes});
  return ramps;
}

// A ramp as the steps read, on the gains of a whole delay: from the slot
// before the write back to the oldest, one slot at a time across the wrap.
void rampSlotBySlot(float* gains, const dsp::DelaySlots& slots, float g) {
  const std::int32_t n = slots.length;
  const float d = static_cast<float>((1.0 - g) / (n - 1));
  float v = static_cast<float>(static_cast<double>(g) + d);
  for (std::int32_t k = 0, j = slots.previous; k < n - 1 && v < gains[j]; ++k, j = j == 0 ? n - 1 : j - 1) {
    gains[j] = v;
    v = static_cast<float>(static_cast<double>(v) + d);
  }
}

// Frame after frame, the delay's gains must be those of a delay whose every
// ramp is walked slot by slot from the slot before the write back to the
// oldest, across the wrap: over gain sequences that redraw ramps over ramps
// (crescendos, deep ones down to -80 dB, steps of a unit in the last place),
// that drop and release, that come in bursts, and that rise above 1.0.
TEST(LookAheadRamp, FramesMatchTheSlotBySlotDelay) {
  const std::int32_t n = dsp::kLookAheadLength;
  std::uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;  // [0, 1)
  };
  struct Sequence {
    const char* name;
    double (*step)(double g, double r, double r2, int frame);
  };
  const Sequence sequences[] = {
      {"crescendo",
       [](double g, double r, double r2, int) { return r2 < 0.02 ? 0.9 + 0.1 * r : g * (1.0 - 0.01 * r); }},
      {"deep crescendo",
       [](double g, double r, double r2, int) { return r2 < 0.005 ? 1.0 : g * (1.0 - 0.03 * r) + 1e-9; }},
      {"ulp steps",
       [](double g, double r, double, int) {
         return static_cast<double>(std::nextafter(static_cast<float>(g), 0.0f)) - (r < 0.5 ? 0.0 : 3e-8);
       }},
      {"drops and releases", [](double g, double r, double r2, int) { return r2 < 0.1 ? 0.05 + 0.95 * r : g + 2e-4; }},
      {"bursts", [](double g, double r, double r2,
                    int frame) { return frame % 600 < 300 ? g * (1.0 - 0.02 * r * r2) : (g < 1.0 ? g + 1e-3 : 1.0); }},
      {"above 1.0", [](double g, double r, double r2, int) { return r2 < 0.05 ? 1.0 + 1e-6 * r : g - 1e-7 * r; }},
  };
  for (const Ramp& ramp : rampsToTest())
    for (const Sequence& sequence : sequences) {
      float expected[dsp::kDelaySlots];
      for (float& g : expected) g = 1.0f;
      Section s;
      std::int32_t pos = 0;
      double g = 1.0;
      float previous = 1.0f;
      for (int frame = 0; frame < 3000; ++frame) {
        g = sequence.step(g, next(), next(), frame);
        const float gain = static_cast<float>(g);
        const dsp::DelaySlots slots = dsp::delaySlotsAt(pos, n);
        expected[slots.write] = gain;
        if (previous > gain) rampSlotBySlot(expected, slots, gain);
        s.gain[slots.write] = gain;
        if (previous > gain) ramp.draw(s.gain, slots.read, slots.previous, n, gain);
        previous = gain;
        for (std::int32_t k = 0; k < n; ++k) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(s.gain[k]), std::bit_cast<std::uint32_t>(expected[k]))
              << ramp.name << " " << sequence.name << " frame " << frame << " slot " << k;
        }
        pos = pos + 1 == n ? 0 : pos + 1;
      }
    }
}

// A ramp that meets no lower gain ends at the oldest slot, wherever the
// write is: a gain above 1.0 draws a falling line, which must not go on to
// the gains written since, all above it. In a delay of 96 slots, unlike 440,
// some ramps reach the oldest slot inside the top slots' copy.
TEST(LookAheadRamp, EndsAtTheOldestSlotFromEveryWrite) {
  for (const Ramp& ramp : rampsToTest()) {
    for (const std::int32_t n : {dsp::kLookAheadLength, 96}) {
      for (std::int32_t pos = 0; pos < n; ++pos) {
        const dsp::DelaySlots slots = dsp::delaySlotsAt(pos, n);
        const float gain = 1.2f;
        float expected[dsp::kDelaySlots];
        for (float& g : expected) g = 1.5f;
        expected[slots.write] = gain;
        rampSlotBySlot(expected, slots, gain);
        Section s;
        for (float& g : s.gain.cell) g = 1.5f;
        s.gain[slots.write] = gain;
        ramp.draw(s.gain, slots.read, slots.previous, n, gain);
        for (std::int32_t k = 0; k < dsp::kDelaySlots; ++k) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(s.gain[k]), std::bit_cast<std::uint32_t>(expected[k]))
              << ramp.name << " length " << n << " write " << slots.write << " slot " << k;
        }
      }
    }
  }
}

TEST(LookAheadRamp, WithoutLookAheadNothingIsDrawn) {
  Section s;
  dsp::writeWithRamp(s.samples, s.gain, dsp::delaySlotsAt(0, 1), dsp::PairF{0.7f, 0.6f}, 0.1f);
  EXPECT_EQ(s.samples[0], 0.7f);
  EXPECT_EQ(s.samples[1], 0.6f);
  EXPECT_EQ(s.gain[0], 0.1f);
  for (int k = 1; k < dsp::kDelaySlots; ++k) EXPECT_EQ(s.gain[k], 1.0f);
}

TEST(BlockTerms, MixLevels) {
  EXPECT_EQ(units::mixLevel(120), 1.0f);
  EXPECT_NEAR(units::mixLevel(0), 3.98107, 1e-5);
  EXPECT_NEAR(units::mixLevel(240), 0.251189, 1e-6);
}

}  // namespace
