#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "map_modules/framework/view/collision/tests/lane_collision_test_support.h"
#include "map_modules/framework/view/collision/zv_lane_collision_proxy.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

using collision::ICollisionItemPtrVector;
using lanetest::FakeLanes;
using lanetest::makeIcon;
using lanetest::shapeOf;

class LaneFramework {
 public:
  LaneFramework() {
    framework.GetStateMachine()->SetupEntries();
    framework.GetStateMachine()->SetInt(vitrel::kIntStateMapState, 22);
  }
  vitrel::Framework framework;
};

// The view attaches and detaches services while passes run: every pass
// either asks one service once or none, and hides the icon exactly when it
// asked.
TEST(LaneCollisionProxyMtTest, TheServiceComesAndGoesBetweenPasses) {
  LaneFramework fw;
  CZvLaneCollisionProxy proxy(&fw.framework);
  FakeLanes a, b;
  a.setBand(0.0, 2000.0);
  b.setBand(0.0, 2000.0);
  std::atomic<bool> done{false};
  std::thread view([&] {
    for (int i = 0; i < 4000; ++i) {
      if (i % 2 == 0) {
        proxy.attachLaneEngineService(i % 4 == 0 ? &a : &b);
      } else {
        proxy.detachLaneEngineService();
      }
    }
    done.store(true);
  });
  ICollisionItemPtrVector items{makeIcon(5)};
  int passes = 0, asked = 0;
  while (!done.load() || passes < 100) {
    shapeOf(items[0])->visible = true;
    const int before = a.queries + b.queries;
    proxy.executeCollision(collision::MapCollisionParam(), collision::LayerDefinitionMapMap(), items);
    const int delta = a.queries + b.queries - before;
    ASSERT_TRUE(delta == 0 || delta == 1) << delta;
    ASSERT_EQ(shapeOf(items[0])->visible, delta == 0);
    asked += delta;
    ++passes;
  }
  view.join();
  EXPECT_LE(asked, passes);
}

// Diagnostic events run on the observer's thread while the proxy goes: those
// that run after it is gone print nothing and touch nothing of it.
TEST(LaneCollisionProxyMtTest, DiagnosticEventsOutliveTheProxySafely) {
  LaneFramework fw;
  auto proxy = std::make_unique<lanetest::TestLaneProxy>(&fw.framework);
  proxy->setDebugSwitch(true);
  FakeLanes lanes;
  lanes.setBand(0.0, 2000.0);
  proxy->attachLaneEngineService(&lanes);
  ICollisionItemPtrVector items;
  for (uint64_t id = 1; id <= 50; ++id) items.push_back(makeIcon(id % 10 == 7 ? 7 : id + 100));
  proxy->executeCollision(collision::MapCollisionParam(), collision::LayerDefinitionMapMap(), items);
  const std::vector<std::function<void()>> events = proxy->events;
  ASSERT_EQ(events.size(), items.size());

  std::atomic<bool> started{false};
  std::thread observer([&] {
    started.store(true);
    for (int round = 0; round < 200; ++round) {
      for (const std::function<void()>& event : events) event();
    }
  });
  while (!started.load()) std::this_thread::yield();
  proxy.reset();
  observer.join();
  for (const std::function<void()>& event : events) event();
}

}  // namespace
}  // namespace veld
