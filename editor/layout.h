#pragma once
// Where everything sits in the 654 x 431 editor window. The artwork generator
// (tools/artwork) reads these tables too, so the background is drawn around the
// same numbers the widgets use: keep each row on one line in its present form.
#include <array>
#include <cstdint>

#include "params/parameters.h"
#include "resources/resource_ids.h"

enum class WidgetKind : std::uint8_t { ValueFader, ZoomFader, ToggleButton };

// What a value fader's box shows; the numbers are the codes of the widget table.
enum class DisplayType : std::uint8_t {
  None = 0,
  OutputGain = 4,
  LimiterThreshold = 5,
  MixLevel = 10,
  Ratio = 11,
  Threshold = 12,
};

// The number of each draggable widget and of its entry box; 0 is none.
enum ControlCode : std::int32_t {
  kNoControl = 0,
  kControlZoomMaster = 4,
  kControlOutput = 5,
  kControlThrLimiter = 6,
  kControlThrH = 10,
  kControlRatioH = 11,
  kControlThrM = 12,
  kControlRatioM = 13,
  kControlThrL = 14,
  kControlRatioL = 15,
  kControlZoomH = 16,
  kControlZoomM = 17,
  kControlZoomL = 18,
  kControlMixH = 19,
  kControlMixM = 20,
  kControlMixL = 21,
};

// The widgets in the order the editor keeps them.
enum WidgetId : std::int32_t {
  kWidgetZoomMaster,
  kWidgetOutput,
  kWidgetThrLimiter,
  kWidgetThrH,
  kWidgetRatioH,
  kWidgetThrM,
  kWidgetRatioM,
  kWidgetThrL,
  kWidgetRatioL,
  kWidgetMixH,
  kWidgetMixM,
  kWidgetMixL,
  kWidgetZoomH,
  kWidgetZoomM,
  kWidgetZoomL,
  kWidgetLookAhead,
  kWidgetNormalize,
  kWidgetDither,
  kWidgetBypass,
  kWidgetHighOn,
  kWidgetMidOn,
  kWidgetLowOn,
  kNumWidgets,
};

// Faders: (x, y) is the track origin, the handle's top edge is at
// y + pos - handleHeight / 2, width x height is the handle; the box is the value
// box's top-left corner (-1 where there is none). Buttons: (x, y) is the
// top-left corner, width x height the bitmap. The step is the fine step of a
// press on the track beside the handle.
struct WidgetLayout {
  WidgetKind kind;
  const char* name;
  std::int32_t param;
  std::int32_t bitmap;
  std::int32_t x, y;
  std::int32_t boxX, boxY;
  std::int32_t width, height;
  DisplayType type;
  float min, max;
  float length;
  float step;
  std::int32_t code;
};

// A value fader or button spans its parameter's range. The band threshold
// faders stop at -6 dB: higher thresholds come only from a host and are shown
// clamped. The zoom faders start on the default zoom range, which the display
// settings replace (zoomLimits).
constexpr float paramMin(std::int32_t param) { return kParams[static_cast<std::size_t>(param)].range.min; }
constexpr float paramMax(std::int32_t param) { return kParams[static_cast<std::size_t>(param)].range.max; }
constexpr float kBandThresholdFaderMin = 12.0f;
constexpr float kZoomFaderMin = 1.0f;
constexpr float kZoomFaderMax = 20.0f;

