/*
 * Resets capture records and delay lines; the constructor needs the latter because the gain cells
 * have no initializer.
 */
#include "dsp/signal_state.h"

SignalState::SignalState() noexcept { clearDelayLines(); }

void SignalState::clearCaptures() noexcept {
  for (auto& section : captures) {
    for (dsp::CaptureRecord& c : section) {
      c.max.set(0.0f);
      c.min.set(0.0f);
      c.gainAtMax.set(0.0f);
      c.gainAtMin.set(0.0f);
    }
  }
}

void SignalState::clearDelayLines() noexcept {
  for (int s = 0; s < dsp::kSections; ++s) {
    for (float& x : delaySamples[s]) x = 0.0f;
    // Every slot ends up alike, so delayPos can stay where it is.
    for (float& g : delayGain[s].cell) g = 1.0f;
  }
}
