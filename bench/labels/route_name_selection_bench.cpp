// The highlighted route names of a navigation route of 500 named roads
// (10 points 40 units apart each, a gentle curve through a 512 x 512 view pitched 50
// degrees, at most 8 names at the zoom level): one steady logic frame of
// the route names, that is the group's frame preparation and its selection
// (the names of the last frame re-checked and placed again, the remaining
// roads tried in Rank order, the shown labels put into the frame's map).
//   BM_RouteNameFrame   the frame of the route names
// After the run the program prints the time per frame next to its goal.
#include <benchmark/benchmark.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "labels/line/tests/line_label_test_camera.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"
#include "map_base/core/camera/map_core_camera.h"

namespace {

constexpr int32_t kRoads = 500;
constexpr int32_t kPointsPerRoad = 10;
constexpr int32_t kLimit = 8;
constexpr int32_t kLevel = 16;
constexpr float kPitch = 50.0f;
using line_label_test::kTargetX;
using line_label_test::kTargetY;
using line_label_test::kViewSize;
constexpr double kPointStep = 40.0;
constexpr double kWiggle = 60.0;
constexpr double kWiggleStep = 25.0;
constexpr float kFont = 20.0f;
constexpr double kGoalMs = 0.3;
constexpr int32_t kWarmFrames = 10;

constexpr char kFrameName[] = "BM_RouteNameFrame";

struct Scene {
  maco::MapCoreCamera camera;
  veld::RouteNameView view;
  veld::LineLabelLevelStyle style;
  veld::NaviRouteNameGroupRef group;
  std::vector<std::u16string> names;
  veld::BaseLabelHashMap map;
};

void SetUpCamera(Scene* s) {
  line_label_test::SetUpCamera(s->camera, kPitch);
  s->camera.SetZoomLevel(static_cast<float>(kLevel) + 0.5f);
  s->camera.UpdateDerived(0.0);
  veld::RouteNameView& v = s->view;
  v.camera = &s->camera;
  v.zoomLevel = s->camera.GetZoomLevel();
  v.leftFactor = 0.5f;
  v.topFactor = 0.5f;
  v.screenRect[2] = static_cast<int32_t>(kViewSize);
  v.screenRect[3] = static_cast<int32_t>(kViewSize);
  v.centre[0] = kTargetX;
  v.centre[1] = kTargetY;
  const float corners[4][2] = {{0, 0}, {kViewSize, 0}, {kViewSize, kViewSize}, {0, kViewSize}};
  for (int32_t i = 0; i < 4; ++i) {
    vitrel::Vector3d ground(kTargetX, kTargetY, 0.0);
    s->camera.ScreenToGround(corners[i][0], corners[i][1], 0.0, ground);
    v.corners[i][0] = ground.x;
    v.corners[i][1] = ground.y;
  }
}

bool BuildScene(Scene* s) {
  SetUpCamera(s);
  const int32_t points = kRoads * kPointsPerRoad + 1;
  s->group = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  if (!s->group->MallocNaviRouteNameBuffer(points, 0, kRoads)) return false;
  for (int32_t i = 0; i < points; ++i) {
    const double t = (i - points / 2) * kPointStep;
    veld::RoutePoint& p = s->group->points2D[static_cast<size_t>(i)];
    p.x = static_cast<int32_t>(kTargetX + t);
    p.y = static_cast<int32_t>(kTargetY + 0.3 * t + kWiggle * sin(i / kWiggleStep));
  }
  s->style.fontSize = kFont;
  s->style.spacingPercent = 100.0f;
  s->names.reserve(kRoads);
  for (int32_t r = 0; r < kRoads; ++r) {
    veld::NaviRouteNameItem& road = s->group->roads[static_cast<size_t>(r)];
    std::u16string name = u"Road ";
    for (char c : std::to_string(r)) name.push_back(static_cast<char16_t>(c));
    s->names.push_back(name);
    road.name->SetPlainText(reinterpret_cast<const uint16_t*>(s->names.back().c_str()));
    road.start2D = r * kPointsPerRoad;
    road.count2D = kPointsPerRoad + 1;
    road.rank = static_cast<float>(kRoads - r % 97);
    road.type = r % 9;
    road.nameHash = r;
    road.roadNumber = r + 1;
  }
  s->group->PrepareNaviRouteNameGroup();
  for (veld::NaviRouteNameItem& road : s->group->roads) {
    veld::NaviLineLabelItemRef item =
        veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road, &s->style, kLevel, false);
    if (!item) return false;
    s->group->items.push_back(item);
  }
  std::stable_sort(s->group->items.begin(), s->group->items.end(), veld::NaviRouteNameGroup::CompareByRank);
  s->group->fontSize = kFont;
  s->group->SetShowNaviRouteNameCountMap({{kLevel, kLimit}});
  s->map.reserve(kRoads);
  // The steady state: the names found and their boxes made.
  for (int32_t f = 0; f < kWarmFrames; ++f) {
    s->map.clear();
    s->group->PrepareNaviLineLabelItem(s->view, s->camera.GetPixelUnit());
    s->group->AddNaviRoadLabelToMap(s->view, s->map);
  }
  return !s->group->shown.empty();
}

Scene& TheScene() {
  static Scene scene;
  static const bool built = BuildScene(&scene);
  (void)built;
  return scene;
}

void BM_RouteNameFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (s.group->shown.empty()) {
    state.SkipWithError("no route name is shown");
    return;
  }
  for (auto _ : state) {
    s.map.clear();
    s.group->PrepareNaviLineLabelItem(s.view, s.camera.GetPixelUnit());
    s.group->AddNaviRoadLabelToMap(s.view, s.map);
    benchmark::DoNotOptimize(s.map.size());
  }
  state.counters["shown"] = static_cast<double>(s.group->shown.size());
}
BENCHMARK(BM_RouteNameFrame)->Unit(benchmark::kMillisecond);

class RouteNameReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* frame = Find(kFrameName);
    if (frame == nullptr) {
      out << "route name selection " << kRoads << " roads: not measured\n";
      return;
    }
    out << "route name selection " << kRoads << " roads: " << frame->real_time << " ms a frame (goal <= " << kGoalMs
        << " ms, " << (frame->real_time <= kGoalMs ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  RouteNameReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
