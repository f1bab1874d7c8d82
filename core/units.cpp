/*
 * Works out gains as powers of ten of scaled working values, and decibel and ratio figures as
 * straight lines with matching inverses. No function keeps state, so calls need no order. Apart
 * from the ratio, a larger working value means a lower level.
 */
#include "core/units.h"

#include "core/convert.h"
#include "core/maths.h"

namespace units {

float thresholdGain(std::int32_t halfDecibelSteps) noexcept {
  const float exponent = static_cast<float>(halfDecibelSteps) / -40.0f;
  return static_cast<float>(maths::pow10(exponent));
}

float thresholdGainForDisplay(std::int32_t halfDecibelSteps) noexcept {
  return static_cast<float>(maths::pow10(static_cast<double>(halfDecibelSteps) / -40.0));
}

double thresholdDecibels(double halfDecibelSteps) noexcept { return halfDecibelSteps / -2.0; }

double thresholdWorkingFromDecibels(double decibels) noexcept { return decibels * -2.0; }

float outputGainFromWorking(std::int32_t output) noexcept {
  // Widened to 64 bits because 24000 minus a very negative output would overflow 32; an output of
  // 4000 gives exponent 1, a gain of 10.
  const float exponent = static_cast<float>(std::int64_t{kOutputUnityWorking} - output) / 20000.0f;
  return static_cast<float>(maths::pow10(exponent));
}

std::int32_t outputWorkingFromGain(double gain) noexcept {
  // Negated so that NaN, which fails every ordered comparison, also returns here before the
  // logarithm.
  if (!(gain > 0.0)) return INT32_MAX;
  return truncateToInt32(kOutputUnityWorking - 20000.0 * maths::log10(gain));
}

double outputDecibels(double working) noexcept { return (kOutputUnityWorking - working) / kOutputWorkingPerDecibel; }

double outputWorkingFromDecibels(double decibels) noexcept {
  return kOutputUnityWorking - kOutputWorkingPerDecibel * decibels;
}

float ratioFromWorking(float ratioWorking) noexcept { return static_cast<float>(ratioDisplay(ratioWorking)); }

double ratioDisplay(double ratioWorking) noexcept { return 19.0 * ratioWorking + 1.0; }

// A ratio of 1 gives 0 and 20 gives 1.
double ratioWorkingFromDisplay(double ratio) noexcept { return (ratio - 1.0) / 19.0; }

float mixLevel(std::int32_t mixWorking) noexcept {
  const float steps = static_cast<float>(mixWorking) / 200.0f;
  // At 120 the quotient rounds to the same float as the offset, so they cancel exactly.
  return static_cast<float>(maths::pow10(static_cast<double>(kMixExponentOffset) - steps));
}

double mixDecibels(double mixWorking) noexcept { return 12.0 - mixWorking / 10.0; }

double mixWorkingFromDecibels(double decibels) noexcept { return (12.0 - decibels) * 10.0; }

}  // namespace units
