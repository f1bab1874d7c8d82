#include "editor/meter_math.h"

#include <cstdint>
#include <limits>

#include "core/maths.h"
#include "core/convert.h"

// Named intermediates (peaks, gains) are single precision; the formulas
// around them are evaluated in double.
namespace {
// The double values of the single-precision constants the meters were tuned with.
constexpr double kDepthScale = 426.6665954589844;  // float nearest 426.6666
constexpr float kDepthToPixels = 0.4864f;
constexpr double kOutputScale = 213.3333282470703;   // float nearest 213.33333
constexpr double kOutputOffset = 769.2990112304688;  // float nearest 769.299
constexpr double kSampleScale = 32768.0;

constexpr std::int32_t clampInt(std::int64_t v, std::int32_t lo, std::int32_t hi) noexcept {
  return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
}

// Clamps in double before truncating, NaN taken as `nanValue`: std::clamp
// would let a NaN through to the conversion.
std::int32_t clampTruncate(double v, std::int32_t lo, std::int32_t hi, std::int32_t nanValue) noexcept {
  if (v != v) return nanValue;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<std::int32_t>(v);
}

struct ChannelPeak {
  float raw, output;
  float max, min, gainAtMax, gainAtMin;
};

ChannelPeak channelPeak(float max, float min, float gainAtMax, float gainAtMin) noexcept {
  ChannelPeak p{0.0f, 0.0f, max, min, gainAtMax, gainAtMin};
  // Ties, and NaN, take the minimum.
  if (max > -min) {
    p.raw = max;
    p.output = static_cast<float>(static_cast<double>(max) * gainAtMax);
  } else {
    p.raw = -min;
    p.output = static_cast<float>(-(static_cast<double>(min) * gainAtMin));
  }
  return p;
}
}  // namespace

std::int32_t historyValue(double value) noexcept { return truncateToInt32(value * kSampleScale); }

DisplayPeaks displayPeaks(const CaptureValues& c) noexcept {
  const ChannelPeak left = channelPeak(c.maxLeft, c.minLeft, c.gainAtMaxLeft, c.gainAtMinLeft);
  const ChannelPeak right = channelPeak(c.maxRight, c.minRight, c.gainAtMaxRight, c.gainAtMinRight);
  DisplayPeaks d{};
  d.rawPeak[0] = left.raw;
  d.rawPeak[1] = right.raw;
  d.outputPeak[0] = left.output;
  d.outputPeak[1] = right.output;
  d.shownChannel = left.output > right.output ? 0 : 1;
  const ChannelPeak& s = d.shownChannel == 0 ? left : right;
  d.inMax = historyValue(s.max);
  d.inMin = historyValue(s.min);
  d.outMax = historyValue(static_cast<double>(s.max) * s.gainAtMax);
  d.outMin = historyValue(static_cast<double>(s.min) * s.gainAtMin);
  return d;
}

std::int32_t gainReductionDepth(float rawPeak, float outputPeak) noexcept {
  if (outputPeak == 0.0f) return 0;
  const double ratio = static_cast<double>(rawPeak) / static_cast<double>(outputPeak);
  // Saturating: an infinite ratio is the deepest reduction, NaN none.
  const std::int32_t g = truncateToInt32(kDepthScale * maths::log10(ratio));
  const std::int64_t depth = static_cast<std::int64_t>(static_cast<double>(g) * static_cast<double>(kDepthToPixels));
  return clampInt(depth, 0, kMaxGainReductionDepth);
}

std::int32_t outputMeterLevel(float peak, float outputGain, bool normalizeOn, bool& clampOnce) noexcept {
  constexpr std::int32_t kFloor = -kOutputLevelOffset;
  std::int32_t level = kFloor;
  if (peak != 0.0f) {
    const double amplitude = static_cast<double>(peak) * static_cast<double>(outputGain) * kSampleScale;
    // log10 of a negative product is NaN and of 0 is -inf: both read as silence.
    level = clampTruncate(kOutputScale * maths::log10(amplitude) - kOutputOffset, kFloor, kMaxOutputLevel, kFloor);
  }
  if (normalizeOn && level > kNormalizedOutputLevel) level = kNormalizedOutputLevel;
  if (clampOnce) {
    if (level > kNormalizedOutputLevel) level = kNormalizedOutputLevel;
    clampOnce = false;
  }
  return level;
}

