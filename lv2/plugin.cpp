// The LV2 entry points. The host writes port numbers in the faders' units;
// between blocks each one that moved is turned into its working value and
// set as the DLL's host would set it, so both formats run the same effect
// on the same values.
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <new>

#include "core/maths.h"
#include "dsp/publish.h"
#include "lv2/ports.h"
#include "params/programs.h"
#include "shell/multiband_effect.h"

namespace {

using namespace lv2ports;

struct Instance {
  MultibandEffect effect{nullptr};
  const float* audioIn[2] = {};
  float* audioOut[2] = {};
  const float* control[kNumControls] = {};
  float* meter[kNumMeters] = {};
  float* latency = nullptr;
  // The working value each control port last asked for; the effect holds it
  // (or what Normalize made of it) since.
  float applied[kNumControls] = {};
};

// The controls in the order a program load sets their parameters, so that
// changes arriving together land as a program's do: with Normalize on, the
// output level follows the limiter threshold.
struct ApplyOrder {
  std::int32_t control[kNumControls];
};

ApplyOrder applyOrder() {
  ApplyOrder order{};
  std::int32_t n = 0;
  for (std::int32_t param : kProgramLoadOrder) {
    for (std::int32_t c = 0; c < kNumControls; ++c) {
      if (kControls[c].param == param) order.control[n++] = c;
    }
  }
  return order;
}
const ApplyOrder kApplyOrder = applyOrder();

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
  if (!(rate > kMinimumSampleRate && rate <= kMaximumSampleRate)) return nullptr;
  auto* instance = new (std::nothrow) Instance;
  if (!instance) return nullptr;
  if (!instance->effect.isReady()) {
    delete instance;
    return nullptr;
  }
  instance->effect.setSampleRate(static_cast<float>(rate));
  for (std::int32_t c = 0; c < kNumControls; ++c) {
    instance->applied[c] = instance->effect.live.valueAsFloat(kControls[c].param);
  }
  return instance;
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
  auto* instance = static_cast<Instance*>(handle);
  auto* samples = static_cast<float*>(data);
  if (port < kAudioOut) {
    instance->audioIn[port - kAudioIn] = samples;
  } else if (port < kFirstControl) {
    instance->audioOut[port - kAudioOut] = samples;
  } else if (port < kFirstMeter) {
    instance->control[port - kFirstControl] = samples;
  } else if (port < kLatencyPort) {
    instance->meter[port - kFirstMeter] = samples;
  } else if (port == kLatencyPort) {
    instance->latency = samples;
  }
}

void activate(LV2_Handle handle) { static_cast<Instance*>(handle)->effect.suspend(); }

void applyControls(Instance& instance) {
  for (std::int32_t c : kApplyOrder.control) {
    if (!instance.control[c]) continue;
    const float working = workingFromPort(kControls[c], *instance.control[c]);
    if (working == instance.applied[c]) continue;
    instance.applied[c] = working;
    instance.effect.setParameterBetweenBlocks(kControls[c].param, working);
  }
}

float decibels(double linear) {
  const double db = linear > 0.0 ? 20.0 * maths::log10(linear) : -INFINITY;
  return static_cast<float>(db < kMeterFloorDb ? kMeterFloorDb : db > kPeakCeilingDb ? kPeakCeilingDb : db);
}

// The extreme of larger magnitude and the gain it met, as the editor's
// meters pick it; a capture left at 0 has seen nothing.
struct Extreme {
  double level;
  double gain;
};
Extreme larger(float max, float min, float gainAtMax, float gainAtMin) {
  return max > -min ? Extreme{max, gainAtMax} : Extreme{-static_cast<double>(min), gainAtMin};
}

void writeMeters(Instance& instance) {
  SignalState& signal = instance.effect.signal;
  const float outputGain = instance.effect.lastBlockSnapshot().outputGain;
  Extreme master[2] = {};
  for (std::int32_t section = 0; section < dsp::kSections; ++section) {
    const dsp::CaptureReading c = dsp::takeCaptures(signal, section);
    const Extreme left = larger(c.maxLeft, c.minLeft, c.gainAtMaxLeft, c.gainAtMinLeft);
    const Extreme right = larger(c.maxRight, c.minRight, c.gainAtMaxRight, c.gainAtMinRight);
    if (section == dsp::kMasterSection) {
      master[0] = left;
      master[1] = right;
    }
    double deepest = 1.0;
    for (const Extreme& e : {left, right}) {
      if (e.level > 0.0 && e.gain > 0.0 && e.gain < deepest) deepest = e.gain;
    }
    for (std::int32_t m = 0; m < kNumMeters; ++m) {
      if (kMeters[m].kind == MeterKind::GainReduction && kMeters[m].section == section && instance.meter[m]) {
        *instance.meter[m] = deepest < 1.0 ? decibels(deepest) : 0.0f;
      }
    }
  }
  for (std::int32_t m = 0; m < kNumMeters; ++m) {
    if (kMeters[m].kind != MeterKind::Peak || !instance.meter[m]) continue;
    const Extreme& e = master[kMeters[m].section];
    *instance.meter[m] = decibels(e.level * e.gain * static_cast<double>(outputGain));
  }
}

void run(LV2_Handle handle, std::uint32_t frames) {
  Instance& instance = *static_cast<Instance*>(handle);
  applyControls(instance);
  if (instance.latency) {
    const BlockSettings s = instance.effect.blockSettings();
    *instance.latency = s.lookAhead == 1.0f && s.bypass == 0 ? static_cast<float>(dsp::kLookAheadLatency) : 0.0f;
  }
  float* inputs[2] = {const_cast<float*>(instance.audioIn[0]), const_cast<float*>(instance.audioIn[1])};
  float** outputs = instance.audioOut;
  if (frames == 0 || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1]) return;
  // Blocks the DLL's host could never pass are cut into ones it could.
  constexpr std::uint32_t kLargestBlock = 1u << 30;
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t n = frames - done < kLargestBlock ? frames - done : kLargestBlock;
    float* in[2] = {inputs[0] + done, inputs[1] + done};
    float* out[2] = {outputs[0] + done, outputs[1] + done};
    instance.effect.processReplacing(in, out, static_cast<std::int32_t>(n));
    done += n;
  }
  writeMeters(instance);
}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        nullptr,     cleanup,     extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
