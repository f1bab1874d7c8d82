#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/process.h"
#include "params/parameters.h"
#include "tests/dsp_support.h"
#include "tests/golden/golden_cases.h"
#include "tests/golden/golden_signal.h"

#ifndef ORVALIS_SOURCE_DIR
#define ORVALIS_SOURCE_DIR "."
#endif

namespace {

using golden::GoldenCase;

std::vector<GoldenCase> loadCases(const char* fileName) {
  return golden::loadCases(std::string(ORVALIS_SOURCE_DIR "/tests/golden/") + fileName);
}

// The signal-path view of a fresh instance after program 0 and the case's
// parameter changes: the settings a block reads and the two derived gains,
// computed by the same parameter functions the effect uses. (The cases never
// set ThrLimiter while Normalize is on, where the output gain would follow it.)
struct Derived {
  BlockSettings settings = dsp_test::initSettings();
  std::int32_t thrLimiter = 9;
  std::int32_t output = 24000;
  bool normalizeSwitchedOn = false;
};

// Sets one parameter; a change between blocks may set only those that reach
// the signal path through the block settings alone.
void setParameter(Derived& d, const std::string& key, float value, bool betweenBlocks) {
  const char* bands[3] = {"H", "M", "L"};
  const char* switches[3] = {"High_On", "Mid_On", "Low_On"};
  bool known = false;
  for (int b = 0; b < 3; ++b) {
    if (key == switches[b]) d.settings.bandOn[b] = value, known = true;
    if (key == std::string("Thr") + bands[b]) d.settings.threshold[b] = static_cast<std::int16_t>(value), known = true;
    if (key == std::string("Ratio") + bands[b]) d.settings.ratio[b] = quantiseRatio(value), known = true;
    if (key == std::string("Mix") + bands[b]) d.settings.mix[b] = static_cast<std::int32_t>(value), known = true;
  }
  if (key == "LookAhead") d.settings.lookAhead = value, known = true;
  if (key == "Dither") d.settings.dither = static_cast<std::int16_t>(value), known = true;
  if (key == "Bypass") d.settings.bypass = static_cast<std::int16_t>(value), known = true;
  if (!known && betweenBlocks) {
    ADD_FAILURE() << key << " cannot be changed between blocks here";
    return;
  }
  if (key == "ThrLimiter") d.thrLimiter = static_cast<std::int32_t>(value), known = true;
  if (key == "Output") d.output = static_cast<std::int32_t>(value), known = true;
  if (key == "Normalize") {
    d.settings.normalize = static_cast<std::int16_t>(value);
    d.normalizeSwitchedOn = d.settings.normalize != 0;
    known = true;
  }
  EXPECT_TRUE(known) << "unknown parameter " << key;
}

Derived derive(const GoldenCase& c) {
  Derived d;
  d.settings.sampleRate = c.rate;
  for (const auto& [key, value] : c.parameters) setParameter(d, key, value, false);
  return d;
}

std::uint64_t render(const GoldenCase& c) {
  Derived d = derive(c);
  auto state = std::make_unique<SignalState>();
  state->limiterThresholdGain.set(thresholdGain(d.thrLimiter));
  state->outputGain.set(d.normalizeSwitchedOn ? kNormalizeStartGain : outputGainFromWorking(d.output));
  resetDitherForThisThread();

  return golden::hashCaseOutput(
      c,
      [&](const golden::Parameters& parameters) {
        for (const auto& [key, value] : parameters) setParameter(d, key, value, true);
      },
      [&](float** io, std::int32_t n) { processReplacing(*state, d.settings, io, io, n); });
}

// Every build (native, static 32-bit under qemu, the DLLs under Wine) must
// produce these exact output bits.
TEST(Golden, WholeChainOutputIsBitExact) {
  const std::vector<GoldenCase> cases = loadCases("chain_golden.txt");
  ASSERT_EQ(cases.size(), 4u) << "tests/golden/chain_golden.txt not found or incomplete";
  for (const GoldenCase& c : cases) {
    const std::uint64_t actual = render(c);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, actual);
    EXPECT_EQ(actual, c.hash) << c.name << ": fnv1a64=" << hex;
  }
}

// Switching LookAhead while ramps are in flight: off in the middle of the
// delay line (the read position has yet to come back to 0), on again over
// stale delay contents.
TEST(Golden, ParameterChangesBetweenBlocksAreBitExact) {
  const std::vector<GoldenCase> cases = loadCases("switch_golden.txt");
  ASSERT_EQ(cases.size(), 1u) << "tests/golden/switch_golden.txt not found or incomplete";
  for (const GoldenCase& c : cases) {
    EXPECT_FALSE(c.changes.empty()) << c.name;
    const std::uint64_t actual = render(c);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, actual);
    EXPECT_EQ(actual, c.hash) << c.name << ": fnv1a64=" << hex;
  }
}

}  // namespace
