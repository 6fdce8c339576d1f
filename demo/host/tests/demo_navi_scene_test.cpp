// A navigation scene over the fixture city end to end: mapdemo (a child
// process) serves the city on loopback and shows one 512 x 512 map pitched
// 50 degrees with the navigation set of its view's overlays facet: the car
// heading north on a main road with its compass ring and four direction
// letters, the end point north-west of it with the end line from the car,
// and a winged turn arrow at the end of a route ahead of the car (north,
// then east). Nothing in the scene moves (no animation), so the frame
// depends on no clock. The run waits until every visible tile is ready,
// and its frame is compared with a reference (at most 1 % of the pixels off
// by more than 8; a diff image on failure). Independently of the reference,
// the car's colour is where the map state projects the car's point, the end
// line's colour halfway between the car and the end point, and the arrow's
// surface colour just behind its tip. A sector east of the car shows its
// fan, its centre marker, its ring band and the band's start marker where
// they project, on both maps of the run. With the map's labels, no name
// lies on the turn arrow.
#include "demo/host/demo_navi_scene.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::LonLat;

// Looking north over the blocks south of the river.
constexpr e2e::View kNaviView = {"navi", 8.0, 13.0, "16", "50", "0", "demo_navi_scene.png", nullptr, true};
// The scene in street-grid cells from the city's north-west corner.
constexpr double kCarCellX = 8.0;
constexpr double kCarCellY = 13.4;
constexpr double kEndCellX = 7.4;
constexpr double kEndCellY = 11.8;
struct Cell {
  double x, y;
};
const Cell kArrowCells[] = {{8.0, 13.15}, {8.0, 12.2}, {8.7, 12.2}};
// Where along the arrow's route its surface is checked: a share of the way
// from one route point to the next. The winged arrow draws its head (two
// wings) with the tip at the last point, the last two probes just behind
// the tip, ahead of the notch between the wings; the shaft runs along the
// route points up to the head, the first two probes on it before and after
// the turn.
struct ArrowProbe {
  size_t from;
  double share;
};
const ArrowProbe kArrowProbes[] = {{0, 0.5}, {1, 0.3}, {1, 0.96}, {1, 0.98}};
// The sector's centre, and where its parts are looked for (angles from
// east, clockwise; lengths in the engine's world units): the fan (a
// quarter slice opening east) east of the centre marker and close to the
// marker, the centre marker, the band in its middle, the band's marker at
// the outer edge of its start, the street's ground east beyond the slice,
// and the ground north of the centre, outside the slice. The fan is
// translucent: where it lies over the ground or the marker, their colour
// shows through it.
constexpr Cell kSectorCell = {8.55, 13.0};
struct SectorProbe {
  const char* name;
  double angle;
  double radius;
};
enum SectorProbeIndex : size_t {
  kSectorFan,
  kSectorMarker,
  kSectorBand,
  kSectorBandMarker,
  kSectorGround,
  kSectorFanNearCentre,
  kSectorOutside
};
const SectorProbe kSectorProbes[] = {
    {"fan", 0.0, 0.6 * demo_host::kDemoNaviSectorRadius},
    {"centre marker", 0.0, 0.0},
    {"band", 0.5 * (demo_host::kDemoNaviArcStart + demo_host::kDemoNaviArcEnd),
     demo_host::kDemoNaviArcRadius - 0.5 * demo_host::kDemoNaviArcWidth},
    {"band marker", demo_host::kDemoNaviArcStart, demo_host::kDemoNaviArcRadius},
    {"ground", 0.0, 1.6 * demo_host::kDemoNaviSectorRadius},
    {"fan near the centre", 20.0, 0.25 * demo_host::kDemoNaviSectorRadius},
    {"ground outside the slice", 270.0, 0.6 * demo_host::kDemoNaviSectorRadius},
};

// The colours are looked for this far (pixels) around the projected point:
// the textures and the arrow are drawn at pixel centres, the probes are
// exact.
constexpr int kNaviSearchRadiusPx = 3;
// A drawn colour matches the scene's when every channel is this close.
constexpr int kNaviColourTolerance = 24;

// `argb` blended over `rgb` by its alpha.
uint32_t NaviBlend(uint32_t argb, uint32_t rgb) {
  const double a = static_cast<double>(argb >> 24) / 255.0;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double c = a * ((argb >> shift) & 0xff) + (1.0 - a) * ((rgb >> shift) & 0xff);
    out |= static_cast<uint32_t>(lround(c)) << shift;
  }
  return out;
}

