// The base map of the fixture city drawn by a map view through its real
// path: the view's culls make the grids, the tiles come from the loopback
// tile server, the standard plugin's expansion turns them into area batches
// styled by the view's default day style (the view's feature style
// look-ups), the scenes' style pass applies the styles, the layout tree's
// polygon node lays the tiles out through the map-core area effects into
// the view's render pipeline (their parameter blocks follow the view's
// camera every frame), and the pipeline draws them into a 512 x 512
// headless surface. The road tiles go the same way through the road
// plugin's expansion and the road layout node, whose line effects draw every
// road's casing under its fill, over the areas.
//
// The frame is compared with a checked-in reference image: a pixel differs
// when a channel differs by more than 8, and at most 1 % of the pixels may
// differ; on a mismatch a diff image is written to the build tree. With
// ENGINE_UPDATE_REFERENCE_IMAGES set the frame replaces the reference.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"

namespace {

using cityview::CityView;

constexpr int32_t kBaseMapSide = 512;
constexpr auto kBaseMapBound = std::chrono::seconds(240);
constexpr auto kBaseMapPause = std::chrono::milliseconds(1);
// Frames drawn after every visible tile arrived, so that the last one
// shows the settled view.
constexpr int32_t kBaseMapSettleFrames = 3;
// The reference comparison: a pixel differs when a channel differs by more
// than this, and at most this share of the pixels may differ.
constexpr int kBaseMapChannelTolerance = 8;
constexpr double kBaseMapMaxDifferingShare = 0.01;
// A feature's pixel has the style's colour within this much per channel.
constexpr int kBaseMapColourTolerance = 3;
// The colours of the default day style (style/framework/default_styles).
constexpr uint32_t kBaseMapLand = 0xF5F3EF;
constexpr uint32_t kBaseMapWater = 0xA8D4F5;
constexpr uint32_t kBaseMapPark = 0xCDE8C4;
constexpr uint32_t kBaseMapMainRoadFill = 0xFFFFFF;
// Area and building probes this close (pixels) to a main road's centre line
// are left out: the road is drawn over them.
constexpr int32_t kBaseMapRoadClearance = 8;

// The pixel at (x, y) of a top-down RGBA image as 0xRRGGBB.
uint32_t BaseMapPixel(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
  const size_t at = (static_cast<size_t>(y) * kBaseMapSide + static_cast<size_t>(x)) * 4;
  return (uint32_t{image[at]} << 16) | (uint32_t{image[at + 1]} << 8) | image[at + 2];
}

bool BaseMapSameColour(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kBaseMapColourTolerance) {
      return false;
    }
  }
  return true;
}

class CityBaseMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view_.Open(kBaseMapSide, kBaseMapSide, 2, true)) << view_.error(); }
  void TearDown() override { view_.Close(); }

  // Runs and draws frames until every visible tile of the view's level is
  // complete and every visible road tile has its lines laid out (the road
  // tiles come on their own path: areas complete first leave the roads
  // undrawn); false when the bound passed first.
  bool RunUntilSettled() {
    const auto end = std::chrono::steady_clock::now() + kBaseMapBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.DrawFrame();
      size_t complete = 0;
      const size_t count = view_.CountAtViewLevel(&complete);
      if (count > 0 && complete == count && view_.RoadTilesLaidOut()) return true;
      std::this_thread::sleep_for(kBaseMapPause);
    }
    return false;
  }

  // The screen position of a fixture-city point through the map state's
  // conversion; false when it is not in front of the camera.
  bool ScreenOf(const bmd::FixtureCity::Point& point, int32_t* x, int32_t* y) {
    vitrel::Vector3d world;
    vitrel::Vector3f screen;
    if (!cityview::CityPointInView(view_.anchor(), static_cast<double>(point.x), static_cast<double>(point.y),
                                   &world) ||
        !view_.camera()->worldToScreen(world, screen)) {
      return false;
    }
    *x = static_cast<int32_t>(screen.x);
    *y = static_cast<int32_t>(screen.y);
    return true;
  }

  CityView view_;
};

