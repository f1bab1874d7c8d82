// The fixed per-thread table that holds the dither state on Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "core/thread_table.h"

namespace {

TEST(ThreadTable, EachThreadKeepsItsOwnValueUntilItEnds) {
  core::ThreadTable<4> table;
  std::uint32_t* a = table.find(8, 1);
  std::uint32_t* b = table.find(12, 1);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  *a = 77;
  EXPECT_EQ(table.find(8, 1), a);
  EXPECT_EQ(*table.find(8, 1), 77u);
  EXPECT_EQ(*b, 1u);

  // Thread ids that collide in the table still get entries of their own, and
  // a full table answers null.
  ASSERT_TRUE(table.find(8 + 4 * 4, 1) && table.find(8 + 8 * 4, 1));
  EXPECT_EQ(table.find(100, 1), nullptr);

  // An ended thread's entry goes to the next one, which starts fresh; a
  // thread that ends without an entry changes nothing.
  table.release(8);
  table.release(99);
  std::uint32_t* c = table.find(100, 1);
  EXPECT_EQ(c, a);
  EXPECT_EQ(*c, 1u);
  EXPECT_EQ(*table.find(12, 1), 1u);
}

// Run under ThreadSanitizer too: threads claiming at once each get a
// distinct entry and keep it.
TEST(ThreadTable, ThreadsClaimingTogetherGetDistinctEntries) {
  core::ThreadTable<64> table;
  constexpr int kThreads = 8;
  std::vector<std::uint32_t*> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&table, &got, t] {
      const auto id = static_cast<std::uintptr_t>(4 * (t + 1));
      for (std::uint32_t k = 0; k < 1000; ++k) {
        std::uint32_t* v = table.find(id, 0);
        if (*v != k) return;
        *v = k + 1;
      }
      got[t] = table.find(id, 0);
      if (*got[t] != 1000) got[t] = nullptr;
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::uint32_t*> distinct(got.begin(), got.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(distinct.count(nullptr), 0u);
}

}  // namespace
