// The lanes scenes over the fixture city end to end: mapdemo (a child
// process) shows one 512 x 512 map at zoom 18, pitch 50 over the east arm of
// the city's centre crossing with the fixture's lane tiles attached as the
// host's lane data, in the full mode (--scene lanes) and in the low-level
// navigation mode (--scene lanes-low). Each frame is compared with its
// reference (at most 1 % of the pixels off by more than 8; a diff image on
// failure); independently of it, the lane surface colour of the mode (the
// built-in style's grey in the full mode, the map's day style's in the
// low-level mode) covers a good part of the east arm's carriageways, and the
// two modes draw different pictures.
// Over the middle of the carriageways' named paths, seen from above, the
// low-level mode shows the road's name along a carriageway.
#include "demo/host/demo_lane_scene.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/fixture/fixture_lane_geometry.h"
#include "qtk/tests/temp_dir.h"

namespace {

constexpr e2e::View kLaneViews[] = {
    {"lanes", 0.0, 0.0, "18", "50", "0", "demo_lane_scene.png", nullptr, true},
    {"lanes-low", 0.0, 0.0, "18", "50", "0", "demo_lane_scene_low.png", nullptr, true},
};

// The lane surface colour of each view (RGB): the full scene's built-in
// style, the low-level scene's from the map's day style.
constexpr uint32_t kLaneSurfaceRgb[] = {0x5A5F66u, 0x8E949Bu};
static_assert(sizeof(kLaneSurfaceRgb) / sizeof(kLaneSurfaceRgb[0]) == sizeof(kLaneViews) / sizeof(kLaneViews[0]),
              "a surface colour per view");

// The lane surface colour `rgb`, within a little shading.
bool LaneSurface(uint32_t pixel, uint32_t rgb) {
  for (const int shift : {16, 8, 0}) {
    const int channel = static_cast<int>((pixel >> shift) & 0xff);
    const int surface = static_cast<int>((rgb >> shift) & 0xff);
    if (abs(channel - surface) >= 12) return false;
  }
  return true;
}

TEST(DemoLaneSceneTest, TheCentreCrossingsLanesDrawOverTheCityInBothModes) {
  std::vector<std::vector<uint32_t>> pictures;
  for (size_t v = 0; v < sizeof(kLaneViews) / sizeof(kLaneViews[0]); ++v) {
    const e2e::View& view = kLaneViews[v];
    SCOPED_TRACE(view.name);
    qtk_test::TempDir dir("demo-lanes");
    const std::string out = dir / "out";
    const std::vector<std::string> args = {"--scene", view.name, "--pitch", view.pitch};
    ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
    EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
    EXPECT_NE(e2e::RunOutput(out).find("lane view attached to 2 lane scenes"), std::string::npos)
        << e2e::RunOutput(out);
    e2e::Frame frame;
    ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
    const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
    int surface = 0;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        pixels.push_back(frame.Pixel(x, y));
        // The east arm's carriageways (the building walls beside them are
        // of a grey close to the day style's lane surface).
        const bool carriageway = y >= h * 7 / 16 && y < h * 9 / 16 && x >= w * 3 / 8 && x < w * 5 / 8;
        if (carriageway) surface += LaneSurface(frame.Pixel(x, y), kLaneSurfaceRgb[v]) ? 1 : 0;
      }
    }
    EXPECT_GT(surface, 2000) << "the lane surfaces drew east of the crossing";
    pictures.push_back(std::move(pixels));
    const std::string diff = e2e::CompareWithReference(frame, view, "online", view.reference, true);
    EXPECT_TRUE(diff.empty()) << diff;
  }
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_NE(pictures[0], pictures[1]) << "the low-level mode draws its navigation road lines";
}

std::string Degrees(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.12f", value);
  return text;
}

TEST(DemoLaneSceneTest, TheLowLevelModeNamesACarriagewayAlongItsLanes) {
  const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
  ASSERT_FALSE(place.roadName.empty());
  qtk_test::TempDir dir("demo-lane-names");
  const std::string out = dir / "out";
  ASSERT_EQ(e2e::RunDemo(out,
                         {"--scene", "lanes-low", "--lon", Degrees(place.nameLon), "--lat", Degrees(place.nameLat),
                          "--zoom", "18", "--pitch", "0", "--list-labels"},
                         demo_run::DemoLabels::kOn),
            0)
      << e2e::RunOutput(out);
  // The camera looks straight down on the road's centre line, which runs
  // west to east through the middle row. The lane text's name lies along a
  // carriageway's centre, 5.75 m off that line (about 20 pixels at zoom
  // 18), where the road's own name would lie on it.
  constexpr double kMiddleRow = 256.0;
  constexpr double kNearestRow = 8.0;
  constexpr double kFarthestRow = 40.0;
  int named = 0;
  for (const e2e::ShownLabel& label : e2e::ReadLabels(e2e::RunOutput(out))) {
    if (!label.road || label.name != place.roadName) continue;
    SCOPED_TRACE(label.key);
    ASSERT_FALSE(label.glyphs.empty());
    double sum = 0.0;
    for (const e2e::GlyphPlace& g : label.glyphs) sum += g.y;
    const double off = fabs(sum / label.glyphs.size() - kMiddleRow);
    EXPECT_GE(off, kNearestRow);
    EXPECT_LE(off, kFarthestRow);
    ++named;
  }
  EXPECT_GE(named, 1) << "the carriageway's name shows\n" << e2e::RunOutput(out);
}

}  // namespace
