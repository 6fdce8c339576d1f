// Buildings in the frames of two maps, in this process through
// the demo host's library as mapdemo drives its maps: the fixture city
// served on loopback, the day configuration and its lighting, two maps
// created through engine handles and rendered on this thread, each frame
// read back inside the frame as the demo's screen shots are.
//
// - An app's hide request (the handle's hideBuildings with a polygon around
//   one building) takes that building out of the frames of the map that
//   asked, and of no other map; a building outside the polygon stays, and
//   showHideBuildings brings the hidden one back.
// - The view's depth read-back, capturing after the pipeline's depth
//   pre-pass, finds a POI behind a tall building hidden in a turned,
//   pitched map, and the open ground on the eye's side of the building
//   visible; the other map, looking straight down, sees the POI.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/business/tests/demo_frame_shots.h"
#include "demo/host/business/tests/demo_process_host.h"
#include "demo/host/demo_effects.h"
#include "demo/host/demo_host.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/egl/png_writer.h"
#include "devkit/fixture/fixture_city.h"
#include "engine/map_view_entry.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/node/depth_readback_component.h"
#include "map_base/core/param/building_hiding.h"
#include "map_base/core/state/runtime_state_tables.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "platform/log.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

// Named: the module's test files are built as one unit.
namespace demo_building_frames_test {

using namespace demo_host;  // NOLINT: the test is the library's host
using demo_frame_shots::Apart;
using demo_frame_shots::Channel;
using demo_frame_shots::RenderAndShoot;
using demo_frame_shots::Shot;
using demo_frame_shots::WriteShot;

constexpr int kSide = 512;
constexpr int kMaps = 2;
// How long the maps may take to get ready or to show what a test waits for:
// a bound against a hang, far above what a loaded machine takes.
constexpr auto kReadyBound = std::chrono::minutes(4);
constexpr auto kChangeBound = std::chrono::minutes(2);
// A pixel differs from another when a channel differs by more than this.
constexpr int kSameTolerance = 8;
// Metres per world unit of the fixture city (its level-14 tile is served as
// a level-12 longitude/latitude tile about 4.9 km wide at 60 degrees north).
constexpr double kMetresPerUnit = 0.2986;

// Screen points of a city point (world units) on the map's current camera.
bool ScreenOfCity(DemoMap* map, double x, double y, float* sx, float* sy) {
  const e2e::LonLat at = e2e::LonLatOf(x, y);
  return DemoScreenOf(map, at.lon, at.lat, sx, sy);
}

struct Box {
  int64_t x0, y0, x1, y1;
  double cx() const { return (x0 + x1) / 2.0; }
  double cy() const { return (y0 + y1) / 2.0; }
};

Box BoxOf(const bmd::FixtureCity::Building& b) {
  Box box{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const auto& p : b.footprint) {
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
  }
  return box;
}

bool IsRectangle(const bmd::FixtureCity::Building& b) { return b.footprint.size() == 4 && b.courtyards.empty(); }

// The fixture's maps and the engine, once for the program.
class DemoBuildingFramesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DemoInstallEngineLogger(platform::kLogWarn);
    set_up_ = demo_process_host::SharedHost().ok;
  }

  void SetUp() override {
    ASSERT_TRUE(set_up_) << "the network, the display or the engine did not start";
    size_.width = kSide;
    size_.height = kSide;
    size_.density = 1.0f;
  }

  void TearDown() override { DemoDestroyMaps(&maps_); }

  // Two maps of the same camera, without their POI layer (the base map
  // alone) unless `labels` is set, rendered until their tiles are on the
  // GPU, their day lighting is on and their labels (when shown) settled.
  void MakeMaps(const DemoCamera& camera, bool labels = false) {
    labels_ = labels;
    for (int m = 0; m < kMaps; ++m) {
      maps_.push_back(std::make_unique<DemoMap>());
      maps_.back()->index = m;
      maps_.back()->labels = labels;
      maps_.back()->overlays = false;
      if (labels) maps_.back()->drawn.ListLabels();
      ASSERT_TRUE(DemoCreateMap(maps_.back().get(), size_));
      ASSERT_NE(maps_.back()->deviceId, -1);
    }
    // The camera and the sky's sources before the first frame: the view
    // picks its first sky from them, and set a frame later the sky would
    // switch and cross-fade for the whole mix before the maps are ready.
    for (auto& map : maps_) {
      ASSERT_TRUE(DemoSetCamera(map.get(), camera));
      DemoInstallSkySources(map.get());
    }
    WaitReady();
  }

  void WaitReady() {
    std::vector<bool> lit(maps_.size(), false);
    bool ready = false;
    std::string waiting;
    const auto by = std::chrono::steady_clock::now() + kReadyBound;
    while (!ready && std::chrono::steady_clock::now() < by) {
      ready = true;
      waiting.clear();
      for (size_t m = 0; m < maps_.size(); ++m) {
        DemoRenderFrame(maps_[m].get());
        lit[m] = lit[m] || DemoStartDayLighting(maps_[m].get());
        const DemoVisible seen = DemoCountVisible(maps_[m].get());
        const bool shown = seen.visible != 0 && seen.ready >= seen.visible && seen.skyShown;
        ready = ready && lit[m] && shown && (!labels_ || seen.labelsShown);
        waiting += " map " + std::to_string(m) + ": lit " + std::to_string(lit[m]) + ", tiles " +
                   std::to_string(seen.ready) + " of " + std::to_string(seen.visible) + ", sky " +
                   std::to_string(seen.skyShown) + ", labels " + std::to_string(seen.labelsShown);
      }
    }
    ASSERT_TRUE(ready) << "the maps did not get their tiles and lighting:" << waiting;
  }

  // Renders both maps, shooting each, until `done` holds for the shots or
  // the bound passed; false on a missing shot or at the bound.
  bool ShootUntil(const std::function<bool(const Shot&, const Shot&)>& done, Shot* first, Shot* second) {
    const auto by = std::chrono::steady_clock::now() + kChangeBound;
    while (std::chrono::steady_clock::now() < by) {
      if (!RenderAndShoot(maps_[0].get(), size_, first) || !RenderAndShoot(maps_[1].get(), size_, second)) return false;
      if (done(*first, *second)) return true;
    }
    return false;
  }

  static bool set_up_;
  DemoSurfaceSize size_;
  std::vector<std::unique_ptr<DemoMap>> maps_;
  bool labels_ = false;
};

