// Per-thread storage of the dither generator state.
//
// The slot holds the state XOR 1, so the zero that every new thread's
// thread-local storage starts with reads as the generator's initial state 1
// and a host thread needs no set-up before its first block. Nothing here may
// allocate: mingw implements C++ thread_local through emulated TLS, which
// allocates a thread's copy on its first use. On Windows the slot is therefore
// a native TLS index taken when the module loads; elsewhere it is an
// initial-exec thread_local, which lives in the thread's static TLS block.
#include <atomic>
#include <cstdint>

#include "dsp/output_stage.h"

namespace {
constexpr std::uint32_t kFreshState = 1;
}

#if defined(_WIN32)

extern "C" {
__declspec(dllimport) unsigned long __stdcall TlsAlloc(void);
__declspec(dllimport) void* __stdcall TlsGetValue(unsigned long index);
__declspec(dllimport) int __stdcall TlsSetValue(unsigned long index, void* value);
}

namespace {
// Indices from 64 up live in an expansion block that Windows allocates per
// thread on the first store; those, and a failed TlsAlloc, fall back to one
// process-wide state, so the audio path never allocates.
constexpr unsigned long kDirectTlsSlots = 64;
const unsigned long kDitherSlot = TlsAlloc();
const bool kSlotUsable = kDitherSlot < kDirectTlsSlots;
std::atomic<std::uint32_t> fallbackState{0};
}  // namespace

namespace dsp {

std::uint32_t loadDitherState() noexcept {
  if (!kSlotUsable) return fallbackState.load(std::memory_order_relaxed) ^ kFreshState;
  const auto stored = reinterpret_cast<std::uintptr_t>(TlsGetValue(kDitherSlot));
  return static_cast<std::uint32_t>(stored) ^ kFreshState;
}

void storeDitherState(std::uint32_t state) noexcept {
  if (!kSlotUsable) {
    fallbackState.store(state ^ kFreshState, std::memory_order_relaxed);
    return;
  }
  TlsSetValue(kDitherSlot, reinterpret_cast<void*>(static_cast<std::uintptr_t>(state ^ kFreshState)));
}

}  // namespace dsp

#else

namespace {
__attribute__((tls_model("initial-exec"))) thread_local std::uint32_t ditherSlot = 0;
}

namespace dsp {

std::uint32_t loadDitherState() noexcept { return ditherSlot ^ kFreshState; }
void storeDitherState(std::uint32_t state) noexcept { ditherSlot = state ^ kFreshState; }

}  // namespace dsp

#endif
