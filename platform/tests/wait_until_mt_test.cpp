// The tests' wait for another thread's progress: it ends once the condition
// holds, and a bounded wait gives up only after its bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/tests/wait_until.h"

namespace {

TEST(WaitUntilMtTest, EndsOnceAnotherThreadMadeTheConditionTrue) {
  // Rounds of a hand-over in both directions: a wait that missed the change
  // or returned before it would hang or fail the count.
  constexpr int kRounds = 200;
  std::atomic<int> ping{0};
  std::atomic<int> pong{0};
  std::thread other([&] {
    for (int i = 1; i <= kRounds; ++i) {
      engine_test::WaitUntil([&] { return ping.load() == i; });
      pong.store(i);
    }
  });
  for (int i = 1; i <= kRounds; ++i) {
    ping.store(i);
    engine_test::WaitUntil([&] { return pong.load() == i; });
    ASSERT_EQ(pong.load(), i);
  }
  other.join();
}

TEST(WaitUntilMtTest, BoundedWaitAnswersWhetherTheConditionCameInTime) {
  // Already true: no wait at all, whatever the bound.
  EXPECT_TRUE(engine_test::WaitUntil([] { return true; }, std::chrono::seconds(0)));

  // Never true: false, and not before the bound passed.
  const auto bound = std::chrono::milliseconds(20);
  const auto start = std::chrono::steady_clock::now();
  int looks = 0;
  EXPECT_FALSE(engine_test::WaitUntil(
      [&] {
        ++looks;
        return false;
      },
      bound));
  EXPECT_GE(std::chrono::steady_clock::now() - start, bound);
  EXPECT_GT(looks, 1);

  // Made true by another thread well inside the bound.
  std::atomic<bool> set{false};
  std::thread setter([&] { set.store(true); });
  EXPECT_TRUE(engine_test::WaitUntil([&] { return set.load(); }, std::chrono::seconds(120)));
  setter.join();
}

}  // namespace
