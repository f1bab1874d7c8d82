#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "dsp/output_stage.h"

namespace {

// The generator from state 1: the first draws are the ones the dither noise
// has always started with (41 and 18467, r1 = 41 and r2 = 35 modulo 512), and
// its state wraps modulo 2^32 without any signed overflow.
TEST(Dither, DrawsFromTheInitialState) {
  dsp::DitherGenerator g;
  const std::uint32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (std::uint32_t e : expected) EXPECT_EQ(g.draw(), e);

  dsp::DitherGenerator first;
  EXPECT_EQ(first.draw() % dsp::kDitherSteps, 41u);
  EXPECT_EQ(first.draw() % dsp::kDitherSteps, 35u);

  dsp::DitherGenerator top{0xFFFFFFFFu};
  EXPECT_EQ(top.draw(), ((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 32767u);
  EXPECT_EQ(top.state, 0xFFFFFFFFu * 214013u + 2531011u);
}

TEST(Dither, NoiseSpansItsTwoBounds) {
  EXPECT_EQ(dsp::applyOutputGain(0.0f, 1.0f, true, 0), -2.2885e-5f);
  EXPECT_NEAR(dsp::applyOutputGain(0.0f, 1.0f, true, 511), 3.8128e-5, 1e-9);
  EXPECT_EQ(dsp::applyOutputGain(0.5f, 2.0f, false, 300), 1.0f);
}

// Normalize worked example: a limiter output of 0.5 with G = 4.0 (q = 2.0)
// turns G into 1.9999 and leaves at the ceiling 0.99995.
TEST(Normalizer, WorkedExample) {
  float gain = 4.0f;
  float left = 0.5f * gain;
  float right = -0.25f * gain;
  EXPECT_TRUE(dsp::normalizeFrame(0.5f, 0.99995f, gain, left, right));
  EXPECT_EQ(gain, 1.9999f);
  EXPECT_EQ(left, 0.99995f);
  EXPECT_EQ(right, -0.499975f);
}

TEST(Normalizer, GainOnlyFallsAndOnlyFromAFinitePeak) {
  struct Case {
    float peak;
    float gain;
    bool falls;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.2f, 4.0f, false},      // below the ceiling: unchanged, never raised
      {0.2499875f, 4.0f, false}, // exactly at the ceiling: comparisons are strict
      {0.3f, 4.0f, true},
      {inf, 4.0f, false},       // an infinite peak must not drive the gain to 0
      {3e38f, 15.85f, false},   // q overflows to infinity
      {std::numeric_limits<float>::quiet_NaN(), 4.0f, false},
  };
  for (const Case& c : cases) {
    float gain = c.gain;
    float l = 0.0f;
    float r = 0.0f;
    EXPECT_EQ(dsp::normalizeFrame(c.peak, 0.99995f, gain, l, r), c.falls) << c.peak;
    if (c.falls) {
      EXPECT_LT(gain, c.gain);
      EXPECT_GT(gain, 0.0f);
    } else {
      EXPECT_EQ(gain, c.gain);
    }
  }
}

}  // namespace
