#pragma once
// The 31 host parameters: one table of what each one is, and the pure
// arithmetic between the host's normalised scale and the working values.
#include <array>
#include <cstdint>
#include <limits>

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

// The working values a parameter is meant to take. Nothing is clamped to it
// on the way in (a host may store any value); the editor's faders, the
// renderer's settings and the texts' inverse stay within it.
struct ParamRange {
  float min, max;
};

struct ParamInfo {
  const char* name;   // padded to ten characters, as hosts show it
  const char* label;  // unit, three characters
  ParamKind kind;
  TextKind text;    // also the rule of the number the texts show
  float hostScale;  // 0 where the value passes unscaled
  ParamRange range;
  float initial;  // the working value program 0 holds once loaded
};

namespace param_table {
constexpr const char* kDb = "dB ";
constexpr const char* kNoUnit = "   ";
constexpr const char* kDashes = "---";
constexpr const char* kSpareText = " --- ";
constexpr ParamRange kSwitch{0.0f, 1.0f};
constexpr ParamRange kAnyValue{-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
constexpr ParamInfo kSpare{kSpareText, kSpareText, ParamKind::Spare, TextKind::None, 0.0f, kAnyValue, 0.0f};
}  // namespace param_table

// clang-format off
inline constexpr std::array<ParamInfo, kNumParams> kParams = [] {
  using namespace param_table;
  return std::array<ParamInfo, kNumParams>{{
    {"High On   ", kNoUnit, ParamKind::Float, TextKind::FloatSwitch, 0.0f, kSwitch, 1.0f},
    {"Mid On    ", kNoUnit, ParamKind::Float, TextKind::FloatSwitch, 0.0f, kSwitch, 1.0f},
    {"Low On    ", kNoUnit, ParamKind::Float, TextKind::FloatSwitch, 0.0f, kSwitch, 1.0f},
    {"ThrH      ", kDb, ParamKind::Threshold, TextKind::Threshold, 72.0f, {0.0f, 72.0f}, 20.0f},
    {"ThrM      ", kDb, ParamKind::Threshold, TextKind::Threshold, 72.0f, {0.0f, 72.0f}, 20.0f},
    {"ThrL      ", kDb, ParamKind::Threshold, TextKind::Threshold, 72.0f, {0.0f, 72.0f}, 20.0f},
    {"RatioH    ", kNoUnit, ParamKind::Ratio, TextKind::Ratio, 0.0f, {0.0f, 1.0f}, static_cast<float>(4.0 / 38.0)},
    {"RatioM    ", kNoUnit, ParamKind::Ratio, TextKind::Ratio, 0.0f, {0.0f, 1.0f}, static_cast<float>(4.0 / 38.0)},
    {"RatioL    ", kNoUnit, ParamKind::Ratio, TextKind::Ratio, 0.0f, {0.0f, 1.0f}, static_cast<float>(4.0 / 38.0)},
    {"ZoomMaster", kNoUnit, ParamKind::Zoom, TextKind::Zoom, 20.0f, {0.0f, 20.0f}, 2.0f},
    {"ZoomH     ", kNoUnit, ParamKind::Zoom, TextKind::Zoom, 20.0f, {0.0f, 20.0f}, 2.0f},
    {"ZoomM     ", kNoUnit, ParamKind::Zoom, TextKind::Zoom, 20.0f, {0.0f, 20.0f}, 2.0f},
    {"ZoomL     ", kNoUnit, ParamKind::Zoom, TextKind::Zoom, 20.0f, {0.0f, 20.0f}, 2.0f},
    {"MixH      ", kDb, ParamKind::Mix, TextKind::Mix, 240.0f, {0.0f, 240.0f}, 120.0f},
    {"MixM      ", kDb, ParamKind::Mix, TextKind::Mix, 240.0f, {0.0f, 240.0f}, 120.0f},
    {"MixL      ", kDb, ParamKind::Mix, TextKind::Mix, 240.0f, {0.0f, 240.0f}, 120.0f},
    {"ThrLimiter", kDb, ParamKind::Threshold, TextKind::Threshold, 48.0f, {0.0f, 48.0f}, 9.0f},
    {"Output    ", kDb, ParamKind::Output, TextKind::Output, 24000.0f, {0.0f, 24000.0f}, 24000.0f},
    {"---       ", kDashes, ParamKind::Float, TextKind::Dashes, 0.0f, kAnyValue, 1.0f},
    {"LookAhead ", kNoUnit, ParamKind::Float, TextKind::FloatSwitch, 0.0f, kSwitch, 1.0f},
    {"Normalize ", kNoUnit, ParamKind::Flag, TextKind::FlagSwitch, 0.0f, kSwitch, 0.0f},
    {"Dither    ", kNoUnit, ParamKind::Flag, TextKind::FlagSwitch, 0.0f, kSwitch, 0.0f},
    {"Bypass    ", kNoUnit, ParamKind::Flag, TextKind::FlagSwitch, 0.0f, kSwitch, 0.0f},
    kSpare, kSpare, kSpare, kSpare, kSpare, kSpare, kSpare, kSpare,
  }};
}();
// clang-format on

// A short initialiser would leave empty rows behind: every row must be filled.
static_assert(kParams.back().name != nullptr, "31 parameter rows");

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

// The number a parameter's texts show for a working value, in the unit of its
// label (dB below full scale, ratio to 1, zoom steps, dB of mix or output
// gain), and the working value that a shown number stands for. Host text,
// value box, entry box and renderer format and read the number each in their
// own way; the number itself comes only from here. Kinds without a number
// pass the value through.
double displayNumber(TextKind rule, double working) noexcept;
double workingFromDisplay(TextKind rule, double number) noexcept;

// Ratio working value: whole steps of 1/38.
float quantiseRatio(float value) noexcept;

// The linear output gain at which Normalize starts: +24 dB.
constexpr float kNormalizeStartGain = 15.849309921264648f;
