#pragma once
#include <atomic>

// A value that one thread stores while others read it. Each access is a single
// relaxed atomic load or store of the field's own width: no thread ever waits,
// and no reader sees a torn value. Relaxed ordering is enough because every
// such value stands on its own; nothing is published through it.
template <class T>
class Shared {
 public:
  constexpr Shared(T initial = T{}) noexcept : value_(initial) {}
  Shared(const Shared& other) noexcept : value_(other.get()) {}
  Shared& operator=(const Shared& other) noexcept {
    set(other.get());
    return *this;
  }

  T get() const noexcept { return value_.load(std::memory_order_relaxed); }
  void set(T v) noexcept { value_.store(v, std::memory_order_relaxed); }
  T exchange(T v) noexcept { return value_.exchange(v, std::memory_order_relaxed); }
  // For a one-shot flag that the audio thread clears: whether it was set,
  // clearing it. It is looked at with a plain load first, because an exchange
  // is a locked instruction, which waits until every earlier store has drained
  // and holds back the loads after it. Seeing it clear is as good as exchanging
  // clear for clear at that moment; a flag set just after is the next call's,
  // as it would be after the exchange.
  bool takeIfSet() noexcept { return get() != T{} && exchange(T{}) != T{}; }
  bool compareExchange(T& expected, T desired) noexcept {
    return value_.compare_exchange_weak(expected, desired, std::memory_order_relaxed);
  }

 private:
  std::atomic<T> value_;
  static_assert(std::atomic<T>::is_always_lock_free, "shared values must be lock-free");
};
