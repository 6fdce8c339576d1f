// The junction scene end to end: mapdemo (a child process) hands the
// fixture junction to map 0's junction-view overlay, and the view's
// junction scene draws it over the map's top half in the colours of the
// map style's junction records: the overlay's backdrop, the grey road of the
// route with its blue guide arrow, and the junction's card ("Main Road" on
// blue), with the map itself below.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace junction_scene_test {

constexpr uint32_t kBackdrop = 0x3c4650;
// The day style's junction colours of the route's top and the arrow's top.
constexpr uint32_t kRoad = 0x6e737c;
constexpr uint32_t kArrow = 0x2a8cff;
constexpr int kTolerance = 12;

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > kTolerance) {
      return false;
    }
  }
  return true;
}

// Pixels near `rgb` in the rows `y0`..`y1` of the frame.
int CountNear(const e2e::Frame& frame, uint32_t rgb, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < static_cast<int>(e2e::kSide); ++x) n += Near(frame.Pixel(x, y), rgb) ? 1 : 0;
  }
  return n;
}

TEST(DemoJunctionSceneTest, TheJunctionViewDrawsItsRoadArrowAndCardOverTheMapsTopHalf) {
  qtk_test::TempDir dir("demo-junction");
  const std::string out = dir / "out";
  const std::vector<std::string> args = {"--scene", "junction"};
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  EXPECT_TRUE(Near(frame.Pixel(100, 50), kBackdrop)) << "the backdrop over the top half";
  EXPECT_TRUE(Near(frame.Pixel(400, 200), kBackdrop)) << "the backdrop over the top half";
  EXPECT_TRUE(Near(frame.Pixel(10, 250), kBackdrop)) << "the backdrop down to the middle";
  EXPECT_FALSE(Near(frame.Pixel(100, 400), kBackdrop)) << "the map below it";
  // The card: a blue box with its white text, near the top half's centre.
  int blue = 0;
  for (int y = 110; y < 160; ++y) {
    for (int x = 190; x < 300; ++x) {
      const uint32_t p = frame.Pixel(x, y);
      if ((p & 0xff) > 150 && ((p >> 16) & 0xff) < 80) ++blue;
    }
  }
  EXPECT_GT(blue, 150) << "the junction's card";
  // The route's road and its arrow, drawn in the style's junction colours
  // in the top half only.
  const int half = static_cast<int>(e2e::kSide) / 2;
  EXPECT_GT(CountNear(frame, kRoad, 0, half), 3000) << "the road of the route";
  EXPECT_GT(CountNear(frame, kArrow, 0, half), 1500) << "the guide arrow";
  EXPECT_EQ(CountNear(frame, kArrow, half, 2 * half), 0) << "nothing of the junction below the view";
}

}  // namespace junction_scene_test
