/*
 * Replaces the C library's allocation functions with versions that count and then forward to
 * glibc's own __libc_ entry points. The count is one atomic shared by the process, but a thread
 * adds to it only while its own flag is set between start and stop. Memory still comes from
 * glibc's heap, so its unreplaced free can release it.
 */
#include "tests/support/allocation_count.h"

#if defined(ORVALIS_COUNT_ALLOCATIONS)

#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
thread_local bool countingHere = false;
std::atomic<int> allocationsCounted{0};
// Counts requests before they are served, so a failed allocation counts too.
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

namespace allocation_count {

// Clears the total before raising the flag, so nothing counted is lost.
void start() {
  allocationsCounted.store(0);
  countingHere = true;
}

int stop() {
  countingHere = false;
  return allocationsCounted.load();
}

int countOneAllocation() {
  start();
  // The volatile pointer keeps the compiler from removing an unused malloc and free pair.
  void* (*volatile allocate)(std::size_t) = &malloc;
  void* p = allocate(16);
  const int counted = stop();
  free(p);
  return counted;
}

}  // namespace allocation_count

#endif
