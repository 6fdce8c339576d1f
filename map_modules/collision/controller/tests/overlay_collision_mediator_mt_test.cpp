// The overlay mediator while passes deliver results from another thread:
// deliveries are queued (listeners or not) and handed to the point layer on
// the logic thread, which meanwhile runs frame updates and definition
// changes; and the same through a controller whose collision thread runs
// real passes over the point layer's items.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "collision/core/map_collision_proxy.h"
#include "collision/core/tests/collision_system_support.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/collision/controller/tests/collision_controller_test_support.h"
#include "map_modules/collision/controller/tests/overlay_collision_test_support.h"

namespace veld {
namespace overlaymttest {

using namespace overlaytest;

constexpr int32_t kGroup = 5;
constexpr int32_t kLayer = 100;
// The even count matters: the last index is 399, which is odd, so the final delivery carries shown
// = false and the item must end up hidden.
constexpr int kDeliveries = 400;

// The counter is atomic because the callback runs inside dispatchCollisionResult, on the pass
// thread, while the test thread owns the object.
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
  // This must run before the thread starts. It makes the proxy for the layer's key, and a result
  // whose key has no proxy is skipped, which would leave the item short of 400 calls.
  mediator.updateLevel(12.0f);
  CountingListener listener;
  mediator.addResultListener(&listener);

  std::atomic<bool> done{false};
  // The lambda captures the test's locals by reference, so the thread has to be joined before any
  // of them goes out of scope.
  std::thread pass([&] {
    collision::MapCollisionResult r;
    r.identity.groupId = kGroup;
    r.identity.layerId = kLayer;
    r.identity.itemId = 42;
    r.identity.keyWord = -1;
    for (int i = 0; i < kDeliveries; ++i) {
      r.shown = (i % 2) == 0;
      mediator.dispatchCollisionResult({r});
      // The listener is taken off after the dispatch of index 200, on the dispatching thread
      // itself. Indices 0 to 200 make 201 deliveries, the upper bound checked at the end.
      if (i == kDeliveries / 2) mediator.removeResultListener(&listener);
    }
    done.store(true);
  });

  bool busy = true;
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The flag is read before the queue length. Once it is true the last delivery has been queued,
  // so an empty queue then means that nothing more will come. The deadline ends the loop if the
  // queue never drains.
  while ((!done.load() || mediator.pendingDeliveryCount() > 0) && std::chrono::steady_clock::now() < deadline) {
    mediator.processPendingResults(nullptr, busy);
    // Definition changes and frame updates run beside the deliveries.
    OverlayCollisionDefinition again = makeDefinition(kLayer);
    // The key is the one already defined, so this replaces the definition while results for it are
    // in flight. The proxy has to survive that for the call count to reach 400.
    mediator.addGroupDefinitions(makeGroup(kGroup), {&again});
    mediator.updateLevel(12.0f + static_cast<float>(frames % 3));
    ++frames;
  }
  pass.join();
  // Picks up deliveries still queued if the loop stopped at its deadline; after a normal exit the
  // queue is already empty.
  mediator.processPendingResults(nullptr, busy);

  EXPECT_TRUE(done.load());
  EXPECT_EQ(mediator.pendingDeliveryCount(), 0u);
  EXPECT_EQ(mediator.deliveryCount(), static_cast<uint64_t>(kDeliveries));
  EXPECT_EQ(item.collisionVisibleCalls, kDeliveries) << "every delivery reached the item once";
  EXPECT_FALSE(item.collisionVisible) << "the last delivery hid it";
  EXPECT_GE(listener.calls.load(), 1);
  EXPECT_LE(listener.calls.load(), kDeliveries / 2 + 1);
}

// A controller host whose view has overlays.
class OverlayControllerHost : public controllertest::FakeControllerHost {
 public:
  CollisionViewHost* collisionViewHost() override { return &overlayView; }
  FakeOverlayView overlayView;
};

// The clock, pool and host are declared before the controller because it works through them, and
// they have to outlive it.
TEST(OverlayMediatorThreads, RealPassesRunOverThePointLayersItemsWhileTheLogicThreadChangesThem) {
  controllertest::ClockFixture clock;
  collision::testing::PoolFramework pool;
  OverlayControllerHost host;
  host.framework = pool.framework();
  host.overlayView.facet.textures[7] = CollisionIconTexture{24, 24, 0.5f, 1.0f};
  auto overlay = std::make_shared<FakePointOverlay>();
  for (int32_t guid = 1; guid <= 8; ++guid) {
    FakePointItem& item = overlay->add(guid);
    item.position = {116.40 + 0.001 * guid, 39.90, 0.0};
  }
  host.overlayView.facet.overlays[kLayer] = overlay;

  auto controller = std::make_unique<MapCollisionController>(&host);
  controller->enableCollisionThread();
  OverlayCollisionMediator* mediator = controller->getOverlayMediator();
  ASSERT_NE(mediator, nullptr);
  auto frame = [&] { controller->onFrameNodeList(kCollisionFrameNodeList); };
  frame();  // the zoom-in from the zeroed state

  OverlayCollisionDefinition d = makeDefinition(kLayer);
  controller->addOverlayGroupDefinitions(makeGroup(kGroup), {&d});
  controller->setOverlayGroupActive(kGroup, true);

  for (int i = 0; i < 120; ++i) {
    clock.advanceMs(500);
    host.refreshed = (i % 3) == 0;
    host.camera.centerX += 1.0;
    // Items change and definitions come and go between the passes.
    overlay->items[static_cast<size_t>(i % 8)]->dirty = (i % 2) == 0;
    // Removal happens at i = 20, 60 and 100 and the definition returns at 25, 65 and 105, so five
    // frames in each cycle run without it. The loop ends with it in place, which the wait below
    // needs.
    if (i % 40 == 20) controller->removeOverlayCollisionDefinition(kGroup, kLayer, 0, -1);
    if (i % 40 == 25) {
      controller->addOverlayGroupDefinitions(makeGroup(kGroup), {&d});
      controller->setOverlayGroupActive(kGroup, true);
    }
    frame();
  }
  // The passes' results reach the items on this thread's frame steps.
  auto applied = [&] {
    int n = 0;
    for (const auto& item : overlay->items) n += item->collisionVisibleCalls;
    return n;
  };
  // The passes finish at a time the test does not control, so each poll moves the clock on and
  // runs a frame, since results are applied only in frame steps.
  ASSERT_TRUE(collision::testing::waitUntil([&] {
    clock.advanceMs(500);
    host.refreshed = true;
    frame();
    return applied() > 0;
  }));
  EXPECT_GT(mediator->deliveryCount(), 0u);
  EXPECT_GT(controller->getExecuteCount(), 0u);
  // Destroys the controller while the host, pool and clock still exist; the mediator pointer must
  // not be used after this.
  controller.reset();
}

}  // namespace overlaymttest
}  // namespace veld