bool DemoBuildingFramesTest::set_up_ = false;

// Screen samples of a box: a grid of ground points inside it, away from its
// edges.
std::vector<std::pair<float, float>> Samples(DemoMap* map, const Box& box) {
  constexpr int kSteps = 5;
  std::vector<std::pair<float, float>> out;
  for (int i = 0; i < kSteps; ++i) {
    for (int j = 0; j < kSteps; ++j) {
      const double fx = 0.25 + 0.5 * i / (kSteps - 1);
      const double fy = 0.25 + 0.5 * j / (kSteps - 1);
      float sx = 0.0f, sy = 0.0f;
      if (ScreenOfCity(map, box.x0 + fx * (box.x1 - box.x0), box.y0 + fy * (box.y1 - box.y0), &sx, &sy)) {
        out.emplace_back(sx, sy);
      }
    }
  }
  return out;
}

// The share of `points` whose pixel in `a` lies within the tolerance of
// `colour`, or (without a colour) of the same pixel in `b`.
double ShareSame(const std::vector<std::pair<float, float>>& points, const Shot& a, const Shot* b, uint32_t colour) {
  if (points.empty()) return 0.0;
  size_t same = 0;
  for (const auto& p : points) {
    const int x = static_cast<int>(p.first), y = static_cast<int>(p.second);
    if (Apart(a.Pixel(x, y), b != nullptr ? b->Pixel(x, y) : colour) <= kSameTolerance) ++same;
  }
  return static_cast<double>(same) / points.size();
}

