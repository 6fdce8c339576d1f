// The cards scene over the fixture city end to end: mapdemo (a child
// process) shows one 512 x 512 map with the scene's card items around its
// centre: the deep-info card above it, the two-sided POI card left of it,
// the row card below it, drawn through its frame buffer, the name-and-icon
// card, and at the bottom the POI whose card the style file gives (the
// fixture style's card rules choose it for the POI's name, with its tip and
// a rating pendant). The frame is compared with its reference (at most 1 %
// of the pixels off by more than 8; a diff image on failure); independently
// of it, the deep-info card's white frame and its pale blue body show above
// the centre, and the style's card (its green border and badge) in the
// lowest fifth.
#include "demo/host/demo_card_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

constexpr e2e::View kCardView = {"cards", 0.0, 0.0, "", "", "", "demo_card_scene.png", nullptr, true};

bool Near(uint32_t pixel, int r, int g, int b, int tolerance) {
  return abs(static_cast<int>((pixel >> 16) & 0xff) - r) <= tolerance &&
         abs(static_cast<int>((pixel >> 8) & 0xff) - g) <= tolerance &&
         abs(static_cast<int>(pixel & 0xff) - b) <= tolerance;
}

TEST(DemoCardSceneTest, TheFixtureCardsDrawAroundTheCentre) {
  qtk_test::TempDir dir("demo-cards");
  const std::string out = dir / "out";
  const std::vector<std::string> args = {"--scene", "cards"};
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  EXPECT_NE(e2e::RunOutput(out).find("cards: the scene's picture is"), std::string::npos) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  // The deep-info card stands on the point above the centre: its white
  // frame and its body (#E8F0FF) in the upper half.
  int frameWhite = 0;
  int body = 0;
  for (int y = 0; y < h / 2; ++y) {
    for (int x = w / 5; x < w * 4 / 5; ++x) {
      const uint32_t pixel = frame.Pixel(x, y);
      frameWhite += Near(pixel, 255, 255, 255, 4) ? 1 : 0;
      body += Near(pixel, 0xe8, 0xf0, 0xff, 6) ? 1 : 0;
    }
  }
  EXPECT_GT(frameWhite, 3000) << "the deep-info card's frame";
  EXPECT_GT(body, 3000) << "the deep-info card's body";
  // The style's card: its border and badge (#2E7D32) and its rating
  // pendant (#F2A900), from the day style's card styles.
  int green = 0;
  int amber = 0;
  for (int y = h * 4 / 5; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t pixel = frame.Pixel(x, y);
      green += Near(pixel, 0x2e, 0x7d, 0x32, 12) ? 1 : 0;
      amber += Near(pixel, 0xf2, 0xa9, 0x00, 12) ? 1 : 0;
    }
  }
  EXPECT_GT(green, 400) << "the style's card: its border and badge";
  EXPECT_GT(amber, 400) << "the style's card: its rating pendant";
  EXPECT_NE(e2e::RunOutput(out).find("cards: the style's card built"), std::string::npos) << e2e::RunOutput(out);
  const std::string diff = e2e::CompareWithReference(frame, kCardView, "online", kCardView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
