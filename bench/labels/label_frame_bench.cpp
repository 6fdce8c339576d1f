// One steady logic frame of the label frame with 2,000 labels in view, as
// the logic thread runs it: the refresh controller's decision (a still
// view refreshes nothing), the labels manager's preparation and key
// selection and the label mediator's refresh (marks, fades, fill), then a
// delivery of 1,500 shown and 500 hidden results applied to the labels
// (show groups, fades, the previous map). The labels were registered by
// the warm-up frames and the collision thread is not enabled, so nothing
// is re-registered and the figure is the label work of a still view. The
// layout nodes' walk of the show groups is not part of it: they draw the
// label scene's own labels manager, which only its collector fills from
// loaded grids. One thread; the line after the table gives the frame time
// beside the goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "collision/core/collision_system.h"
#include "collision/mediator/collision_view_host.h"
#include "collision/preframe/map_preframe_data_source.h"
#include "glyph/label_base/base_label_hash_map.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/labels_manager_host.h"
#include "labels/manager/sources/label_collector_api.h"
#include "map_modules/collision/label/label_collision_mediator.h"
#include "map_modules/collision/label/tests/label_collision_fakes.h"
#include "map_modules/config/refresh_label_controller.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr int kFrameLabels = 2000;
constexpr int kFrameShown = 1500;
constexpr int kFrameWarmUp = 3;
constexpr double kFrameGoalMs = 1.0;
constexpr float kFrameLevel = 15.0f;
// Both level collision values of the frame's services.
constexpr int32_t kFrameCollisionValue = 3;
constexpr const char* kFrameName = "BM_LabelFrame";

class FrameLabel : public veld::BaseLabelItem {
 public:
  explicit FrameLabel(uint64_t labelKey) : key(labelKey) {
    kind = veld::kLabelKindPoint;
    layout_state = veld::kLabelLayoutStateLeave;
    min_display_zoom = 1.0f;
    max_display_zoom = 20.0f;
    world_x = 20.0 + static_cast<double>(labelKey % 50) * 80.0;
    world_y = 20.0 + static_cast<double>(labelKey / 50) * 80.0;
  }
  uint64_t GetLabelKey() override { return key; }
  bool HasStyles() const override { return true; }
  uint16_t GetPriorityChecked(bool, int32_t, int32_t, float) const override {
    return static_cast<uint16_t>(100 + key % 8);
  }
  bool GetCollisionShapes(vitrel::Framework*, std::vector<veld::LabelCollisionShape>* shapes) override {
    veld::LabelCollisionShape shape;
    shape.main = 1;
    shape.valid = 1;
    shape.screenX = static_cast<float>(world_x);
    shape.screenY = static_cast<float>(world_y);
    shape.boxes.push_back({shape.screenX - 30.0f, shape.screenY - 10.0f, shape.screenX + 30.0f, shape.screenY + 10.0f});
    shapes->assign(1, shape);
    return true;
  }

  uint64_t key;
};

class FrameCollector : public veld::ILabelCollector {
 public:
  void CollectLabels(veld::BaseLabelHashMap& labels) override { labels = next; }
  bool IsAllReady() const override { return true; }
  void Clear() override {}
  void UpdateLevelStyle(int32_t) override {}
  veld::BaseLabelHashMap next;
};