std::int32_t meterBallistics(std::int32_t level, std::int32_t target, bool bypass) noexcept {
  std::int64_t next = target > level ? target : level - ((static_cast<std::int64_t>(level) - target) / 2 + 1);
  if (next < 0 || bypass) next = 0;
  return clampInt(next, 0, std::numeric_limits<std::int16_t>::max());
}

namespace {
std::uint8_t nextHoldCount(std::uint8_t count, std::int32_t peakHoldTicks) noexcept {
  // A hold of no ticks would divide by zero; it holds for one tick instead.
  const std::int32_t ticks = peakHoldTicks < 1 ? 1 : peakHoldTicks > 256 ? 256 : peakHoldTicks;
  return static_cast<std::uint8_t>((count + 1) % ticks);
}
}  // namespace

std::int32_t gainReductionHold(std::int32_t& holdPos, std::uint8_t& holdCount, std::int32_t level,
                               std::int32_t peakHoldTicks) noexcept {
  const std::int32_t p = level + kGainReductionHoldOffset;
  if (p > holdPos) {
    holdPos = p;
    holdCount = 0;
  }
  if (holdCount == 0) holdPos = p;
  holdCount = nextHoldCount(holdCount, peakHoldTicks);
  const bool drawn =
      holdPos > kGainReductionHoldOffset && holdPos < kGainReductionHoldOffset + kGainReductionStripHeight;
  return drawn ? holdPos - kGainReductionHoldOffset : -1;
}

OutputHoldLines outputHolds(std::int32_t (&holdPos)[2], std::uint8_t& holdCount, const std::int16_t (&level)[2],
                            std::int32_t peakHoldTicks) noexcept {
  OutputHoldLines lines{};
  for (int c = 0; c < 2; ++c) {
    const std::int32_t q = kOutputHoldBase - level[c];
    if (q < holdPos[c]) {
      holdPos[c] = q;
      holdCount = 0;
    }
    if (holdCount == 0) holdPos[c] = q;
    const bool drawn = holdPos[c] > kGainReductionHoldOffset && holdPos[c] < kOutputHoldBase;
    lines.channel[c] = {drawn ? holdPos[c] - kGainReductionHoldOffset : -1, holdPos[c] < kOutputHoldRedBelow};
  }
  holdCount = nextHoldCount(holdCount, peakHoldTicks);
  return lines;
}

std::int32_t unlitGainReductionRows(std::int32_t level) noexcept {
  return clampInt(kGainReductionStripHeight - static_cast<std::int64_t>(level), 0, kGainReductionStripHeight);
}

std::int32_t unlitOutputRows(std::int32_t lowerLevel) noexcept {
  return clampInt(kOutputMeterHeight - static_cast<std::int64_t>(lowerLevel), 0, kOutputMeterHeight);
}

ThresholdLines thresholdLines(float threshold, std::int32_t zoom) noexcept {
  const double v = static_cast<double>(threshold) * 32.0 * static_cast<double>(zoom) - 1.0;
  // NaN (an infinite threshold at zoom 0) draws nothing, like a line off the display.
  // Clamped only to keep the conversion defined: from -65 down both rows lie
  // outside the 128-row display, as they would unclamped.
  const std::int32_t t = clampTruncate(v, -65, 64, 64);
  if (t > 63) return {false, 0, 0};
  return {true, 63 - t, 64 + t};
}

bool displayShown(std::int32_t display, float bandOnWorking, bool bypass) noexcept {
  if (bypass) return false;
  if (display >= kMasterDisplay) return true;
  return truncateToInt32(bandOnWorking) != 0;
}
