#pragma once
// The three-way split at 960 Hz: high-pass, band-pass and low-pass sections
// sharing one denominator, whose numerators add up to it, so the bands sum
// back to the input.
#include "dsp/signal_state.h"

namespace dsp {

constexpr float kSplitFrequency = 960.0f;
constexpr float kTwoPi = 6.2831855f;
// Added to every output of a band that is on: it keeps the recursion off
// denormal numbers when the input falls silent.
constexpr double kDenormalGuard = 1e-11;

struct SplitCoefficients {
  float b0[kBands];
  float b1[kBands];
  float b2[kBands];
  float a1;
  float a2;
};

// The split sections for one block at the given sample rate.
SplitCoefficients splitCoefficients(float sampleRate) noexcept;

// One output sample of a band that is on, summed in the fixed order in double
// and stored as float.
inline float splitStep(const SplitCoefficients& c, int b, const FilterMemory& m, float x) noexcept {
  const double y = static_cast<double>(c.b2[b]) * m.x2 + static_cast<double>(c.b1[b]) * m.x1 +
                   static_cast<double>(c.b0[b]) * x - static_cast<double>(c.a1) * m.y1 -
                   static_cast<double>(c.a2) * m.y2 + kDenormalGuard;
  return static_cast<float>(y);
}

inline void shiftFilterMemory(FilterMemory& m, float x, float y) noexcept {
  m.x2 = m.x1;
  m.x1 = x;
  m.y2 = m.y1;
  m.y1 = y;
}

}  // namespace dsp
