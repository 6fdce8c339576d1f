// The scene manager's share of a logic frame: 30 top-level scenes, each with
// two layers and a visitor in each of its four stage phases (before and
// after culling, before and after commit), updated (culled) and committed
// once per frame, with observers around the manager's update. The scenes'
// own steps are near-empty, so the figure is the manager's walk: the
// per-scene save and restore of the visitor parameter, the switch checks,
// the phase calls and the step dispatch.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "render/base/observer_list.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

constexpr int32_t kScenes = 30;

// Touches the parameter as a culling layer would, so the steps are not
// optimised away.
class BenchLayer : public vitrel::SceneLayer {
 public:
  void Cull(vitrel::VisitorParameter* param) override { param->SetSlotB(param->GetSlotB() + 1); }
  void Layout(vitrel::VisitorParameter* param) override { benchmark::DoNotOptimize(param); }
};

class StageVisitor : public vitrel::Visitor {
 public:
  bool DoVisit(vitrel::VisitorParameter* param) override {
    benchmark::DoNotOptimize(param);
    ++visits;
    return true;
  }
  int64_t visits = 0;
};

struct PhaseCounter {
  int64_t calls = 0;
  void OnPhase(vitrel::FuncParameter* p) { calls += p->phase + 1; }
};

void BM_SceneManagerFrame30(benchmark::State& state) {
  vitrel::SceneManager manager(nullptr, 1);
  std::vector<vitrel::SmartPtr<vitrel::Scene>> scenes;
  for (int32_t id = 0; id < kScenes; ++id) {
    vitrel::SmartPtr<vitrel::Scene> scene = vitrel::MakeSmart<vitrel::Scene>();
    scene->SetId(id);
    scene->SetOrder(static_cast<float>(kScenes - id));
    scene->SetSwitches(vitrel::MakeSmart<vitrel::SceneSwitches>(true, true, true, 1).Get());
    for (int i = 0; i < 2; ++i) scene->AddChild(vitrel::MakeSmart<BenchLayer>().Get());
    for (int32_t stage = 0; stage < vitrel::Scene::kStageCount; ++stage) {
      scene->SetStageNode(stage, vitrel::MakeSmart<StageVisitor>().Get());
    }
    manager.AddScene(scene.Get(), nullptr);
    scenes.push_back(scene);
  }
  manager.SortScenes(vitrel::SceneNode::kSortAscending);
  PhaseCounter counter;
  auto entry = vitrel::StateObserver::Bind(&counter, &PhaseCounter::OnPhase);
  for (int32_t phase = 0; phase < 2; ++phase) manager.AddObserver(phase, entry);
  vitrel::MemoryUsageParameter parameter;

  for (auto _ : state) {
    manager.Update();
    manager.Commit(&parameter);
  }
  benchmark::DoNotOptimize(counter.calls);
  state.counters["scenes"] = kScenes;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kScenes);
}
BENCHMARK(BM_SceneManagerFrame30)->Unit(benchmark::kMicrosecond);

class SceneManagerReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* frame = Find("BM_SceneManagerFrame30");
    if (frame == nullptr) return;
    char line[128];
    // CPU time per iteration is in microseconds (the benchmark's unit).
    snprintf(line, sizeof line, "scene manager frame, 30 scenes: %.4f ms\n", frame->cpu_time / 1000.0);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  SceneManagerReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
