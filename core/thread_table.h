#pragma once
// A fixed table of per-thread values, keyed by a non-zero thread identity.
// A thread claims an entry on its first use and gives it back when it ends;
// only the owning thread touches an entry's value, so the value itself needs
// no atomic. Nothing allocates and no thread ever waits.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace core {

template <std::size_t N>
class ThreadTable {
 public:
  // The calling thread's value, claimed and set to `fresh` on its first use;
  // null when every entry belongs to another live thread.
  std::uint32_t* find(std::uintptr_t thread, std::uint32_t fresh) noexcept {
    const std::size_t start = (thread >> 2) % N;  // Windows thread ids are multiples of 4
    for (;;) {
      std::size_t firstFree = N;
      for (std::size_t k = 0; k < N; ++k) {
        const std::size_t i = (start + k) % N;
        const std::uintptr_t owner = entries_[i].owner.load(std::memory_order_acquire);
        if (owner == thread) return &entries_[i].value;
        if (owner == 0 && firstFree == N) firstFree = i;
      }
      if (firstFree == N) return nullptr;
      std::uintptr_t expected = 0;
      // Acquire pairs with the release in `release`: the previous owner's
      // last use of the value happens before this thread's first.
      if (entries_[firstFree].owner.compare_exchange_strong(expected, thread, std::memory_order_acquire)) {
        entries_[firstFree].value = fresh;
        return &entries_[firstFree].value;
      }
      // Another thread took that entry in the meantime: look again.
    }
  }

  // Gives the calling thread's entry back, if it has one.
  void release(std::uintptr_t thread) noexcept {
    for (Entry& e : entries_) {
      if (e.owner.load(std::memory_order_relaxed) == thread) e.owner.store(0, std::memory_order_release);
    }
  }

 private:
  struct Entry {
    std::atomic<std::uintptr_t> owner{0};
    std::uint32_t value = 0;
  };
  std::array<Entry, N> entries_{};
};

}  // namespace core
