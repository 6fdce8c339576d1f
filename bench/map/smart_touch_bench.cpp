// The smart map's touch selection on a tap: 10 scenes of the view asked in
// turn, 5,000 point items hit-tested by the stand-in component manager (a
// scan of their screen boxes), the winning candidate turned into a POI with
// its extend information and map events.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_modules/framework/smart_touch/smart_map_gesture.h"
#include "smartmap/smart_map_helper.h"
#include "smartmap/tests/smart_controller_test_support.h"

namespace {

// Times one tap selection per iteration: the benchmark builds a controller with its scenes and a
// host with a grid of point items, then hands both to the gesture object, which calls back into
// the host for picks and coordinates. Setup stays outside the timed loop, and the reporter finds
// the run afterwards by this name. The name must therefore match the registered function, or the
// summary reads "not measured".
constexpr char kTouchBenchName[] = "BM_SmartTouchSelection";
// Only decides the word printed in the summary; missing it does not change the exit code here.
constexpr double kTouchBenchGoalMs = 2.0;
constexpr int kTouchScenes = 10;
constexpr int kTouchItems = 5000;
// Half the side of an item's box, in screen units. Items stand 10 apart, so neighbouring boxes
// overlap by 2.
constexpr float kTouchBox = 6.0f;

// Answers picks from two parallel vectors: items[i] has its screen position in screen[i], so both
// must grow together.
class BenchTouchHost : public smartmap::SmartTouchHost {
 public:
  BenchTouchHost() {
    for (int i = 0; i < kTouchItems; ++i) {
      auto point = vitrel::MakeSmart<veld::PointData>();
      point->placemarkId = "pm" + std::to_string(i);
      point->featureCode = "fc" + std::to_string(i % 17);
      point->priority = 1000 + i % 7;
      point->setName("Placemark " + std::to_string(i));
      point->position = {116.0 + i * 1e-4, 39.0 + (i % 100) * 1e-4, 0.0};
      point->events = {{"iconjump", "a"}, {"share$all", "b"}};
      point->smartEvents = {{"smart_highlight", "highlight"}};
      point->properties = {{"cardInfo", "x y"}};
      items.push_back(point);
      // Rows of 100: item 701 lands at (10, 70). Picking reads this position, not the point's own.
      screen.push_back({static_cast<float>((i % 100) * 10), static_cast<float>((i / 100) * 10)});
    }
  }
  smartmap::CZvSmartMapController* controller() override { return smart; }
  // Scans to the end without stopping at a hit, so the cost does not depend on where the tap
  // falls; on overlapping boxes the highest index wins. Null when no box contains the point.
  veld::MapDataPtr componentPick(int32_t, float x, float y) override {
    veld::MapDataPtr hit;
    for (size_t i = 0; i < items.size(); ++i) {
      if (std::abs(screen[i].first - x) <= kTouchBox && std::abs(screen[i].second - y) <= kTouchBox) hit = items[i];
    }
    return hit;
  }
  veld::MapDataPtr labelPick(int32_t, int32_t, int32_t) override { return veld::MapDataPtr(); }
  // World and screen coordinates are the same numbers here, which keeps projection cost out of the
  // figure.
  bool screenToWorld(float x, float y, double& wx, double& wy) override {
    wx = x;
    wy = y;
    return true;
  }
  bool worldToScreen(double wx, double wy, double, float& x, float& y) override {
    x = static_cast<float>(wx);
    y = static_cast<float>(wy);
    return true;
  }
  bool setTapValues(const double[3], const std::string&, const std::string&) override { return true; }
  bool isPoiClickFiltered(int32_t, int32_t) override { return false; }

  // Not owned; the benchmark sets it before the first tap and keeps the controller alive longer
  // than this host.
  smartmap::CZvSmartMapController* smart = nullptr;
  std::vector<veld::MapDataPtr> items;
  std::vector<std::pair<float, float>> screen;
};

void BM_SmartTouchSelection(benchmark::State& state) {
  smartmap::controllertest::FakeControllerHost controllerHost;
  auto controller = smartmap::controllertest::SetUpController(controllerHost);
  std::vector<int32_t> guids;
  for (int i = 0; i < kTouchScenes; ++i) {
    smartmap::SceneConfig config = smartmap::controllertest::Named("scene" + std::to_string(i));
    config.guid = smartmap::SmartMapHelper::NextSceneGuid();
    controller->createKMLSceneNode(config);
  }
  controller->collectSceneGuids(smartmap::controllertest::kEngine, guids);
  BenchTouchHost host;
  host.smart = controller.get();
  smartmap::CZvSmartMapGestureImpl gesture;
  int32_t tap = 0;
  for (auto _ : state) {
    std::string events;
    bool closed = false;
    int32_t result = 0;
    // The offsets 2 and 3 stay below 4, so a pick at exactly this point matches one item: tap 1
    // gives (12, 73), inside item 701's box only. The pattern repeats after 100 taps.
    const int32_t x = (tap % 100) * 10 + 2;
    const int32_t y = ((tap * 7) % 50) * 10 + 3;
    ++tap;
    std::unique_ptr<veld::MapPoi> poi =
        gesture.onTouchToSelectRenderObjs(&host, guids, x, y, 20, events, closed, &result);
    if (!poi) state.SkipWithError("nothing hit");
    benchmark::DoNotOptimize(poi);
  }
}

BENCHMARK(BM_SmartTouchSelection)->Unit(benchmark::kMicrosecond);

class TouchBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find(kTouchBenchName, "");
    if (run == nullptr) {
      out << "smart-map touch selection, 10 scenes and 5000 items: not measured\n";
      return;
    }
    // The benchmark is registered in microseconds, so 1500 becomes 1.5 ms; changing that unit
    // means changing this divisor.
    const double ms = run->cpu_time / 1000.0;
    out << "smart-map touch selection, 10 scenes and 5000 items: " << ms << " ms (goal <= " << kTouchBenchGoalMs
        << " ms, " << (ms <= kTouchBenchGoalMs ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  TouchBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
