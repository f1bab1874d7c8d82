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

// A control port stands for one parameter and shows the number its texts
// show (params' displayNumber), except Enabled: the Bypass switch with the
// sense LV2 hosts give their bypass ports, 1 processing and 0 bypassed.
struct ControlPort {
  const char* symbol;
  const char* name;
  std::int32_t param;
  std::int32_t decimals;  // enough to write every step exactly
  bool inverted;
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
struct PortRange {
  double minimum;
  double maximum;
  std::int32_t steps;
  bool toggle;
};
PortRange portRange(const ControlPort& port) noexcept;

// The port number that stands for a working value (as a program stores it).
double portFromWorking(const ControlPort& port, double working) noexcept;

// The working value a port number asks for: clamped into the parameter's
// range and rounded to the nearest step; NaN gives working value 0, as the
// DLL's conversions do.
float workingFromPort(const ControlPort& port, float value) noexcept;

}  // namespace lv2ports
