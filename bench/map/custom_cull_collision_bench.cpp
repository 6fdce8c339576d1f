// One frame of the custom scene's model work on the calling thread: the
// cull visitor over 200 custom models, then the collision pass (mutual
// overlap of the models, then the filter against 50 obstacle boxes), with
// the camera still or panning. The reference is a plain loop over the same
// boxes that makes the same frustum, overlap and obstacle tests without the
// registries, lists and states. After the table: the frame time against
// its goal and as a multiple of the reference.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_base/core/keys/world_tile_index.h"
#include "map_base/custom/custom_collision.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_scene.h"
#include "model/model_entity.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/math/camera.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int kModels = 200;
constexpr int kObstacles = 50;
// Width of the square, centred on the origin, that the boxes' minimum corners are drawn from:
// -1000 up to 1000 on x and y. A model placed near the upper edge therefore reaches to almost
// 1020, an obstacle to almost 1040.
constexpr double kSpread = 2000.0;
constexpr double kModelSize = 20.0;
constexpr double kObstacleSize = 40.0;
constexpr float kPanStep = 5.0f;
constexpr int kPanSteps = 40;

// The point (x, y) is the minimum corner, not the centre, and the base is at z = 0. As every box
// starts at that height, models and obstacles overlap according to their footprints alone.
vitrel::AABBox3d Cube(double x, double y, double size) {
  return vitrel::AABBox3d(vitrel::Vector3d(x, y, 0), vitrel::Vector3d(x + size, y + size, size));
}

// Gives its fixed box as the bounds without any loaded model behind it, so the culling has real
// extents to test.
class BenchEntity : public renderer::ModelEntity {
 public:
  explicit BenchEntity(const vitrel::AABBox3d& box) : box_(box) {}
  bool GetBoundingBox(double min[3], double max[3], bool) override {
    min[0] = box_.minimum.x;
    min[1] = box_.minimum.y;
    min[2] = box_.minimum.z;
    max[0] = box_.maximum.x;
    max[1] = box_.maximum.y;
    max[2] = box_.maximum.z;
    return true;
  }
  const vitrel::AABBox3d& Box() const { return box_; }

 private:
  vitrel::AABBox3d box_;
};

struct Layout {
  std::vector<vitrel::AABBox3d> models;
  std::vector<float> priorities;
  std::vector<vitrel::AABBox3d> obstacles;
  std::vector<float> obstacle_priorities;
};

// The fixed seed gives both benchmarks the same boxes and priorities within one build, which their
// comparison rests on. All values come from one generator in sequence, so an added or moved draw
// changes everything after it.
Layout MakeLayout() {
  std::mt19937 random(83);
  std::uniform_real_distribution<double> place(-kSpread / 2, kSpread / 2);
  std::uniform_int_distribution<int> priority(0, 9);
  Layout layout;
  for (int i = 0; i < kModels; ++i) {
    layout.models.push_back(Cube(place(random), place(random), kModelSize));
    layout.priorities.push_back(static_cast<float>(priority(random)));
  }
  for (int i = 0; i < kObstacles; ++i) {
    layout.obstacles.push_back(Cube(place(random), place(random), kObstacleSize));
    layout.obstacle_priorities.push_back(static_cast<float>(priority(random)));
  }
  return layout;
}

void PlaceCamera(vitrel::Camera* camera, int step, bool panning) {
  const int phase = step % (2 * kPanSteps);
  // A triangle wave, so the view never jumps between frames: with a step of 5 the pan is 0 at
  // phase 0, 200 at phase 40, and 5 at phase 79 before it starts again at 0.
  const float pan = panning ? kPanStep * static_cast<float>(phase < kPanSteps ? phase : 2 * kPanSteps - phase) : 0;
  camera->SetPerspective(0.9f, 0.5f, 10.0f, 6000.0f);
  // Eye and target shift by the same pan, so the viewing direction stays fixed and only the
  // covered ground changes.
  camera->LookAt(vitrel::Vector3f{pan, -300.0f, 1500.0f}, vitrel::Vector3f{pan, 0.0f, 0.0f},
                 vitrel::Vector3f{0.0f, 1.0f, 0.0f});
  camera->UpdateMatrices();
}

void BM_CustomCullCollision(benchmark::State& state) {
  const bool panning = state.range(0) != 0;
  const Layout layout = MakeLayout();
  // Declared before the scene that takes it as owner: locals go in reverse order, so the framework
  // outlives the scene.
  vitrel::Framework framework;
  SmartPtr<maco::CustomScene> scene = MakeSmart<maco::CustomScene>();
  scene->SetOwner(&framework);
  SmartPtr<maco::CustomLayerBase> layer = scene->EnsureLayer(maco::kCustomModelLayerKind);
  // One resource, set to the created state by hand, serves all the entities; nothing is loaded
  // here.
  SmartPtr<vitrel::GraphicsResource> ready = MakeSmart<vitrel::GraphicsResource>();
  ready->SetState(vitrel::kResourceCreated);
  std::vector<SmartPtr<BenchEntity>> held;
  for (int i = 0; i < kModels; ++i) {
    SmartPtr<BenchEntity> entity = MakeSmart<BenchEntity>(layout.models[i]);
    entity->SetResource(ready.Get());
    // The id is the layout index, so the state looked up next belongs to this entity and gets the
    // priority of the same model as in the plain loop.
    layer->GetRegistry()->AddEntity(static_cast<uint64_t>(i), entity.Get());
    SmartPtr<maco::CustomEntityState> entity_state = layer->GetRegistry()->FindEntityState(static_cast<uint64_t>(i));
    entity_state->mode.store(maco::kCollideMutual);
    entity_state->priority.store(layout.priorities[i]);
    held.push_back(entity);
  }
  for (int i = 0; i < kObstacles; ++i)
    scene->GetCollisionFilter()->AddItem(layout.obstacles[i], layout.obstacle_priorities[i], nullptr);

  vitrel::Camera camera;
  vitrel::VisitorParameter param(&framework);
  param.SetCamera(&camera);
  int step = 0;
  size_t visible = 0;
  for (auto _ : state) {
    // Placing the camera is inside the timed loop in both benchmarks, so its cost is part of both
    // figures.
    PlaceCamera(&camera, step++, panning);
    scene->OnCulling(&param);
    maco::RunCustomCollisionPass(scene.Get());
    // The group still holds the models the collision pass hid, as the tally after the loop shows,
    // so this count includes them.
    visible = layer->GetGroup()->Count();
  }
  // Of the last frame's visible models, those the overlaps and the
  // obstacles hid: the plain loop's figure for the same frame.
  size_t hidden = 0;
  for (const maco::VisibleModel& model : layer->GetGroup()->Snapshot()) hidden += model.state->IsHidden() ? 1 : 0;
  state.counters["visible"] = static_cast<double>(visible);
  state.counters["hidden"] = static_cast<double>(hidden);
}

