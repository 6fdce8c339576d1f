// The Lottie scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with the shapes animation held at
// frame 30 as a Lottie overlay item at its centre. The frame is compared
// with a reference (at most 1 % of the pixels off by more than 8; a diff
// image on failure); independently of it, probes at the composition's
// points (its 200 x 200 pixels centred on the map's centre at scale 1) find
// the rounded rectangle's red, the green frame around a hole that shows the
// map, and the white middle of the star's radial gradient.
#include "demo/host/demo_lottie_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

constexpr e2e::View kLottieView = {"lottie", 8.0, 10.0, "15", "0", "0", "demo_lottie_scene.png", nullptr, false};
constexpr int kLottieTolerance = 24;
// The rectangle's fill (0.9, 0.15, 0.1), the frame's green (0.1, 0.7, 0.3
// at 80 % over the map's light ground) and the gradient's white middle.
constexpr uint32_t kRectangleRed = 0xe52619;
constexpr uint32_t kFrameGreen = 0x45c06e;
constexpr uint32_t kWhite = 0xffffff;
constexpr int kProbeRadius = 3;

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > kLottieTolerance) {
      return false;
    }
  }
  return true;
}

// Whether a pixel within the probe radius of (x, y) is near `rgb`.
bool Around(const e2e::Frame& frame, int x, int y, uint32_t rgb) {
  for (int dy = -kProbeRadius; dy <= kProbeRadius; ++dy) {
    for (int dx = -kProbeRadius; dx <= kProbeRadius; ++dx) {
      if (Near(frame.Pixel(x + dx, y + dy), rgb)) return true;
    }
  }
  return false;
}

TEST(DemoLottieSceneTest, TheShapesAnimationStandsAtTheMapsCentre) {
  qtk_test::TempDir dir("demo-lottie");
  const std::string out = dir / "out";
  std::vector<std::string> args = e2e::ViewArgs(kLottieView);
  args.insert(args.end(), {"--scene", "lottie"});
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const int cx = static_cast<int>(frame.width) / 2, cy = static_cast<int>(frame.height) / 2;
  // Composition points to the screen: (100, 100) is the map's centre.
  auto at = [&](int x, int y, uint32_t rgb) { return Around(frame, cx + x - 100, cy + y - 100, rgb); };
  EXPECT_TRUE(at(62, 50, kRectangleRed)) << "the rounded rectangle";
  EXPECT_TRUE(at(80, 95, kFrameGreen)) << "the frame's left side";
  EXPECT_FALSE(at(100, 95, kFrameGreen)) << "the frame's hole";
  EXPECT_TRUE(at(55, 140, kWhite)) << "the star's middle";
  const std::string diff = e2e::CompareWithReference(frame, kLottieView, "online", kLottieView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
