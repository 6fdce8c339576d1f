// The clustered light manager across the two threads: the logic thread
// changes the light set and the camera every frame while the render thread
// culls on the CPU; every list the render thread builds refers only to
// lights of the list it took, and the last frame arrives whole.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/math/camera.h"
#include "render/pipeline/lighting/cluster_light_manager.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/render_parameter.h"

namespace vitrel {
namespace {

constexpr int kClusterMtFrames = 40;
constexpr int kClusterMtLights = 5;

TEST(ClusterLightManagerMtTest, RenderThreadCullsWholeLightLists) {
  ClusterLightManager manager;
  manager.SetComputeCulling(false);
  std::vector<SmartPtr<LightObj>> pool;
  for (int i = 0; i < kClusterMtLights; ++i) {
    SmartPtr<LightObj> light = SmartPtr<LightObj>::Adopt(new LightObj(kLightPoint));
    light->SetViewSpace(1);
    light->SetRange(20.0f);
    light->SetVisible(1);
    pool.push_back(light);
  }

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> culled{0};
  std::thread render([&] {
    RenderParameter parameter;  // no render system: lists on the CPU only
    auto step = [&] {
      for (const SmartPtr<LightObj>& light : pool) light->AcquireRecord(&parameter);
      manager.Prepare(&parameter);
      const ClusterBufferData* index = manager.GetIndexData();
      if (index == nullptr) return;
      const int32_t count = manager.GetLightCount();
      if (count != static_cast<int32_t>(manager.GetRenderLights().size())) ++bad;
      const int32_t* p = reinterpret_cast<const int32_t*>(index->Data());
      for (int32_t i = 0; i < kClusterLightsPerCluster * kClusterCount; ++i) {
        if (p[i] != kClusterNoLight && (p[i] < 0 || p[i] >= count)) {
          ++bad;
          break;
        }
      }
      ++culled;
    };
    while (!done.load()) step();
    step();  // the last published frame
  });

  Camera camera;
  for (int frame = 0; frame < kClusterMtFrames; ++frame) {
    const int n = frame % kClusterMtLights + 1;
    std::vector<SmartPtr<LightObj>> lights(pool.begin(), pool.begin() + n);
    for (int i = 0; i < kClusterMtLights; ++i) {
      pool[i]->SetWorldPosition(10.0 * i - 20.0, 0.0, 50.0 + frame);
      pool[i]->UpdateRecordWithCamera(nullptr);
      pool[i]->PublishRecord();
    }
    camera.SetNear(1.0f + static_cast<float>(frame));
    manager.ClearLights();
    manager.SetLights(lights);
    manager.SetFrameFromCamera(&camera, true, true);
    manager.Publish();
    std::this_thread::yield();
  }
  done.store(true);
  render.join();

  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(culled.load(), 0);
  // The last frame: (40 - 1) % 5 + 1 = 5 lights, near 40.
  EXPECT_EQ(manager.GetLightCount(), kClusterMtLights);
  float near_far[2];
  memcpy(near_far, manager.GetParameterData()->Data() + kClusterParamNearFar, sizeof near_far);
  EXPECT_EQ(near_far[0], static_cast<float>(kClusterMtFrames));
}

}  // namespace
}  // namespace vitrel
