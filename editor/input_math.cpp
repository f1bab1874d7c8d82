#include "editor/input_math.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/maths.h"
#include "editor/widget_math.h"
#include "core/convert.h"
#include "core/number_text.h"

namespace {
// A double as the nearest float; beyond the float range it saturates to an
// infinity instead of leaving the conversion undefined.
float toFloat(double value) noexcept {
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

constexpr std::uint32_t kLeftButton = 0x0001;  // MK_LBUTTON of the key-state word
}  // namespace

float buttonPressValue(ButtonRule rule, std::int32_t state) noexcept {
  if (rule == ButtonRule::ZeroToOne) return state == 0 ? 1.0f : 0.0f;
  return toFloat(1.0 - static_cast<double>(state));
}

bool regionHit(const PixelRect& area, std::int32_t px, std::int32_t py) noexcept {
  return px >= area.x && px < area.x + area.width && py >= area.y && py < area.y + area.height;
}

float sentValue(const WidgetLayout& layout, float widgetValue) noexcept {
  if (layout.type == DisplayType::Ratio) return widgetValue;
  return static_cast<float>(truncateToInt32(widgetValue));
}

bool moveDrags(std::uint32_t keyState) noexcept { return keyState == kLeftButton; }

std::int32_t entryBoxSlot(WidgetId widget) noexcept {
  for (std::size_t i = 0; i < kEntryBoxes.size(); ++i)
    if (kEntryBoxes[i].widget == widget) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t entryEnablingParam(WidgetId widget) noexcept {
  for (const BandWidgets& band : kBandWidgets)
    if (widget == band.threshold || widget == band.ratio || widget == band.mix)
      return kWidgets[static_cast<std::size_t>(band.on)].param;
  return -1;
}

EntryText entryOpeningText(DisplayType type, float faderValue) noexcept {
  EntryText out{};
  if (type == DisplayType::None) return out;
  const int precision = type == DisplayType::OutputGain ? 2 : 1;
  formatFixed(out.text, sizeof out.text, displayNumber(numberRule(type), faderValue), 2, precision);
  if (type == DisplayType::Ratio) appendRatioSuffix(out.text, sizeof out.text);
  return out;
}

float entryFaderValue(DisplayType type, const char* text) noexcept {
  if (type == DisplayType::None) return 0.0f;
  char head[kEntryTextLimit + 1] = {};
  if (text) std::strncpy(head, text, kEntryTextLimit);
  // The typed number is a float, as the box's value; the rules below are
  // evaluated from it in double.
  double number = toFloat(parseDecimal(head));
  // Thresholds are typed as dB below full scale, with or without the minus.
  const TextKind rule = numberRule(type);
  if (rule == TextKind::Threshold && number > 0.0) number = -number;
  return toFloat(workingFromDisplay(rule, number));
}

EntryCommit entryCommit(const WidgetLayout& layout, const char* text) noexcept {
  const float faderValue = clampToRange(entryFaderValue(layout.type, text), layout.min, layout.max);
  return {faderValue, sentValue(layout, faderValue)};
}
