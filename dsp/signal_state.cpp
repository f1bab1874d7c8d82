#include "dsp/signal_state.h"

SignalState::SignalState() noexcept { clearDelayLines(); }

void SignalState::clearCaptures() noexcept {
  for (int d = 0; d < dsp::kSections; ++d) {
    captureMaxLeft[d].set(0.0f);
    captureMinLeft[d].set(0.0f);
    captureMaxRight[d].set(0.0f);
    captureMinRight[d].set(0.0f);
    captureGainAtMinLeft[d].set(0.0f);
    captureGainAtMaxLeft[d].set(0.0f);
    captureGainAtMinRight[d].set(0.0f);
    captureGainAtMaxRight[d].set(0.0f);
  }
}

void SignalState::clearDelayLines() noexcept {
  for (int s = 0; s < dsp::kSections; ++s) {
    for (int i = 0; i < dsp::kDelaySlots; ++i) {
      delayLeft[s][i] = 0.0f;
      delayRight[s][i] = 0.0f;
      delayGain[s][i] = 1.0f;
    }
  }
}
