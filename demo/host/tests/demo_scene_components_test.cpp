// The scene-components scene over the fixture city end to end: mapdemo (a
// child process) shows one flat 512 x 512 map over the fixture scene's park
// with the objects the view's own component factory made: the park's
// surface under its ground image (the host's translucent amber and teal
// checker), the sprite effect held at effect frame 30 and the glTF bar as a
// scene model over the park's centre (without the raindrops, which move
// with the wall clock; a second run with them checks that they draw). The
// frame is compared with a
// reference (at most 1 % of the pixels off by more than 8; a diff image on
// failure); independently of it, the checker's teal covers the middle of
// the map, the sparks' yellow stands there, and the run reports the effect
// playing and the model loaded.
#include "demo/host/demo_scene_components.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

// The scene moves the camera over the park itself: the map starts at the
// city's centre.
constexpr e2e::View kSceneComponentsView = {"scene-components",          8.0,     10.0, "16", "0", "0",
                                            "demo_scene_components.png", nullptr, false};

int SceneChannel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }

// The checker's teal over the park's green: blue well above red.
bool SceneTeal(uint32_t pixel) { return SceneChannel(pixel, 0) > SceneChannel(pixel, 16) + 40; }
// A spark's core: bright red and green, little blue.
bool SceneSpark(uint32_t pixel) {
  return SceneChannel(pixel, 16) > 220 && SceneChannel(pixel, 8) > 180 && SceneChannel(pixel, 0) < 140;
}

TEST(DemoSceneComponentsTest, TheViewsFactoryDrawsTheSceneObjectsOverThePark) {
  qtk_test::TempDir dir("demo-scene-components");
  const std::string out = dir / "out";
  const std::vector<std::string> args = {"--scene", "scene-components", "--no-weather"};
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  const std::string output = e2e::RunOutput(out);
  EXPECT_NE(output.find("scene components: 2 objects"), std::string::npos) << output;
  EXPECT_NE(output.find("effect playing, model loaded"), std::string::npos) << output;
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << output;
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  int teal = 0, sparks = 0, middle = 0;
  for (int y = h / 4; y < h * 3 / 4; ++y) {
    for (int x = w / 4; x < w * 3 / 4; ++x) {
      ++middle;
      if (SceneTeal(frame.Pixel(x, y))) ++teal;
      if (SceneSpark(frame.Pixel(x, y))) ++sparks;
    }
  }
  EXPECT_GT(teal, middle / 40) << "the ground image covers the park in the middle";
  EXPECT_GT(sparks, 20) << "the sprite effect drew";
  const std::string diff =
      e2e::CompareWithReference(frame, kSceneComponentsView, "online", kSceneComponentsView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;

  // With the raindrops: their drops change the frame in many places.
  const std::string wet = dir / "wet";
  ASSERT_EQ(e2e::RunDemo(wet, {"--scene", "scene-components"}), 0) << e2e::RunOutput(wet);
  EXPECT_NE(e2e::RunOutput(wet).find("scene components: 3 objects"), std::string::npos) << e2e::RunOutput(wet);
  e2e::Frame drops;
  ASSERT_TRUE(drops.Read(wet));
  ASSERT_EQ(drops.rgba.size(), frame.rgba.size());
  int changed = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t a = frame.Pixel(x, y), b = drops.Pixel(x, y);
      bool differs = false;
      for (int shift : {0, 8, 16}) differs = differs || abs(SceneChannel(a, shift) - SceneChannel(b, shift)) > 24;
      if (differs) ++changed;
    }
  }
  // The scene's raindrop settings (amount 0.6, drop size 0.5) reach the
  // pipeline: fewer and smaller drops than the pipeline's defaults.
  EXPECT_GT(changed, w * h / 400) << "the raindrops drew over the map";
}

}  // namespace
