// Road widths on screen: the fixture city drawn by a map view through its
// real path (see city_base_map_test.cpp) at several screen densities,
// straight down at zoom 16, read back from the headless surface. Line
// widths in a style are density-independent pixels: across a main road and
// a side road, the fill is the style's width times the density wide and
// the whole road (the casing's outer edges) the style's casing width (the
// width plus twice the stroke width) times the density, each within a
// pixel, but a casing keeps at least a pixel on either side of its fill;
// and the casing shows on both sides of the fill on every row along the
// road.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"

namespace {

using cityview::CityView;

constexpr int32_t kWidthsSide = 512;
constexpr float kWidthsZoom = 16.0f;
// The style level of the zoom.
constexpr int32_t kWidthsStyleLevel = 16;
constexpr auto kWidthsBound = std::chrono::seconds(240);
constexpr auto kWidthsPause = std::chrono::milliseconds(1);
constexpr int32_t kWidthsSettleFrames = 3;
// The road styles of the fixture's main and side roads (the view's default
// day style has a line record for each) and the style file's line kind.
constexpr int32_t kMainRoadStyle = 101;
constexpr int32_t kSideRoadStyle = 102;
constexpr int32_t kLineStyleKind = 1;
constexpr int32_t kFeatureSubId = 0;
// A measured width may differ from the expected one by this many pixels.
constexpr int32_t kWidthTolerance = 1;
// A casing keeps at least this many pixels on either side of its fill.
constexpr float kMinCasingPixels = 1.0f;
// A pixel has a style colour within this much per channel.
constexpr int kColourTolerance = 3;
// Rows this far (pixels, besides the roads' own widths) from a crossing
// road are not measured.
constexpr int32_t kCrossingMargin = 12;

// A road style's widths at the style level: the fill's and the casing's
// (width plus twice the stroke width), and the two colours.
struct RoadStyle {
  float width = 0;
  float casing = 0;
  uint32_t fill_rgb = 0;
  uint32_t casing_rgb = 0;
};

// One row across a road: the fill run and the casing runs on its two sides.
struct Crossing {
  int32_t fill = 0;
  int32_t left = 0;
  int32_t right = 0;
};

uint32_t PixelAt(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
  const size_t at = (static_cast<size_t>(y) * kWidthsSide + static_cast<size_t>(x)) * 4;
  return (uint32_t{image[at]} << 16) | (uint32_t{image[at + 1]} << 8) | image[at + 2];
}

bool SameColour(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kColourTolerance) {
      return false;
    }
  }
  return true;
}

// The runs of row `y` around column `x` of a road drawn in `style`: the fill
// run that holds x (or a pixel next to it), and the casing runs that border
// it. An empty fill when there is none.
Crossing CrossAt(const std::vector<uint8_t>& image, int32_t x, int32_t y, const RoadStyle& style) {
  Crossing c;
  auto is = [&](int32_t at, uint32_t rgb) {
    return at >= 0 && at < kWidthsSide && SameColour(PixelAt(image, at, y), rgb);
  };
  int32_t start = -1;
  for (int32_t at : {x, x - 1, x + 1}) {
    if (is(at, style.fill_rgb)) {
      start = at;
      break;
    }
  }
  if (start < 0) return c;
  int32_t a = start;
  int32_t b = start;
  while (is(a - 1, style.fill_rgb)) --a;
  while (is(b + 1, style.fill_rgb)) ++b;
  c.fill = b - a + 1;
  while (is(a - 1 - c.left, style.casing_rgb)) ++c.left;
  while (is(b + 1 + c.right, style.casing_rgb)) ++c.right;
  return c;
}

class CityRoadWidthsTest : public ::testing::Test {
 protected:
  // Runs and draws frames until every visible tile of the view's level is
  // complete and every visible road tile has its lines laid out (the road
  // tiles come on their own path); false when the bound passed first.
  static bool RunUntilSettled(CityView* view) {
    const auto end = std::chrono::steady_clock::now() + kWidthsBound;
    while (std::chrono::steady_clock::now() < end) {
      view->Frame(false);
      view->DrawFrame();
      size_t complete = 0;
      const size_t count = view->CountAtViewLevel(&complete);
      if (count > 0 && complete == count && view->RoadTilesLaidOut()) return true;
      std::this_thread::sleep_for(kWidthsPause);
    }
    return false;
  }

