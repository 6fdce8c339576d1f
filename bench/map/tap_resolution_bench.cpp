// One tap through a map view's gesture object with 2,000 POI labels and 200
// overlay items in view: the smart-map, base-map POI, overlay and
// immersive tests, the priority decision, the gate and the dispatch with
// its POI message to the view's observers. The labels lie on a grid over
// the view (the tap hits a few of them), the point items of one overlay on
// another grid. One thread, no rendering. After the table, one line with
// the figure and its goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "glyph/label_base/base_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/map_view_selector.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"

namespace {

// Builds one view with a fixed camera, turns screen grid points into world positions through it,
// then repeats the same tap in the timed loop. Labels answer hit tests with the screen points they
// were built from, so the camera must be set before they are made and stay put afterwards. An
// observer counts the POI messages for a check after the loop, and the reporter compares the
// measured time with the goal.
constexpr int kLabels = 2000;
constexpr int kItems = 200;
constexpr int32_t kSide = 512;
constexpr int32_t kEngine = 91;
constexpr float kTapX = 250.0f, kTapY = 250.0f;
constexpr float kHalf = 10.0f;
constexpr double kGoalMs = 1.0;

class BenchLabel : public veld::BaseLabelItem {
 public:
  BenchLabel(uint64_t id, float sx, float sy) : id_(id), sx_(sx), sy_(sy) { kind = veld::kLabelKindPoint; }
  bool AllowsPicking() const override { return true; }
  uint64_t GetLabelKey() override { return id_; }
  uint64_t GetFeatureId() const override { return id_; }
  // Spreads the labels over priorities 1 to 5 by id alone: 1973 % 5 is 3, which gives 4, and 1974
  // gives 5.
  uint16_t GetPriorityChecked(bool, int32_t, int32_t, float) const override { return 1 + (id_ % 5); }
  // Appends a 20 x 20 square around the label's screen point. Neighbouring squares overlap, as
  // columns are 10.24 apart and rows 12.8. The tap at (250, 250) falls in those of columns 23 and
  // 24 (x 240.52 and 250.76) in row 19 (y 249.2), which are labels 973 and 974.
  void GetHitRectangles(vitrel::Framework*, std::vector<veld::LabelHitRect>* out) override {
    out->push_back({sx_ - kHalf, sy_ - kHalf, sx_ + kHalf, sy_ + kHalf});
  }

 private:
  uint64_t id_;
  float sx_, sy_;
};

class BenchObserver : public veld::IMapViewObserver {
 public:
  // Adds 1 for a POI click and 0 for another kind, so a tap resolved differently leaves the count
  // short.
  void onMapClick(int32_t, const veld::MapClickResult& result) override { pois += result.kind == veld::kMapClickPois; }
  int64_t pois = 0;
};

void BM_TapResolution2000Labels200Items(benchmark::State& state) {
  veld::MapViewResourceManager resources;
  vitrel::SmartPtr<veld::MapBaseViewImpl> base =
      veld::maptest::MakeTestView(veld::maptest::SameThreadViewInit(kEngine, 0, kSide, kSide), &resources);
  veld::CMapView& map = base->getMapView();
  CZvMapCameraControl* camera = map.getFramework()->GetUserParameter()->getCameraControlSet()->mapCamera();
  camera->setViewport(0, 0, kSide, kSide, 1.0f);
  camera->setWindowSize(kSide, kSide, 1.0f);
  camera->setCenter(vitrel::Vector3d(134217728.0, 134217728.0, 0.0), 15.0f);
  camera->recalculate();
  veld::LabelsManager* labels = veld::FindViewLabelsManager(map.GetMapEnv());
  if (labels == nullptr) {
    state.SkipWithError("the view has no labels manager");
    return;
  }
  // A 50 x 40 grid of labels over the view.
  std::vector<veld::BaseLabelItemRef> kept;
  for (int i = 0; i < kLabels; ++i) {
    const float sx = 5.0f + (i % 50) * (kSide / 50.0f);
    const float sy = 6.0f + (i / 50) * (kSide / 40.0f);
    auto* label = new BenchLabel(1000 + i, sx, sy);
    vitrel::Vector3d world;
    camera->screenToWorld(sx, sy, world);
    label->world_x = world.x;
    label->world_y = world.y;
    label->name = "Bench label " + std::to_string(i);
    label->label_type = 0x10400;
    kept.push_back(veld::BaseLabelItemRef::Adopt(label));
    labels->AddShowLabel(label);
  }
  // 200 point items of one overlay on a 20 x 10 grid.
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet = veld::GetMapOverlaysOperator(&map);
  if (!facet) {
    state.SkipWithError("the view has no overlays facet");
    return;
  }
  veld::MapOverlayWrap overlay = facet->createOverlay(veld::kMapOverlayTypePoint, true);
  facet->addOverlay(overlay);
  for (int i = 0; i < kItems; ++i) {
    auto item = vitrel::MakeSmart<veld::MapPointOverlayItemProxy>(i, true);
    vitrel::Vector3d world;
    // Columns lie 25 apart from x 12, rows 50 apart from y 20. The point nearest the tap is (262,
    // 270), 12 across and 20 down from it.
    camera->screenToWorld(12.0f + (i % 20) * 25.0f, 20.0f + (i / 20) * 50.0f, world);
    item->setPosition({world.x, world.y, 0.0}, veld::kOverlayCoordWorld20, false);
    overlay->addItem(veld::MapOverlayItemWrap(item));
  }
  BenchObserver observer;
  map.addObserver(&observer);
  veld::CMapGesture* gesture = map.getMapGesture();
  veld::MapGisSelection& gis = gesture->gisSelection();
  for (auto _ : state) {
    // Drops a POI id left from an earlier tap, so that each iteration starts without a selection.
    gis.selectedPoiId.clear();
    benchmark::DoNotOptimize(gesture->isClicked(kTapX, kTapY, 0.0f, 0));
  }
  // The observer is new in each call of this function, so its count has to equal this run's
  // iterations exactly; otherwise the run is reported as an error.
  if (observer.pois != static_cast<int64_t>(state.iterations())) state.SkipWithError("a tap sent no POI message");
  // The observer is declared after the view and so destroyed before it; it has to be unregistered
  // first.
  map.removeObserver(&observer);
  facet->releaseOverlays();
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_TapResolution2000Labels200Items)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

class TapResolutionReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    // The name has to follow the benchmark function's: when no runs are found, the summary line is
    // left out silently.
    const auto runs = RunsOf("BM_TapResolution2000Labels200Items");
    if (runs.empty()) return;
    const double ms = runs.front()->cpu_time;
    char line[200];
    // The goal is inclusive and tested on the unrounded figure: 1.0 is met, while 1.00004 prints
    // as 1.0000 and still reads MISSED.
    snprintf(line, sizeof line,
             "tap resolution with 2000 labels and 200 overlay items: %.4f ms a tap (goal <= %.1f ms) %s\n", ms, kGoalMs,
             ms <= kGoalMs ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TapResolutionReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
