// The scene-lines scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with four style lines along the
// city's main roads from the crossing at its centre, each a style item of a
// polyline style overlay drawn by its line component in the view's own
// frame: a plain line to the west, a road with its border under its fill
// to the east, a wide road-like line to the north and a textured road to
// the south. Independently of the reference (at most 1 % of the pixels off
// by more than 8; a diff image on failure), each look's colours cover a
// stretch of its own side of the centre, where no street of the city has
// these colours: the road's border beside its fill, and the textured
// road's texture rather than its white fill (the texture, served by the
// host under its id's name, is waited for before the picture). Beyond the
// plain line, the route of the view's scene shows the palette colours its
// points' statuses pick, in its points' order, over its border.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/demo_polyline_scene.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"
#include "scene/line_component/line_distance_render_objects.h"

namespace {

constexpr e2e::View kSceneLinesView = {"scene-lines",          8.0,     10.0, "16", "0", "0",
                                       "demo_scene_lines.png", nullptr, false};

int LineChannel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }

// Within 24 of `argb` in each channel (the frame's pixels are 0xAARRGGBB).
bool NearLook(uint32_t pixel, uint32_t argb) {
  for (int shift : {0, 8, 16}) {
    if (abs(LineChannel(pixel, shift) - LineChannel(argb, shift)) > 24) return false;
  }
  return true;
}

TEST(DemoSceneLinesTest, TheStyleItemsDrawTheirLooksInTheView) {
  qtk_test::TempDir dir("demo-scene-lines");
  const std::string out = dir / "out";
  const std::vector<std::string> args = {"--scene", "scene-lines", "--pitch", "0"};
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  // A band across the frame on one side of the centre, in sixteenths of
  // the frame: columns [x0, x1) and rows [y0, y1).
  struct Band {
    int x0, x1, y0, y1;
  };
  constexpr Band kWest = {5, 7, 0, 16};
  constexpr Band kEast = {9, 11, 0, 16};
  constexpr Band kNorth = {0, 16, 5, 7};
  constexpr Band kSouth = {0, 16, 9, 11};
  struct Look {
    const char* name;
    uint32_t argb;
    Band band;
    int minimum;
  };
  // Each band is 64 pixels wide: it crosses a stretch of its line of at
  // least about 50 x the look's width in pixels.
  constexpr int kStretch = 50;
  const Look looks[] = {
      {"plain line", demo_host::kDemoStyleLinePlainColor, kWest, kStretch * 2},
      {"road fill", demo_host::kDemoStyleLineRoadColor, kEast, kStretch * 4},
      {"road border", demo_host::kDemoStyleLineRoadBorderColor, kEast, kStretch},
      {"wide line", demo_host::kDemoStyleLineWideColor, kNorth, kStretch * 6},
      // Not the road's white fill: its texture, at its mean colour.
      {"texture", demo_host::kDemoStyleLineTextureMean, kSouth, kStretch * 6},
  };
  auto count = [&frame, w, h](const Band& band, uint32_t argb) {
    int n = 0;
    for (int y = h * band.y0 / 16; y < h * band.y1 / 16; ++y) {
      for (int x = w * band.x0 / 16; x < w * band.x1 / 16; ++x) n += NearLook(frame.Pixel(x, y), argb) ? 1 : 0;
    }
    return n;
  };
  for (const Look& look : looks) EXPECT_GT(count(look.band, look.argb), look.minimum) << look.name;

  // The route: the west quarter of the centre's row, beyond the plain line.
  constexpr Band kRoute = {0, 4, 7, 9};
  EXPECT_GT(count(kRoute, demo_host::kDemoStyleRouteBorderColor), kStretch) << "the route's border";
  // Each point's status shows its palette colour where its points lie: the
  // statuses run from the route's east end westwards, so each status's
  // pixels lie west of the previous status's (their mean column).
  double lastMeanX = w;
  uint32_t last = demo_host::kDemoStyleRouteStatuses[0] + 1;
  for (uint32_t status : demo_host::kDemoStyleRouteStatuses) {
    if (status == last) continue;
    last = status;
    ASSERT_LT(status, static_cast<uint32_t>(veld::kLinePaletteColours));
    const float* rgba = veld::kLinePalette[status];
    const uint32_t argb = 0xff000000u | (static_cast<uint32_t>(rgba[0] * 255.0f + 0.5f) << 16) |
                          (static_cast<uint32_t>(rgba[1] * 255.0f + 0.5f) << 8) |
                          static_cast<uint32_t>(rgba[2] * 255.0f + 0.5f);
    int n = 0;
    double sumX = 0;
    for (int y = h * kRoute.y0 / 16; y < h * kRoute.y1 / 16; ++y) {
      for (int x = w * kRoute.x0 / 16; x < w * kRoute.x1 / 16; ++x) {
        if (!NearLook(frame.Pixel(x, y), argb)) continue;
        ++n;
        sumX += x;
      }
    }
    EXPECT_GT(n, kStretch * 2) << "status " << status << " along the route";
    if (n == 0) continue;
    EXPECT_LT(sumX / n, lastMeanX) << "status " << status << " west of the one before";
    lastMeanX = sumX / n;
  }
  const std::string diff = e2e::CompareWithReference(frame, kSceneLinesView, "online", kSceneLinesView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