// Two buildings side by side in a block of the city (rectangles, `left`
// west of `right`, their rows overlapping), the pair nearest `near`.
bool FindNeighbours(const bmd::FixtureCity& city, const bmd::FixtureCity::Point& near, Box* left, Box* right) {
  double best = INFINITY;
  for (const auto& a : city.buildings()) {
    if (!IsRectangle(a) || a.base_height_dm != 0) continue;
    const Box l = BoxOf(a);
    for (const auto& b : city.buildings()) {
      if (!IsRectangle(b) || b.base_height_dm != 0) continue;
      const Box r = BoxOf(b);
      // Same cell: the gap between them is the block's ground, no road.
      if (r.x0 <= l.x1 || r.x0 - l.x1 > 300 || r.y0 > l.cy() || r.y1 < l.cy()) continue;
      if (l.x0 / 1024 != r.x1 / 1024) continue;
      const double d = hypot((l.cx() + r.cx()) / 2 - near.x, (l.cy() + r.cy()) / 2 - near.y);
      if (d < best) {
        best = d;
        *left = l;
        *right = r;
      }
    }
  }
  return best < INFINITY;
}

// A polygon of the host's hide request: the box grown by `grow` units, in
// the world coordinates of the request (level-20 pixels).
std::vector<veld::MapHidePoint> HidePolygon(const Box& box, int64_t grow) {
  std::vector<veld::MapHidePoint> polygon;
  const double xs[4] = {static_cast<double>(box.x0 - grow), static_cast<double>(box.x1 + grow),
                        static_cast<double>(box.x1 + grow), static_cast<double>(box.x0 - grow)};
  const double ys[4] = {static_cast<double>(box.y0 - grow), static_cast<double>(box.y0 - grow),
                        static_cast<double>(box.y1 + grow), static_cast<double>(box.y1 + grow)};
  for (int i = 0; i < 4; ++i) {
    const e2e::LonLat at = e2e::LonLatOf(xs[i], ys[i]);
    veld::MapHidePoint p;
    veld::LonLatToPixel20(at.lon, at.lat, p.x, p.y);
    polygon.push_back(p);
  }
  return polygon;
}

