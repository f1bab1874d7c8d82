#include "lv2/ports.h"

#include <cmath>

#include "core/convert.h"

namespace lv2ports {

const std::array<ControlPort, kNumControls> kControls = {{
    {"high_on", "High On", kHighOn, 0, false},
    {"mid_on", "Mid On", kMidOn, 0, false},
    {"low_on", "Low On", kLowOn, 0, false},
    {"thr_high", "ThrH", kThrH, 1, false},
    {"thr_mid", "ThrM", kThrM, 1, false},
    {"thr_low", "ThrL", kThrL, 1, false},
    {"ratio_high", "RatioH", kRatioH, 1, false},
    {"ratio_mid", "RatioM", kRatioM, 1, false},
    {"ratio_low", "RatioL", kRatioL, 1, false},
    {"mix_high", "MixH", kMixH, 1, false},
    {"mix_mid", "MixM", kMixM, 1, false},
    {"mix_low", "MixL", kMixL, 1, false},
    {"thr_limiter", "ThrLimiter", kThrLimiter, 1, false},
    {"output", "Output", kOutput, 3, false},
    {"lookahead", "LookAhead", kLookAhead, 0, false},
    {"normalize", "Normalize", kNormalize, 0, false},
    {"dither", "Dither", kDither, 0, false},
    {"enabled", "Enabled", kBypass, 0, true},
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

// A ratio's working value is a whole number of these; every other scaled
// parameter takes whole working values.
constexpr double kRatioStepsPerUnit = 38.0;

const ParamInfo& info(const ControlPort& port) noexcept { return kParams[port.param]; }

bool isSwitch(const ControlPort& port) noexcept {
  return info(port).text == TextKind::FloatSwitch || info(port).text == TextKind::FlagSwitch;
}

double stepsPerWorkingUnit(const ControlPort& port) noexcept {
  return info(port).kind == ParamKind::Ratio ? kRatioStepsPerUnit : 1.0;
}

// The nearest step within the parameter's range; NaN is working value 0.
double nearestStep(const ControlPort& port, double working) noexcept {
  if (working != working) return 0.0;
  const ParamRange range = info(port).range;
  const double perUnit = stepsPerWorkingUnit(port);
  const double step = std::nearbyint(working * perUnit) / perUnit;
  return step < range.min ? range.min : step > range.max ? range.max : step;
}

}  // namespace

PortRange portRange(const ControlPort& port) noexcept {
  if (isSwitch(port)) return {0.0, 1.0, 2, true};
  const ParamRange range = info(port).range;
  const double a = displayNumber(info(port).text, range.min);
  const double b = displayNumber(info(port).text, range.max);
  const auto steps = static_cast<std::int32_t>((range.max - range.min) * stepsPerWorkingUnit(port)) + 1;
  return {a < b ? a : b, a < b ? b : a, steps, false};
}

double portFromWorking(const ControlPort& port, double working) noexcept {
  if (isSwitch(port)) {
    const bool on = info(port).text == TextKind::FloatSwitch ? switchIsOn(static_cast<float>(working))
                                                             : truncateToInt16(working) != 0;
    return on != port.inverted ? 1.0 : 0.0;
  }
  // A ratio is stored quantised; its number is that of the exact step, not
  // of the float nearest it: 19 x float(27 / 38) + 1 would come out a hair
  // below 14.5.
  if (info(port).kind == ParamKind::Ratio) working = quantiseRatio(static_cast<float>(working));
  return displayNumber(info(port).text, nearestStep(port, working));
}

float workingFromPort(const ControlPort& port, float value) noexcept {
  if (isSwitch(port)) {
    // Above zero is on, as LV2 defines a toggle; NaN leaves the switch at
    // working value 0 either way round.
    if (value != value) return 0.0f;
    return (value > 0.0f) != port.inverted ? 1.0f : 0.0f;
  }
  const double step = nearestStep(port, workingFromDisplay(info(port).text, value));
  return info(port).kind == ParamKind::Ratio ? quantiseRatio(static_cast<float>(step)) : static_cast<float>(step);
}

}  // namespace lv2ports
