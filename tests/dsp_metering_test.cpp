#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "dsp/process.h"
#include "dsp/publish.h"
#include "tests/dsp_support.h"

namespace {

using dsp_test::Chain;
using dsp_test::Stereo;

constexpr int kLow = 2;
constexpr int kMaster = 3;

// A constant 0.5 switched on from silence drives the Low band's maxima up
// towards 0.5; its step response never undershoots, so the minima stay 0 with
// gains 0.
TEST(Captures, LowBandStepResponse) {
  Chain chain;
  chain.settings.threshold[kLow] = 0;  // keep the compressor out of it
  Stereo in(20000);
  for (std::size_t i = 100; i < in.size(); ++i) in.left[i] = in.right[i] = 0.5f;
  chain.run(in);
  const SignalState& s = *chain.state;
  EXPECT_NEAR(s.captures[kLow][dsp::kLeft].max.get(), 0.5f, 1e-5f);
  EXPECT_EQ(s.captures[kLow][dsp::kRight].max.get(), s.captures[kLow][dsp::kLeft].max.get());
  EXPECT_EQ(s.captures[kLow][dsp::kLeft].gainAtMax.get(), 1.0f);
  EXPECT_EQ(s.captures[kLow][dsp::kLeft].min.get(), 0.0f);
  EXPECT_EQ(s.captures[kLow][dsp::kRight].min.get(), 0.0f);
  EXPECT_EQ(s.captures[kLow][dsp::kLeft].gainAtMin.get(), 0.0f);
  EXPECT_EQ(s.captures[kLow][dsp::kRight].gainAtMin.get(), 0.0f);
}

// The master entry records the mix before the limiter, with the limiter gain
// of the same frame beside it: 0.8 against a threshold of 0.5 gives 0.625.
TEST(Captures, MasterEntryIsTheMixBeforeTheLimiter) {
  Chain chain;
  chain.settings = dsp_test::transparentSettings(0.0f);
  chain.state->limiterThresholdGain.set(0.5f);
  Stereo in(4000);
  for (std::size_t i = 0; i < in.size(); ++i) in.left[i] = in.right[i] = 0.8f;
  const Stereo out = chain.run(in);
  const SignalState& s = *chain.state;
  const float mixPeak = s.captures[kMaster][dsp::kLeft].max.get();
  EXPECT_NEAR(mixPeak, 0.8f, 1e-5f);
  EXPECT_EQ(s.captures[kMaster][dsp::kLeft].gainAtMax.get(), static_cast<float>(0.5 / mixPeak));
  EXPECT_NEAR(s.captures[kMaster][dsp::kLeft].gainAtMax.get(), 0.625f, 1e-5f);
  float peak = 0.0f;
  for (float x : out.left) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.5f, 1e-6f);
}

// A band that is off contributes only zeros; the bands' gains are those of
// their compressors in the same frame.
TEST(Captures, BandOffStaysAtZeroAndGainsAreTheCompressors) {
  Chain chain;
  chain.settings.bandOn[1] = 0.0f;
  chain.run(dsp_test::musicLike(20000, 1.5f));
  const SignalState& s = *chain.state;
  EXPECT_EQ(s.captures[1][dsp::kLeft].max.get(), 0.0f);
  EXPECT_EQ(s.captures[1][dsp::kRight].min.get(), 0.0f);
  EXPECT_EQ(s.captures[1][dsp::kLeft].gainAtMax.get(), 0.0f);
  for (int b : {0, 2}) {
    EXPECT_GT(s.captures[b][dsp::kLeft].max.get(), 0.3f) << b;
    EXPECT_LT(s.captures[b][dsp::kLeft].min.get(), -0.3f) << b;
    EXPECT_LT(s.captures[b][dsp::kLeft].gainAtMax.get(), 1.0f) << b;  // loud enough to compress
    EXPECT_GT(s.captures[b][dsp::kLeft].gainAtMax.get(), 0.0f) << b;
  }
}

