#pragma once
// The whole-chain golden check, shared by the native tests, the static 32-bit
// build under qemu-i386 and the host that drives the Windows DLL under Wine.
//
// Input: goldenInput(i) gives stereo frame i. It is made from integers only and
// converted once (an int32 to float, then an exact scaling by 2^-26), so every
// compiler and platform produces the same bits; it holds loud bursts up to
// about +10 dBFS, quiet passages, exact silence, and one NaN and one infinity
// (frames 5000 and 5001), which the plug-in must treat as silence. From frame
// 65536 on (past the first cases' frames) it turns into crescendos built to
// make the look-ahead ramps walk back as far and as often as they can.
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
//
// switch_golden.txt holds cases in the same format that also change
// parameters between blocks: the parameters after "at=<frame>" are set just
// before that frame is processed (the block in progress ends there).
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

constexpr std::uint32_t kRampSectionStart = 65536;

// The look-ahead crescendos, in units of 2^-26. Program 0's band compressors
// (threshold about 0.3162, ratio 3:1) reduce a peak of threshold + over by
// about 2.9 over^2 / threshold; growing over by 0.26 % per frame grows that
// reduction by about 0.5 % per frame, fast enough for each new gain to redraw
// a ramp reaching some 200 slots back. Each crescendo runs from 0.05 % to
// 3.5 % reduction, then the level rests below the threshold for 130 frames.
// Even frames are 0 and odd ones twice the level: the level as DC for the Low
// band plus the level at the Nyquist frequency for the High band.
inline std::int64_t rampLevel(std::uint32_t j) {
  constexpr std::int64_t kThreshold = 21221483;  // 10^(-20/40) x 2^26
  constexpr std::int64_t kStartOver = 475000;
  constexpr std::int64_t kEndOver = 5050000;
  constexpr std::int64_t kRest = 15489000;
  constexpr std::uint32_t kRestFrames = 130;
  // One crescendo's length, found by running the recursion below.
  constexpr std::uint32_t kRiseFrames = [] {
    std::uint32_t frames = 0;
    for (std::int64_t over = kStartOver; over < kEndOver; over += over * 173 / 65536) ++frames;
    return frames;
  }();
  const std::uint32_t k = j % (kRiseFrames + kRestFrames);
  if (k >= kRiseFrames) return kRest;
  std::int64_t over = kStartOver;
  for (std::uint32_t step = 0; step < k; ++step) over += over * 173 / 65536;
  return kThreshold + over;
}

inline Frame goldenInput(std::uint32_t i) {
  const float scale = 1.0f / 67108864.0f;  // 2^-26
  if (i >= kRampSectionStart) {
    const std::uint32_t j = i - kRampSectionStart;
    const float x = (j & 1) != 0 ? static_cast<float>(static_cast<std::int32_t>(2 * rampLevel(j))) * scale : 0.0f;
    return {x, x};
  }
  if (i == 5000) return {std::numeric_limits<float>::quiet_NaN(), 0.25f};
  if (i == 5001) return {0.25f, std::numeric_limits<float>::infinity()};
  const std::uint32_t beat = i % 11025;
  const std::uint32_t bar = (i / 11025) % 8;
  if (bar == 5 && beat > 6000) return {0.0f, 0.0f};               // exact silence
  const std::int64_t envelope = 11025 - beat;                     // falls over each beat
  const std::int64_t level = bar == 3 ? 1 : (bar == 6 ? 12 : 4);  // quiet bar, hot bar
  const std::int64_t low = triangle(i, 401);
  const std::int64_t mid = triangle(i, 47);
  const std::int64_t high = triangle(i, 7);
  std::int64_t l = (low * 5 + mid * 2 + high) / 8 * envelope / 11025 + noise(i, 1) / 4;
  std::int64_t r = (low * 3 - mid * 3 + high * 2) / 8 * envelope / 11025 + noise(i, 7) / 4;
  l = l * level;
  r = r * level;
  return {static_cast<float>(static_cast<std::int32_t>(l)) * scale,
          static_cast<float>(static_cast<std::int32_t>(r)) * scale};
}

// 64-bit FNV-1a over the little-endian bytes of the interleaved samples.
class Fnv1a {
 public:
  void add(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    addBits(u);
  }
  void addBits(std::uint32_t u) {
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
