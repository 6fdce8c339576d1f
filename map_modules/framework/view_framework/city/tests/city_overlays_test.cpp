// Traffic, the subway line and the road arrows of the fixture city drawn by
// a map view through its real path: the tiles come from the loopback tile
// server (road, traffic and subway tiles under their own data types), the
// road and subway plugins load, expand and lay them out, and the view's
// render pipeline draws them into a 512 x 512 headless surface styled by
// the default day style. Each case turns its content on through the view's
// states as the host's show options and switches set them, waits until
// the drawn frame shows it (within a generous bound) and checks the
// read-back pixels at the screen positions the view's own conversion gives
// for the features: the traffic colour of each stretch of a main road, the
// subway line's style colour along the line, an arrow's colour at every
// arrow the road arrows placed at zoom 17.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/roads/arrows/road_arrow_layout.h"
#include "map_base/roads/road/road_scene.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/base/state_ids.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_overlays {
namespace {

using cityview::CityView;

constexpr int32_t kOverlaySide = 512;
constexpr auto kOverlayBound = std::chrono::seconds(240);
constexpr auto kOverlayPause = std::chrono::milliseconds(1);
// A drawn pixel has the expected colour within this much per channel.
constexpr int kOverlayTolerance = 6;
// Share of the probes that must show their colour: a probe may fall where
// a crossing road or a station is drawn over the feature.
constexpr double kOverlayMinShare = 0.8;
// The road arrows start at this zoom.
constexpr float kArrowViewZoom = 17.0f;
// The scene ids of the built-in map configuration.
constexpr int32_t kRoadSceneId = 2;
// The default day style's subway line colour (style 501) and main road
// casing (style 101), which the arrows take on its roads.
constexpr uint32_t kSubwayLineColour = 0x2F6FD6;
constexpr uint32_t kMainRoadCasing = 0xD9D4CB;
constexpr uint32_t kMainRoadFill = 0xFFFFFF;
// The subway line is probed at this many steps along each of its legs.
constexpr int64_t kSubwayLegSteps = 16;

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }

bool SameColour(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kOverlayTolerance) {
      return false;
    }
  }
  return true;
}

std::string Hex(uint32_t colour) {
  char text[16];
  snprintf(text, sizeof text, "%06X", colour);
  return text;
}

// A point of the frame that should show a colour.
struct Probe {
  vitrel::Vector3d world;
  uint32_t colour;
};

class CityOverlaysTest : public ::testing::Test {
 protected:
  void TearDown() override { view_.Close(); }

  // Opens the view with the server's tiles up to the data level the
  // road tiles have at `zoom`.
  bool Open(float zoom) {
    const int32_t road_level =
        maco::GetDataLevel(static_cast<uint32_t>(bmd::kDataTypeRoad), static_cast<uint32_t>(zoom));
    view_.SetMaxTileLevel(road_level > cityview::kViewLevel ? road_level : cityview::kViewLevel);
    return view_.Open(kOverlaySide, kOverlaySide, 2, true);
  }

  // The host's content: the view has finished starting, and `options`
  // (show options) and `switches` (view states) are on.
  void TurnOn(std::initializer_list<int32_t> options, std::initializer_list<int32_t> switches) {
    vitrel::StateMachine* states = view_.states();
    states->SetBool(vitrel::kBoolStateStartFinished, true);
    for (int32_t id : options) states->SetBool(id, true);
    for (int32_t id : switches) states->SetBool(id, true);
  }

