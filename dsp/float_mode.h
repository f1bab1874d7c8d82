#pragma once
// The floating-point mode the signal path computes in, whatever the host's
// thread has set: round to nearest, denormals kept (no flush-to-zero, no
// denormals-are-zero) and every exception masked. Hosts differ here, and the
// output must not.
#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_AMD64)
#include <xmmintrin.h>
#define ORVALIS_HAS_MXCSR 1
#endif

namespace dsp {

constexpr std::uint32_t kProcessingMxcsr = 0x1F80;  // all six exception masks, nothing else
constexpr std::uint32_t kFlushToZero = 0x8000;
constexpr std::uint32_t kDenormalsAreZero = 0x0040;

#if defined(ORVALIS_HAS_MXCSR)
// Sets the processing mode for its lifetime and gives the host's back after.
class ScopedProcessingMode {
 public:
  ScopedProcessingMode() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(kProcessingMxcsr); }
  ~ScopedProcessingMode() { _mm_setcsr(saved_); }
  ScopedProcessingMode(const ScopedProcessingMode&) = delete;
  ScopedProcessingMode& operator=(const ScopedProcessingMode&) = delete;

 private:
  std::uint32_t saved_;
};
inline std::uint32_t floatMode() noexcept { return _mm_getcsr(); }
inline void setFloatMode(std::uint32_t mode) noexcept { _mm_setcsr(mode); }
#else
class ScopedProcessingMode {};
inline std::uint32_t floatMode() noexcept { return kProcessingMxcsr; }
inline void setFloatMode(std::uint32_t) noexcept {}
#endif

}  // namespace dsp
