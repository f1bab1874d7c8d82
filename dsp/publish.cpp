#include "dsp/publish.h"

#include <bit>
#include <cmath>

namespace dsp {

void pushMax(Shared<float>& extreme, Shared<float>& gainAt, float value, float gain) noexcept {
  float current = extreme.get();
  while (value > current) {
    if (extreme.compareExchange(current, value)) {
      gainAt.set(gain);
      return;
    }
  }
}

void pushMin(Shared<float>& extreme, Shared<float>& gainAt, float value, float gain) noexcept {
  float current = extreme.get();
  while (value < current) {
    if (extreme.compareExchange(current, value)) {
      gainAt.set(gain);
      return;
    }
  }
}

namespace {

void addToSum(Shared<float>& sum, double scale, float blockSum) noexcept {
  float current = sum.get();
  while (!sum.compareExchange(current, static_cast<float>(current * scale + blockSum))) {
  }
}

}  // namespace

void publishRms(SignalState& s, const float (&blockSums)[kChannels], std::int32_t frames) noexcept {
  if (frames <= 0) return;
  std::int32_t count = s.rmsFrameCount.get();
  double scale = 1.0;
  for (;;) {
    std::int32_t kept = count;
    scale = 1.0;
    while (kept > INT32_MAX - frames) {
      kept /= 2;
      scale *= 0.5;
    }
    if (s.rmsFrameCount.compareExchange(count, kept + frames)) break;
  }
  addToSum(s.rmsSumLeft, scale, blockSums[kLeft]);
  addToSum(s.rmsSumRight, scale, blockSums[kRight]);
}

void publishOutputGain(SignalState& s, float startGain, float gain, bool lowered) noexcept {
  if (s.keepOutputGainOnce.exchange(0) != 0) return;
  if (!lowered || !std::isfinite(gain) || !(gain > 0.0f)) return;
  float expected = startGain;
  while (!s.outputGain.compareExchange(expected, gain)) {
    if (std::bit_cast<std::uint32_t>(expected) != std::bit_cast<std::uint32_t>(startGain)) return;
  }
}

}  // namespace dsp
