// A resize end to end: mapdemo draws the flat view in two maps (map 0 by
// day, map 1 in night mode) on 512 x 512 windows, then gives both windows
// 800 x 480 as a host's surface change does (--resize). Each map follows
// its window: its resized picture is 800 x 480, the run says it shows that
// size with its centre kept, and the picture's middle is the first
// picture's middle (the same centre at the same scale), by day and by
// night, within the frame tolerance (at most 1 % of the pixels with a
// channel off by more than 8; a diff image is written to the build tree
// otherwise).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/egl/png_writer.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::Frame;

constexpr uint32_t kResizeWidth = 800;
constexpr uint32_t kResizeHeight = 480;
constexpr char kResizeSize[] = "800x480";

// The resized picture of map `map` (DIR/map-<m>-resized.png).
bool ReadResized(const std::string& out, int map, Frame* frame) {
  return devkit::testing::ReadPngRgba(out + "/map-" + std::to_string(map) + "-resized.png", &frame->rgba, &frame->width,
                                      &frame->height) &&
         frame->rgba.size() == size_t{frame->width} * frame->height * 4;
}

// The `width` x `height` middle of a frame.
Frame Middle(const Frame& frame, uint32_t width, uint32_t height) {
  Frame middle;
  middle.width = width;
  middle.height = height;
  const uint32_t left = (frame.width - width) / 2;
  const uint32_t top = (frame.height - height) / 2;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = frame.rgba.data() + ((size_t{top} + y) * frame.width + left) * 4;
    middle.rgba.insert(middle.rgba.end(), row, row + size_t{width} * 4);
  }
  return middle;
}

class DemoResizeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qtk_test::TempDir>("demo-resize");
    out_ = dir_->path() + "/run";
    std::vector<std::string> args = e2e::ViewArgs(e2e::kFlatView);
    args.insert(args.end(), {"--maps", "2", "--resize", kResizeSize});
    rc_ = e2e::RunDemo(out_, args);
    output_ = e2e::RunOutput(out_);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<qtk_test::TempDir> dir_;
  static std::string out_;
  static int rc_;
  static std::string output_;
};

std::unique_ptr<qtk_test::TempDir> DemoResizeTest::dir_;
std::string DemoResizeTest::out_;
int DemoResizeTest::rc_ = -1;
std::string DemoResizeTest::output_;

TEST_F(DemoResizeTest, BothMapsFollowTheirWindowsAndKeepTheirCentres) {
  ASSERT_EQ(rc_, 0) << output_;
  for (int map : {0, 1}) {
    SCOPED_TRACE(map == 0 ? "day" : "night");
    const std::string said = "mapdemo: resize: map " + std::to_string(map) + " shows 800x480, centre";
    EXPECT_NE(output_.find(said), std::string::npos) << output_;
    Frame before;
    Frame after;
    ASSERT_TRUE(before.Read(out_, map));
    ASSERT_TRUE(ReadResized(out_, map, &after));
    ASSERT_EQ(kResizeWidth, after.width);
    ASSERT_EQ(kResizeHeight, after.height);
    // The middle both pictures share: the first one's full width, the
    // resized one's full height.
    const Frame was = Middle(before, e2e::kSide, kResizeHeight);
    const Frame is = Middle(after, e2e::kSide, kResizeHeight);
    std::vector<uint8_t> diff;
    const size_t differing = e2e::DifferingPixels(was, is, &diff);
    const size_t pixels = size_t{was.width} * was.height;
    if (differing > e2e::kMaxDifferingShare * pixels) {
      const std::string path = std::string(DEMO_TEST_OUTPUT_DIR) + "/resize_" + std::to_string(map) + "_diff.png";
      devkit::WritePngRgba(path.c_str(), diff.data(), was.width, was.height, size_t{was.width} * 4,
                           devkit::PngRowOrder::kTopDown);
      ADD_FAILURE() << differing << " of " << pixels << " pixels differ; diff image " << path;
    }
  }
}

}  // namespace
