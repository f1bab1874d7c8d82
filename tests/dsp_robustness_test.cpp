#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/float_mode.h"
#include "dsp/process.h"
#include "tests/dsp_support.h"

namespace {

using dsp_test::bitsOf;
using dsp_test::Chain;
using dsp_test::Stereo;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool allFinite(const Stereo& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
  }
  return true;
}

bool sameBits(const Stereo& a, const Stereo& b) {
  return a.size() == b.size() && std::memcmp(a.left.data(), b.left.data(), a.size() * sizeof(float)) == 0 &&
         std::memcmp(a.right.data(), b.right.data(), a.size() * sizeof(float)) == 0;
}

bool stateFinite(const SignalState& s) {
  bool ok =
      std::isfinite(s.limiter.gain) && std::isfinite(s.limiter.releaseRate) && std::isfinite(s.limiter.releaseStep);
  for (int b = 0; b < dsp::kBands; ++b) {
    ok = ok && std::isfinite(s.band[b].gain) && std::isfinite(s.band[b].releaseRate) &&
         std::isfinite(s.band[b].releaseStep);
    for (int ch = 0; ch < dsp::kChannels; ++ch) {
      const dsp::FilterMemory m = s.filterMemory(b, ch);
      ok = ok && std::isfinite(m.x1) && std::isfinite(m.x2) && std::isfinite(m.y1) && std::isfinite(m.y2);
    }
  }
  return ok;
}

// A NaN or infinite input sample is silence on the signal path: the output is
// bit for bit that of a zero in its place, and finite right after it.
TEST(Mends, NonFiniteInputIsSilence) {
  Stereo clean = dsp_test::musicLike(6000, 0.8f);
  Stereo dirty = clean;
  const std::size_t at[] = {100, 101, 2000, 4321};
  const float bad[] = {kNaN, kInf, -kInf, -kNaN};
  for (int i = 0; i < 4; ++i) {
    dirty.left[at[i]] = bad[i];
    dirty.right[at[(i + 1) % 4]] = bad[i];
    clean.left[at[i]] = 0.0f;
    clean.right[at[(i + 1) % 4]] = 0.0f;
  }
  for (float lookAhead : {1.0f, 0.0f}) {
    Chain a, b;
    a.settings.lookAhead = b.settings.lookAhead = lookAhead;
    a.settings.dither = b.settings.dither = 1;
    resetDitherForThisThread();
    const Stereo expected = a.run(clean);
    resetDitherForThisThread();
    const Stereo out = b.run(dirty);
    EXPECT_TRUE(allFinite(out));
    EXPECT_TRUE(sameBits(out, expected)) << lookAhead;
    EXPECT_TRUE(stateFinite(*b.state));
  }
}

// Finite but enormous input overflows a split section; the band then outputs
// and remembers 0, so everything stays finite and the band recovers at once.
TEST(Mends, EnormousInputKeepsEverythingFinite) {
  Stereo in = dsp_test::musicLike(20000, 0.8f);
  for (std::size_t i = 3000; i < 3010; ++i) {
    in.left[i] = (i % 2) ? 3.4e38f : -3.4e38f;
    in.right[i] = 1e37f;
  }
  for (float lookAhead : {1.0f, 0.0f}) {
    Chain chain;
    chain.settings.lookAhead = lookAhead;
    chain.settings.mix[0] = chain.settings.mix[1] = chain.settings.mix[2] = 0;  // +12 dB
    const Stereo out = chain.run(in);
    EXPECT_TRUE(allFinite(out)) << lookAhead;
    EXPECT_TRUE(stateFinite(*chain.state));
    float tail = 0.0f;
    for (std::size_t i = 19000; i < 20000; ++i) tail = std::max(tail, std::fabs(out.left[i]));
    EXPECT_GT(tail, 1e-3f);  // the signal still comes through afterwards
  }
}

// Band On reads every float: on at a magnitude of at least 1, NaN off.
TEST(Mends, BandSwitchReadsEveryFloat) {
  struct Case {
    float value;
    bool on;
  };
  const Case cases[] = {{1.0f, true},   {0.0f, false}, {0.999f, false}, {-1.0f, true}, {2.0f, true},
                        {-0.5f, false}, {kNaN, false}, {kInf, true},    {-kInf, true}, {1e30f, true}};
  const Stereo in = dsp_test::musicLike(3000, 0.9f);
  Chain on, off;
  off.settings.bandOn[1] = 0.0f;
  const Stereo whenOn = on.run(in);
  const Stereo whenOff = off.run(in);
  ASSERT_FALSE(sameBits(whenOn, whenOff));
  for (const Case& c : cases) {
    Chain chain;
    chain.settings.bandOn[1] = c.value;
    EXPECT_TRUE(sameBits(chain.run(in), c.on ? whenOn : whenOff)) << c.value;
  }
}

