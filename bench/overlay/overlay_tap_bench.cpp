// A tap on a stack of 1,000 3D points of one overlay, through the overlays
// facet: the hit test of every point, the ranking of the hits by overlay
// priority, the focus decision with the focus loop on (the point focused
// least often takes the focus, the others drop it, the focus overlay
// moves) and the click info with its clicked icon area. One thread, no
// rendering. After the table, one line with the figure and its goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace {

constexpr int kPoints = 1000;
constexpr int32_t kIcon = 1;
constexpr float kTapX = 256.0f, kTapY = 256.0f;
constexpr double kGoalMs = 0.3;

void BM_TapStacked3DPoints1000(benchmark::State& state) {
  auto view = vitrel::MakeSmart<veld::point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet = veld::GetMapOverlaysOperator(view.Get());
  facet->setFocusLoopEnabled(true);
  veld::point_test::AddTexture(view->textures, kIcon, 32, 40, veld::kMapOverlayIconAnchorBottomCenter);
  veld::MapOverlayWrap overlay = facet->createOverlay(veld::kMapOverlayTypePoint, true);
  overlay->setOverlayPriority(1200, 0);
  facet->addOverlay(overlay);
  const veld::point_test::FlatPosture& p = view->posture;
  veld::PointIconParam icon;
  icon.layers[0].textureId = kIcon;
  std::vector<veld::MapOverlayItemWrap> items;
  for (int i = 0; i < kPoints; ++i) {
    auto item = vitrel::MakeSmart<veld::MapPoint3DOverlayItemProxy>(i, true);
    // Stacked within a few pixels, so that every point is hit.
    const veld::Coord3D<double> world{kTapX + (i % 7) + p.cx - p.width / 2, kTapY + 20 + (i % 5) + p.cy - p.height / 2,
                                      0.0};
    item->setPosition(world, veld::kOverlayCoordWorld20, false);
    item->setPosition3D(world, veld::kOverlayCoordWorld20, false);
    item->setIconParam(icon);
    overlay->addItem(veld::MapOverlayItemWrap(item));
    items.push_back(item);
  }
  // A frame lays the points out (a tap tests what a frame placed); one tap
  // before the timed ones makes the focus overlay.
  {
    veld::MapBaseOverlay* impl = veld::OverlayImpl(overlay);
    veld::MapBaseOverlayItem::SoleWriterScope pass(impl);
    impl->Layout(nullptr);
  }
  if (!facet->isClicked(kTapX, kTapY)) {
    state.SkipWithError("the stack was not hit");
    return;
  }
  int64_t resolved = 0;
  for (auto _ : state) {
    std::unique_ptr<veld::MapClickInfo> info = facet->isClicked(kTapX, kTapY);
    resolved += info ? 1 : 0;
    benchmark::DoNotOptimize(info.get());
  }
  if (resolved != static_cast<int64_t>(state.iterations())) state.SkipWithError("a tap resolved to nothing");
  int64_t focusCounts = 0;
  for (const auto& item : items) focusCounts += *item->getPoint3DItem();
  // Each tap focused one point once.
  if (focusCounts != static_cast<int64_t>(state.iterations()) + 1) state.SkipWithError("a tap moved no focus");
  facet->releaseOverlays();
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_TapStacked3DPoints1000)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

class TapReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const auto runs = RunsOf("BM_TapStacked3DPoints1000");
    if (runs.empty()) return;
    const double ms = runs.front()->cpu_time;
    char line[200];
    snprintf(line, sizeof line, "tap over 1000 stacked 3D points: %.4f ms a tap (goal <= %.1f ms) %s\n", ms, kGoalMs,
             ms <= kGoalMs ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TapReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
