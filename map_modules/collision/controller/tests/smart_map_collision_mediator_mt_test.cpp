// The smart-map mediator while results arrive from the pass thread: the
// deliveries are queued and reach the components on the logic thread,
// which meanwhile syncs and refreshes; and the same through a controller
// whose collision thread runs real passes over the mediator's items.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "collision/core/tests/collision_system_support.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/collision/controller/smart_map_collision_constants.h"
#include "map_modules/collision/controller/tests/collision_controller_test_support.h"
#include "map_modules/collision/controller/tests/smart_map_test_support.h"

namespace veld {
namespace smartmttest {

using namespace smarttest;

constexpr int kDeliveries = 400;

TEST(SmartMediatorThreads, DeliveriesFromThePassThreadReachTheComponentsOnTheLogicThread) {
  SmartView view;
  RecordingSmartMediator mediator(&view);
  auto a = std::make_shared<FakePlacemark>("a");
  auto b = std::make_shared<FakePlacemark>("b");
  view.source.groups["g"] = {a, b};
  mediator.syncSmartComponents();
  mediator.refreshSmartItems(nullptr);
  const uint64_t id = SmartMapCollisionMediator::collisionIdOf("a");

  std::atomic<bool> done{false};
  std::thread pass([&] {
    collision::MapCollisionResult r;
    r.identity.groupId = kSmartMapGroupId;
    r.identity.layerId = kSmartMapLayerId;
    r.identity.itemId = id;
    for (int i = 0; i < kDeliveries; ++i) {
      r.state = (i % 4) == 3 ? -1 : 1;
      mediator.dispatchCollisionResult({r});
    }
    done.store(true);
  });

  bool busy = true;
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!done.load() || mediator.pendingDeliveryCount() > 0) && std::chrono::steady_clock::now() < deadline) {
    // Syncs and refreshes run beside the deliveries; b comes and goes.
    view.source.groups["g"] = (frames % 2) == 0 ? MapComponentList{a} : MapComponentList{a, b};
    mediator.syncSmartComponents();
    mediator.refreshSmartItems(nullptr);
    mediator.processPendingResults(nullptr, busy);
    ++frames;
  }
  pass.join();
  mediator.processPendingResults(nullptr, busy);

  EXPECT_TRUE(done.load());
  EXPECT_EQ(0u, mediator.pendingDeliveryCount());
  EXPECT_EQ(static_cast<uint64_t>(kDeliveries), mediator.deliveryCount());
  // Every delivery but those of state -1 reached a once.
  EXPECT_EQ(static_cast<size_t>(kDeliveries - kDeliveries / 4), a->results.size());
}

class SmartControllerHost : public controllertest::FakeControllerHost {
 public:
  CollisionViewHost* collisionViewHost() override { return &smartView; }
  SmartView smartView;
};

TEST(SmartMediatorThreads, RealPassesRunOverTheSmartItemsWhileTheLogicThreadChangesThem) {
  controllertest::ClockFixture clock;
  collision::testing::PoolFramework pool;
  SmartControllerHost host;
  host.framework = pool.framework();
  std::vector<std::shared_ptr<FakePlacemark>> placemarks;
  for (int i = 0; i < 8; ++i) placemarks.push_back(std::make_shared<FakePlacemark>("p" + std::to_string(i)));

  auto controller = std::make_unique<MapCollisionController>(&host);
  controller->enableCollisionThread();
  SmartMapCollisionMediator* mediator = controller->getSmartMediator();
  ASSERT_NE(nullptr, mediator);
  auto frame = [&] { controller->onFrameNodeList(kCollisionFrameNodeList); };
  frame();

  for (int i = 0; i < 120; ++i) {
    clock.advanceMs(500);
    host.refreshed = (i % 3) == 0;
    host.camera.centerX += 1.0;
    // The scene loses and regains placemarks between the passes.
    MapComponentList list;
    for (size_t k = 0; k < placemarks.size(); ++k) {
      if ((static_cast<int>(k) + i) % 5 != 0) list.push_back(placemarks[k]);
    }
    host.smartView.source.groups["g"] = list;
    placemarks[static_cast<size_t>(i % 8)]->changed = (i % 2) == 0;
    mediator->syncSmartComponents();
    frame();
  }
  ASSERT_TRUE(collision::testing::waitUntil([&] {
    clock.advanceMs(500);
    host.refreshed = true;
    frame();
    return mediator->deliveryCount() > 0;
  }));
  EXPECT_GT(controller->getExecuteCount(), 0u);
  controller.reset();
}

}  // namespace smartmttest
}  // namespace veld