  // The screen position of a fixture-city point; false when it is not in
  // front of the camera.
  static bool ScreenOf(CityView* view, double x, double y, int32_t* sx, int32_t* sy) {
    vitrel::Vector3d world;
    vitrel::Vector3f screen;
    if (!cityview::CityPointInView(view->anchor(), x, y, &world) || !view->camera()->worldToScreen(world, screen)) {
      return false;
    }
    *sx = static_cast<int32_t>(screen.x);
    *sy = static_cast<int32_t>(screen.y);
    return true;
  }

  // The line style `style_id` of the view's style at the style level.
  static bool StyleOf(CityView* view, int32_t style_id, RoadStyle* out) {
    bool found = false;
    view->view()->GetViewControlers()->UseStyleFramework([&](CZvStyleFramework* styles) {
      vitrel::SmartPtr<maco::StyleFileRecord> record =
          maco::FindStyleFileRecord(styles->GetCurrentStyle(), style_id, kFeatureSubId, kLineStyleKind);
      maco::StyleLevelItem* item = record ? maco::StyleLevelItemAt(record.Get(), kWidthsStyleLevel) : nullptr;
      if (item == nullptr) return;
      out->width = item->width;
      out->casing = item->width + 2 * item->strokeWidth;
      out->fill_rgb = item->fillColor & 0xFFFFFF;
      out->casing_rgb = item->strokeColor & 0xFFFFFF;
      found = true;
    });
    return found;
  }
};

