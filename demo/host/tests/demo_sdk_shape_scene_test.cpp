// The SDK shapes scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with the scene's lines and shapes
// drawn from map 0's overlay container in the host's GL slot. Probes on the
// screen points the map state gives: the polygon's fill and its hole, the
// circle, the heat map's hot middle, each colour run of the multi-coloured
// line at a point of its run, and the dashed line's colour along it. The
// engine's screen shot of the still scene equals the host's own read-back
// of the same frame, on the default OpenGL ES 3 context and on a true ES 2.0
// one (Mesa's version held at 2.0).
#include "demo/host/demo_sdk_shape_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace sdk_shape_scene_test {
namespace {

using e2e::LonLat;

constexpr e2e::View kShapeView = {"sdk-shapes", 8.0, 10.0, "15", "0", "0", nullptr, nullptr, false};
// Fills are blended over the map (alpha 0.8 to 0.9): a wider tolerance.
constexpr int kOpaqueTolerance = 24;
constexpr int kBlendedTolerance = 48;
constexpr int kSearchRadiusPx = 2;
// The dashes leave gaps: the dash colour is looked for this far along.
constexpr int kDashSearchRadiusPx = 8;

uint32_t Rgb(const uint8_t rgb[3]) { return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]; }

bool Near(uint32_t pixel, uint32_t rgb, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > tolerance)
      return false;
  }
  return true;
}

bool DrawnAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, uint32_t rgb, int tolerance, int radius) {
  for (int y = static_cast<int>(at.y) - radius; y <= static_cast<int>(at.y) + radius; ++y) {
    for (int x = static_cast<int>(at.x) - radius; x <= static_cast<int>(at.x) + radius; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
      if (Near(frame.Pixel(x, y), rgb, tolerance)) return true;
    }
  }
  return false;
}

std::string Hex(uint32_t rgb) {
  std::ostringstream out;
  out << std::hex << rgb;
  return out.str();
}

// The line the scene prints for map 0's shot against the frame's read-back
// holds "equals" and names a context of `version`.
void ExpectScreenShotEqualsReadBack(const std::string& output, const char* version) {
  const std::string prefix = "mapdemo: map 0: sdk-shapes: the screen shot ";
  const size_t at = output.find(prefix);
  ASSERT_NE(at, std::string::npos) << output;
  const std::string line = output.substr(at, output.find('\n', at) - at);
  EXPECT_NE(line.find(" equals the frame's read-back"), std::string::npos) << line;
  EXPECT_NE(line.find(version), std::string::npos) << line;
}

// The wave's point `i` of `count` along `north`, as the scene lays it.
LonLat WavePoint(const LonLat& centre, double north, int i, int count) {
  const double step = (demo_host::kDemoLineEast - demo_host::kDemoLineWest) / (count - 1);
  return {centre.lon + demo_host::kDemoLineWest + i * step, centre.lat + north + (i % 2 == 0 ? 0.2 : -0.2) * step};
}

TEST(DemoSdkShapeSceneTest, LinesPolygonsACircleAndAHeatMapOverTheCity) {
  qtk_test::TempDir dir("demo-sdk-shapes");
  const std::string out = dir / "out";
  const LonLat centre = e2e::LonLatOf(e2e::CityPointOfCell(kShapeView.centreCellX, kShapeView.centreCellY));
  struct Probe {
    const char* what;
    LonLat at;
    uint32_t rgb;
    bool drawn;
    int tolerance;
    int radius;
  };
  const double* box = demo_host::kDemoPolygon;
  const double* hole = demo_host::kDemoPolygonHole;
  const std::vector<Probe> table = {
      {"polygon fill",
       {centre.lon + (box[0] + hole[0]) / 2, centre.lat + (box[1] + hole[1]) / 2},
       Rgb(demo_host::kDemoPolygonRgb),
       true,
       kBlendedTolerance,
       kSearchRadiusPx},
      {"polygon hole",
       {centre.lon + (hole[0] + hole[2]) / 2, centre.lat + (hole[1] + hole[3]) / 2},
       Rgb(demo_host::kDemoPolygonRgb),
       false,
       kBlendedTolerance,
       kSearchRadiusPx},
      {"circle",
       {centre.lon + demo_host::kDemoCircleCentre[0], centre.lat + demo_host::kDemoCircleCentre[1]},
       Rgb(demo_host::kDemoCircleRgb),
       true,
       kBlendedTolerance,
       kSearchRadiusPx},
      {"heat map middle",
       {centre.lon + demo_host::kDemoHeatCentre[0], centre.lat + demo_host::kDemoHeatCentre[1]},
       Rgb(demo_host::kDemoHeatRgb),
       true,
       kBlendedTolerance,
       kSearchRadiusPx},
      {"first colour run", WavePoint(centre, demo_host::kDemoRunNorth, 1, demo_host::kDemoRunPoints),
       Rgb(demo_host::kDemoRunRgb[0]), true, kOpaqueTolerance, kSearchRadiusPx},
      {"second colour run", WavePoint(centre, demo_host::kDemoRunNorth, 5, demo_host::kDemoRunPoints),
       Rgb(demo_host::kDemoRunRgb[1]), true, kOpaqueTolerance, kSearchRadiusPx},
      {"third colour run", WavePoint(centre, demo_host::kDemoRunNorth, 8, demo_host::kDemoRunPoints),
       Rgb(demo_host::kDemoRunRgb[2]), true, kOpaqueTolerance, kSearchRadiusPx},
      {"dashed line", WavePoint(centre, demo_host::kDemoDashNorth, 2, 5), Rgb(demo_host::kDemoDashRgb), true,
       kOpaqueTolerance, kDashSearchRadiusPx},
  };
  std::vector<LonLat> points;
  for (const Probe& probe : table) points.push_back(probe.at);
  std::vector<std::string> args = e2e::ViewArgs(kShapeView);
  args.insert(args.end(), {"--scene", "sdk-shapes"});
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
    EXPECT_EQ(DrawnAround(frame, at, probe.rgb, probe.tolerance, probe.radius), probe.drawn)
        << probe.what << " at " << at.x << ", " << at.y << ": "
        << Hex(frame.Pixel(static_cast<int>(at.x), static_cast<int>(at.y)));
  }
  EXPECT_NE(e2e::RunOutput(out).find("sdk-shapes: the scene's picture is"), std::string::npos);
  ExpectScreenShotEqualsReadBack(e2e::RunOutput(out), "OpenGL ES 3.");
}

TEST(DemoSdkShapeSceneTest, TheScreenShotEqualsTheFramesReadBackOnAnEs2Context) {
  qtk_test::TempDir dir("demo-sdk-shapes-es2");
  const std::string out = dir / "out";
  std::vector<std::string> args = e2e::ViewArgs(kShapeView);
  args.insert(args.end(), {"--scene", "sdk-shapes"});
  ASSERT_EQ(demo_run::RunDemo(out, e2e::SideArgs(args), {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}}), 0)
      << e2e::RunOutput(out);
  ExpectScreenShotEqualsReadBack(e2e::RunOutput(out), "OpenGL ES 2.0");
}

}  // namespace
}  // namespace sdk_shape_scene_test
