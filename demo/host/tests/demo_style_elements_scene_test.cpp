// The style-elements scene over the fixture city end to end: mapdemo (a
// child process) shows two flat 512 x 512 maps at zoom 17 over the park
// west of the city's centre crossing (the scene's own camera; density 2),
// on which a host business (the recommendation module) places three point
// labels through the view's style-elements facet. The run reports the
// three labels shown on each map and the style each map's labels were made
// from (map 1 shows the night style); on map 0 each point's own icon (its
// disc colour) stands in its card at the point's place, and the frame
// matches its reference (at most 1 % of the pixels off by more than 8; a
// diff image on failure).
#include "demo/host/business/demo_style_elements_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/fixture/fixture_icons.h"
#include "devkit/fixture/fixture_style_elements.h"
#include "qtk/tests/temp_dir.h"

namespace {

// The scene's own camera (the view's cells are not used).
constexpr e2e::View kStyleElementsView = {"style-elements",          0.0,     0.0,  "17", "0", "0",
                                          "demo_style_elements.png", nullptr, false};

// An icon's disc colour as 0xRRGGBB: a pixel of the disc above its bar.
bool IconDiscColour(uint16_t code, uint32_t* rgb) {
  std::vector<uint8_t> rgba;
  if (!bmd::MakeFixtureIconPixels(code, &rgba)) return false;
  const size_t at = (size_t{6} * bmd::kFixtureIconSize + bmd::kFixtureIconSize / 2) * 4;
  *rgb = (uint32_t{rgba[at]} << 16) | (uint32_t{rgba[at + 1]} << 8) | rgba[at + 2];
  return true;
}

// Within 24 of `rgb` in each channel.
bool NearDisc(uint32_t pixel, uint32_t rgb) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((pixel >> shift) & 0xff), b = static_cast<int>((rgb >> shift) & 0xff);
    if (abs(a - b) > 24) return false;
  }
  return true;
}

TEST(DemoStyleElementsSceneTest, TheBusinessPointsShowAsLabelsWithTheirIconsAtTheirPlaces) {
  double longitude = 0.0, latitude = 0.0;
  demo_host::DemoStyleElementsCentre(&longitude, &latitude);
  const std::vector<bmd::FixtureStyleElementPoint> trio =
      bmd::FixtureStyleElementTrio(longitude - demo_host::kDemoStyleElementsWest, latitude);
  ASSERT_EQ(trio.size(), demo_host::kDemoStyleElementsCount);
  std::vector<e2e::LonLat> places;
  for (const bmd::FixtureStyleElementPoint& point : trio) places.push_back({point.longitude, point.latitude});
  qtk_test::TempDir dir("demo-style-elements");
  const std::string out = dir / "out";
  // The scene's own camera; labels of density 2, so that the three cards
  // stand clear of each other in the small view; two maps, the second
  // showing the night style.
  std::vector<std::string> args = {"--maps", "2", "--scene", "style-elements", "--density", "2"};
  e2e::AddProbeArgs(places, &args);
  ASSERT_EQ(e2e::RunDemo(out, args, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::string run = e2e::RunOutput(out);
  EXPECT_NE(run.find("mapdemo: map 0: style-elements: 3 labels shown, style \"default_day_s_25\""), std::string::npos)
      << run;
  EXPECT_NE(run.find("mapdemo: map 1: style-elements: 3 labels shown, style \"default_night_s_25\""), std::string::npos)
      << run;
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << run;

  // Each icon's disc shows on its point's row, in the west half of its
  // card (a card stands centred on its point, the icon at its west end):
  // the disc's pixels in a band of the row west of the point, their mean
  // row the point's.
  const std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(out);
  constexpr int kRowBand = 30;
  constexpr int kWestReach = 160;
  for (size_t i = 0; i < trio.size(); ++i) {
    SCOPED_TRACE(trio[i].name);
    ASSERT_EQ(probes.count(i), 1u) << run;
    const e2e::ScreenPoint& at = probes.at(i);
    ASSERT_TRUE(at.shown);
    uint32_t disc = 0;
    ASSERT_TRUE(IconDiscColour(static_cast<uint16_t>(i + 1), &disc));
    int n = 0;
    double sumY = 0.0;
    for (int y = static_cast<int>(at.y) - kRowBand; y <= static_cast<int>(at.y) + kRowBand; ++y) {
      for (int x = static_cast<int>(at.x) - kWestReach; x <= static_cast<int>(at.x); ++x) {
        if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
        if (!NearDisc(frame.Pixel(x, y), disc)) continue;
        ++n;
        sumY += y;
      }
    }
    EXPECT_GT(n, 400) << "icon " << (i + 1) << " west of " << at.x << ", " << at.y;
    if (n > 0) EXPECT_NEAR(sumY / n, at.y, 8.0) << "icon " << (i + 1);
  }
  const std::string diff =
      e2e::CompareWithReference(frame, kStyleElementsView, "online", kStyleElementsView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
