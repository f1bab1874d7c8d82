#include "lv2/ports.h"

#include <cmath>

#include "core/convert.h"
#include "core/units.h"

namespace lv2ports {

const std::array<ControlPort, kNumControls> kControls = {{
    {"high_on", "High On", kHighOn, ControlKind::Switch},
    {"mid_on", "Mid On", kMidOn, ControlKind::Switch},
    {"low_on", "Low On", kLowOn, ControlKind::Switch},
    {"thr_high", "ThrH", kThrH, ControlKind::Threshold},
    {"thr_mid", "ThrM", kThrM, ControlKind::Threshold},
    {"thr_low", "ThrL", kThrL, ControlKind::Threshold},
    {"ratio_high", "RatioH", kRatioH, ControlKind::Ratio},
    {"ratio_mid", "RatioM", kRatioM, ControlKind::Ratio},
    {"ratio_low", "RatioL", kRatioL, ControlKind::Ratio},
    {"mix_high", "MixH", kMixH, ControlKind::Mix},
    {"mix_mid", "MixM", kMixM, ControlKind::Mix},
    {"mix_low", "MixL", kMixL, ControlKind::Mix},
    {"thr_limiter", "ThrLimiter", kThrLimiter, ControlKind::Threshold},
    {"output", "Output", kOutput, ControlKind::Output},
    {"lookahead", "LookAhead", kLookAhead, ControlKind::Switch},
    {"normalize", "Normalize", kNormalize, ControlKind::Switch},
    {"dither", "Dither", kDither, ControlKind::Switch},
    {"enabled", "Enabled", kBypass, ControlKind::Enabled},
}};

const std::array<MeterPort, kNumMeters> kMeters = {{
    {"gr_high", "Gain reduction High", MeterKind::GainReduction, 0},
    {"gr_mid", "Gain reduction Mid", MeterKind::GainReduction, 1},
    {"gr_low", "Gain reduction Low", MeterKind::GainReduction, 2},
    {"gr_limiter", "Gain reduction Limiter", MeterKind::GainReduction, 3},
    {"peak_left", "Output peak Left", MeterKind::Peak, 0},
    {"peak_right", "Output peak Right", MeterKind::Peak, 1},
}};

namespace {

// A ratio's working value is a whole number of these.
constexpr double kRatioStepsPerUnit = 38.0;
// The band mix in decibels is 20 x (0.6 - m / 200): +12 dB at working value 0.
constexpr double kMixTopDb = 20.0 * static_cast<double>(units::kMixExponentOffset);
constexpr double kMixWorkingPerDecibel = 10.0;
constexpr double kThresholdWorkingPerDecibel = -2.0;

// The largest working value of a scaled parameter is its host scale.
double workingTop(const ControlPort& port) noexcept { return kParams[port.param].hostScale; }

double clampedStep(double working, double top) noexcept {
  if (working != working) return 0.0;
  const double rounded = std::nearbyint(working);
  return rounded < 0.0 ? 0.0 : rounded > top ? top : rounded;
}

}  // namespace

DisplayRange displayRange(const ControlPort& port) noexcept {
  const double top = workingTop(port);
  switch (port.kind) {
    case ControlKind::Switch:
    case ControlKind::Enabled: return {0.0, 1.0, 2, 0, true};
    case ControlKind::Threshold: return {top / kThresholdWorkingPerDecibel, 0.0, static_cast<std::int32_t>(top) + 1, 1, false};
    case ControlKind::Ratio:
      return {units::ratioDisplay(0.0), units::ratioDisplay(1.0), static_cast<std::int32_t>(kRatioStepsPerUnit) + 1, 1, false};
    case ControlKind::Mix:
      return {kMixTopDb - top / kMixWorkingPerDecibel, kMixTopDb, static_cast<std::int32_t>(top) + 1, 1, false};
    case ControlKind::Output:
      return {units::outputDecibels(top), units::outputDecibels(0.0), static_cast<std::int32_t>(top) + 1, 3, false};
  }
  return {0.0, 1.0, 2, 0, false};
}

double displayFromWorking(const ControlPort& port, double working) noexcept {
  switch (port.kind) {
    case ControlKind::Switch: return switchIsOn(static_cast<float>(working)) ? 1.0 : 0.0;
    case ControlKind::Enabled: return working != 0.0 ? 0.0 : 1.0;
    case ControlKind::Threshold: return working / kThresholdWorkingPerDecibel;
    case ControlKind::Ratio: {
      // The step, not the float nearest it: 19 x (27 / 38) + 1 would come out
      // a hair below 14.5.
      const double steps = std::nearbyint(quantiseRatio(static_cast<float>(working)) * kRatioStepsPerUnit);
      return units::ratioDisplay(steps / kRatioStepsPerUnit);
    }
    case ControlKind::Mix: return kMixTopDb - working / kMixWorkingPerDecibel;
    case ControlKind::Output: return units::outputDecibels(working);
  }
  return 0.0;
}

float workingFromDisplay(const ControlPort& port, float value) noexcept {
  const double v = value;
  const double top = workingTop(port);
  switch (port.kind) {
    case ControlKind::Switch: return v > 0.0 ? 1.0f : 0.0f;
    case ControlKind::Enabled: return v > 0.0 || v != v ? 0.0f : 1.0f;
    case ControlKind::Threshold: return static_cast<float>(clampedStep(v * kThresholdWorkingPerDecibel, top));
    case ControlKind::Mix: return static_cast<float>(clampedStep((kMixTopDb - v) * kMixWorkingPerDecibel, top));
    case ControlKind::Output: return static_cast<float>(clampedStep(units::outputWorkingFromDecibels(v), top));
    case ControlKind::Ratio: {
      const double steps = clampedStep(units::ratioWorkingFromDisplay(v) * kRatioStepsPerUnit, kRatioStepsPerUnit);
      return quantiseRatio(static_cast<float>(steps / kRatioStepsPerUnit));
    }
  }
  return 0.0f;
}

std::int32_t controlOfParam(std::int32_t param) noexcept {
  for (std::int32_t c = 0; c < kNumControls; ++c) {
    if (kControls[c].param == param) return c;
  }
  return -1;
}

}  // namespace lv2ports
