#include "params/parameters.h"

#include "core/convert.h"

// Intermediate values are stored as single-precision floats wherever they are
// named; pow10 and log10 are evaluated in double and their results stored as
// floats, so every build rounds at the same steps.

float oneBelowOne(float x) noexcept { return x == 1.0f ? 0.99999f : x; }

float scaleFromHost(float value, float hostScale) noexcept {
  if (!(value > 0.0f && value < 1.0f)) return value;
  float scaled = value * hostScale;
  scaled = scaled + 0.5f;
  return scaled;
}

float normalisedFromWorking(float working, float hostScale) noexcept {
  return oneBelowOne(static_cast<float>(static_cast<double>(working) / hostScale));
}

float quantiseRatio(float value) noexcept {
  // Evaluated at full precision before truncation; the step count is kept
  // wide so that a huge value saturates instead of wrapping.
  const std::int64_t steps = std::int64_t{truncateToInt32(static_cast<double>(value) * 38.0 + 2.5)} - 2;
  return static_cast<float>(static_cast<double>(steps) / 38.0);
}

double displayNumber(TextKind rule, double working) noexcept {
  switch (rule) {
    case TextKind::Threshold:
      return units::thresholdDecibels(working);
    case TextKind::Ratio:
      return units::ratioDisplay(working);
    case TextKind::Mix:
      return units::mixDecibels(working);
    case TextKind::Output:
      return units::outputDecibels(working);
    default:
      return working;
  }
}

double workingFromDisplay(TextKind rule, double number) noexcept {
  switch (rule) {
    case TextKind::Threshold:
      return units::thresholdWorkingFromDecibels(number);
    case TextKind::Ratio:
      return units::ratioWorkingFromDisplay(number);
    case TextKind::Mix:
      return units::mixWorkingFromDecibels(number);
    case TextKind::Output:
      return units::outputWorkingFromDecibels(number);
    default:
      return number;
  }
}
