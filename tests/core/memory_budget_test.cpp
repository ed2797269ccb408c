// The binding's budget of in-flight document bytes: grants in call order, a request larger than
// the whole budget alone, a waiter that is gone gives its bytes back. Plain C++.
#include "pool/memory_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace cadenza::node {
namespace {

TEST(MemoryBudget, WaitersAreGrantedInCallOrderAsBytesComeBack) {
  MemoryBudget budget(100);
  std::vector<int> granted;
  ASSERT_TRUE(budget.acquire_or_wait(60, [] { return true; }));
  // 50 does not fit beside 60; 10 would, but waits behind it: turns are kept.
  EXPECT_FALSE(budget.acquire_or_wait(50, [&] { granted.push_back(1); return true; }));
  EXPECT_FALSE(budget.acquire_or_wait(10, [&] { granted.push_back(2); return true; }));
  EXPECT_FALSE(budget.acquire(10)) << "a plain acquire does not overtake the waiters";
  EXPECT_TRUE(granted.empty());
  budget.release(60);
  EXPECT_EQ(granted, (std::vector<int>{1, 2}));
  EXPECT_EQ(budget.in_use(), 60u);
}

TEST(MemoryBudget, ALargerRequestThanTheBudgetRunsAloneAndBlocksTheRest) {
  MemoryBudget budget(100);
  int later = 0;
  ASSERT_TRUE(budget.acquire(10));
  bool big = false;
  EXPECT_FALSE(budget.acquire_or_wait(500, [&] { big = true; return true; }));
  EXPECT_FALSE(budget.acquire_or_wait(1, [&] { ++later; return true; }));
  budget.release(10);
  EXPECT_TRUE(big);
  EXPECT_EQ(later, 0) << "nothing runs beside a request over the whole budget";
  budget.release(500);
  EXPECT_EQ(later, 1);
}

TEST(MemoryBudget, AGoneWaiterGivesItsBytesToTheNext) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.acquire(100));
  bool next = false;
  EXPECT_FALSE(budget.acquire_or_wait(80, [] { return false; }));
  EXPECT_FALSE(budget.acquire_or_wait(80, [&] { next = true; return true; }));
  budget.release(100);
  EXPECT_TRUE(next);
  EXPECT_EQ(budget.in_use(), 80u);
}

TEST(MemoryBudget, RaisingTheLimitAdmitsWaiters) {
  MemoryBudget budget(1);
  ASSERT_TRUE(budget.acquire(50));
  bool admitted = false;
  EXPECT_FALSE(budget.acquire_or_wait(50, [&] { admitted = true; return true; }));
  budget.set_limit(100);
  EXPECT_TRUE(admitted);
}

}  // namespace
}  // namespace cadenza::node
