// The base map of the fixture city end to end through the engine's real
// path, as an app drives it: mapdemo (a child process) starts the city's
// tile server on loopback, the engine's network service fetches the tiles
// over real HTTP through the host network proxy, the engine application
// files them in its stores under the run's data folder, and one 512 x 512
// map created through its engine handle draws a fixed view with the camera
// placed through the map-state operations (Mesa's headless EGL).
//
// For each fixed view (a flat one and one pitched 60 degrees with the
// buildings standing up):
//   - the online frame matches the view's checked-in reference image: at
//     most 1 % of the pixels may have a channel that differs by more than 8
//     (a diff image is written to the build tree otherwise);
//   - at the screen positions the map's own map state gives for known
//     features of the city (mapdemo's --probe: the conversion of the view's
//     posture after the last frame), the frame has the style's colours for
//     them: park, river and a main road's fill in the default day style,
//     a building's roof, walls or trims in the building style's colours as
//     the buildings' light shades them (the pitched view checks the
//     buildings only: they stand in front of the ground behind them); probes
//     next to a road's or the subway line's centre line are left out, the
//     line is drawn over them; along the subway line (mapdemo shows it) most
//     probes of the flat view have the style's subway colour;
//   - every tile the online run fetched is in its stores; a new engine (a
//     new process) over the same data folder with the tile server stopped
//     draws the same view from them, and that frame matches the view's
//     offline reference (the same map without the live traffic, which an
//     offline run does not show; same tolerance); its network service asks
//     for no tile the stores hold (the request log of the run,
//     DIR/requests.log).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_data/online_data/online_data_constants.h"
#include "qtk/grid_key.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::Frame;
using e2e::LonLat;
using e2e::ScreenPoint;
using e2e::View;
using City = bmd::FixtureCity;

// The offline run's time-out: its stored tiles are drawn well within it, so
// a view whose tiles are not all stored fails at it quickly.
constexpr char kOfflineTimeoutS[] = "30";

// The colours of the default day style (style/framework/default_styles):
// park, water, a main road's fill and the subway line (style 501).
constexpr uint32_t kParkColour = 0xCDE8C4;
constexpr uint32_t kWaterColour = 0xA8D4F5;
constexpr uint32_t kMainRoadFillColour = 0xFFFFFF;
constexpr uint32_t kSubwayLineColour = 0x2F6FD6;
// The building style's colours (the building plugin's default record):
// walls, roofs, and the trims and roof edge lines.
constexpr uint32_t kBuildingWallColour = 0xB4BED2;
constexpr uint32_t kBuildingRoofColour = 0xD27850;
constexpr uint32_t kBuildingTrimColour = 0x50505A;
// A feature's pixel has the style's colour within this much per channel.
constexpr int kColourTolerance = 3;
// The buildings' light scales a face's colour by a factor of at most 1 and
// no less than this (the faces facing away from the light are the darkest).
constexpr double kBuildingLeastLight = 0.5;
// Probes this close (pixels) to a road's centre line are left out of the
// area and building checks, and those this close to the subway line's out
// of the main roads' checks too: the line is drawn over them.
constexpr double kRoadClearance = 8.0;
// Road and subway centre lines are followed through points this many per
// cell.
constexpr int kRoadSamplesPerCell = 4;
// Share of the subway line's probes on the surface that must show its
// colour: a probe may fall where a building stands over the line or on the
// line's edge pixel.
constexpr double kSubwayMinShare = 0.8;
// A building is probed a quarter of the way from its footprint's first
// corner to the opposite one: inside rectangles and L shapes alike (the
// L's missing quarter is the one at the opposite corner).
constexpr int64_t kBuildingProbeDivisor = 4;

enum class Kind { kPark, kRiver, kMainRoad, kBuilding, kRoadLine, kSubwayLine };
constexpr const char* kKindNames[] = {"park", "river", "main road", "building", "road line", "subway line"};
constexpr size_t kKindCount = sizeof(kKindNames) / sizeof(kKindNames[0]);

struct Probe {
  Kind kind;
  // The line whose centre line a road-line or subway-line probe follows:
  // the roads by index, then the subway line.
  size_t road = 0;
};

// The probe points of the city: inside its features, and along the centre
// line of every road and of the subway line.
struct CityProbes {
  std::vector<Probe> probes;
  std::vector<LonLat> points;
  // The roads' lines, then the subway's: roads + 1 lines.
  size_t roads = 0;