// Extremes are only pushed outward from what the fields hold: the editor's
// reset starts a new span, and a value the editor left in place stays until
// it is exceeded.
TEST(Captures, ExtremesOnlyMoveOutwardFromThePublishedValue) {
  Chain chain;
  chain.run(dsp_test::musicLike(8000, 1.5f));
  chain.state->clearCaptures();
  for (int d = 0; d < dsp::kSections; ++d) EXPECT_EQ(chain.state->captures[d][dsp::kLeft].max.get(), 0.0f);
  chain.state->captures[0][dsp::kLeft].max.set(100.0f);
  chain.state->captures[0][dsp::kLeft].gainAtMax.set(0.25f);
  chain.run(dsp_test::musicLike(2000, 0.1f));
  EXPECT_EQ(chain.state->captures[0][dsp::kLeft].max.get(), 100.0f);
  EXPECT_EQ(chain.state->captures[0][dsp::kLeft].gainAtMax.get(), 0.25f);
  EXPECT_GT(chain.state->captures[2][dsp::kLeft].max.get(), 0.0f);
  EXPECT_LT(chain.state->captures[2][dsp::kLeft].max.get(), 0.2f);  // the quiet span only
}

// The editor's reading of one section gives each record's value under its own
// name and clears that section alone.
TEST(Captures, TakingASectionReadsItsRecordsAndClearsOnlyThem) {
  SignalState s;
  for (int d = 0; d < dsp::kSections; ++d) {
    for (int ch = 0; ch < dsp::kChannels; ++ch) {
      const float base = 10.0f * d + 4.0f * ch;
      dsp::CaptureRecord& c = s.captures[d][ch];
      c.max.set(base + 1.0f);
      c.min.set(base + 2.0f);
      c.gainAtMax.set(base + 3.0f);
      c.gainAtMin.set(base + 4.0f);
    }
  }
  const dsp::CaptureReading r = dsp::takeCaptures(s, 2);
  const float got[] = {r.maxLeft,  r.minLeft,  r.gainAtMaxLeft,  r.gainAtMinLeft,
                       r.maxRight, r.minRight, r.gainAtMaxRight, r.gainAtMinRight};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], 21.0f + i) << i;
  for (int d = 0; d < dsp::kSections; ++d) {
    for (int ch = 0; ch < dsp::kChannels; ++ch) {
      const dsp::CaptureRecord& c = s.captures[d][ch];
      const float first = d == 2 ? 0.0f : 10.0f * d + 4.0f * ch + 1.0f;
      const float step = d == 2 ? 0.0f : 1.0f;
      EXPECT_EQ(c.max.get(), first) << d << ch;
      EXPECT_EQ(c.min.get(), first + step) << d << ch;
      EXPECT_EQ(c.gainAtMax.get(), first + 2 * step) << d << ch;
      EXPECT_EQ(c.gainAtMin.get(), first + 3 * step) << d << ch;
    }
  }
}

TEST(Rms, SumsOfSquaresOfTheFinalOutput) {
  Chain chain;
  chain.settings.dither = 1;
  chain.settings.normalize = 1;
  chain.state->outputGain.set(8.0f);
  const Stereo out = chain.run(dsp_test::musicLike(10000, 1.0f), 300);
  double left = 0.0, right = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    left += static_cast<double>(out.left[i]) * out.left[i];
    right += static_cast<double>(out.right[i]) * out.right[i];
  }
  const dsp::RmsReading rms = dsp::readRms(*chain.state, false);
  EXPECT_EQ(rms.frames, 10000);
  EXPECT_NEAR(rms.sumLeft, left, 1e-5 * left);
  EXPECT_NEAR(rms.sumRight, right, 1e-5 * right);
}

// Before the frame count would pass 2^31 - 1 the count and both sums are
// halved together, so the mean the readout shows carries on.
TEST(Rms, FrameCountHalvesInsteadOfOverflowing) {
  Chain chain;
  chain.settings.lookAhead = 0.0f;
  const Stereo in = dsp_test::musicLike(512, 0.5f);
  Chain probe;
  probe.settings.lookAhead = 0.0f;
  probe.run(in);
  const dsp::RmsReading block = dsp::readRms(*probe.state, false);
  ASSERT_GT(block.sumLeft, 1.0f);

  const std::int32_t nearLimit = INT32_MAX - 100;
  chain.state->rmsFrameCount.set(nearLimit);
  chain.state->rmsSumLeft.set(1000.0f);
  chain.state->rmsSumRight.set(2000.0f);
  chain.run(in);
  const dsp::RmsReading rms = dsp::readRms(*chain.state, false);
  EXPECT_EQ(rms.frames, nearLimit / 2 + 512);
  EXPECT_NEAR(rms.sumLeft, 500.0f + block.sumLeft, 1e-3);
  EXPECT_NEAR(rms.sumRight, 1000.0f + block.sumRight, 1e-3);
}

