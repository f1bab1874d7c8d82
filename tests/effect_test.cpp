// The effect object's own state behind the host interface: derived gains,
// program records and the editor handshake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "shell/multiband_effect.h"
#include "shell/plugin_editor.h"
#include "tests/support/plugin_fixture.h"

namespace {

using orvalis::host::hostLog;
using orvalis::host::Instance;
using orvalis::plugintest::library;

// The cast is unchecked: it relies on object holding the MultibandEffect pointer itself. The
// reference is good only as long as the instance lives.
MultibandEffect& effectOf(const Instance& instance) { return *static_cast<MultibandEffect*>(instance.get()->object); }

// instance_ is built before SetUp runs, so resetting the log there also drops whatever was
// recorded during construction; each test starts with a fresh instance and a reset log.
class EffectTest : public testing::Test {
 protected:
  void SetUp() override { orvalis::host::resetHostLog(); }
  MultibandEffect& fx() { return effectOf(instance_); }
  Instance instance_{library().create()};
};

TEST_F(EffectTest, ConstructionLoadsInit) {
  EXPECT_EQ(fx().signal.outputGain.get(), 1.0f);
  EXPECT_NEAR(fx().signal.limiterThresholdGain.get(), 0.5956621f, 1e-7f);  // 10^(-9/40)
  EXPECT_EQ(fx().live.threshold[0].get(), 20);
  // The cast matters: the value is held as a float and EXPECT_EQ is exact. 4 / 38 shows as 1 + 19
  // x 4 / 38 = 3.0 : 1.
  EXPECT_EQ(fx().live.ratio[2].get(), static_cast<float>(4.0 / 38.0));
  EXPECT_EQ(fx().currentProgram().ratio[2].get(), static_cast<float>(4.0 / 38.0));  // written back quantised
  EXPECT_EQ(fx().live.mix[1].get(), 120);
  EXPECT_EQ(fx().getSampleRate(), 44100.0f);
  EXPECT_EQ(fx().getBlockSize(), 1024);
  for (std::int32_t index = 0; index < kNumParams; ++index)
    EXPECT_EQ(fx().live.valueAsFloat(index), kParams[index].initial) << kParams[index].name;
}

TEST_F(EffectTest, NormalizeOnStartsAtPlus24AndLeavesTheProgramOutput) {
  fx().setParameter(kOutput, 20000.0f);
  fx().setParameter(kNormalize, 1.0f);
  // About 10^(24 / 20), the gain for +24 dB, which is what an output value of 0 stands for. The
  // live value drops to 0 while the program record keeps 20000.
  EXPECT_EQ(fx().signal.outputGain.get(), 15.849309921264648f);
  EXPECT_EQ(fx().live.output.get(), 0);
  EXPECT_EQ(fx().currentProgram().output.get(), 20000);
  EXPECT_FALSE(fx().normalizer().restartPending());
  fx().setParameter(kNormalize, 0.0f);
  EXPECT_EQ(fx().normalizer().shownOutputGain(), 0.0f);
  EXPECT_EQ(fx().signal.outputGain.get(), 15.849309921264648f);  // switching off keeps the gain
}

struct FollowCase {
  std::int32_t target;
  float threshold;
  std::int32_t output;
  // 0 marks a case whose gain is not checked.
  float gain;
};

// The output value makes up for the limiter: a threshold of 9 is -4.5 dB, and 19500 stands for 24
// - 19.5 = +4.5 dB, a gain of about 1.679. Ceiling selection 2 lowers that by 0.091 dB, hence
// 19591.
TEST_F(EffectTest, OutputFollowsTheLimiterThroughTheCeiling) {
  const FollowCase cases[] = {
      {0, 9.0f, 19500, 1.67872f},
      {2, 9.0f, 19591, 0.0f},
      {0, 0.5f, 11750, 0.0f},
  };
  for (const FollowCase& c : cases) {
    fx().signal.normalizeTarget.set(c.target);
    fx().setParameter(kNormalize, 1.0f);
    // Cleared after normalizing is switched on, so the 1s checked below can come only from the
    // threshold change.
    fx().signal.keepOutputGainOnce.set(0);
    fx().signal.meterClampOnce.set(0);
    fx().setParameter(kThrLimiter, c.threshold);
    EXPECT_EQ(fx().live.output.get(), c.output);
    EXPECT_EQ(fx().currentProgram().output.get(), c.output);
    if (c.gain != 0.0f) {
      EXPECT_NEAR(fx().signal.outputGain.get(), c.gain, 5e-6f);
    }
    EXPECT_EQ(fx().signal.keepOutputGainOnce.get(), 1);
    EXPECT_EQ(fx().signal.meterClampOnce.get(), 1);
  }
}

TEST_F(EffectTest, LoadingMasteringOneFollowsTheCeilingSelection) {
  // Both rounds load program 1 into the same instance, so the second must replace the 18500 that
  // the first left in the program's record. The gap of 91 is the same as when the limiter
  // threshold is set directly.
  for (auto [target, output] : {std::pair{0, 18500}, std::pair{2, 18591}}) {
    fx().signal.normalizeTarget.set(target);
    fx().setProgram(1);
    EXPECT_EQ(fx().live.output.get(), output);
    EXPECT_EQ(fx().program(1).output.get(), output);
  }
}

TEST_F(EffectTest, LoadingAProgramClearsTheCaptures) {
  fx().signal.captures[3][dsp::kLeft].max.set(0.7f);
  fx().signal.captures[0][dsp::kRight].gainAtMin.set(0.5f);
  fx().signal.rmsSumLeft.set(3.0f);
  fx().setProgram(2);
  EXPECT_EQ(fx().signal.captures[3][dsp::kLeft].max.get(), 0.0f);
  EXPECT_EQ(fx().signal.captures[0][dsp::kRight].gainAtMin.get(), 0.0f);
  // The running sum is not a capture and must survive the load.
  EXPECT_EQ(fx().signal.rmsSumLeft.get(), 3.0f);
}

TEST(EffectRefresh, EveryChangeAsksTheEditorToRefresh) {
  // -1 is no parameter index, yet it must still raise a refresh. Each index gets a new instance
  // because the pending flag has to start out false.
  for (std::int32_t index : {3, 40, -1}) {
    Instance instance(library().create());
    auto& fx = effectOf(instance);
    ASSERT_NE(fx.getEditor(), nullptr);
    MultibandEditor* editor = &static_cast<PluginEditor*>(fx.getEditor())->editor();
    EXPECT_FALSE(editor->updatePending());
    fx.setParameter(index, 1.0f);
    EXPECT_TRUE(editor->updatePending()) << index;
  }
}

TEST_F(EffectTest, EditorChangesAreReportedNormalised) {
  struct Case {
    std::int32_t index;
    float working;
    float reported;
  };
  // Scaled values are divided by their parameter's full scale: 10 / 20, 60 / 240, 12 / 48, 6000 /
  // 24000. A full-scale threshold would be 72 / 72 = 1 but is reported as 0.99999; the gain copy
  // and the switch pass through unscaled.
  const Case cases[] = {
      {kThrH, 72.0f, 0.99999f},
      {kZoomM, 10.0f, 0.5f},
      {kMixL, 60.0f, 0.25f},
      {kThrLimiter, 12.0f, 0.25f},
      {kOutput, 6000.0f, 0.25f},
      {kRatioM, 0.5f, 0.5f},
      {kOutputGainCopy, 15.849309921264648f, 15.849309921264648f},
      {kDither, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    hostLog().automations.clear();
    fx().setParameterAutomated(c.index, c.working);
    ASSERT_EQ(hostLog().automations.size(), 1u);
    EXPECT_EQ(hostLog().automations[0].effect, instance_.get());
    EXPECT_EQ(hostLog().automations[0].index, c.index);
    EXPECT_EQ(hostLog().automations[0].value, c.reported) << c.index;
  }
}

// With two instances open, each change an editor makes is reported as
// coming from its own instance.
TEST(EffectAutomation, EventsNameTheInstanceTheyComeFrom) {
  Instance first(library().create()), second(library().create());
  orvalis::host::resetHostLog();
  // The second instance goes first and the calls alternate, so code that named the same instance
  // every time would fail, whichever one it picked.
  effectOf(second).setParameterAutomated(kThrM, 36.0f);
  effectOf(first).setParameterAutomated(kMixH, 60.0f);
  effectOf(second).setParameterAutomated(kDither, 1.0f);
  const auto& events = hostLog().automations;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].effect, second.get());
  EXPECT_EQ(events[0].index, kThrM);
  EXPECT_EQ(events[1].effect, first.get());
  EXPECT_EQ(events[1].index, kMixH);
  EXPECT_EQ(events[2].effect, second.get());
}

