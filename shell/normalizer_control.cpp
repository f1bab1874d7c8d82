/*
 * Carries the output level between the signal state, the live values and the program as Normalize
 * is switched or the limiter threshold moves. A switch on only marks a restart in restart_, which
 * settle carries out later. While Normalize is on, showSettledGain compares the gain with
 * shownOutputGain_ to report a move once.
 */
#include "shell/normalizer_control.h"

#include <bit>

#include "core/convert.h"
#include "core/units.h"
#include "dsp/normalizer.h"

void NormalizerControl::switched(std::int16_t on) noexcept {
  restart_.set(on != 0 ? 1 : 0);
  if (on == 0) shownOutputGain_.set(0.0f);
}

void NormalizerControl::settle(LiveValues& live, SignalState& signal) noexcept {
  if (live.normalize.get() == 0) {
    restart_.set(0);
    return;
  }
  if (restart_.get() == 0) return;
  signal.outputGain.set(kNormalizeStartGain);
  live.output.set(units::outputWorkingFromGain(kNormalizeStartGain));
  restart_.set(0);
}

void NormalizerControl::followLimiterThreshold(float thresholdWorking, LiveValues& live, Program& program,
                                               SignalState& signal) noexcept {
  // Each unit of threshold counts 500 in the output's scale, where a lower value is louder: a
  // threshold of 9 gives kOutputUnityWorking - 4500.
  const std::int32_t e = truncateToInt32(units::kOutputUnityWorking - 500.0 * static_cast<double>(thresholdWorking));
  live.output.set(e);
  program.output.set(e);
  const float gain = units::outputGainFromWorking(e) * dsp::normalizeCeiling(signal.normalizeTarget.get());
  signal.outputGain.set(gain);
  // Converted back from the gain, so that the stored output value includes the ceiling just
  // multiplied in.
  const std::int32_t followed = units::outputWorkingFromGain(gain);
  live.output.set(followed);
  program.output.set(followed);
  signal.keepOutputGainOnce.set(1);
  signal.meterClampOnce.set(1);
}

bool NormalizerControl::showSettledGain(LiveValues& live, const SignalState& signal, std::int32_t& output) noexcept {
  if (live.normalize.get() == 0) return false;
  const float gain = signal.outputGain.get();
  // Compared as bits, so that a NaN gain is taken over once, not every tick.
  if (std::bit_cast<std::uint32_t>(gain) == std::bit_cast<std::uint32_t>(shownOutputGain_.get())) return false;
  output = units::outputWorkingFromGain(gain);
  live.output.set(output);
  shownOutputGain_.set(gain);
  return true;
}

// The comparisons are exact: a value between 0 and 1 is no switch and leaves change untouched.
bool NormalizerControl::switchFollowUp(float sent, float outputGain, Change& change) noexcept {
  if (sent == 1.0f) {
    change = {kOutputGainCopy, outputGain};
    return true;
  }
  if (sent == 0.0f) {
    change = {kOutput, static_cast<float>(units::outputWorkingFromGain(outputGain))};
    return true;
  }
  return false;
}