// At densities 1, 2 and 3: the view's centre between the city's central
// north-south main road and the side road west of it, and between the
// central east-west main road and the side road south of it. Along both
// north-south roads, on every row between the crossing roads, the fill and
// the whole road have the style's widths times the density within a pixel
// and the casing shows on both sides.
TEST_F(CityRoadWidthsTest, RoadsAreTheStyleWidthTimesTheDensityWideWithTheirCasingOnEveryRow) {
  const bmd::FixtureCity city(cityview::kCitySeed);
  // The city's north-south roads run along x, the east-west ones along y;
  // the central main road of each and the side road next to it.
  std::vector<const bmd::FixtureCity::Road*> north_south;
  std::vector<const bmd::FixtureCity::Road*> east_west;
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    (road.points.front().x == road.points.back().x ? north_south : east_west).push_back(&road);
  }
  // Roads are listed west to east and north to south, main ones every
  // fourth: the middle one of each is a main road.
  ASSERT_FALSE(north_south.empty());
  ASSERT_FALSE(east_west.empty());
  const size_t middle_ns = north_south.size() / 2;
  const size_t middle_ew = east_west.size() / 2;
  const bmd::FixtureCity::Road* main_ns = north_south[middle_ns];
  const bmd::FixtureCity::Road* side_ns = north_south[middle_ns - 1];
  const bmd::FixtureCity::Road* main_ew = east_west[middle_ew];
  const bmd::FixtureCity::Road* side_ew = east_west[middle_ew + 1];
  ASSERT_TRUE(main_ns->main && main_ew->main);
  ASSERT_FALSE(side_ns->main || side_ew->main);

  for (float density : {1.0f, 2.0f, 3.0f}) {
    SCOPED_TRACE(testing::Message() << "density " << density);
    CityView view;
    ASSERT_TRUE(view.Open(kWidthsSide, kWidthsSide, 2, true)) << view.error();
    // As the map controller sets it from the device's attributes.
    view.states()->SetFloat(vitrel::kFloatStateDensity, density);
    // The host's show options that draw the standard tiles' other lines,
    // the side roads among them.
    view.states()->SetBool(maco::kBoolStateShowOption126, true);
    view.states()->SetBool(vitrel::kBoolStateRoadShown, true);
    vitrel::Vector3d centre;
    ASSERT_TRUE(cityview::CityPointInView(
        view.anchor(), (static_cast<double>(main_ns->points.front().x) + side_ns->points.front().x) / 2,
        (static_cast<double>(main_ew->points.front().y) + side_ew->points.front().y) / 2, &centre));
    view.camera()->setCenter(centre, kWidthsZoom);
    view.camera()->setPitch(0.0f);
    view.camera()->recalculate();
    view.Frame(true);
    ASSERT_TRUE(RunUntilSettled(&view));
    for (int32_t i = 0; i < kWidthsSettleFrames; ++i) {
      view.Frame(false);
      view.DrawFrame();
    }
    const std::vector<uint8_t> image = view.ReadSurface();
    ASSERT_EQ(image.size(), static_cast<size_t>(kWidthsSide) * kWidthsSide * 4);
    // The frame goes to the build tree when a measure fails.
    const std::string shot =
        std::string(VIEW_TEST_OUTPUT_DIR) + "/city_road_widths_" + std::to_string(static_cast<int>(density)) + ".png";

    RoadStyle main_style;
    RoadStyle side_style;
    ASSERT_TRUE(StyleOf(&view, kMainRoadStyle, &main_style));
    ASSERT_TRUE(StyleOf(&view, kSideRoadStyle, &side_style));
    // The rows between the two east-west roads, clear of their widths.
    int32_t x = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    ASSERT_TRUE(ScreenOf(&view, static_cast<double>(main_ns->points.front().x), main_ew->points.front().y, &x, &top));
    ASSERT_TRUE(
        ScreenOf(&view, static_cast<double>(main_ns->points.front().x), side_ew->points.front().y, &x, &bottom));
    const int32_t margin = static_cast<int32_t>(main_style.casing * density) + kCrossingMargin;
    const int32_t first_row = std::max(std::min(top, bottom) + margin, 0);
    const int32_t last_row = std::min(std::max(top, bottom) - margin, kWidthsSide - 1);
    ASSERT_GT(last_row - first_row, kCrossingMargin) << "rows between " << top << " and " << bottom;

    struct Measured {
      const char* name;
      const bmd::FixtureCity::Road* road;
      const RoadStyle* style;
    } roads[] = {{"main road", main_ns, &main_style}, {"side road", side_ns, &side_style}};
    for (const Measured& m : roads) {
      SCOPED_TRACE(m.name);
      int32_t column = 0;
      int32_t row = 0;
      ASSERT_TRUE(ScreenOf(&view, static_cast<double>(m.road->points.front().x),
                           (static_cast<double>(main_ew->points.front().y) + side_ew->points.front().y) / 2, &column,
                           &row));
      ASSERT_GE(column, 0);
      ASSERT_LT(column, kWidthsSide);
      const float fill = m.style->width * density;
      const float whole = std::max(m.style->casing * density, fill + 2 * kMinCasingPixels);
      int32_t rows = 0;
      for (int32_t y = first_row; y <= last_row; ++y) {
        const Crossing c = CrossAt(image, column, y, *m.style);
        EXPECT_LE(abs(c.fill - static_cast<int32_t>(fill + 0.5f)), kWidthTolerance)
            << "fill " << c.fill << " px at row " << y << ", the style's " << fill << "; frame " << shot;
        EXPECT_LE(abs(c.left + c.fill + c.right - static_cast<int32_t>(whole + 0.5f)), kWidthTolerance)
            << "road " << c.left << " + " << c.fill << " + " << c.right << " px at row " << y << ", the style's "
            << whole << "; frame " << shot;
        EXPECT_GE(c.left, 1) << "no casing west of the fill at row " << y << "; frame " << shot;
        EXPECT_GE(c.right, 1) << "no casing east of the fill at row " << y << "; frame " << shot;
        ++rows;
      }
      EXPECT_GT(rows, kCrossingMargin);
    }
    if (HasFailure()) {
      devkit::WritePngRgba(shot.c_str(), image.data(), kWidthsSide, kWidthsSide, static_cast<size_t>(kWidthsSide) * 4,
                           devkit::PngRowOrder::kTopDown);
    }
  }
}

}  // namespace
