// What the base map draws over what, end to end: mapdemo draws the flat
// view at zoom 14.5 (outside the traffic class layers' zoom window, where
// the traffic layer draws the fills of the roads after all traffic) over the
// fixture city with live traffic, and a labelled flat view on a POI.
//
// - A side street never crosses a main road's traffic: across the main road,
//   the column where a side street meets it shows the traffic colours in the
//   rows where the main road shows them half a cell away.
// - The park's pond shows the water colour, not the ground.
// - A POI's card shows its icon: the icon's own colour next to the POI.
// - Traffic is a band inside its road's casing, at zoom 14.5 and 15.5.
// - A main road is wider than a side street, fill and whole road, in the
//   pitched view at zoom 13.5 and 14.5 (where the side streets' style once
//   gave them the wider line).
// - A main road widens with the zoom as the day style's levels give it: in
//   the flat view at zoom 16, 18 and 20 its whole width grows with the
//   style's width at those levels.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/fixture/fixture_icons.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::Frame;
using e2e::LonLat;

// The day style's water (0xRRGGBB) and how close a pond pixel comes to it.
constexpr uint32_t kRoadOrderWater = 0xA8D4F5;
constexpr int kRoadOrderWaterTolerance = 12;
// Traffic colours are saturated: the largest and the smallest channel lie
// at least this far apart (roads, casings, ground and water lie nearer).
constexpr int kTrafficSpread = 90;
// How far (pixels) across the main road the rows are looked at, and the
// share of the main road's traffic rows that must show traffic at the
// crossing too (antialiased edges aside).
constexpr int kAcrossHalfPx = 40;
constexpr double kMinCrossingTrafficShare = 0.8;
// The main road the test crosses, and the side street across it: street
// grid lines (main roads lie on every fourth line).
constexpr int kMainRoadLine = 8;
constexpr int kSideStreetLine = 7;
constexpr int kGridLines = e2e::kCityCells + 1;
// The flat view at zoom 14.5 on the crossing.
constexpr char kRoadOrderZoom[] = "14.5";
// The zooms the traffic band is looked at: outside the traffic class layers'
// zoom window and inside it, each with the share of the main road's whole
// width (casing edge to casing edge) its fill takes in the day style: fill
// 2 and casing 1 on either side up to level 14 (the line effects narrow
// the casing to 1.4 x the fill), fill 6 and casing 1 on either side from
// level 15.
struct TrafficBandZoom {
  const char* zoom;
  double fill_share;
};
constexpr TrafficBandZoom kTrafficBandZooms[] = {{"14.5", 2.0 / 2.8}, {"15.5", 6.0 / 8.0}};
// The least share of the road's fill width the traffic band covers.
constexpr double kMinBandShareOfFill = 0.7;
// The day style's main road casing (0xRRGGBB), how close a casing pixel
// comes to it, and how far beyond the traffic band it is looked for.
constexpr uint32_t kMainRoadCasing = 0xD9D4CB;
constexpr int kCasingTolerance = 12;
constexpr int kCasingSearchPx = 2;
// The POI whose card is looked at, its view, and where the icon's colour is
// looked for (pixels from the POI point: the card, icon before text, stands
// centred on its point) and how many pixels show it.
constexpr char kIconPoi[] = "Pharmacy 6";
constexpr char kIconZoom[] = "17";
constexpr int kIconSearchAcrossPx = 220;
constexpr int kIconSearchUpDownPx = 32;
constexpr int kIconColourTolerance = 20;
constexpr size_t kIconMinPixels = 30;
// A pixel of the icon's coloured disc (inside its ring, above its bar).
constexpr uint32_t kIconDiscX = 12;
constexpr uint32_t kIconDiscY = 6;