std::vector<std::string> NaviArgs(const std::vector<LonLat>& probes) {
  auto text = [](const LonLat& p) { return e2e::Degrees(p.lon) + "," + e2e::Degrees(p.lat); };
  std::vector<std::string> args = e2e::ViewArgs(kNaviView);
  args.insert(args.end(),
              {"--navi-car", text(e2e::LonLatOf(e2e::CityPointOfCell(kCarCellX, kCarCellY))), "--navi-bearing", "0",
               "--navi-end", text(e2e::LonLatOf(e2e::CityPointOfCell(kEndCellX, kEndCellY)))});
  for (const Cell& c : kArrowCells) {
    args.push_back("--navi-arrow");
    args.push_back(text(e2e::LonLatOf(e2e::CityPointOfCell(c.x, c.y))));
  }
  args.push_back("--navi-sector");
  args.push_back(text(e2e::LonLatOf(e2e::CityPointOfCell(kSectorCell.x, kSectorCell.y))));
  e2e::AddProbeArgs(probes, &args);
  return args;
}

// The ground point of a sector probe: the sector's lengths are the
// engine's world units around the centre's longitude and latitude.
LonLat SectorProbePoint(const SectorProbe& p) {
  const LonLat centre = e2e::LonLatOf(e2e::CityPointOfCell(kSectorCell.x, kSectorCell.y));
  double x = 0.0, y = 0.0;
  veld::LonLatToPixel20(centre.lon, centre.lat, x, y);
  const double a = p.angle * M_PI / 180.0;
  LonLat at;
  veld::Pixel20ToLonLat(x + p.radius * cos(a), y + p.radius * sin(a), false, at.lon, at.lat);
  return at;
}

bool NaviNear(uint32_t pixel, uint32_t argb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xff);
    const int b = static_cast<int>((argb >> shift) & 0xff);
    if (abs(a - b) > kNaviColourTolerance) return false;
  }
  return true;
}

// Whether `argb` is drawn within kNaviSearchRadiusPx of (x, y).
bool NaviDrawnAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, uint32_t argb) {
  const int cx = static_cast<int>(at.x);
  const int cy = static_cast<int>(at.y);
  for (int y = cy - kNaviSearchRadiusPx; y <= cy + kNaviSearchRadiusPx; ++y) {
    for (int x = cx - kNaviSearchRadiusPx; x <= cx + kNaviSearchRadiusPx; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
      if (NaviNear(frame.Pixel(x, y), argb)) return true;
    }
  }
  return false;
}

// The north letter stands above the car (bearing 0) within this window
// (pixels; the ring's radius and the letter's distance at pitch 50).
constexpr int kLetterWindowHalfWidth = 25;
constexpr int kLetterWindowTop = 75;
constexpr int kLetterWindowBottom = 20;
// A letter pixel: every channel this close to the letter's colour (its
// edges blend with the map).
constexpr int kLetterColourTolerance = 48;
// A drawn letter has at least this many pixels, and no row of its box
// (top, middle, bottom) is filled over this share: a glyph's strokes, not a
// frame with a bar through it.
constexpr size_t kLetterMinPixels = 12;
constexpr double kLetterMaxRowFill = 0.8;

bool NaviLetterPixel(uint32_t pixel, uint32_t argb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xff);
    const int b = static_cast<int>((argb >> shift) & 0xff);
    if (abs(a - b) > kLetterColourTolerance) return false;
  }
  return true;
}

// The north letter's pixels above the car: their count and, over their
// bounding box, the filled share of its top, middle and bottom rows.
struct LetterShape {
  size_t pixels = 0;
  double rows[3] = {0, 0, 0};
};

LetterShape NorthLetterShape(const e2e::Frame& frame, const e2e::ScreenPoint& car) {
  const uint32_t colour = demo_host::kDemoNaviLetterColors[demo_host::kDemoNaviNorthLetter];
  const int cx = static_cast<int>(car.x), cy = static_cast<int>(car.y);
  int lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {-1, -1};
  LetterShape shape;
  auto inside = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < static_cast<int>(frame.width) && y < static_cast<int>(frame.height);
  };
  for (int y = cy - kLetterWindowTop; y <= cy - kLetterWindowBottom; ++y) {
    for (int x = cx - kLetterWindowHalfWidth; x <= cx + kLetterWindowHalfWidth; ++x) {
      if (!inside(x, y) || !NaviLetterPixel(frame.Pixel(x, y), colour)) continue;
      ++shape.pixels;
      lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
      hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
    }
  }
  if (shape.pixels == 0) return shape;
  const int rows[3] = {lo[1], (lo[1] + hi[1]) / 2, hi[1]};
  for (int r = 0; r < 3; ++r) {
    int filled = 0;
    for (int x = lo[0]; x <= hi[0]; ++x) filled += NaviLetterPixel(frame.Pixel(x, rows[r]), colour) ? 1 : 0;
    shape.rows[r] = static_cast<double>(filled) / (hi[0] - lo[0] + 1);
  }
  return shape;
}

