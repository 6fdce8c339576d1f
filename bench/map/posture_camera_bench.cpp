// Per-frame camera work of a map view: the recalculation of the map camera
// at a lowered projection centre (where the pitch limit comes from the
// sky-row pitch cache), the same with the cache dropped every frame (the
// cost the cache avoids), and the per-frame posture synchronisation of the
// camera sets (the current set moved and recalculated, then copied into the
// previous-frame set, as the map-state comparison does).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"

namespace {

// A view's framework with per-level tables, its camera registry and sets,
// on a 1920 x 1080 screen.
struct PostureCameraBenchView {
  PostureCameraBenchView() {
    framework.Init();
    vitrel::StateMachine* sm = framework.GetStateMachine();
    sm->SetupEntries();
    std::vector<float> table;
    for (int32_t level = 0; level <= 20; ++level) {
      table.push_back(level >= 16 ? 75.0f : 60.0f);  // max pitch
      table.push_back(level >= 17 ? 40.0f : 45.0f);  // field of view
      table.push_back(3000.0f);                      // far value
    }
    vitrel::Value v;
    v.SetBytes(table.data(), static_cast<uint32_t>(table.size() * sizeof(float)), 9);
    sm->SetValue(vitrel::kValueStateCamerasLandscape, v);
    sm->SetValue(vitrel::kValueStateCamerasPortrait, v);
    registry.createDefaultControls(&framework);
    for (int32_t kind : {kCameraRegistryMap, kCameraRegistryGlobe}) {
      CZvMapCameraControl* c = registry.find(kind);
      c->setWindowSize(1920, 1080, 3.0f);
      c->setViewport(0, 0, 1920, 1080, 3.0f);
      c->setAspectRatio(1920.0f / 1080.0f);
      c->SetScreenLogicalScale(1.5f);
    }
    set.bind(&framework, registry);
    CZvMapCameraControl* map = set.mapCamera();
    map->mutableParam().nx = 0.5f;
    map->mutableParam().ny = 0.72f;
    map->setCenter(vitrel::Vector3d(215000000.0, 99000000.0, 0.0), 17.3f);
    map->setPitch(60.0f);
    map->setRollAngle(30.0f);
    map->recalculate();
    previous = set.clone();
  }

  vitrel::Framework framework;
  CZvCameraRegistry registry;
  CZvCameraControlSet set;
  std::unique_ptr<CZvCameraControlSet> previous;
};

void BM_CameraRecalculateWithPitchCache(benchmark::State& state) {
  PostureCameraBenchView view;
  CZvMapCameraControl* map = view.set.mapCamera();
  float zoom = 17.3f;
  for (auto _ : state) {
    // A small zoom step per frame, as during a pinch.
    zoom = zoom > 18.5f ? 17.3f : zoom + 0.01f;
    map->setCenter(map->param().center, zoom);
    map->setPitch(60.0f);
    map->recalculate();
    benchmark::DoNotOptimize(map->matrices().getViewProjMatrix().m[0]);
  }
}
BENCHMARK(BM_CameraRecalculateWithPitchCache);

void BM_CameraRecalculateColdPitchCache(benchmark::State& state) {
  PostureCameraBenchView view;
  CZvMapCameraControl* map = view.set.mapCamera();
  vitrel::StateMachine* sm = view.framework.GetStateMachine();
  float zoom = 17.3f;
  int32_t frame = 0;
  for (auto _ : state) {
    zoom = zoom > 18.5f ? 17.3f : zoom + 0.01f;
    // Alternating between a navigation and a normal map state drops the
    // cache, so every frame computes the sky-row pitch again.
    sm->SetInt(vitrel::kIntStateMapState, (++frame & 1) ? 4 : 0);
    map->setCenter(map->param().center, zoom);
    map->setPitch(60.0f);
    map->recalculate();
    benchmark::DoNotOptimize(map->matrices().getViewProjMatrix().m[0]);
  }
}
BENCHMARK(BM_CameraRecalculateColdPitchCache);

void BM_PostureFrameSync(benchmark::State& state) {
  PostureCameraBenchView view;
  CZvMapCameraControl* map = view.set.mapCamera();
  double x = map->param().center.x;
  for (auto _ : state) {
    // The frame moves the posture, recalculates the camera and keeps the
    // previous frame's set in step.
    x += 3.0;
    vitrel::Vector3d c = map->param().center;
    c.x = x;
    map->setCenter(c, map->param().zoomLevel);
    map->setRollAngle(30.0f);
    map->recalculate();
    view.previous->copyFrom(view.set);
    benchmark::DoNotOptimize(view.previous->current()->param().center.x);
  }
}
BENCHMARK(BM_PostureFrameSync);

void BM_CameraSetClone(benchmark::State& state) {
  // A what-if computation's private copy of the camera set.
  PostureCameraBenchView view;
  for (auto _ : state) {
    std::unique_ptr<CZvCameraControlSet> copy(view.set.clone());
    benchmark::DoNotOptimize(copy->current());
  }
}
BENCHMARK(BM_CameraSetClone);

}  // namespace

BENCHMARK_MAIN();