// The pitched views the road widths are compared in, across a vertical main
// road and the vertical side street one cell west of it, halfway between two
// horizontal streets (cell row kRoadWidthRow). A road's pixels in the row are
// those that differ from the ground halfway to the next road by more than
// kRoadWidthGroundTolerance; its fill those of them that are traffic-coloured
// or within kRoadWidthFillTolerance of the fill's white.
constexpr const char* kRoadWidthZooms[] = {"13.5", "14.5"};
constexpr char kRoadWidthPitch[] = "50";
constexpr double kRoadWidthRow = 10.5;
constexpr uint32_t kRoadFillWhite = 0xFFFFFF;
constexpr int kRoadWidthGroundTolerance = 8;
constexpr int kRoadWidthFillTolerance = 3;

// The flat views a main road's whole width (casing edge to casing edge) is
// measured in, each with the day style's whole width of a main road at the
// zoom's level (density-independent pixels: the fill and a stroke on either
// side): 6 + 2 x 1 at levels 15 and 16, 10 + 2 x 1.5 at level 18 and
// 20 + 2 x 2 at level 20.
struct RoadGrowthZoom {
  const char* zoom;
  double style_width;
};
constexpr RoadGrowthZoom kRoadGrowthZooms[] = {{"16", 8.0}, {"18", 13.0}, {"20", 24.0}};
// The least share of the style's growth from the first zoom that the
// measured width shows (antialiased edges widen every road by about the
// same pixels, which narrows the measured growth).
constexpr double kMinRoadGrowthShare = 0.8;
// How far (pixels) from the road's line its edges are looked for.
constexpr int kRoadGrowthSearchPx = 120;

int RoadOrderChannel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFFu); }

int RoadOrderApart(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {16, 8, 0}) most = std::max(most, abs(RoadOrderChannel(a, shift) - RoadOrderChannel(b, shift)));
  return most;
}

bool RoadOrderIsTraffic(uint32_t rgb) {
  const int r = RoadOrderChannel(rgb, 16), g = RoadOrderChannel(rgb, 8), b = RoadOrderChannel(rgb, 0);
  return std::max({r, g, b}) - std::min({r, g, b}) >= kTrafficSpread;
}

bool RoadOrderInside(const Frame& frame, int x, int y) {
  return x >= 0 && y >= 0 && x < static_cast<int>(frame.width) && y < static_cast<int>(frame.height);
}

class DemoRoadOrderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qtk_test::TempDir>("demo-road-order");
    const bmd::FixtureCity city(e2e::kCitySeed);
    const std::vector<bmd::FixtureCity::Road>& roads = city.roads();
    // The street grid's vertical lines come first, then the horizontal ones.
    if (roads.size() < size_t{2} * kGridLines) return;
    const bmd::FixtureCity::Road& side = roads[kSideStreetLine];
    const bmd::FixtureCity::Road& main = roads[kGridLines + kMainRoadLine];
    if (side.main || !main.main) return;
    const int64_t x = side.points.front().x;
    const int64_t y = main.points.front().y;
    const int64_t cell = static_cast<int64_t>(e2e::kCityCellUnits);
    // The crossing, the main road half a cell east of it, the pond's middle.
    std::vector<LonLat> probes = {e2e::LonLatOf({x, y}), e2e::LonLatOf({x + cell / 2, y})};
    for (const bmd::FixtureCity::Area& area : city.areas()) {
      if (area.inner_rings.empty()) continue;
      int64_t sx = 0, sy = 0;
      for (const bmd::FixtureCity::Point& p : area.inner_rings[0]) {
        sx += p.x;
        sy += p.y;
      }
      const int64_t n = static_cast<int64_t>(area.inner_rings[0].size());
      probes.push_back(e2e::LonLatOf({sx / n, sy / n}));
    }
    // The camera halfway between the crossing and the pond.
    const LonLat centre = {(probes[0].lon + probes.back().lon) / 2, (probes[0].lat + probes.back().lat) / 2};
    const std::string out = dir_->path() + "/run";
    std::vector<std::string> args = {"--lon",  e2e::Degrees(centre.lon), "--lat",   e2e::Degrees(centre.lat),
                                     "--zoom", kRoadOrderZoom,           "--pitch", "0"};
    e2e::AddProbeArgs(probes, &args);
    rc_ = e2e::RunDemo(out, args);
    output_ = e2e::RunOutput(out);
    probes_ = e2e::ReadProbes(out);
    read_ = frame_.Read(out);
  }

  static void TearDownTestSuite() {
    frame_ = Frame();
    dir_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(rc_, 0) << output_;
    ASSERT_TRUE(read_) << output_;
  }

  static std::unique_ptr<qtk_test::TempDir> dir_;
  static int rc_;
  static std::string output_;
  static bool read_;
  static Frame frame_;
  static std::map<size_t, e2e::ScreenPoint> probes_;
};