  bool WorldOf(const bmd::FixtureCity::Point& point, vitrel::Vector3d* world) {
    return cityview::CityPointInView(view_.anchor(), static_cast<double>(point.x), static_cast<double>(point.y), world);
  }
  // The screen position of a world point through the view's conversion;
  // false when it is off the surface.
  bool ScreenOf(const vitrel::Vector3d& world, int32_t* x, int32_t* y) {
    vitrel::Vector3f screen;
    if (!view_.camera()->worldToScreen(world, screen)) return false;
    *x = static_cast<int32_t>(screen.x);
    *y = static_cast<int32_t>(screen.y);
    return *x >= 0 && *y >= 0 && *x < kOverlaySide && *y < kOverlaySide;
  }
  static uint32_t PixelAt(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(y) * kOverlaySide + static_cast<size_t>(x)) * 4;
    return (uint32_t{image[at]} << 16) | (uint32_t{image[at + 1]} << 8) | image[at + 2];
  }

  // How many of the probes on the surface show their colour in `image`;
  // `seen` counts the probes on the surface, `report` lists the misses.
  size_t Matches(const std::vector<uint8_t>& image, const std::vector<Probe>& probes, size_t* seen,
                 std::string* report) {
    size_t matches = 0;
    *seen = 0;
    report->clear();
    for (const Probe& probe : probes) {
      int32_t x = 0;
      int32_t y = 0;
      if (!ScreenOf(probe.world, &x, &y)) continue;
      ++*seen;
      const uint32_t drawn = PixelAt(image, x, y);
      if (SameColour(drawn, probe.colour)) {
        ++matches;
      } else if (report->size() < 400) {
        *report +=
            " (" + std::to_string(x) + "," + std::to_string(y) + ") " + Hex(drawn) + " not " + Hex(probe.colour) + ";";
      }
    }
    return matches;
  }

  // Runs and draws frames until at least kOverlayMinShare of the probes
  // (from `make`, asked again every frame) on the surface show their colour
  // and there is at least one on it; false when the bound passed first.
  // On failure the last frame is written to the build tree as
  // overlay_<name>.png.
  bool DrawUntilShown(const char* name, const std::function<std::vector<Probe>()>& make, std::string* report) {
    const auto end = std::chrono::steady_clock::now() + kOverlayBound;
    size_t seen = 0;
    size_t matches = 0;
    std::vector<uint8_t> image;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.DrawFrame();
      const std::vector<Probe> probes = make();
      image = view_.ReadSurface();
      if (image.size() != static_cast<size_t>(kOverlaySide) * kOverlaySide * 4) continue;
      matches = Matches(image, probes, &seen, report);
      if (seen > 0 && static_cast<double>(matches) >= kOverlayMinShare * static_cast<double>(seen)) return true;
      std::this_thread::sleep_for(kOverlayPause);
    }
    *report = std::to_string(matches) + " of " + std::to_string(seen) + " probes:" + *report;
    const std::string path = std::string(VIEW_TEST_OUTPUT_DIR) + "/overlay_" + name + ".png";
    if (!image.empty()) {
      devkit::WritePngRgba(path.c_str(), image.data(), kOverlaySide, kOverlaySide, kOverlaySide * 4,
                           devkit::PngRowOrder::kTopDown);
    }
    return false;
  }

  CityView view_;
};

// Traffic on: the road scene turns to its traffic layers, the traffic
// tiles of the visible road tiles come from the server and are decoded,
// and every stretch of a main road is drawn in the band colour of its
// traffic state (the fixture's states 0 to 3 are the bands free to
// jammed).
TEST_F(CityOverlaysTest, TrafficBandsColourEveryStretchOfTheMainRoadsByItsState) {
  ASSERT_TRUE(Open(cityview::kViewZoom)) << view_.error();
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  TurnOn({maco::kBoolStateShowTraffic}, {vitrel::kBoolStateTraffic});
  view_.Frame(true);

  const bmd::FixtureCity city(cityview::kCitySeed);
  std::vector<Probe> probes;
  size_t bands_seen[4] = {0, 0, 0, 0};
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    if (!road.main) continue;
    for (const bmd::FixtureCity::TrafficStretch& stretch : road.traffic) {
      for (uint16_t i = stretch.from_point; i < stretch.to_point && i + 1u < road.points.size(); ++i) {
        const bmd::FixtureCity::Point middle{(road.points[i].x + road.points[i + 1].x) / 2,
                                             (road.points[i].y + road.points[i + 1].y) / 2};
        Probe probe{};
        ASSERT_TRUE(WorldOf(middle, &probe.world));
        // The fixture's state s is band s + 2, whose colour is entry s + 1.
        ASSERT_LT(stretch.state, 4u);
        probe.colour = Rgb(maco::kTrafficBandColors[stretch.state + 1]);
        ++bands_seen[stretch.state];
        probes.push_back(probe);
      }
    }
  }
  ASSERT_FALSE(probes.empty());
  EXPECT_GT(bands_seen[0] * bands_seen[1], 0u) << "the city has free and slow stretches at least";
  std::string report;
  EXPECT_TRUE(DrawUntilShown(
      "traffic", [&probes] { return probes; }, &report))
      << report;
}

