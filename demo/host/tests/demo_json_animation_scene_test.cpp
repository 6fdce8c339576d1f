// The JSON animation scene over the fixture city end to end: mapdemo (a
// child process) shows one 512 x 512 map on which a JSON animation
// document of one step plays on a held clock: the camera flies north-east,
// turns and zooms in while the marker at the start's centre scales up.
// Frames at 0, 1 and 2 s of that clock are compared with their references
// (at most 1 % of the pixels off by more than 8; a diff image on failure);
// independently of them, the marker grows from frame to frame, the camera
// has left it behind south-west of the centre, and only the last frame's
// run hears the step finish.
#include "demo/host/demo_json_animation_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

// The marker's pink: red with blue well above green (the city's red roads
// have blue and green alike).
bool Marker(uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  return r > 170 && g < 90 && b > g + 35 && b < 150;
}

struct MarkerSpot {
  int pixels = 0;
  double x = 0, y = 0;  // its centre
};

MarkerSpot FindMarker(const e2e::Frame& frame) {
  MarkerSpot spot;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      if (!Marker(frame.Pixel(static_cast<int>(x), static_cast<int>(y)))) continue;
      ++spot.pixels;
      spot.x += x;
      spot.y += y;
    }
  }
  if (spot.pixels > 0) spot.x /= spot.pixels, spot.y /= spot.pixels;
  return spot;
}

TEST(DemoJsonAnimationSceneTest, TheDocumentPlaysOnTheHeldClock) {
  struct Case {
    e2e::View view;
    const char* timeMs;
    bool finished;  // whether the run hears the step finish
  };
  const Case cases[] = {
      {{"json-animation-0", 7.5, 8.5, "15", "30", "0", "demo_json_animation_0.png", nullptr, false}, "0", false},
      {{"json-animation-1", 7.5, 8.5, "15", "30", "0", "demo_json_animation_1.png", nullptr, false}, "1000", false},
      {{"json-animation-2", 7.5, 8.5, "15", "30", "0", "demo_json_animation_2.png", nullptr, false}, "2000", true},
  };
  qtk_test::TempDir dir("demo-json-animation");
  std::vector<MarkerSpot> spots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeMs);
    const std::string out = dir / (std::string("out-") + c.timeMs);
    std::vector<std::string> args = e2e::ViewArgs(c.view);
    args.insert(args.end(), {"--scene", "json-animation", "--animation-time", c.timeMs});
    ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
    // The document's timeline is held at the given time: one case is enough
    // to see it play alike beside other maps.
    if (&c == &cases[1]) EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
    const std::string run = e2e::RunOutput(out);
    EXPECT_NE(run.find("mapdemo: map 0: json animation fly started"), std::string::npos) << run;
    EXPECT_EQ(c.finished, run.find("mapdemo: map 0: json animation fly finished") != std::string::npos) << run;
    EXPECT_EQ(c.finished, run.find("mapdemo: map 0: json animation animations finished") != std::string::npos) << run;
    e2e::Frame frame;
    ASSERT_TRUE(frame.Read(out)) << run;
    spots.push_back(FindMarker(frame));
    const std::string diff = e2e::CompareWithReference(frame, c.view, "online", c.view.reference, true);
    EXPECT_TRUE(diff.empty()) << diff;
  }
  ASSERT_EQ(3u, spots.size());
  // The scale-up: a fifth of the side at the start, three fifths half-way,
  // whole at the end (areas 1 : 9 : 25, the rim and blending aside).
  EXPECT_GT(spots[0].pixels, 0) << "the marker shows from the start";
  EXPECT_GT(spots[1].pixels, spots[0].pixels * 4);
  EXPECT_GT(spots[2].pixels, spots[1].pixels * 3 / 2);
  // At the start the marker is the centre; then the camera has flown
  // north-east away from it.
  const double mid = e2e::kSide / 2.0;
  EXPECT_NEAR(mid, spots[0].x, 4.0);
  EXPECT_NEAR(mid, spots[0].y, 4.0);
  EXPECT_GT(spots[2].y, spots[1].y) << "further south of the centre at the end";
  EXPECT_GT(spots[1].y, mid + 20.0);
}

}  // namespace