  void Add(Kind kind, const City::Point& at, size_t road = 0) {
    probes.push_back({kind, road});
    points.push_back(e2e::LonLatOf(at));
  }
};

// Probes along the centre line of the stretch from `a` to `b` of line
// `line`, kRoadSamplesPerCell a cell; `first` includes `a`.
void AddCentreLine(Kind kind, const City::Point& a, const City::Point& b, bool first, size_t line, CityProbes* out) {
  const double cells = std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y)) / e2e::kCityCellUnits;
  const int steps = std::max(1, static_cast<int>(std::ceil(cells * kRoadSamplesPerCell)));
  for (int s = (first ? 0 : 1); s <= steps; ++s) {
    const double t = static_cast<double>(s) / steps;
    out->Add(kind,
             {a.x + static_cast<int64_t>(std::llround(t * static_cast<double>(b.x - a.x))),
              a.y + static_cast<int64_t>(std::llround(t * static_cast<double>(b.y - a.y)))},
             line);
  }
}

CityProbes MakeCityProbes(const City& city) {
  CityProbes out;
  for (const City::Area& area : city.areas()) {
    const size_t n = area.ring.size();
    if (area.name == "Central Park" && n == 4) {
      // The centre of every street-grid cell of the park, clear of the
      // roads along the cells' edges.
      const int64_t x0 = area.ring[0].x;
      const int64_t y0 = area.ring[0].y;
      const int cellsX = static_cast<int>((area.ring[2].x - x0) / e2e::kCityCellUnits);
      const int cellsY = static_cast<int>((area.ring[2].y - y0) / e2e::kCityCellUnits);
      for (int cy = 0; cy < cellsY; ++cy) {
        for (int cx = 0; cx < cellsX; ++cx) {
          out.Add(Kind::kPark, {x0 + static_cast<int64_t>((cx + 0.5) * e2e::kCityCellUnits),
                                y0 + static_cast<int64_t>((cy + 0.5) * e2e::kCityCellUnits)});
        }
      }
    } else if (area.name == "Silver River") {
      // The ring runs along the north bank and back along the south bank:
      // point i faces point n - 1 - i; the middle between them.
      for (size_t i = 0; i < n / 2; ++i) {
        out.Add(Kind::kRiver,
                {(area.ring[i].x + area.ring[n - 1 - i].x) / 2, (area.ring[i].y + area.ring[n - 1 - i].y) / 2});
      }
    }
  }
  for (const City::Building& building : city.buildings()) {
    // A raised building (its base above the ground) leaves the ground under
    // it open: a slanting line of sight reaches it below the building.
    if (building.footprint.size() < 3 || building.base_height_dm > 0) continue;
    int64_t x0 = building.footprint[0].x, x1 = x0, y0 = building.footprint[0].y, y1 = y0;
    for (const City::Point& p : building.footprint) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    out.Add(Kind::kBuilding, {x0 + (x1 - x0) / kBuildingProbeDivisor, y0 + (y1 - y0) / kBuildingProbeDivisor});
  }
  for (size_t r = 0; r < city.roads().size(); ++r) {
    const City::Road& road = city.roads()[r];
    if (road.points.size() < 2) continue;
    for (size_t i = 0; i + 1 < road.points.size(); ++i) {
      const City::Point& a = road.points[i];
      const City::Point& b = road.points[i + 1];
      // The middle of every stretch between two points of a main road: the
      // middle of a cell's side, clear of the crossing roads.
      if (road.main) out.Add(Kind::kMainRoad, {(a.x + b.x) / 2, (a.y + b.y) / 2});
      AddCentreLine(Kind::kRoadLine, a, b, i == 0, r, &out);
    }
  }
  out.roads = city.roads().size();
  const std::vector<City::Point>& subway = city.subway().line;
  for (size_t i = 0; i + 1 < subway.size(); ++i) {
    AddCentreLine(Kind::kSubwayLine, subway[i], subway[i + 1], i == 0, out.roads, &out);
  }
  return out;
}

int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

bool SameColour(uint32_t drawn, uint32_t style) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(Channel(drawn, shift) - Channel(style, shift)) > kColourTolerance) return false;
  }
  return true;
}

