#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/float_mode.h"
#include "dsp/output_stage.h"
#include "dsp/process.h"
#include "dsp/publish.h"
#include "tests/dsp_support.h"

namespace {

using dsp_test::bitsOf;
using dsp_test::Chain;
using dsp_test::Stereo;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<unsigned char> bytesOf(const SignalState& s) {
  std::vector<unsigned char> b(sizeof s);
  std::memcpy(b.data(), static_cast<const void*>(&s), sizeof s);
  return b;
}

void expectSameBits(const Stereo& a, const Stereo& b, std::size_t first = 0) {
  ASSERT_EQ(a.size(), b.size());
  std::size_t mismatches = 0;
  for (std::size_t i = first; i < a.size(); ++i) {
    if (bitsOf(a.left[i]) != bitsOf(b.left[i]) || bitsOf(a.right[i]) != bitsOf(b.right[i])) {
      if (mismatches++ == 0)
        ADD_FAILURE() << "first difference at frame " << i << ": " << a.left[i] << " vs " << b.left[i];
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// The first frame at which two runs differ, or -1.
long firstDifference(const Stereo& a, const Stereo& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (bitsOf(a.left[i]) != bitsOf(b.left[i]) || bitsOf(a.right[i]) != bitsOf(b.right[i])) return static_cast<long>(i);
  }
  return -1;
}

TEST(Frame, BypassCopiesBitsAndFreezesEverything) {
  Chain chain;
  chain.run(dsp_test::musicLike(3000, 1.5f));  // some state worth freezing
  chain.state->outputGain.set(2.0f);
  const std::vector<unsigned char> before = bytesOf(*chain.state);

  Stereo in(6);
  const float odd[] = {kNaN, -kInf, 1e-42f, -0.0f, 3e38f, 0.25f};
  for (int i = 0; i < 6; ++i) {
    in.left[i] = odd[i];
    in.right[i] = -odd[5 - i];
  }
  std::uint32_t payloadNaN = 0x7FC12345u;
  std::memcpy(&in.right[2], &payloadNaN, sizeof payloadNaN);
  chain.settings.bypass = 1;
  chain.settings.dither = 1;
  chain.settings.normalize = 1;
  const Stereo out = chain.run(in);
  expectSameBits(out, in);
  EXPECT_EQ(bytesOf(*chain.state), before);
}

TEST(Frame, AccumulatingCallWritesSilence) {
  Stereo out(64);
  for (std::size_t i = 0; i < out.size(); ++i) out.left[i] = out.right[i] = 0.5f;
  float* outputs[2] = {out.left.data(), out.right.data()};
  processAccumulating(outputs, 64);
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(bitsOf(out.left[i]), 0u);
    EXPECT_EQ(bitsOf(out.right[i]), 0u);
  }
}

// Zero or negative frames write nothing; a negative count adds nothing to
// the frame count either.
TEST(Frame, EmptyAndNegativeFrameCounts) {
  for (std::int32_t frames : {0, -1, -100000}) {
    Chain chain;
    chain.run(dsp_test::musicLike(1000, 0.5f));
    const dsp::RmsReading before = dsp::readRms(*chain.state, false);
    Stereo in(8), out(8);
    for (std::size_t i = 0; i < 8; ++i) out.left[i] = out.right[i] = 7.0f;
    chain.block(in, out, 0, frames);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(out.left[i], 7.0f);
    const dsp::RmsReading after = dsp::readRms(*chain.state, false);
    EXPECT_EQ(after.frames, before.frames) << frames;
    EXPECT_EQ(after.sumLeft, before.sumLeft);
  }
}

// The response to an impulse starts 878 frames later with look-ahead (two
// stages of 439), in the same frame without; 0.999 counts as off.
TEST(Frame, ImpulseLatency) {
  struct Case {
    float lookAhead;
    long latency;
  };
  for (const Case c : {Case{1.0f, 878}, Case{0.0f, 0}, Case{0.999f, 0}}) {
    Stereo silence(3000), impulse(3000);
    impulse.left[0] = 0.5f;
    impulse.right[0] = -0.5f;
    Chain a, b;
    a.settings.lookAhead = b.settings.lookAhead = c.lookAhead;
    EXPECT_EQ(firstDifference(a.run(silence), b.run(impulse)), c.latency) << c.lookAhead;
  }
}

TEST(Frame, SameBufferForInputAndOutput) {
  const Stereo in = dsp_test::musicLike(5000, 1.2f);
  Chain separate, inPlace;
  separate.settings.dither = inPlace.settings.dither = 1;
  const Stereo expected = separate.run(in, 256);
  Stereo buffer = in;
  resetDitherForThisThread();
  for (std::size_t i = 0; i < buffer.size(); i += 256) {
    const std::size_t n = std::min<std::size_t>(256, buffer.size() - i);
    float* io[2] = {buffer.left.data() + i, buffer.right.data() + i};
    processReplacing(*inPlace.state, inPlace.settings, io, io, static_cast<std::int32_t>(n));
  }
  expectSameBits(buffer, expected);
}

}  // namespace

namespace {

struct InvarianceCase {
  const char* name;
  BlockSettings settings;
  float startGain;
};

std::vector<InvarianceCase> invarianceCases() {
  InvarianceCase dithered{"look-ahead and dither", dsp_test::initSettings(), 1.0f};
  dithered.settings.dither = 1;
  InvarianceCase normalized{"normalize, no look-ahead", dsp_test::initSettings(), 15.849309921264648f};
  normalized.settings.lookAhead = 0.0f;
  normalized.settings.normalize = 1;
  normalized.settings.threshold[0] = 30;
  normalized.settings.ratio[2] = quantiseRatio(10.0f / 38.0f);
  normalized.settings.mix[1] = 60;
  return {dithered, normalized};
}

// The same signal in blocks of 1, 7, 512 and 4096 frames gives the same output
// bits and captures, and RMS sums equal within float rounding. (Its releases
// do not stall: the stall guard acts at block ends and is tested on its own.)
TEST(Frame, BlockSizeDoesNotChangeTheOutput) {
  const Stereo in = dsp_test::musicLike(30000, 0.9f);
  for (const InvarianceCase& c : invarianceCases()) {
    SCOPED_TRACE(c.name);
    Chain reference;
    reference.settings = c.settings;
    reference.state->outputGain.set(c.startGain);
    const Stereo expected = reference.run(in, 4096);
    for (std::size_t blockSize : {1, 7, 512}) {
      SCOPED_TRACE(blockSize);
      Chain chain;
      chain.settings = c.settings;
      chain.state->outputGain.set(c.startGain);
      expectSameBits(chain.run(in, blockSize), expected);
      const SignalState& a = *chain.state;
      const SignalState& b = *reference.state;
      const dsp::RmsReading rmsA = dsp::readRms(*chain.state, false);
      const dsp::RmsReading rmsB = dsp::readRms(*reference.state, false);
      EXPECT_EQ(a.outputGain.get(), b.outputGain.get());
      for (int d = 0; d < dsp::kSections; ++d) {
        EXPECT_EQ(a.captures[d][dsp::kLeft].max.get(), b.captures[d][dsp::kLeft].max.get());
        EXPECT_EQ(a.captures[d][dsp::kRight].min.get(), b.captures[d][dsp::kRight].min.get());
        EXPECT_EQ(a.captures[d][dsp::kLeft].gainAtMax.get(), b.captures[d][dsp::kLeft].gainAtMax.get());
        EXPECT_EQ(a.captures[d][dsp::kRight].gainAtMin.get(), b.captures[d][dsp::kRight].gainAtMin.get());
      }
      EXPECT_EQ(rmsA.frames, rmsB.frames);
      EXPECT_NEAR(rmsA.sumLeft, rmsB.sumLeft, 1e-5 * rmsB.sumLeft);
      EXPECT_NEAR(rmsA.sumRight, rmsB.sumRight, 1e-5 * rmsB.sumRight);
    }
  }
}

// With every compressor idle, mix at 0 dB and nothing limited, the chain
// passes the input through the two delay stages.
TEST(Frame, TransparentSettingsReproduceTheInput) {
  const Stereo in = dsp_test::musicLike(6000, 0.9f);
  for (float lookAhead : {1.0f, 0.0f}) {
    Chain chain;
    chain.settings = dsp_test::transparentSettings(lookAhead);
    chain.state->limiterThresholdGain.set(1.0f);
    const Stereo out = chain.run(in);
    const std::size_t delay = lookAhead == 1.0f ? 878 : 0;
    double worst = 0.0;
    for (std::size_t i = 0; i + delay < in.size(); ++i) {
      worst = std::max(worst, std::fabs(static_cast<double>(out.left[i + delay]) - in.left[i]));
      worst = std::max(worst, std::fabs(static_cast<double>(out.right[i + delay]) - in.right[i]));
    }
    EXPECT_LT(worst, 2e-6) << lookAhead;
  }
}

// After suspend the delay lines are silent: with look-ahead the first 878
// frames carry the dither noise alone, left and right taking alternate draws.
TEST(Frame, SuspendClearsTheDelayLines) {
  Chain chain;
  chain.run(dsp_test::musicLike(4000, 1.5f));
  chain.state->suspend();
  chain.settings.dither = 1;
  resetDitherForThisThread();
  const Stereo out = chain.run(dsp_test::musicLike(1500, 0.8f, 11));
  dsp::DitherGenerator g;
  for (std::size_t i = 0; i < 878; ++i) {
    const float l = dsp::applyOutputGain(0.0f, 1.0f, true, g.draw() % 512);
    const float r = dsp::applyOutputGain(0.0f, 1.0f, true, g.draw() % 512);
    ASSERT_EQ(bitsOf(out.left[i]), bitsOf(l)) << i;
    ASSERT_EQ(bitsOf(out.right[i]), bitsOf(r)) << i;
    ASSERT_GE(out.left[i], -2.2885e-5f);
    ASSERT_LE(out.left[i], 3.8129e-5f);
  }
  EXPECT_GT(std::fabs(out.left[900]), 1e-3f);
}

// The handshake: a parameter change that sets outputGain with
// keepOutputGainOnce makes the next block leave that value in place (and
// normalize even with Normalize off); the flag lasts for that one block.
TEST(OutputGain, KeepOutputGainOnceHandshake) {
  const Stereo loud = dsp_test::musicLike(2048, 1.0f);
  Chain chain;
  chain.settings.lookAhead = 0.0f;
  chain.state->outputGain.set(4.0f);
  chain.state->keepOutputGainOnce.set(1);
  const Stereo held = chain.run(loud, 2048);
  EXPECT_EQ(chain.state->outputGain.get(), 4.0f);
  EXPECT_EQ(chain.state->keepOutputGainOnce.get(), 0);
  float peak = 0.0f;
  for (std::size_t i = 0; i < held.size(); ++i)
    peak = std::max({peak, std::fabs(held.left[i]), std::fabs(held.right[i])});
  EXPECT_NEAR(peak, 0.99995f, 1.2e-7);  // the flag's block normalizes although Normalize is off

  chain.run(loud, 2048);  // Normalize off, flag gone: nothing changes the gain
  EXPECT_EQ(chain.state->outputGain.get(), 4.0f);

  chain.settings.normalize = 1;
  chain.run(loud, 2048);
  EXPECT_LT(chain.state->outputGain.get(), 4.0f);
  EXPECT_GT(chain.state->outputGain.get(), 0.5f);
}

TEST(OutputGain, NormalizerHoldsPeaksAtTheCeiling) {
  const Stereo in = dsp_test::musicLike(20000, 1.0f);
  for (std::int32_t target : {0, 1, 2, 3}) {
    Chain chain;
    chain.settings.normalize = 1;
    chain.state->normalizeTarget.set(target);
    chain.state->outputGain.set(15.849309921264648f);
    const Stereo out = chain.run(in);
    const float ceiling = target == 1 ? 0.9988f : target == 2 ? 0.9895f : target == 3 ? 0.9941f : 0.99995f;
    float peak = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i)
      peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    // The sample that lowers the gain leaves at the ceiling, give or take the
    // rounding of its last product; nothing leaves above it.
    EXPECT_NEAR(peak, ceiling, 1.2e-7) << target;
    EXPECT_LT(chain.state->outputGain.get(), 15.0f);
  }

  Chain off;
  off.state->outputGain.set(15.849309921264648f);
  off.run(in);
  EXPECT_EQ(off.state->outputGain.get(), 15.849309921264648f);
}

}  // namespace
