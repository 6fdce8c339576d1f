// The junction scene end to end: mapdemo (a child process) hands the
// fixture junction to map 0's junction-view overlay, and the view's
// junction scene draws it over the map's top half. The fixture city's style
// has no junction records, so the roads, lanes and model stay out; what
// shows is the overlay's backdrop and the junction's card ("Main Road" on
// blue), with the map itself below.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace junction_scene_test {

constexpr uint32_t kBackdrop = 0x3c4650;
constexpr int kTolerance = 12;

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > kTolerance) {
      return false;
    }
  }
  return true;
}

TEST(DemoJunctionSceneTest, TheJunctionViewDrawsItsBackdropAndCardOverTheMapsTopHalf) {
  qtk_test::TempDir dir("demo-junction");
  const std::string out = dir / "out";
  ASSERT_EQ(e2e::RunDemo(out, {"--scene", "junction"}), 0) << e2e::RunOutput(out);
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
}

}  // namespace junction_scene_test
