#pragma once
// The three-way split at 960 Hz: high-pass, band-pass and low-pass sections
// sharing one denominator, whose numerators add up to it, so the bands sum
// back to the input.
#include "dsp/block_terms.h"

namespace dsp {

constexpr float kSplitFrequency = 960.0f;
constexpr float kTwoPi = 6.2831855f;
// Added to every output of a band that is on: it keeps the recursion off
// denormal numbers when the input falls silent.
constexpr double kDenormalGuard = 1e-11;

// The split sections for one block at the given sample rate.
SplitCoefficients splitCoefficients(float sampleRate) noexcept;

}  // namespace dsp
