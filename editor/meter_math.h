#pragma once
// The arithmetic of the refresh tick: from the published capture values to
// meter depths, output levels, peak-hold positions, wave history values and
// threshold rows. Every conversion to an integer is defined for any float
// (NaN, infinities, 1e30) and any zoom, so whatever a host or the audio
// thread leaves in the effect becomes a pixel inside its surface.
#include <cstdint>

#include "editor/layout.h"

constexpr std::int32_t kMaxGainReductionDepth = kGainReductionStripHeight - 1;
constexpr std::int32_t kOutputLevelOffset = 32;  // level -32 is 0 lit pixels
constexpr std::int32_t kMaxOutputLevel = 256;
constexpr std::int32_t kNormalizedOutputLevel = 192;
constexpr std::int32_t kGainReductionHoldOffset = 13;
constexpr std::int32_t kOutputHoldBase = 302;
constexpr std::int32_t kOutputHoldRedBelow = 77;  // a held level above 0 dBFS

// One display's eight capture values as the refresh read them.
struct CaptureValues {
  float maxLeft, minLeft, maxRight, minRight;
  float gainAtMaxLeft, gainAtMinLeft, gainAtMaxRight, gainAtMinRight;
};

// What one display shows of its captures: per channel (0 left, 1 right) the
// raw and output peak of the extreme of larger magnitude, the channel shown
// on the gain-reduction meter, and that channel's wave history values
// (sample x 32768, truncated and saturated).
struct DisplayPeaks {
  float rawPeak[2];
  float outputPeak[2];
  std::int32_t shownChannel;
  std::int32_t inMax, inMin, outMax, outMin;
};
DisplayPeaks displayPeaks(const CaptureValues& c) noexcept;

// A sample value as the wave history keeps it: trunc(value x 32768),
// saturating at the int32 limits, NaN as 0.
std::int32_t historyValue(double value) noexcept;

// Gain-reduction depth in pixels, 0..124: 426.6666 x log10(raw / output),
// truncated, times 0.4864, truncated. 0 when the output peak is 0 or the
// ratio is undefined.
std::int32_t gainReductionDepth(float rawPeak, float outputPeak) noexcept;

// Output meter level before the +32 offset, -32..256, from an output peak and
// the output gain G: 213.33333 x log10(peak x G x 32768) - 769.299, truncated.
// A zero, negative or undefined product gives -32. With Normalize on, or when
// the one-shot clamp is set (it is then cleared), at most 192.
std::int32_t outputMeterLevel(float peak, float outputGain, bool normalizeOn, bool& clampOnce) noexcept;

// Meter ballistics: rises at once; otherwise falls by half the difference
// (truncated) plus one; never below 0, and 0 while bypassed.
std::int32_t meterBallistics(std::int32_t level, std::int32_t target, bool bypass) noexcept;

// Gain-reduction peak hold for one meter of level L (hold position L + 13).
// Returns the row of the hold line inside the strip, or -1 when none is drawn.
std::int32_t gainReductionHold(std::int32_t& holdPos, std::uint8_t& holdCount, std::int32_t level,
                               std::int32_t peakHoldTicks) noexcept;

// The output meter's two hold markers with their shared tick counter.
struct OutputHoldLine {
  std::int32_t y;  // row in the meter surface, or -1 when none is drawn
  bool red;
};
struct OutputHoldLines {
  OutputHoldLine channel[2];
};
OutputHoldLines outputHolds(std::int32_t (&holdPos)[2], std::uint8_t& holdCount, const std::int16_t (&level)[2],
                            std::int32_t peakHoldTicks) noexcept;

// Rows of the restored (unlit) parts: the gain-reduction strip below a bar of
// L rows, and the output meter above the lower of the two columns.
std::int32_t unlitGainReductionRows(std::int32_t level) noexcept;
std::int32_t unlitOutputRows(std::int32_t lowerLevel) noexcept;

// The threshold lines of a wave display: t = trunc(thr x 32 x z - 1), lines
// at rows 63 - t and 64 + t when t <= 63. A t below -1 (zero or negative
// zoom or threshold) is taken as -1, the two middle rows.
struct ThresholdLines {
  bool shown;
  std::int32_t upperY, lowerY;
};
ThresholdLines thresholdLines(float threshold, std::int32_t zoom) noexcept;

// Whether a display shows its traces: for a band its On working value
// truncated to an integer, for the master always; nothing while bypassed.
bool displayShown(std::int32_t display, float bandOnWorking, bool bypass) noexcept;
