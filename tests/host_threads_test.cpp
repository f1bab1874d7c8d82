// The effect under a host's threads: the audio thread processes while host
// threads change parameters, programs, names and the processing state, and
// the editor takes the published meter values. These run under
// ThreadSanitizer too, where any data race fails them.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dsp/normalizer.h"
#include "dsp/publish.h"
#include "shell/multiband_effect.h"
#include "tests/support/plugin_fixture.h"

namespace {

using orvalis::host::Instance;
using orvalis::plugintest::library;

MultibandEffect& effectOf(const Instance& instance) { return *static_cast<MultibandEffect*>(instance.get()->object); }

struct Block {
  std::vector<float> left, right;
  explicit Block(std::size_t frames, float value = 0.0f) : left(frames, value), right(frames, value) {}
};

void process(const Instance& instance, Block& in, Block& out) {
  float* inputs[2] = {in.left.data(), in.right.data()};
  float* outputs[2] = {out.left.data(), out.right.data()};
  instance.get()->processReplacing(instance.get(), inputs, outputs, static_cast<std::int32_t>(in.left.size()));
}

float peakOf(const Block& b) {
  float peak = 0.0f;
  for (std::size_t i = 0; i < b.left.size(); ++i)
    peak = std::fmax(peak, std::fmax(std::fabs(b.left[i]), std::fabs(b.right[i])));
  return peak;
}

constexpr float kNormalizeStartGain = 15.849309921264648f;

// One thread switches Normalize on and loads programs with it on and off; the
// other processes silence with loud pulses. A block must run on settings that
// belong together: with the normalizer on nothing passes its ceiling, and with
// it off the gain is one a program without the normalizer sets, never the
// normalizer's +24 dB start.
TEST(HostThreads, EveryBlockRunsOnOneConsistentSetOfSettings) {
  Instance instance{library().create()};
  MultibandEffect& fx = effectOf(instance);
  // Init, User 1 and User 2 without the normalizer; Mastering 1, Heavy and
  // Constant Hi with it, the first storing an Output of about +5.5 dB.
  const std::int32_t programs[] = {0, 1, 5, 6, 7, 8};
  std::set<float> gainsWithoutNormalizer;
  for (std::int32_t p : programs) {
    instance.dispatch(effSetProgram, 0, p);
    if (fx.live.normalize.get() == 0) gainsWithoutNormalizer.insert(fx.signal.outputGain.get());
  }
  ASSERT_FALSE(gainsWithoutNormalizer.empty());
  const float ceiling = dsp::normalizeCeiling(0);

  std::atomic<bool> done{false};
  // Normalize switched on from a program without it, and programs with it
  // loaded over programs without it and the other way round. Switching on
  // stores Normalize in the current program, so it is always done in User 2,
  // whose stored switch is put back first.
  constexpr std::int32_t kSwitchOnInUser2 = -1;
  const std::int32_t steps[] = {0, 1, 7, kSwitchOnInUser2, 5, 0, kSwitchOnInUser2, 6, 7, 1};
  std::thread host([&] {
    for (std::size_t n = 0; !done.load(); ++n) {
      const std::int32_t step = steps[n % std::size(steps)];
      if (step == kSwitchOnInUser2) {
        fx.program(8).normalize.set(0);
        instance.dispatch(effSetProgram, 0, 8);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        instance.setParameter(kNormalize, 1.0f);
      } else {
        instance.dispatch(effSetProgram, 0, step);
      }
      // A pause between changes, as a user's gives, so that blocks also meet
      // each state at rest and not only changes under way.
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });

  Block in(64), out(64);
  int blocksWithNormalizer = 0, blocksWithout = 0;
  int loud = 0, overCeiling = 0, foreignGain = 0;
  // The normalizer scales the sample that meets the ceiling to it in single
  // precision, which may round a step above, and Mastering 1 adds its dither
  // noise on top (less than 4e-5).
  const float ceilingRounded = ceiling + 1e-4f;
  // However the threads are scheduled, the blocks go on until they have met
  // settings with and without the normalizer many times.
  for (int block = 0; block < 20000 || (block < 2000000 && (blocksWithNormalizer < 500 || blocksWithout < 500));
       ++block) {
    in.left[block % 64] = in.right[block % 64] = 0.0f;
    if (block % 3 == 0) in.left[(block + 1) % 64] = in.right[(block + 1) % 64] = 0.9f;
    process(instance, in, out);
    in.left[(block + 1) % 64] = in.right[(block + 1) % 64] = 0.0f;
    const BlockSnapshot& used = fx.lastBlockSnapshot();
    const float peak = peakOf(out);
    // Whatever the settings, +24 dB on a 0.9 pulse through a limiter at
    // -1 dB or below lands far above anything a program without it gives.
    if (!(peak < 4.0f)) ++loud;
    if (used.settings.normalize != 0 || used.keepOutputGain) {
      ++blocksWithNormalizer;
      if (!(peak <= ceilingRounded)) ++overCeiling;
    } else {
      ++blocksWithout;
      if (gainsWithoutNormalizer.count(used.outputGain) != 1) ++foreignGain;
    }
  }
  done = true;
  host.join();
  EXPECT_EQ(loud, 0);
  EXPECT_EQ(overCeiling, 0);
  EXPECT_EQ(foreignGain, 0);
  EXPECT_GT(blocksWithNormalizer, 0);
  EXPECT_GT(blocksWithout, 0);
}

// A block that starts while a change is under way, as a program load that
// has set Output but not yet Normalize, runs on the settings from before the
// change; the next block has all of it.
TEST(HostThreads, ABlockDuringAChangeSeesNoneOfIt) {
  Instance instance{library().create()};
  MultibandEffect& fx = effectOf(instance);
  Block in(64, 0.5f), out(64);
  auto processOnAudioThread = [&] { std::thread([&] { process(instance, in, out); }).join(); };
  processOnAudioThread();
  const float before = fx.lastBlockSnapshot().outputGain;
  fx.asOneHostChange([&] {
    instance.setParameter(kOutput, 0.0f);  // +24 dB
    processOnAudioThread();
    instance.setParameter(kNormalize, 1.0f);
  });
  EXPECT_EQ(fx.lastBlockSnapshot().settings.normalize, 0);
  EXPECT_EQ(fx.lastBlockSnapshot().outputGain, before);
  EXPECT_LT(peakOf(out), 1.0f);
  processOnAudioThread();
  EXPECT_EQ(fx.lastBlockSnapshot().settings.normalize, 1);
  EXPECT_LE(peakOf(out), dsp::normalizeCeiling(0));
}

// Programs switch on one thread while another sets a parameter: whenever both
// have returned, the live value is the current program's, so the value went
// into the program that was current while it was written.
TEST(HostThreads, ParametersLandInTheProgramCurrentWhileTheyAreWritten) {
  Instance instance{library().create()};
  MultibandEffect& fx = effectOf(instance);
  constexpr int kRounds = 20000;
  constexpr std::int32_t kParam = kFirstSpare;
  int mismatches = 0;
  std::barrier<> round(2);
  std::thread switcher([&] {
    for (int r = 0; r < kRounds; ++r) {
      instance.dispatch(effSetProgram, 0, 7 + r % 8);
      round.arrive_and_wait();
      round.arrive_and_wait();  // the check
    }
  });
  for (int r = 0; r < kRounds; ++r) {
    instance.setParameter(kParam, static_cast<float>(r + 1));
    round.arrive_and_wait();
    const float live = fx.live.spare[0].get();
    const float stored = fx.currentProgram().spare[0].get();
    if (live != stored) ++mismatches;
    round.arrive_and_wait();
  }
  switcher.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(HostThreads, ProgramNamesNeverTear) {
  Instance instance{library().create()};
  const std::string names[2] = {std::string(23, 'a'), std::string(23, 'b')};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int n = 0; n < 20000; ++n) instance.dispatch(effSetProgramName, 0, 0, const_cast<char*>(names[n % 2].c_str()));
    done = true;
  });
  int torn = 0;
  while (!done.load()) {
    const std::string name = instance.programName();
    if (name != names[0] && name != names[1] && name != "Init") ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}

// A pulse published while the editor is between two ticks is shown by exactly
// one tick, and every processed frame is counted in exactly one RMS reading.
TEST(HostThreads, MeterTakesShowEveryBlockExactlyOnce) {
  Instance instance{library().create()};
  MultibandEffect& fx = effectOf(instance);
  for (std::int32_t b = 0; b < 3; ++b) {
    instance.setParameter(kRatioH + b, 0.0f);  // 1:1, so the pulse passes unchanged
    fx.setParameter(kMixH + b, 0.0f);
  }
  instance.setParameter(kLookAhead, 0.0f);  // the master capture sees the pulse in its own block
  constexpr int kBlocks = 4000;
  constexpr int kPulseEvery = 50;
  constexpr std::int32_t kFrames = 32;
  std::atomic<bool> done{false};
  std::atomic<int> ticks{0};
  std::thread audio([&] {
    Block in(kFrames), out(kFrames);
    for (int block = 1; block <= kBlocks; ++block) {
      const bool pulse = block % kPulseEvery == 0;
      in.left[3] = pulse ? 0.5f : 0.0f;
      process(instance, in, out);
      // The next pulse waits for a tick that began after this one was
      // published, so no two pulses can share a tick.
      const int seen = ticks.load();
      while (pulse && ticks.load() < seen + 2) std::this_thread::yield();
    }
    done = true;
  });
  int ticksShowingAPulse = 0;
  std::int64_t framesCounted = 0;
  auto tick = [&] {
    const dsp::CaptureReading c = dsp::takeCaptures(fx.signal, dsp::kMasterSection);
    if (c.maxLeft > 1.0f) ++ticksShowingAPulse;
    framesCounted += dsp::readRms(fx.signal, true).frames;
    std::this_thread::yield();  // drawing, while blocks go on
    ++ticks;
  };
  while (!done.load()) tick();
  audio.join();
  // A block that found the RMS queue full during a tick keeps its sums for
  // the next block; one more silent block hands over whatever the last one
  // kept.
  Block in(kFrames), out(kFrames);
  process(instance, in, out);
  tick();
  EXPECT_EQ(ticksShowingAPulse, kBlocks / kPulseEvery);
  EXPECT_EQ(framesCounted, static_cast<std::int64_t>(kBlocks + 1) * kFrames);
}

// The real host calls against processReplacing on another thread: parameters,
// programs, names, sample rate, suspend and resume, and the editor's meter
// takes. The output stays finite and in range; ThreadSanitizer sees every
// access.
TEST(HostThreads, HostCallsRaceProcessing) {
  Instance instance{library().create()};
  MultibandEffect& fx = effectOf(instance);
  std::atomic<bool> done{false};
  std::atomic<bool> allFinite{true};
  std::thread audio([&] {
    Block in(256), out(256);
    std::uint32_t seed = 7;
    for (int block = 0; block < 1500; ++block) {
      for (std::size_t i = 0; i < 256; ++i) {
        seed = seed * 1664525u + 1013904223u;
        in.left[i] = static_cast<float>(static_cast<std::int32_t>(seed)) * 4.0e-10f;
        in.right[i] = -in.left[i];
      }
      process(instance, in, out);
      for (std::size_t i = 0; i < 256; ++i)
        if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i])) allFinite = false;
    }
    done = true;
  });
  std::thread host([&] {
    char name[32] = "Racing";
    for (std::uint32_t n = 0; !done.load(); ++n) {
      instance.setParameter(static_cast<std::int32_t>(n % kNumParams), static_cast<float>(n % 7) / 6.0f);
      if (n % 5 == 0) instance.dispatch(effSetProgram, 0, n % kNumPrograms);
      if (n % 7 == 0) instance.dispatch(effSetProgramName, 0, 0, name);
      if (n % 11 == 0) instance.dispatch(effMainsChanged, 0, n % 2);
      if (n % 13 == 0) instance.dispatch(effSetSampleRate, 0, 0, nullptr, n % 2 ? 48000.0f : 44100.0f);
      std::this_thread::yield();
    }
  });
  std::thread editor([&] {
    for (int n = 0; !done.load(); ++n) {
      for (int d = 0; d < dsp::kSections; ++d) dsp::takeCaptures(fx.signal, d);
      dsp::takeMeterClamp(fx.signal);
      dsp::readRms(fx.signal, n % 12 == 0);
      fx.asOneHostChange([&] { fx.live.output.set(fx.live.output.get()); });
      std::this_thread::yield();
    }
  });
  audio.join();
  host.join();
  editor.join();
  EXPECT_TRUE(allFinite);
  for (std::int32_t i = 0; i < kNumParams; ++i) {
    const float v = instance.getParameter(i);
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i;
  }
}

