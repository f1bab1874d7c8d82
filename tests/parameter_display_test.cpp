#include <gtest/gtest.h>

#include <cmath>

#include "params/parameters.h"

namespace {

// The number every text shows for a working value, one case per rule.
TEST(ParameterDisplay, NumberOfEachRule) {
  struct Case {
    TextKind rule;
    double working;
    double number;
  };
  const Case cases[] = {
      {TextKind::Threshold, 20.0, -10.0}, {TextKind::Threshold, 9.0, -4.5}, {TextKind::Threshold, 72.0, -36.0},
      {TextKind::Ratio, 0.0, 1.0},        {TextKind::Ratio, 1.0, 20.0},     {TextKind::Ratio, 0.5, 10.5},
      {TextKind::Mix, 0.0, 12.0},         {TextKind::Mix, 150.0, -3.0},     {TextKind::Mix, 240.0, -12.0},
      {TextKind::Output, 24000.0, 0.0},   {TextKind::Output, 0.0, 24.0},    {TextKind::Output, 20750.0, 3.25},
      {TextKind::Zoom, 7.0, 7.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayNumber(c.rule, c.working), c.number) << static_cast<int>(c.rule) << " " << c.working;
    EXPECT_EQ(workingFromDisplay(c.rule, c.number), c.working) << static_cast<int>(c.rule) << " " << c.number;
  }
  // A threshold of 0 is shown as -0.0: the minus is part of the text.
  EXPECT_TRUE(std::signbit(displayNumber(TextKind::Threshold, 0.0)));
}

// Every working value a parameter can take comes back from its own number,
// to the rounding of the decimal steps (0.1 dB of mix, 0.001 dB of output).
TEST(ParameterDisplay, InverseGivesBackEveryWorkingValueOfTheRange) {
  for (std::int32_t index = 0; index < kNumParams; ++index) {
    const ParamInfo& info = kParams[index];
    if (info.text != TextKind::Threshold && info.text != TextKind::Mix && info.text != TextKind::Output &&
        info.text != TextKind::Zoom && info.text != TextKind::Ratio)
      continue;
    const double steps = info.kind == ParamKind::Ratio ? 38.0 : 1.0;
    for (double k = info.range.min * steps; k <= info.range.max * steps; ++k) {
      const double working = info.kind == ParamKind::Ratio ? static_cast<float>(k / 38.0) : k;
      const double back = workingFromDisplay(info.text, displayNumber(info.text, working));
      ASSERT_NEAR(back, working, 1e-9 * (1.0 + std::fabs(working))) << info.name << " " << working;
    }
  }
}

}  // namespace
