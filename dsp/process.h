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

// Everything a block reads that other threads write: the working values and
// the shared values of the signal state, taken as one set at the block's start.
struct BlockSnapshot {
  BlockSettings settings;
  float outputGain;
  float limiterThresholdGain;
  std::int32_t normalizeTarget;
  bool keepOutputGain;
};

// The snapshot of settings with the shared values state holds now.
BlockSnapshot snapshotOf(const SignalState& state, const BlockSettings& settings) noexcept;

// The shared values state holds now, into a snapshot whose settings are in
// place: filled where it lies, it is not copied just after its fields were
// stored, which would wait on those stores.
void readSharedValues(const SignalState& state, BlockSnapshot& snapshot) noexcept;

// Runs frames stereo frames through the whole chain (or copies them when
// bypassed) and publishes the block's results into state. inputs and outputs
// may be the same buffers. Returns the output gain the block leaves for the
// next: the normalizer's lowered gain where it wrote one back, else the
// snapshot's.
float processBlock(SignalState& state, const BlockSnapshot& snapshot, float** inputs, float** outputs,
                   std::int32_t frames);

// processBlock on the state's shared values as they are now.
void processReplacing(SignalState& state, const BlockSettings& settings, float** inputs, float** outputs,
                      std::int32_t frames);

// The accumulating call: writes silence to both outputs and touches nothing else.
void processAccumulating(float** outputs, std::int32_t frames);

// Restarts the calling thread's dither generator at its initial state.
void resetDitherForThisThread();
