// One logic frame of 2,000 point labels in view, as the labels manager, the
// collision mediator and the collision pass drive them: culling, layout
// with the card drawing it does, collision preparation and the hand-over of
// the card results. The labels are styled, named and shown, their cards built by
// the warm-up frames and their glyphs preloaded, so the timed frames are the steady state of a still
// view. One thread; the lines after the table give the frame time beside
// the goal and the heap allocations of a timed frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "labels/point/tests/point_label_test_support.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace {

constexpr int kPointFrameLabels = 2000;
constexpr int kPointFrameWarmUp = 3;
constexpr double kPointFrameGoalMs = 1.0;
constexpr int16_t kPointFrameWidth = 1080;
constexpr int16_t kPointFrameHeight = 1920;
constexpr const char* kPointFrameName = "BM_PointLabelFrame";

// Heap allocations a timed frame (mean over the last run's frames).
double g_frameAllocations = -1.0;

struct PointFrameView {
  PointFrameView() {
    framework.Init();
    vitrel::StateMachine* states = framework.GetStateMachine();
    states->SetupEntries();
    states->SetFloat(0, 2.0f);
    states->SetFloat(1, 2.0f);
    states->SetFloat(vitrel::kFloatStateZoom, 16.0f);
    camera = vitrel::MakeSmart<point_label_test::FlatCamera>();
    vitrel::CameraViewport viewport;
    viewport.width = kPointFrameWidth;
    viewport.height = kPointFrameHeight;
    camera->SetViewport(viewport);
    framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
    maco::SetPointLabelServices(&framework, &services);
    param = std::make_unique<vitrel::LayoutParameter>(&framework);

    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    for (int32_t level = 1; level <= 20; ++level) holder->PutRecord(level, 0, 0, record);
    provider.PutStyle(maco::StyleKeyOf(10, 20), 1, 0, holder);
    labels.reserve(kPointFrameLabels);
    for (int i = 0; i < kPointFrameLabels; ++i) {
      auto item = veld::PointLabelFactory::Create(&framework, &provider, 10, 20, 0, 0, 0, nullptr, 0, 16, -1, -1);
      if (!item) continue;
      item->SetUtf8Text(("POI " + std::to_string(i)).c_str(), nullptr, false, nullptr);
      item->SetWorldPosition(20.0 + (i % 40) * 26.0, 20.0 + (i / 40) * 37.0, 0.0f);
      item->SetDisplayState(1, 0, 0);
      labels.push_back(item);
    }
    screen[2] = kPointFrameWidth;
    screen[3] = kPointFrameHeight;
  }
  ~PointFrameView() {
    labels.clear();
    maco::SetPointLabelServices(&framework, nullptr);
    param.reset();
    framework.Uninit();
  }

  // One frame; answers the labels laid out (a laid-out label draws its
  // card in its layout). `phaseNs` (when given) adds the time of culling
  // with layout and drawing, collision preparation and hand-over.
  int Frame(double* phaseNs = nullptr) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    param->BeginFrame();
    ++framework.GetFrameRecord().logic_frame_count;
    const float band = veld::GetLabelTopCullHeight(&framework);
    int drawn = 0;
    for (auto& item : labels) {
      if (item->IsCulled(&framework, camera.Get(), screen, band)) continue;
      drawn += item->Layout(param.get()) ? 1 : 0;
    }
    const Clock::time_point t1 = Clock::now();
    for (auto& item : labels) item->collision().Prepare(&framework, false);
    const Clock::time_point t2 = Clock::now();
    for (auto& item : labels) {
      rects.clear();
      points.clear();
      item->collision().FetchCardResult(&framework, &rects, &points);
    }
    const Clock::time_point t3 = Clock::now();
    if (phaseNs != nullptr) {
      phaseNs[0] += std::chrono::duration<double, std::nano>(t1 - t0).count();
      phaseNs[1] += std::chrono::duration<double, std::nano>(t2 - t1).count();
      phaseNs[2] += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    return drawn;
  }

  vitrel::Framework framework;
  vitrel::SmartPtr<point_label_test::FlatCamera> camera;
  maco::PointLabelServices services;
  std::unique_ptr<vitrel::LayoutParameter> param;
  maco::LabelStyleProvider provider{1};
  std::vector<vitrel::SmartPtr<veld::PointLabelItem>> labels;
  std::vector<veld::CardCollisionRect> rects;
  std::vector<veld::CardCollisionPoint> points;
  float screen[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

void BM_PointLabelFrame(benchmark::State& state) {
  PointFrameView view;
  if (static_cast<int>(view.labels.size()) != kPointFrameLabels) {
    state.SkipWithError("labels were not made");
    return;
  }
  // The labels manager preloads the glyphs of newly shown labels once.
  veld::GlyphPreloadBatch preload;
  for (int i = 0; i < kPointFrameWarmUp; ++i) {
    view.Frame();
    for (auto& item : view.labels) item->CollectGlyphRuns(&preload);
  }
  double phaseNs[3] = {0.0, 0.0, 0.0};
  const uint64_t allocationsBefore = benchalloc::AllocationCount();
  for (auto _ : state) benchmark::DoNotOptimize(view.Frame(phaseNs));
  const double frames = static_cast<double>(state.iterations());
  g_frameAllocations =
      frames > 0.0 ? static_cast<double>(benchalloc::AllocationCount() - allocationsBefore) / frames : -1.0;
  state.counters["allocations"] = g_frameAllocations;
  state.counters["labels"] = static_cast<double>(view.labels.size());
  state.counters["layout_draw_ms"] = phaseNs[0] / frames * 1e-6;
  state.counters["prepare_ms"] = phaseNs[1] / frames * 1e-6;
  state.counters["fetch_ms"] = phaseNs[2] / frames * 1e-6;
}

BENCHMARK(BM_PointLabelFrame)->Unit(benchmark::kMillisecond);

class PointFrameReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find(kPointFrameName);
    if (run == nullptr) {
      out << "point label frame " << kPointFrameLabels << " labels: not measured\n";
      return;
    }
    out << "point label frame " << kPointFrameLabels << " labels: " << run->real_time
        << " ms (goal <= " << kPointFrameGoalMs << " ms, " << (run->real_time <= kPointFrameGoalMs ? "met" : "NOT MET")
        << ")\n";
    out << "point label frame " << kPointFrameLabels << " labels, heap allocations: " << g_frameAllocations
        << " a frame (goal 0, " << (g_frameAllocations == 0.0 ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  PointFrameReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
