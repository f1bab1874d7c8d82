#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/lanes.h"
#include "dsp/normalizer.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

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
  const Case cases[] = {
      {0.2f, 4.0f, false},                             // below the ceiling: unchanged, never raised
      {0.2499875f, 4.0f, false},                       // exactly at the ceiling: comparisons are strict
      {0.3f, 4.0f, true},        {kInf, 4.0f, false},  // an infinite peak must not drive the gain to 0
      {3e38f, 15.85f, false},                          // q overflows to infinity
      {kNaN, 4.0f, false},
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

// The frame loop leaves the normalizer out where both channels of the delayed
// pair times the gain lie within the ceiling: then it must have nothing to
// do, whatever the gain, and the pair must be finite. Its peak times the gain
// is then the larger of the two products, bit for bit.
TEST(Normalizer, PairWithinTheCeilingIsLeftAsItIs) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  const float ceilings[] = {0.9895f, 0.9941f, 0.9988f, 0.99995f};
  const float gains[] = {0.0f, 1e-30f, 0.5f, 1.0f, 1.0000001f, 4.0f, 15.85f, 1e30f, kLargest, kInf, -1.0f, kNaN};
  const float samples[] = {0.0f,     -0.0f, 1e-38f, 0.1f,  0.2499875f, -0.2499876f, 0.5f,
                           0.99995f, 1.0f,  -3.0f,  1e30f, kLargest,   kInf,        kNaN};
  for (const float ceiling : ceilings) {
    for (const float g : gains) {
      for (const float dl : samples) {
        for (const float dr : samples) {
          if (!dsp::pairWithin(dsp::QuadF{dl, dr, 0.0f, 0.0f} * g, ceiling)) continue;
          ASSERT_TRUE(std::isfinite(dl * g) && std::isfinite(dr * g)) << g << " " << dl << " " << dr;
          const float peak = std::fabs(dl) > std::fabs(dr) ? std::fabs(dl) : std::fabs(dr);
          if (g >= 0.0f) {
            const float larger = std::fabs(dl * g) > std::fabs(dr * g) ? std::fabs(dl * g) : std::fabs(dr * g);
            ASSERT_EQ(peak * g, larger) << g << " " << dl << " " << dr;
          }
          float gain = g;
          float l = dl * g;
          float r = dr * g;
          ASSERT_FALSE(dsp::normalizeFrame(peak, ceiling, gain, l, r)) << ceiling << " " << g << " " << dl << " " << dr;
          ASSERT_EQ(gain, g);
          ASSERT_EQ(l, dl * g);
          ASSERT_EQ(r, dr * g);
        }
      }
    }
  }
}

TEST(OutputGain, WriteBackMergesWithAConcurrentChange) {
  SignalState s;
  s.outputGain.set(15.85f);
  dsp::publishOutputGain(s, 15.85f, 2.0f, true);
  EXPECT_EQ(s.outputGain.get(), 2.0f);

  s.outputGain.set(3.0f);  // an "Output" change while the block ran
  dsp::publishOutputGain(s, 2.0f, 1.5f, true);
  EXPECT_EQ(s.outputGain.get(), 3.0f);

  s.keepOutputGainOnce.set(1);
  dsp::publishOutputGain(s, 3.0f, 1.0f, true);
  EXPECT_EQ(s.outputGain.get(), 3.0f);
  EXPECT_EQ(s.keepOutputGainOnce.get(), 0);

  for (float bad : {0.0f, -1.0f, kNaN, kInf}) {
    dsp::publishOutputGain(s, 3.0f, bad, true);
    EXPECT_EQ(s.outputGain.get(), 3.0f) << bad;
  }
  dsp::publishOutputGain(s, 3.0f, 1.0f, false);  // not lowered: nothing to write
  EXPECT_EQ(s.outputGain.get(), 3.0f);
}

}  // namespace
