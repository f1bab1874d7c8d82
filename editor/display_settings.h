#pragma once
// The editor-wide display options that outlive an instance (kept per user in
// the registry), their fixed colour schemes, and the context-menu items that
// set them. Pure data and arithmetic: the registry and the menu handles are in
// display_settings_win32.cpp.
#include <array>
#include <cstdint>

constexpr std::int32_t kNumDisplayColours = 12;  // colour 3d + p: display d, pen p

struct DisplaySettings {
  std::int32_t normalizeTarget = 0;
  std::int32_t peakHoldTicks = 32;
  std::int32_t colourScheme = 1;
  std::int32_t red[kNumDisplayColours] = {0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 200};
  std::int32_t green[kNumDisplayColours] = {160, 220, 200, 160, 220, 200, 160, 220, 200, 160, 220, 0};
  std::int32_t blue[kNumDisplayColours] = {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0};
  std::int32_t zoomRange = 1;
  std::int32_t displaySpeed = 2;
};

enum class SettingField : std::uint8_t { NormalizeTarget, PeakHoldTicks, ColourScheme, ZoomRange, DisplaySpeed, None };

// One item of the context menu: its command and the value it gives its field.
struct MenuItem {
  std::int32_t id;
  SettingField field;
  std::int32_t value;
  bool checkable;  // "Custom" and "Info" never carry a check mark
};
extern const std::array<MenuItem, 21> kMenuItems;

// The item of a command id, or null.
const MenuItem* findMenuItem(std::int32_t id) noexcept;
std::int32_t settingValue(const DisplaySettings& settings, SettingField field) noexcept;
void setSettingValue(DisplaySettings& settings, SettingField field, std::int32_t value) noexcept;
// Whether an item carries the check mark under these settings.
bool menuItemChecked(const MenuItem& item, const DisplaySettings& settings) noexcept;
// Whether a value belongs to its field's set: the menu's values. Stored values
// outside it are ignored when the settings are read, because a hold of 0
// ticks would divide by zero and a speed outside 1..3 stops the displays.
bool acceptableSetting(SettingField field, std::int32_t value) noexcept;

// The registry layout of the colours: 36 little-endian 32-bit integers,
// red, green, blue of colour 0, then of colour 1, and so on.
constexpr std::uint32_t kColourBlobSize = 144;
void encodeColours(const DisplaySettings& settings, std::uint8_t (&blob)[kColourBlobSize]) noexcept;
// Takes the blob only when it has the full size and every component lies in
// 0..255; otherwise the colours stay as they are and the answer is false.
bool decodeColours(DisplaySettings& settings, const std::uint8_t* blob, std::uint32_t size) noexcept;

// Natural (0) and Icy (1) replace the colours; Custom (2) and anything else
// keep them.
void applyColourScheme(DisplaySettings& settings) noexcept;

// The zoom faders' range for a zoomRange; valid is false outside 0..2.
struct ZoomLimits {
  bool valid;
  std::int32_t min, max;
};
ZoomLimits zoomLimits(std::int32_t zoomRange) noexcept;
// A zoom working value brought into the range: lowered to the maximum for
// ranges 0 and 1, raised to 2 for range 2.
std::int32_t zoomIntoRange(std::int32_t zoom, std::int32_t zoomRange) noexcept;

// COLORREF layout: red in the low byte, then green, then blue.
std::uint32_t colourRef(const DisplaySettings& settings, std::int32_t k) noexcept;
void setColourFromRef(DisplaySettings& settings, std::int32_t k, std::uint32_t ref) noexcept;
