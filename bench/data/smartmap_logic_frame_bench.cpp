// One logic frame of a KML scene controller: 50 data sources of 100 items
// each (5,000, every one with a component), 10 cull filters, the culling
// against zoom and screen and the filter pass; the camera still and
// panning across the sources.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "smartmap/filters/smart_filters.h"
#include "smartmap/scene/kml_scene_controller.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/smart_expression.h"

namespace {

// The sources lie in a grid of 10 across and 5 down, so the scene spans 10,000 by 5,000 units with
// a side of 1,000.
constexpr int kSources = 50;
constexpr int kItemsPerSource = 100;
constexpr int kFilters = 10;
constexpr double kSourceSide = 1000.0;
constexpr double kFrameGoalMs = 2.0;

// Does nothing in layout and is always in view, so the frame time holds no item's own layout work
// and no item drops out through its component.
class BenchItem : public veld::MapComponent {
 public:
  explicit BenchItem(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool isInView(float) const override { return true; }
};

// Hands the controller the component interface and ignores every notification. The pointer is not
// owned, so the api must outlive the host; Scene sees to that by its member order.
class BenchHost : public smartmap::KmlSceneControllerHost {
 public:
  explicit BenchHost(smartmap::DynamicSceneApi* api) : m_api(api) {}
  smartmap::DynamicSceneApi* controllerComponents() override { return m_api; }
  void fillBoundRequest(smartmap::SceneRequestParam&) override {}
  void postureData(const vitrel::SmartPtr<smartmap::CZvSmartMapPostureData>&) override {}
  void contentChanged() override {}

 private:
  smartmap::DynamicSceneApi* m_api;
};

// Answers with constants: the zoom stays at 15.5 and the clock at 1000 ms, which agrees with its 1
// s. No frame differs from another through these services.
class BenchView : public smartmap::expression::EvaluateServices {
 public:
  float zoomLevel() override { return 15.5f; }
  bool lookupFrequency(uint64_t, smartmap::expression::FrequencyRecord& record) override {
    record = smartmap::expression::FrequencyRecord();
    return true;
  }
  bool isLowDeviceMode() override { return false; }
  int64_t nowMillis() override { return 1000; }
  int64_t nowSeconds() override { return 1; }
  void refreshLabels() override {}
  void requireRender(int32_t) override {}
};

// Each filter has one condition on the zoom and one rule for a single feature code. Even ids set
// $visible, odd ids $recommend, so both kinds of action are among the ten.
vitrel::SmartPtr<smartmap::CZvSmartMapFilterData> Filter(uint32_t id) {
  smartmap::CZvSmartMapExprDataParser parser;
  auto data = vitrel::MakeSmart<smartmap::CZvSmartMapFilterData>();
  data->m_nFilterId = id;
  data->m_nScope = 1;
  data->m_strName = "cull" + std::to_string(id);
  data->m_condition = std::make_unique<smartmap::CZvSmartMapFilterRule>();
  data->m_condition->m_condition = parser.parser("[bigger,$zoom,3]");
  auto rule = std::make_unique<smartmap::CZvSmartMapFilterRule>();
  rule->m_expression = parser.parser("[in,$featurecode,F" + std::to_string(id) + "]");
  rule->m_action = parser.parser(id % 2 == 0 ? "[set,$visible,true]" : "[set,$recommend,true]");
  data->m_rules.push_back(std::move(rule));
  return data;
}

struct Scene {
  // Members are constructed in the order of their declaration, not of this list. api, host and
  // controller each take a pointer to the member before them, so manager, api, host and controller
  // have to stay declared in that order; destruction then runs the other way round.
  Scene() : api(&manager), host(&api), controller(&host, nullptr, smartmap::SmartResourceManagerPtr()) {
    for (int s = 0; s < kSources; ++s) {
      auto grid = vitrel::MakeSmart<smartmap::SmartGrid>(nullptr, nullptr);
      grid->m_dataSourceId = "source" + std::to_string(s);
      // Column from the remainder, row from the quotient: source 23 gets left 3000 and top 2000,
      // and reaches to 4000 and 3000.
      const int32_t left = static_cast<int32_t>(kSourceSide * (s % 10));
      const int32_t top = static_cast<int32_t>(kSourceSide * (s / 10));
      grid->m_sourceBounds = {left, top, left + static_cast<int32_t>(kSourceSide),
                              top + static_cast<int32_t>(kSourceSide)};
      for (int i = 0; i < kItemsPerSource; ++i) {
        auto point = vitrel::MakeSmart<veld::PointData>();
        // Twelve codes, F0 to F11, for filters 1 to 10, so the items with F0 and F11 match no
        // rule. Of 100 items, F0 to F3 get nine each and the others eight.
        point->featureCode = "F" + std::to_string(i % (kFilters + 2));
        // Counts on across the sources, so no two items share an id: item 5 of source 2 is p205.
        point->placemarkId = "p" + std::to_string(s * kItemsPerSource + i);
        point->rank = static_cast<float>(i);
        // Registered under the point's own object id, which ties the component to its data item,
        // before the grid goes to the controller.
        manager.RegisterComponent(static_cast<int32_t>(point->getObjectId()), std::make_shared<BenchItem>(point));
        grid->m_items.push_back(point);
      }
      // Only the first source carries filters, so there are ten in the scene and not ten for each
      // source.
      if (s == 0) {
        for (uint32_t f = 1; f <= kFilters; ++f) grid->m_filterData.push_back(Filter(f));
      }
      controller.handleKMLDataSource("77", grid);
    }
    view.zoom = 15;
    // Covers all 50 sources, so the still camera has the whole scene on its screen.
    view.screen = {0.0, 0.0, 10.0 * kSourceSide, 5.0 * kSourceSide};
  }

