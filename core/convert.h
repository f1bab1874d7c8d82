#pragma once
// Float-to-integer conversions of working values. They truncate toward zero
// like a C cast, but are defined for every input: NaN gives 0 and anything
// beyond a field's range saturates at its limits, so a host that sends 1e30
// or infinity gets a stored extreme instead of undefined behaviour.
#include <cstdint>
#include <limits>

template <class Int>
constexpr Int truncateTo(double value) noexcept {
  if (value != value) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (value <= lo) return std::numeric_limits<Int>::min();
  if (value >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

constexpr std::int16_t truncateToInt16(double value) noexcept { return truncateTo<std::int16_t>(value); }
constexpr std::int32_t truncateToInt32(double value) noexcept { return truncateTo<std::int32_t>(value); }

// The reading of a float switch: on when its magnitude is at least 1, which
// is what truncation toward zero gives for ordinary values; NaN is off.
constexpr bool switchIsOn(float value) noexcept { return value >= 1.0f || value <= -1.0f; }
