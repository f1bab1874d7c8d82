#pragma once
// Shared pieces of the tests that drive the plug-in through its AEffect
// record with the project's host code: natively the plug-in linked into the
// test program, on Windows the real DLL.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/plugin_host.h"

namespace orvalis::plugintest {

// The plug-in under test: linked in natively, the DLL loaded once by the
// Windows test program's main.
const host::PluginLibrary& library();
// Whether the plug-in under test opens an editor window: the Linux library
// has none yet, and tells its host so.
bool pluginHasEditor();

// A fresh instance for each test, created with the recording host callback.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::resetHostLog();
    fx = host::Instance(library().create());
    ASSERT_TRUE(fx) << "main returned null";
  }
  host::Instance fx{nullptr};
};

// A text request into a 64-byte buffer pre-filled with a sentinel: the text
// written, whether it was terminated, and whether every byte from `limit` on
// was left alone.
struct GuardedText {
  std::string text;
  bool terminated = false;
  bool tailIntact = false;
};
GuardedText guardedText(const host::Instance& instance, std::int32_t opcode, std::int32_t index, std::size_t limit);

// Parameter texts may use bytes 0..10 (ten characters and the terminator),
// program names bytes 0..23.
constexpr std::size_t kParamTextLimit = 11;
constexpr std::size_t kProgramNameLimit = 24;

// A fixed-seed stereo test signal, left and right in separate buffers.
struct StereoBuffer {
  std::vector<float> left, right;
  explicit StereoBuffer(std::size_t frames, float fill = 0.0f) : left(frames, fill), right(frames, fill) {}
  std::size_t frames() const { return left.size(); }
  float* channels[2] = {nullptr, nullptr};
  float** pointers() {
    channels[0] = left.data();
    channels[1] = right.data();
    return channels;
  }
};
StereoBuffer testSignal(std::size_t frames, std::uint32_t seed = 1);

// Runs the whole buffer through processReplacing in consecutive blocks of the
// given sizes, cycling through them.
StereoBuffer renderInBlocks(const host::Instance& instance, StereoBuffer input, const std::vector<int>& blockSizes);

bool allFinite(const StereoBuffer& buffer);
bool sameBits(const StereoBuffer& a, const StereoBuffer& b);

}  // namespace orvalis::plugintest