std::unique_ptr<qtk_test::TempDir> DemoRoadOrderTest::dir_;
int DemoRoadOrderTest::rc_ = -1;
std::string DemoRoadOrderTest::output_;
bool DemoRoadOrderTest::read_ = false;
Frame DemoRoadOrderTest::frame_;
std::map<size_t, e2e::ScreenPoint> DemoRoadOrderTest::probes_;

TEST_F(DemoRoadOrderTest, SideStreetsStayUnderTheMainRoadsTraffic) {
  ASSERT_TRUE(probes_[0].shown && probes_[1].shown) << output_;
  const int crossing_x = static_cast<int>(probes_[0].x);
  const int main_x = static_cast<int>(probes_[1].x);
  const int y0 = static_cast<int>(probes_[0].y);
  size_t traffic_rows = 0, crossing_traffic = 0;
  for (int y = y0 - kAcrossHalfPx; y <= y0 + kAcrossHalfPx; ++y) {
    if (!RoadOrderInside(frame_, main_x, y) || !RoadOrderInside(frame_, crossing_x, y)) continue;
    if (!RoadOrderIsTraffic(frame_.Pixel(main_x, y))) continue;
    ++traffic_rows;
    if (RoadOrderIsTraffic(frame_.Pixel(crossing_x, y))) ++crossing_traffic;
  }
  ASSERT_GT(traffic_rows, 0u) << "the main road shows no traffic at (" << main_x << ", " << y0 << ")";
  EXPECT_GE(static_cast<double>(crossing_traffic) / traffic_rows, kMinCrossingTrafficShare)
      << crossing_traffic << " of " << traffic_rows << " traffic rows show traffic where the side street crosses at x "
      << crossing_x;
}

TEST_F(DemoRoadOrderTest, TheParksPondIsWater) {
  ASSERT_TRUE(probes_[2].shown) << output_;
  const int x = static_cast<int>(probes_[2].x);
  const int y = static_cast<int>(probes_[2].y);
  ASSERT_TRUE(RoadOrderInside(frame_, x, y)) << x << ", " << y;
  EXPECT_LE(RoadOrderApart(frame_.Pixel(x, y), kRoadOrderWater), kRoadOrderWaterTolerance)
      << std::hex << frame_.Pixel(x, y) << " at the pond's middle";
}

