/*
 * Runs two publishing threads against a third that keeps subscribing and unsubscribing on the same
 * bus. All three wait on a shared flag so that their loops overlap, and the results are read only
 * after every thread has been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_lane/service/lane_event_bus.h"
#include "platform/tests/wait_until.h"

namespace lane {
namespace {

class Counter : public LaneEventListener {
 public:
  void onLaneEvent(int32_t, const void* argument) override {
    // Relaxed order is enough: the adds are atomic, and the joins make the total visible before it
    // is read.
    sum.fetch_add(*static_cast<const int32_t*>(argument), std::memory_order_relaxed);
  }
  std::atomic<int64_t> sum{0};
};

// Publishers run while other listeners come and go: the steady listener
// hears every event once, and the table ends as it began.
TEST(LaneEventBusMt, PublishersRunWhileSubscriptionsChange) {
  LaneEventBus bus;
  Counter steady;
  bus.subscribe(kLaneEventServiceState, &steady);
  constexpr int kRounds = 2000;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      engine_test::WaitUntil([&] { return go.load(); });
      const int32_t one = 1;
      for (int i = 0; i < kRounds; ++i) bus.publish(kLaneEventServiceState, &one);
    });
  }
  threads.emplace_back([&] {
    // These listeners live on this thread's stack, so each round must unsubscribe both ids before
    // the lambda returns.
    Counter passing[4];
    engine_test::WaitUntil([&] { return go.load(); });
    for (int i = 0; i < kRounds; ++i) {
      Counter* c = &passing[i % 4];
      bus.subscribe(kLaneEventServiceState, c);
      bus.subscribe(kLaneEventCloudStyleReady, c);
      bus.unsubscribe(kLaneEventServiceState, c);
      bus.unsubscribe(kLaneEventCloudStyleReady, c);
    }
  });
  go.store(true);
  for (std::thread& t : threads) t.join();
  // Two publishers send 2000 events of value 1 each, so 4000.
  EXPECT_EQ(steady.sum.load(), 2 * kRounds);
  EXPECT_EQ(bus.listenerCount(kLaneEventServiceState), 1u);
  EXPECT_FALSE(bus.hasEvent(kLaneEventCloudStyleReady));
}

}  // namespace
}  // namespace lane