// The traffic grids of the road scene that hold traffic data that has not
// expired.
size_t FreshTrafficGrids(vitrel::Framework* render) {
  auto* scene = dynamic_cast<maco::MapCoreScene*>(render->GetSceneManager()->FindScene(2).Get());
  auto* source = scene != nullptr ? dynamic_cast<maco::RoadSource*>(scene->GetSource()) : nullptr;
  maco::GridTable* traffic = source != nullptr ? source->GetTrafficKeyGroup() : nullptr;
  if (traffic == nullptr) return 0;
  size_t fresh = 0;
  traffic->FindIf([&fresh](vitrel::ResourceNode* grid) {
    auto* tmc = dynamic_cast<TMCGrid*>(grid);
    if (tmc != nullptr && tmc->GetStamp() != 0 && !tmc->IsDataExpired()) ++fresh;
    return false;
  });
  return fresh;
}

// How often the server was asked for each traffic tile (by target).
std::map<std::string, size_t> TrafficRequests(host_network::LoopbackTileServer& server) {
  const std::string type = "tileType=" + std::to_string(static_cast<int>(bmd::kDataTypeTraffic));
  std::map<std::string, size_t> counts;
  for (const host_network::LoopbackRequest& request : server.requests()) {
    const size_t at = request.target.find(type);
    if (at == std::string::npos) continue;
    const size_t end = at + type.size();
    if (end == request.target.size() || request.target[end] < '0' || request.target[end] > '9') {
      ++counts[request.target];
    }
  }
  return counts;
}

// Whether a tile asked for in `before` was asked for again since.
bool AskedAgain(const std::map<std::string, size_t>& before, const std::map<std::string, size_t>& now) {
  for (const auto& entry : before) {
    auto found = now.find(entry.first);
    if (found != now.end() && found->second > entry.second) return true;
  }
  return false;
}

// A forced traffic refresh (the view state of map-state type 39): the
// state machine's reaction has the engine's traffic service expire the
// traffic tiles the road scene holds, the request is answered at once
// (the state reads false again) and the next frames ask the server for
// those tiles again.
TEST_F(CityOverlaysTest, AForcedTrafficRefreshAsksTheServerForTheTrafficTilesAgain) {
  ASSERT_TRUE(Open(cityview::kViewZoom)) << view_.error();
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  TurnOn({maco::kBoolStateShowTraffic}, {vitrel::kBoolStateTraffic});
  ASSERT_TRUE(view_.view()->GetViewControlers()->GetStateMachineController()->RegisterObservers());
  view_.Frame(true);
  const auto end = std::chrono::steady_clock::now() + kOverlayBound;
  while (FreshTrafficGrids(view_.render()) == 0 && std::chrono::steady_clock::now() < end) {
    view_.Frame(false);
    view_.DrawFrame();
    std::this_thread::sleep_for(kOverlayPause);
  }
  ASSERT_GT(FreshTrafficGrids(view_.render()), 0u) << "no traffic tile arrived";
  const std::map<std::string, size_t> before = TrafficRequests(view_.server());
  ASSERT_FALSE(before.empty());

  view_.states()->SetBool(vitrel::kBoolStateTrafficRefresh, true);
  EXPECT_FALSE(view_.states()->GetBool(vitrel::kBoolStateTrafficRefresh));
  EXPECT_EQ(0u, FreshTrafficGrids(view_.render()));
  while (!AskedAgain(before, TrafficRequests(view_.server())) && std::chrono::steady_clock::now() < end) {
    view_.Frame(false);
    view_.DrawFrame();
    std::this_thread::sleep_for(kOverlayPause);
  }
  EXPECT_TRUE(AskedAgain(before, TrafficRequests(view_.server()))) << "the expired traffic tiles were not asked again";
}

// The subway shown (show option 102, the profile's state 27 on): the
// subway scene loads the city's subway tiles and draws the line in the
// style's subway colour along its whole course.
TEST_F(CityOverlaysTest, TheShownSubwayLineIsDrawnInItsStyleColourAlongItsCourse) {
  ASSERT_TRUE(Open(cityview::kViewZoom)) << view_.error();
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  ASSERT_TRUE(view_.states()->GetBool(vitrel::kBoolStateRouteContent)) << "the default profile sets state 27";
  TurnOn({maco::kBoolStateShowOption102}, {});
  view_.Frame(true);

  const bmd::FixtureCity city(cityview::kCitySeed);
  const std::vector<bmd::FixtureCity::Point>& line = city.subway().line;
  ASSERT_GE(line.size(), 2u);
  // Points every sixteenth of every leg of the line (its ends left out).
  std::vector<Probe> probes;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    for (int64_t step = 1; step < kSubwayLegSteps; ++step) {
      const bmd::FixtureCity::Point at{line[i].x + (line[i + 1].x - line[i].x) * step / kSubwayLegSteps,
                                       line[i].y + (line[i + 1].y - line[i].y) * step / kSubwayLegSteps};
      Probe probe{};
      ASSERT_TRUE(WorldOf(at, &probe.world));
      probe.colour = kSubwayLineColour;
      probes.push_back(probe);
    }
  }
  std::string report;
  EXPECT_TRUE(DrawUntilShown(
      "subway", [&probes] { return probes; }, &report))
      << report;
}

