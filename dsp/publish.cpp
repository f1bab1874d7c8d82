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

// Adds sums and a frame count to totals. Before the count would pass the
// 32-bit limit, count and sums are halved together, which keeps the mean.
void accumulate(RmsTotals& t, const RmsTotals& more) noexcept {
  if (t.frames <= INT32_MAX - more.frames) {
    // The usual step, as float additions: the sum of two floats rounded to
    // double and then to float is the float sum itself, since double carries
    // more than twice float's precision. A reader adding many blocks in a row
    // then waits a float addition for each, not a conversion chain.
    t.frames += more.frames;
    t.sumLeft += more.sumLeft;
    t.sumRight += more.sumRight;
    return;
  }
  double scale = 1.0;
  while (t.frames > INT32_MAX - more.frames) {
    t.frames /= 2;
    scale *= 0.5;
  }
  t.frames += more.frames;
  t.sumLeft = static_cast<float>(t.sumLeft * scale + more.sumLeft);
  t.sumRight = static_cast<float>(t.sumRight * scale + more.sumRight);
}

// Adds the blocks waiting in the queue to the readout's totals, in block
// order, and gives their slots back. Only for the holder of rmsReaderBusy.
RmsTotals drainRms(SignalState& s) noexcept {
  RmsQueue& q = s.rmsQueue;
  RmsTotals t{s.rmsSumLeft.get(), s.rmsSumRight.get(), s.rmsFrameCount.get()};
  // Acquire: the slots up to head are filled.
  const std::uint32_t head = q.head.load(std::memory_order_acquire);
  std::uint32_t tail = q.tail.load(std::memory_order_relaxed);  // moved only under rmsReaderBusy
  for (; tail != head; ++tail) accumulate(t, q.slots[tail % RmsQueue::kSlots]);
  q.tail.store(tail, std::memory_order_release);
  return t;
}

void setTotals(SignalState& s, const RmsTotals& t) noexcept {
  s.rmsSumLeft.set(t.sumLeft);
  s.rmsSumRight.set(t.sumRight);
  s.rmsFrameCount.set(t.frames);
}

}  // namespace

void publishRms(SignalState& s, const float (&blockSums)[kChannels], std::int32_t frames) noexcept {
  if (frames <= 0) return;
  RmsQueue& q = s.rmsQueue;
  // Added to an empty carry, the block's sums stay exactly as they are.
  accumulate(q.carry, RmsTotals{blockSums[kLeft], blockSums[kRight], frames});
  const std::uint32_t head = q.head.load(std::memory_order_relaxed);  // only this thread moves it
  // Acquire: the reader is done with a slot before tail passes it.
  if (head - q.tail.load(std::memory_order_acquire) == RmsQueue::kSlots) {
    // Nobody has read for kSlots blocks, as while no editor is open: this
    // block adds the waiting ones to the totals itself, as a reader would,
    // and so at most once in kSlots blocks. While a reader is at it, the
    // carry waits for the next block instead.
    if (s.rmsReaderBusy.exchange(true, std::memory_order_acquire)) return;
    setTotals(s, drainRms(s));
    s.rmsReaderBusy.store(false, std::memory_order_release);
  }
  q.slots[head % RmsQueue::kSlots] = q.carry;
  q.head.store(head + 1, std::memory_order_release);
  q.carry = RmsTotals{};
}

RmsReading readRms(SignalState& s, bool reset) noexcept {
  // Readers wait for each other here, and now and then for a block that
  // found the queue full; a block never waits.
  while (s.rmsReaderBusy.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  const RmsTotals t = drainRms(s);
  setTotals(s, reset ? RmsTotals{0.0f, 0.0f, 0} : t);
  s.rmsReaderBusy.store(false, std::memory_order_release);
  return t;
}

CaptureReading takeCaptures(SignalState& s, int section) noexcept {
  CaptureRecord& left = s.captures[section][kLeft];
  CaptureRecord& right = s.captures[section][kRight];
  return {left.max.exchange(0.0f),        left.min.exchange(0.0f),       right.max.exchange(0.0f),
          right.min.exchange(0.0f),       left.gainAtMax.exchange(0.0f), left.gainAtMin.exchange(0.0f),
          right.gainAtMax.exchange(0.0f), right.gainAtMin.exchange(0.0f)};
}

}  // namespace dsp
