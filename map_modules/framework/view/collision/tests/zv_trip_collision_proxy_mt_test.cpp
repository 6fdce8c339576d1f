/*
 * Exercises the route-aware proxy under concurrency, in two ways. One test calls the proxy's pass
 * directly on its own thread while the test thread keeps replacing filters, limits, algorithm and
 * route. The other registers the proxy with a threaded collision system and destroys it while
 * passes may still be queued. Both give the proxy a straight vertical route, and in both the proxy
 * may be freed only once no pass can still reach it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_system_support.h"
#include "collision/offset/tests/trip_bubble_support.h"
#include "collision/offset/tests/trip_offset_test_support.h"
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"

namespace veld {
namespace {

using collision::ICollisionItemPtrVector;
using trip_testing::BubbleSpec;
using trip_testing::LinearMapState;
using trip_testing::makeBubble;

// Builds a new snapshot on each call, so replacing the proxy's route never edits one that a pass
// may be reading. The line has 28 points from y 2500 down to -200, which overshoots a 2340-pixel
// view at both ends.
TripRouteSnapshotPtr routeAt(const LinearMapState& map, double x) {
  auto routes = std::make_shared<TripRouteSnapshot>();
  TripRouteItem item;
  item.id = 7;
  item.overlayItemType = kTripRouteItemTypeRoute;
  TripRouteLine line;
  for (int y = 2500; y >= -200; y -= 100) line.points.push_back(map.world(x, y));
  line.width = 60;
  item.lines.push_back(line);
  routes->items.push_back(item);
  return routes;
}

// Passes run on one thread while the host's messages and new route
// snapshots arrive on another.
TEST(TripProxyMt, ConfigurationAndRoutesChangeWhilePassesRun) {
  LinearMapState map;
  collision::LayerDefinitionMapMap defs;
  trip_testing::addLayer(defs, 1, 2, trip_testing::offsetLayer());
  auto proxy = std::make_unique<CZvTripCollisionProxy>(nullptr, nullptr);
  proxy->setCollisionAlgorithm(1);
  proxy->setRouteSnapshot(routeAt(map, 540));

  ICollisionItemPtrVector items;
  BubbleSpec route;
  route.id = 100;
  route.layer = 7;
  route.itemType = kTripItemMainRoute;
  route.x = 540;
  route.y = 1000;
  items.push_back(makeBubble(route));
  for (uint64_t id = 1; id <= 8; ++id) {
    BubbleSpec s;
    s.id = id;
    s.x = 400 + 30 * static_cast<double>(id);
    s.y = 300 + 220 * static_cast<double>(id);
    s.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    items.push_back(makeBubble(s));
  }

  constexpr int kPasses = 60;
  std::atomic<int> passes{0};
  std::atomic<bool> done{false};
  // While this thread runs, the test thread leaves defs and items alone and only reads map; the
  // proxy and the two atomics are what both sides change.
  std::thread collisionThread([&] {
    const collision::MapCollisionParam param = trip_testing::passParam(&map);
    for (int i = 0; i < kPasses; ++i) {
      proxy->executeCollision(param, defs, items);
      passes.fetch_add(1);
    }
    done.store(true);
  });
  int round = 0;
  // The number of rounds depends on how long the passes take, so the values cycle with round: the
  // route's x, for example, goes from 500 to 579 and starts over.
  while (!done.load()) {
    MapOverlayViewFilterList filters(1);
    filters[0].id = "f";
    filters[0].right = 100 + round % 50;
    filters[0].bottom = 100;
    proxy->setViewFilters(filters);
    proxy->setViewOffset(static_cast<float>(round % 3) * 0.1f);
    MapOverlayDirectionConfigValues config;
    config.values[1] = 150;
    config.values[4] = 40 + round % 30;
    proxy->setDirectionConfig(config);
    proxy->setRouteSnapshot(routeAt(map, 500 + round % 80));
    TripRect rect;
    rect.right = 1080;
    rect.bottom = 2000 + round % 340;
    proxy->setViewRect(rect);
    // Alternates between 1 and 2 (round 0 gives 1, round 17 gives 2) and never passes 0, so the
    // algorithm is not switched off during the run.
    if (round % 17 == 0) proxy->setCollisionAlgorithm(1 + round % 2);
    if (round % 5 == 0) proxy->clearViewFilters();
    ++round;
    std::this_thread::yield();
  }
  collisionThread.join();
  EXPECT_EQ(kPasses, passes.load());
  // The route item and the eight bubbles, as counted by the last pass; reading it after the join
  // means no pass is still running.
  EXPECT_EQ(9u, proxy->lastSelectedCount());
  proxy.reset();
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

using collision::ICollisionItemPtrVector;
using trip_testing::BubbleSpec;
using trip_testing::LinearMapState;
using trip_testing::makeBubble;

// The view's teardown while passes run on the collision thread: the proxy
// stops taking part, leaves the system through the collision thread, the
// thread's running pass is waited for, and only then does the proxy go.
TEST(TripProxyMt, TheProxyGoesOnlyAfterTheRunningPass) {
  collision::testing::PoolFramework pool;
  LinearMapState map;
  auto system = std::make_unique<collision::MapCollisionSystem>(0, false);
  system->setFramework(pool.framework());
  system->setSystemProxy(&map);
  collision::testing::ResultMediator mediator;
  system->addMediator(&mediator);
  auto def = trip_testing::offsetLayer();
  def.groupId = 1;
  def.layerId = 2;
  mediator.addLayerDefinition(def);
  ICollisionItemPtrVector items;
  for (uint64_t id = 1; id <= 20; ++id) {
    BubbleSpec s;
    s.id = id;
    s.x = 100 + 40 * static_cast<double>(id);
    s.y = 200 + 90 * static_cast<double>(id);
    s.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    items.push_back(makeBubble(s));
  }
  mediator.addCollisionItems(items);
  auto proxy = std::make_unique<CZvTripCollisionProxy>(nullptr, nullptr);
  proxy->setCollisionAlgorithm(1);
  proxy->setRouteSnapshot(routeAt(map, 540));
  system->addCollisionProxy(proxy.get(), 0);
  system->setThreadEnabled(true);
  for (int i = 0; i < 4; ++i) system->execute(collision::testing::viewParam(1080, 2340));
  // Waiting for one delivery makes sure the collision thread has really run a pass before the
  // teardown starts.
  ASSERT_TRUE(mediator.waitDeliveries(1));
  // More passes queue up while the view goes.
  for (int i = 0; i < 4; ++i) system->execute(collision::testing::viewParam(1080, 2340));
  proxy->setReady(false);
  system->removeCollisionProxy(proxy.get(), 0);
  // The system holds a raw pointer to the proxy, so freeing it before this returns could leave a
  // running pass calling into a destroyed object.
  system->impl()->drainThread();
  proxy.reset();
  // One more pass with the proxy gone: a registration left behind would be used here.
  system->execute(collision::testing::viewParam(1080, 2340));
  // The mediator is declared after the system and would otherwise be destroyed first, while the
  // system still had its address.
  system.reset();
  EXPECT_GE(mediator.deliveryCount(), 1);
}

}  // namespace
}  // namespace veld
