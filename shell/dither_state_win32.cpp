// The dither generator's per-thread state on Windows. Nothing here may
// allocate: mingw implements C++ thread_local through emulated TLS, which
// allocates a thread's copy on its first use. A TLS index would have to be
// taken at load and given back at unload, and indices from 64 up make Windows
// allocate per thread on the first store. A table keyed by thread id needs
// neither; the module's entry point gives a thread's entry back when the
// thread ends. Only with more live threads running dither than the table
// holds do the rest share one state.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/thread_table.h"
#include "dsp/output_stage.h"

namespace {
core::ThreadTable<256> ditherStates;
std::atomic<std::uint32_t> sharedState{dsp::kFreshDitherState};

std::uint32_t* thisThreadsState() noexcept { return ditherStates.find(GetCurrentThreadId(), dsp::kFreshDitherState); }
}  // namespace

namespace dsp {

std::uint32_t loadDitherState() noexcept {
  const std::uint32_t* state = thisThreadsState();
  return state ? *state : sharedState.load(std::memory_order_relaxed);
}

void storeDitherState(std::uint32_t state) noexcept {
  if (std::uint32_t* slot = thisThreadsState()) {
    *slot = state;
  } else {
    sharedState.store(state, std::memory_order_relaxed);
  }
}

void releaseDitherState() noexcept { ditherStates.release(GetCurrentThreadId()); }

}  // namespace dsp
