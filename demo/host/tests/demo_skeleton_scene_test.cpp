// The skeleton scene over the fixture city end to end: mapdemo (a child
// process) shows one pitched 512 x 512 map with the skeleton fixture in a
// skeleton overlay item at its centre, held at the last frame of its
// "bend" clip. The frame is compared with a reference (at most 1 % of the
// pixels off by more than 8; a diff image on failure); independently of
// it, the bar's orange texture stands at the centre and its upper part
// leans to one side.
#include "demo/host/demo_skeleton_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/model_fixture/skeleton_model.h"
#include "qtk/tests/temp_dir.h"

namespace skeleton_scene_test {
namespace {

constexpr e2e::View kSkeletonView = {"skeleton", 8.0, 10.0, "15", "40", "0", "demo_skeleton_scene.png", nullptr, true};
constexpr int kSkeletonTolerance = 20;
// The bar's texel, lit.
constexpr uint32_t kBarOrange = (uint32_t{model_fixture::kSkeletonFixtureTexel[0]} << 16) |
                                (uint32_t{model_fixture::kSkeletonFixtureTexel[1]} << 8) |
                                model_fixture::kSkeletonFixtureTexel[2];
// The window around the centre searched for the bar, in pixels.
constexpr int kWindow = 80;

bool NearBar(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > kSkeletonTolerance) {
      return false;
    }
  }
  return true;
}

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
  for (int y = cy - kWindow; y <= cy; ++y) {
    for (int x = cx - kWindow; x <= cx + kWindow; ++x) {
      if (!NearBar(frame.Pixel(x, y), kBarOrange)) continue;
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
  const std::string diff = e2e::CompareWithReference(frame, kSkeletonView, "online", kSkeletonView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace skeleton_scene_test