// The style's colour as the buildings' light shades it: every channel the
// same factor (at most 1, at least kBuildingLeastLight) of the style's,
// within the tolerance.
bool ShadedColour(uint32_t drawn, uint32_t style) {
  int brightest = 16;
  for (int shift : {8, 0}) {
    if (Channel(style, shift) > Channel(style, brightest)) brightest = shift;
  }
  const double factor = static_cast<double>(Channel(drawn, brightest)) / Channel(style, brightest);
  if (factor < kBuildingLeastLight ||
      factor > 1.0 + static_cast<double>(kColourTolerance) / Channel(style, brightest)) {
    return false;
  }
  for (int shift : {16, 8, 0}) {
    if (std::abs(Channel(drawn, shift) - factor * Channel(style, shift)) > kColourTolerance) return false;
  }
  return true;
}

enum class BuildingPart { kNone, kRoof, kWall, kTrim };

BuildingPart BuildingPartOf(uint32_t drawn) {
  if (ShadedColour(drawn, kBuildingRoofColour)) return BuildingPart::kRoof;
  if (ShadedColour(drawn, kBuildingWallColour)) return BuildingPart::kWall;
  if (ShadedColour(drawn, kBuildingTrimColour)) return BuildingPart::kTrim;
  return BuildingPart::kNone;
}

double SegmentDistance(const ScreenPoint& p, const ScreenPoint& a, const ScreenPoint& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::min(1.0, std::max(0.0, t));
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

std::string Hex(uint32_t rgb) {
  char text[16];
  snprintf(text, sizeof(text), "%06x", rgb);
  return text;
}

// What the semantic checks of a frame found: the probes checked per kind,
// the building parts seen, the subway line's probes that show its colour,
// and the failures (of every kind but the subway line, which is judged by
// its share).
struct SemanticResult {
  int checked[kKindCount] = {};
  int roofs = 0;
  int walls = 0;
  int subway_shown = 0;
  std::vector<std::string> failures;
  std::vector<std::string> subway_misses;
};

// Checks the frame's pixels at the probes' screen positions. Flat views
// check every kind; in a pitched view the buildings stand in front of the
// ground behind them, so only the buildings are checked there (whatever
// stands in front of a building's ground point is a building too).
SemanticResult CheckFeatures(const Frame& frame, const CityProbes& city, const std::map<size_t, ScreenPoint>& screen,
                             bool pitched) {
  SemanticResult result;
  // Each road's centre line and the subway line's on the screen, as the
  // points that project in front of the camera.
  std::vector<std::vector<ScreenPoint>> lines(city.roads + 1);
  for (size_t i = 0; i < city.probes.size(); ++i) {
    if (city.probes[i].kind != Kind::kRoadLine && city.probes[i].kind != Kind::kSubwayLine) continue;
    auto it = screen.find(i);
    if (it == screen.end() || !it->second.shown) {
      // A gap: the line goes on after it as a new stretch.
      lines[city.probes[i].road].push_back(ScreenPoint());
      continue;
    }
    lines[city.probes[i].road].push_back(it->second);
  }
  auto nearLine = [&lines](const ScreenPoint& p, size_t index) {
    const std::vector<ScreenPoint>& line = lines[index];
    for (size_t k = 0; k + 1 < line.size(); ++k) {
      if (line[k].shown && line[k + 1].shown && SegmentDistance(p, line[k], line[k + 1]) <= kRoadClearance) {
        return true;
      }
    }
    return false;
  };
  auto nearRoad = [&lines, &nearLine](const ScreenPoint& p) {
    for (size_t index = 0; index < lines.size(); ++index) {
      if (nearLine(p, index)) return true;
    }
    return false;
  };
  for (size_t i = 0; i < city.probes.size(); ++i) {
    const Kind kind = city.probes[i].kind;
    if (kind == Kind::kRoadLine) continue;
    if (pitched && kind != Kind::kBuilding) continue;
    auto it = screen.find(i);
    if (it == screen.end() || !it->second.shown) continue;
    const ScreenPoint& p = it->second;
    const int32_t x = static_cast<int32_t>(std::floor(p.x));
    const int32_t y = static_cast<int32_t>(std::floor(p.y));
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(frame.width) || y >= static_cast<int32_t>(frame.height)) continue;
    const uint32_t drawn = frame.Pixel(x, y);
    if (kind == Kind::kSubwayLine) {
      // Drawn over the roads and the ground, under the buildings.
      ++result.checked[static_cast<int>(kind)];
      if (SameColour(drawn, kSubwayLineColour)) {
        ++result.subway_shown;
      } else {
        result.subway_misses.push_back(std::to_string(x) + "," + std::to_string(y) + ": " + Hex(drawn));
      }
      continue;
    }
    if (kind == Kind::kMainRoad ? nearLine(p, city.roads) : nearRoad(p)) continue;
    bool ok = false;
    std::string expected;
    switch (kind) {
      case Kind::kPark:
        ok = SameColour(drawn, kParkColour);
        expected = Hex(kParkColour);
        break;
      case Kind::kRiver:
        ok = SameColour(drawn, kWaterColour);
        expected = Hex(kWaterColour);
        break;
      case Kind::kMainRoad:
        // The fill, or the colour of the traffic drawn over the whole road.
        ok = SameColour(drawn, kMainRoadFillColour);
        for (uint32_t band : maco::kTrafficBandColors) ok = ok || SameColour(drawn, band & 0xFFFFFFu);
        expected = Hex(kMainRoadFillColour) + " or a traffic band colour";
        break;
      case Kind::kBuilding: {
        const BuildingPart part = BuildingPartOf(drawn);
        ok = part != BuildingPart::kNone;
        result.roofs += part == BuildingPart::kRoof ? 1 : 0;
        result.walls += part == BuildingPart::kWall ? 1 : 0;
        expected = "a shade of " + Hex(kBuildingRoofColour) + ", " + Hex(kBuildingWallColour) + " or " +
                   Hex(kBuildingTrimColour);
        break;
      }
      case Kind::kRoadLine:
      case Kind::kSubwayLine:
        break;
    }
    ++result.checked[static_cast<int>(kind)];
    if (!ok) {
      result.failures.push_back(std::string(kKindNames[static_cast<int>(kind)]) + " probe " + std::to_string(i) +
                                " at " + std::to_string(x) + "," + std::to_string(y) + ": " + Hex(drawn) +
                                " instead of " + expected);
    }
  }
  return result;
}

