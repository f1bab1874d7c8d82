#pragma once
// The bit pattern of a double and back, for code that works on the
// representation itself (exact range reduction, exact decimal conversion).
#include <cstdint>
#include <cstring>

namespace floatbits {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kFracMask = (std::uint64_t{1} << 52) - 1;

inline std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline double fromBits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

}  // namespace floatbits
