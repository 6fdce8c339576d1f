// The SDK terrain scene over the fixture city end to end: mapdemo (a child
// process) shows one 512 x 512 map at the scene's zoom 13, pitched 65
// degrees, with the scene's terrain drawn from map 0's overlay container in
// the host's GL slot. The meadow covers the ground, shaded by the hills'
// slopes: much of the frame holds the meadow's hue at clearly different
// brightnesses; the contour-line layer draws the hills' height lines over it
// in their grey; the sky box shows the host's sky above the terrain's far
// edge and nowhere in front of the terrain; then the whole frame against
// its reference.
#include "demo/host/sdk/demo_sdk_terrain_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/host/sdk/demo_sdk_sprites.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace sdk_terrain_scene_test {
namespace {

constexpr e2e::View kTerrainView = {"terrain", 8.0, 10.0, "13", "65", "0", "demo_sdk_terrain_scene.png", nullptr, true};
// The meadow's hue survives shading: green above red above blue, each
// channel scaled alike.
constexpr int kHueTolerance = 6;
constexpr double kMeadowShare = 0.3;
constexpr int kShadeSpread = 40;
// The height lines' grey (0xff888888): its channels alike, none of the
// meadow's; a share of the frame the hills' rings easily cover.
constexpr int kLineGrey = 0x88;
constexpr int kLineTolerance = 12;
constexpr double kLineShare = 0.03;

// The POI sprites: the peak icons' brown, and the names' dark text.
constexpr int kIconTolerance = 10;
constexpr size_t kMinIconPixels = 3 * 100;  // three icons of about 170 pixels
constexpr int kTextDark = 0x40;
constexpr size_t kMinTextPixels = 500;

// The sky: the host's colours from the horizon's to the zenith's, bluer
// than anything on the ground; the frame's top shows a band of it over the
// hills, and the frame below its top quarter (the terrain) none.
constexpr int kSkyBlueOverRed = 40;
constexpr int kSkyMinBlue = 190;
constexpr size_t kMinSkyPixels = 1000;

bool SkyBlue(uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  return b >= kSkyMinBlue && b - r >= kSkyBlueOverRed && r <= g && g <= b;
}

bool PeakIconBrown(uint32_t pixel) {
  const uint8_t* c = demo_host::kDemoPeakIconRgb;
  return std::abs(static_cast<int>((pixel >> 16) & 0xff) - c[0]) <= kIconTolerance &&
         std::abs(static_cast<int>((pixel >> 8) & 0xff) - c[1]) <= kIconTolerance &&
         std::abs(static_cast<int>(pixel & 0xff) - c[2]) <= kIconTolerance;
}

bool TextDark(uint32_t pixel) {
  return static_cast<int>((pixel >> 16) & 0xff) < kTextDark && static_cast<int>((pixel >> 8) & 0xff) < kTextDark &&
         static_cast<int>(pixel & 0xff) < kTextDark;
}

bool LineGrey(uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  return std::abs(r - kLineGrey) <= kLineTolerance && std::abs(g - kLineGrey) <= kLineTolerance &&
         std::abs(b - kLineGrey) <= kLineTolerance;
}

bool MeadowHue(uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  if (g < 20) return false;
  const uint8_t* m = demo_host::kDemoTerrainSurfaceRgb;
  // r / g and b / g as the meadow's, within the tolerance at this brightness.
  return std::abs(r * m[1] - g * m[0]) <= kHueTolerance * m[1] && std::abs(b * m[1] - g * m[2]) <= kHueTolerance * m[1];
}

TEST(DemoSdkTerrainSceneTest, TheMeadowLiesOverShadedHillsWithTheirHeightLinesAndPeaksUnderTheSky) {
  qtk_test::TempDir dir("demo-sdk-terrain");
  const std::string out = dir / "out";
  std::vector<std::string> args = e2e::ViewArgs(kTerrainView);
  args.insert(args.end(), {"--scene", "terrain"});
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  size_t meadow = 0;
  size_t lines = 0;
  size_t icons = 0;
  size_t text = 0;
  size_t skyAbove = 0;
  size_t skyBelow = 0;
  int darkest = 255;
  int brightest = 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const uint32_t pixel = frame.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
      if (LineGrey(pixel)) ++lines;
      if (PeakIconBrown(pixel)) ++icons;
      if (TextDark(pixel)) ++text;
      if (SkyBlue(pixel)) ++(y < frame.height / 4 ? skyAbove : skyBelow);
      if (!MeadowHue(pixel)) continue;
      ++meadow;
      const int g = static_cast<int>((pixel >> 8) & 0xff);
      darkest = std::min(darkest, g);
      brightest = std::max(brightest, g);
    }
  }
  const size_t total = size_t{frame.width} * frame.height;
  EXPECT_GT(meadow, static_cast<size_t>(kMeadowShare * total)) << meadow << " of " << total;
  EXPECT_GT(brightest - darkest, kShadeSpread) << darkest << " to " << brightest;
  EXPECT_GT(lines, static_cast<size_t>(kLineShare * total)) << lines << " of " << total;
  EXPECT_GT(icons, kMinIconPixels) << "peak icons over the hills";
  EXPECT_GT(text, kMinTextPixels) << "names over the hills";
  EXPECT_GT(skyAbove, kMinSkyPixels) << "the sky over the far hills";
  EXPECT_EQ(skyBelow, 0u) << "the terrain hides the sky";
  EXPECT_NE(e2e::RunOutput(out).find("terrain: the scene's picture is"), std::string::npos);
  const std::string diff = e2e::CompareWithReference(frame, kTerrainView, "online", kTerrainView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

// Pitched at zoom 12 over the phone-sized frame, which holds more terrain
// tiles than the tile loader keeps results for: the scene still settles
// (every tile in view gets its height lines) before the time-out. Map 0
// alone: the terrain and its tile loader (whose result cache is the limit)
// belong to map 0's overlay, and a second map of the tall frame would only
// double the drawing.
TEST(DemoSdkTerrainSceneTest, AWideViewAtZoomTwelveSettles) {
  qtk_test::TempDir dir("demo-sdk-terrain-wide");
  const std::string out = dir / "out";
  ASSERT_EQ(e2e::RunDemo(out, {"--maps", "1", "--scene", "terrain", "--zoom", "12", "--pitch", "50", "--width", "1080",
                               "--height", "1920"}),
            0)
      << e2e::RunOutput(out);
}

}  // namespace
}  // namespace sdk_terrain_scene_test
