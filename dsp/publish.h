#pragma once
// The end-of-block write-back of the values other threads share.
//
// No lock: each value is merged into whatever the field holds at the moment of
// the write, by compare-and-swap. An extreme is only pushed outward, and only
// when this block's own samples set it, so an editor reset during the block
// loses nothing new and brings back nothing old; RMS sums and the frame count
// are added, not stored. Relaxed ordering suffices: every field stands alone
// and publishes nothing else. The RMS sums are the exception: each block's go
// whole through a queue to the reader (RmsQueue). (The output gain's
// write-back is the normalizer's, in dsp/normalizer.h.)
#include <cstdint>

#include "dsp/signal_state.h"

namespace dsp {

// Moves the record's maximum (or minimum) to value, and its gain beside it, if
// value lies beyond it.
void pushMax(CaptureRecord& c, float value, float gain) noexcept;
void pushMin(CaptureRecord& c, float value, float gain) noexcept;

// Hands a block's sums of squares and frame count to the RMS readout.
void publishRms(SignalState& s, const float (&blockSums)[kChannels], std::int32_t frames) noexcept;

using RmsReading = RmsTotals;

// The RMS sums and frame count, with every block handed over so far added in
// block order, as one consistent reading, cleared in the same step when reset
// is set. Before the count would pass the 32-bit limit, count and sums are
// halved together, which keeps the mean. For the editor: it may wait a moment
// for another reader.
RmsReading readRms(SignalState& s, bool reset) noexcept;

// One section's capture values, each taken and cleared in one atomic step, so
// that an extreme published between the editor's ticks is shown exactly once.
struct CaptureReading {
  float maxLeft, minLeft, maxRight, minRight;
  float gainAtMaxLeft, gainAtMinLeft, gainAtMaxRight, gainAtMinRight;
};
CaptureReading takeCaptures(SignalState& s, int section) noexcept;

}  // namespace dsp
