#pragma once
// Output gain and dither noise.
#include <cstdint>

namespace dsp {

constexpr float kDitherStep = 1.194e-7f;     // one of 512 noise steps, about 1/256 of a 16-bit LSB
constexpr float kDitherOffset = 2.2885e-5f;  // centres the noise about -0.75 LSB below its top
constexpr std::uint32_t kDitherSteps = 512;

// The 32-bit linear congruential generator of the dither noise, in unsigned
// arithmetic so that the wrap-around is defined.
struct DitherGenerator {
  std::uint32_t state = 1;

  std::uint32_t draw() noexcept {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 32767u;
  }
};

// A sample times the output gain, with the dither noise r (0..511) when on.
inline float applyOutputGain(float out, float gain, bool dither, std::uint32_t r) noexcept {
  if (!dither) return out * gain;
  return static_cast<float>(static_cast<double>(r) * kDitherStep + static_cast<double>(out) * gain -
                            kDitherOffset);
}

// The calling thread's dither generator state, kept in per-thread storage
// that needs no allocation on first use; a thread's first load gives the
// fresh state. A thread that ends gives its storage back with
// releaseDitherState. Each platform supplies these three.
constexpr std::uint32_t kFreshDitherState = 1;
std::uint32_t loadDitherState() noexcept;
void storeDitherState(std::uint32_t state) noexcept;
void releaseDitherState() noexcept;

}  // namespace dsp
