// The view's collision system proxy under the two threads that use it: the
// logic thread keeps its camera in step with the view while the collision
// thread clones it for each pass and projects through the clone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view/collision/map_collision_system_proxy.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr double kHalfWorld = 134217728.0;

TEST(MapCollisionSystemProxyMtTest, PassesCloneAndProjectWhileTheLogicThreadSyncs) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  vitrel::SmartPtr<CZvMapCameraControl> view = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(new CZvMapCameraControl());
  view->bindFramework(&framework);
  view->setWindowSize(800, 600, 1.0f);
  view->setViewport(0, 0, 800, 600, 1.0f);
  view->setAspectRatio(800.0f / 600.0f);
  view->setCenter(vitrel::Vector3d(kHalfWorld, kHalfWorld, 0.0), 12.0f);
  view->recalculate();

  MapCollisionSystemProxy proxy(nullptr);
  proxy.syncCamera(12.0f, *view);

  constexpr int kPasses = 200;
  std::atomic<bool> done{false};
  std::atomic<int> projected{0};
  std::thread collision([&] {
    for (int i = 0; i < kPasses; ++i) {
      std::unique_ptr<veld::collision::MapCollisionSystemProxy> pass = proxy.clone();
      float sx = 0.0f, sy = 0.0f;
      if (pass->worldToScreenChecked(kHalfWorld, kHalfWorld, 0.0, &sx, &sy)) projected.fetch_add(1);
      double wx = 0.0, wy = 0.0;
      pass->screenToWorld(400, 300, &wx, &wy);
      proxy.cameraScale();
    }
    done.store(true);
  });
  // The logic thread moves the view and syncs the proxy until the passes
  // are over.
  int frame = 0;
  while (!done.load()) {
    ++frame;
    view->setCenter(vitrel::Vector3d(kHalfWorld + (frame % 50) * 100.0, kHalfWorld, 0.0), 12.0f + (frame % 3));
    view->recalculate();
    proxy.syncCamera(12.0f + (frame % 3), *view);
  }
  collision.join();
  // The camera centre stays on screen in every pass.
  EXPECT_EQ(kPasses, projected.load());
}

}  // namespace
