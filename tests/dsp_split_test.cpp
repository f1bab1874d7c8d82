#include <gtest/gtest.h>

#include <cmath>

#include "dsp/band_split.h"
#include "params/parameters.h"
#include "tests/dsp_support.h"
#include "tests/support/plugin_fixture.h"

namespace {

using dsp::SplitCoefficients;

TEST(BandSplit, CoefficientsAt44100MatchTheWorkedValues) {
  const SplitCoefficients c = dsp::splitCoefficients(44100.0f);
  EXPECT_EQ(c.b0[0], 0.875900626f);
  EXPECT_EQ(c.b1[0], -1.75180125f);
  EXPECT_EQ(c.b2[0], 0.875900626f);
  EXPECT_EQ(c.b0[1], 0.119990036f);
  EXPECT_EQ(c.b1[1], 0.0f);
  EXPECT_EQ(c.b2[1], -0.119990036f);
  EXPECT_EQ(c.b0[2], 0.00410937937f);
  EXPECT_EQ(c.b1[2], 0.00821875874f);
  EXPECT_EQ(c.b2[2], 0.00410937937f);
  EXPECT_EQ(c.a1, -1.74358249f);
  EXPECT_EQ(c.a2, 0.760019958f);
}

TEST(BandSplit, CoefficientsAt48000MatchTheWorkedValues) {
  const SplitCoefficients c = dsp::splitCoefficients(48000.0f);
  EXPECT_EQ(c.b0[0], 0.88512218f);
  EXPECT_EQ(c.b0[1], 0.111374334f);
  EXPECT_EQ(c.b0[2], 0.00350353005f);
  EXPECT_EQ(c.a1, -1.76323724f);
  EXPECT_EQ(c.a2, 0.777251363f);
}

// The split as the frame loop runs it, seen one band at a time through a real
// instance: the other two bands off, the band's compressor at 1:1 with a 0 dB
// threshold, its mix at 0 dB, the limiter at full scale and no look-ahead or
// output gain, so that the output is the band's own samples. Left channel.
struct SplitRun {
  std::vector<float> band[3];
};

SplitRun split(const std::vector<float>& x, float sampleRate) {
  SplitRun out;
  for (int on = 0; on < 3; ++on) {
    orvalis::host::Instance fx(orvalis::plugintest::library().create());
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    for (int b = 0; b < 3; ++b) {
      fx.setParameter(kHighOn + b, b == on ? 1.0f : 0.0f);
      fx.setParameter(kThrH + b, 0.0f);
      fx.setParameter(kRatioH + b, 0.0f);
      fx.setParameter(kMixH + b, 120.0f);
    }
    fx.setParameter(kThrLimiter, 0.0f);
    fx.setParameter(kOutput, 24000.0f);
    fx.setParameter(kLookAhead, 0.0f);
    orvalis::plugintest::StereoBuffer io(x.size());
    io.left = x;
    io.right = x;
    out.band[on] = orvalis::plugintest::renderInBlocks(fx, io, {512}).left;
  }
  return out;
}

// The three numerators add up to the common denominator, so the bands sum back
// to the input, whatever its spectrum. (At 96 kHz and above the poles sit so
// close to z = 1 that the float coefficients alone leave errors of 1e-5 and
// more; that is the filter as specified, not a fault of the sum.)
TEST(BandSplit, BandsSumToTheInput) {
  for (float sr : {8000.0f, 44100.0f, 48000.0f}) {
    const dsp_test::Stereo in = dsp_test::musicLike(20000, 0.9f, 3, sr);
    const SplitRun r = split(in.left, sr);
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const double sum = static_cast<double>(r.band[0][i]) + r.band[1][i] + r.band[2][i];
      worst = std::max(worst, std::fabs(sum - in.left[i]));
    }
    EXPECT_LT(worst, 2e-6) << "at " << sr << " Hz";
  }
}

// At 960 Hz the Mid band passes at full level in phase; High and Low come out
// at half amplitude, a quarter period early and late, and cancel each other.
TEST(BandSplit, AtTheSplitFrequencyMidIsFullAndHighAndLowCancel) {
  const float sr = 48000.0f;  // exactly 50 samples per period
  const dsp_test::Stereo in = dsp_test::sine(48000, 960.0, 0.5f, sr);
  const SplitRun r = split(in.left, sr);
  for (std::size_t i = 47000; i < 47050; ++i) {
    EXPECT_NEAR(r.band[1][i], in.left[i], 2e-4);
    const double quarterEarly = 0.25 * std::cos(6.283185307179586 * 960.0 * static_cast<double>(i) / sr);
    EXPECT_NEAR(r.band[0][i], quarterEarly, 2e-4);
    EXPECT_NEAR(r.band[2][i], -quarterEarly, 2e-4);
    EXPECT_NEAR(r.band[0][i] + r.band[2][i], 0.0f, 2e-4);
  }
}

// Silence settles each band on the constant the 1e-11 guard keeps it at,
// about 6e-10, never on zero or a denormal.
TEST(BandSplit, SilenceSettlesOnTheDenormalGuardLevel) {
  const SplitRun r = split(std::vector<float>(44100, 0.0f), 44100.0f);
  for (int b = 0; b < 3; ++b) {
    const float settled = r.band[b].back();
    EXPECT_GT(std::fabs(settled), 1e-12f) << "band " << b;
    EXPECT_TRUE(std::isnormal(settled));
  }
  EXPECT_NEAR(r.band[0].back(), 6.08e-10, 0.05e-10);
  EXPECT_EQ(r.band[0].back(), r.band[2].back());
}

}  // namespace
