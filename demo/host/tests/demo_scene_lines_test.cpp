// The scene-lines scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with three style lines across its
// centre, each a style item of a polyline style overlay drawn by its line
// component in the view's own frame: a plain line, a road with its border
// under its fill and a wide road-like line with a border. Independently of
// the reference (at most 1 % of the pixels off by more than 8; a diff image
// on failure), each look's fill colour covers a stretch of the map's left
// half, where no street of the city has these colours, and the road's
// border colour shows beside its fill.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "demo/host/demo_polyline_scene.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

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
  ASSERT_EQ(e2e::RunDemo(out, {"--scene", "scene-lines", "--pitch", "0"}), 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  struct Look {
    const char* name;
    uint32_t argb;
    int minimum;
  };
  // The lines start a quarter of the frame in from the left; the city's
  // first street stands at the middle. The 64 columns between cover a
  // stretch of each line: at least about 50 x its width in pixels.
  constexpr int kStretch = 50;
  const Look looks[] = {
      {"plain line", demo_host::kDemoStyleLinePlainColor, kStretch * 2},
      {"road fill", demo_host::kDemoStyleLineRoadColor, kStretch * 4},
      {"road border", demo_host::kDemoStyleLineRoadBorderColor, kStretch},
      {"wide line", demo_host::kDemoStyleLineWideColor, kStretch * 6},
  };
  for (const Look& look : looks) {
    int count = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = w * 5 / 16; x < w * 7 / 16; ++x) count += NearLook(frame.Pixel(x, y), look.argb) ? 1 : 0;
    }
    EXPECT_GT(count, look.minimum) << look.name;
  }
  const std::string diff = e2e::CompareWithReference(frame, kSceneLinesView, "online", kSceneLinesView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
