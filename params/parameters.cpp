#include "params/parameters.h"

#include "core/convert.h"

// Intermediate values are stored as single-precision floats wherever they are
// named; pow10 and log10 are evaluated in double and their results stored as
// floats, so every build rounds at the same steps.

namespace {
constexpr const char* kDb = "dB ";
constexpr const char* kNoUnit = "   ";
constexpr const char* kDashes = "---";
constexpr const char* kSpareText = " --- ";

constexpr ParamInfo spare{kSpareText, kSpareText, ParamKind::Spare, TextKind::None, 0.0f};
}  // namespace

const std::array<ParamInfo, kNumParams> kParams = {{
    {"High On   ", kNoUnit, ParamKind::Float, TextKind::FloatSwitch, 0.0f},
    {"Mid On    ", kNoUnit, ParamKind::Float, TextKind::FloatSwitch, 0.0f},
    {"Low On    ", kNoUnit, ParamKind::Float, TextKind::FloatSwitch, 0.0f},
    {"ThrH      ", kDb, ParamKind::Threshold, TextKind::Threshold, 72.0f},
    {"ThrM      ", kDb, ParamKind::Threshold, TextKind::Threshold, 72.0f},
    {"ThrL      ", kDb, ParamKind::Threshold, TextKind::Threshold, 72.0f},
    {"RatioH    ", kNoUnit, ParamKind::Ratio, TextKind::Ratio, 0.0f},
    {"RatioM    ", kNoUnit, ParamKind::Ratio, TextKind::Ratio, 0.0f},
    {"RatioL    ", kNoUnit, ParamKind::Ratio, TextKind::Ratio, 0.0f},
    {"ZoomMaster", kNoUnit, ParamKind::Zoom, TextKind::Zoom, 20.0f},
    {"ZoomH     ", kNoUnit, ParamKind::Zoom, TextKind::Zoom, 20.0f},
    {"ZoomM     ", kNoUnit, ParamKind::Zoom, TextKind::Zoom, 20.0f},
    {"ZoomL     ", kNoUnit, ParamKind::Zoom, TextKind::Zoom, 20.0f},
    {"MixH      ", kDb, ParamKind::Mix, TextKind::Mix, 240.0f},
    {"MixM      ", kDb, ParamKind::Mix, TextKind::Mix, 240.0f},
    {"MixL      ", kDb, ParamKind::Mix, TextKind::Mix, 240.0f},
    {"ThrLimiter", kDb, ParamKind::Threshold, TextKind::Threshold, 48.0f},
    {"Output    ", kDb, ParamKind::Output, TextKind::Output, 24000.0f},
    {"---       ", kDashes, ParamKind::Float, TextKind::Dashes, 0.0f},
    {"LookAhead ", kNoUnit, ParamKind::Float, TextKind::FloatSwitch, 0.0f},
    {"Normalize ", kNoUnit, ParamKind::Flag, TextKind::FlagSwitch, 0.0f},
    {"Dither    ", kNoUnit, ParamKind::Flag, TextKind::FlagSwitch, 0.0f},
    {"Bypass    ", kNoUnit, ParamKind::Flag, TextKind::FlagSwitch, 0.0f},
    spare, spare, spare, spare, spare, spare, spare, spare,
}};

float oneBelowOne(float x) noexcept { return x == 1.0f ? 0.99999f : x; }

float scaleFromHost(float value, float hostScale) noexcept {
  if (!(value > 0.0f && value < 1.0f)) return value;
  float scaled = value * hostScale;
  scaled = scaled + 0.5f;
  return scaled;
}

float normalisedFromWorking(float working, float hostScale) noexcept {
  return oneBelowOne(static_cast<float>(static_cast<double>(working) / hostScale));
}

float quantiseRatio(float value) noexcept {
  // Evaluated at full precision before truncation; the step count is kept
  // wide so that a huge value saturates instead of wrapping.
  const std::int64_t steps = std::int64_t{truncateToInt32(static_cast<double>(value) * 38.0 + 2.5)} - 2;
  return static_cast<float>(static_cast<double>(steps) / 38.0);
}
