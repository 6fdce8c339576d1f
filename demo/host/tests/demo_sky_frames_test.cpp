// The sky of a pitched map end to end: mapdemo (a child process, Mesa's
// headless EGL) draws the fixture city pitched 70 degrees in two maps, map 0
// by day and map 1 in night mode, with the sky following the map time
// (--no-sun), the host serving the fixture's sky textures. Above the horizon
// the day frame shows the day sky (texture 1201, blue with white clouds)
// and the night frame the night sky (1202, dark blue with stars), veiled
// towards the horizon by the fog plane (the demo's default fog type) in the
// haze of the sky type (1205 by day, 1206 by night); the buildings stand in
// front of it. Each frame matches its checked-in reference image (at most
// 1 % of the pixels with a channel off by more than 8; a diff image is
// written to the build tree otherwise).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/fixture/fixture_sky.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::Frame;
using e2e::View;

// Pitched 70 degrees at zoom 16 from the blocks south of the river, turned
// 20 degrees: the ground reaches up to about a sixth of the frame's height
// below its top, the sky fills the rows above.
constexpr View kSkyView = {"sky", 8.0, 13.0, "16", "70", "20", "city_sky_day.png", nullptr, true};
constexpr char kNightReference[] = "city_sky_night.png";
// The top rows, above every building of the view.
constexpr int32_t kSkyRows = 12;
// A pixel shows a sky texture when a texel of the texture's upper half is
// this close in every channel (the band filters between texels).
constexpr int kTexelTolerance = 12;
// Share of the top rows' pixels that must show the texture.
constexpr double kMinSkyShare = 0.97;

