#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

#include "dsp/output_stage.h"
#include "dsp/process.h"
#include "tests/dsp_support.h"

// The allocation check counts every allocation a thread makes while its flag
// is up, by standing in front of the C allocator (operator new ends there too).
// Only in the plain native build: the sanitizers bring their own allocators,
// and the static 32-bit build cannot replace the C library's.
#if defined(ORVALIS_COUNT_ALLOCATIONS)

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
thread_local bool countingHere = false;
std::atomic<int> allocationsCounted{0};
void note() {
  if (countingHere) allocationsCounted.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  note();
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
  note();
  return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
  note();
  return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
  note();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  note();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  note();
  *out = __libc_memalign(alignment, n);
  return *out ? 0 : 12;
}
}

namespace {

// The first block a new thread processes, with the per-thread dither state in
// use, allocates nothing (and neither does any later one).
TEST(AudioPath, FirstBlockOnANewThreadAllocatesNothing) {
  dsp_test::Chain chain;
  chain.settings.dither = 1;
  chain.settings.normalize = 1;
  const dsp_test::Stereo in = dsp_test::musicLike(2048, 1.0f);
  dsp_test::Stereo out(in.size());
  float* inputs[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
  float* outputs[2] = {out.left.data(), out.right.data()};
  dsp_test::Chain elsewhere;  // moves this thread's generator on; the new thread has its own
  elsewhere.settings.dither = 1;
  elsewhere.run(in);
  int counted = -1;
  int probe = -1;
  std::thread audio([&] {
    allocationsCounted.store(0);
    countingHere = true;
    processReplacing(*chain.state, chain.settings, inputs, outputs, 1024);
    float* laterInputs[2] = {inputs[0] + 1024, inputs[1] + 1024};
    float* laterOutputs[2] = {outputs[0] + 1024, outputs[1] + 1024};
    processReplacing(*chain.state, chain.settings, laterInputs, laterOutputs, 1024);
    countingHere = false;
    counted = allocationsCounted.load();

    // The check itself sees an allocation on this thread.
    allocationsCounted.store(0);
    countingHere = true;
    void* (*volatile allocate)(std::size_t) = &malloc;
    void* p = allocate(16);
    countingHere = false;
    free(p);
    probe = allocationsCounted.load();
  });
  audio.join();
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(probe, 1);
  // The new thread's generator started at 1: its first noise is draw 41.
  EXPECT_EQ(out.left[0], dsp::applyOutputGain(0.0f, 1.0f, true, 41));
  EXPECT_EQ(out.right[0], dsp::applyOutputGain(0.0f, 1.0f, true, 35));
}

}  // namespace

#else

TEST(AudioPath, FirstBlockOnANewThreadAllocatesNothing) {
  GTEST_SKIP() << "allocation counting is only built into the plain native tests";
}

#endif
