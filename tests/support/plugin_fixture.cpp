/*
 * Supplies the plug-in tests with text requests that expose overruns, a repeatable signal,
 * rendering in uneven blocks and buffer comparisons.
 */
#include "tests/support/plugin_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvalis::plugintest {

// Any byte from limit on that no longer holds the sentinel shows that the plug-in wrote too far.
GuardedText guardedText(const host::Instance& instance, std::int32_t opcode, std::int32_t index, std::size_t limit) {
  constexpr char kSentinel = '\x5a';
  char buffer[64];
  std::memset(buffer, kSentinel, sizeof buffer);
  instance.dispatch(opcode, index, 0, buffer);
  GuardedText result;
  const void* end = std::memchr(buffer, '\0', sizeof buffer);
  result.terminated = end != nullptr;
  // Without a terminator the length is given explicitly, so the string never reads past the
  // buffer.
  result.text = result.terminated ? std::string(buffer) : std::string(buffer, sizeof buffer);
  result.tailIntact = true;
  for (std::size_t i = limit; i < sizeof buffer; ++i) result.tailIntact = result.tailIntact && buffer[i] == kSentinel;
  return result;
}

StereoBuffer testSignal(std::size_t frames, std::uint32_t seed) {
  // Noise under a few tones with a rising envelope, so that the compressors
  // and the limiter all have work to do.
  StereoBuffer buffer(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // The unsigned product wraps at 32 bits, so a seed gives the same noise on each run. The top
    // 24 bits are scaled to -1 up to just below 1: seed 1 becomes 1015568748, whose top bits are
    // 3967065, giving about -0.527.
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    const double t = static_cast<double>(i) / 44100.0;
    const double envelope = 0.2 + 0.8 * static_cast<double>(i % 8192) / 8192.0;
    const double tones = 0.5 * std::sin(6.283185307179586 * 80.0 * t) + 0.3 * std::sin(6.283185307179586 * 1200.0 * t) +
                         0.2 * std::sin(6.283185307179586 * 7000.0 * t);
    buffer.left[i] = static_cast<float>(envelope * (0.8 * tones + 0.2 * noise));
    // The channels differ in tone level and noise sign, so swapped channels show up; neither
    // exceeds 1.0 in size.
    buffer.right[i] = static_cast<float>(envelope * (0.7 * tones - 0.3 * noise));
  }
  return buffer;
}

// Needs at least one block size, all positive. The last block is cut to what remains: 10 frames
// with sizes 4 and 3 run as 4, 3, 3.
StereoBuffer renderInBlocks(const host::Instance& instance, StereoBuffer input, const std::vector<int>& blockSizes) {
  StereoBuffer output(input.frames(), 0.0f);
  std::size_t start = 0;
  for (std::size_t k = 0; start < input.frames(); ++k) {
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(blockSizes[k % blockSizes.size()]), input.frames() - start);
    float* in[2] = {input.left.data() + start, input.right.data() + start};
    float* out[2] = {output.left.data() + start, output.right.data() + start};
    instance.processReplacing(in, out, static_cast<std::int32_t>(count));
    start += count;
  }
  return output;
}

bool allFinite(const StereoBuffer& buffer) {
  for (std::size_t i = 0; i < buffer.frames(); ++i)
    if (!std::isfinite(buffer.left[i]) || !std::isfinite(buffer.right[i])) return false;
  return true;
}

// Compares bytes, so 0.0 and -0.0 differ while identical NaNs match.
bool sameBits(const StereoBuffer& a, const StereoBuffer& b) {
  return a.frames() == b.frames() && std::memcmp(a.left.data(), b.left.data(), a.frames() * sizeof(float)) == 0 &&
         std::memcmp(a.right.data(), b.right.data(), a.frames() * sizeof(float)) == 0;
}

}  // namespace orvalis::plugintest
