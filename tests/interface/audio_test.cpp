// Audio through the record's process and processReplacing entries, as a host
// calls them: odd block sizes, shared buffers, bypass, the accumulating call.
#include <cmath>
#include <cstring>

#include "tests/support/plugin_fixture.h"

namespace orvalis::plugintest {
namespace {

using AudioTest = PluginTest;

TEST_F(AudioTest, EveryFactoryProgramGivesFiniteBoundedOutput) {
  const StereoBuffer input = testSignal(44100);
  for (std::int32_t p = 0; p < 15; ++p) {
    host::Instance instance(library().create());
    ASSERT_TRUE(instance);
    instance.setProgram(p);
    instance.dispatch(effMainsChanged, 0, 1);
    const StereoBuffer output = renderInBlocks(instance, input, {512});
    EXPECT_TRUE(allFinite(output)) << "program " << p;
    float peak = 0.0f;
    for (std::size_t i = 0; i < output.frames(); ++i)
      peak = std::max({peak, std::fabs(output.left[i]), std::fabs(output.right[i])});
    // +24 dB of output gain over a limited signal is the most there can be.
    EXPECT_LE(peak, 16.0f) << "program " << p;
  }
}

TEST_F(AudioTest, BlockSplitsDoNotChangeTheOutput) {
  const StereoBuffer input = testSignal(20000);
  const StereoBuffer whole = renderInBlocks(fx, input, {20000});
  host::Instance split(library().create());
  ASSERT_TRUE(split);
  const StereoBuffer pieces = renderInBlocks(split, input, {1, 7, 1000, 64, 4096, 3});
  EXPECT_TRUE(sameBits(whole, pieces));
}

TEST_F(AudioTest, SharedInputAndOutputBuffersGiveTheSameOutput) {
  const StereoBuffer input = testSignal(4096);
  const StereoBuffer separate = renderInBlocks(fx, input, {256});

  host::Instance inPlace(library().create());
  ASSERT_TRUE(inPlace);
  StereoBuffer shared = input;
  for (std::size_t start = 0; start < shared.frames(); start += 256) {
    float* channels[2] = {shared.left.data() + start, shared.right.data() + start};
    inPlace.processReplacing(channels, channels, 256);
  }
  EXPECT_TRUE(sameBits(shared, separate));
}

TEST_F(AudioTest, ZeroAndNegativeFrameCountsWriteNothing) {
  StereoBuffer input = testSignal(64);
  StereoBuffer output(64, 123.0f);
  for (std::int32_t frames : {0, -1, -1024}) fx.processReplacing(input.pointers(), output.pointers(), frames);
  for (std::size_t i = 0; i < output.frames(); ++i) {
    ASSERT_EQ(output.left[i], 123.0f);
    ASSERT_EQ(output.right[i], 123.0f);
  }
}

TEST_F(AudioTest, BypassPassesTheInputBitForBit) {
  fx.setProgram(1);  // Normalize and Dither on: bypass must skip them too
  fx.setParameter(22, 1.0f);
  const StereoBuffer input = testSignal(4096);
  EXPECT_TRUE(sameBits(renderInBlocks(fx, input, {333}), input));
}

TEST_F(AudioTest, AccumulatingProcessWritesSilence) {
  StereoBuffer input = testSignal(1024);
  StereoBuffer output(1024, 0.5f);
  fx.get()->process(fx.get(), input.pointers(), output.pointers(), 1024);
  for (std::size_t i = 0; i < output.frames(); ++i) {
    ASSERT_EQ(output.left[i], 0.0f) << "frame " << i;
    ASSERT_EQ(output.right[i], 0.0f) << "frame " << i;
  }
}

// With LookAhead on, audio leaves the two delay stages 878 frames late; after
// suspend those frames come from the cleared lines (Init has no dither).
TEST_F(AudioTest, SuspendClearsTheLookAheadDelay) {
  const StereoBuffer input = testSignal(4096);
  fx.dispatch(effMainsChanged, 0, 1);
  renderInBlocks(fx, input, {1024});
  fx.dispatch(effMainsChanged, 0, 0);
  fx.dispatch(effMainsChanged, 0, 1);
  const StereoBuffer output = renderInBlocks(fx, input, {1024});
  constexpr std::size_t kLookAheadFrames = 878;
  for (std::size_t i = 0; i < kLookAheadFrames; ++i) {
    ASSERT_EQ(output.left[i], 0.0f) << "frame " << i;
    ASSERT_EQ(output.right[i], 0.0f) << "frame " << i;
  }
  bool audible = false;
  for (std::size_t i = kLookAheadFrames; i < output.frames(); ++i) audible = audible || output.left[i] != 0.0f;
  EXPECT_TRUE(audible) << "nothing came out after the look-ahead delay";
}

}  // namespace
}  // namespace orvalis::plugintest
