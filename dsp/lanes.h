#pragma once
// Vectors of lanes: four single-precision lanes, for the few places where one
// instruction can test or produce four samples' worth of work, and the stereo
// pair, left in lane 0 and right in lane 1.
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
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

// In registers a pair lives in the low lanes of a quad, as a conversion from
// double leaves it; the upper lanes are 0 and no result reads them. Held as a
// PairF, GCC clears the upper lanes again before every instruction that reads
// the whole register, which put an extra instruction into the filters' chain
// from one frame to the next. Pairs in memory (the band frames, the delay
// lines) stay PairF.
inline QuadF narrowToLow(PairD x) noexcept {
#if defined(__SSE2__)
  return std::bit_cast<QuadF>(_mm_cvtpd_ps(std::bit_cast<__m128d>(x)));
#else
  const PairF p = __builtin_convertvector(x, PairF);
  return QuadF{p[0], p[1], 0.0f, 0.0f};
#endif
}

inline PairD widenLow(QuadF x) noexcept {
#if defined(__SSE2__)
  return std::bit_cast<PairD>(_mm_cvtps_pd(std::bit_cast<__m128>(x)));
#else
  return PairD{x[0], x[1]};
#endif
}

// The pair at p in the low lanes.
inline QuadF lowAt(const float* p) noexcept {
#if defined(__SSE2__)
  return std::bit_cast<QuadF>(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
#else
  PairF x;
  __builtin_memcpy(&x, p, sizeof x);
  return QuadF{x[0], x[1], 0.0f, 0.0f};
#endif
}

// The pair of floats at p, each widened to double, by one conversion straight
// from memory: converting a pair loaded into a PairF, GCC widens its lanes one
// at a time.
inline PairD widenPairAt(const float* p) noexcept { return widenLow(lowAt(p)); }

// Each lane's magnitude, its sign bit cleared in the vector register itself,
// so the lanes never leave it.
template <class F, class U>
inline F magnitudes(F x) noexcept {
  return std::bit_cast<F>(std::bit_cast<U>(x) & 0x7FFFFFFFu);
}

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

// Whether both lanes of the pair in x are at most limit in magnitude: with a
// finite limit, both are finite too, since NaN compares false.
inline bool pairWithin(QuadF x, float limit) noexcept {
  return (laneBits(magnitudes<QuadF, QuadU>(x) <= limit) & 3) == 3;
}

}  // namespace dsp