struct LabelFrame {
  LabelFrame() {
    framework.Init();
    framework.GetStateMachine()->SetupEntries();
    auto owned = std::make_unique<FrameCollector>();
    collector = owned.get();
    manager = std::make_unique<veld::LabelsManager>(&host, std::move(owned));
    const int32_t rect[4] = {0, 0, label_collision_test::kScreenSize, label_collision_test::kScreenSize};
    manager->Viewport().SetScreenRect(rect, 0, 0);
    manager->Viewport().SetCurrentZoom(kFrameLevel);
    manager->Viewport().SetLastRefreshZoom(kFrameLevel);
    auto services = std::make_unique<label_collision_test::FakeServices>(manager.get());
    services->valueB = kFrameCollisionValue;
    mediator = std::make_unique<veld::LabelCollisionMediator>(&view, nullptr, std::move(services));
    system.addMediator(mediator.get());
    mediator->onDefinitionHook();
    for (uint64_t key = 1; key <= static_cast<uint64_t>(kFrameLabels); ++key) {
      labels.push_back(vitrel::MakeSmart<FrameLabel>(key));
      collector->next.emplace(key, veld::BaseLabelItemRef(labels.back().Get()));
    }
    results.reserve(kFrameLabels);
    for (uint64_t key = 1; key <= static_cast<uint64_t>(kFrameLabels); ++key) {
      veld::collision::MapCollisionResult r;
      r.identity.groupId = veld::kLabelCollisionGroupId;
      r.identity.layerId = veld::kLabelLayerId;
      r.identity.itemId = key;
      r.shown = key <= static_cast<uint64_t>(kFrameShown);
      r.state = r.shown ? 1 : 0;
      results.push_back(r);
    }
    manager->ProcessAllGirdsLabels(false, true);
  }
  // Nothing of the label frame reads the framework but the decision.
  ~LabelFrame() { framework.Uninit(); }

  vitrel::Framework framework;
  RefreshLabelController decision;
  veld::collision::MapCollisionSystemImpl system;
  label_collision_test::FakeManagerHost host;
  label_collision_test::FakeViewHost view;
  veld::MapPreframeDataSource preframe;
  FrameCollector* collector = nullptr;
  std::unique_ptr<veld::LabelsManager> manager;
  std::unique_ptr<veld::LabelCollisionMediator> mediator;
  std::vector<vitrel::SmartPtr<FrameLabel>> labels;
  std::vector<veld::collision::MapCollisionResult> results;
};

void BM_LabelFrame(benchmark::State& state) {
  LabelFrame frame;
  for (int i = 0; i < kFrameWarmUp; ++i) {
    // A refresh the decision asks for is executed (the next period starts).
    if (frame.decision.onCulling(&frame.framework)) frame.decision.refreshLabelNextPeriod();
    frame.mediator->refresh(&frame.preframe);
    frame.mediator->doProcessCollisionResult(frame.results, &frame.preframe);
  }
  if (frame.mediator->labelEntryCount() != static_cast<size_t>(kFrameLabels) ||
      frame.manager->GetShowKeys(0).size() != static_cast<size_t>(kFrameShown)) {
    state.SkipWithError("the warm-up frames did not register and show the labels");
    return;
  }
  double phaseNs[3] = {0.0, 0.0, 0.0};
  int64_t refreshes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (frame.decision.onCulling(&frame.framework)) {
      frame.decision.refreshLabelNextPeriod();
      ++refreshes;
    }
    const auto t1 = std::chrono::steady_clock::now();
    frame.mediator->refresh(&frame.preframe);
    const auto t2 = std::chrono::steady_clock::now();
    frame.mediator->doProcessCollisionResult(frame.results, &frame.preframe);
    const auto t3 = std::chrono::steady_clock::now();
    phaseNs[0] += std::chrono::duration<double, std::nano>(t1 - t0).count();
    phaseNs[1] += std::chrono::duration<double, std::nano>(t2 - t1).count();
    phaseNs[2] += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["labels"] = static_cast<double>(kFrameLabels);
  state.counters["decision_ms"] = phaseNs[0] / frames * 1e-6;
  state.counters["refresh_ms"] = phaseNs[1] / frames * 1e-6;
  state.counters["results_ms"] = phaseNs[2] / frames * 1e-6;
  state.counters["refreshes"] = static_cast<double>(refreshes);
}
BENCHMARK(BM_LabelFrame)->Unit(benchmark::kMillisecond);

class LabelFrameReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find(kFrameName);
    if (run == nullptr) {
      out << "label frame " << kFrameLabels << " labels: not measured\n";
      return;
    }
    out << "label frame " << kFrameLabels << " labels: " << run->cpu_time << " ms (goal <= " << kFrameGoalMs << " ms, "
        << (run->cpu_time <= kFrameGoalMs ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  LabelFrameReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