TEST_F(EffectTest, SampleRateKeepsTheLastGoodRate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The limits are tested from outside: 1920 is refused while 1921 is accepted, and 768000.1f is
  // held as 768000.125, the nearest float, just above the highest rate.
  for (float bad : {0.0f, -48000.0f, nan, inf, 1920.0f, 1000.0f, 768000.1f, 1e7f, 1e30f}) {
    instance_.dispatch(effSetSampleRate, 0, 0, nullptr, bad);
    EXPECT_EQ(fx().getSampleRate(), 44100.0f) << bad;
  }
  instance_.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
  EXPECT_EQ(fx().getSampleRate(), 96000.0f);
  instance_.dispatch(effSetBlockSize, 0, 512);
  EXPECT_EQ(fx().getBlockSize(), 512);
}

// A block keeps the last block's reading of the working values while nothing
// wrote them since; whatever way a value or the rate is written, the very
// next block must use it.
TEST_F(EffectTest, EveryChangeReachesTheVeryNextBlock) {
  struct Case {
    const char* how;
    void (*change)(Instance&, MultibandEffect&);
    bool (*seen)(const BlockSettings&);
  };
  const Case cases[] = {
      {"setParameter", [](Instance&, MultibandEffect& fx) { fx.setParameter(kThrM, 50.0f); },
       [](const BlockSettings& s) { return s.threshold[1] == 50; }},
      {"between blocks", [](Instance&, MultibandEffect& fx) { fx.setParameterBetweenBlocks(kMixL, 77.0f); },
       [](const BlockSettings& s) { return s.mix[2] == 77; }},
      {"program", [](Instance&, MultibandEffect& fx) { fx.setProgram(1); },
       [](const BlockSettings& s) { return s.threshold[0] == 72 && s.dither == 1; }},
      {"sample rate", [](Instance& i, MultibandEffect&) { i.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f); },
       [](const BlockSettings& s) { return s.sampleRate == 48000.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Instance instance{library().create()};
    MultibandEffect& fx = effectOf(instance);
    std::vector<float> left(32, 0.25f), right(32, -0.25f);
    float* io[2] = {left.data(), right.data()};
    // Two blocks, so that the second can run on the kept reading before anything is changed.
    for (int block = 0; block < 2; ++block) instance.get()->processReplacing(instance.get(), io, io, 32);
    // Without this check a case would pass even if the new value had been there from the start.
    ASSERT_FALSE(c.seen(fx.lastBlockSnapshot().settings));
    c.change(instance, fx);
    instance.get()->processReplacing(instance.get(), io, io, 32);
    EXPECT_TRUE(c.seen(fx.lastBlockSnapshot().settings));
  }
}

// Over the whole accepted range the chain stays stable: a loud stretch
// followed by silence dies away. Above the range the split filters settled
// at a DC offset and the gain reduction never recovered.
TEST(EffectSampleRates, OutputDiesAwayAfterSilenceAtEveryAcceptedRate) {
  for (float rate : {1921.0f, 4000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f,
                     352800.0f, 384000.0f, 705600.0f, 768000.0f}) {
    SCOPED_TRACE(rate);
    Instance fx{library().create()};
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    // A refused rate would leave 44100 in place, and the loop would test that instead.
    ASSERT_EQ(static_cast<MultibandEffect*>(fx.get()->object)->getSampleRate(), rate);
    const std::size_t loud = static_cast<std::size_t>(rate / 4);
    // Near the lowest rate the crossover sits close to the Nyquist frequency
    // and the split filters ring for some ten thousand frames.
    const std::size_t total = loud + static_cast<std::size_t>(rate) + 20000;
    std::vector<float> left(total, 0.0f), right(total, 0.0f);
    // Left flips between -0.9 and 0.9 every 7 frames. Right flips between -0.7 and 0.5 every 50,
    // so it averages about -0.1 and also feeds the filters a DC offset.
    for (std::size_t i = 0; i < loud; ++i) {
      left[i] = (i / 7) % 2 ? 0.9f : -0.9f;
      right[i] = (i / 50) % 2 ? 0.5f : -0.7f;
    }
    // The last block is usually shorter: at 1921 Hz, 480 + 1921 + 20000 = 22401 frames make 21
    // full blocks and one of 897.
    for (std::size_t start = 0; start < total; start += 1024) {
      const auto frames = static_cast<std::int32_t>(std::min<std::size_t>(1024, total - start));
      float* io[2] = {left.data() + start, right.data() + start};
      fx.get()->processReplacing(fx.get(), io, io, frames);
    }
    // Only the last frame is judged. 1e-4 is -80 dB relative to full scale, and a NaN fails the
    // comparison too.
    EXPECT_LT(std::fabs(left.back()), 1e-4f);
    EXPECT_LT(std::fabs(right.back()), 1e-4f);
  }
}

}  // namespace
