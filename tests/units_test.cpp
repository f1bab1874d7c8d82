#include "core/units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

TEST(Units, DisplayThresholdGainOverTheWholeWorkingRange) {
  EXPECT_FLOAT_EQ(units::thresholdGainForDisplay(12), 0.5011872f);
  EXPECT_FLOAT_EQ(units::thresholdGainForDisplay(40), 0.1f);
  EXPECT_FLOAT_EQ(units::thresholdGainForDisplay(0), 1.0f);
  EXPECT_EQ(units::thresholdGainForDisplay(32767), 0.0f);
  EXPECT_EQ(units::thresholdGainForDisplay(-32768), kInf);
  // The two roundings of the exponent really differ; see units.h.
  EXPECT_NE(units::thresholdGainForDisplay(9), units::thresholdGain(9));
}

// The Output working value that shows an output gain: trunc(24000 - 20000
// log10 g), not limited to the fader's range.
TEST(Units, OutputWorkingValueOfAGain) {
  struct Case {
    float gain;
    std::int32_t output;
  };
  const Case cases[] = {
      {1.0f, 24000},    {15.849309921264648f, 0},  // +24 dB: the normalizer's start
      {10.0f, 4000},    {2.0f, 17979},             // 17979.4, truncated
      {0.5f, 30020},                               // 24000 + 6020.6, beyond the fader
      {0.0f, kIntMax},  {-1.0f, kIntMax},
      {kNan, kIntMax},  {kInf, kIntMin},
      {1e30f, -576000}, {1e-30f, 623999},  // the float just above 1e-30
  };
  for (const Case& c : cases) EXPECT_EQ(units::outputWorkingFromGain(c.gain), c.output) << c.gain;
}

}  // namespace
