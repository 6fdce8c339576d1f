// The models scene over the fixture city end to end: mapdemo (a child
// process) shows map 0 straight down at zoom 16 with the scene's two model
// overlay items placed by longitude and latitude, the skinned bar at the
// camera's centre and the blue block east of it. Probes on the screen
// points the map state gives for their map points: the bar's top in its
// brown (red above green above blue), the block's middle in its blue; and
// neither colour where the other model stands.
#include "demo/host/demo_model_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace model_scene_test {
namespace {

using e2e::LonLat;

constexpr e2e::View kModelView = {"models", 8.0, 10.0, "16", "0", "0", nullptr, nullptr, false};
constexpr int kSearchRadiusPx = 3;
// The block's corner stands at its point (the OBJ block spans 0 to 1 along
// the world's x and y, which runs southwards): its middle lies half a block
// (300 world units at its scale of 600) east and south, degrees at the
// fixture city's latitude.
constexpr double kBlockMiddleEast = 0.0004;
constexpr double kBlockMiddleSouth = 0.0002;

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }

// The bar's base colour (0.8, 0.4, 0.2), lit: a hue, not one colour.
bool Brown(uint32_t pixel) {
  return Channel(pixel, 16) > Channel(pixel, 8) + 20 && Channel(pixel, 8) > Channel(pixel, 0) + 10;
}
// The block's (0.3, 0.5, 0.9), lit.
bool Blue(uint32_t pixel) {
  return Channel(pixel, 0) > Channel(pixel, 16) + 60 && Channel(pixel, 0) > Channel(pixel, 8) + 30;
}

bool FoundAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, const std::function<bool(uint32_t)>& match) {
  for (int y = static_cast<int>(at.y) - kSearchRadiusPx; y <= static_cast<int>(at.y) + kSearchRadiusPx; ++y) {
    for (int x = static_cast<int>(at.x) - kSearchRadiusPx; x <= static_cast<int>(at.x) + kSearchRadiusPx; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
      if (match(frame.Pixel(x, y))) return true;
    }
  }
  return false;
}

TEST(DemoModelSceneTest, TheBarAndTheBlockStandAtTheirLongitudeAndLatitude) {
  qtk_test::TempDir dir("demo-models");
  const std::string out = dir / "out";
  const LonLat centre = e2e::LonLatOf(e2e::CityPointOfCell(kModelView.centreCellX, kModelView.centreCellY));
  const LonLat block = {centre.lon + demo_host::kDemoBlockEast + kBlockMiddleEast, centre.lat - kBlockMiddleSouth};
  struct Probe {
    const char* what;
    LonLat at;
    std::function<bool(uint32_t)> shows;
    std::function<bool(uint32_t)> lacks;
  };
  const std::vector<Probe> table = {
      {"the bar at the centre", centre, Brown, Blue},
      {"the block east of it", block, Blue, Brown},
  };
  std::vector<LonLat> points;
  for (const Probe& probe : table) points.push_back(probe.at);
  std::vector<std::string> args = e2e::ViewArgs(kModelView);
  args.insert(args.end(), {"--scene", "models"});
  e2e::AddProbeArgs(points, &args);
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), table.size()) << e2e::RunOutput(out);
  for (size_t i = 0; i < table.size(); ++i) {
    const e2e::ScreenPoint at = screen.at(i);
    ASSERT_TRUE(at.shown) << table[i].what;
    EXPECT_TRUE(FoundAround(frame, at, table[i].shows))
        << table[i].what << " at " << at.x << ", " << at.y << ": " << std::hex
        << frame.Pixel(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_FALSE(table[i].lacks(frame.Pixel(static_cast<int>(at.x), static_cast<int>(at.y))))
        << table[i].what << ": the other model's colour";
  }
  EXPECT_NE(e2e::RunOutput(out).find("models: the scene's picture is"), std::string::npos);
}

}  // namespace
}  // namespace model_scene_test
