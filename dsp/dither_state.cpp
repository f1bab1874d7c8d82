// Per-thread storage of the dither generator state. A host thread needs no
// set-up before its first block: it starts at the generator's initial state.
// Nothing here may allocate: mingw implements C++ thread_local through
// emulated TLS, which allocates a thread's copy on its first use. On Windows
// the state is therefore kept in a fixed table keyed by thread id; elsewhere
// it is an initial-exec thread_local, which lives in the thread's static TLS
// block and holds the state XOR 1, so that its initial zero reads as 1.
#include <atomic>
#include <cstdint>

#include "dsp/output_stage.h"

namespace {
constexpr std::uint32_t kFreshState = 1;
}

#if defined(_WIN32)

#include "dsp/thread_table.h"

extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentThreadId(void);

namespace {
// A TLS index would have to be taken at load and given back at unload, and
// indices from 64 up make Windows allocate per thread on the first store. A
// table keyed by thread id needs neither; the module's entry point gives a
// thread's entry back when the thread ends. Only with more live threads
// running dither than the table holds do the rest share one state.
dsp::ThreadTable<256> ditherStates;
std::atomic<std::uint32_t> sharedState{kFreshState};

std::uint32_t* thisThreadsState() noexcept { return ditherStates.find(GetCurrentThreadId(), kFreshState); }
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

#else

namespace {
__attribute__((tls_model("initial-exec"))) thread_local std::uint32_t ditherSlot = 0;
}

namespace dsp {

std::uint32_t loadDitherState() noexcept { return ditherSlot ^ kFreshState; }
void storeDitherState(std::uint32_t state) noexcept { ditherSlot = state ^ kFreshState; }
void releaseDitherState() noexcept {}

}  // namespace dsp

#endif
