#include "dsp/instruction_sets.h"

#include <cstdlib>
#include <cstring>

namespace dsp {
namespace {

bool baselineAsked() noexcept {
  const char* isa = std::getenv("ORVALIS_ISA");
  return isa != nullptr && std::strcmp(isa, "baseline") == 0;
}

}  // namespace

// Asked in code built for every processor, not in the copies for the wider
// sets. The processor's answer includes whether the system saves the wider
// registers.
bool eightLanesAvailable() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return !baselineAsked() && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool wideFramesAvailable() noexcept {
#if ORVALIS_WIDE_FRAMES
  __builtin_cpu_init();
  return !baselineAsked() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}

}  // namespace dsp