void BM_PlainLoop(benchmark::State& state) {
  const bool panning = state.range(0) != 0;
  const Layout layout = MakeLayout();
  vitrel::Camera camera;
  std::vector<int> listed;
  std::vector<char> hidden(kModels);
  listed.reserve(kModels);
  int step = 0;
  for (auto _ : state) {
    PlaceCamera(&camera, step++, panning);
    vitrel::Frustum frustum;
    frustum.FromWorld(camera.GetViewProjMatrix(), camera.GetOrigin());
    vitrel::Vector3f corners[8];
    camera.GetFrustumCorners(corners, camera.GetNear(), camera.GetFar());
    vitrel::AABBox3d frustum_box;
    for (const vitrel::Vector3f& corner : corners) frustum_box.ExpandByPoint(camera.LocalToWorld(corner));
    listed.clear();
    for (int i = 0; i < kModels; ++i) {
      if (!maco::BoxesOverlap(layout.models[i], frustum_box)) continue;
      // The exact frustum test runs only for boxes that passed the cheaper test against the box
      // around the frustum.
      if (maco::FrustumBoxTest(frustum, layout.models[i]) == maco::kBoxOutside) continue;
      listed.push_back(i);
    }
    // Highest priority first. The stable sort keeps equal priorities in index order, so of two
    // overlapping models 3 and 7, both of priority 5, model 7 is hidden.
    std::stable_sort(listed.begin(), listed.end(),
                     [&](int a, int b) { return layout.priorities[a] > layout.priorities[b]; });
    std::fill(hidden.begin(), hidden.end(), 0);
    for (size_t i = 0; i + 1 < listed.size(); ++i) {
      // A hidden model hides no other. If A (9) overlaps B (5) and B overlaps C (2), but A does
      // not touch C, then B goes and C stays.
      if (hidden[listed[i]]) continue;
      for (size_t j = i + 1; j < listed.size(); ++j) {
        if (hidden[listed[j]] || !maco::BoxesOverlap(layout.models[listed[i]], layout.models[listed[j]])) continue;
        hidden[layout.priorities[listed[i]] < layout.priorities[listed[j]] ? listed[i] : listed[j]] = 1;
        if (hidden[listed[i]]) break;
      }
    }
    // Runs after the mutual pass is complete: a model that an obstacle hides here does not bring
    // back those it hid before.
    for (int index : listed) {
      if (hidden[index]) continue;
      for (int o = 0; o < kObstacles; ++o) {
        if (maco::BoxesOverlap(layout.obstacles[o], layout.models[index]) &&
            layout.obstacle_priorities[o] >= layout.priorities[index]) {
          hidden[index] = 1;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(hidden.data());
  }
  size_t hidden_count = 0;
  // Flags are indexed by model, not by place in the list. When panning, the last frame's phase
  // depends on how many iterations ran.
  for (int index : listed) hidden_count += hidden[index] != 0 ? 1 : 0;
  state.counters["visible"] = static_cast<double>(listed.size());
  state.counters["hidden"] = static_cast<double>(hidden_count);
}

BENCHMARK(BM_CustomCullCollision)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Goals (bench/goals.tsv): a frame within 0.5 ms and within twice the plain
// loop.
constexpr double kFrameGoalMs = 0.5;
constexpr double kRatioGoal = 2.0;

// Pairs each scene run with the plain loop run of the same argument and prints the verdicts; a
// missed goal changes only the text.
class CustomCullReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const benchsummary::RunFigures* ours : RunsOf("BM_CustomCullCollision")) {
      const benchsummary::RunFigures* ref = Find("BM_PlainLoop", ours->args);
      const char* motion = ours->args == "1" ? "panning" : "still";
      // Reads the time as microseconds, the unit set at registration: 420 becomes 0.420 ms and
      // meets the goal.
      const double ms = ours->cpu_time / 1000.0;
      char line[200];
      snprintf(line, sizeof(line), "custom cull and collision 200+50 %s: %.3f ms (goal <= %.1f ms) %s\n", motion, ms,
               kFrameGoalMs, ms <= kFrameGoalMs ? "met" : "MISSED");
      out << line;
      // Without a usable reference time, as when a filter left the plain loop out, only the ratio
      // line is dropped.
      if (ref == nullptr || ref->cpu_time <= 0) continue;
      const double ratio = ours->cpu_time / ref->cpu_time;
      snprintf(line, sizeof(line), "custom cull and collision 200+50 %s vs plain loop: ratio %.2f (goal <= %.1f) %s\n",
               motion, ratio, kRatioGoal, ratio <= kRatioGoal ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  CustomCullReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
