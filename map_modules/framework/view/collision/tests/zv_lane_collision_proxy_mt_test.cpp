#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "map_base/core/keys/frame_context.h"
#include "map_modules/framework/view/collision/tests/lane_collision_test_support.h"
#include "map_modules/framework/view/collision/zv_lane_collision_proxy.h"
#include "platform/tests/wait_until.h"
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
    proxy.executeCollision(lanetest::passInState(22), collision::LayerDefinitionMapMap(), items);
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
  proxy->executeCollision(lanetest::passInState(22), collision::LayerDefinitionMapMap(), items);
  const std::vector<std::function<void()>> events = proxy->events;
  ASSERT_EQ(events.size(), items.size());

  std::atomic<bool> started{false};
  std::thread observer([&] {
    started.store(true);
    for (int round = 0; round < 200; ++round) {
      for (const std::function<void()>& event : events) event();
    }
  });
  engine_test::WaitUntil([&] { return started.load(); });
  proxy.reset();
  observer.join();
  for (const std::function<void()>& event : events) event();
}

// The logic thread changes the map state from frame to frame while passes
// run on the collision thread: each pass decides by the map state of the
// frame it was posted in (its copy of the frame context), never by what the
// view's state table holds meanwhile.
TEST(LaneCollisionProxyMtTest, EachPassDecidesByTheMapStateItWasPostedWith) {
  LaneFramework fw;
  CZvLaneCollisionProxy proxy(&fw.framework);
  FakeLanes lanes;
  lanes.setBand(0.0, 2000.0);
  proxy.attachLaneEngineService(&lanes);
  constexpr int kPasses = 400;
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<collision::MapCollisionParam> queue;
  std::vector<int> hiddenInLaneState;
  std::thread collisionThread([&] {
    ICollisionItemPtrVector items{makeIcon(5)};
    for (int pass = 0; pass < kPasses; ++pass) {
      collision::MapCollisionParam param;
      {
        std::unique_lock<std::mutex> lock(mutex);
        posted.wait(lock, [&] { return !queue.empty(); });
        param = std::move(queue.front());
        queue.pop_front();
      }
      shapeOf(items[0])->visible = true;
      proxy.executeCollision(param, collision::LayerDefinitionMapMap(), items);
      const bool laneState = param.frame && param.frame->mapState.mapState == CZvLaneCollisionProxy::kLaneMapStateA;
      // Hidden exactly in the passes posted in lane mode.
      hiddenInLaneState.push_back(shapeOf(items[0])->visible == !laneState ? 1 : 0);
    }
  });
  for (int frame = 0; frame < kPasses; ++frame) {
    // The logic thread's frame: the map state changes, the view builds the
    // frame's context and the pass posted in the frame takes a copy.
    const int32_t state = frame % 2 == 0 ? CZvLaneCollisionProxy::kLaneMapStateA : 0;
    fw.framework.GetStateMachine()->SetInt(vitrel::kIntStateMapState, state);
    auto context = std::make_shared<maco::FrameContext>();
    context->mapState.mapState = fw.framework.GetStateMachine()->GetInt(vitrel::kIntStateMapState);
    collision::MapCollisionParam param;
    param.frame = std::move(context);
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(std::move(param));
    posted.notify_one();
  }
  collisionThread.join();
  ASSERT_EQ(hiddenInLaneState.size(), static_cast<size_t>(kPasses));
  EXPECT_EQ(std::count(hiddenInLaneState.begin(), hiddenInLaneState.end(), 1), kPasses);
}

}  // namespace
}  // namespace veld
