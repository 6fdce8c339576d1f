// The canvas scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with the canvas widget in its top
// left corner, drawn through the 2D canvas on the render thread. Probes at
// the scene's points (its 512 x 512 layout scaled to the widget's side)
// find the star and the white of its hole, both ends of the linear
// gradient, the yellow middle of the radial one, the stripes inside the
// clip circle and the white panel where the circle cut them away.
#include "demo/host/demo_canvas_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace canvas_scene_test {

constexpr e2e::View kCanvasView = {"canvas", 8.0, 10.0, "15", "0", "0", "demo_canvas_scene.png", nullptr, false};
constexpr int kCanvasTolerance = 24;
constexpr uint32_t kStarRed = 0xd93319;
constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kStripeGreen = 0x1a994d;
constexpr uint32_t kStripeYellow = 0xe6cc33;

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > kCanvasTolerance) {
      return false;
    }
  }
  return true;
}

TEST(DemoCanvasSceneTest, TheCanvasWidgetDrawsItsSceneOverTheMap) {
  qtk_test::TempDir dir("demo-canvas");
  const std::string out = dir / "out";
  std::vector<std::string> args = e2e::ViewArgs(kCanvasView);
  args.insert(args.end(), {"--scene", "canvas"});
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const double k = demo_host::kDemoCanvasSide / 512.0;
  auto pixel = [&](int x, int y) {
    return frame.Pixel(demo_host::kDemoCanvasLeft + static_cast<int>(x * k),
                       demo_host::kDemoCanvasTop + static_cast<int>(y * k));
  };
  EXPECT_TRUE(Near(pixel(110, 50), kStarRed)) << "the star's top arm";
  EXPECT_TRUE(Near(pixel(110, 110), kWhite)) << "the star's hole";
  const uint32_t left = pixel(25, 280), right = pixel(155, 280);
  EXPECT_GT((left >> 16) & 0xff, 200u) << "the linear gradient starts red";
  EXPECT_GT(right & 0xff, 200u) << "and ends blue";
  const uint32_t middle = pixel(250, 280);
  EXPECT_GT((middle >> 16) & 0xff, 200u) << "the radial gradient's yellow middle";
  EXPECT_GT((middle >> 8) & 0xff, 200u) << "the radial gradient's yellow middle";
  EXPECT_TRUE(Near(pixel(90, 430), kStripeGreen) || Near(pixel(90, 430), kStripeYellow)) << "stripes in the circle";
  EXPECT_TRUE(Near(pixel(25, 365), kWhite)) << "stripes cut by the circle";
}

}  // namespace canvas_scene_test