using demo_run::Join;
using demo_run::kNoServiceType;
using demo_run::ReadRequests;
using demo_run::Requests;
using demo_run::StoreReader;
using demo_run::Tile;

std::string TileText(const Tile& tile) {
  return "type " + std::to_string(tile.first) + " level " + std::to_string(qtk::GridKeyLevel(tile.second)) + " id " +
         std::to_string(tile.second);
}

// A view's online run with the city's probes, made once for both cases of
// the view (the probes only add lines to its output). What the cases read
// of it is kept as the run left it: the offline case runs again over its
// folder, from the stores it left.
struct OnlineRun {
  qtk_test::TempDir dir{"demo-e2e"};
  std::string out = dir / "out";
  int status = -1;
  std::string output;
  bool frameRead = false;
  Frame frame;
  std::map<size_t, ScreenPoint> screen;
  Requests requests;
};

class DemoEndToEndTest : public ::testing::TestWithParam<View> {
 protected:
  static void TearDownTestSuite() { runs_.clear(); }

  // The view's online run, made by the first case that needs it.
  OnlineRun& Online() {
    std::unique_ptr<OnlineRun>& run = runs_[GetParam().name];
    if (run == nullptr) {
      run = std::make_unique<OnlineRun>();
      std::vector<std::string> args = e2e::ViewArgs(GetParam());
      e2e::AddProbeArgs(MakeCityProbes(City(e2e::kCitySeed)).points, &args);
      run->status = e2e::RunDemo(run->out, args);
      run->output = e2e::RunOutput(run->out);
      run->frameRead = run->frame.Read(run->out);
      run->screen = e2e::ReadProbes(run->out);
      run->requests = ReadRequests(run->out);
    }
    return *run;
  }

  static std::map<std::string, std::unique_ptr<OnlineRun>> runs_;
};
std::map<std::string, std::unique_ptr<OnlineRun>> DemoEndToEndTest::runs_;

