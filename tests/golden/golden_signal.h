#pragma once
// The whole-chain golden check, shared by the native tests, the static 32-bit
// build under qemu-i386 and the host that drives the Windows DLL under Wine.
//
// Input: goldenInput(i) gives stereo frame i. It is made from integers only and
// converted once (an int32 to float, then an exact scaling by 2^-26), so every
// compiler and platform produces the same bits; it holds loud bursts up to
// about +10 dBFS, quiet passages, exact silence, and one NaN and one infinity
// (frames 5000 and 5001), which the plug-in must treat as silence.
//
// Output: the interleaved float32 output (L, R, L, R, ...) of a fresh instance
// (program 0 loaded, the constructing thread also processing) after the
// case's parameters have been set as working values in the order listed, at
// the case's sample rate, processed in blocks of the case's size. Its 64-bit
// FNV-1a hash over the little-endian bytes must equal the case's hash.
//
// The cases live in chain_golden.txt beside this file, one per line:
//   <name> rate=<Hz> block=<frames> frames=<count> [<Parameter>=<working value> ...] fnv1a64=<16 hex digits>
// Parameter names are the host's ("ThrH", "High On", with the space written
// as an underscore: "High_On"). Lines starting with # are comments.
#include <cstdint>
#include <cstring>
#include <limits>

namespace golden {

struct Frame {
  float left;
  float right;
};

// A triangle wave of the given period (frames), amplitude +-2^24.
inline std::int64_t triangle(std::uint32_t i, std::uint32_t period) {
  const std::int64_t p = static_cast<std::int64_t>(i % period) * (std::int64_t{1} << 26) / period;  // 0 .. 2^26
  return p < (std::int64_t{1} << 25) ? p - (std::int64_t{1} << 24) : (std::int64_t{3} << 24) - p;
}

inline std::int64_t noise(std::uint32_t i, std::uint32_t salt) {
  std::uint32_t h = (i + salt) * 2654435761u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return static_cast<std::int64_t>(h >> 8) - (std::int64_t{1} << 23);  // +-2^23
}

inline Frame goldenInput(std::uint32_t i) {
  if (i == 5000) return {std::numeric_limits<float>::quiet_NaN(), 0.25f};
  if (i == 5001) return {0.25f, std::numeric_limits<float>::infinity()};
  const std::uint32_t beat = i % 11025;
  const std::uint32_t bar = (i / 11025) % 8;
  if (bar == 5 && beat > 6000) return {0.0f, 0.0f};  // exact silence
  const std::int64_t envelope = 11025 - beat;          // falls over each beat
  const std::int64_t level = bar == 3 ? 1 : (bar == 6 ? 12 : 4);  // quiet bar, hot bar
  const std::int64_t low = triangle(i, 401);
  const std::int64_t mid = triangle(i, 47);
  const std::int64_t high = triangle(i, 7);
  std::int64_t l = (low * 5 + mid * 2 + high) / 8 * envelope / 11025 + noise(i, 1) / 4;
  std::int64_t r = (low * 3 - mid * 3 + high * 2) / 8 * envelope / 11025 + noise(i, 7) / 4;
  l = l * level;
  r = r * level;
  const float scale = 1.0f / 67108864.0f;  // 2^-26
  return {static_cast<float>(static_cast<std::int32_t>(l)) * scale, static_cast<float>(static_cast<std::int32_t>(r)) * scale};
}

// 64-bit FNV-1a over the little-endian bytes of the interleaved samples.
class Fnv1a {
 public:
  void add(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    for (int k = 0; k < 4; ++k) {
      hash_ ^= (u >> (8 * k)) & 0xFFu;
      hash_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace golden
