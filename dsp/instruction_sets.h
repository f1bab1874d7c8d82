#pragma once
// Which of the processor's wider instruction sets the signal path uses. Each
// copy built for one gives the same bits as the baseline code; it is only
// faster. In the environment, ORVALIS_ISA=baseline keeps the signal path to
// the baseline copies and ORVALIS_ISA=avx2 to those for AVX2 at most, so that
// they can be compared and tested on a processor that has the wider sets.

namespace dsp {

// Whether the look-ahead ramps are walked eight lanes at a time (AVX2).
bool eightLanesAvailable() noexcept;

// Whether the frame loop runs its AVX-512 copy.
bool wideFramesAvailable() noexcept;

}  // namespace dsp

// The frame loop's AVX-512 copy exists only in 64-bit x86 builds: the wider
// sets give 32-bit code no more registers to work with.
#if defined(__x86_64__)
#define ORVALIS_WIDE_FRAMES 1
#else
#define ORVALIS_WIDE_FRAMES 0
#endif
