// One positioning fix through the navigation overlay controller: the update
// pass over every car-layer item (compass, cars and stencils, shine, user
// photo, skeletal car, search radar, the two auxiliary markers, arc, explore
// and shield, three tip slots and the V2X wave) and the end line, with the
// controller's lock on, as the host's thread sends it. Alternate fixes move
// the car, so every pass writes new values. One thread, no rendering. After
// the table, one line with the time per fix and its goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_navi_overlay_controller.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace {

constexpr double kGoalMs = 0.05;
constexpr int kTipSlots = 3;

void RunFixes(benchmark::State& state, bool use3d) {
  auto view = vitrel::MakeSmart<veld::point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet = veld::GetMapOverlaysOperator(view.Get());
  veld::MapNaviOverlayController* controller = facet->createNaviOverlayController(view.Get(), true);
  if (controller == nullptr) {
    state.SkipWithError("no controller");
    return;
  }
  for (int32_t slot = 0; slot < kTipSlots; ++slot) {
    veld::NaviAdasTipsData tip;
    tip.slot = slot;
    tip.signResID = 1;
    tip.signBgResID = 2;
    controller->tips().setAdasItemsData(tip);
  }
  controller->tips().setV2xAttributeData(veld::NaviV2xsItemData());
  controller->setEndPoint({116.5, 40.5, 0.0}, veld::kOverlayCoordLonLat);
  veld::NaviPositionInfo fix;
  fix.carPitch = 20.0f;
  int64_t n = 0;
  for (auto _ : state) {
    fix.postion = veld::Coord3D<double>{116.0 + (n & 1) * 1e-4, 40.0 + (n & 1) * 1e-4, 0.0};
    fix.carBearing = static_cast<float>(n % 360);
    if (use3d) {
      controller->setNaviPositionInfo3d(fix, veld::kOverlayCoordLonLat);
    } else {
      controller->setNaviPositionInfo(fix, veld::kOverlayCoordLonLat);
    }
    ++n;
  }
  facet->destroyNaviOverlayController(controller);
}

void BM_NaviFix2D(benchmark::State& state) { RunFixes(state, false); }
void BM_NaviFix3D(benchmark::State& state) { RunFixes(state, true); }

BENCHMARK(BM_NaviFix2D)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(5))->ReportAggregatesOnly(true);
BENCHMARK(BM_NaviFix3D)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(5))->ReportAggregatesOnly(true);

class NaviUpdatePassReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* fix2D = Find("BM_NaviFix2D", "");
    const benchsummary::RunFigures* fix3D = Find("BM_NaviFix3D", "");
    if (fix2D == nullptr || fix3D == nullptr) return;
    char line[200];
    snprintf(line, sizeof line, "navi update pass: %.4f ms per 2D fix, %.4f ms per 3D fix (goal <= %.2f ms)\n",
             fix2D->cpu_time / 1e3, fix3D->cpu_time / 1e3, kGoalMs);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  NaviUpdatePassReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