// Between the park's south-east corner and the river at the view's zoom,
// straight down: the frame matches the reference image, and at the screen
// positions the map state's conversion gives for the park, the river, the
// main roads and the buildings of the city the pixels have the style's
// colours for them (a main road's fill colour; buildings are not drawn by
// the base map: their footprints show the land).
TEST_F(CityBaseMapTest, TheViewDrawsTheCityWhereTheMapStatePutsItsFeatures) {
  const bmd::FixtureCity city(cityview::kCitySeed);
  double look_x = 0.0;
  double look_y = 0.0;
  ASSERT_TRUE(cityview::ParkAndRiverPoint(city, &look_x, &look_y));
  ASSERT_TRUE(view_.LookAtCity(look_x, look_y, cityview::kViewZoom));
  view_.Frame(true);
  ASSERT_TRUE(RunUntilSettled());
  for (int32_t i = 0; i < kBaseMapSettleFrames; ++i) {
    view_.Frame(false);
    view_.DrawFrame();
  }
  const std::vector<uint8_t> image = view_.ReadSurface();
  ASSERT_EQ(image.size(), static_cast<size_t>(kBaseMapSide) * kBaseMapSide * 4);

  // Points inside the features: the park a sixteenth of its side in from
  // its south-east corner, the middle of the river between its banks at
  // each of its points, the middle of every stretch between two points of a
  // main road, the centre of every building.
  struct Probe {
    int kind;  // 0 park, 1 river, 2 building, 3 main road
    bmd::FixtureCity::Point at;
    uint32_t colour;
  };
  std::vector<Probe> probes;
  for (const bmd::FixtureCity::Area& area : city.areas()) {
    const size_t n = area.ring.size();
    if (area.name == "Central Park") {
      probes.push_back({0,
                        {(area.ring[0].x + 15 * area.ring[2].x) / 16, (area.ring[0].y + 15 * area.ring[2].y) / 16},
                        kBaseMapPark});
    } else if (area.name == "Silver River") {
      // The ring runs along the north bank and back along the south bank:
      // point i faces point n - 1 - i.
      for (size_t i = 0; i < n / 2; ++i) {
        probes.push_back(
            {1,
             {(area.ring[i].x + area.ring[n - 1 - i].x) / 2, (area.ring[i].y + area.ring[n - 1 - i].y) / 2},
             kBaseMapWater});
      }
    }
  }
  // The main roads run straight along the grid: their screen columns and
  // rows.
  std::vector<int32_t> road_columns;
  std::vector<int32_t> road_rows;
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    if (!road.main || road.points.size() < 2) continue;
    for (size_t i = 0; i + 1 < road.points.size(); ++i) {
      probes.push_back({3,
                        {(road.points[i].x + road.points[i + 1].x) / 2, (road.points[i].y + road.points[i + 1].y) / 2},
                        kBaseMapMainRoadFill});
    }
    int32_t x = 0;
    int32_t y = 0;
    if (!ScreenOf(road.points.front(), &x, &y)) continue;
    if (road.points.front().x == road.points.back().x) {
      road_columns.push_back(x);
    } else {
      road_rows.push_back(y);
    }
  }
  auto near_main_road = [&road_columns, &road_rows](int32_t x, int32_t y) {
    for (int32_t column : road_columns) {
      if (abs(x - column) <= kBaseMapRoadClearance) return true;
    }
    for (int32_t row : road_rows) {
      if (abs(y - row) <= kBaseMapRoadClearance) return true;
    }
    return false;
  };
  for (const bmd::FixtureCity::Building& building : city.buildings()) {
    int64_t sx = 0;
    int64_t sy = 0;
    for (const bmd::FixtureCity::Point& p : building.footprint) {
      sx += p.x;
      sy += p.y;
    }
    const int64_t n = static_cast<int64_t>(building.footprint.size());
    probes.push_back({2, {sx / n, sy / n}, kBaseMapLand});
  }
  const char* const names[4] = {"park", "river", "building", "main road"};
  int checked[4] = {0, 0, 0, 0};
  for (const Probe& probe : probes) {
    int32_t x = 0;
    int32_t y = 0;
    if (!ScreenOf(probe.at, &x, &y) || x < 0 || y < 0 || x >= kBaseMapSide || y >= kBaseMapSide) continue;
    if (probe.kind != 3 && near_main_road(x, y)) continue;
    const uint32_t drawn = BaseMapPixel(image, x, y);
    EXPECT_TRUE(BaseMapSameColour(drawn, probe.colour))
        << names[probe.kind] << " at " << x << "," << y << ": " << std::hex << drawn << " instead of " << probe.colour;
    ++checked[probe.kind];
  }
  EXPECT_EQ(1, checked[0]) << "the park is in view";
  EXPECT_GT(checked[1], 0) << "the river is in view";
  EXPECT_GT(checked[2], 0) << "buildings are in view";
  EXPECT_GT(checked[3], 0) << "main roads are in view";

  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kBaseMapSide, kBaseMapSide, std::string(VIEW_TEST_DATA_DIR) + "/city_base_map.png",
      kBaseMapChannelTolerance, kBaseMapMaxDifferingShare,
      std::string(VIEW_TEST_OUTPUT_DIR) + "/city_base_map_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

}  // namespace