// A block as long as the whole 32-bit range (more than a buffer can hold, so
// the block's write-back is called directly) still lands inside it: a full
// count halves all the way to 0, and the old sums keep 2^-31 of their weight.
TEST(Rms, BlockAsLongAsTheWholeRangeLandsInsideIt) {
  SignalState s;
  const float blockSums[2] = {3.0f, 5.0f};
  s.rmsFrameCount.set(INT32_MAX);
  s.rmsSumLeft.set(1024.0f);
  s.rmsSumRight.set(2048.0f);
  dsp::publishRms(s, blockSums, INT32_MAX);
  const dsp::RmsReading rms = dsp::readRms(s, false);
  EXPECT_EQ(rms.frames, INT32_MAX);
  EXPECT_EQ(rms.sumLeft, static_cast<float>(3.0 + 1024.0 / 2147483648.0));
  EXPECT_EQ(rms.sumRight, static_cast<float>(5.0 + 2048.0 / 2147483648.0));

  SignalState fresh;
  dsp::publishRms(fresh, blockSums, INT32_MAX);
  const dsp::RmsReading freshRms = dsp::readRms(fresh, false);
  EXPECT_EQ(freshRms.frames, INT32_MAX);
  EXPECT_EQ(freshRms.sumLeft, 3.0f);
}

// Blocks go on while nobody reads, as with no editor open, or while a reader
// holds the sums just as the queue is full. No block is lost or counted
// twice, and a reset splits them where the reading was taken.
TEST(Rms, BlocksBeyondTheQueueAreCountedOnce) {
  const float blockSums[2] = {1.0f, 2.0f};
  constexpr std::int32_t kSlots = dsp::RmsQueue::kSlots;
  auto blocks = [&](SignalState& s, std::int32_t count) {
    for (std::int32_t b = 0; b < count; ++b) dsp::publishRms(s, blockSums, 32);
  };
  auto expectBlocks = [](const dsp::RmsReading& r, std::int32_t count) {
    EXPECT_EQ(r.frames, count * 32);
    EXPECT_EQ(r.sumLeft, static_cast<float>(count));  // small whole numbers: exact
    EXPECT_EQ(r.sumRight, 2.0f * static_cast<float>(count));
  };

  SignalState unread;
  blocks(unread, 3 * kSlots + 5);
  expectBlocks(dsp::readRms(unread, false), 3 * kSlots + 5);

  SignalState held;
  blocks(held, kSlots);
  held.rmsReaderBusy = true;
  blocks(held, 2);
  held.rmsReaderBusy = false;
  expectBlocks(dsp::readRms(held, true), kSlots);
  blocks(held, 1);
  expectBlocks(dsp::readRms(held, false), 3);
}

// Blocks handed over on one thread while another reads now and then: the
// queue fills between readings, and full-queue blocks take the reader's
// place while readers come and go. Every frame lands in exactly one reading.
TEST(Rms, ReadingsRacingBlocksCountEveryFrameOnce) {
  SignalState s;
  const float blockSums[2] = {1.0f, 2.0f};
  constexpr std::int32_t kBlocks = 200000;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (std::int32_t b = 0; b < kBlocks; ++b) dsp::publishRms(s, blockSums, 1);
    done = true;
  });
  std::int64_t frames = 0;
  double left = 0.0;
  auto take = [&] {
    const dsp::RmsReading r = dsp::readRms(s, true);
    frames += r.frames;
    left += r.sumLeft;  // whole numbers below 2^24 in every reading: exact
  };
  while (!done.load()) {
    take();
    std::this_thread::sleep_for(std::chrono::microseconds(2));
  }
  audio.join();
  dsp::publishRms(s, blockSums, 1);  // hands over what the last block may have kept
  take();
  EXPECT_EQ(frames, kBlocks + 1);
  EXPECT_EQ(left, static_cast<double>(kBlocks + 1));
}

}  // namespace
