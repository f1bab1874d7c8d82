#pragma once
// The 31 host parameters: one table of what each one is, and the pure
// arithmetic between the host's normalised scale and the working values.
#include <array>
#include <cstdint>

#include "core/units.h"

enum ParamIndex : std::int32_t {
  kHighOn = 0,
  kMidOn,
  kLowOn,
  kThrH,
  kThrM,
  kThrL,
  kRatioH,
  kRatioM,
  kRatioL,
  kZoomMaster,
  kZoomH,
  kZoomM,
  kZoomL,
  kMixH,
  kMixM,
  kMixL,
  kThrLimiter,
  kOutput,
  kOutputGainCopy,  // the spare that the editor fills with the linear output gain
  kLookAhead,
  kNormalize,
  kDither,
  kBypass,
  kFirstSpare,
  kNumParams = 31,
};

constexpr std::int32_t kNumBands = units::kNumBands;
constexpr std::int32_t kNumPrograms = 15;

// How a parameter's value is stored and converted.
enum class ParamKind : std::uint8_t {
  Float,      // passes unchanged both ways (switches 0-2, 18, LookAhead, spares)
  Threshold,  // signed 16-bit half-decibel steps, host scale 72 or 48
  Ratio,      // float k/38, always scaled by 38
  Zoom,       // signed 32-bit, host scale 20
  Mix,        // live signed 32-bit, program float, host scale 240
  Output,     // signed 32-bit thousandths of a decibel, host scale 24000
  Flag,       // signed 16-bit switch, truncated, not scaled
  Spare,      // stored, otherwise ignored; the host reads 0
};

// How the host's display text is made.
enum class TextKind : std::uint8_t { FloatSwitch, Threshold, Ratio, Zoom, Mix, Output, Dashes, FlagSwitch, None };

struct ParamInfo {
  const char* name;   // padded to ten characters, as hosts show it
  const char* label;  // unit, three characters
  ParamKind kind;
  TextKind text;
  float hostScale;    // 0 where the value passes unscaled
};

extern const std::array<ParamInfo, kNumParams> kParams;

constexpr bool isParamIndex(std::int32_t index) noexcept { return index >= 0 && index < kNumParams; }

// 0.99999 in place of exactly 1.0, so that a value the host reads back and
// returns is always taken as normalised (see scaleFromHost).
float oneBelowOne(float x) noexcept;

// The dual-scale rule: a value strictly between 0 and 1 is a normalised host
// value and is scaled (rounded to float after the product and after adding
// 0.5); anything else is already a working value.
float scaleFromHost(float value, float hostScale) noexcept;

// The normalised value of a working value, as the host reads it.
float normalisedFromWorking(float working, float hostScale) noexcept;

// Ratio working value: whole steps of 1/38.
float quantiseRatio(float value) noexcept;

// The linear output gain at which Normalize starts: +24 dB.
constexpr float kNormalizeStartGain = 15.849309921264648f;
