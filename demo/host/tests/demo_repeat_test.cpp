// Two runs over the same data and camera draw the same frame, byte for byte:
// nothing in the draw order may follow the order the tiles arrived in, the
// addresses of objects or a hash order. Each view is drawn by two mapdemo
// processes one after the other, each with its own tile server and a fresh
// data folder (so their tiles arrive in whatever order the threads of that
// run give them), and the two frames are compared without tolerance. On a
// mismatch both frames are written to the build tree.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/egl/png_writer.h"
#include "qtk/tests/temp_dir.h"

namespace {

struct RepeatView {
  const char* name;
  std::vector<std::string> args;
};

class DemoRepeatTest : public ::testing::TestWithParam<RepeatView> {};

TEST_P(DemoRepeatTest, TwoRunsDrawTheSameFrameByteForByte) {
  const RepeatView& view = GetParam();
  qtk_test::TempDir dir("demo-repeat");
  ASSERT_FALSE(dir.path().empty());
  e2e::Frame frames[2];
  for (int run = 0; run < 2; ++run) {
    const std::string out = dir / ("run" + std::to_string(run));
    ASSERT_EQ(e2e::RunDemo(out, view.args), 0) << e2e::RunOutput(out);
    ASSERT_TRUE(frames[run].Read(out)) << e2e::RunOutput(out);
  }
  size_t differing = 0;
  uint32_t left = e2e::kSide, top = e2e::kSide, right = 0, bottom = 0;
  for (uint32_t y = 0; y < e2e::kSide; ++y) {
    for (uint32_t x = 0; x < e2e::kSide; ++x) {
      const size_t at = (size_t{y} * e2e::kSide + x) * 4;
      if (memcmp(&frames[0].rgba[at], &frames[1].rgba[at], 4) == 0) continue;
      ++differing;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (differing != 0) {
    for (int run = 0; run < 2; ++run) {
      const std::string path =
          std::string(DEMO_TEST_OUTPUT_DIR) + "/repeat_" + view.name + "_run" + std::to_string(run) + ".png";
      devkit::WritePngRgba(path.c_str(), frames[run].rgba.data(), e2e::kSide, e2e::kSide, size_t{e2e::kSide} * 4,
                           devkit::PngRowOrder::kTopDown);
    }
  }
  EXPECT_EQ(differing, 0u) << "pixels differ between the runs, within x " << left << ".." << right << ", y " << top
                           << ".." << bottom << "; frames in " << DEMO_TEST_OUTPUT_DIR << "/repeat_" << view.name
                           << "_run0.png and _run1.png";
}

// Zoom 15 straight down over the city's centre (tiles meet under the camera
// in fours, at one distance from it), and the pitched, turned view of the
// end-to-end tests.
INSTANTIATE_TEST_SUITE_P(Views, DemoRepeatTest,
                         ::testing::Values(RepeatView{"flat15", {"--zoom", "15", "--pitch", "0"}},
                                           RepeatView{"pitched", e2e::ViewArgs(e2e::kPitchedView)}),
                         [](const ::testing::TestParamInfo<RepeatView>& info) { return std::string(info.param.name); });

}  // namespace
