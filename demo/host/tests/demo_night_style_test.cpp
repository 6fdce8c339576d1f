// The night style of the buildings and the water end to end: mapdemo draws
// the flat view (straight down on the park's corner, the blocks and the
// river) in two maps, map 0 by day and map 1 in night mode, without labels.
// Where the day frame shows the river, the night frame shows the night
// style's water, well apart from the night ground; where the day frame shows
// a roof, the night frame shows the night style's buildings, neither the
// day's roofs nor the ground. The night frame matches its reference (at most
// 1 % of the pixels with a channel off by more than 8; a diff image is
// written to the build tree otherwise).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::Frame;
using e2e::View;

constexpr View kNightView = {"night_flat",
                             e2e::kFlatView.centreCellX,
                             e2e::kFlatView.centreCellY,
                             e2e::kFlatView.zoom,
                             e2e::kFlatView.pitch,
                             e2e::kFlatView.rotate,
                             "city_night_flat.png",
                             nullptr,
                             false};
// The styles' water by day and ground by night (0xRRGGBB).
constexpr uint32_t kNightDayWater = 0xA8D4F5;
constexpr uint32_t kNightGround = 0x1B2333;
// A day pixel shows the water when every channel is this close to it.
constexpr int kNightWaterTolerance = 12;
// A day roof (the lit day roof colour, orange): channel ranges.
constexpr int kNightRoofRed[2] = {150, 235};
constexpr int kNightRoofGreen[2] = {80, 145};
constexpr int kNightRoofBlue[2] = {40, 115};
// Both areas cover a good part of the frame.
constexpr double kNightMinAreaShare = 0.02;
// The night water and buildings stand this far (largest channel
// difference) from the night ground, on average.
constexpr int kNightMinApart = 24;
// A night roof pixel still showing the day's roof: every channel within
// this of the day pixel; at most this share of the roofs may.
constexpr int kNightSameTolerance = 16;
constexpr double kNightMaxSameShare = 0.01;

int NightChannel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFFu); }

// The largest channel difference of two colours.
int NightApart(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {16, 8, 0}) most = std::max(most, abs(NightChannel(a, shift) - NightChannel(b, shift)));
  return most;
}

bool IsNightTestDayRoof(uint32_t rgb) {
  const int r = NightChannel(rgb, 16), g = NightChannel(rgb, 8), b = NightChannel(rgb, 0);
  return r >= kNightRoofRed[0] && r <= kNightRoofRed[1] && g >= kNightRoofGreen[0] && g <= kNightRoofGreen[1] &&
         b >= kNightRoofBlue[0] && b <= kNightRoofBlue[1];
}

class DemoNightStyleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qtk_test::TempDir>("demo-night-style");
    const std::string out = dir_->path() + "/run";
    std::vector<std::string> args = e2e::ViewArgs(kNightView);
    // Two maps: map 1 is the night map.
    for (const char* a :
         {"--maps", "2", "--width", e2e::kSideText, "--height", e2e::kSideText, "--timeout", e2e::kRunTimeoutS}) {
      args.push_back(a);
    }
    rc_ = demo_run::RunDemo(out, args);
    output_ = e2e::RunOutput(out);
    read_ = day_.Read(out, 0) && night_.Read(out, 1);
  }

  static void TearDownTestSuite() {
    day_ = Frame();
    night_ = Frame();
    dir_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(rc_, 0) << output_;
    ASSERT_TRUE(read_) << output_;
  }

  static std::unique_ptr<qtk_test::TempDir> dir_;
  static int rc_;
  static std::string output_;
  static bool read_;
  static Frame day_;
  static Frame night_;
};

std::unique_ptr<qtk_test::TempDir> DemoNightStyleTest::dir_;
int DemoNightStyleTest::rc_ = -1;
std::string DemoNightStyleTest::output_;
bool DemoNightStyleTest::read_ = false;
Frame DemoNightStyleTest::day_;
Frame DemoNightStyleTest::night_;

TEST_F(DemoNightStyleTest, TheNightWaterAndBuildingsStandApartFromTheGround) {
  size_t water = 0, roofs = 0, sameRoofs = 0;
  long long waterApart = 0, roofApart = 0;
  for (int32_t y = 0; y < static_cast<int32_t>(day_.height); ++y) {
    for (int32_t x = 0; x < static_cast<int32_t>(day_.width); ++x) {
      const uint32_t day = day_.Pixel(x, y);
      const uint32_t night = night_.Pixel(x, y);
      if (NightApart(day, kNightDayWater) <= kNightWaterTolerance) {
        ++water;
        waterApart += NightApart(night, kNightGround);
      } else if (IsNightTestDayRoof(day)) {
        ++roofs;
        roofApart += NightApart(night, kNightGround);
        if (NightApart(night, day) <= kNightSameTolerance) ++sameRoofs;
      }
    }
  }
  const double pixels = static_cast<double>(day_.width) * day_.height;
  ASSERT_GE(water / pixels, kNightMinAreaShare) << "the day frame shows the river";
  ASSERT_GE(roofs / pixels, kNightMinAreaShare) << "the day frame shows roofs";
  EXPECT_GE(waterApart / static_cast<long long>(water), kNightMinApart) << "the night water is seen on the ground";
  EXPECT_GE(roofApart / static_cast<long long>(roofs), kNightMinApart) << "the night buildings are seen on the ground";
  EXPECT_LE(sameRoofs / static_cast<double>(roofs), kNightMaxSameShare) << "night roofs in the day's colour";
}

TEST_F(DemoNightStyleTest, TheNightFrameMatchesItsReference) {
  const std::string diff = e2e::CompareWithReference(night_, kNightView, "online", kNightView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