std::string NaviHex(uint32_t rgb) {
  std::ostringstream out;
  out << std::hex << rgb;
  return out.str();
}

TEST(DemoNaviSceneTest, CarCompassEndPointAndWingedArrowOverTheCity) {
  qtk_test::TempDir dir("demo-navi");
  const std::string out = dir / "out";
  // Probe 0 the car, 1 the middle of the end line, then the arrow's probes.
  std::vector<LonLat> probes = {
      e2e::LonLatOf(e2e::CityPointOfCell(kCarCellX, kCarCellY)),
      e2e::LonLatOf(e2e::CityPointOfCell((kCarCellX + kEndCellX) / 2, (kCarCellY + kEndCellY) / 2))};
  for (const ArrowProbe& p : kArrowProbes) {
    const Cell& a = kArrowCells[p.from];
    const Cell& b = kArrowCells[p.from + 1];
    probes.push_back(e2e::LonLatOf(e2e::CityPointOfCell(a.x + p.share * (b.x - a.x), a.y + p.share * (b.y - a.y))));
  }
  const size_t firstSectorProbe = probes.size();
  for (const SectorProbe& p : kSectorProbes) probes.push_back(SectorProbePoint(p));
  ASSERT_EQ(e2e::RunDemo(out, NaviArgs(probes)), 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), probes.size()) << e2e::RunOutput(out);

  const e2e::ScreenPoint car = screen.at(0);
  ASSERT_TRUE(car.shown);
  EXPECT_TRUE(NaviDrawnAround(frame, car, demo_host::kDemoNaviCarColor))
      << "the car at " << car.x << ", " << car.y << ": "
      << NaviHex(frame.Pixel(static_cast<int>(car.x), static_cast<int>(car.y)));
  // The end line runs straight from the end point to the car on the
  // ground, so its middle projects onto it.
  const e2e::ScreenPoint line = screen.at(1);
  ASSERT_TRUE(line.shown);
  EXPECT_TRUE(NaviDrawnAround(frame, line, demo_host::kDemoNaviEndLineColor))
      << "the end line at " << line.x << ", " << line.y << ": "
      << NaviHex(frame.Pixel(static_cast<int>(line.x), static_cast<int>(line.y)));
  for (size_t i = 2; i < firstSectorProbe; ++i) {
    const e2e::ScreenPoint at = screen.at(i);
    ASSERT_TRUE(at.shown) << "arrow probe " << i;
    EXPECT_TRUE(NaviDrawnAround(frame, at, demo_host::kDemoNaviArrowSurfaceColor))
        << "arrow probe " << i << " at " << at.x << ", " << at.y << ": "
        << NaviHex(frame.Pixel(static_cast<int>(at.x), static_cast<int>(at.y)));
  }

  // The compass letters are drawn from the host font's glyphs: the north
  // letter above the car is an N, whose rows cross its strokes only.
  const LetterShape north = NorthLetterShape(frame, car);
  EXPECT_GE(north.pixels, kLetterMinPixels) << "the north letter above the car";
  for (double fill : north.rows) EXPECT_LE(fill, kLetterMaxRowFill) << "a row of the north letter's box filled";

  // The sector on each map: map 1 (at night) has a view of its own.
  for (int map = 0; map < 2; ++map) {
    e2e::Frame shot;
    ASSERT_TRUE(shot.Read(out, map)) << "map " << map;
    const std::map<size_t, e2e::ScreenPoint> at = e2e::ReadProbes(out, map);
    ASSERT_EQ(at.size(), probes.size()) << "map " << map;
    e2e::ScreenPoint points[sizeof(kSectorProbes) / sizeof(kSectorProbes[0])];
    bool inside = true;
    for (size_t k = 0; k < sizeof(kSectorProbes) / sizeof(kSectorProbes[0]); ++k) {
      const e2e::ScreenPoint p = at.at(firstSectorProbe + k);
      points[k] = p;
      const bool in = p.shown && p.x >= 0.0f && p.y >= 0.0f && p.x < shot.width && p.y < shot.height;
      EXPECT_TRUE(in) << "map " << map << ": the sector's " << kSectorProbes[k].name << " at " << p.x << ", " << p.y;
      inside = inside && in;
    }
    if (!inside) continue;
    const e2e::ScreenPoint& g = points[kSectorGround];
    const uint32_t ground = shot.Pixel(static_cast<int>(g.x), static_cast<int>(g.y));
    uint32_t expected[4] = {};
    expected[kSectorFan] = NaviBlend(demo_host::kDemoNaviSectorColor, ground);
    expected[kSectorMarker] = NaviBlend(demo_host::kDemoNaviSectorColor, demo_host::kDemoNaviSectorMarkerColor);
    expected[kSectorBand] = demo_host::kDemoNaviArcColor;
    expected[kSectorBandMarker] = demo_host::kDemoNaviArcMarkerColor;
    for (size_t k = 0; k < 4; ++k) {
      const e2e::ScreenPoint& p = points[k];
      EXPECT_TRUE(NaviDrawnAround(shot, p, expected[k]))
          << "map " << map << ": the sector's " << kSectorProbes[k].name << " at " << p.x << ", " << p.y << ": "
          << NaviHex(shot.Pixel(static_cast<int>(p.x), static_cast<int>(p.y))) << ", not " << NaviHex(expected[k]);
    }
    // The fan tints what it covers: not the bare ground. It is a slice
    // filled from its centre: tinted close to the centre inside it, bare
    // on the far side of the centre.
    EXPECT_FALSE(NaviNear(ground, expected[kSectorFan])) << "map " << map << ": ground " << NaviHex(ground);
    const e2e::ScreenPoint& nearCentre = points[kSectorFanNearCentre];
    const uint32_t nearPixel = shot.Pixel(static_cast<int>(nearCentre.x), static_cast<int>(nearCentre.y));
    EXPECT_TRUE(NaviDrawnAround(shot, nearCentre, expected[kSectorFan]))
        << "map " << map << ": the fan near its centre at " << nearCentre.x << ", " << nearCentre.y << ": "
        << NaviHex(nearPixel);
    const e2e::ScreenPoint& outside = points[kSectorOutside];
    const uint32_t outsidePixel = shot.Pixel(static_cast<int>(outside.x), static_cast<int>(outside.y));
    EXPECT_FALSE(NaviNear(outsidePixel, expected[kSectorFan]))
        << "map " << map << ": outside the slice at " << outside.x << ", " << outside.y << ": "
        << NaviHex(outsidePixel);
    EXPECT_TRUE(NaviNear(outsidePixel, ground))
        << "map " << map << ": outside the slice at " << outside.x << ", " << outside.y << ": " << NaviHex(outsidePixel)
        << ", not the ground " << NaviHex(ground);
  }

  const std::string diff = e2e::CompareWithReference(frame, kNaviView, "online", kNaviView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

// How close (pixels) to the turn arrow's route a label's rectangle may
// come: nearer than this it lies on the arrow's shaft or head.
constexpr double kArrowClearPx = 8.0;

// Whether the segment from a to b comes within `margin` of the rectangle:
// sampled every half pixel.
bool SegmentNearRect(const e2e::ScreenPoint& a, const e2e::ScreenPoint& b, const e2e::Rect& r, double margin) {
  const double length = hypot(b.x - a.x, b.y - a.y);
  const int steps = std::max(1, static_cast<int>(length * 2.0));
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const double x = a.x + t * (b.x - a.x);
    const double y = a.y + t * (b.y - a.y);
    if (x > r.left - margin && x < r.right + margin && y > r.top - margin && y < r.bottom + margin) return true;
  }
  return false;
}

