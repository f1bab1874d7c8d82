/*
 * Converts between widget values and pixels, tests pointer positions and builds value-box texts,
 * with no window and no stored state. handlePosition turns a value into a pixel offset and
 * valueAtPointer goes the other way. The latter does not limit its result, so a caller passes it
 * through clampToRange before storing it.
 */
#include "editor/widget_math.h"

#include <cstring>

#include "core/convert.h"
#include "core/number_text.h"

float clampToRange(float value, float min, float max) noexcept {
  if (!(value >= min)) return min;  // also NaN
  if (value > max) return max;
  return value;
}

// The last pixel of a track is length - 1, hence the subtraction: for a range of 0 to 1 and a
// length of 101, the value 0.5 gives 0.5 x 100 = 50.
std::int32_t handlePosition(float value, float min, float max, float length) noexcept {
  const float ratio = (value - min) / (max - min);
  const float pixels = ratio * (length - 1.0f);
  return truncateToInt32(pixels);
}

// The values follow the field order of TrackGeometry, where min, max and length stand between
// width and the two zones.
TrackGeometry valueFaderGeometry(const WidgetLayout& layout, float min, float max) noexcept {
  return {layout.x, layout.y, layout.width, min, max, layout.length, kFaderHandleZone, kFaderStepMargin};
}

TrackGeometry zoomFaderGeometry(const WidgetLayout& layout, float min, float max) noexcept {
  return {layout.x, layout.y, layout.width, min, max, layout.length, kZoomHandleZone, kZoomStepMargin};
}

// The differences are taken in 64 bits so that extreme coordinates cannot overflow. Both vertical
// ends count: with pos 50 and a half zone of 16, rows 34 to 66 hit, which is 33 rows.
bool handleHit(const TrackGeometry& g, std::int32_t pos, std::int32_t px, std::int32_t py) noexcept {
  const std::int64_t dx = static_cast<std::int64_t>(px) - g.x;
  const std::int64_t dy = static_cast<std::int64_t>(py) - g.y;
  return dy >= pos - g.halfZone && dy <= pos + g.halfZone && dx >= 0 && dx < g.width;
}

bool stepZoneHit(const TrackGeometry& g, std::int32_t pos, std::int32_t px, std::int32_t py) noexcept {
  const std::int64_t dx = static_cast<std::int64_t>(px) - g.x;
  const std::int64_t dy = static_cast<std::int64_t>(py) - g.y;
  // The exact opposite of the vertical test in handleHit, so one press cannot hit both zones. With
  // pos 50, half zone 16, length 101 and margin 15, the step rows are -15 to 33 and 67 to 115.
  const bool outsideHandle = dy < pos - g.halfZone || dy > pos + g.halfZone;
  const float fdy = static_cast<float>(dy);
  return outsideHandle && dy >= -g.stepMargin && fdy < g.length + static_cast<float>(g.stepMargin) && dx >= 0 &&
         dx < g.width;
}

// For a range of -20 to 0 and a length of 101, a pointer 25 pixels down gives -20 + 0.25 x 20 =
// -15.
float valueAtPointer(const TrackGeometry& g, std::int32_t py) noexcept {
  const float dy = static_cast<float>(static_cast<std::int64_t>(py) - g.y);
  const float fraction = dy / (g.length - 1.0f);
  return g.min + fraction * (g.max - g.min);
}

// The step is not shortened near the target: from 1.0 toward 1.1 with a step of 0.25 the result is
// 1.25.
float stepTowardTarget(float value, float target, float step) noexcept {
  return (target - value < 0.0f) ? value - step : value + step;
}

bool valueBoxHit(std::int32_t boxX, std::int32_t boxY, std::int32_t px, std::int32_t py) noexcept {
  return py >= boxY && py <= boxY + kValueBoxInnerBottom && px >= boxX && px < boxX + kValueBoxInnerRight;
}

bool buttonHit(const WidgetLayout& layout, std::int32_t px, std::int32_t py) noexcept {
  const std::int64_t dx = static_cast<std::int64_t>(px) - layout.x;
  const std::int64_t dy = static_cast<std::int64_t>(py) - layout.y;
  return dx >= 0 && dx <= layout.width && dy >= 0 && dy <= layout.height;
}

namespace {
// The off-look colour is given to the text only where the box keeps its number.
void format(BoxText& box, double number, int precision) {
  formatFixed(box.text, sizeof box.text, number, 2, precision);
  box.hasText = true;
}
}  // namespace

void appendRatioSuffix(char* text, std::size_t size) noexcept {
  // Four characters and the terminator make five bytes. If they do not fit, the text stays without
  // the suffix.
  const std::size_t n = std::strlen(text);
  if (n + 5 <= size) std::memcpy(text + n, " : 1", 5);
}

BoxText valueBoxText(DisplayType type, float value, bool bandOff) noexcept {
  // Starts with empty text and both flags false, which is what DisplayType::None returns.
  BoxText box{};
  box.leftInset = 1;
  const double number = displayNumber(numberRule(type), static_cast<double>(value));
  switch (type) {
    case DisplayType::OutputGain:
      format(box, number, 2);
      box.leftInset = 2;
      break;
    case DisplayType::LimiterThreshold:
      format(box, number, 1);
      break;
    case DisplayType::MixLevel:
      if (bandOff) {
        std::memcpy(box.text, "OFF", 4);
        box.hasText = true;
        box.offLook = true;
      } else {
        format(box, number, 1);
      }
      break;
    case DisplayType::Ratio: {
      // The box rounds to the nearest half (the ratio's own steps are 1/38
      // of the working range, half a unit each): single precision, rounded
      // by adding 2.5 before the truncation.
      const float product = 38.0f * value;
      // The 2.5 is 0.5 for rounding plus two half units that make the scale start at 1. A value of
      // 0 gives 2 steps, or 1.0; 0.5 gives 21.5, cut to 21, or 10.5; 1 gives 40 steps, or 20.0.
      const float sum = product + 2.5f;
      const float steps = static_cast<float>(truncateToInt32(sum));
      format(box, static_cast<double>(steps) / 2.0, 1);
      appendRatioSuffix(box.text, sizeof box.text);
      box.offLook = bandOff;
      break;
    }
    case DisplayType::Threshold:
      format(box, number, 1);
      box.offLook = bandOff;
      break;
    case DisplayType::None:
      break;
  }
  return box;
}

// The fraction is dropped, so 0.9 is state 0 and 1.0 is state 1.
std::int32_t buttonState(float workingValue) noexcept { return truncateToInt32(workingValue); }
