// The whole-chain golden cases, rendered by a real instance through its
// record, parameters set as a host sets them: every build (native, the
// sanitizers, the static 32-bit build under qemu, the x64 DLL under Wine)
// must give these exact bits.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/plugin_fixture.h"
#include "tests/golden/golden_cases.h"
#include "tests/golden/golden_signal.h"

namespace orvalis::plugintest {
namespace {

using golden::GoldenCase;
using golden::loadCases;
using golden::Parameters;

// The case files name parameters as the host sees them, a space written "_".
std::map<std::string, std::int32_t> parameterIndices(const host::Instance& instance) {
  std::map<std::string, std::int32_t> indices;
  for (std::int32_t i = 0; i < instance.get()->numParams; ++i) {
    std::string name = host::trimRight(instance.paramName(i));
    for (char& ch : name)
      if (ch == ' ') ch = '_';
    indices.emplace(name, i);
  }
  return indices;
}

std::uint64_t renderCase(const GoldenCase& c) {
  // Constructing the instance on this thread restarts the thread's dither.
  host::Instance instance(library().create());
  EXPECT_TRUE(instance);
  if (!instance) return 0;
  instance.dispatch(effSetSampleRate, 0, 0, nullptr, c.rate);
  const std::map<std::string, std::int32_t> indices = parameterIndices(instance);
  auto apply = [&](const Parameters& parameters) {
    for (const auto& [name, value] : parameters) {
      const auto found = indices.find(name);
      EXPECT_NE(found, indices.end()) << "no parameter named " << name;
      if (found != indices.end()) instance.setParameter(found->second, value);
    }
  };
  apply(c.parameters);
  return golden::hashCaseOutput(c, apply, [&](float** io, std::int32_t n) { instance.processReplacing(io, io, n); });
}

TEST(Golden, OutputIsBitExact) {
  for (const char* file : {"chain_golden.txt", "switch_golden.txt"}) {
    const std::vector<GoldenCase> cases = loadCases(std::string(ORVALIS_SOURCE_DIR "/tests/golden/") + file);
    ASSERT_FALSE(cases.empty()) << "no cases in " << file;
    for (const GoldenCase& c : cases) {
      const std::uint64_t actual = renderCase(c);
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016" PRIx64, actual);
      EXPECT_EQ(actual, c.hash) << c.name << ": this build gives fnv1a64=" << hex;
    }
  }
}

}  // namespace
}  // namespace orvalis::plugintest