// LookAhead switched off for a single frame at a delay position other than 0
// writes that frame into slot 0, the one the next frame reads when the delay
// is back on, exactly as a run without look-ahead leaves it.
TEST(HostThreads, OneFrameWithoutLookAheadWritesSlotZero) {
  Instance withSwitch{library().create()}, without{library().create()};
  MultibandEffect& a = effectOf(withSwitch);
  MultibandEffect& b = effectOf(without);
  without.setParameter(kLookAhead, 0.0f);
  Block in(100), out(100), one(1), oneOut(1);
  std::uint32_t seed = 3;
  for (std::size_t i = 0; i < 100; ++i) {
    seed = seed * 1664525u + 1013904223u;
    in.left[i] = static_cast<float>(static_cast<std::int32_t>(seed)) * 2.0e-10f;
    in.right[i] = 0.5f * in.left[i];
  }
  one.left[0] = 0.3f;
  one.right[0] = -0.2f;
  process(withSwitch, in, out);
  process(without, in, out);
  ASSERT_EQ(a.signal.delayPos, 100);

  withSwitch.setParameter(kLookAhead, 0.0f);
  process(withSwitch, one, oneOut);
  process(without, one, oneOut);
  EXPECT_EQ(a.signal.delayPos, 0);
  for (int s = 0; s < dsp::kBands; ++s) {
    EXPECT_EQ(a.signal.delaySamples[s][0], b.signal.delaySamples[s][0]) << s;
    EXPECT_EQ(a.signal.delaySamples[s][1], b.signal.delaySamples[s][1]) << s;
    EXPECT_EQ(a.signal.delayGain[s][0], b.signal.delayGain[s][0]) << s;
  }
}

}  // namespace
