// The skeleton scene over the fixture city end to end: mapdemo (a child
// process) shows one pitched 512 x 512 map with the lit skeleton fixture
// (normal-mapped, lit by its lighting pack) in a skeleton overlay item at
// its centre, held at the last frame of its "bend" clip. The frame is
// compared with a reference (at most 1 % of the pixels off by more than 8;
// a diff image on failure); independently of it, the bar's warm lit
// texture stands at the centre, its upper part leans to one side, and its
// ridges shade it in bands.
#include "demo/host/demo_skeleton_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace skeleton_scene_test {
namespace {

constexpr e2e::View kSkeletonView = {"skeleton", 8.0, 10.0, "15", "40", "0", "demo_skeleton_scene.png", nullptr, true};
// The bar's orange texture, lit by the sky-like pack: warm pixels, red well
// above blue (the roads and the ground are grey or white, the river blue).
constexpr int kWarmRed = 150;
constexpr int kWarmRedOverBlue = 45;
// The ridges' bands: the darkest and the lightest warm red along the bar
// differ at least by this.
constexpr int kRidgeContrast = 30;
// The window around the centre searched for the bar, in pixels.
constexpr int kWindow = 80;

int Red(uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xff); }
int Blue(uint32_t pixel) { return static_cast<int>(pixel & 0xff); }
bool LitBar(uint32_t pixel) { return Red(pixel) > kWarmRed && Red(pixel) - Blue(pixel) > kWarmRedOverBlue; }

TEST(DemoSkeletonSceneTest, TheBentSkeletonBarStandsAtTheMapsCentre) {
  qtk_test::TempDir dir("demo-skeleton");
  const std::string out = dir / "out";
  std::vector<std::string> args = e2e::ViewArgs(kSkeletonView);
  args.insert(args.end(), {"--scene", "skeleton"});
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const int cx = static_cast<int>(frame.width) / 2, cy = static_cast<int>(frame.height) / 2;
  // Orange pixels above the centre (the upright part) and beside it at the
  // top (the bent part), left or right of the bar's column.
  int column = 0, left = 0, right = 0;
  int darkest = 255, lightest = 0;
  for (int y = cy - kWindow; y <= cy; ++y) {
    for (int x = cx - kWindow; x <= cx + kWindow; ++x) {
      const uint32_t pixel = frame.Pixel(x, y);
      if (!LitBar(pixel)) continue;
      darkest = std::min(darkest, Red(pixel) - Blue(pixel));
      lightest = std::max(lightest, Red(pixel) - Blue(pixel));
      if (abs(x - cx) <= 6) {
        ++column;
      } else if (x < cx) {
        ++left;
      } else {
        ++right;
      }
    }
  }
  EXPECT_GT(column, 20) << "the bar's upright part";
  EXPECT_GT(std::max(left, right), 100) << "the bent part leans to one side";
  EXPECT_GT(lightest - darkest, kRidgeContrast) << "the ridges shade the bar in bands";
  const std::string diff = e2e::CompareWithReference(frame, kSkeletonView, "online", kSkeletonView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace skeleton_scene_test
