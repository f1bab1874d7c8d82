// The normalizer's control side on its own: the follow-ups the editor asks for.
#include "shell/normalizer_control.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/units.h"

TEST(NormalizerControl, SwitchFollowUpSendsTheGainOnAndTheLevelOff) {
  NormalizerControl::Change c{};
  ASSERT_TRUE(NormalizerControl::switchFollowUp(1.0f, 2.5f, c));
  EXPECT_EQ(c.index, kOutputGainCopy);
  EXPECT_EQ(c.value, 2.5f);
  ASSERT_TRUE(NormalizerControl::switchFollowUp(0.0f, 2.5f, c));
  EXPECT_EQ(c.index, kOutput);
  EXPECT_EQ(c.value, static_cast<float>(units::outputWorkingFromGain(2.5)));
  EXPECT_FALSE(NormalizerControl::switchFollowUp(0.5f, 2.5f, c));
}

// The shown gain is compared as bits: a NaN the signal path leaves is taken
// over once, and the next tick finds nothing new.
TEST(NormalizerControl, SettledGainIsTakenOverOncePerChange) {
  NormalizerControl control;
  LiveValues live{};
  SignalState signal;
  std::int32_t output = -1;
  signal.outputGain.set(2.0f);
  EXPECT_FALSE(control.showSettledGain(live, signal, output)) << "Normalize off";

  live.normalize.set(1);
  for (float gain : {2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    signal.outputGain.set(gain);
    ASSERT_TRUE(control.showSettledGain(live, signal, output)) << gain;
    EXPECT_EQ(output, units::outputWorkingFromGain(gain));
    EXPECT_EQ(live.output.get(), output);
    EXPECT_FALSE(control.showSettledGain(live, signal, output)) << gain;
  }
}

TEST(NormalizerControl, RestartWaitsForNormalizeOn) {
  NormalizerControl control;
  LiveValues live{};
  SignalState signal;
  control.switched(1);
  control.settle(live, signal);  // Normalize itself is not on yet
  EXPECT_FALSE(control.restartPending());
  EXPECT_EQ(signal.outputGain.get(), 1.0f);

  live.normalize.set(1);
  control.switched(1);
  control.settle(live, signal);
  EXPECT_FALSE(control.restartPending());
  EXPECT_EQ(signal.outputGain.get(), kNormalizeStartGain);
  EXPECT_EQ(live.output.get(), units::outputWorkingFromGain(kNormalizeStartGain));
}