// A labelled flat view on one POI: its card's icon is drawn next to it.
TEST(DemoPoiIconTest, APoisCardShowsItsIcon) {
  const bmd::FixtureCity city(e2e::kCitySeed);
  const bmd::FixtureCity::Poi* poi = nullptr;
  for (const bmd::FixtureCity::Poi& p : city.pois()) {
    if (p.name_en == kIconPoi) poi = &p;
  }
  ASSERT_NE(poi, nullptr);
  std::vector<uint8_t> icon;
  ASSERT_TRUE(bmd::MakeFixtureIconPixels(poi->icon, &icon)) << poi->icon;
  const size_t at = (size_t{kIconDiscY} * bmd::kFixtureIconSize + kIconDiscX) * 4;
  const uint32_t colour = (uint32_t{icon[at]} << 16) | (uint32_t{icon[at + 1]} << 8) | icon[at + 2];

  qtk_test::TempDir dir("demo-poi-icon");
  const std::string out = dir.path() + "/run";
  const LonLat centre = e2e::LonLatOf(poi->at);
  std::vector<std::string> args = {
      "--lon", e2e::Degrees(centre.lon), "--lat", e2e::Degrees(centre.lat), "--zoom", kIconZoom, "--pitch", "0"};
  e2e::AddProbeArgs({centre}, &args);
  ASSERT_EQ(e2e::RunDemo(out, args, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  Frame frame;
  ASSERT_TRUE(frame.Read(out));
  std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(out);
  ASSERT_TRUE(probes[0].shown) << e2e::RunOutput(out);
  const int cx = static_cast<int>(probes[0].x);
  const int cy = static_cast<int>(probes[0].y);
  size_t near = 0;
  for (int y = cy - kIconSearchUpDownPx; y <= cy + kIconSearchUpDownPx; ++y) {
    for (int x = cx - kIconSearchAcrossPx; x <= cx + kIconSearchAcrossPx; ++x) {
      if (RoadOrderInside(frame, x, y) && RoadOrderApart(frame.Pixel(x, y), colour) <= kIconColourTolerance) ++near;
    }
  }
  const std::string kept = std::string(DEMO_TEST_OUTPUT_DIR) + "/poi_icon.png";
  if (near < kIconMinPixels) {
    devkit::WritePngRgba(kept.c_str(), frame.rgba.data(), frame.width, frame.height, size_t{frame.width} * 4,
                         devkit::PngRowOrder::kTopDown);
  }
  EXPECT_GE(near, kIconMinPixels) << "icon colour " << std::hex << colour << " near (" << std::dec << cx << ", " << cy
                                  << "); the frame: " << kept;
}

// Across a main road with traffic, at a zoom outside the traffic class
// layers' window (14.5, where the fills are drawn after all traffic) and one
// inside it (15.5): the traffic colour lies inside the road's casing, which
// shows on both sides of it, and is about as wide as the road's fill at
// that zoom (the fill's share of the road's width between its casing's
// outer edges), not the fill of the style's first level.
TEST(DemoTrafficBandTest, TrafficLiesInsideTheCasing) {
  const bmd::FixtureCity city(e2e::kCitySeed);
  const std::vector<bmd::FixtureCity::Road>& roads = city.roads();
  ASSERT_GE(roads.size(), size_t{2} * kGridLines);
  const bmd::FixtureCity::Road& side = roads[kSideStreetLine];
  const bmd::FixtureCity::Road& main = roads[kGridLines + kMainRoadLine];
  ASSERT_TRUE(main.main && !side.main);
  const int64_t cell = static_cast<int64_t>(e2e::kCityCellUnits);
  // Half a cell east of the crossing: the main road alone.
  const LonLat at = e2e::LonLatOf({side.points.front().x + cell / 2, main.points.front().y});
  for (const TrafficBandZoom& band_zoom : kTrafficBandZooms) {
    const char* zoom = band_zoom.zoom;
    SCOPED_TRACE(std::string("zoom ") + zoom);
    qtk_test::TempDir dir("demo-traffic-band");
    const std::string out = dir.path() + "/run";
    std::vector<std::string> args = {
        "--lon", e2e::Degrees(at.lon), "--lat", e2e::Degrees(at.lat), "--zoom", zoom, "--pitch", "0"};
    e2e::AddProbeArgs({at}, &args);
    ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
    Frame frame;
    ASSERT_TRUE(frame.Read(out));
    std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(out);
    ASSERT_TRUE(probes[0].shown) << e2e::RunOutput(out);
    const int x = static_cast<int>(probes[0].x);
    const int y0 = static_cast<int>(probes[0].y);
    const int reach = kAcrossHalfPx + kCasingSearchPx;
    ASSERT_TRUE(RoadOrderInside(frame, x, y0 - reach) && RoadOrderInside(frame, x, y0 + reach)) << x << ", " << y0;
    // Down the column across the road (the main road runs east-west): the
    // traffic rows nearest the road's line, and the rows just beyond them.
    int top = y0;
    while (top > y0 - kAcrossHalfPx && !RoadOrderIsTraffic(frame.Pixel(x, top))) --top;
    if (!RoadOrderIsTraffic(frame.Pixel(x, top))) {
      top = y0;
      while (top < y0 + kAcrossHalfPx && !RoadOrderIsTraffic(frame.Pixel(x, top))) ++top;
    }
    std::string profile;
    for (int y = y0 - kAcrossHalfPx; y <= y0 + kAcrossHalfPx; ++y) {
      char text[16];
      snprintf(text, sizeof text, " %06X", frame.Pixel(x, y));
      profile += text;
    }
    const std::string kept = std::string(DEMO_TEST_OUTPUT_DIR) + "/traffic_band_" + zoom + ".png";
    ASSERT_TRUE(RoadOrderIsTraffic(frame.Pixel(x, top))) << "no traffic across the road at x " << x << ":" << profile;
    while (top > y0 - kAcrossHalfPx && RoadOrderIsTraffic(frame.Pixel(x, top - 1))) --top;
    int bottom = top;
    while (bottom < y0 + kAcrossHalfPx && RoadOrderIsTraffic(frame.Pixel(x, bottom + 1))) ++bottom;
    // Either side of the band, the casing within a pixel or two (an
    // antialiased edge between).
    bool casing_above = false, casing_below = false;
    for (int d = 1; d <= kCasingSearchPx; ++d) {
      casing_above = casing_above || RoadOrderApart(frame.Pixel(x, top - d), kMainRoadCasing) <= kCasingTolerance;
      casing_below = casing_below || RoadOrderApart(frame.Pixel(x, bottom + d), kMainRoadCasing) <= kCasingTolerance;
    }
    // The road's outer edges: the casing rows beyond the band (an
    // antialiased edge between) up to where the casing colour ends.
    const auto road_edge = [&](int from, int step) {
      int edge = from;
      for (int d = 1; d <= kAcrossHalfPx; ++d) {
        if (RoadOrderApart(frame.Pixel(x, from + step * d), kMainRoadCasing) <= kCasingTolerance) {
          edge = from + step * d;
        } else if (d > kCasingSearchPx) {
          break;
        }
      }
      return edge;
    };
    const int road_top = road_edge(top, -1);
    const int road_bottom = road_edge(bottom, 1);
    const double band_rows = bottom - top + 1;
    const double fill_rows = (road_bottom - road_top + 1) * band_zoom.fill_share;
    const bool wide_enough = band_rows >= kMinBandShareOfFill * fill_rows;
    if (!casing_above || !casing_below || !wide_enough) {
      devkit::WritePngRgba(kept.c_str(), frame.rgba.data(), frame.width, frame.height, size_t{frame.width} * 4,
                           devkit::PngRowOrder::kTopDown);
    }
    EXPECT_TRUE(casing_above && casing_below)
        << "traffic rows " << top << " to " << bottom << " at x " << x << ", casing above " << casing_above
        << ", below " << casing_below << "; the column from row " << y0 - kAcrossHalfPx << ":" << profile
        << "; the frame: " << kept;
    EXPECT_TRUE(wide_enough) << "traffic rows " << top << " to " << bottom << " in a road from row " << road_top
                             << " to " << road_bottom << " (a fill of " << fill_rows << " rows) at x " << x
                             << "; the column from row " << y0 - kAcrossHalfPx << ":" << profile
                             << "; the frame: " << kept;
  }
}

// A road's pixels in row y within `half` pixels of x: the whole road (all
// that differs from the ground at the window's ends) and its fill.
struct RoadWidthRun {
  int whole = 0;
  int fill = 0;
};

RoadWidthRun RoadWidthAt(const Frame& frame, int x, int y, int half) {
  RoadWidthRun run;
  const uint32_t ground_left = frame.Pixel(x - half, y);
  const uint32_t ground_right = frame.Pixel(x + half, y);
  for (int at = x - half + 1; at < x + half; ++at) {
    const uint32_t p = frame.Pixel(at, y);
    if (RoadOrderApart(p, ground_left) <= kRoadWidthGroundTolerance ||
        RoadOrderApart(p, ground_right) <= kRoadWidthGroundTolerance) {
      continue;
    }
    ++run.whole;
    if (RoadOrderIsTraffic(p) || RoadOrderApart(p, kRoadFillWhite) <= kRoadWidthFillTolerance) ++run.fill;
  }
  return run;
}

// In the pitched view at zoom 13.5 and 14.5, across one screen row (one
// depth): the main road's fill and its whole width, casing and all, are
// wider than the side street's next to it.
TEST(DemoRoadWidthTest, MainRoadsAreWiderThanSideStreetsWhenPitched) {
  const bmd::FixtureCity city(e2e::kCitySeed);
  const std::vector<bmd::FixtureCity::Road>& roads = city.roads();
  ASSERT_GE(roads.size(), size_t{2} * kGridLines);
  // The street grid's vertical lines come first.
  ASSERT_TRUE(roads[kMainRoadLine].main && !roads[kSideStreetLine].main);
  const int64_t main_x = roads[kMainRoadLine].points.front().x;
  const int64_t side_x = roads[kSideStreetLine].points.front().x;
  const int64_t y = e2e::CityPointOfCell(0, kRoadWidthRow).y;
  const LonLat on_main = e2e::LonLatOf({main_x, y});
  const LonLat on_side = e2e::LonLatOf({side_x, y});
  const LonLat centre = {(on_main.lon + on_side.lon) / 2, on_main.lat};
  for (const char* zoom : kRoadWidthZooms) {
    SCOPED_TRACE(std::string("zoom ") + zoom);
    qtk_test::TempDir dir("demo-road-width");
    const std::string out = dir.path() + "/run";
    std::vector<std::string> args = {
        "--lon",   e2e::Degrees(centre.lon), "--lat", e2e::Degrees(centre.lat), "--zoom", zoom,
        "--pitch", kRoadWidthPitch};
    e2e::AddProbeArgs({on_main, on_side}, &args);
    ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
    Frame frame;
    ASSERT_TRUE(frame.Read(out));
    std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(out);
    ASSERT_TRUE(probes[0].shown && probes[1].shown) << e2e::RunOutput(out);
    const int row = static_cast<int>(probes[0].y);
    const int mx = static_cast<int>(probes[0].x);
    const int sx = static_cast<int>(probes[1].x);
    // Halfway to the next road on either side: one cell between the two.
    const int half = (mx - sx) / 2;
    ASSERT_GT(half, 2) << mx << ", " << sx;
    ASSERT_TRUE(RoadOrderInside(frame, sx - half, row) && RoadOrderInside(frame, mx + half, row)) << sx << ", " << mx;
    const RoadWidthRun main = RoadWidthAt(frame, mx, row, half);
    const RoadWidthRun side = RoadWidthAt(frame, sx, row, half);
    std::string profile;
    for (int x = sx - half; x <= mx + half; ++x) {
      char text[16];
      snprintf(text, sizeof text, " %06X", frame.Pixel(x, row));
      profile += text;
    }
    const std::string kept = std::string(DEMO_TEST_OUTPUT_DIR) + "/road_width_" + zoom + ".png";
    if (main.fill <= side.fill || main.whole <= side.whole) {
      devkit::WritePngRgba(kept.c_str(), frame.rgba.data(), frame.width, frame.height, size_t{frame.width} * 4,
                           devkit::PngRowOrder::kTopDown);
    }
    EXPECT_GT(main.fill, side.fill) << "fill: main road " << main.fill << " px at x " << mx << ", side street "
                                    << side.fill << " px at x " << sx << " in row " << row << " from x " << sx - half
                                    << ":" << profile << "; the frame: " << kept;
    EXPECT_GT(main.whole, side.whole) << "whole road: main " << main.whole << " px, side " << side.whole
                                      << " px in row " << row << "; the frame: " << kept;
  }
}

// The ground's colour in row y: the colour most of the row's pixels show
// (the row crosses the road between two crossing streets).
uint32_t RowGround(const Frame& frame, int y) {
  std::map<uint32_t, int> counts;
  for (int x = 0; x < static_cast<int>(frame.width); ++x) ++counts[frame.Pixel(x, y)];
  uint32_t ground = 0;
  int most = 0;
  for (const auto& c : counts) {
    if (c.second > most) most = c.second, ground = c.first;
  }
  return ground;
}

// Where along row y, from the road at x outwards by `step` (-1 or 1), the
// road ends: the last pixel that differs from the ground before the ground
// lasts more than kCasingSearchPx pixels (an antialiased pixel between fill
// and casing may come near the ground's colour); -1 when the ground is not
// met within kRoadGrowthSearchPx.
int RoadEnd(const Frame& frame, int x, int y, int step, uint32_t ground) {
  int edge = x;
  for (int d = 1; d <= kRoadGrowthSearchPx; ++d) {
    const int at = x + step * d;
    if (!RoadOrderInside(frame, at, y)) return -1;
    if (RoadOrderApart(frame.Pixel(at, y), ground) > kRoadWidthGroundTolerance) {
      edge = at;
    } else if (abs(at - edge) > kCasingSearchPx) {
      return edge;
    }
  }
  return -1;
}

// In the flat view at zoom 16, 18 and 20 on a main road halfway between two
// crossing streets: the road's whole width grows from zoom to zoom as the
// style's width does (a road that kept one width from level 15 on failed).
TEST(DemoRoadWidthTest, MainRoadsWidenWithTheZoom) {
  const bmd::FixtureCity city(e2e::kCitySeed);
  const std::vector<bmd::FixtureCity::Road>& roads = city.roads();
  ASSERT_GE(roads.size(), size_t{2} * kGridLines);
  // The street grid's vertical lines come first.
  ASSERT_TRUE(roads[kMainRoadLine].main);
  const int64_t main_x = roads[kMainRoadLine].points.front().x;
  const LonLat on_main = e2e::LonLatOf({main_x, e2e::CityPointOfCell(0, kRoadWidthRow).y});
  std::vector<int> widths;
  std::string measured;
  for (const RoadGrowthZoom& growth : kRoadGrowthZooms) {
    SCOPED_TRACE(std::string("zoom ") + growth.zoom);
    qtk_test::TempDir dir("demo-road-growth");
    const std::string out = dir.path() + "/run";
    std::vector<std::string> args = {
        "--lon", e2e::Degrees(on_main.lon), "--lat", e2e::Degrees(on_main.lat), "--zoom", growth.zoom, "--pitch", "0"};
    e2e::AddProbeArgs({on_main}, &args);
    ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
    Frame frame;
    ASSERT_TRUE(frame.Read(out));
    std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(out);
    ASSERT_TRUE(probes[0].shown) << e2e::RunOutput(out);
    const int x = static_cast<int>(probes[0].x);
    const int y = static_cast<int>(probes[0].y);
    const uint32_t ground = RowGround(frame, y);
    const int left = RoadEnd(frame, x, y, -1, ground);
    const int right = RoadEnd(frame, x, y, 1, ground);
    const std::string kept = std::string(DEMO_TEST_OUTPUT_DIR) + "/road_growth_" + growth.zoom + ".png";
    const bool found = left >= 0 && right >= 0;
    const bool widened = found && (widths.empty() || right - left + 1 > widths.front());
    if (!found || !widened) {
      devkit::WritePngRgba(kept.c_str(), frame.rgba.data(), frame.width, frame.height, size_t{frame.width} * 4,
                           devkit::PngRowOrder::kTopDown);
    }
    ASSERT_TRUE(found) << "no end of the road either side of x " << x << " in row " << y << " (ground " << std::hex
                       << ground << std::dec << "); the frame: " << kept;
    widths.push_back(right - left + 1);
    measured += std::string(" zoom ") + growth.zoom + ": " + std::to_string(widths.back()) + " px;";
  }
  for (size_t i = 1; i < widths.size(); ++i) {
    const double style_growth = kRoadGrowthZooms[i].style_width / kRoadGrowthZooms[0].style_width;
    const double growth = static_cast<double>(widths[i]) / widths[0];
    EXPECT_GE(growth, 1.0 + kMinRoadGrowthShare * (style_growth - 1.0))
        << "zoom " << kRoadGrowthZooms[i].zoom << " against zoom " << kRoadGrowthZooms[0].zoom << ":" << measured
        << " the style grows " << style_growth << " times; the frames: " << DEMO_TEST_OUTPUT_DIR
        << "/road_growth_*.png";
  }
}

}  // namespace