// clang-format off
inline constexpr std::array<WidgetLayout, kNumWidgets> kWidgets{{
  {WidgetKind::ZoomFader, "ZoomMaster", kZoomMaster, IDB_ZOOM_HANDLE, 482, 162, -1, -1, 13, 21, DisplayType::None, kZoomFaderMin, kZoomFaderMax, 42.0f, 1.0f, kControlZoomMaster},
  {WidgetKind::ValueFader, "Output", kOutput, IDB_HANDLE_BLUE, 548, 271, 535, 223, 16, 34, DisplayType::OutputGain, paramMin(kOutput), paramMax(kOutput), 73.0f, 10.0f, kControlOutput},
  {WidgetKind::ValueFader, "ThrLimiter", kThrLimiter, IDB_HANDLE_RED, 498, 271, 485, 223, 16, 34, DisplayType::LimiterThreshold, paramMin(kThrLimiter), paramMax(kThrLimiter), 73.0f, 1.0f, kControlThrLimiter},
  {WidgetKind::ValueFader, "ThrH", kThrH, IDB_HANDLE_GREEN, 66, 60, 53, 13, 16, 34, DisplayType::Threshold, kBandThresholdFaderMin, paramMax(kThrH), 67.0f, 1.0f, kControlThrH},
  {WidgetKind::ValueFader, "RatioH", kRatioH, IDB_HANDLE_BLUE, 116, 60, 104, 13, 16, 34, DisplayType::Ratio, paramMin(kRatioH), paramMax(kRatioH), 67.0f, 0.03f, kControlRatioH},
  {WidgetKind::ValueFader, "ThrM", kThrM, IDB_HANDLE_GREEN, 66, 199, 53, 152, 16, 34, DisplayType::Threshold, kBandThresholdFaderMin, paramMax(kThrM), 67.0f, 1.0f, kControlThrM},
  {WidgetKind::ValueFader, "RatioM", kRatioM, IDB_HANDLE_BLUE, 116, 199, 104, 152, 16, 34, DisplayType::Ratio, paramMin(kRatioM), paramMax(kRatioM), 67.0f, 0.03f, kControlRatioM},
  {WidgetKind::ValueFader, "ThrL", kThrL, IDB_HANDLE_GREEN, 66, 338, 53, 291, 16, 34, DisplayType::Threshold, kBandThresholdFaderMin, paramMax(kThrL), 67.0f, 1.0f, kControlThrL},
  {WidgetKind::ValueFader, "RatioL", kRatioL, IDB_HANDLE_BLUE, 116, 338, 104, 291, 16, 34, DisplayType::Ratio, paramMin(kRatioL), paramMax(kRatioL), 67.0f, 0.03f, kControlRatioL},
  {WidgetKind::ValueFader, "MixH", kMixH, IDB_HANDLE_BLUE, 447, 271, 435, 223, 16, 34, DisplayType::MixLevel, paramMin(kMixH), paramMax(kMixH), 73.0f, 1.0f, kControlMixH},
  {WidgetKind::ValueFader, "MixM", kMixM, IDB_HANDLE_BLUE, 406, 271, 393, 223, 16, 34, DisplayType::MixLevel, paramMin(kMixM), paramMax(kMixM), 73.0f, 1.0f, kControlMixM},
  {WidgetKind::ValueFader, "MixL", kMixL, IDB_HANDLE_BLUE, 365, 271, 351, 223, 16, 34, DisplayType::MixLevel, paramMin(kMixL), paramMax(kMixL), 73.0f, 1.0f, kControlMixL},
  {WidgetKind::ZoomFader, "ZoomH", kZoomH, IDB_ZOOM_HANDLE, 284, 93, -1, -1, 13, 21, DisplayType::None, kZoomFaderMin, kZoomFaderMax, 42.0f, 1.0f, kControlZoomH},
  {WidgetKind::ZoomFader, "ZoomM", kZoomM, IDB_ZOOM_HANDLE, 284, 231, -1, -1, 13, 21, DisplayType::None, kZoomFaderMin, kZoomFaderMax, 42.0f, 1.0f, kControlZoomM},
  {WidgetKind::ZoomFader, "ZoomL", kZoomL, IDB_ZOOM_HANDLE, 284, 370, -1, -1, 13, 21, DisplayType::None, kZoomFaderMin, kZoomFaderMax, 42.0f, 1.0f, kControlZoomL},
  {WidgetKind::ToggleButton, "LookAhead", kLookAhead, IDB_LOOKAHEAD_LIT, 365, 392, -1, -1, 44, 21, DisplayType::None, paramMin(kLookAhead), paramMax(kLookAhead), 0.0f, 0.0f, kNoControl},
  {WidgetKind::ToggleButton, "Normalize", kNormalize, IDB_NORMALIZE_LIT, 414, 392, -1, -1, 44, 21, DisplayType::None, paramMin(kNormalize), paramMax(kNormalize), 0.0f, 0.0f, kNoControl},
  {WidgetKind::ToggleButton, "Dither", kDither, IDB_DITHER_LIT, 463, 392, -1, -1, 44, 21, DisplayType::None, paramMin(kDither), paramMax(kDither), 0.0f, 0.0f, kNoControl},
  {WidgetKind::ToggleButton, "Bypass", kBypass, IDB_BYPASS_LIT, 512, 392, -1, -1, 44, 21, DisplayType::None, paramMin(kBypass), paramMax(kBypass), 0.0f, 0.0f, kNoControl},
  {WidgetKind::ToggleButton, "High On", kHighOn, IDB_ON_LIT, 16, 32, -1, -1, 28, 13, DisplayType::None, paramMin(kHighOn), paramMax(kHighOn), 0.0f, 0.0f, kNoControl},
  {WidgetKind::ToggleButton, "Mid On", kMidOn, IDB_ON_LIT, 16, 171, -1, -1, 28, 13, DisplayType::None, paramMin(kMidOn), paramMax(kMidOn), 0.0f, 0.0f, kNoControl},
  {WidgetKind::ToggleButton, "Low On", kLowOn, IDB_ON_LIT, 16, 310, -1, -1, 28, 13, DisplayType::None, paramMin(kLowOn), paramMax(kLowOn), 0.0f, 0.0f, kNoControl},
}};
// clang-format on