struct Colour {
  int r, g, b;
  static Colour Of(uint32_t rgb) {
    return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
  }
  int DistanceTo(const Colour& o) const { return abs(r - o.r) + abs(g - o.g) + abs(b - o.b); }
  bool operator<(const Colour& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

// The colours of the upper half of the fixture's sky texture `id`.
std::set<Colour> SkyPalette(int32_t id) {
  std::vector<uint8_t> rgba;
  std::set<Colour> palette;
  if (!bmd::MakeFixtureSkyPixels(id, &rgba)) return palette;
  for (size_t at = 0; at < rgba.size() / 2; at += 4) palette.insert({rgba[at], rgba[at + 1], rgba[at + 2]});
  return palette;
}

bool NearPalette(const std::set<Colour>& palette, const Colour& c) {
  for (const Colour& p : palette) {
    if (abs(p.r - c.r) <= kTexelTolerance && abs(p.g - c.g) <= kTexelTolerance && abs(p.b - c.b) <= kTexelTolerance) {
      return true;
    }
  }
  return false;
}

// Share of the pixels of the frame's top rows whose colour is one of the
// texture's.
double TopRowsShowing(const Frame& frame, const std::set<Colour>& palette) {
  size_t shown = 0;
  for (int32_t y = 0; y < kSkyRows; ++y) {
    for (int32_t x = 0; x < static_cast<int32_t>(frame.width); ++x) {
      const uint32_t rgb = frame.Pixel(x, y);
      if (NearPalette(palette, {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                                static_cast<int>(rgb & 0xFF)})) {
        ++shown;
      }
    }
  }
  return static_cast<double>(shown) / (static_cast<double>(kSkyRows) * frame.width);
}

TEST(DemoSkyFramesTest, DayAndNightFramesShowTheirSkyAboveTheHorizon) {
  qtk_test::TempDir dir("demo-sky");
  ASSERT_FALSE(dir.path().empty());
  const std::string out = dir / "out";
  std::vector<std::string> args = e2e::ViewArgs(kSkyView);
  args.insert(args.end(), {"--maps", "2", "--no-sun"});
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);

  const std::set<Colour> day = SkyPalette(1201);
  const std::set<Colour> night = SkyPalette(1202);
  ASSERT_FALSE(day.empty());
  ASSERT_FALSE(night.empty());
  const struct {
    int map;
    const char* run;
    const char* reference;
    const std::set<Colour>* shows;
    const std::set<Colour>* other;
  } kFrames[] = {
      {0, "day", kSkyView.reference, &day, &night},
      {1, "night", kNightReference, &night, &day},
  };
  for (const auto& f : kFrames) {
    SCOPED_TRACE(f.run);
    Frame frame;
    ASSERT_TRUE(frame.Read(out, f.map)) << e2e::RunOutput(out);
    const std::string diff = e2e::CompareWithReference(frame, kSkyView, f.run, f.reference, true);
    EXPECT_TRUE(diff.empty()) << diff;
    EXPECT_GE(TopRowsShowing(frame, *f.shows), kMinSkyShare) << "the top rows show the map's own sky";
    EXPECT_LT(TopRowsShowing(frame, *f.other), 0.5) << "and not the other one";
  }
}

// A map's view starts with the sky it keeps: the host places the camera,
// sets the night map's mode and hands over its sky sources (the sunshine
// provider, the sky textures) before the first frame, so the environment
// scene picks each map's sky once and never cross-fades to it (a switch
// from the sky of the default place or mode a frame later holds every
// picture back for the whole two-second mix). The engine logs each switch
// it starts.
TEST(DemoSkyFramesTest, EachMapStartsWithTheSkyItKeeps) {
  qtk_test::TempDir dir("demo-sky-start");
  ASSERT_FALSE(dir.path().empty());
  const std::string out = dir / "out";
  std::vector<std::string> args = e2e::ViewArgs(kSkyView);
  // The sky follows the sun (the default) on map 0; map 1 is the night map.
  args.insert(args.end(), {"--maps", "2", "--log-level", "info"});
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  const std::string output = e2e::RunOutput(out);
  // The night map's first sky is the night sky (type 4), not day first.
  EXPECT_NE(output.find("preSkyType:0 curSkyType:4"), std::string::npos) << output;
  EXPECT_EQ(output.find("preSkyType:2 curSkyType:4"), std::string::npos) << "the night map switched from day";
  EXPECT_EQ(output.find("sky switch begin"), std::string::npos) << "a sky cross-faded after the first frame";
}

// The fog plane through the pixels: the same two maps without fog (--fog 0)
// and with the fog plane (--fog 2), from the built-in configuration. The
// fog changes only the rows near the horizon, never the frame's lower part
// where the buildings stand in front of the plane, nor the top rows where
// its haze is clear; and every pixel it changes moves towards the colour of
// the sky type's haze (the fog texture's opaque last row): 1205 by day,
// 1206 by night.
TEST(DemoSkyFramesTest, TheFogPlaneVeilsTheHorizonInTheHazeOfTheSkyType) {
  qtk_test::TempDir dir("demo-fog");
  ASSERT_FALSE(dir.path().empty());
  Frame frames[2][2];  // [fog off, fog plane][map]
  for (int fog = 0; fog < 2; ++fog) {
    const std::string out = dir / (fog == 0 ? "off" : "plane");
    std::vector<std::string> args = e2e::ViewArgs(kSkyView);
    // Without the day configuration: its fog would change the lower rows
    // too.
    args.insert(args.end(), {"--maps", "2", "--no-sun", "--fog", fog == 0 ? "0" : "2", "--no-day-config"});
    ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
    for (int map = 0; map < 2; ++map) ASSERT_TRUE(frames[fog][map].Read(out, map)) << e2e::RunOutput(out);
  }
  const struct {
    int map;
    int32_t haze;
  } kMaps[] = {{0, 1205}, {1, 1206}};
  for (const auto& m : kMaps) {
    SCOPED_TRACE(m.haze);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(bmd::MakeFixtureSkyPixels(m.haze, &rgba));
    const size_t last = (size_t{bmd::kFixtureSkyHeight} - 1) * bmd::kFixtureSkyWidth * 4;
    const Colour haze{rgba[last], rgba[last + 1], rgba[last + 2]};
    const Frame& off = frames[0][m.map];
    const Frame& plane = frames[1][m.map];
    size_t changed = 0;
    size_t away = 0;
    size_t low = 0;
    for (int32_t y = 0; y < static_cast<int32_t>(off.height); ++y) {
      for (int32_t x = 0; x < static_cast<int32_t>(off.width); ++x) {
        const Colour before = Colour::Of(off.Pixel(x, y));
        const Colour after = Colour::Of(plane.Pixel(x, y));
        if (before.DistanceTo(after) <= 3 * kTexelTolerance / 2) continue;
        ++changed;
        if (after.DistanceTo(haze) >= before.DistanceTo(haze)) ++away;
        if (y >= static_cast<int32_t>(off.height) / 4) ++low;
      }
    }
    const size_t total = size_t{off.width} * off.height;
    EXPECT_GT(changed, total / 50) << "the fog plane veils the horizon";
    EXPECT_EQ(0u, low) << "the lower three quarters are in front of the plane";
    EXPECT_LE(away, changed / 100) << "changed pixels move towards the haze";
  }
}

}  // namespace
