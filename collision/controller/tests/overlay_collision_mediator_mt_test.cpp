// The overlay mediator while passes deliver results from another thread:
// deliveries are queued (listeners or not) and handed to the point layer on
// the logic thread, which meanwhile runs frame updates and definition
// changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "collision/controller/tests/overlay_collision_test_support.h"
#include "collision/core/map_collision_proxy.h"

namespace veld {
namespace overlaymttest {

using namespace overlaytest;

constexpr int32_t kGroup = 5;
constexpr int32_t kLayer = 100;
constexpr int kDeliveries = 400;

// The counter is atomic because it may be raised on the delivering thread while the test thread
// runs.
class CountingListener : public collision::IMapCollisionListener {
 public:
  void onCollisionResult(const std::vector<collision::MapCollisionResult>&) override { calls.fetch_add(1); }
  std::atomic<int> calls{0};
};

TEST(OverlayMediatorThreads, DeliveriesFromThePassThreadReachTheItemsOnTheLogicThread) {
  FakeOverlayView view;
  view.facet.textures[7] = CollisionIconTexture{24, 24, 0.5f, 1.0f};
  RecordingOverlayMediator mediator(&view);
  OverlayCollisionDefinition d = makeDefinition(kLayer);
  mediator.addGroupDefinitions(makeGroup(kGroup), {&d});
  mediator.updateGroupState(kGroup, true);
  auto overlay = std::make_shared<FakePointOverlay>();
  FakePointItem& item = overlay->add(42);
  view.facet.overlays[kLayer] = overlay;
  mediator.updateLevel(12.0f);
  CountingListener listener;
  mediator.addResultListener(&listener);

  std::atomic<bool> done{false};
  std::thread pass([&] {
    collision::MapCollisionResult r;
    r.identity.groupId = kGroup;
    r.identity.layerId = kLayer;
    r.identity.itemId = 42;
    r.identity.keyWord = -1;
    for (int i = 0; i < kDeliveries; ++i) {
      // Even deliveries show the item and odd ones hide it, so the last, number 399, leaves it
      // hidden.
      r.shown = (i % 2) == 0;
      mediator.dispatchCollisionResult({r});
      // The listener goes after delivery number 200, which is the 201st; hence the upper bound of
      // 400 / 2 + 1 calls at the end.
      if (i == kDeliveries / 2) mediator.removeResultListener(&listener);
    }
    done.store(true);
  });

  bool busy = true;
  int frames = 0;
  // Bounds the wait, so that a delivery stuck in the queue shows up as a failed expectation and
  // not as an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Both conditions are needed: the pass thread may be done while its last deliveries still wait
  // in the queue.
  while ((!done.load() || mediator.pendingDeliveryCount() > 0) && std::chrono::steady_clock::now() < deadline) {
    mediator.processPendingResults(nullptr, busy);
    // Definition changes and frame updates run beside the deliveries.
    OverlayCollisionDefinition again = makeDefinition(kLayer);
    // Defines the same layer again on each turn, so that the tables change while deliveries for
    // that layer arrive.
    mediator.addGroupDefinitions(makeGroup(kGroup), {&again});
    mediator.updateLevel(12.0f + static_cast<float>(frames % 3));
    ++frames;
  }
  pass.join();
  // After the join nothing more can be queued, so this call sees what a loop ended by the deadline
  // left behind.
  mediator.processPendingResults(nullptr, busy);

  EXPECT_TRUE(done.load());
  EXPECT_EQ(mediator.pendingDeliveryCount(), 0u);
  EXPECT_EQ(mediator.deliveryCount(), static_cast<uint64_t>(kDeliveries));
  EXPECT_EQ(item.collisionVisibleCalls, kDeliveries) << "every delivery reached the item once";
  EXPECT_FALSE(item.collisionVisible) << "the last delivery hid it";
  EXPECT_GE(listener.calls.load(), 1);
  EXPECT_LE(listener.calls.load(), kDeliveries / 2 + 1);
}

}  // namespace overlaymttest
}  // namespace veld
