/*
 * Races four requesting threads against one thread that feeds locations to the same checker. Each
 * request has its own listener, and the counts are checked only after all threads have joined and
 * a last valid location has been set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/region_checker.h"
#include "platform/tests/wait_until.h"

namespace {

// Callbacks may arrive on any thread that calls the checker, hence the atomic counters.
class RegionMtListener : public orvo_app::IRegionListener {
 public:
  void onRegion(int32_t code) override {
    answers.fetch_add(1);
    lastCode.store(code);
  }
  void release() override { releases.fetch_add(1); }

  std::atomic<int> answers{0};
  std::atomic<int> releases{0};
  std::atomic<int32_t> lastCode{0};
};

// Requests from several threads race with location updates (first invalid,
// then valid): every listener is answered exactly once.
TEST(RegionCheckerMtTest, EveryRequestIsAnsweredOnceWhileLocationsArrive) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  orvo_app::RegionChecker checker;
  // Sized once and never grown, so the addresses handed to the checker stay valid.
  std::vector<RegionMtListener> listeners(kThreads * kPerThread);
  std::atomic<bool> go{false};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      engine_test::WaitUntil([&] { return go.load(); });
      for (int i = 0; i < kPerThread; ++i) checker.requestRegion(&listeners[t * kPerThread + i]);
    });
  }
  std::thread locator([&] {
    engine_test::WaitUntil([&] { return go.load(); });
    for (int i = 0; i < 100; ++i) {
      checker.setLocation(i % 2 == 0 ? 500.0 : 114.2, 22.3);
      checker.inAnyRegion(113.55, 22.15);
    }
  });
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  locator.join();
  // Whatever was still waiting for a valid location is answered now.
  checker.setLocation(114.2, 22.3);

  for (RegionMtListener& listener : listeners) {
    ASSERT_EQ(listener.answers.load(), 1);
    ASSERT_EQ(listener.releases.load(), 1);
    // Code 2 is the only possible answer, since 114.2, 22.3 is the only valid location ever set.
    ASSERT_EQ(listener.lastCode.load(), 2);
  }
}

}  // namespace