// The navigation scene with the map's labels: every name gives way to the
// turn arrow (another place along its road, or hidden), so no shown
// label's rectangle lies on the arrow's route. Names were drawn over the
// arrow, which took no part in the labels' collision.
TEST(DemoNaviSceneTest, NamesGiveWayToTheTurnArrow) {
  qtk_test::TempDir dir("demo-navi-names");
  const std::string out = dir / "out";
  std::vector<LonLat> probes;
  for (const Cell& c : kArrowCells) probes.push_back(e2e::LonLatOf(e2e::CityPointOfCell(c.x, c.y)));
  std::vector<std::string> args = NaviArgs(probes);
  args.push_back("--list-labels");
  ASSERT_EQ(e2e::RunDemo(out, args, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), probes.size()) << e2e::RunOutput(out);
  for (const auto& p : screen) ASSERT_TRUE(p.second.shown) << "arrow point " << p.first;
  const std::vector<e2e::ShownLabel> labels = e2e::ReadLabels(e2e::RunOutput(out));
  EXPECT_FALSE(labels.empty()) << e2e::RunOutput(out);
  for (const e2e::ShownLabel& label : labels) {
    for (const e2e::Rect& r : label.rects) {
      if (!r.Drawn()) continue;
      bool near = false;
      for (size_t i = 0; i + 1 < probes.size(); ++i)
        near = near || SegmentNearRect(screen.at(i), screen.at(i + 1), r, kArrowClearPx);
      EXPECT_FALSE(near) << label.name << " (" << label.key << ") at " << r.left << " " << r.top << " " << r.right
                         << " " << r.bottom << " lies on the turn arrow";
    }
  }
}

}  // namespace
