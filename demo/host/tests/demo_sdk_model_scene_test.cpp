// The SDK models scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with the glTF bar, the textured OBJ
// tile and the 3D model tiles' buildings and bar copies drawn from map 0's
// overlay container in the host's GL slot. Probes on the screen points the
// map state gives: the bar at its anchor (lit brown), the tile's middle
// (one of its checker colours), a building of each row (the overlay's own
// red of its category, the built-in blue of the other) and a copy of the
// bar that came by URL through the host's resource answers.
#include "demo/host/demo_sdk_model_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace sdk_model_scene_test {
namespace {

using e2e::LonLat;

constexpr e2e::View kModelView = {"sdk-models", 8.0, 10.0, "15", "0", "0", nullptr, nullptr, false};
constexpr int kTolerance = 40;
constexpr int kSearchRadiusPx = 3;
// The bar's base colour (0.8, 0.4, 0.2) lit: half of it ambient, more
// where the light falls.
constexpr uint32_t kBarRgb = 0x66331a;
constexpr uint32_t kCheckerRgb[2] = {0xf0c828, 0x2878dc};

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > kTolerance)
      return false;
  }
  return true;
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }

// Lit faces of the buildings vary with their normals: a hue, not a colour.
bool Reddish(uint32_t pixel) {
  return Channel(pixel, 16) > Channel(pixel, 8) + 60 && Channel(pixel, 16) > Channel(pixel, 0) + 60;
}
bool Bluish(uint32_t pixel) {
  return Channel(pixel, 0) > Channel(pixel, 16) + 20 && Channel(pixel, 0) < 200 && Channel(pixel, 8) < 160;
}

template <typename Match>
bool FoundAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, Match match) {
  for (int y = static_cast<int>(at.y) - kSearchRadiusPx; y <= static_cast<int>(at.y) + kSearchRadiusPx; ++y) {
    for (int x = static_cast<int>(at.x) - kSearchRadiusPx; x <= static_cast<int>(at.x) + kSearchRadiusPx; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
      if (match(frame.Pixel(x, y))) return true;
    }
  }
  return false;
}

TEST(DemoSdkModelSceneTest, TheGltfBarTheObjTileAndTheModelTilesStandOverTheCity) {
  qtk_test::TempDir dir("demo-sdk-models");
  const std::string out = dir / "out";
  const LonLat centre = e2e::LonLatOf(e2e::CityPointOfCell(kModelView.centreCellX, kModelView.centreCellY));
  struct Probe {
    const char* what;
    LonLat at;
    std::function<bool(uint32_t)> match;
  };
  auto near = [](std::vector<uint32_t> colours) {
    return [colours](uint32_t pixel) {
      for (uint32_t rgb : colours) {
        if (Near(pixel, rgb)) return true;
      }
      return false;
    };
  };
  const std::vector<Probe> table = {
      {"glTF bar",
       {centre.lon + demo_host::kDemoGltfOffset[0], centre.lat + demo_host::kDemoGltfOffset[1]},
       near({kBarRgb})},
      {"OBJ tile",
       {centre.lon + demo_host::kDemoObjOffset[0] + 0.0007, centre.lat + demo_host::kDemoObjOffset[1] - 0.0005},
       near({kCheckerRgb[0], kCheckerRgb[1]})},
      {"building in the overlay's colour",
       {centre.lon + demo_host::kDemoBuildingColumns[1], centre.lat + demo_host::kDemoBuildingRows[0]},
       Reddish},
      {"building in the built-in colour",
       {centre.lon + demo_host::kDemoBuildingColumns[2], centre.lat + demo_host::kDemoBuildingRows[1]},
       Bluish},
      {"bar from the tiles", {centre.lon + demo_host::kDemoTileModelColumns[1], centre.lat}, near({kBarRgb})},
  };
  std::vector<LonLat> points;
  for (const Probe& probe : table) points.push_back(probe.at);
  std::vector<std::string> args = e2e::ViewArgs(kModelView);
  args.insert(args.end(), {"--scene", "sdk-models"});
  e2e::AddProbeArgs(points, &args);
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), table.size()) << e2e::RunOutput(out);
  for (size_t i = 0; i < table.size(); ++i) {
    const e2e::ScreenPoint at = screen.at(i);
    ASSERT_TRUE(at.shown) << table[i].what;
    EXPECT_TRUE(FoundAround(frame, at, table[i].match))
        << table[i].what << " at " << at.x << ", " << at.y << ": " << std::hex
        << frame.Pixel(static_cast<int>(at.x), static_cast<int>(at.y));
  }
  EXPECT_NE(e2e::RunOutput(out).find("sdk-models: the scene's picture is"), std::string::npos);
}

}  // namespace
}  // namespace sdk_model_scene_test
