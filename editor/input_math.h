#pragma once
// The arithmetic of the editor's mouse and keyboard input, without a window:
// the order in which a press tests the widgets, the background regions that
// answer a press, the values sent to the effect, and the numeric entry boxes'
// texts and conversions.
#include <array>
#include <cstddef>
#include <cstdint>

#include "editor/layout.h"

// --- press and drag orders ---------------------------------------------------

// Handle grabs: the order in which one press tries the faders' handles.
inline constexpr std::array<WidgetId, 15> kGrabOrder{kWidgetZoomMaster, kWidgetOutput, kWidgetThrLimiter, kWidgetThrH,
                                                     kWidgetRatioH,     kWidgetThrM,   kWidgetRatioM,     kWidgetThrL,
                                                     kWidgetRatioL,     kWidgetZoomH,  kWidgetZoomM,      kWidgetZoomL,
                                                     kWidgetMixH,       kWidgetMixM,   kWidgetMixL};

// Fine steps on the tracks beside the handles, and the faders a move with the
// button held may drag: both by control code 10..21, 4..6.
inline constexpr std::array<WidgetId, 15> kDragOrder{kWidgetThrH,       kWidgetRatioH, kWidgetThrM,      kWidgetRatioM,
                                                     kWidgetThrL,       kWidgetRatioL, kWidgetZoomH,     kWidgetZoomM,
                                                     kWidgetZoomL,      kWidgetMixH,   kWidgetMixM,      kWidgetMixL,
                                                     kWidgetZoomMaster, kWidgetOutput, kWidgetThrLimiter};

// How a click turns a button's state into the value sent: the four global
// switches go to 1 from 0 and to 0 from anything else, the band switches to
// 1 - state.
enum class ButtonRule : std::uint8_t { ZeroToOne, OneMinus };
struct ButtonPress {
  WidgetId widget;
  ButtonRule rule;
};
inline constexpr std::array<ButtonPress, 7> kButtonOrder{{
    {kWidgetLookAhead, ButtonRule::ZeroToOne},
    {kWidgetNormalize, ButtonRule::ZeroToOne},
    {kWidgetDither, ButtonRule::ZeroToOne},
    {kWidgetBypass, ButtonRule::ZeroToOne},
    {kWidgetHighOn, ButtonRule::OneMinus},
    {kWidgetMidOn, ButtonRule::OneMinus},
    {kWidgetLowOn, ButtonRule::OneMinus},
}};

float buttonPressValue(ButtonRule rule, std::int32_t state) noexcept;

// --- regions of the background ----------------------------------------------

enum class RegionAction : std::uint8_t { ToggleBand, MixReset, Info, RestartOutputHold, RestartGainReductionHold };
struct PressRegion {
  PixelRect area;  // x .. x + width - 1, y .. y + height - 1, both ends included
  RegionAction action;
  std::int32_t target;  // the band's On parameter, or the gain-reduction display
};
// In the order a press tests them: band labels Low, Mid, High, the label Mix,
// the title line, then the meters output, High, Mid, Low, master.
// clang-format off
inline constexpr std::array<PressRegion, 10> kPressRegions{{
  {kLabelRegions[0], RegionAction::ToggleBand, kLowOn},
  {kLabelRegions[1], RegionAction::ToggleBand, kMidOn},
  {kLabelRegions[2], RegionAction::ToggleBand, kHighOn},
  {kLabelRegions[3], RegionAction::MixReset, 0},
  {kLabelRegions[4], RegionAction::Info, 0},
  {{605, 81, 30, 288}, RegionAction::RestartOutputHold, 0},
  {{308, 16, 12, 124}, RegionAction::RestartGainReductionHold, 0},
  {{308, 154, 12, 124}, RegionAction::RestartGainReductionHold, 1},
  {{308, 292, 12, 124}, RegionAction::RestartGainReductionHold, 2},
  {{506, 85, 12, 124}, RegionAction::RestartGainReductionHold, kMasterDisplay},
}};
// clang-format on

bool regionHit(const PixelRect& area, std::int32_t px, std::int32_t py) noexcept;

// The mix reset: MixL, MixM, MixH in this order, each to 0.0 dB.
inline constexpr std::array<std::int32_t, 3> kMixResetOrder{kMixL, kMixM, kMixH};
constexpr float kMixResetValue = 120.0f;

// --- values sent ------------------------------------------------------------

// What a fader sends: ratios their own float, everything else the value
// truncated to a whole number (saturating, so no widget value is undefined).
float sentValue(const WidgetLayout& layout, float widgetValue) noexcept;

// Only a move with the left button alone down drags: holding Shift, Control
// or another button stops the fader until it is released. keyState is the
// move's key-state word.
bool moveDrags(std::uint32_t keyState) noexcept;

// --- numeric entry boxes -----------------------------------------------------

// The boxes in the order every pass over them takes, control codes 5..21.
inline constexpr std::array<WidgetId, kNumEntryBoxes> kEntryOrder{
    kWidgetOutput, kWidgetThrLimiter, kWidgetThrH, kWidgetRatioH, kWidgetThrM, kWidgetRatioM,
    kWidgetThrL,   kWidgetRatioL,     kWidgetMixH, kWidgetMixM,   kWidgetMixL};

// The row of kEntryBoxes that belongs to a fader, or -1.
std::int32_t entryBoxSlot(WidgetId widget) noexcept;

// The On parameter that must be exactly 1.0 for the box to open; -1 where the
// box always opens.
std::int32_t entryEnablingParam(WidgetId widget) noexcept;

// The most the box's text that a commit reads: a 16-character buffer.
constexpr std::size_t kEntryTextLimit = 15;

struct EntryText {
  char text[24];
};
// The text a box opens with, in display units.
EntryText entryOpeningText(DisplayType type, float faderValue) noexcept;

// The fader value a typed text means, before the fader clamps it: the leading
// decimal number of the first 15 characters (0 without one), rounded to single
// precision and converted by the box's rule.
float entryFaderValue(DisplayType type, const char* text) noexcept;

// What committing a typed text does: the fader takes the text's value clamped
// to its range, and the effect is sent that fader value as a mouse change
// would send it.
struct EntryCommit {
  float faderValue;
  float sent;
};
EntryCommit entryCommit(const WidgetLayout& layout, const char* text) noexcept;
