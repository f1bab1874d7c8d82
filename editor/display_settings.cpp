/*
 * Ties context-menu commands to the settings they set, and turns colours into registry bytes,
 * COLORREF values and back. One constant table serves command lookup, check marks and the test on
 * values read from storage, so a row added for the menu also widens what that test accepts. Getter
 * and setter both reach a setting through fieldOf, whose null answer for None leaves them nothing
 * to read or write for the Info item. The code keeps no changing state of its own: each function
 * works on its arguments and the constant tables.
 */
#include "editor/display_settings.h"

#include "resources/resource_ids.h"

// clang-format off
const std::array<MenuItem, 21> kMenuItems{{
  {IDM_NORMALIZE_0, SettingField::NormalizeTarget, 0, true},
  {IDM_NORMALIZE_001, SettingField::NormalizeTarget, 1, true},
  {IDM_NORMALIZE_005, SettingField::NormalizeTarget, 3, true},
  {IDM_NORMALIZE_009, SettingField::NormalizeTarget, 2, true},
  {IDM_COLOURS_NATURAL, SettingField::ColourScheme, 0, true},
  {IDM_COLOURS_ICY, SettingField::ColourScheme, 1, true},
  {IDM_COLOURS_CUSTOM, SettingField::ColourScheme, 2, false},
  {IDM_ZOOM_5X, SettingField::ZoomRange, 0, true},
  {IDM_ZOOM_10X, SettingField::ZoomRange, 1, true},
  {IDM_ZOOM_16X, SettingField::ZoomRange, 2, true},
  {IDM_HOLD_2S, SettingField::PeakHoldTicks, 16, true},
  {IDM_HOLD_4S, SettingField::PeakHoldTicks, 32, true},
  {IDM_HOLD_6S, SettingField::PeakHoldTicks, 48, true},
  {IDM_HOLD_8S, SettingField::PeakHoldTicks, 64, true},
  {IDM_HOLD_10S, SettingField::PeakHoldTicks, 80, true},
  {IDM_HOLD_20S, SettingField::PeakHoldTicks, 160, true},
  {IDM_HOLD_30S, SettingField::PeakHoldTicks, 240, true},
  {IDM_SPEED_SLOW, SettingField::DisplaySpeed, 1, true},
  {IDM_SPEED_NORMAL, SettingField::DisplaySpeed, 2, true},
  {IDM_SPEED_FAST, SettingField::DisplaySpeed, 3, true},
  {IDM_INFO, SettingField::None, 0, false},
}};

