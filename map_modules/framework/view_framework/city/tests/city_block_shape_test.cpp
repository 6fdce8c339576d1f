// The shape of the fixture city's street grid on screen: a map view draws
// the city through its real path (see city_base_map_test.cpp) straight down
// at zoom 16.5, with its buildings, and the frame is read back from the
// headless surface. The view is centred on the middle of a block bounded by
// a main road on its west and north sides and by side roads on its east and
// south sides; the roads are found in the picture alone, by their style
// fill colours along the row and the column through the view's centre, so
// the measures hold whatever grid the tiles are served in.
//
// The block is drawn as high as it is wide relative to the city's own block
// (the fixture's road positions) within 3 %: the tiles keep the city's
// shape. And the building tiles put the block's buildings where the road
// tiles put the block: placed by the measured road centres, each
// rectangular building standing on the ground is drawn just inside the two
// sides of its footprint that face the view's centre, and the land shows
// just outside them (straight down, a building leans away from the centre,
// so its roof and walls cover its footprint and nothing on the centre's
// side of it).
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"

namespace {

using cityview::CityView;

constexpr int32_t kShapeSide = 512;
constexpr float kShapeZoom = 16.5f;
// The style level of the zoom and the finest level of the served tiles (the
// building scene asks for tiles one level finer than the standard one).
constexpr int32_t kShapeStyleLevel = 16;
constexpr int32_t kShapeTileLevel = 15;
constexpr auto kShapeBound = std::chrono::seconds(240);
constexpr auto kShapePause = std::chrono::milliseconds(1);
// Frames drawn after everything is settled, so that the fades have reached
// the render side.
constexpr int32_t kShapeCalmFrames = 4;
// The road styles of the fixture's main and side roads and the style
// file's line kind.
constexpr int32_t kShapeMainRoadStyle = 101;
constexpr int32_t kShapeSideRoadStyle = 102;
constexpr int32_t kShapeLineKind = 1;
constexpr int32_t kShapeSubId = 0;
// A road's fill pixel has its style colour within this much per channel.
constexpr int kFillTolerance = 3;
// The block's height over its width on screen may differ from the city's by
// this share.
constexpr double kAspectTolerance = 0.03;
// Hue check: each channel over the sum, compared with the style colour's.
constexpr double kHueTolerance = 0.04;
// The land colour of the view's default day style, and the tolerance per
// channel for a pixel showing it.
constexpr uint32_t kShapeLand = 0xF5F3EF;
constexpr int kLandTolerance = 8;
// Pixels inside and outside a footprint's side where it is probed.
constexpr double kSideProbe = 3.0;
// A block the test measures: which north-south roads bound it on the west
// and the east, and which east-west roads on the north and the south
// (indexes in the city's lists, west to east and north to south; the main
// roads are every fourth). Away from the park and the river.
struct ShapeBlock {
  size_t west, east, north, south;
};
constexpr ShapeBlock kShapeBlocks[] = {{8, 9, 12, 13}, {12, 13, 4, 5}};

void PrintTo(const ShapeBlock& block, std::ostream* os) {
  *os << "block east of road " << block.west << ", south of road " << block.north;
}

// A building footprint's bounds in the city's world units.
struct Footprint {
  double lo[2];
  double hi[2];
};

uint32_t ShapePixel(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
  const size_t at = (static_cast<size_t>(y) * kShapeSide + static_cast<size_t>(x)) * 4;
  return (uint32_t{image[at]} << 16) | (uint32_t{image[at + 1]} << 8) | image[at + 2];
}

bool ShapeSameColour(uint32_t a, uint32_t b, int tolerance = kFillTolerance) {
  for (int shift : {16, 8, 0}) {
    if (abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

// Whether `rgb` has the hue of `argb`: each channel's share of the sum within
// the tolerance (the light only scales a building's colours).
bool ShapeSameHue(uint32_t rgb, uint32_t argb) {
  double p[3];
  double c[3];
  double ps = 0.0;
  double cs = 0.0;
  for (int i = 0; i < 3; ++i) {
    p[i] = static_cast<double>((rgb >> (16 - 8 * i)) & 0xFF);
    c[i] = static_cast<double>((argb >> (16 - 8 * i)) & 0xFF);
    ps += p[i];
    cs += c[i];
  }
  if (ps <= 0.0 || cs <= 0.0) return false;
  for (int i = 0; i < 3; ++i) {
    if (fabs(p[i] / ps - c[i] / cs) > kHueTolerance) return false;
  }
  return true;
}

// The centres of the runs of road-fill pixels along a line of the image
// (`along` gives the pixel at each position 0 .. kShapeSide - 1), in
// increasing order.
template <typename Pixel>
std::vector<double> ShapeFillRuns(Pixel along, const std::vector<uint32_t>& fills) {
  std::vector<double> centres;
  int32_t start = -1;
  for (int32_t at = 0; at <= kShapeSide; ++at) {
    bool fill = false;
    if (at < kShapeSide) {
      const uint32_t rgb = along(at);
      for (uint32_t f : fills) fill = fill || ShapeSameColour(rgb, f);
    }
    if (fill && start < 0) start = at;
    if (!fill && start >= 0) {
      centres.push_back((start + at - 1) / 2.0);
      start = -1;
    }
  }
  return centres;
}

// The nearest run centres before and after `middle`; false when a side has
// none.
bool ShapeBounds(const std::vector<double>& centres, double middle, double* before, double* after) {
  bool found_before = false;
  bool found_after = false;
  for (double c : centres) {
    if (c < middle) {
      *before = c;
      found_before = true;
    } else if (!found_after) {
      *after = c;
      found_after = true;
    }
  }
  return found_before && found_after;
}

class CityBlockShapeTest : public ::testing::TestWithParam<ShapeBlock> {
 protected:
  void SetUp() override {
    view_.SetMaxTileLevel(kShapeTileLevel);
    ASSERT_TRUE(view_.Open(kShapeSide, kShapeSide, 2, true)) << view_.error();
    view_.states()->SetBool(maco::kBoolStateShowBuilding, true);
    // The host's show options that draw the standard tiles' other lines,
    // the side roads among them.
    view_.states()->SetBool(maco::kBoolStateShowOption126, true);
    view_.states()->SetBool(vitrel::kBoolStateRoadShown, true);
  }
  void TearDown() override { view_.Close(); }

  bool Settled() { return cityview::BuildingsSettled(view_); }
  bool RunUntilSettled() {
    const auto end = std::chrono::steady_clock::now() + kShapeBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.DrawFrame();
      if (Settled()) return true;
      std::this_thread::sleep_for(kShapePause);
    }
    return Settled();
  }

  // The fill colour of line style `style_id` at the style level.
  bool FillOf(int32_t style_id, uint32_t* rgb) {
    bool found = false;
    view_.view()->GetViewControlers()->UseStyleFramework([&](CZvStyleFramework* styles) {
      vitrel::SmartPtr<maco::StyleFileRecord> record =
          maco::FindStyleFileRecord(styles->GetCurrentStyle(), style_id, kShapeSubId, kShapeLineKind);
      maco::StyleLevelItem* item = record ? maco::StyleLevelItemAt(record.Get(), kShapeStyleLevel) : nullptr;
      if (item == nullptr) return;
      *rgb = item->fillColor & 0xFFFFFF;
      found = true;
    });
    return found;
  }

  CityView view_;
};

TEST_P(CityBlockShapeTest, ABlockIsAsHighAsWideAndItsBuildingsStandInsideItsRoads) {
  const ShapeBlock block = GetParam();
  const bmd::FixtureCity city(cityview::kCitySeed);
  // The city's north-south roads run along x, the east-west ones along y.
  std::vector<const bmd::FixtureCity::Road*> north_south;
  std::vector<const bmd::FixtureCity::Road*> east_west;
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    (road.points.front().x == road.points.back().x ? north_south : east_west).push_back(&road);
  }
  ASSERT_LT(std::max(block.west, block.east), north_south.size());
  ASSERT_LT(std::max(block.north, block.south), east_west.size());
  const double west = static_cast<double>(north_south[block.west]->points.front().x);
  const double east = static_cast<double>(north_south[block.east]->points.front().x);
  const double north = static_cast<double>(east_west[block.north]->points.front().y);
  const double south = static_cast<double>(east_west[block.south]->points.front().y);
  ASSERT_TRUE(north_south[block.west]->main && east_west[block.north]->main);
  ASSERT_FALSE(north_south[block.east]->main || east_west[block.south]->main);
  const double mid_x = (west + east) / 2;
  const double mid_y = (north + south) / 2;
  // The block's buildings: no footprint crosses the row or the column
  // through its middle (the measured lines), so that straight down from
  // above the middle a building is drawn on its own side of them.
  std::vector<Footprint> inside;
  for (const bmd::FixtureCity::Building& building : city.buildings()) {
    Footprint f{{1e30, 1e30}, {-1e30, -1e30}};
    for (const bmd::FixtureCity::Point& p : building.footprint) {
      f.lo[0] = std::min(f.lo[0], static_cast<double>(p.x));
      f.lo[1] = std::min(f.lo[1], static_cast<double>(p.y));
      f.hi[0] = std::max(f.hi[0], static_cast<double>(p.x));
      f.hi[1] = std::max(f.hi[1], static_cast<double>(p.y));
    }
    if (f.lo[0] <= west || f.hi[0] >= east || f.lo[1] <= north || f.hi[1] >= south) continue;
    ASSERT_FALSE(f.lo[0] <= mid_x && f.hi[0] >= mid_x) << "a building crosses the block's middle column";
    ASSERT_FALSE(f.lo[1] <= mid_y && f.hi[1] >= mid_y) << "a building crosses the block's middle row";
    if (building.footprint.size() == 4 && building.base_height_dm == 0) inside.push_back(f);
  }
  ASSERT_FALSE(inside.empty()) << "the block has no rectangular building standing on the ground";

  vitrel::Vector3d centre;
  ASSERT_TRUE(cityview::CityPointInView(view_.anchor(), mid_x, mid_y, &centre));
  view_.camera()->setCenter(centre, kShapeZoom);
  view_.camera()->setPitch(0.0f);
  view_.camera()->recalculate();
  view_.Frame(true);
  ASSERT_TRUE(RunUntilSettled());
  for (int32_t i = 0; i < kShapeCalmFrames; ++i) {
    view_.Frame(false);
    view_.DrawFrame();
  }
  const std::vector<uint8_t> image = view_.ReadSurface();
  ASSERT_EQ(image.size(), static_cast<size_t>(kShapeSide) * kShapeSide * 4);
  // The frame goes to the build tree when a measure fails.
  char name[96];
  snprintf(name, sizeof name, "/city_block_shape_%zu_%zu.png", block.west, block.north);
  const std::string shot = std::string(VIEW_TEST_OUTPUT_DIR) + name;

  std::vector<uint32_t> fills(2);
  ASSERT_TRUE(FillOf(kShapeMainRoadStyle, &fills[0]));
  ASSERT_TRUE(FillOf(kShapeSideRoadStyle, &fills[1]));
  const int32_t middle = kShapeSide / 2;
  const std::vector<double> across = ShapeFillRuns([&](int32_t x) { return ShapePixel(image, x, middle); }, fills);
  const std::vector<double> down = ShapeFillRuns([&](int32_t y) { return ShapePixel(image, middle, y); }, fills);
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  EXPECT_TRUE(ShapeBounds(across, middle, &left, &right)) << "no road on both sides of the middle row; frame " << shot;
  EXPECT_TRUE(ShapeBounds(down, middle, &top, &bottom)) << "no road on both sides of the middle column; frame " << shot;
  if (!HasFailure()) {
    const double drawn = (bottom - top) / (right - left);
    const double city_aspect = (south - north) / (east - west);
    EXPECT_NEAR(1.0, drawn / city_aspect, kAspectTolerance)
        << "the block is drawn " << right - left << " px wide and " << bottom - top << " px high, the city's is "
        << east - west << " by " << south - north << " units; frame " << shot;

    // A building pixel has the roof's or the wall's hue and is not the land
    // (whose hue is near the wall's).
    const maco::BuildingStyleRecord& style = maco::DefaultBuildingStyleTable().default_record;
    const auto building_at = [&](int32_t x, int32_t y) {
      const uint32_t rgb = ShapePixel(image, x, y);
      return !ShapeSameColour(rgb, kShapeLand, kLandTolerance) &&
             (ShapeSameHue(rgb, style.colors[1].argb) || ShapeSameHue(rgb, style.colors[0].argb));
    };
    const auto land_at = [&](int32_t x, int32_t y) {
      return ShapeSameColour(ShapePixel(image, x, y), kShapeLand, kLandTolerance);
    };
    const auto screen_x = [&](double x) { return left + (x - west) / (east - west) * (right - left); };
    const auto screen_y = [&](double y) { return top + (y - north) / (south - north) * (bottom - top); };
    for (const Footprint& f : inside) {
      // The sides facing the centre and the way out of the footprint there.
      const double side_x = screen_x(f.hi[0] < mid_x ? f.hi[0] : f.lo[0]);
      const double side_y = screen_y(f.hi[1] < mid_y ? f.hi[1] : f.lo[1]);
      const double out_x = f.hi[0] < mid_x ? 1.0 : -1.0;
      const double out_y = f.hi[1] < mid_y ? 1.0 : -1.0;
      const double across_x = screen_x((f.lo[0] + f.hi[0]) / 2);
      const double across_y = screen_y((f.lo[1] + f.hi[1]) / 2);
      struct Probe {
        double x, y;
        bool building;
      } probes[] = {{side_x - out_x * kSideProbe, across_y, true},
                    {side_x + out_x * kSideProbe, across_y, false},
                    {across_x, side_y - out_y * kSideProbe, true},
                    {across_x, side_y + out_y * kSideProbe, false}};
      for (const Probe& probe : probes) {
        const int32_t x = static_cast<int32_t>(lround(probe.x));
        const int32_t y = static_cast<int32_t>(lround(probe.y));
        ASSERT_TRUE(x >= 0 && x < kShapeSide && y >= 0 && y < kShapeSide) << x << ", " << y;
        EXPECT_TRUE(probe.building ? building_at(x, y) : land_at(x, y))
            << (probe.building ? "no building" : "no land") << " at " << x << ", " << y << " (" << std::hex
            << ShapePixel(image, x, y) << std::dec << "), by the roads " << (probe.building ? "inside" : "outside")
            << " a building's footprint; frame " << shot;
      }
    }
  }
  if (HasFailure()) {
    devkit::WritePngRgba(shot.c_str(), image.data(), kShapeSide, kShapeSide, static_cast<size_t>(kShapeSide) * 4,
                         devkit::PngRowOrder::kTopDown);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, CityBlockShapeTest, ::testing::ValuesIn(kShapeBlocks));

}  // namespace
