#pragma once
// The auto normalizer's signal side: the ceiling it holds peaks to, its step
// on each frame, the hand-back of the gain it lowered, and the one-shot meter
// clamp.
//
// It shares three values of the signal state with the control side:
// outputGain, the gain each block starts from and the one the normalizer
// lowers; keepOutputGainOnce, set where a control change of outputGain must
// outlive the block under way; and meterClampOnce, set with it so that the
// output meter's next reading is clamped once.
#include <cstdint>
#include <limits>

#include "dsp/signal_state.h"

namespace dsp {

// The level the normalizer lets peaks reach, chosen by the editor's "Auto
// Normalize to" setting. The numbering follows the menu, not the level.
inline float normalizeCeiling(std::int32_t normalizeTarget) noexcept {
  switch (normalizeTarget) {
    case 1: return 0.9988f;
    case 2: return 0.9895f;
    case 3: return 0.9941f;
    default: return 0.99995f;
  }
}

// Whether a block runs the normalizer: with Normalize on, and in the block
// that meets a gain the control side asked it to keep.
inline bool normalizerRuns(std::int16_t normalizeSwitch, bool keepOutputGain) noexcept {
  return normalizeSwitch != 0 || keepOutputGain;
}

// The normalizer on one frame: peak is the larger magnitude of the delayed,
// limited pair before gain and dither. When it would leave above the ceiling,
// the gain falls for good and the frame is scaled down to the ceiling. Only a
// finite peak may lower the gain: an infinite one would leave it at 0.
// Returns whether the gain fell.
inline bool normalizeFrame(float peak, float ceiling, float& gain, float& left, float& right) noexcept {
  const float q = peak * gain;
  if (!(q > ceiling) || q == std::numeric_limits<float>::infinity()) return false;
  const float factor = static_cast<float>(static_cast<double>(ceiling) / q);
  gain *= factor;
  left *= factor;
  right *= factor;
  return true;
}

// The output gain at the end of a block that started from startGain and ended
// at gain, lowered by the normalizer or not. Only a finite, positive gain is
// ever written, and only if outputGain still holds startGain: a parameter
// change made meanwhile wins, and so does one flagged with keepOutputGainOnce,
// which this clears. Returns whether the gain was written.
bool publishOutputGain(SignalState& s, float startGain, float gain, bool lowered) noexcept;

// Takes the one-shot meter clamp flag.
bool takeMeterClamp(SignalState& s) noexcept;

}  // namespace dsp