// A short initialiser would leave zero rows behind: every row must be filled.
static_assert(kWidgets.back().name != nullptr && kWidgets.back().bitmap != 0, "22 widget rows");

// The order in which open creates the widgets (each draws itself once).
inline constexpr std::array<WidgetId, kNumWidgets> kWidgetCreationOrder{
    kWidgetZoomMaster, kWidgetOutput, kWidgetThrLimiter, kWidgetThrH,      kWidgetThrM,      kWidgetThrL,
    kWidgetRatioH,     kWidgetRatioM, kWidgetRatioL,     kWidgetMixH,      kWidgetMixM,      kWidgetMixL,
    kWidgetZoomH,      kWidgetZoomM,  kWidgetZoomL,      kWidgetLookAhead, kWidgetNormalize, kWidgetDither,
    kWidgetBypass,     kWidgetHighOn, kWidgetMidOn,      kWidgetLowOn};

// The band widgets, per band (0 High, 1 Mid, 2 Low): the On button and the
// three faders that its off look applies to.
struct BandWidgets {
  WidgetId on, threshold, ratio, mix;
};
inline constexpr std::array<BandWidgets, kNumBands> kBandWidgets{{
    {kWidgetHighOn, kWidgetThrH, kWidgetRatioH, kWidgetMixH},
    {kWidgetMidOn, kWidgetThrM, kWidgetRatioM, kWidgetMixM},
    {kWidgetLowOn, kWidgetThrL, kWidgetRatioL, kWidgetMixL},
}};

inline constexpr std::array<WidgetId, 4> kZoomWidgets{kWidgetZoomH, kWidgetZoomM, kWidgetZoomL, kWidgetZoomMaster};

constexpr std::int32_t kValueBoxWidth = 42;
constexpr std::int32_t kValueBoxHeight = 15;

// The hidden numeric entry boxes, each over the value box of its fader.
struct EntryBoxLayout {
  WidgetId widget;
  std::int32_t x, y;
};
constexpr std::int32_t kNumEntryBoxes = 11;
constexpr std::int32_t kEntryBoxWidth = kValueBoxWidth;
constexpr std::int32_t kEntryBoxHeight = kValueBoxHeight;
constexpr EntryBoxLayout entryBoxOver(WidgetId id, std::int32_t x) {
  return {id, x, kWidgets[static_cast<std::size_t>(id)].boxY};
}
constexpr EntryBoxLayout entryBoxOver(WidgetId id) {
  return entryBoxOver(id, kWidgets[static_cast<std::size_t>(id)].boxX);
}
// The layout itself puts the ratio entry boxes at x 103, their value boxes at 104.
constexpr std::int32_t kRatioEntryBoxX = 103;
inline constexpr std::array<EntryBoxLayout, kNumEntryBoxes> kEntryBoxes{{
    entryBoxOver(kWidgetOutput),
    entryBoxOver(kWidgetThrLimiter),
    entryBoxOver(kWidgetThrH),
    entryBoxOver(kWidgetRatioH, kRatioEntryBoxX),
    entryBoxOver(kWidgetThrM),
    entryBoxOver(kWidgetRatioM, kRatioEntryBoxX),
    entryBoxOver(kWidgetThrL),
    entryBoxOver(kWidgetRatioL, kRatioEntryBoxX),
    entryBoxOver(kWidgetMixL),
    entryBoxOver(kWidgetMixM),
    entryBoxOver(kWidgetMixH),
}};
static_assert(kEntryBoxes.back().x != 0, "11 entry box rows");

struct PixelRect {
  std::int32_t x, y, width, height;
};

constexpr std::int32_t kNumDisplays = 4;  // 0 High, 1 Mid, 2 Low, 3 master
constexpr std::int32_t kMasterDisplay = 3;

