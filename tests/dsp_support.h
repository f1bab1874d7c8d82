#pragma once
// Helpers shared by the signal-path tests: a real effect's signal path run
// with settings a test may change, and deterministic test signals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/process.h"
#include "params/parameters.h"
#include "shell/multiband_effect.h"

namespace dsp_test {

// Program 0's settings, from an effect just constructed. (Constructing one
// restarts this thread's dither.)
inline BlockSettings initSettings(float sampleRate = 44100.0f) {
  const auto effect = std::make_unique<MultibandEffect>(nullptr);
  BlockSettings s = effect->blockSettings();
  s.sampleRate = sampleRate;
  return s;
}

// Settings under which the chain passes the signal unchanged: thresholds at
// full scale with 1:1 ratios, mix at 0 dB, and (with a limiter threshold of
// 1.0) nothing limited below full scale.
inline BlockSettings transparentSettings(float lookAhead) {
  BlockSettings s = initSettings();
  for (int b = 0; b < 3; ++b) {
    s.threshold[b] = 0;
    s.ratio[b] = 0.0f;
  }
  s.lookAhead = lookAhead;
  return s;
}

inline std::uint32_t bitsOf(float x) {
  std::uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
  std::size_t size() const { return left.size(); }
};

// The signal path of a real effect just constructed (program 0 loaded, this
// thread's dither restarted), run with settings a test may change.
struct Chain {
  std::unique_ptr<MultibandEffect> effect = std::make_unique<MultibandEffect>(nullptr);
  SignalState* state = &effect->signal;
  BlockSettings settings = effect->blockSettings();

  // Processes frames [first, first + count) of in into out.
  void block(const Stereo& in, Stereo& out, std::size_t first, std::int32_t count) {
    float* inputs[2] = {const_cast<float*>(in.left.data() + first), const_cast<float*>(in.right.data() + first)};
    float* outputs[2] = {out.left.data() + first, out.right.data() + first};
    processReplacing(*state, settings, inputs, outputs, count);
  }

  // The whole signal in blocks of blockSize frames (the last may be shorter).
  Stereo run(const Stereo& in, std::size_t blockSize = 512) {
    Stereo out(in.size());
    for (std::size_t i = 0; i < in.size(); i += blockSize) {
      const std::size_t n = std::min(blockSize, in.size() - i);
      block(in, out, i, static_cast<std::int32_t>(n));
    }
    return out;
  }
};

// A reproducible pseudo-random source for test signals.
struct Noise {
  std::uint32_t state;
  explicit Noise(std::uint32_t seed) : state(seed) {}
  float next() {  // uniform in [-1, 1)
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<std::int32_t>(state)) * (1.0f / 2147483648.0f);
  }
};

// Music-like material: a few partials under a beat-like envelope, with noise;
// peaks stay below level.
inline Stereo musicLike(std::size_t frames, float level, std::uint32_t seed = 7, float sampleRate = 44100.0f) {
  Stereo s(frames);
  Noise noise(seed);
  const double twoPi = 6.283185307179586;
  const double beat = sampleRate * 0.25;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    const double phase = std::fmod(static_cast<double>(i), beat) / beat;
    const double envelope = std::exp(-6.0 * phase);
    const double tone = 0.45 * std::sin(twoPi * 55.0 * t) + 0.25 * std::sin(twoPi * 440.0 * t + 0.3) +
                        0.15 * std::sin(twoPi * 3520.0 * t + 1.1);
    const double l = envelope * tone + 0.1 * noise.next();
    const double r = envelope * (0.8 * tone + 0.1 * std::sin(twoPi * 2200.0 * t)) + 0.1 * noise.next();
    s.left[i] = static_cast<float>(level * l);
    s.right[i] = static_cast<float>(level * r);
  }
  return s;
}

// Sine of the given frequency and amplitude on both channels.
inline Stereo sine(std::size_t frames, double frequency, float amplitude, float sampleRate = 44100.0f) {
  Stereo s(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    s.left[i] = s.right[i] =
        static_cast<float>(amplitude * std::sin(6.283185307179586 * frequency * static_cast<double>(i) / sampleRate));
  }
  return s;
}

}  // namespace dsp_test
