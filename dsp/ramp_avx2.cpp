// The ramp walk eight slots at a time. This file alone is compiled for AVX2.
// Nothing here may be an inline function the rest of the program shares: the
// linker could keep this file's AVX2 copy of it for every caller. The walk is
// instantiated for a type of this file's own, so its code stays here.
#include "dsp/dynamics.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace dsp {
namespace {

typedef float OctF __attribute__((vector_size(32)));
typedef std::uint32_t OctU __attribute__((vector_size(32)));

struct EightLanes {
  using F = OctF;
  using U = OctU;
  static constexpr int kCount = 8;
  static constexpr int kGroup = 4;
  static U descending() noexcept { return U{7, 6, 5, 4, 3, 2, 1, 0}; }
  template <class Mask>
  static int bits(Mask m) noexcept {
    return _mm256_movemask_ps(std::bit_cast<__m256>(m));
  }
};

}  // namespace

bool lowerToLineEightLanes(float* gains, std::int32_t from, std::int32_t to, float& v, float d) noexcept {
  return lowerToLineWith<EightLanes>(gains, from, to, v, d);
}

void walkRampEightLanes(GainLine& line, std::int32_t oldest, std::int32_t from, std::int32_t length, float v,
                        float d) noexcept {
  walkRampWith<EightLanes>(line, oldest, from, length, v, d);
}

}  // namespace dsp
#else
namespace dsp {
bool lowerToLineEightLanes(float* gains, std::int32_t from, std::int32_t to, float& v, float d) noexcept {
  return lowerToLine(gains, from, to, v, d);
}
void walkRampEightLanes(GainLine& line, std::int32_t oldest, std::int32_t from, std::int32_t length, float v,
                        float d) noexcept {
  walkRampFourLanes(line, oldest, from, length, v, d);
}
}  // namespace dsp
#endif
