// The dither generator's per-thread state where the platform has a static
// TLS block: an initial-exec thread_local, which never allocates. It holds
// the state XOR the fresh state, so that its initial zero reads as fresh and
// a host thread needs no set-up before its first block. Windows keeps the
// state in the shell's platform code instead (dither_state_win32.cpp).
#if !defined(_WIN32)

#include <cstdint>

#include "dsp/output_stage.h"

namespace {
__attribute__((tls_model("initial-exec"))) thread_local std::uint32_t ditherSlot = 0;
}

namespace dsp {

std::uint32_t loadDitherState() noexcept { return ditherSlot ^ kFreshDitherState; }
void storeDitherState(std::uint32_t state) noexcept { ditherSlot = state ^ kFreshDitherState; }
void releaseDitherState() noexcept {}

}  // namespace dsp

#endif
