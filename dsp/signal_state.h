#pragma once
// Everything the signal path keeps between blocks, and the values it publishes
// for the editor. One of these lives in each effect object.
#include <atomic>
#include <cstdint>

#include "core/shared_value.h"
#include "core/units.h"
#include "dsp/block_terms.h"

namespace dsp {

constexpr int kSections = 4;  // the three bands and the master
constexpr int kMasterSection = 3;
constexpr int kDelaySlots = 441;  // 440 in use with look-ahead on; the last is spare
constexpr int kLookAheadLength = 440;
// Frames a sample spends in the look-ahead: the band delay and the master
// delay each hold it for all but one of their slots.
constexpr int kLookAheadLatency = 2 * (kLookAheadLength - 1);
static_assert(kLookAheadLatency == 878);

// A band compressor's or the master limiter's persistent state; a gain of 1.0
// is no reduction. The compressor keeps the release step it last applied, the
// limiter the step still to be applied in the next frame.
struct DynamicsState {
  float releaseRate = 0.1f;
  float gain = 1.0f;
  float releaseStep = 0.0f;
};

enum Channel : int { kLeft = 0, kRight = 1, kChannels = 2 };

// The gains waiting in one delay line, one per slot, behind room for a copy
// of the top slots. A ramp usually runs from the slot before the write down
// to slot 0 and on from the top slot: with the top slots copied in front of
// slot 0, the ramp walks on past slot 0 in whole vectors instead of ending a
// run there, and the copy goes back afterwards. Between ramps the room holds
// nothing of meaning.
struct GainLine {
  static constexpr int kMirror = 32;  // at least the slots of one group of the widest walk
  float cell[kMirror + kDelaySlots];
  float* slots() noexcept { return cell + kMirror; }
  float& operator[](std::int32_t slot) noexcept { return cell[kMirror + slot]; }
  float operator[](std::int32_t slot) const noexcept { return cell[kMirror + slot]; }
};

// One band's filter history on one channel: the last two inputs and outputs.
struct FilterMemory {
  float x1 = 0.0f;
  float x2 = 0.0f;
  float y1 = 0.0f;
  float y2 = 0.0f;
};

// One step of every band's filter history: the input and each band's output,
// left and right as a pair. Every band shifts in the same input, so one input
// history serves all three. The filters store floats; these are exact double
// copies of them, the form the frame loop computes with, so that a block
// takes them up and puts them back without converting.
struct FilterStep {
  PairD x = {0.0, 0.0};
  PairD y[kBands] = {};
};

// Sums of squares of the output, left and right, over a number of frames.
struct RmsTotals {
  float sumLeft, sumRight;
  std::int32_t frames;
};

// Blocks' RMS sums on their way from the audio thread to whoever reads them: a
// ring with one writer, the block, and one reader at a time. A block fills a
// slot and then moves head on; the reader adds the slots up to head, in block
// order, and then moves tail on, which gives them back. So a block neither
// waits nor makes a locked exchange, and every block is counted exactly once,
// in the reading it finished before.
struct RmsQueue {
  static constexpr std::uint32_t kSlots = 512;
  RmsTotals slots[kSlots] = {};
  std::atomic<std::uint32_t> head{0};
  std::atomic<std::uint32_t> tail{0};
  // Audio thread only: the sums not handed over yet. A block that finds the
  // ring full while a reader is at it leaves its sums here, and the next
  // block hands them over with its own, in one slot.
  RmsTotals carry = {};
};

// One display entry's extremes on one channel since the editor last took
// them, with the gain in force at each; all 0 when nothing was captured.
struct CaptureRecord {
  Shared<float> max, min, gainAtMax, gainAtMin;
};

}  // namespace dsp

// 10^4.49 / 32768, the limiter threshold until program 0 sets it.
constexpr float kInitialLimiterThresholdGain = 0.94308334589004517f;

struct SignalState {
  // Published values: other threads read or write these while a block runs.
  Shared<float> outputGain{1.0f};
  Shared<float> limiterThresholdGain{kInitialLimiterThresholdGain};
  // outputGain, keepOutputGainOnce, meterClampOnce and normalizeTarget are
  // the normalizer's handshake with the control side (dsp/normalizer.h).
  Shared<std::int16_t> keepOutputGainOnce{0};
  Shared<std::int16_t> meterClampOnce{0};
  Shared<std::int32_t> normalizeTarget{0};

  dsp::CaptureRecord captures[dsp::kSections][dsp::kChannels];

  // The RMS readout's sums and frame count since the editor last cleared
  // them. They belong to the reader: readRms adds the blocks waiting in
  // rmsQueue first, and only one reader at a time (rmsReaderBusy) does so.
  Shared<float> rmsSumLeft{0.0f};
  Shared<float> rmsSumRight{0.0f};
  Shared<std::int32_t> rmsFrameCount{0};
  std::atomic<bool> rmsReaderBusy{false};
  dsp::RmsQueue rmsQueue;

  // Set by suspend on a host thread; the next block clears the delay lines
  // before it reads them, so only the audio thread ever touches them.
  Shared<bool> delayClearRequested{false};

  // Audio-thread state: only processReplacing touches it.
  dsp::DynamicsState band[dsp::kBands];
  dsp::DynamicsState limiter;
  // Each slot's left and right samples side by side, so that a frame stores
  // and reads its pair with one access.
  float delaySamples[dsp::kSections][dsp::kDelaySlots * dsp::kChannels] = {};
  dsp::GainLine delayGain[dsp::kSections];
  std::int32_t delayPos = 0;
  dsp::FilterStep filterNewer, filterOlder;
  // The terms the last blocks derived from the sample rate and the band
  // settings, with the inputs they came from.
  dsp::BlockTermsCache blockTerms;

  SignalState() noexcept;

  // One band's filter history on one channel, as the floats the filters stored.
  dsp::FilterMemory filterMemory(int band, int channel) const noexcept {
    return {static_cast<float>(filterNewer.x[channel]), static_cast<float>(filterOlder.x[channel]),
            static_cast<float>(filterNewer.y[band][channel]), static_cast<float>(filterOlder.y[band][channel])};
  }

  // All 32 capture values to 0, as a program change does.
  void clearCaptures() noexcept;

  // Asks the next block to start from silent delay lines; safe from any
  // thread while a block runs.
  void suspend() noexcept { delayClearRequested.set(true); }

  // Delay lines to silence and their gains to unity; everything else carries
  // on. Audio thread only.
  void clearDelayLines() noexcept;
};
