#include "dsp/normalizer.h"

#include <bit>
#include <cmath>

namespace dsp {

// Compare-and-swap against the block's start value, so that no lock is needed
// and no other writer's value is overwritten; relaxed ordering, as outputGain
// publishes nothing else.
bool publishOutputGain(SignalState& s, float startGain, float gain, bool lowered) noexcept {
  if (s.keepOutputGainOnce.takeIfSet()) return false;
  if (!lowered || !std::isfinite(gain) || !(gain > 0.0f)) return false;
  float expected = startGain;
  while (!s.outputGain.compareExchange(expected, gain)) {
    if (std::bit_cast<std::uint32_t>(expected) != std::bit_cast<std::uint32_t>(startGain)) return false;
  }
  return true;
}

bool takeMeterClamp(SignalState& s) noexcept { return s.meterClampOnce.exchange(0) != 0; }

}  // namespace dsp
