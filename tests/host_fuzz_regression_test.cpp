// Findings of the hostile-host fuzzer (tests/fuzz), each replayed as the
// sequence of host calls that showed it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "params/parameters.h"
#include "tests/support/plugin_fixture.h"

namespace {

using orvalis::host::Instance;
using orvalis::plugintest::library;

struct Block {
  std::vector<float> left, right;
  explicit Block(std::size_t frames, float level = 0.0f) : left(frames, level), right(frames, level) {}
  void process(const Instance& fx) {
    float* io[2] = {left.data(), right.data()};
    fx.get()->processReplacing(fx.get(), io, io, static_cast<std::int32_t>(left.size()));
  }
  bool finite() const {
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
    }
    return true;
  }
};

// An Output working value far below its range gives a gain beyond the float
// range; silence times that gain was NaN and a signal infinite.
TEST(FuzzFindings, OutputFarOutOfRangeStillGivesFiniteOutput) {
  for (float output : {-2.4e20f, -4.3e35f, -5.3e8f, -1e30f}) {
    for (float level : {0.0f, 1e-3f, 2.0f, -8.8e12f}) {
      for (float dither : {0.0f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "Output " << output << ", level " << level << ", dither " << dither);
        Instance fx{library().create()};
        fx.setParameter(kDither, dither);
        fx.setParameter(kOutput, output);
        Block block(600, level);
        block.process(fx);
        EXPECT_TRUE(block.finite());
      }
    }
  }
}

}  // namespace
