#pragma once
// The signals the speed measurements use, shared by the native benchmarks and
// the Windows host's timing command, so both time the same material.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchsignals {

constexpr double kTwoPi = 6.283185307179586;

// A deterministic stand-in for a mix: plucked notes with overtones, a bass
// line, a kick drum every half second and a little noise, peaking near full
// scale, so that compressors and limiter work as they do on music. Frames are
// written in order; `seed` carries the noise from one frame to the next.
inline void musicLikeFrame(std::size_t i, double sampleRate, std::uint32_t& seed, float& left, float& right) {
  static constexpr double kNotesHz[] = {220.0, 261.63, 329.63, 392.0, 440.0, 523.25, 659.26, 783.99};
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
  };
  const auto noteFrames = static_cast<std::size_t>(sampleRate / 8);
  const auto beatFrames = static_cast<std::size_t>(sampleRate / 2);
  const double t = static_cast<double>(i) / sampleRate;
  const double noteT = static_cast<double>(i % noteFrames) / sampleRate;
  const double noteHz = kNotesHz[(i / noteFrames * 5) % 8];
  const double pluck =
      std::exp(-6.0 * noteT) * (std::sin(kTwoPi * noteHz * t) + 0.5 * std::sin(kTwoPi * 2 * noteHz * t) +
                                0.25 * std::sin(kTwoPi * 3 * noteHz * t));
  const double bass = std::sin(kTwoPi * 55.0 * t);
  const double beatT = static_cast<double>(i % beatFrames) / sampleRate;
  const double kick = std::exp(-25.0 * beatT) * std::sin(kTwoPi * (50.0 + 120.0 * std::exp(-40.0 * beatT)) * beatT);
  const double common = 0.3 * pluck + 0.2 * bass + 0.45 * kick;
  left = static_cast<float>(common + 0.05 * noise());
  right = static_cast<float>(0.9 * common - 0.1 * pluck + 0.05 * noise());
}

// The material of the per-program speed table: the music-like mix under a
// level that changes every two seconds, from quiet passages the compressors
// leave alone to loud ones that drive them and the limiter hard, with the
// kick's transients throughout. Twelve seconds, then it repeats.
constexpr double kProgramMaterialLevels[] = {0.05, 0.5, 1.0, 2.0, 0.2, 1.4};

inline void programMaterial(double sampleRate, std::size_t frames, float* left, float* right) {
  const auto passageFrames = static_cast<std::size_t>(2.0 * sampleRate);
  constexpr std::size_t kPassages = sizeof kProgramMaterialLevels / sizeof kProgramMaterialLevels[0];
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    float l = 0.0f;
    float r = 0.0f;
    musicLikeFrame(i, sampleRate, seed, l, r);
    const double level = kProgramMaterialLevels[i / passageFrames % kPassages];
    left[i] = static_cast<float>(l * level);
    right[i] = static_cast<float>(r * level);
  }
}

// The factory programs are the first seven; the speed table covers each at
// these host block sizes.
constexpr int kFactoryPrograms = 7;
constexpr int kBlockSizes[] = {1, 32, 64, 1024};

// The band peak that makes program 0's band compressor (threshold working
// value 20, ratio 3:1) aim at gain g, found by bisection on its target curve.
inline double bandPeakForGain(double g) {
  const double threshold = std::pow(10.0, -20.0 / 40.0);
  const double k = (19.0 * static_cast<double>(static_cast<float>(4.0 / 38.0))) / (1.0 - threshold);
  double low = threshold;
  double high = 1e6;
  for (int i = 0; i < 100; ++i) {
    const double p = std::sqrt(low * high);
    const double over = p - threshold;
    ((over / (over * k + 1.0) + threshold) / p > g ? low : high) = p;
  }
  return low;
}

// The look-ahead worst case. A ramp redrawn at a new gain g walks back over
// about 439 - r / (r - 1) slots, where r is the growth of the reduction 1 - g
// since the frame before: it walks only while the reduction grows by more than
// 1/438 per frame, and walks farthest in total when it grows by about 1/200.
// So each crescendo raises the High band (a tone at the Nyquist frequency) and
// the Low band (the same amplitude as DC) just enough for their reductions to
// grow by that factor every frame, from 0.05 % to 3.5 %, then falls back below
// the threshold for 130 frames of release before the next one. The
// parameters were found by a search that counted ramp slots rewritten (about
// 170 per frame, against a few on music). One cycle of band peaks; frame i
// carries 2 x cycle[i % size] on odd frames and 0 on even ones.
inline std::vector<double> lookAheadWorstCaseCycle() {
  constexpr double kStartReduction = 0.000464;
  constexpr double kGrowth = 1.00529;
  constexpr double kEndReduction = 0.0349;
  constexpr double kRestLevel = 0.2308;
  constexpr std::size_t kRestFrames = 130;
  std::vector<double> cycle;
  for (double x = kStartReduction; x < kEndReduction; x *= kGrowth) cycle.push_back(bandPeakForGain(1.0 - x));
  cycle.insert(cycle.end(), kRestFrames, kRestLevel);
  return cycle;
}

inline float lookAheadWorstCaseSample(std::size_t i, const std::vector<double>& cycle) {
  const double a = cycle[i % cycle.size()];
  return static_cast<float>((i & 1) != 0 ? 2.0 * a : 0.0);  // a (DC) + a (Nyquist)
}

}  // namespace benchsignals
