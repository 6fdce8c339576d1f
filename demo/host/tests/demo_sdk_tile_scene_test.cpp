// The SDK vector tiles scene over the fixture city end to end: mapdemo (a
// child process) shows one flat 512 x 512 map at zoom 15 with the scene's
// vector tiles over its image tiles drawn from map 0's overlay container in
// the host's GL slot. Probes at the pieces of the tile under the view's
// centre (the park, the block in its style's other colour, the road, the
// image tile's pond and frame, the road over the pond) and at a spot of the
// tile no piece covers, then the whole frame against its reference.
#include "demo/host/sdk/demo_sdk_tile_scene.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/geo_conversions.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace sdk_tile_scene_test {
namespace {

using e2e::LonLat;

constexpr e2e::View kTileView = {"sdk-tiles", 8.0, 10.0, "15", "0", "0", "demo_sdk_tile_scene.png", nullptr, false};
// The level the overlay loads at zoom 15, and its tiles' side in world units.
constexpr int kTileLevel = 15;
constexpr double kTileUnits = 268435456.0 / (1 << kTileLevel);
// The fills blend the outline's edge; the road is opaque.
constexpr int kColourTolerance = 24;
constexpr int kSearchRadiusPx = 2;

uint32_t Rgb(const uint8_t rgb[3]) { return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]; }

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > kColourTolerance)
      return false;
  }
  return true;
}

bool DrawnAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, uint32_t rgb) {
  for (int y = static_cast<int>(at.y) - kSearchRadiusPx; y <= static_cast<int>(at.y) + kSearchRadiusPx; ++y) {
    for (int x = static_cast<int>(at.x) - kSearchRadiusPx; x <= static_cast<int>(at.x) + kSearchRadiusPx; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
      if (Near(frame.Pixel(x, y), rgb)) return true;
    }
  }
  return false;
}

std::string Hex(uint32_t rgb) {
  std::ostringstream out;
  out << std::hex << rgb;
  return out.str();
}

// The point (ex, ey) in extent units of the tile under `centre`.
LonLat InCentreTile(const LonLat& centre, double ex, double ey) {
  const orvo_app::P20Point c = orvo_app::LonLatToP20(centre.lat, centre.lon);
  const double x = floor(c.x / kTileUnits) * kTileUnits + ex / demo_host::kDemoTileExtent * kTileUnits;
  const double y = floor(c.y / kTileUnits) * kTileUnits + ey / demo_host::kDemoTileExtent * kTileUnits;
  const orvo_app::LatLonDegrees d = orvo_app::P20ToLonLat(x, y);
  return {d.longitude, d.latitude};
}

TEST(DemoSdkTileSceneTest, ParksBlocksAndRoadsOfEveryVectorTileOverTheImageTiles) {
  qtk_test::TempDir dir("demo-sdk-tiles");
  const std::string out = dir / "out";
  const LonLat centre = e2e::LonLatOf(e2e::CityPointOfCell(kTileView.centreCellX, kTileView.centreCellY));
  const int32_t* park = demo_host::kDemoTilePark;
  const int32_t* block = demo_host::kDemoTileBlock;
  const int32_t* pond = demo_host::kDemoImageTilePond;
  // Image pixels in extent units.
  constexpr double kExtentPerPixel = static_cast<double>(demo_host::kDemoTileExtent) / demo_host::kDemoImageTileSide;
  const double pondX = (pond[0] + pond[2]) / 2.0 * kExtentPerPixel;
  const double pondSouth = (demo_host::kDemoTileRoadY + pond[3] * kExtentPerPixel) / 2.0;
  const uint32_t image = Rgb(demo_host::kDemoImageTileRgb);
  struct Probe {
    const char* what;
    LonLat at;
    uint32_t rgb;
    bool drawn;
  };
  const std::vector<Probe> table = {
      {"park", InCentreTile(centre, (park[0] + park[2]) / 2.0, (park[1] + park[3]) / 2.0),
       Rgb(demo_host::kDemoTileParkRgb), true},
      {"block", InCentreTile(centre, (block[0] + block[2]) / 2.0, (block[1] + block[3]) / 2.0),
       Rgb(demo_host::kDemoTileBlockRgb), true},
      {"block, not the park's colour", InCentreTile(centre, (block[0] + block[2]) / 2.0, (block[1] + block[3]) / 2.0),
       Rgb(demo_host::kDemoTileParkRgb), false},
      {"road", InCentreTile(centre, 2300.0, demo_host::kDemoTileRoadY), Rgb(demo_host::kDemoTileRoadRgb), true},
      {"open ground", InCentreTile(centre, 2200.0, 600.0), Rgb(demo_host::kDemoTileParkRgb), false},
      {"open ground, no image", InCentreTile(centre, 2200.0, 600.0), image, false},
      {"image tile's pond", InCentreTile(centre, pondX, pondSouth), image, true},
      {"image tile's frame", InCentreTile(centre, kExtentPerPixel, 600.0), image, true},
      {"road over the pond", InCentreTile(centre, pondX, demo_host::kDemoTileRoadY), Rgb(demo_host::kDemoTileRoadRgb),
       true},
      {"road over the pond, not the pond", InCentreTile(centre, pondX, demo_host::kDemoTileRoadY), image, false},
  };
  std::vector<LonLat> points;
  for (const Probe& probe : table) points.push_back(probe.at);
  std::vector<std::string> args = e2e::ViewArgs(kTileView);
  args.insert(args.end(), {"--scene", "sdk-tiles"});
  e2e::AddProbeArgs(points, &args);
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), table.size()) << e2e::RunOutput(out);
  for (size_t i = 0; i < table.size(); ++i) {
    const Probe& probe = table[i];
    const e2e::ScreenPoint at = screen.at(i);
    ASSERT_TRUE(at.shown) << probe.what;
    EXPECT_EQ(DrawnAround(frame, at, probe.rgb), probe.drawn)
        << probe.what << " at " << at.x << ", " << at.y << ": "
        << Hex(frame.Pixel(static_cast<int>(at.x), static_cast<int>(at.y)));
  }
  EXPECT_NE(e2e::RunOutput(out).find("sdk-tiles: the scene's picture is"), std::string::npos);
  const std::string diff = e2e::CompareWithReference(frame, kTileView, "online", kTileView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace sdk_tile_scene_test
