// The collision controller with its system's collision thread running: the
// view goes while a pass runs on the collision thread, and deliveries come
// in on the collision thread while the logic thread applies them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "collision/core/tests/collision_system_support.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/collision/controller/tests/collision_controller_test_support.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

using collision::testing::PoolFramework;
using collision::testing::waitUntil;
using controllertest::ClockFixture;
using controllertest::FakeControllerHost;

// A proxy that runs inside every pass: it says it is inside, then keeps the
// pass busy until the test lets it go (or, once the owner has started to go,
// for a while longer, so that the teardown meets a running pass).
class SlowPassProxy : public MapCollisionProxy {
 public:
  void executeCollision(const collision::MapCollisionParam&, const collision::LayerDefinitionMapMap&,
                        collision::ICollisionItemPtrVector&) override {
    inside.fetch_add(1);
    engine_test::Backoff backoff;
    while (!release.load()) {
      if (ownerGoing.load()) {
        // Let the destructor reach its wait for the running pass.
        for (int i = 0; i < 2000; ++i) std::this_thread::yield();
        break;
      }
      backoff.Pause();
    }
    finished.fetch_add(1);
  }
  std::atomic<int> inside{0};
  std::atomic<int> finished{0};
  std::atomic<bool> release{false};
  std::atomic<bool> ownerGoing{false};
};

class MapCollisionControllerThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_host.framework = m_pool.framework();
    m_controller = std::make_unique<MapCollisionController>(&m_host);
    m_controller->addCollisionProxy(&m_proxy, 0);
    m_controller->enableCollisionThread();
    frame();  // the zoom-in from the zeroed state
  }

  void frame() { m_controller->onFrameNodeList(kCollisionFrameNodeList); }
  void refreshedFrame() {
    m_clock.advanceMs(500);
    m_host.refreshed = true;
    frame();
  }

  ClockFixture m_clock;
  PoolFramework m_pool;
  FakeControllerHost m_host;
  SlowPassProxy m_proxy;
  std::unique_ptr<MapCollisionController> m_controller;
};

TEST_F(MapCollisionControllerThreadTest, ViewDestroyedDuringAPassWaitsForIt) {
  refreshedFrame();
  ASSERT_EQ(1u, m_controller->getExecuteCount());
  ASSERT_TRUE(waitUntil([&] { return m_proxy.inside.load() == 1; }));
  // The pass is running on the collision thread; the view goes now.
  m_proxy.ownerGoing = true;
  m_controller.reset();
  // The teardown waited for the running pass before anything it reads went.
  EXPECT_EQ(1, m_proxy.finished.load());
  EXPECT_EQ(1, m_host.callbacksRemoved);
}

TEST_F(MapCollisionControllerThreadTest, DeliveriesOnTheCollisionThreadWhileTheLogicThreadApplies) {
  m_proxy.release = true;
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  collision::MapCollisionResult result;
  // The collision thread's side: deliveries into the label mediator's queue.
  std::thread deliveries([&] {
    while (!stop.load()) {
      m_host.label->dispatchCollisionResult({result});
      delivered.fetch_add(1);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 200; ++i) {
    m_host.camera.centerX += 1.0;
    m_clock.advanceMs(100);
    m_host.refreshed = (i % 5) == 0;
    frame();
  }
  ASSERT_TRUE(waitUntil([&] { return delivered.load() > 10; }));
  stop = true;
  deliveries.join();
  frame();
  size_t applied = 0;
  for (size_t n : m_host.label->processed) applied += n;
  EXPECT_EQ(static_cast<size_t>(delivered.load()), applied);
  EXPECT_GT(m_controller->getExecuteCount(), 0u);
}

}  // namespace
}  // namespace veld
