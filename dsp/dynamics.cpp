#include "dsp/dynamics.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "core/maths.h"
#include "core/units.h"
#include "dsp/instruction_sets.h"

namespace dsp {

namespace {

constexpr double kInvLn10 = 0.4342944819032518;
constexpr double kLog10Of2 = 0.30102999566398120;
constexpr int kLogTableBits = 6;
constexpr int kLogTableSize = 1 << kLogTableBits;

// log10 c for the 64 points c = 1 + i / 64 the mantissa is split at, worked
// out once when the library loads by the logarithm that is good to an ulp.
struct LogTable {
  double log10Of[kLogTableSize];
  LogTable() noexcept {
    for (int i = 0; i < kLogTableSize; ++i) log10Of[i] = maths::log10(1.0 + static_cast<double>(i) / kLogTableSize);
  }
};
const LogTable kLogTable;

// x = 2^e m with m in [1, 2), and c the table point at or below m, so that
// log10 x = e log10 2 + log10 c + log10(m / c): three terms that are never
// negative, so their roundings add up without cancelling. ln(m / c) = 2
// atanh(s), s = (m - c) / (m + c) < 1/129 (m - c is exact), so z = s^2 <
// 2^-14 and four terms of the series leave less than 2^-56: a few units in
// the last place in all, far inside 2^-49. A short series keeps the attack's
// wait for its rate short. Inlined into the rates below: their wait is
// shorter still without the call.
[[gnu::always_inline]] inline double quickLog10Of(double x) noexcept {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int e = static_cast<int>(bits >> 52) - 1023;
  const std::uint64_t mantissa = bits & 0x000FFFFFFFFFFFFFull;
  const int i = static_cast<int>(mantissa >> (52 - kLogTableBits));
  const double m = std::bit_cast<double>(mantissa | 0x3FF0000000000000ull);
  const double c = std::bit_cast<double>((mantissa & (~0ull << (52 - kLogTableBits))) | 0x3FF0000000000000ull);
  const double s = (m - c) / (m + c);
  const double z = s * s;
  const double z2 = z * z;
  const double even = 1.0 + z2 * (1.0 / 5);
  const double odd = 1.0 / 3 + z2 * (1.0 / 7);
  const double lnRatio = 2.0 * s * (even + z * odd);
  return (e * kLog10Of2 + kLogTable.log10Of[i]) + lnRatio * kInvLn10;
}

}  // namespace

double quickLog10(double x) noexcept { return quickLog10Of(x); }

float bandAttackRate(double x, float target, std::int32_t m) noexcept {
  return attackReleaseRate(
      x, target, [m](double level) { return level * m * kReleaseDenominator; }, quickLog10Of);
}

float limiterAttackRate(double x, float target, float releaseLengthLM) noexcept {
  return attackReleaseRate(
      x, target, [releaseLengthLM](double level) { return level * releaseLengthLM; }, quickLog10Of);
}

namespace {

// Taken once: the walk is chosen for every ramp.
const bool kEightLanes = eightLanesAvailable();

}  // namespace

void walkRampFourLanes(GainLine& line, std::int32_t oldest, std::int32_t from, std::int32_t length, float v,
                       float d) noexcept {
  walkRampWith<FourLanes>(line, oldest, from, length, v, d);
}

void drawRamp(GainLine& line, std::int32_t oldest, std::int32_t previous, std::int32_t length, float g) noexcept {
  drawRampWalking(kEightLanes ? walkRampEightLanes : walkRampFourLanes, line, oldest, previous, length, g);
}

BandScreens bandScreensOf(const CompressorSettings (&c)[kBands]) noexcept {
  constexpr float kNever = std::numeric_limits<float>::infinity();
  return {QuadF{c[0].threshold, c[1].threshold, c[2].threshold, kNever}, QuadF{c[0].k, c[1].k, c[2].k, 1.0f},
          QuadF{c[0].attackScreen, c[1].attackScreen, c[2].attackScreen, 1.0f}};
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
  c.attackScreen = c.k >= 0.0f ? kAttackScreenMargin : std::numeric_limits<float>::quiet_NaN();
  c.screenFirst = thresholdWorking >= kScreenFirstThreshold;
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