// An infinite peak at the normalizer (a finite sample times a large output
// gain) must not leave outputGain at 0 or NaN; later peaks lower it normally.
TEST(Mends, NormalizerSurvivesAnInfinitePeak) {
  Chain chain;
  chain.settings.lookAhead = 0.0f;
  chain.settings.normalize = 1;
  chain.state->limiterThresholdGain.set(1e30f);  // an out-of-range ThrLimiter
  chain.state->outputGain.set(15.849309921264648f);
  Stereo in(2000);
  for (std::size_t i = 0; i < 20; ++i) in.left[i] = in.right[i] = (i % 2) ? 3e37f : -3e37f;
  chain.run(in, 1000);
  const float g = chain.state->outputGain.get();
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_GT(g, 0.0f);

  chain.run(dsp_test::musicLike(4000, 1.0f));
  EXPECT_LT(chain.state->outputGain.get(), 1.0f);
  EXPECT_GT(chain.state->outputGain.get(), 0.0f);
}

// Denormal input, a long silence after loud material, and every sample rate
// from 8 to 384 kHz give finite output, and the gains come back to 1.0.
TEST(Robustness, FiniteAcrossSampleRatesSilenceAndDenormals) {
  for (float sr : {8000.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f}) {
    SCOPED_TRACE(sr);
    const std::size_t loud = static_cast<std::size_t>(sr / 2);
    // Long enough for the slowest release: near a stall the step decays with a
    // time constant of 1 / 8.5e-5 samples before the guard replaces the rate.
    const std::size_t quiet = static_cast<std::size_t>(sr * 6) + 150000;
    Stereo in = dsp_test::musicLike(loud + quiet, 4.0f, 5, sr);
    for (std::size_t i = loud; i < in.size(); ++i) in.left[i] = in.right[i] = 0.0f;
    for (std::size_t i = loud + quiet / 2; i < loud + quiet / 2 + 1000; ++i) {
      in.left[i] = 1e-42f;
      in.right[i] = -1.2e-38f;
    }
    Chain chain;
    chain.settings.sampleRate = sr;
    chain.settings.dither = 1;
    chain.settings.threshold[0] = chain.settings.threshold[1] = chain.settings.threshold[2] = 60;
    chain.settings.ratio[0] = chain.settings.ratio[1] = chain.settings.ratio[2] = 1.0f;
    const Stereo out = chain.run(in, 1024);
    EXPECT_TRUE(allFinite(out));
    EXPECT_TRUE(stateFinite(*chain.state));
    for (int b = 0; b < dsp::kBands; ++b) EXPECT_EQ(chain.state->band[b].gain, 1.0f) << b;
    EXPECT_EQ(chain.state->limiter.gain, 1.0f);
    EXPECT_LT(std::fabs(out.left.back()), 1e-4f);
  }
}

// The output does not depend on the host thread's floating-point mode, and
// the host's mode is back in place after the call. An output gain of 1e-30 on
// the guard-level residue of silence makes denormal outputs, which
// flush-to-zero would wipe out.
TEST(FloatMode, OutputIsTheSameUnderEveryHostMode) {
#if defined(ORVALIS_HAS_MXCSR)
  Stereo in = dsp_test::musicLike(3000, 1.2f);
  for (std::size_t i = 1500; i < in.size(); ++i) {
    in.left[i] = (i % 3) ? 0.0f : 1e-41f;
    in.right[i] = 0.0f;
  }
  const std::uint32_t hostMode = dsp::floatMode();
  const std::uint32_t modes[] = {
      dsp::kProcessingMxcsr, dsp::kProcessingMxcsr | dsp::kFlushToZero | dsp::kDenormalsAreZero,
      dsp::kProcessingMxcsr | dsp::kFlushToZero, (dsp::kProcessingMxcsr & ~0x1F80u) | 0x6000u};
  Stereo reference;
  for (std::uint32_t mode : modes) {
    Chain chain;
    chain.settings.lookAhead = 0.0f;
    chain.state->outputGain.set(1e-30f);
    dsp::setFloatMode(mode);
    const Stereo out = chain.run(in, 256);
    const std::uint32_t after = dsp::floatMode();
    dsp::setFloatMode(hostMode);
    EXPECT_EQ(after & ~0x3Fu, mode & ~0x3Fu) << std::hex << mode;  // exception flags aside
    if (reference.size() == 0) {
      reference = out;
      int denormals = 0;
      for (float x : out.left) denormals += (x != 0.0f && !std::isnormal(x));
      ASSERT_GT(denormals, 100);
    } else {
      EXPECT_TRUE(sameBits(out, reference)) << std::hex << mode;
    }
  }
#else
  GTEST_SKIP() << "no MXCSR on this target";
#endif
}

}  // namespace