// Map 0 hides the building inside its polygon: its roof leaves map 0's
// frame for the block's ground, while its neighbour outside the polygon
// stays, and map 1, which asked nothing, still draws both. Showing the
// hiding again brings the roof back.
TEST_F(DemoBuildingFramesTest, AHideRequestTakesItsBuildingOutOfTheMapThatAsked) {
  const bmd::FixtureCity city(kDemoCitySeed);
  Box hidden{}, kept{};
  ASSERT_TRUE(FindNeighbours(city, e2e::CityPointOfCell(11.5, 5.5), &hidden, &kept));
  const e2e::LonLat centre = e2e::LonLatOf((hidden.cx() + kept.cx()) / 2, (hidden.cy() + kept.cy()) / 2);
  ASSERT_NO_FATAL_FAILURE(MakeMaps(DemoCamera{centre.lon, centre.lat, 16.0f, 0.0f, 0.0f}));

  const std::vector<std::pair<float, float>> roof = Samples(maps_[0].get(), hidden);
  const std::vector<std::pair<float, float>> other = Samples(maps_[0].get(), kept);
  float gx = 0.0f, gy = 0.0f;
  ASSERT_TRUE(ScreenOfCity(maps_[0].get(), (hidden.x1 + kept.x0) / 2.0, hidden.cy(), &gx, &gy));
  Shot first, second;
  ASSERT_TRUE(RenderAndShoot(maps_[0].get(), size_, &first));
  ASSERT_TRUE(RenderAndShoot(maps_[1].get(), size_, &second));
  ASSERT_EQ(roof.size(), 25u);
  ASSERT_EQ(other.size(), 25u);
  for (const auto& p : roof) ASSERT_TRUE(first.Inside(p.first, p.second));
  for (const auto& p : other) ASSERT_TRUE(first.Inside(p.first, p.second));
  ASSERT_TRUE(first.Inside(gx, gy));
  const uint32_t ground = first.Pixel(static_cast<int>(gx), static_cast<int>(gy));
  ASSERT_GE(ShareSame(roof, first, &second, 0), 0.9) << "both maps draw the same frame";
  ASSERT_LE(ShareSame(roof, first, nullptr, ground), 0.2) << "the roof stands out from the ground";
  ASSERT_LE(ShareSame(other, first, nullptr, ground), 0.2) << "so does its neighbour's";

  const int32_t id = maps_[0]->handle->hideBuildings(HidePolygon(hidden, 24));
  ASSERT_GE(id, 0) << "the hide request was refused";
  const bool gone = ShootUntil([&](const Shot& a, const Shot&) { return ShareSame(roof, a, nullptr, ground) >= 0.9; },
                               &first, &second);
  EXPECT_TRUE(gone) << "map 0 still draws the building inside its hide polygon";
  EXPECT_LE(ShareSame(roof, second, nullptr, ground), 0.2) << "map 1 hides a building it was not asked to";
  EXPECT_GE(ShareSame(other, first, &second, 0), 0.9) << "the neighbour outside the polygon is drawn in both maps";
  if (HasFailure()) {
    WriteShot(first, "building_hidden_map_0");
    WriteShot(second, "building_hidden_map_1");
  }

  maps_[0]->handle->showHideBuildings(id);
  const bool back =
      ShootUntil([&](const Shot& a, const Shot& b) { return ShareSame(roof, a, &b, 0) >= 0.9; }, &first, &second);
  EXPECT_TRUE(back) << "the hidden building did not come back";
  EXPECT_LE(ShareSame(roof, first, nullptr, ground), 0.2);
}

// The first named POI of the city with a tall rectangular building close
// by and no building on it: the POI and the building's box.
bool FindPoiBehindBuilding(const bmd::FixtureCity& city, const bmd::FixtureCity::Poi** poi, Box* tall) {
  // At least 80 m high, its wall 10 to 40 m from the POI; no wall within 8 m.
  constexpr int kMinHeightDm = 800;
  constexpr double kNearUnits = 10.0 / kMetresPerUnit;
  constexpr double kFarUnits = 40.0 / kMetresPerUnit;
  constexpr double kClearUnits = 8.0 / kMetresPerUnit;
  for (const auto& p : city.pois()) {
    if (p.name_en.empty()) continue;
    bool clear = true;
    bool found = false;
    Box candidate{};
    for (const auto& b : city.buildings()) {
      const Box box = BoxOf(b);
      const double dx = std::max({static_cast<double>(box.x0 - p.at.x), 0.0, static_cast<double>(p.at.x - box.x1)});
      const double dy = std::max({static_cast<double>(box.y0 - p.at.y), 0.0, static_cast<double>(p.at.y - box.y1)});
      const double d = hypot(dx, dy);
      if (d < kClearUnits) clear = false;
      if (!found && IsRectangle(b) && b.base_height_dm == 0 && b.height_dm >= kMinHeightDm && d >= kNearUnits &&
          d <= kFarUnits) {
        candidate = box;
        found = true;
      }
    }
    if (clear && found) {
      *poi = &p;
      *tall = candidate;
      return true;
    }
  }
  return false;
}

// The depth read-back of the map's view (the common component's occlusion
// tester), or null.
maco::SceneComponent* OcclusionTester(DemoMap* map) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  return view != nullptr ? maco::FindOcclusionTester(view->GetMapEnv()) : nullptr;
}

// The world point (20-level pixels, ground) of a city point.
vitrel::Vector3d WorldOfCity(double x, double y) {
  const e2e::LonLat at = e2e::LonLatOf(x, y);
  vitrel::Vector3d point(0.0, 0.0, 0.0);
  veld::LonLatToPixel20(at.lon, at.lat, point.x, point.y);
  return point;
}

