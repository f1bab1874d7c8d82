#include "dsp/publish.h"

#include <thread>

namespace dsp {

void pushMax(CaptureRecord& c, float value, float gain) noexcept {
  float current = c.max.get();
  while (value > current) {
    if (c.max.compareExchange(current, value)) {
      c.gainAtMax.set(gain);
      return;
    }
  }
}

void pushMin(CaptureRecord& c, float value, float gain) noexcept {
  float current = c.min.get();
  while (value < current) {
    if (c.min.compareExchange(current, value)) {
      c.gainAtMin.set(gain);
      return;
    }
  }
}

namespace {

struct RmsTotals {
  float left, right;
  std::int32_t frames;
};

// Adds a block's sums and frame count to totals. Before the count would pass
// the 32-bit limit, count and sums are halved together, which keeps the mean.
void accumulate(RmsTotals& t, float left, float right, std::int32_t frames) noexcept {
  double scale = 1.0;
  while (t.frames > INT32_MAX - frames) {
    t.frames /= 2;
    scale *= 0.5;
  }
  t.frames += frames;
  t.left = static_cast<float>(t.left * scale + left);
  t.right = static_cast<float>(t.right * scale + right);
}

constexpr std::int32_t kFree = 0;
constexpr std::int32_t kHeldByBlock = 1;
constexpr std::int32_t kHeldByEditor = 2;

}  // namespace

void publishRms(SignalState& s, const float (&blockSums)[kChannels], std::int32_t frames) noexcept {
  if (frames <= 0) return;
  std::int32_t expected = kFree;
  if (!s.rmsOwner.compare_exchange_strong(expected, kHeldByBlock, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
    // The editor is taking the sums right now: this block's wait for the next.
    RmsTotals pending{s.rmsPendingLeft, s.rmsPendingRight, s.rmsPendingFrames};
    accumulate(pending, blockSums[kLeft], blockSums[kRight], frames);
    s.rmsPendingLeft = pending.left;
    s.rmsPendingRight = pending.right;
    s.rmsPendingFrames = pending.frames;
    return;
  }
  RmsTotals t{s.rmsSumLeft.get(), s.rmsSumRight.get(), s.rmsFrameCount.get()};
  if (s.rmsPendingFrames > 0) {
    accumulate(t, s.rmsPendingLeft, s.rmsPendingRight, s.rmsPendingFrames);
    s.rmsPendingLeft = s.rmsPendingRight = 0.0f;
    s.rmsPendingFrames = 0;
  }
  accumulate(t, blockSums[kLeft], blockSums[kRight], frames);
  s.rmsSumLeft.set(t.left);
  s.rmsSumRight.set(t.right);
  s.rmsFrameCount.set(t.frames);
  s.rmsOwner.store(kFree, std::memory_order_release);
}

RmsReading readRms(SignalState& s, bool reset) noexcept {
  std::int32_t expected = kFree;
  // A block holds the sums for a few dozen instructions; the editor waits
  // that out, the audio thread never waits.
  while (!s.rmsOwner.compare_exchange_weak(expected, kHeldByEditor, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
    expected = kFree;
    std::this_thread::yield();
  }
  const RmsReading r{s.rmsSumLeft.get(), s.rmsSumRight.get(), s.rmsFrameCount.get()};
  if (reset) {
    s.rmsSumLeft.set(0.0f);
    s.rmsSumRight.set(0.0f);
    s.rmsFrameCount.set(0);
  }
  s.rmsOwner.store(kFree, std::memory_order_release);
  return r;
}

CaptureReading takeCaptures(SignalState& s, int section) noexcept {
  CaptureRecord& left = s.captures[section][kLeft];
  CaptureRecord& right = s.captures[section][kRight];
  return {left.max.exchange(0.0f),       left.min.exchange(0.0f),       right.max.exchange(0.0f),
          right.min.exchange(0.0f),      left.gainAtMax.exchange(0.0f), left.gainAtMin.exchange(0.0f),
          right.gainAtMax.exchange(0.0f), right.gainAtMin.exchange(0.0f)};
}

}  // namespace dsp
