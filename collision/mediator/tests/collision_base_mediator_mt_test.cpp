/*
 * Runs a producer thread that delivers 2000 numbered results while the test thread drains them and
 * keeps changing the map state. The number travels as the item id, so a lost, repeated or
 * reordered delivery shows up in the final comparison.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/tests/mediator_test_support.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

using testing::FakeCollisionView;
using testing::RecordingMediator;
using testing::resultFor;

// The collision thread queues deliveries while the logic thread applies them
// and flips the view's map state: every delivery is applied once, in order,
// and nothing races (ThreadSanitizer).
TEST(CollisionBaseMediatorMtTest, DeliveriesOnTheCollisionThreadWhileTheLogicThreadApplies) {
  constexpr uint64_t kDeliveries = 2000;
  FakeCollisionView view;
  view.mapState = 0;
  RecordingMediator mediator(&view);

  std::atomic<bool> started{false};
  std::thread collisionThread([&] {
    started.store(true);
    for (uint64_t i = 1; i <= kDeliveries; ++i) {
      // Every tenth delivery is empty: counted, never queued.
      if (i % 10 == 0) mediator.onCollisionResult({});
      mediator.onCollisionResult({resultFor(i), resultFor(i)});
      if (i % 64 == 0) std::this_thread::yield();
    }
  });

  // Waits until the producer runs, so that the two loops overlap.
  engine_test::WaitUntil([&] { return started.load(); });
  uint64_t applied = 0;
  // The time limit turns a lost delivery into a failed count instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int32_t frame = 0;
  while (applied < kDeliveries && std::chrono::steady_clock::now() < deadline) {
    // Alternates between a state that asks for no render (5) and one that does (1500).
    view.mapState = (++frame % 2 == 0) ? 5 : 1500;
    mediator.refreshMapState();
    bool busy = true;
    if (frame % 7 == 0) {
      mediator.updateLevelRange();
    }
    mediator.processPendingResults(nullptr, busy);
    applied = mediator.processed.size();
    std::this_thread::yield();
  }
  collisionThread.join();
  // After the join nothing more can arrive, so this step collects what the loop left behind.
  bool busy = true;
  mediator.processPendingResults(nullptr, busy);

  ASSERT_EQ(kDeliveries, mediator.processed.size());
  for (uint64_t i = 0; i < kDeliveries; ++i) {
    ASSERT_EQ(2u, mediator.processed[i].size());
    ASSERT_EQ(i + 1, mediator.processed[i][0].identity.itemId);
  }
  // 2000 filled deliveries plus 200 empty ones: 2200.
  EXPECT_EQ(kDeliveries + kDeliveries / 10, mediator.deliveryCount());
  // Only an upper bound holds, because the number of renders depends on which state copy each
  // delivery met.
  EXPECT_LE(view.renders.load(), static_cast<int32_t>(kDeliveries));
  EXPECT_EQ(0u, mediator.pendingDeliveryCount());
}

}  // namespace
}  // namespace veld
