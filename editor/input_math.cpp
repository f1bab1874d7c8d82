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
  const double v = faderValue;
  switch (type) {
    case DisplayType::OutputGain:
      formatFixed(out.text, sizeof out.text, (24000.0 - v) / 1000.0, 2, 2);
      break;
    case DisplayType::LimiterThreshold:
      formatFixed(out.text, sizeof out.text, -v / 2.0, 2, 1);
      break;
    case DisplayType::Threshold:
      formatFixed(out.text, sizeof out.text, v / -2.0, 2, 1);
      break;
    case DisplayType::Ratio: {
      formatFixed(out.text, sizeof out.text, 19.0 * v + 1.0, 2, 1);
      const std::size_t n = std::strlen(out.text);
      if (n + 5 <= sizeof out.text) std::memcpy(out.text + n, " : 1", 5);
      break;
    }
    case DisplayType::MixLevel:
      formatFixed(out.text, sizeof out.text, 12.0 - v / 10.0, 2, 1);
      break;
    case DisplayType::None:
      break;
  }
  return out;
}

float entryFaderValue(DisplayType type, const char* text) noexcept {
  char head[kEntryTextLimit + 1] = {};
  if (text) std::strncpy(head, text, kEntryTextLimit);
  // The typed number is a float, as the box's value; the rules below are
  // evaluated from it in double.
  const double x = toFloat(parseDecimal(head));
  switch (type) {
    case DisplayType::OutputGain:
      return toFloat(24000.0 - 1000.0 * x);
    case DisplayType::LimiterThreshold:
    case DisplayType::Threshold:
      // Thresholds are typed as dB below full scale, with or without the minus.
      return toFloat((x > 0.0 ? -x : x) * -2.0);
    case DisplayType::Ratio:
      return toFloat((x - 1.0) / 19.0);
    case DisplayType::MixLevel:
      return toFloat((12.0 - x) * 10.0);
    case DisplayType::None:
      break;
  }
  return 0.0f;
}

EntryCommit entryCommit(const WidgetLayout& layout, const char* text) noexcept {
  const float faderValue = clampToRange(entryFaderValue(layout.type, text), layout.min, layout.max);
  return {faderValue, sentValue(layout, faderValue)};
}
