#pragma once
// The ports of the LV2 plug-in: one table of control inputs, each standing for
// one user-facing parameter in the units its fader shows, and the meters and
// latency it reports. The plug-in and the Turtle generator both read it, so
// the bundle's description cannot drift from what the code does.
#include <array>
#include <cstdint>

#include "params/parameters.h"

namespace lv2ports {

constexpr const char* kPluginUri = "urn:orvalis:lv2:orvalis";
constexpr const char* kPresetUriPrefix = "urn:orvalis:lv2:orvalis:preset:";

// How a control port's number relates to its parameter's working value.
enum class ControlKind : std::uint8_t {
  Switch,     // toggle, on is working value 1
  Threshold,  // decibels, working value -2 x dB (half-decibel steps)
  Ratio,      // x:1, working value (x - 1) / 19 in steps of 1/38
  Mix,        // decibels, working value (12 - dB) x 10
  Output,     // decibels, working value 24000 - 1000 x dB
  Enabled,    // toggle with the inverted sense of Bypass
};

struct ControlPort {
  const char* symbol;
  const char* name;
  std::int32_t param;
  ControlKind kind;
};

constexpr std::int32_t kNumControls = 18;
extern const std::array<ControlPort, kNumControls> kControls;

enum class MeterKind : std::uint8_t { GainReduction, Peak };

struct MeterPort {
  const char* symbol;
  const char* name;
  MeterKind kind;
  std::int32_t section;  // dsp section for reductions, channel for peaks
};

constexpr std::int32_t kNumMeters = 6;
extern const std::array<MeterPort, kNumMeters> kMeters;

// The port indices: audio first, then controls, meters and the latency.
constexpr std::uint32_t kAudioIn = 0;   // left, right
constexpr std::uint32_t kAudioOut = 2;  // left, right
constexpr std::uint32_t kFirstControl = 4;
constexpr std::uint32_t kFirstMeter = kFirstControl + kNumControls;
constexpr std::uint32_t kLatencyPort = kFirstMeter + kNumMeters;
constexpr std::uint32_t kNumPorts = kLatencyPort + 1;

// What the meters can show; a reading beyond is shown at the nearer end.
constexpr float kMeterFloorDb = -120.0f;
constexpr float kPeakCeilingDb = 48.0f;

// A control port's range in its own units, with the number of values a
// host's fader should offer.
struct DisplayRange {
  double minimum;
  double maximum;
  std::int32_t steps;
  std::int32_t decimals;  // enough to write every step exactly
  bool toggle;
};
DisplayRange displayRange(const ControlPort& port) noexcept;

// The port number that stands for a working value (as a program stores it).
double displayFromWorking(const ControlPort& port, double working) noexcept;

// The working value a port number asks for: clamped into the range, rounded
// to the nearest step; NaN gives working value 0 as the DLL's conversions do.
float workingFromDisplay(const ControlPort& port, float value) noexcept;

// The control port of a parameter, or -1 for parameters no port stands for.
std::int32_t controlOfParam(std::int32_t param) noexcept;

}  // namespace lv2ports
