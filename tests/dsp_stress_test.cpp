/*
 * Runs one effect's signal path on three threads at once and checks only that the samples and the
 * state left behind make sense, because the interleaving differs from run to run. The threads
 * share the SignalState; the block settings are copied, so the audio thread alone touches its own.
 * It does a fixed amount of work and then raises done, which ends the two loops that would
 * otherwise spin for ever. The last checks run after all three joins, when nothing writes the
 * state any more.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "dsp/process.h"
#include "tests/dsp_support.h"

namespace {

// Processing on one thread while a host thread changes parameters and
// switches programs and the editor's thread reads and resets the published
// values. Under ThreadSanitizer this must be free of data races; in every
// build the results must stay meaningful.
TEST(Concurrency, ProcessingWhileOtherThreadsWriteAndReset) {
  dsp_test::Chain chain;
  SignalState& s = *chain.state;
  const dsp_test::Stereo in = dsp_test::musicLike(8192, 1.5f);
  std::atomic<bool> done{false};
  std::atomic<bool> allFinite{true};

  std::thread audio([&] {
    // The dither belongs to a thread, and constructing the chain restarted it for the test's own
    // thread only.
    resetDitherForThisThread();
    dsp_test::Stereo out(in.size());
    BlockSettings settings = chain.settings;
    settings.dither = 1;
    for (int block = 0; block < 600; ++block) {
      // The two periods differ so that every pairing occurs: blocks 0, 50, 80 and 100 have
      // Normalize off, on, on, off with look-ahead 1, 1, 0, 0.
      settings.normalize = static_cast<std::int16_t>((block / 50) % 2);
      settings.lookAhead = (block / 80) % 2 ? 0.0f : 1.0f;
      // 8192 frames hold exactly 32 blocks of 256, so block 32 starts again at frame 0.
      const std::size_t first = static_cast<std::size_t>(block % 32) * 256;
      float* inputs[2] = {const_cast<float*>(in.left.data() + first), const_cast<float*>(in.right.data() + first)};
      float* outputs[2] = {out.left.data() + first, out.right.data() + first};
      processReplacing(s, settings, inputs, outputs, 256);
      for (std::size_t i = first; i < first + 256; ++i) {
        if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i])) allFinite = false;
      }
    }
    done = true;
  });

  std::thread host([&] {
    dsp_test::Noise noise(99);
    int n = 0;
    while (!done) {
      const float x = noise.next();
      s.outputGain.set(1.0f + 3.0f * std::fabs(x));
      s.limiterThresholdGain.set(0.3f + 0.5f * std::fabs(x));
      if (n % 3 == 0) {  // "ThrLimiter" while Normalize is on
        s.keepOutputGainOnce.set(1);
        s.meterClampOnce.set(1);
      }
      if (n % 7 == 0) s.clearCaptures();  // a program change
      s.normalizeTarget.set(n % 5);
      ++n;
      std::this_thread::yield();
    }
  });

  std::thread editor([&] {
    float seen = 0.0f;
    int refresh = 0;
    while (!done) {
      for (int d = 0; d < dsp::kSections; ++d) {
        seen += s.captureMaxLeft[d].get() - s.captureMinRight[d].get() + s.captureGainAtMaxLeft[d].get();
        s.captureMaxLeft[d].set(0.0f);
        s.captureMinLeft[d].set(0.0f);
        s.captureMaxRight[d].set(0.0f);
        s.captureMinRight[d].set(0.0f);
        s.captureGainAtMaxLeft[d].set(0.0f);
        s.captureGainAtMinLeft[d].set(0.0f);
        s.captureGainAtMaxRight[d].set(0.0f);
        s.captureGainAtMinRight[d].set(0.0f);
      }
      s.meterClampOnce.exchange(0);
      seen += s.outputGain.get();
      if (++refresh % 12 == 0) {
        seen += s.rmsSumLeft.get() + s.rmsSumRight.get() + static_cast<float>(s.rmsFrameCount.get());
        s.rmsSumLeft.set(0.0f);
        s.rmsSumRight.set(0.0f);
        s.rmsFrameCount.set(0);
      }
      std::this_thread::yield();
    }
    EXPECT_TRUE(std::isfinite(seen));
  });

  audio.join();
  host.join();
  editor.join();

  EXPECT_TRUE(allFinite);
  const float gain = s.outputGain.get();
  EXPECT_TRUE(std::isfinite(gain) && gain > 0.0f);
  // The editor resets the sums and the count in separate stores, between which the audio thread
  // may run, so they need not belong together and only signs are checked.
  EXPECT_GE(s.rmsFrameCount.get(), 0);
  EXPECT_GE(s.rmsSumLeft.get(), 0.0f);
  for (int d = 0; d < dsp::kSections; ++d) {
    EXPECT_GE(s.captureMaxLeft[d].get(), 0.0f);
    EXPECT_LE(s.captureMinLeft[d].get(), 0.0f);
  }
}

}  // namespace