// At zoom 17 the road scene's arrow layer places arrows along the one-way
// road lines of the visible road tiles and its layout node draws them with
// the view's arrow texture: the centre of every arrow on the surface shows
// the arrow's colour (the streets' casing colour in the default style),
// not the road's fill. The view looks at the one-way avenue nearest to the
// city's centre (the centre itself shows two-way main roads only). The
// arrows come only once the road tiles of zoom 17 have arrived and been
// expanded at that zoom, frames after the view opened there.
TEST_F(CityOverlaysTest, RoadArrowsAreDrawnOnTheRoadsAtZoom17) {
  ASSERT_TRUE(Open(kArrowViewZoom)) << view_.error();
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, kArrowViewZoom);
  const bmd::FixtureCity city(cityview::kCitySeed);
  const int64_t span = int64_t{1} << (bmd::kWorldLevelBits - bmd::kCityLevel);
  const bmd::FixtureCity::Point centre{int64_t{bmd::kCityColumn14} * span + span / 2,
                                       int64_t{bmd::kCityRow14} * span + span / 2};
  const bmd::FixtureCity::Road* avenue = nullptr;
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    if (road.direction == bmd::kRoadBothWays || road.points.front().x != road.points.back().x) continue;
    if (avenue == nullptr || llabs(road.points[0].x - centre.x) < llabs(avenue->points[0].x - centre.x)) {
      avenue = &road;
    }
  }
  ASSERT_NE(avenue, nullptr);
  vitrel::Vector3d from;
  vitrel::Vector3d to;
  ASSERT_TRUE(WorldOf(centre, &from));
  ASSERT_TRUE(WorldOf({avenue->points[0].x, centre.y}, &to));
  view_.PanBy(to.x - from.x);
  TurnOn({vitrel::kBoolStateShowRoadArrow}, {vitrel::kBoolStateRoadArrow});
  view_.Frame(true);

  auto* scene = dynamic_cast<maco::RoadScene*>(view_.render()->GetSceneManager()->FindScene(kRoadSceneId).Get());
  ASSERT_NE(scene, nullptr);
  maco::RoadArrowLayer* layer = nullptr;
  for (uint32_t i = 0; i < scene->GetLayerCount() && layer == nullptr; ++i) {
    layer = dynamic_cast<maco::RoadArrowLayer*>(scene->LayerAt(i));
  }
  ASSERT_NE(layer, nullptr) << "the road scene of the built-in document has its arrow layer";
  maco::RoadArrowManager* manager = layer->GetManager();

  // The arrows the manager placed so far, each at its quad's centre, in
  // its row's first colour; every row of the city's roads has the casing
  // colour of its style.
  uint32_t main_rows = 0;
  auto arrows = [manager, &main_rows] {
    std::vector<Probe> probes;
    main_rows = 0;
    for (size_t row = 0; row < manager->RowCount(); ++row) {
      const uint32_t colour = Rgb(manager->FirstColors()[row]);
      if (colour == kMainRoadCasing) ++main_rows;
      for (const maco::ArrowRecord& record : manager->Row(row)) {
        if (record.point_count < 2) continue;
        Probe probe{};
        probe.world = vitrel::Vector3d(static_cast<int64_t>(record.origin[0]) + record.points[1][0],
                                       static_cast<int64_t>(record.origin[1]) + record.points[1][1], 0.0);
        probe.colour = colour;
        probes.push_back(probe);
      }
    }
    return probes;
  };
  std::string report;
  EXPECT_TRUE(DrawUntilShown("arrows", arrows, &report)) << report;
  EXPECT_GT(main_rows, 0u) << "the streets' arrows take the casing colour";
  EXPECT_NE(kMainRoadCasing, kMainRoadFill);
}

}  // namespace
}  // namespace city_overlays
