// The card components scene over the fixture city end to end: mapdemo (a
// child process) shows one 512 x 512 map with a card holding a Lottie
// place above its centre, a card holding a skeleton place below it and two
// standard cards beside it. The host files the places' bundles in the
// view's resource cache; the view's place factory makes the places, which
// draw the Lottie animation at a held frame inside its card and the
// skeleton's bar on its card's element once its clip has ended. The run
// reports both places drawn and both standard cards built (the picture
// waited for them), the place cards' white bodies show above and below the
// centre, the standard cards' names (their labels' cards, built once the
// collision pass asked for their boxes) left and right of it, and the frame holds to its reference (at most 1 % of the
// pixels off by more than 8; a diff image on failure: the Lottie's shapes alone are more than that).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/demo_card_scene.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

constexpr e2e::View kCardComponentsView = {"card-components", 0.0, 0.0, "", "", "", "demo_card_components_scene.png",
                                           nullptr,           true};

bool White(uint32_t pixel) {
  return ((pixel >> 16) & 0xff) >= 250 && ((pixel >> 8) & 0xff) >= 250 && (pixel & 0xff) >= 250;
}

// White pixels in rows [top, bottom) of the frame's middle fifths.
int WhiteInRows(const e2e::Frame& frame, int top, int bottom) {
  const int w = static_cast<int>(frame.width);
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = w * 2 / 5; x < w * 3 / 5; ++x) count += White(frame.Pixel(x, y)) ? 1 : 0;
  }
  return count;
}

bool Dark(uint32_t pixel) { return ((pixel >> 16) & 0xff) < 80 && ((pixel >> 8) & 0xff) < 80 && (pixel & 0xff) < 80; }

// Dark pixels (letters) in columns [left, right) of rows [top, bottom).
int DarkIn(const e2e::Frame& frame, int left, int right, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) count += Dark(frame.Pixel(x, y)) ? 1 : 0;
  }
  return count;
}

TEST(DemoCardComponentsSceneTest, PlaceCardsAndStandardCardsStandAroundTheCentre) {
  qtk_test::TempDir dir("demo-card-components");
  const std::string out = dir / "out";
  const std::vector<std::string> args = {"--scene", "card-components"};
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  const std::string output = e2e::RunOutput(out);
  EXPECT_NE(output.find("card-components: the scene's picture is"), std::string::npos) << output;
  const size_t report = output.find("card components: ");
  ASSERT_NE(report, std::string::npos) << output;
  char drawn[16] = {};
  char built[16] = {};
  ASSERT_EQ(sscanf(output.c_str() + report, "card components: card places %15s standard cards %15s", drawn, built), 2)
      << output;
  EXPECT_STREQ(drawn, "drawn,") << output;
  EXPECT_STREQ(built, "built") << output;
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << output;
  const int h = static_cast<int>(frame.height);
  // The Lottie card stands on the point above the centre, the skeleton
  // card hangs from the point below it.
  EXPECT_GT(WhiteInRows(frame, 0, h / 2), 1500) << "the Lottie place's card";
  EXPECT_GT(WhiteInRows(frame, h / 2, h), 1500) << "the skeleton place's card";
  // The standard cards' names stand on the centre's row, one on each side.
  const int w = static_cast<int>(frame.width);
  EXPECT_GT(DarkIn(frame, 0, w * 2 / 5, h * 44 / 100, h * 54 / 100), 200) << "the west standard card's name";
  EXPECT_GT(DarkIn(frame, w * 3 / 5, w, h * 44 / 100, h * 54 / 100), 200) << "the east standard card's name";
  const std::string diff =
      e2e::CompareWithReference(frame, kCardComponentsView, "online", kCardComponentsView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