  // Culling comes first, because the expressions run on the frame it has filled. The lists are
  // emptied beforehand so that nothing of the last frame carries over; the vectors' memory can be
  // used again.
  void Frame() {
    frame.items.clear();
    frame.reshownGrids.clear();
    controller.OnCulling(view, frame);
    controller.RunExpressions(&services, frame);
  }

  smartmap::SceneComponentManager manager;
  smartmap::DynamicSceneApi api;
  BenchHost host;
  smartmap::KMLSceneController controller;
  smartmap::KmlCullView view;
  smartmap::SmartCullFrame frame;
  BenchView services;
};

void BM_LogicFrameStill(benchmark::State& state) {
  Scene scene;
  // One frame outside the timing, so that work done only for the first frame does not enter the
  // figures.
  scene.Frame();
  for (auto _ : state) scene.Frame();
  // The count after the last frame, shown beside the time: a fast frame with no items left would
  // be no result.
  state.counters["items"] = static_cast<double>(scene.frame.items.size());
}
BENCHMARK(BM_LogicFrameStill)->Unit(benchmark::kMillisecond);

void BM_LogicFramePanning(benchmark::State& state) {
  Scene scene;
  double offset = 0.0;
  for (auto _ : state) {
    // Half the sources' width across and back.
    offset = offset >= 5.0 * kSourceSide ? 0.0 : offset + 37.0;
    // The window is half the scene wide. Its left edge moves by 37 up to 5032, the first value not
    // below 5000, and then jumps to 0, so a pass takes 136 steps.
    scene.view.screen = {offset, 0.0, offset + 5.0 * kSourceSide, 5.0 * kSourceSide};
    scene.Frame();
  }
  // Only the last frame's count, which depends on where the window stood when the iterations
  // ended.
  state.counters["items"] = static_cast<double>(scene.frame.items.size());
}
BENCHMARK(BM_LogicFramePanning)->Unit(benchmark::kMillisecond);

class FrameReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* still = Find("BM_LogicFrameStill");
    const benchsummary::RunFigures* panning = Find("BM_LogicFramePanning");
    if (still == nullptr || panning == nullptr) return;
    // The slower of the two cameras decides about the goal. It is compared with a limit in
    // milliseconds, so both benchmarks have to keep that unit.
    const double worst = std::max(still->cpu_time, panning->cpu_time);
    char line[200];
    snprintf(line, sizeof(line),
             "smartmap logic frame, 50 sources, 5000 items, 10 filters: %.3f ms still, %.3f ms panning (goal <= %.1f "
             "ms) %s\n",
             still->cpu_time, panning->cpu_time, kFrameGoalMs, worst <= kFrameGoalMs ? "met" : "MISSED");
    out << line;
    snprintf(line, sizeof(line), "smartmap logic frame worst: %.3f ms\n", worst);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  FrameReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
