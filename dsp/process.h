#pragma once
// The audio entry points of the signal path.
#include <cstdint>

#include "dsp/signal_state.h"

// The working values a block reads, taken once at its start as the live values
// hold them, with the host's sample rate.
struct BlockSettings {
  float bandOn[3];
  std::int16_t threshold[3];
  float ratio[3];
  std::int32_t mix[3];
  float lookAhead;
  std::int16_t normalize, dither, bypass;
  float sampleRate;
};

// Runs frames stereo frames through the whole chain (or copies them when
// bypassed) and publishes the block's results into state. inputs and outputs
// may be the same buffers.
void processReplacing(SignalState& state, const BlockSettings& settings, float** inputs, float** outputs,
                      std::int32_t frames);

// The accumulating call: writes silence to both outputs and touches nothing else.
void processAccumulating(float** outputs, std::int32_t frames);

// Restarts the calling thread's dither generator at its initial state.
void resetDitherForThisThread();
