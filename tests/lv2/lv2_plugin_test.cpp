// The LV2 plug-in driven through its C interface as a host drives it: the
// built orvalis.so loaded with dlopen in the plain build, the same glue
// linked in under the sanitizers.
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#ifdef ORVALIS_LV2_BINARY
#include <dlfcn.h>
#endif

#include "core/number_text.h"
#include "lv2/ports.h"
#include "params/programs.h"
#include "shell/multiband_effect.h"
#include "tests/golden/golden_cases.h"
#include "tests/golden/golden_signal.h"
#include "tests/support/allocation_count.h"

#ifndef ORVALIS_LV2_BINARY
// Checks that port numbers convert exactly to and from working values, and that audio run through
// the C interface matches the golden hashes, the reported latency and the meters. Each Plugin owns
// an instance together with the buffers its ports point at: a test writes controls, calls run(),
// then reads the audio, meters and latency the run left behind. Conversion tests go straight to
// the port table and need no instance. Many audio tests render the same golden input through two
// instances and compare the results bit for bit, so the two must start alike and see the same
// blocks unless the difference is what is tested.
extern "C" const LV2_Descriptor* lv2_descriptor(std::uint32_t index);
#endif

namespace {

using namespace lv2ports;

// Gives null if the library or its symbol can't be found; Plugin then keeps a null handle and
// reads as false. The library is opened once, on the first call, and not closed here, so the
// descriptor outlives every Plugin.
const LV2_Descriptor* descriptor() {
#ifdef ORVALIS_LV2_BINARY
  static void* library = dlopen(ORVALIS_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
  return entry ? entry(0) : nullptr;
#else
  return lv2_descriptor(0);
#endif
}

// The port numbers of the factory program 0, as a host takes them from the
// defaults in the plug-in's Turtle.
std::vector<float> initPortValues() {
  static ProgramTable programs;
  writeFactoryPrograms(programs);
  std::vector<float> values;
  // Values follow the order of kControls, so element c belongs to port kFirstControl + c. The
  // constructor and set() rely on that.
  for (const ControlPort& port : kControls) {
    values.push_back(static_cast<float>(portFromWorking(port, programs[0].valueAsFloat(port.param))));
  }
  return values;
}

// Gives the index into kControls, or -1 for an unknown name; a caller that indexes with the result
// must pass a name that exists.
std::int32_t controlNamed(const std::string& name) {
  for (std::int32_t c = 0; c < kNumControls; ++c) {
    if (kControls[c].name == name) return c;
  }
  return -1;
}

// One instance with every port connected to buffers of its own, the controls
// at their defaults.
class Plugin {
 public:
  // With connect false no port is connected and activate() is not called either. If instantiate()
  // refuses, the handle stays null and the object tests as false.
  explicit Plugin(double rate = 44100.0, bool connect = true) : d_(descriptor()) {
    if (d_) handle_ = d_->instantiate(d_, rate, "", nullptr);
    controls = initPortValues();
    // NaN fails every EXPECT_NEAR, EXPECT_LT and EXPECT_LE, so a meter the plug-in never writes
    // can't pass by chance.
    meters.assign(kNumMeters, std::numeric_limits<float>::quiet_NaN());
    if (!handle_ || !connect) return;
    // The plug-in keeps these element addresses, so controls and meters must not be resized or
    // reassigned after this point.
    for (std::int32_t c = 0; c < kNumControls; ++c) d_->connect_port(handle_, kFirstControl + c, &controls[c]);
    for (std::int32_t m = 0; m < kNumMeters; ++m) d_->connect_port(handle_, kFirstMeter + m, &meters[m]);
    d_->connect_port(handle_, kLatencyPort, &latency);
    d_->activate(handle_);
  }
  ~Plugin() {
    if (handle_) d_->cleanup(handle_);
  }
  // A copy would clean up the same handle twice, and its ports would still point into the first
  // object's vectors.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  const LV2_Descriptor& api() const { return *d_; }
  LV2_Handle handle() const { return handle_; }
  // The new value takes effect at the next run(), when the plug-in reads its control ports.
  void set(const char* name, float value) { controls[controlNamed(name)] = value; }

  // Processes left and right in place.
  void run(float* left, float* right, std::uint32_t frames) {
    // Input and output get the same address, so callers that need their input again must pass a
    // copy.
    d_->connect_port(handle_, kAudioIn, left);
    d_->connect_port(handle_, kAudioIn + 1, right);
    d_->connect_port(handle_, kAudioOut, left);
    d_->connect_port(handle_, kAudioOut + 1, right);
    d_->run(handle_, frames);
  }

  std::vector<float> controls;
  std::vector<float> meters;
  // Starts at a value no test expects, so a latency that is never written shows up as a failure.
  float latency = -1.0f;

 private:
  const LV2_Descriptor* d_;
  LV2_Handle handle_ = nullptr;
};

struct Stereo {
  std::vector<float> left, right;
};

Stereo goldenFrames(std::uint32_t frames) {
  Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::uint32_t i = 0; i < frames; ++i) {
    const golden::Frame f = golden::goldenInput(i);
    s.left[i] = f.left;
    s.right[i] = f.right;
  }
  return s;
}

// The golden input's first frames, run through in blocks of `block`.
Stereo render(Plugin& plugin, std::uint32_t frames, std::uint32_t block) {
  Stereo s = goldenFrames(frames);
  for (std::uint32_t first = 0; first < frames; first += block) {
    // The last block is cut to what is left: 1000 frames in blocks of 512 run as 512 and 488. A
    // block size of 0 would never advance.
    const std::uint32_t n = std::min(block, frames - first);
    plugin.run(s.left.data() + first, s.right.data() + first, n);
  }
  return s;
}

bool sameBits(const Stereo& a, const Stereo& b) {
  // Stricter than comparing floats: 0.0 and -0.0 differ, while NaNs with equal bits match. That is
  // why tests also call allFinite().
  return a.left.size() == b.left.size() &&
         std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
         std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

bool allFinite(const Stereo& s) {
  for (const auto* channel : {&s.left, &s.right}) {
    for (float v : *channel) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

TEST(Lv2Ports, EveryWorkingStepSurvivesTheWayThroughItsPortNumber) {
  for (const ControlPort& port : kControls) {
    const PortRange range = portRange(port);
    // N steps have N - 1 gaps between them: 241 steps over a span of 24 are 0.1 apart.
    const double stepSize = range.toggle ? 1.0 : (range.maximum - range.minimum) / (range.steps - 1);
    for (std::int32_t step = 0; step < range.steps; ++step) {
      const float shown = static_cast<float>(range.minimum + step * stepSize);
      const float working = workingFromPort(port, shown);
      // The port number is narrowed to float before comparing, because a float is all a port can
      // carry. Both directions must return exactly, or a saved setting would drift when it is
      // loaded again.
      EXPECT_EQ(static_cast<float>(portFromWorking(port, working)), shown) << port.symbol << " step " << step;
      EXPECT_EQ(workingFromPort(port, static_cast<float>(portFromWorking(port, working))), working)
          << port.symbol << " step " << step;
    }
  }
}

// A port's number is the number the DLL's value box shows for the working
// value the port sets, to the box's precision.
TEST(Lv2Ports, PortNumbersReadAsTheValueBoxesShowThem) {
  MultibandEffect effect(nullptr);
  ASSERT_TRUE(effect.isReady());
  for (const ControlPort& port : kControls) {
    const PortRange range = portRange(port);
    // Both ends and one value inside: for a range of 1 to 20 the third is 7.
    for (double shown : {range.minimum, range.maximum, (range.minimum + range.maximum) / 3.0}) {
      const float working = workingFromPort(port, static_cast<float>(shown));
      effect.setParameterBetweenBlocks(port.param, working);
      char text[64] = {};
      effect.getParameterDisplay(port.param, text);
      const double portNumber = portFromWorking(port, working);
      if (range.toggle) {
        // An inverted port reads 0 when the effect's own switch is on, so the expected number
        // flips with port.inverted.
        const bool on = std::string(text).find("On") != std::string::npos;
        EXPECT_EQ(on, port.inverted ? portNumber == 0.0 : portNumber == 1.0) << port.symbol;
      } else {
        EXPECT_NEAR(parseDecimal(text), portNumber, 0.005 + 1e-9) << port.symbol << " shows '" << text << "'";
      }
    }
  }
}

TEST(Lv2Ports, HostileNumbersAreClampedIntoTheRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float port;
    float working;
  };
  // Working values may run against the port: ThrH at -10.26 gives 21, which fits steps of 0.5
  // (20.52, rounded). RatioL at 4.2 lands on 4, that is (4 - 1) / 19. NaN gives working 0, which
  // for Output is the top of the range and not port 0.
  const Case cases[] = {
      {"ThrH", 5.0f, 0.0f},        {"ThrH", -1e30f, 72.0f},
      {"ThrH", nan, 0.0f},         {"ThrH", -10.26f, 21.0f},
      {"ThrLimiter", -inf, 48.0f}, {"MixM", 100.0f, 0.0f},
      {"MixM", -13.0f, 240.0f},    {"MixM", nan, 0.0f},
      {"Output", -3.0f, 24000.0f}, {"Output", inf, 0.0f},
      {"Output", nan, 0.0f},       {"Output", 0.0004f, 24000.0f},
      {"RatioL", 0.0f, 0.0f},      {"RatioL", 1e9f, 1.0f},
      {"RatioL", nan, 0.0f},       {"RatioL", 4.2f, quantiseRatio(3.0f / 19.0f)},
      {"LookAhead", 0.3f, 1.0f},   {"LookAhead", -1.0f, 0.0f},
      {"LookAhead", nan, 0.0f},    {"Enabled", nan, 0.0f},
      {"Enabled", 0.0f, 1.0f},     {"Enabled", 7.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(workingFromPort(kControls[controlNamed(c.name)], c.port), c.working) << c.name << " at " << c.port;
  }
}

TEST(Lv2Plugin, GoldenCasesGiveTheirHashes) {
  for (const char* file : {"chain_golden.txt", "switch_golden.txt"}) {
    const auto cases = golden::loadCases(std::string(ORVALIS_SOURCE_DIR "/tests/golden/") + file);
    ASSERT_FALSE(cases.empty()) << file;
    for (const golden::GoldenCase& c : cases) {
      // A new instance for each case, so no filter or envelope state carries over from the one
      // before.
      Plugin plugin(c.rate);
      ASSERT_TRUE(plugin);
      // The cases set their parameters one after the other; a host orders
      // port changes by running in between, here blocks of no frames.
      auto apply = [&](const golden::Parameters& parameters) {
        for (const auto& [name, working] : parameters) {
          std::string portName = name;
          for (char& ch : portName)
            if (ch == '_') ch = ' ';
          // The case files speak of Bypass, the port of Enabled. The working value is kept as it
          // is and portFromWorking() turns it round, so Bypass 1 becomes port 0.
          const std::int32_t control = controlNamed(portName == "Bypass" ? "Enabled" : portName);
          // Inside the lambda this returns from apply only, before -1 can be used as an index; the
          // case still goes on to be hashed.
          ASSERT_GE(control, 0) << "no port for " << name;
          plugin.controls[control] = static_cast<float>(portFromWorking(kControls[control], working));
          plugin.run(nullptr, nullptr, 0);
        }
      };
      apply(c.parameters);
      const std::uint64_t hash =
          golden::hashCaseOutput(c, apply, [&](float** io, std::int32_t n) { plugin.run(io[0], io[1], n); });
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
      EXPECT_EQ(hash, c.hash) << c.name << ": the LV2 plug-in gives fnv1a64=" << hex;
    }
  }
}

// A hostile port number sounds exactly like the end of the range it is
// clamped to, and nothing that comes out is NaN or infinite.
TEST(Lv2Plugin, HostilePortNumbersSoundLikeTheirClampedValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float hostile;
    float clamped;
  };
  // NaN again stands for working 0, so its match here is 24 for Output, 12 for MixH and 1 for
  // Enabled.
  const Case cases[] = {
      {"ThrL", 1e30f, 0.0f},    {"ThrL", nan, 0.0f},    {"MixH", -1e30f, -12.0f}, {"MixH", nan, 12.0f},
      {"Output", 99.0f, 24.0f}, {"Output", nan, 24.0f}, {"RatioM", -5.0f, 1.0f},  {"ThrLimiter", nan, 0.0f},
      {"Mid On", nan, 0.0f},    {"Enabled", nan, 1.0f},
  };
  for (const Case& c : cases) {
    Plugin hostile, sane;
    ASSERT_TRUE(hostile && sane);
    hostile.set(c.name, c.hostile);
    sane.set(c.name, c.clamped);
    const Stereo a = render(hostile, 8192, 512);
    const Stereo b = render(sane, 8192, 512);
    EXPECT_TRUE(sameBits(a, b)) << c.name << " at " << c.hostile;
    EXPECT_TRUE(allFinite(a)) << c.name << " at " << c.hostile;
  }
}

TEST(Lv2Plugin, UnconnectedPortsAndEmptyBlocksAreSurvived) {
  Plugin bare(44100.0, false);
  ASSERT_TRUE(bare);
  // These runs come before activate() and with no port connected. There is nothing to compare:
  // getting through them is the test.
  bare.api().run(bare.handle(), 0);
  bare.api().run(bare.handle(), 256);
  bare.api().activate(bare.handle());
  bare.api().run(bare.handle(), 256);

  // Audio connected, controls not: the instance runs on the values it has.
  Plugin audioOnly(44100.0, false);
  // The reference has its controls connected at factory program 0, so equal bits mean a fresh
  // instance starts from that same program.
  Plugin reference;
  Stereo a = render(audioOnly, 4096, 1024);
  Stereo b = render(reference, 4096, 1024);
  EXPECT_TRUE(sameBits(a, b));
}

// The release adapts once per block, so blocks of different sizes sound
// different; a block of no frames is no block at all.
TEST(Lv2Plugin, BlocksOfNoFramesChangeNothingAndExtremeSizesRun) {
  for (std::uint32_t block : {1u, 8192u}) {
    Plugin plain, withEmpty;
    const Stereo a = render(plain, 16384, block);
    Stereo b = goldenFrames(16384);
    for (std::uint32_t first = 0; first < 16384; first += block) {
      // The empty run gets the same pointers as the real one after it, so touching even one sample
      // or advancing any state would change the result.
      withEmpty.run(b.left.data() + first, b.right.data() + first, 0);
      withEmpty.run(b.left.data() + first, b.right.data() + first, block);
    }
    EXPECT_TRUE(sameBits(a, b)) << "blocks of " << block;
    EXPECT_TRUE(allFinite(a)) << "blocks of " << block;
  }
}

// The reported latency is where an impulse comes out.
TEST(Lv2Plugin, LatencyPortReportsWhereAnImpulseComesOut) {
  for (float lookAhead : {1.0f, 0.0f}) {
    Plugin plugin;
    plugin.set("LookAhead", lookAhead);
    std::vector<float> left(2048, 0.0f), right(2048, 0.0f);
    left[0] = right[0] = 0.25f;
    plugin.run(left.data(), right.data(), 2048);
    // If no sample is nonzero this ends at 2048, which matches neither expected latency.
    std::size_t first = 0;
    while (first < left.size() && left[first] == 0.0f) ++first;
    EXPECT_EQ(plugin.latency, lookAhead == 1.0f ? 878.0f : 0.0f);
    EXPECT_EQ(static_cast<float>(first), plugin.latency);
  }
  Plugin bypassed;
  bypassed.set("Enabled", 0.0f);
  float left = 0.5f, right = -0.5f;
  bypassed.run(&left, &right, 1);
  EXPECT_EQ(bypassed.latency, 0.0f);
  EXPECT_EQ(left, 0.5f);
  EXPECT_EQ(right, -0.5f);
}

TEST(Lv2Plugin, MetersShowReductionAndOutputPeak) {
  Plugin plugin;
  plugin.set("LookAhead", 0.0f);
  const std::uint32_t frames = 4096;
  std::vector<float> left(frames), right(frames);
  for (std::uint32_t i = 0; i < frames; ++i) {
    left[i] = right[i] = 0.9f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
  }
  for (int block = 0; block < 8; ++block) {
    // Fresh copies, since run() overwrites its buffers and each block needs the unprocessed tone.
    std::vector<float> l = left, r = right;
    plugin.run(l.data(), r.data(), frames);
    // The first seven blocks let the gain settle; only the eighth is measured.
    if (block < 7) continue;
    float peak = 0.0f;
    // The left peak serves for both output meters because both channels carry the same tone.
    for (std::uint32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(l[i]));
    EXPECT_NEAR(plugin.meters[4], 20.0 * std::log10(peak), 0.01);
    EXPECT_NEAR(plugin.meters[5], 20.0 * std::log10(peak), 0.01);
  }
  EXPECT_LT(plugin.meters[0], -1.0f) << "a loud 1 kHz tone is reduced in the high band";
  for (int m = 0; m < 4; ++m) EXPECT_LE(plugin.meters[m], 0.0f);

  // Each run shows its own block: once the filters' tails have died away,
  // silence reads as silence.
  for (int block = 0; block < 100; ++block) {
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    plugin.run(l.data(), r.data(), frames);
  }
  EXPECT_EQ(plugin.meters[4], kMeterFloorDb);
  EXPECT_EQ(plugin.meters[5], kMeterFloorDb);
  EXPECT_EQ(plugin.meters[0], 0.0f);
}

#if defined(ORVALIS_COUNT_ALLOCATIONS)
// run() on a host's audio thread, which has never run a block before, with
// ports moving, Dither and Normalize on: no allocation.
TEST(Lv2Plugin, RunAllocatesNothing) {
  // Built before counting starts, so what instantiate() allocates is not held against run().
  Plugin plugin;
  ASSERT_TRUE(plugin);
  Stereo audio = goldenFrames(2048);
  int counted = -1;
  int probe = -1;
  std::thread host([&] {
    allocation_count::start();
    // set() builds a std::string from the name inside the counted stretch; a name too long for the
    // string's inline buffer would be counted as well.
    plugin.set("Dither", 1.0f);
    plugin.set("Normalize", 1.0f);
    plugin.set("ThrLimiter", -7.0f);
    plugin.run(audio.left.data(), audio.right.data(), 1024);
    plugin.set("Output", 3.0f);
    plugin.set("RatioH", 7.5f);
    plugin.run(audio.left.data(), audio.right.data(), 0);
    plugin.run(audio.left.data() + 1024, audio.right.data() + 1024, 1024);
    counted = allocation_count::stop();

    probe = allocation_count::countOneAllocation();  // the check itself sees one here
  });
  host.join();
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(probe, 1);
}
#endif

TEST(Lv2Plugin, RefusesSampleRatesTheEffectCannotRun) {
  for (double rate : {0.0, -44100.0, 1000.0, 1e7, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(Plugin(rate)) << rate;
  }
  // Shows that the refusals above come from the rate: if the library failed to load, they would
  // all pass, but this would not.
  EXPECT_TRUE(Plugin(192000.0));
}

}  // namespace
