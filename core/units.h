#pragma once
// The one definition of each conversion between a stored working value and
// the quantity it stands for. The signal path, the parameter texts, the
// editor and the renderer all convert through these, so a changed unit is
// changed for all of them at once.
//
// Intermediates are stored as single-precision floats wherever they are
// named; pow10 and log10 are evaluated in double and their results stored as
// floats, so every build rounds at the same steps.
#include <cstdint>

namespace units {

constexpr std::int32_t kNumBands = 3;

// Output working value: thousandths of a decibel below +24 dB.
constexpr std::int32_t kOutputUnityWorking = 24000;
constexpr double kOutputWorkingPerDecibel = 1000.0;

// Linear gain of a threshold in half-decibel steps below full scale,
// 10^(-w/40). The exponent is rounded to float first, as the parameter side
// has always stored it.
float thresholdGain(std::int32_t halfDecibelSteps) noexcept;

// The same gain with the exponent kept in double, as the editor has always
// drawn the band threshold lines. The two differ in the last bit for some
// values (9 half-decibels is one), which can move a line by a row, so the
// signal path and the display each keep their own rounding.
float thresholdGainForDisplay(std::int32_t halfDecibelSteps) noexcept;

// A threshold's display number, -w/2 dB, and back.
double thresholdDecibels(double halfDecibelSteps) noexcept;
double thresholdWorkingFromDecibels(double decibels) noexcept;

// 10^((24000 - w) / 20000).
float outputGainFromWorking(std::int32_t output) noexcept;

// trunc(24000 - 20000 log10 g), saturated. A gain of 0, below 0 or NaN has
// no level and reads as the largest working value (silence).
std::int32_t outputWorkingFromGain(double gain) noexcept;

// The output's display number in decibels, and back.
double outputDecibels(double working) noexcept;
double outputWorkingFromDecibels(double decibels) noexcept;

// A ratio working value x stands for x' = 19 x + 1 : 1.
float ratioFromWorking(float ratioWorking) noexcept;
double ratioDisplay(double ratioWorking) noexcept;
double ratioWorkingFromDisplay(double ratio) noexcept;

// Band mix: 10^(0.6 - m/200), +12 dB at working value 0 and 0 dB at 120. The
// working value is converted to float and divided as a float, like the
// parameter side's exponents, so 120 gives exactly 0 dB.
constexpr float kMixExponentOffset = 0.6f;
float mixLevel(std::int32_t mixWorking) noexcept;

// The same level as its display number, 12 - m/10 dB, and back.
double mixDecibels(double mixWorking) noexcept;
double mixWorkingFromDecibels(double decibels) noexcept;

}  // namespace units