// The turn of `map` (pitched `pitch` at `zoom` over the POI) that puts the
// building straight below the POI on the screen, towards the eye: the
// bearing from the POI to the building, in either sense of the rotation.
bool FindTurnBehind(DemoMap* map, const bmd::FixtureCity::Poi& poi, const Box& tall, float zoom, float pitch,
                    float* turn) {
  const e2e::LonLat at = e2e::LonLatOf(static_cast<double>(poi.at.x), static_cast<double>(poi.at.y));
  const double bearing =
      atan2(tall.cx() - static_cast<double>(poi.at.x), static_cast<double>(poi.at.y) - tall.cy()) * 180.0 / M_PI;
  double best = INFINITY;
  for (double candidate : {bearing, -bearing, bearing + 180.0, 180.0 - bearing}) {
    const float rotate = static_cast<float>(fmod(candidate + 720.0, 360.0));
    if (!DemoSetCamera(map, DemoCamera{at.lon, at.lat, zoom, pitch, rotate})) return false;
    DemoRenderFrame(map);
    float px = 0.0f, py = 0.0f, bx = 0.0f, by = 0.0f;
    if (!DemoScreenOf(map, at.lon, at.lat, &px, &py) || !ScreenOfCity(map, tall.cx(), tall.cy(), &bx, &by)) continue;
    const double off = by > py ? fabs(bx - px) : INFINITY;
    if (off < best) {
      best = off;
      *turn = rotate;
    }
  }
  constexpr double kMostOffPixels = 8.0;
  return best < kMostOffPixels;
}

// Map 0 is turned so that the building lies straight below the POI on the
// screen (towards the eye) and pitched 60 degrees; map 1 looks straight down
// at the same place. Both views' read-backs capture while the test is one of
// their users. Map 0 finds the POI's ground point hidden and the ground on
// the eye's side of the building (as far beyond the building as the POI is
// behind it) visible; map 1 sees the POI.
TEST_F(DemoBuildingFramesTest, APoiBehindABuildingIsHiddenInAPitchedTurnedView) {
  const bmd::FixtureCity city(kDemoCitySeed);
  const bmd::FixtureCity::Poi* poi = nullptr;
  Box tall{};
  ASSERT_TRUE(FindPoiBehindBuilding(city, &poi, &tall));
  const e2e::LonLat at = e2e::LonLatOf(static_cast<double>(poi->at.x), static_cast<double>(poi->at.y));
  constexpr float kZoom = 17.0f;
  constexpr float kPitch = 60.0f;
  ASSERT_NO_FATAL_FAILURE(MakeMaps(DemoCamera{at.lon, at.lat, kZoom, 0.0f, 0.0f}));

  float turn = 0.0f;
  ASSERT_TRUE(FindTurnBehind(maps_[0].get(), *poi, tall, kZoom, kPitch, &turn))
      << "no turn puts the building between the POI and the eye";
  ASSERT_TRUE(DemoSetCamera(maps_[0].get(), DemoCamera{at.lon, at.lat, kZoom, kPitch, turn}));
  ASSERT_TRUE(DemoSetCamera(maps_[1].get(), DemoCamera{at.lon, at.lat, kZoom, 0.0f, turn}));
  ASSERT_NO_FATAL_FAILURE(WaitReady());

  constexpr int32_t kTestUser = 0x7E57;
  constexpr float kTolerance = 0.0005f;
  maco::SceneComponent* testers[kMaps] = {OcclusionTester(maps_[0].get()), OcclusionTester(maps_[1].get())};
  for (maco::SceneComponent* tester : testers) {
    ASSERT_NE(nullptr, tester) << "a view without its depth read-back";
    tester->AddUser(kTestUser);
  }
  const vitrel::Vector3d behind = WorldOfCity(static_cast<double>(poi->at.x), static_cast<double>(poi->at.y));
  const vitrel::Vector3d front =
      WorldOfCity(2.0 * tall.cx() - static_cast<double>(poi->at.x), 2.0 * tall.cy() - static_cast<double>(poi->at.y));
  int32_t hidden = maco::kPointNoCapture;
  int32_t open = maco::kPointNoCapture;
  int32_t flat = maco::kPointNoCapture;
  // Frames until both views answer from a capture of the settled view.
  const auto by = std::chrono::steady_clock::now() + kChangeBound;
  while (std::chrono::steady_clock::now() < by &&
         (hidden != maco::kPointHidden || open != maco::kPointVisible || flat != maco::kPointVisible)) {
    for (auto& map : maps_) DemoRenderFrame(map.get());
    hidden = testers[0]->IsPointVisible(behind, false, kTolerance);
    open = testers[0]->IsPointVisible(front, false, kTolerance);
    flat = testers[1]->IsPointVisible(behind, false, kTolerance);
  }
  for (maco::SceneComponent* tester : testers) tester->RemoveUser(kTestUser);
  EXPECT_FALSE(testers[0]->IsCapturing());
  EXPECT_EQ(maco::kPointHidden, hidden) << poi->name_en << " in the pitched view turned " << turn;
  EXPECT_EQ(maco::kPointVisible, open) << "the ground before the building in the pitched view";
  EXPECT_EQ(maco::kPointVisible, flat) << poi->name_en << " seen straight down";
  if (HasFailure()) {
    Shot first, second;
    if (RenderAndShoot(maps_[0].get(), size_, &first) && RenderAndShoot(maps_[1].get(), size_, &second)) {
      WriteShot(first, "poi_behind_building_pitched");
      WriteShot(second, "poi_behind_building_flat");
    }
  }
}

