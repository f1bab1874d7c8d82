#pragma once
// Flush-to-zero and denormals-are-zero on the calling thread for the object's
// lifetime, as DAWs run their audio threads: the speed measurements time the
// effect, and what they set beside it, in the mode it meets in a host.
#if defined(__SSE__) || defined(_M_X64) || defined(_M_AMD64)
#include <xmmintrin.h>

class HostFloatMode {
 public:
  HostFloatMode() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
  ~HostFloatMode() { _mm_setcsr(saved_); }
  HostFloatMode(const HostFloatMode&) = delete;
  HostFloatMode& operator=(const HostFloatMode&) = delete;

 private:
  unsigned saved_;
};
#else
class HostFloatMode {};
#endif
