// The particle scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with the fixture's sprite effect in
// a particle overlay item, drawn in screen mode through the item's particle
// component and held at effect frame 30. The frame is compared with a
// reference (at most 1 % of the pixels off by more than 8; a diff image on
// failure); independently of it, the sparks' orange stands in the middle
// of the map (the configured camera's ten effect units across the view put
// the sprites' box within its middle half) and hardly anywhere else.
#include "demo/host/demo_particle_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

constexpr e2e::View kParticleView = {"particles", 8.0, 10.0, "15", "0", "0", "demo_particle_scene.png", nullptr, false};

// A spark's texel: full red, green above blue (orange to yellow), blended
// over the map's ground.
bool Spark(uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  return r > 220 && g > b + 60 && b < 150;
}

TEST(DemoParticleSceneTest, TheSpriteEffectDrawsOverTheMapsCentre) {
  qtk_test::TempDir dir("demo-particles");
  const std::string out = dir / "out";
  std::vector<std::string> args = e2e::ViewArgs(kParticleView);
  args.insert(args.end(), {"--scene", "particles"});
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  int middle = 0, outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!Spark(frame.Pixel(x, y))) continue;
      const bool inMiddle = x > w / 4 && x < w * 3 / 4 && y > h / 4 && y < h * 3 / 4;
      ++(inMiddle ? middle : outside);
    }
  }
  EXPECT_GT(middle, 200) << "the sparks drew over the map";
  EXPECT_LT(outside, middle / 10) << "the sparks stay where the effect's camera puts them";
  const std::string diff = e2e::CompareWithReference(frame, kParticleView, "online", kParticleView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
