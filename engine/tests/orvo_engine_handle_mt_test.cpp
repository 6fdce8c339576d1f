// The handle list under threads: maps come and go on some threads while
// others look engines up by id, and two threads racing to destroy one handle
// delete it once.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/orvo_engine_handle.h"
#include "platform/tests/wait_until.h"

namespace {

TEST(OrvoEngineHandleMtTest, LookupsRunWhileHandlesComeAndGo) {
  ASSERT_EQ(0u, EngineHandleCount());
  // One long-lived map that every lookup must find, ahead of all others.
  OrvoEngineHandle* anchor = CreateEngineHandle(0);
  anchor->createEngineWithFrame(42, 0, 0, 64, 64, 64, 64, 4);

  constexpr int kMakers = 2;
  constexpr int kFinders = 2;
  constexpr int kRounds = 400;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<long> lookups{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kMakers; ++t) {
    threads.emplace_back([&wrong, &lookups]() {
      for (int i = 0; i < kRounds; ++i) {
        // Kind 0 makes an engine, kind 1 a holder without one.
        OrvoEngineHandle* handle = CreateEngineHandle(i % 2);
        // A whole lookup round runs while the handle is in the list (the
        // count moves twice: the round that was under way may have ended
        // before the handle came), however the threads are scheduled.
        const long before = lookups.load();
        engine_test::WaitUntil([&] { return lookups.load() >= before + 2; });
        if (FindEngineHandle(42) == nullptr) ++wrong;
        if (!DestroyEngineHandle(handle)) ++wrong;
      }
    });
  }
  for (int t = 0; t < kFinders; ++t) {
    threads.emplace_back([&]() {
      while (!stop.load()) {
        if (FindEngineHandle(42) != anchor) ++wrong;
        if (FindEngineHandle(7) != nullptr) ++wrong;
        ++lookups;
      }
    });
  }
  for (int t = 0; t < kMakers; ++t) threads[static_cast<size_t>(t)].join();
  stop.store(true);
  for (size_t t = kMakers; t < threads.size(); ++t) threads[t].join();

  EXPECT_EQ(0, wrong.load());
  EXPECT_GE(lookups.load(), 2L * kRounds);
  EXPECT_EQ(1u, EngineHandleCount());
  EXPECT_TRUE(DestroyEngineHandle(anchor));
  EXPECT_EQ(0u, EngineHandleCount());
}

TEST(OrvoEngineHandleMtTest, RacingDestroysDeleteAHandleOnce) {
  ASSERT_EQ(0u, EngineHandleCount());
  for (int round = 0; round < 50; ++round) {
    OrvoEngineHandle* handle = CreateEngineHandle(1);
    std::atomic<int> deleted{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&]() {
        engine_test::WaitUntil([&] { return go.load(); });
        if (DestroyEngineHandle(handle)) ++deleted;
      });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(1, deleted.load()) << "round " << round;
  }
  EXPECT_EQ(0u, EngineHandleCount());
}

}  // namespace
