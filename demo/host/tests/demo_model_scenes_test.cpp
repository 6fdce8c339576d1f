// The models scene over the fixture city end to end: mapdemo (a child
// process) shows map 0 straight down at zoom 16 with the scene's two model
// overlay items placed by longitude and latitude, the skinned bar at the
// camera's centre and the blue block east of it. Probes on the screen
// points the map state gives for their map points: the bar's top in its
// brown (red above green above blue), the block's middle in its blue; and
// neither colour where the other model stands.
//
// The SDK models scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with the glTF bar, the textured OBJ
// tile and the 3D model tiles' buildings and bar copies drawn from map 0's
// overlay container in the host's GL slot. Probes on the screen points the
// map state gives: the bar at its anchor (lit brown), the tile's middle
// (one of its checker colours), a building of each row (the overlay's own
// red of its category, the built-in blue of the other) and a copy of the
// bar that came by URL through the host's resource answers. Pitched, the
// models stand inside the map's 3D scene: a map building in front hides a
// box, and a road name in front shows over the boxes.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "demo/host/demo_model_scene.h"
#include "demo/host/demo_sdk_model_scene.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace model_scenes_probe {

// How far from a screen point a probe looks for its colour.
constexpr int kSearchRadiusPx = 3;

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }

// Whether a pixel within kSearchRadiusPx of `at` matches.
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

}  // namespace model_scenes_probe

