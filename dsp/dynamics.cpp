#include "dsp/dynamics.h"

#include <bit>
#include <cstdint>

#include "core/units.h"

namespace dsp {

namespace {

constexpr double kLn2 = 0.6931471805599453;
constexpr double kInvLn10 = 0.4342944819032518;
constexpr double kSqrt2 = 1.4142135623730951;

// 1 / (2k + 1), the series of atanh(s) / s in z = s^2.
constexpr double kAtanhTerm[12] = {1.0,      1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11,
                                   1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23};

}  // namespace

// x = 2^e m with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s), s = (m - 1) /
// (m + 1), |s| <= 0.1716, so z = s^2 <= 0.0295 and twelve terms leave less
// than 2^-56. The series is summed as its even and odd halves in z^2, two
// short chains instead of one long one. Every step rounds once: a few units
// in the last place in all, far inside 2^-49.
double quickLog10(double x) noexcept {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  int e = static_cast<int>(bits >> 52) - 1023;
  double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  if (m > kSqrt2) {
    m *= 0.5;
    ++e;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  const double z2 = z * z;
  double even = kAtanhTerm[10];
  double odd = kAtanhTerm[11];
  for (int k = 8; k >= 0; k -= 2) {
    even = kAtanhTerm[k] + z2 * even;
    odd = kAtanhTerm[k + 1] + z2 * odd;
  }
  const double lnM = 2.0 * s * (even + z * odd);
  return (e * kLn2 + lnM) * kInvLn10;
}

bool roundsToFloatWithin(double v, double delta) noexcept {
  const float f = static_cast<float>(v);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  if ((bits & 0x7FFFFFFFu) == 0 || (bits & 0x7F800000u) >= 0x7F000000u) return false;  // 0, huge, inf, NaN
  // The neighbours in magnitude on either side; halfway points are exact in double.
  const double centre = f;
  const double halfwayOut = (centre + static_cast<double>(std::bit_cast<float>(bits + 1))) * 0.5;
  const double halfwayIn = (centre + static_cast<double>(std::bit_cast<float>(bits - 1))) * 0.5;
  const double toOut = v > halfwayOut ? v - halfwayOut : halfwayOut - v;
  const double toIn = v > halfwayIn ? v - halfwayIn : halfwayIn - v;
  return toOut > delta && toIn > delta;
}

float bandAttackRate(double x, float target, std::int32_t m) noexcept {
  return attackReleaseRate(x, target, [m](double level) { return level * m * kReleaseDenominator; });
}

float limiterAttackRate(double x, float target, float releaseLengthLM) noexcept {
  return attackReleaseRate(x, target, [releaseLengthLM](double level) { return level * releaseLengthLM; });
}

// Asked here, in code built for every processor, not in the AVX2 file.
bool eightLanesAvailable() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

namespace {

// The slots are walked as at most two runs of falling indices so that no slot
// needs a wrap-around test.
template <class Walk>
inline void drawRampWith(Walk walk, float* gains, std::int32_t oldest, std::int32_t previous, std::int32_t length,
                         float g) noexcept {
  const float d = static_cast<float>((1.0 - g) / (length - 1));
  float v = static_cast<float>(static_cast<double>(g) + d);
  if (previous >= oldest) {
    walk(gains, previous, oldest, v, d);
  } else if (walk(gains, previous, 0, v, d)) {
    walk(gains, length - 1, oldest, v, d);
  }
}

// Taken once: the walk is chosen for every ramp.
const bool kEightLanes = eightLanesAvailable();

}  // namespace

void drawRamp(float* gains, std::int32_t oldest, std::int32_t previous, std::int32_t length, float g) noexcept {
  if (kEightLanes) {
    drawRampWith(lowerToLineEightLanes, gains, oldest, previous, length, g);
  } else {
    drawRampWith(lowerToLine, gains, oldest, previous, length, g);
  }
}

// A 1:1 ratio gives no compression whatever the threshold; with a 0 dB
// threshold that is 0 / 0, which must read as 0, not as NaN.
float compressionConstant(float ratio, float threshold) noexcept {
  const double numerator = static_cast<double>(ratio) - 1.0;
  if (numerator == 0.0) return 0.0f;
  return static_cast<float>(numerator / (1.0 - threshold));
}

CompressorSettings compressorSettings(int band, std::int16_t thresholdWorking, float ratioWorking) noexcept {
  CompressorSettings c{};
  c.threshold = units::thresholdGain(thresholdWorking);
  c.k = compressionConstant(units::ratioFromWorking(ratioWorking), c.threshold);
  c.releaseScale = kBandReleaseScale[band];
  return c;
}

ReleaseTerms releaseTerms(float sampleRate) noexcept {
  const float r5 = static_cast<float>(static_cast<double>(sampleRate) / 5.0);
  return {r5, static_cast<float>(static_cast<double>(r5) * 0.95)};
}

float limiterReleaseLength(float sampleRate) noexcept {
  return static_cast<float>(static_cast<double>(sampleRate) / kLimiterReleaseDivisor);
}

}  // namespace dsp