// The online frame matches the view's reference, and the frame has the
// style's colours where the map's own map state puts the city's features.
TEST_P(DemoEndToEndTest, OnlineFrameMatchesReferenceWithFeaturesWhereTheMapStatePutsThem) {
  const View& view = GetParam();
  const City city(e2e::kCitySeed);
  const CityProbes probes = MakeCityProbes(city);
  const OnlineRun& run = Online();
  ASSERT_FALSE(run.dir.path().empty());
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.frameRead) << run.output;
  const Frame& frame = run.frame;
  const std::string diff = e2e::CompareWithReference(frame, view, "online", view.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;

  const std::map<size_t, ScreenPoint>& screen = run.screen;
  ASSERT_EQ(screen.size(), probes.points.size()) << "every probe is reported";
  const SemanticResult features = CheckFeatures(frame, probes, screen, view.pitched);
  EXPECT_TRUE(features.failures.empty()) << features.failures.size() << " probes fail:\n" << Join(features.failures);
  EXPECT_GT(features.checked[static_cast<int>(Kind::kBuilding)], 0) << "buildings are in view";
  EXPECT_GT(features.roofs, 0) << "roofs are seen";
  if (view.pitched) {
    EXPECT_GT(features.walls, 0) << "the buildings' walls are seen";
  } else {
    EXPECT_GT(features.checked[static_cast<int>(Kind::kPark)], 0) << "the park is in view";
    EXPECT_GT(features.checked[static_cast<int>(Kind::kRiver)], 0) << "the river is in view";
    EXPECT_GT(features.checked[static_cast<int>(Kind::kMainRoad)], 0) << "main roads are in view";
    const int subway = features.checked[static_cast<int>(Kind::kSubwayLine)];
    EXPECT_GT(subway, 0) << "the subway line is in view";
    EXPECT_GE(features.subway_shown, kSubwayMinShare * subway)
        << features.subway_shown << " of " << subway << " subway line probes show its colour; misses:\n"
        << Join(features.subway_misses);
  }
}

// After the online run, a new engine with the server stopped draws every
// visible tile of the view from the stores, its frame matches the same
// reference, and it asks for no tile the online run left in the stores.
TEST_P(DemoEndToEndTest, OfflineRunDrawsTheSameFrameFromTheStoresAndAsksForNoStoredTile) {
  const View& view = GetParam();
  const OnlineRun& run = Online();
  ASSERT_FALSE(run.dir.path().empty());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.out;
  const Requests& fetched = run.requests;
  ASSERT_FALSE(fetched.ok.empty()) << run.output;
  std::set<Tile> asked = fetched.ok;
  asked.insert(fetched.failed.begin(), fetched.failed.end());
  std::set<Tile> stored;
  {
    StoreReader store(out + "/data");
    ASSERT_TRUE(store.Ready());
    stored = store.Stored(asked);
  }
  // Every base-map, road and building tile the view drew is stored. Live
  // traffic and the subway are kept in memory only (an offline run shows
  // neither).
  std::vector<std::string> notStored;
  for (const Tile& tile : fetched.ok) {
    if (demo_run::StoredServiceType(tile) != kNoServiceType && stored.count(tile) == 0)
      notStored.push_back(TileText(tile));
  }
  EXPECT_TRUE(notStored.empty()) << "fetched tiles not in the stores:\n" << Join(notStored);

  std::vector<std::string> offlineArgs = e2e::ViewArgs(view);
  offlineArgs.insert(offlineArgs.end(), {"--offline", "--timeout", kOfflineTimeoutS});
  EXPECT_EQ(e2e::RunDemo(out, offlineArgs), 0) << "every visible tile is drawn from the stores\n"
                                               << e2e::RunOutput(out);
  Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::string diff = e2e::CompareWithReference(frame, view, "offline", view.offlineReference, true);
  EXPECT_TRUE(diff.empty()) << diff;

  const Requests offline = ReadRequests(out);
  EXPECT_TRUE(offline.ok.empty()) << "the server is stopped";
  std::vector<std::string> askedAgain;
  for (const std::set<Tile>* tiles : {&offline.ok, &offline.failed}) {
    for (const Tile& tile : *tiles) {
      if (stored.count(tile) != 0) askedAgain.push_back(TileText(tile));
    }
  }
  EXPECT_TRUE(askedAgain.empty()) << "stored tiles asked for offline:\n" << Join(askedAgain);
}

INSTANTIATE_TEST_SUITE_P(Views, DemoEndToEndTest, ::testing::Values(e2e::kFlatView, e2e::kPitchedView),
                         [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

}  // namespace