// Fixed screen areas that the refresh copies from the memory surfaces, by
// display index.
// clang-format off
inline constexpr std::array<PixelRect, kNumDisplays> kWaveDisplayAreas{{
  {156, 14, 122, 128},
  {156, 152, 122, 128},
  {156, 289, 122, 128},
  {352, 82, 122, 128},
}};
inline constexpr std::array<PixelRect, kNumDisplays> kGainReductionStrips{{
  {307, 15, 13, 125},
  {307, 153, 13, 125},
  {307, 291, 13, 125},
  {505, 84, 13, 125},
}};
inline constexpr std::array<PixelRect, 1> kOutputMeterArea{{
  {604, 80, 31, 289},
}};
inline constexpr std::array<PixelRect, 1> kRmsBox{{
  {535, 182, 42, 15},
}};
// Regions of the background that answer a press (inclusive pixel ranges made
// into rectangles): band labels Low, Mid, High above the mix faders, the label
// Mix below them, and the title line.
inline constexpr std::array<PixelRect, 5> kLabelRegions{{
  {361, 243, 20, 10},
  {405, 243, 17, 10},
  {445, 243, 23, 10},
  {405, 362, 17, 9},
  {344, 39, 228, 9},
}};
// clang-format on

// The unlit gain-reduction strip that every display surface starts from.
inline constexpr PixelRect kUnlitGainReductionSource = kGainReductionStrips[kMasterDisplay];

// Memory surfaces: trace and mask 123 x 128 (one hidden column at the right),
// display 122 + 14 wide so the meter strip sits beside the wave at x = 122.
constexpr std::int32_t kTraceWidth = 123;
constexpr std::int32_t kTraceHeight = 128;
constexpr std::int32_t kWaveWidth = 122;
constexpr std::int32_t kDisplaySurfaceWidth = 136;
constexpr std::int32_t kDisplaySurfaceHeight = 289;
constexpr std::int32_t kGainReductionStripHeight = kGainReductionStrips[0].height;
constexpr std::int32_t kOutputMeterWidth = 32;
constexpr std::int32_t kOutputMeterHeight = kOutputMeterArea[0].height;

// Meter scales: gain reduction 31 pixels per 3 dB from 0 at the strip's top;
// output 32 pixels per 3 dB from +6 dB at the top, 0 dBFS 64 pixels down.
constexpr std::int32_t kGainReductionPixelsPer3Db = 31;
constexpr std::int32_t kOutputPixelsPer3Db = 32;
constexpr std::int32_t kOutputScaleTopDb = 6;
constexpr std::int32_t kOutputScaleBottomDb = -21;

// The shared bitmaps, in the order the editor keeps their handles.
enum BitmapSlot : std::int32_t {
  kBitmapBackground,
  kBitmapOutputMeterLit,
  kBitmapGainReductionLit,
  kBitmapHandleRed,
  kBitmapHandleBlue,
  kBitmapHandleGreen,
  kBitmapZoomHandle,
  kBitmapLookAheadLit,
  kBitmapNormalizeLit,
  kBitmapDitherLit,
  kBitmapBypassLit,
  kBitmapOnLit,
  kBitmapGlare,
  kNumBitmaps,
};
inline constexpr std::array<std::int32_t, kNumBitmaps> kBitmapIds{
    IDB_BACKGROUND,   IDB_OUTPUT_METER_LIT, IDB_GR_METER_LIT,  IDB_HANDLE_RED,    IDB_HANDLE_BLUE,
    IDB_HANDLE_GREEN, IDB_ZOOM_HANDLE,      IDB_LOOKAHEAD_LIT, IDB_NORMALIZE_LIT, IDB_DITHER_LIT,
    IDB_BYPASS_LIT,   IDB_ON_LIT,           IDB_GLARE};

// The slot of a bitmap id, or -1.
constexpr std::int32_t bitmapSlot(std::int32_t id) {
  for (std::int32_t i = 0; i < kNumBitmaps; ++i)
    if (kBitmapIds[static_cast<std::size_t>(i)] == id) return i;
  return -1;
}

// Timers: the id is the display speed that it drives.
struct RefreshTimer {
  std::int32_t id;
  std::uint32_t periodMs;
};
inline constexpr std::array<RefreshTimer, 3> kRefreshTimers{{{1, 166}, {2, 125}, {3, 100}}};

// The refresh message that the timer procedure posts (WM_USER + 5).
constexpr std::uint32_t kRefreshMessage = 0x0400 + 5;