// The map's view, its framework and state tables, or null.
veld::CMapView* ViewOf(DemoMap* map) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  return entry != nullptr ? entry->getView() : nullptr;
}

CZvOrvoFramework* ViewFramework(DemoMap* map) {
  veld::CMapView* view = ViewOf(map);
  return view != nullptr ? view->getFramework() : nullptr;
}

vitrel::StateMachine* ViewStates(DemoMap* map) {
  veld::CMapView* view = ViewOf(map);
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

// The shown point label of the map named `name`, or null.
const DemoShownLabel* FindShownPoint(const std::vector<DemoShownLabel>& shown, const std::string& name) {
  for (const DemoShownLabel& label : shown) {
    if (!label.road && label.name == name) return &label;
  }
  return nullptr;
}

// Both maps show their POIs in the lego building theme (set as the views'
// runtime theme: the fixture's style has no theme of its own) on a
// high-grade device. Map 0 is
// turned and pitched so that the tall building stands between the eye and
// the POI; map 1 has the same turn unpitched. The tilted view switches its
// cards' occlusion test on (the transparent-building state) and the POI's
// card is occluded there, as its listed occlusion line says; the unpitched
// view keeps the state off and shows the card unoccluded.
TEST_F(DemoBuildingFramesTest, APoiCardBehindABuildingIsOccludedOnlyInThePitchedView) {
  const bmd::FixtureCity city(kDemoCitySeed);
  const bmd::FixtureCity::Poi* poi = nullptr;
  Box tall{};
  ASSERT_TRUE(FindPoiBehindBuilding(city, &poi, &tall));
  const e2e::LonLat at = e2e::LonLatOf(static_cast<double>(poi->at.x), static_cast<double>(poi->at.y));
  constexpr float kZoom = 17.0f;
  constexpr float kPitch = 60.0f;
  ASSERT_NO_FATAL_FAILURE(MakeMaps(DemoCamera{at.lon, at.lat, kZoom, 0.0f, 0.0f}, true));
  // The demo host hands the views no device performance schedule (grade
  // "none"); the transparent buildings are for middle and high grades.
  constexpr int32_t kHighGrade = 0;
  // The theme and the grade are the views' state, which their logic
  // threads own: the writes go through each view's queue, and the frames
  // run until both views took them.
  auto written = std::make_shared<std::atomic<int>>(0);
  for (auto& map : maps_) {
    veld::CMapView* view = ViewOf(map.get());
    CZvOrvoFramework* framework = ViewFramework(map.get());
    vitrel::StateMachine* states = ViewStates(map.get());
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, framework);
    ASSERT_NE(nullptr, states);
    view->postTask(
        veld::kExecutorLogical,
        [framework, states, written, grade = kHighGrade]() {
          framework->GetHostSettings()->SetRuntimeThemeId(maco::kLegoBuildingStyle);
          states->SetInt(vitrel::kIntStatePerfGrade, grade);
          written->fetch_add(1);
        },
        0, nullptr);
  }
  const auto writtenBy = std::chrono::steady_clock::now() + kChangeBound;
  while (written->load() < kMaps && std::chrono::steady_clock::now() < writtenBy) {
    for (auto& map : maps_) DemoRenderFrame(map.get());
  }
  ASSERT_EQ(kMaps, written->load()) << "the views' logic threads did not take the theme and the grade";
  float turn = 0.0f;
  ASSERT_TRUE(FindTurnBehind(maps_[0].get(), *poi, tall, kZoom, kPitch, &turn))
      << "no turn puts the building between the POI and the eye";
  ASSERT_TRUE(DemoSetCamera(maps_[0].get(), DemoCamera{at.lon, at.lat, kZoom, kPitch, turn}));
  ASSERT_TRUE(DemoSetCamera(maps_[1].get(), DemoCamera{at.lon, at.lat, kZoom, 0.0f, turn}));
  ASSERT_NO_FATAL_FAILURE(WaitReady());

  vitrel::StateMachine* states[kMaps] = {ViewStates(maps_[0].get()), ViewStates(maps_[1].get())};
  ASSERT_NE(nullptr, states[0]);
  ASSERT_NE(nullptr, states[1]);
  bool tested[kMaps] = {false, false};
  std::string lines[kMaps];
  bool occluded = false;
  bool shownFlat = false;
  const auto by = std::chrono::steady_clock::now() + kChangeBound;
  while (std::chrono::steady_clock::now() < by && !(occluded && shownFlat && tested[0] && !tested[1])) {
    for (int m = 0; m < kMaps; ++m) {
      DemoRenderFrame(maps_[m].get());
      tested[m] = states[m]->GetBool(vitrel::kBoolStateBuildingPoiTransparent);
      const std::vector<DemoShownLabel> shown = maps_[m]->drawn.ShownLabels();
      const DemoShownLabel* card = FindShownPoint(shown, poi->name_en);
      lines[m] = card != nullptr ? DemoOcclusionLine(*card) : std::string("not shown");
      if (m == 0) occluded = card != nullptr && card->occluded;
      if (m == 1) shownFlat = card != nullptr && !card->occluded;
    }
  }
  EXPECT_TRUE(tested[0]) << "the pitched lego view tests its cards' occlusion";
  EXPECT_FALSE(tested[1]) << "the unpitched view does not";
  EXPECT_TRUE(occluded) << poi->name_en << " in the pitched view: " << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find(" hidden")) << lines[0];
  EXPECT_TRUE(shownFlat) << poi->name_en << " unpitched: " << lines[1];
  EXPECT_NE(std::string::npos, lines[1].find(" visible")) << lines[1];
  if (HasFailure()) {
    Shot first, second;
    if (RenderAndShoot(maps_[0].get(), size_, &first) && RenderAndShoot(maps_[1].get(), size_, &second)) {
      WriteShot(first, "poi_card_behind_building_pitched");
      WriteShot(second, "poi_card_behind_building_flat");
    }
  }
}

}  // namespace demo_building_frames_test