namespace sdk_model_scene_test {
namespace {

using model_scenes_probe::Channel;
using model_scenes_probe::FoundAround;

using e2e::LonLat;

constexpr e2e::View kModelView = {"sdk-models", 8.0, 10.0, "15", "0", "0", nullptr, nullptr, false};
constexpr int kTolerance = 40;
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

// Lit faces of the buildings vary with their normals: a hue, not a colour.
bool Reddish(uint32_t pixel) {
  return Channel(pixel, 16) > Channel(pixel, 8) + 60 && Channel(pixel, 16) > Channel(pixel, 0) + 60;
}
bool Bluish(uint32_t pixel) {
  return Channel(pixel, 0) > Channel(pixel, 16) + 20 && Channel(pixel, 0) < 200 && Channel(pixel, 8) < 160;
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

// --- the models inside the map's 3D scene ---------------------------------------

// A pitched view 0.0008 degrees south of the scene's: the host hands the
// models to the map's scene, so the map's buildings in front of a model
// hide it and the labels drawn after show over it. Looking north, the map
// building in front of the row of boxes in the built-in colour hides the
// west box's lower part; looking south, Larch Street's name lies on the
// far side of that row, inside the boxes' pictures.
constexpr double kPitchedViewSouth = 0.0008;
constexpr char kPitchedZoom[] = "16";
constexpr char kPitchedPitch[] = "60";
constexpr double kMetresPerDegree = 111320.0;
// Around a glyph's centre: the pixels a glyph shows (its ink and halo,
// not the box's colour) out of 5 x 5.
constexpr int kNearRadiusPx = 2;
constexpr int kInkedPixels = 5;

struct PitchedRun {
  e2e::Frame frame;
  std::map<size_t, e2e::ScreenPoint> probes;
  std::vector<e2e::ShownLabel> labels;
};

// The scene seen from the south (rotate 0) or the north (180), with the
// labels listed and, as probes, the four ground corners of each box of the
// built-in colour's row (south-west, south-east, north-east, north-west).
void RunPitched(const char* rotate, const std::string& out, PitchedRun* run, const char* zoom = kPitchedZoom) {
  const LonLat cell = e2e::LonLatOf(e2e::CityPointOfCell(kModelView.centreCellX, kModelView.centreCellY));
  const LonLat centre = {cell.lon, cell.lat - kPitchedViewSouth};
  const double row = centre.lat + demo_host::kDemoBuildingRows[1];
  const double half = demo_host::kDemoBuildingMetres[1] / 2.0;
  const double halfLat = half / kMetresPerDegree;
  const double halfLon = half / (kMetresPerDegree * cos(row * M_PI / 180.0));
  std::vector<LonLat> corners;
  for (double column : demo_host::kDemoBuildingColumns) {
    const double lon = centre.lon + column;
    corners.push_back({lon - halfLon, row - halfLat});
    corners.push_back({lon + halfLon, row - halfLat});
    corners.push_back({lon + halfLon, row + halfLat});
    corners.push_back({lon - halfLon, row + halfLat});
  }
  std::vector<std::string> args = {"--lon",        e2e::Degrees(centre.lon),
                                   "--lat",        e2e::Degrees(centre.lat),
                                   "--zoom",       zoom,
                                   "--pitch",      kPitchedPitch,
                                   "--rotate",     rotate,
                                   "--scene",      "sdk-models",
                                   "--list-labels"};
  e2e::AddProbeArgs(corners, &args);
  ASSERT_EQ(e2e::RunDemo(out, args, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  ASSERT_TRUE(run->frame.Read(out)) << e2e::RunOutput(out);
  run->probes = e2e::ReadProbes(out);
  ASSERT_EQ(run->probes.size(), corners.size()) << e2e::RunOutput(out);
  for (const auto& probe : run->probes) ASSERT_TRUE(probe.second.shown) << "corner " << probe.first;
  run->labels = e2e::ReadLabels(e2e::RunOutput(out));
}

TEST(DemoSdkModelSceneTest, TheMapsBuildingInFrontHidesAModel) {
  qtk_test::TempDir dir("demo-sdk-models-depth");
  PitchedRun run;
  ASSERT_NO_FATAL_FAILURE(RunPitched("0", dir / "out", &run));
  // The west box from the south: its ground corners' picture, the front
  // (south) edge below, the back edge above.
  const e2e::ScreenPoint sw = run.probes.at(0), se = run.probes.at(1), nw = run.probes.at(3);
  const int left = static_cast<int>(sw.x), right = static_cast<int>(se.x);
  const int front = static_cast<int>(sw.y), back = static_cast<int>(nw.y);
  ASSERT_GT(right - left, 20);
  ASSERT_GT(front - back, 20);
  // Between them the box covers the picture of its ground but where the
  // map building in front of it stands up before it: there the building's
  // roof shows (red-brown), not the box (drawn over the building, the box
  // would show there too).
  int boxRows = 0, roofRows = 0;
  for (int y = back + 2; y < front - 2; ++y) {
    int box = 0, roof = 0;
    const int from = left + (right - left) / 3, to = right - (right - left) / 6;
    for (int x = from; x < to; ++x) {
      const uint32_t pixel = run.frame.Pixel(x, y);
      if (Bluish(pixel)) ++box;
      if (Reddish(pixel)) ++roof;
    }
    if (box == to - from) ++boxRows;
    if (roof * 2 >= to - from) ++roofRows;
  }
  EXPECT_GE(boxRows, 3) << "no box";
  EXPECT_GE(roofRows, 6) << "the map building in front does not hide the box";
}

TEST(DemoSdkModelSceneTest, ALabelInFrontOfTheModelsShowsOverThem) {
  qtk_test::TempDir dir("demo-sdk-models-labels");
  PitchedRun run;
  // Below the zoom of 3D buildings the far fade leaves the names whole.
  ASSERT_NO_FATAL_FAILURE(RunPitched("180", dir / "out", &run, "15.8"));
  // From the north the boxes' far (south) edges are the upper ones on the
  // screen and the boxes stand up above them: a glyph of a road name a
  // little above such an edge, between the box's corners, lies inside the
  // box's picture. The label is drawn there (its glyphs and halo: pixels
  // not of the box's colour), not hidden by the box.
  int glyphsOverBoxes = 0, shown = 0;
  for (const e2e::ShownLabel& label : run.labels) {
    // A name the view's far fade draws faint shows little over anything.
    if (!label.road || !e2e::DrawnWhole(label)) continue;
    for (const e2e::GlyphPlace& glyph : label.glyphs) {
      for (size_t box = 0; box < std::size(demo_host::kDemoBuildingColumns); ++box) {
        const e2e::ScreenPoint a = run.probes.at(box * 4), b = run.probes.at(box * 4 + 1);
        const double edge = std::min(a.y, b.y);
        if (glyph.x < std::min(a.x, b.x) + 4 || glyph.x > std::max(a.x, b.x) - 4) continue;
        if (glyph.y > edge || glyph.y < edge - 10) continue;
        ++glyphsOverBoxes;
        int notBox = 0;
        for (int y = static_cast<int>(glyph.y) - kNearRadiusPx; y <= static_cast<int>(glyph.y) + kNearRadiusPx; ++y) {
          for (int x = static_cast<int>(glyph.x) - kNearRadiusPx; x <= static_cast<int>(glyph.x) + kNearRadiusPx; ++x) {
            if (!Bluish(run.frame.Pixel(x, y))) ++notBox;
          }
        }
        if (notBox >= kInkedPixels) ++shown;
      }
    }
  }
  ASSERT_GE(glyphsOverBoxes, 6) << "the view puts no road name over the boxes";
  // A space has no ink: two of the three glyphs are enough (hidden, none
  // shows).
  EXPECT_GE(shown * 3, glyphsOverBoxes * 2) << shown << " of " << glyphsOverBoxes << " glyphs over the boxes show";
}

}  // namespace
}  // namespace sdk_model_scene_test

namespace model_scene_test {
namespace {

using model_scenes_probe::Channel;
using model_scenes_probe::FoundAround;

using e2e::LonLat;

constexpr e2e::View kModelView = {"models", 8.0, 10.0, "16", "0", "0", nullptr, nullptr, false};
// The block's corner stands at its point (the OBJ block spans 0 to 1 along
// the world's x and y, which runs southwards): its middle lies half a block
// (300 world units at its scale of 600) east and south, degrees at the
// fixture city's latitude.
constexpr double kBlockMiddleEast = 0.0004;
constexpr double kBlockMiddleSouth = 0.0002;

// The bar's base colour (0.8, 0.4, 0.2), lit: a hue, not one colour.
bool Brown(uint32_t pixel) {
  return Channel(pixel, 16) > Channel(pixel, 8) + 20 && Channel(pixel, 8) > Channel(pixel, 0) + 10;
}
// The block's (0.3, 0.5, 0.9), lit.
bool Blue(uint32_t pixel) {
  return Channel(pixel, 0) > Channel(pixel, 16) + 60 && Channel(pixel, 0) > Channel(pixel, 8) + 30;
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
