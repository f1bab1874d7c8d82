#pragma once
// The control side of the auto normalizer: what happens to the output level
// when Normalize is switched, when the limiter threshold moves while it is on,
// and what the editor shows and sends of the gain the normalizer settles on.
// The signal side (lowering the gain, publishing it, the ceiling) lives in
// dsp/normalizer.h.
#include <cstdint>

#include "core/shared_value.h"
#include "dsp/signal_state.h"
#include "params/programs.h"

class NormalizerControl {
 public:
  // Normalize was set to `on` by the host, a program load or the editor: a
  // switch on asks for a restart from kNormalizeStartGain, a switch off
  // forgets the gain the editor showed.
  void switched(std::int16_t on) noexcept;

  // Runs after every parameter change: a restart still pending while
  // Normalize is on starts the normalizer again from the start gain; with
  // Normalize off none stays pending.
  void settle(LiveValues& live, SignalState& signal) noexcept;

  // With Normalize on the output level follows the limiter threshold, so that
  // limited peaks land at the normalizer's ceiling. The gain is set for the
  // next block and is kept by it even against the block's own result; the
  // output meter jumps to its normalized level once.
  static void followLimiterThreshold(float thresholdWorking, LiveValues& live, Program& program,
                                     SignalState& signal) noexcept;

  // The editor's refresh follow-up: while Normalize is on, the gain the
  // normalizer has settled on becomes the live output value (the host hears
  // nothing of it). True with that value when the gain moved since the last
  // call. The caller holds the effect's host-side change around it.
  bool showSettledGain(LiveValues& live, const SignalState& signal, std::int32_t& output) noexcept;

  // What the editor sends after the user switched Normalize to `sent`: on,
  // the gain it started from goes to the spare parameter; off, the Output
  // fader takes over the level the normalizer reached. False for no change.
  struct Change {
    std::int32_t index;
    float value;
  };
  static bool switchFollowUp(float sent, float outputGain, Change& change) noexcept;

  // The gain the editor last took over; 0 while none is shown.
  float shownOutputGain() const noexcept { return shownOutputGain_.get(); }
  bool restartPending() const noexcept { return restart_.get() != 0; }

 private:
  // Written by host threads and the editor, each inside a host-side change of
  // the effect, which orders them; atomics so that the readers outside it
  // (tests, the next change) never see a torn value.
  Shared<float> shownOutputGain_{1.0f};
  Shared<std::int16_t> restart_{0};
};