namespace {
struct Rgb { std::int32_t r, g, b; };
// Pens 0, 1, 2 of displays 0..3 (High, Mid, Low, master).
constexpr Rgb kNatural[kNumDisplayColours] = {
  {0, 160, 0}, {200, 220, 255}, {0, 200, 0},
  {0, 140, 0}, {200, 220, 255}, {0, 200, 0},
  {0, 120, 0}, {200, 220, 255}, {0, 200, 0},
  {0, 160, 0}, {200, 220, 255}, {200, 0, 0},
};
// Only pen 0 of each display differs from the Natural table; pens 1 and 2 are the same in both.
constexpr Rgb kIcy[kNumDisplayColours] = {
  {128, 137, 223}, {200, 220, 255}, {0, 200, 0},
  {112, 120, 195}, {200, 220, 255}, {0, 200, 0},
  {98, 105, 171}, {200, 220, 255}, {0, 200, 0},
  {128, 137, 223}, {200, 220, 255}, {200, 0, 0},
};
// clang-format on

std::int32_t* fieldOf(DisplaySettings& s, SettingField field) noexcept {
  switch (field) {
    case SettingField::NormalizeTarget:
      return &s.normalizeTarget;
    case SettingField::PeakHoldTicks:
      return &s.peakHoldTicks;
    case SettingField::ColourScheme:
      return &s.colourScheme;
    case SettingField::ZoomRange:
      return &s.zoomRange;
    case SettingField::DisplaySpeed:
      return &s.displaySpeed;
    case SettingField::None:
      break;
  }
  return nullptr;
}

std::int32_t readLe32(const std::uint8_t* p) noexcept {
  // Each byte is widened to unsigned before the shift, so a top byte of 128 or more cannot
  // overflow a signed int. Four bytes of 255 come out as -1, which decodeColours refuses.
  const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(u);
}

void writeLe32(std::uint8_t* p, std::int32_t v) noexcept {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
}  // namespace

const MenuItem* findMenuItem(std::int32_t id) noexcept {
  for (const MenuItem& item : kMenuItems)
    if (item.id == id) return &item;
  return nullptr;
}

std::int32_t settingValue(const DisplaySettings& settings, SettingField field) noexcept {
  const std::int32_t* p = fieldOf(const_cast<DisplaySettings&>(settings), field);
  return p ? *p : 0;
}

void setSettingValue(DisplaySettings& settings, SettingField field, std::int32_t value) noexcept {
  // The value goes in unchecked, so one from outside must pass acceptableSetting first.
  if (std::int32_t* p = fieldOf(settings, field)) *p = value;
}

bool menuItemChecked(const MenuItem& item, const DisplaySettings& settings) noexcept {
  // A hold of 32 ticks marks the 4 s item alone; under colour scheme 2 no colour item is marked,
  // since Custom is not checkable.
  return item.checkable && item.field != SettingField::None && settingValue(settings, item.field) == item.value;
}

bool acceptableSetting(SettingField field, std::int32_t value) noexcept {
  if (field == SettingField::None) return false;
  // Rows that carry no check mark count too, so scheme 2 is accepted; a hold of 40 matches no row
  // and is refused.
  for (const MenuItem& item : kMenuItems)
    if (item.field == field && item.value == value) return true;
  return false;
}

void encodeColours(const DisplaySettings& s, std::uint8_t (&blob)[kColourBlobSize]) noexcept {
  for (std::int32_t k = 0; k < kNumDisplayColours; ++k) {
    // Twelve bytes a colour: colour 11 starts at 132 and its blue ends at 143, the blob's last
    // byte.
    writeLe32(blob + 12 * k, s.red[k]);
    writeLe32(blob + 12 * k + 4, s.green[k]);
    writeLe32(blob + 12 * k + 8, s.blue[k]);
  }
}

bool decodeColours(DisplaySettings& s, const std::uint8_t* blob, std::uint32_t size) noexcept {
  if (blob == nullptr || size != kColourBlobSize) return false;
  // All 36 components are tested before the first is stored, so a bad one cannot leave the colours
  // half replaced.
  for (std::uint32_t i = 0; i < kColourBlobSize; i += 4) {
    const std::int32_t c = readLe32(blob + i);
    if (c < 0 || c > 255) return false;
  }
  for (std::int32_t k = 0; k < kNumDisplayColours; ++k) {
    s.red[k] = readLe32(blob + 12 * k);
    s.green[k] = readLe32(blob + 12 * k + 4);
    s.blue[k] = readLe32(blob + 12 * k + 8);
  }
  return true;
}

void applyColourScheme(DisplaySettings& s) noexcept {
  const Rgb* table = s.colourScheme == 0 ? kNatural : s.colourScheme == 1 ? kIcy : nullptr;
  if (!table) return;
  for (std::int32_t k = 0; k < kNumDisplayColours; ++k) {
    s.red[k] = table[k].r;
    s.green[k] = table[k].g;
    s.blue[k] = table[k].b;
  }
}

ZoomLimits zoomLimits(std::int32_t zoomRange) noexcept {
  switch (zoomRange) {
    case 0:
      return {true, 1, 10};
    case 1:
      return {true, 1, 20};
    case 2:
      return {true, 2, 32};
    default:
      return {false, 1, 20};
  }
}

std::int32_t zoomIntoRange(std::int32_t zoom, std::int32_t zoomRange) noexcept {
  const ZoomLimits limits = zoomLimits(zoomRange);
  if (!limits.valid) return zoom;
  // Range 2 only raises: 1 becomes 2. Ranges 0 and 1 only lower: under range 0 a zoom of 15
  // becomes 10.
  if (zoomRange == 2) return zoom < 2 ? 2 : zoom;
  return zoom > limits.max ? limits.max : zoom;
}

std::uint32_t colourRef(const DisplaySettings& s, std::int32_t k) noexcept {
  // Without the clamp, a red of 300 would set bit 8, which belongs to green. The colour 0, 160, 0
  // gives 0xA000.
  const auto byte = [](std::int32_t c) { return static_cast<std::uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
  return byte(s.red[k]) | byte(s.green[k]) << 8 | byte(s.blue[k]) << 16;
}

void setColourFromRef(DisplaySettings& s, std::int32_t k, std::uint32_t ref) noexcept {
  // The masks drop the top byte and keep each component in 0..255, the range decodeColours
  // demands.
  s.red[k] = static_cast<std::int32_t>(ref & 0xff);
  s.green[k] = static_cast<std::int32_t>((ref >> 8) & 0xff);
  s.blue[k] = static_cast<std::int32_t>((ref >> 16) & 0xff);
}
