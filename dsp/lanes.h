#pragma once
// Vectors of lanes: four single-precision lanes, for the few places where one
// instruction can test or produce four samples' worth of work, and the stereo
// pair, left in lane 0 and right in lane 1.
#include <bit>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace dsp {

typedef float QuadF __attribute__((vector_size(16)));
typedef std::uint32_t QuadU __attribute__((vector_size(16)));
using QuadMask = decltype(QuadF{} > QuadF{});

typedef float PairF __attribute__((vector_size(8)));
typedef double PairD __attribute__((vector_size(16)));
typedef std::uint32_t PairU __attribute__((vector_size(8)));

inline PairD both(double x) noexcept { return PairD{x, x}; }

// One bit per lane, lane 0 in bit 0.
inline int laneBits(QuadMask m) noexcept {
#if defined(__SSE__)
  return _mm_movemask_ps(std::bit_cast<__m128>(m));
#else
  return (m[0] != 0 ? 1 : 0) | (m[1] != 0 ? 2 : 0) | (m[2] != 0 ? 4 : 0) | (m[3] != 0 ? 8 : 0);
#endif
}

inline bool anyLane(QuadMask m) noexcept {
#if defined(__SSE__)
  return _mm_movemask_ps(std::bit_cast<__m128>(m)) != 0;
#else
  return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

}  // namespace dsp
