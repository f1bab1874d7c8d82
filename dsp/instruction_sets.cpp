#include "dsp/instruction_sets.h"

#include <cstdlib>
#include <cstring>

namespace dsp {
namespace {

// The widest set ORVALIS_ISA lets the signal path use.
enum class Widest { kBaseline, kAvx2, kAll };

Widest widestAllowed() noexcept {
  const char* isa = std::getenv("ORVALIS_ISA");
  if (isa == nullptr) return Widest::kAll;
  if (std::strcmp(isa, "baseline") == 0) return Widest::kBaseline;
  if (std::strcmp(isa, "avx2") == 0) return Widest::kAvx2;
  return Widest::kAll;
}

}  // namespace

// Asked in code built for every processor, not in the copies for the wider
// sets. The processor's answer includes whether the system saves the wider
// registers.
bool eightLanesAvailable() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return widestAllowed() != Widest::kBaseline && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool wideFramesAvailable() noexcept {
#if ORVALIS_WIDE_FRAMES
  __builtin_cpu_init();
  return widestAllowed() == Widest::kAll && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}

}  // namespace dsp
