#pragma once
// The widgets' arithmetic without a window: where a handle stands, what a
// press hits, which value a pointer position means, and the value-box text.
// Ratios and offsets are single precision, as the widgets store them.
#include <cstddef>
#include <cstdint>

#include "editor/layout.h"

// A value brought into [min, max]; NaN becomes min, so nothing undefined ever
// reaches a pixel computation.
float clampToRange(float value, float min, float max) noexcept;

// Handle position in pixels from the track origin:
// trunc((value - min) / (max - min) x (length - 1)), defined for any input.
std::int32_t handlePosition(float value, float min, float max, float length) noexcept;

// The track geometry a hit test needs: handle zone +-halfZone around pos
// (16 for value faders, 9 for zoom faders) and the step zone that reaches
// stepMargin pixels beyond each end of the track (15 and 9).
struct TrackGeometry {
  std::int32_t x, y, width;
  float min, max, length;
  std::int32_t halfZone, stepMargin;
};

constexpr std::int32_t kFaderHandleZone = 16;
constexpr std::int32_t kFaderStepMargin = 15;
constexpr std::int32_t kZoomHandleZone = 9;
constexpr std::int32_t kZoomStepMargin = 9;

TrackGeometry valueFaderGeometry(const WidgetLayout& layout, float min, float max) noexcept;
TrackGeometry zoomFaderGeometry(const WidgetLayout& layout, float min, float max) noexcept;

bool handleHit(const TrackGeometry& g, std::int32_t pos, std::int32_t px, std::int32_t py) noexcept;
// A press on the track outside the handle zone, where a fine step applies.
bool stepZoneHit(const TrackGeometry& g, std::int32_t pos, std::int32_t px, std::int32_t py) noexcept;
// min + (py - y) / (length - 1) x (max - min); not clamped.
float valueAtPointer(const TrackGeometry& g, std::int32_t py) noexcept;
// One step toward the pointer's value; a target equal to the value steps up.
float stepTowardTarget(float value, float target, float step) noexcept;

// The box's inner edges: its text rectangle ends and its hit area stops there.
constexpr std::int32_t kValueBoxInnerRight = kValueBoxWidth - 1;
constexpr std::int32_t kValueBoxInnerBottom = kValueBoxHeight - 1;

bool valueBoxHit(std::int32_t boxX, std::int32_t boxY, std::int32_t px, std::int32_t py) noexcept;
// Both far edges included: the hit area is one pixel wider and taller.
bool buttonHit(const WidgetLayout& layout, std::int32_t px, std::int32_t py) noexcept;

// What a value box shows. offLook selects the band-off colour; hasText is
// false for codes without a text (the box is only restored).
struct BoxText {
  char text[32];
  bool hasText;
  bool offLook;
  std::int32_t leftInset;  // the text rectangle starts this far into the box
};
BoxText valueBoxText(DisplayType type, float value, bool bandOff) noexcept;

// The parameter display rule whose number a box shows.
constexpr TextKind numberRule(DisplayType type) noexcept {
  switch (type) {
    case DisplayType::OutputGain:
      return TextKind::Output;
    case DisplayType::LimiterThreshold:
    case DisplayType::Threshold:
      return TextKind::Threshold;
    case DisplayType::MixLevel:
      return TextKind::Mix;
    case DisplayType::Ratio:
      return TextKind::Ratio;
    case DisplayType::None:
      break;
  }
  return TextKind::None;
}

// Appends " : 1" to a ratio's number when the buffer holds it.
void appendRatioSuffix(char* text, std::size_t size) noexcept;

// The working value of a float or integer parameter as a button state.
std::int32_t buttonState(float workingValue) noexcept;
