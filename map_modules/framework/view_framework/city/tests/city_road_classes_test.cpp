// Roads of every road class drawn from road tiles by a map view through its
// real path: the loopback tile server serves road tiles (data type 2) that
// hold one short road of each road class 0 to 11 in the middle of the
// fixture city, each class in a line style of its own colour; the road plugin loads,
// expands and lays them out, and the view's render pipeline draws them into
// a 512 x 512 headless surface. The base-map tiles of the city stay as they
// are (the roads lie inside the street grid's cells, away from its streets
// and its river), so the road colours can only come from the road tiles.
//
// The view's road line styles are replaced by a style table of the test
// that knows the twelve classes' styles; the read-back pixel at the middle
// of every road the road layers draw must show its class's fill colour. A
// road's class is its tile's class byte: with traffic shown the layers draw
// every class but 9 (no layer draws it) and 11 (only the plain road layer,
// which is off while traffic shows), whose roads must not show.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_road_classes {
namespace {

using cityview::CityView;

constexpr int32_t kClassesSide = 512;
// The view's zoom: the rows of class roads, three cells high, fit the surface.
constexpr float kClassesZoom = 15.0f;
constexpr auto kClassesBound = std::chrono::seconds(240);
constexpr auto kClassesPause = std::chrono::milliseconds(1);
// A drawn pixel has its road's fill colour within this much per channel.
constexpr int kClassesTolerance = 6;
// The road classes a road tile's roads carry: 0 to 11.
constexpr int kRoadClasses = 12;
// Style ids of the classes' line styles: this plus the class.
constexpr uint32_t kFirstClassStyle = 600;
// The styles' widths in the style file's pixels (fill, stroke on each side)
// and their line records as the view builds them (tenths of a pixel on
// each side; line kind 2, a strip, laid out by the line effect 500).
constexpr float kClassRoadWidth = 6.0f;
constexpr float kClassRoadStroke = 1.0f;
constexpr float kLineWidthUnits = 5.0f;
constexpr int32_t kLineEffectType = 500;
constexpr uint8_t kStripLineKind = 2;
constexpr int32_t kLineCategory = 1;
constexpr uint32_t kCasingColour = 0xFF404040u;
// The fill colour of each class: none of them near the land, the park, the
// water or the city's streets.
constexpr uint32_t kClassColours[kRoadClasses] = {0xFFE6194Bu, 0xFF3CB44Bu, 0xFFFFE119u, 0xFF4363D8u,
                                                  0xFFF58231u, 0xFF911EB4u, 0xFF46F0F0u, 0xFFF032E6u,
                                                  0xFFBCF60Cu, 0xFF008080u, 0xFF9A6324u, 0xFF800000u};
// Where the roads lie: in the street grid's cells 7 and 8 of rows 6 to 8,
// north of the river, around the view's centre (the city's centre, the
// corner of cells 7 and 8), two to a cell across its middle, clear of the
// streets on the cells' edges and of each other.
constexpr int64_t kCityCell = 1024;
constexpr int kFirstColumn = 7;
constexpr int kFirstRow = 6;
constexpr int kRoadsPerCell = 2;
constexpr int kRoadsPerRow = 4;
constexpr int64_t kRoadInset = 128;
constexpr int64_t kRoadLength = kCityCell / kRoadsPerCell - 2 * kRoadInset;
constexpr uint16_t kRoadWidthDm = 90;
constexpr int32_t kStyleMinLevel = 10;
constexpr int32_t kStyleMaxLevel = 20;

// Whether the road layers draw a road of `road_class` while traffic shows.
bool DrawnWithTraffic(int road_class) { return road_class != 9 && road_class != 11; }

// One road of the test's road tiles in the city's world units.
struct ClassRoad {
  int road_class;
  bmd::FixtureCity::Point from;
  bmd::FixtureCity::Point to;
};

std::vector<ClassRoad> ClassRoads() {
  const int64_t ox = int64_t{bmd::kCityColumn14} << (bmd::kWorldLevelBits - bmd::kCityLevel);
  const int64_t oy = int64_t{bmd::kCityRow14} << (bmd::kWorldLevelBits - bmd::kCityLevel);
  std::vector<ClassRoad> roads;
  for (int c = 0; c < kRoadClasses; ++c) {
    const int slot = c % kRoadsPerRow;
    const int64_t x = ox + (kFirstColumn + slot / kRoadsPerCell) * kCityCell +
                      (slot % kRoadsPerCell) * (kCityCell / kRoadsPerCell) + kRoadInset;
    const int64_t y = oy + (kFirstRow + c / kRoadsPerRow) * kCityCell + kCityCell / 2;
    roads.push_back({c, {x, y}, {x + kRoadLength, y}});
  }
  return roads;
}

// The road tiles of the city's keys holding the roads that touch them (the
// tile server's set; `seed` names the city whose tiles are cut).
bool MakeClassRoadTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles) {
  tiles->clear();
  const std::vector<ClassRoad> roads = ClassRoads();
  for (const bmd::FixtureTileId& id : bmd::FixtureCity(seed).Tiles()) {
    const int64_t span = int64_t{1} << (bmd::kWorldLevelBits - id.level);
    const int64_t ox = int64_t{id.column} * span;
    const int64_t oy = int64_t{id.row} * span;
    auto local = [span](int64_t world, int64_t origin) {
      return static_cast<int32_t>((world - origin) * bmd::kTileExtent / span);
    };
    bmd::TileData tile;
    uint32_t feature = 1;
    for (const ClassRoad& road : roads) {
      if (road.to.x < ox || road.from.x >= ox + span || road.from.y < oy || road.from.y >= oy + span) continue;
      bmd::StyleGroup<bmd::LineData> group;
      const uint32_t style = kFirstClassStyle + static_cast<uint32_t>(road.road_class);
      group.style.word0 = style;
      group.style.word1 = style;
      group.style.level = static_cast<uint8_t>(kStyleMinLevel);
      group.style.min_level = static_cast<float>(kStyleMinLevel);
      group.style.max_level = static_cast<float>(kStyleMaxLevel);
      group.style.style_id = style;
      bmd::LineData line;
      line.f.id = feature++;
      line.f.road_class = static_cast<uint8_t>(road.road_class);
      line.f.width_dm = kRoadWidthDm;
      bmd::Coord a;
      a.x = local(road.from.x, ox);
      a.y = local(road.from.y, oy);
      bmd::Coord b;
      b.x = local(road.to.x, ox);
      b.y = local(road.to.y, oy);
      line.points = {a, b};
      group.features.push_back(line);
      tile.lines.push_back(group);
    }
    bmd::TileResponse response;
    response.blobs.resize(1);
    bmd::TileBlob& blob = response.blobs[0];
    blob.key = id.key;
    blob.data_type = bmd::kDataTypeRoad;
    blob.version = bmd::kDataVersion;
    if (!bmd::EncodeTile(tile, &blob.main) || !bmd::EncodeResponse(response, &(*tiles)[id.key])) {
      tiles->clear();
      return false;
    }
  }
  return true;
}

// One line record at every level.
class ClassStyleTable : public maco::LayoutStyleTable {
 public:
  explicit ClassStyleTable(const maco::LayoutStyleRecord& record) : record_(record) {}
  const maco::LayoutStyleRecord* GetRecord(int32_t) const override { return &record_; }
  const maco::LayoutStyleRecord* GetModeRecord(int32_t level, int32_t, int32_t) const override {
    return GetRecord(level);
  }

 private:
  maco::LayoutStyleRecord record_;
};

// The style table of the test: the line style of each class by style id,
// as the view builds its line records from a style file.
class ClassRoadStyles : public maco::RoadLineStyleLookup {
 public:
  ClassRoadStyles() {
    for (int c = 0; c < kRoadClasses; ++c) {
      maco::LayoutStyleRecord record;
      record.effect_type = kLineEffectType;
      record.style_kind = maco::kStyleKindLine;
      record.line_kinds[0] = kStripLineKind;
      record.line_category = kLineCategory;
      record.width = kLineWidthUnits * kClassRoadWidth;
      record.second_width = kLineWidthUnits * (kClassRoadWidth + 2 * kClassRoadStroke);
      record.fill_color = kClassColours[c];
      record.casing_color = kCasingColour;
      tables_[kFirstClassStyle + static_cast<uint32_t>(c)] = vitrel::MakeSmart<ClassStyleTable>(record);
    }
  }
  bool FindLineStyle(uint32_t, uint32_t, maco::RoadExpandStyle*) override { return false; }
  bool FindRoadStyle(const maco::BmdRoadRecord& road, maco::RoadExpandStyle* style) override {
    if (road.style == nullptr) return false;
    auto at = tables_.find(road.style->style_id);
    if (at == tables_.end()) return false;
    style->styleId = static_cast<int32_t>(at->first);
    style->table = at->second;
    style->record = at->second->GetRecord(0);
    return true;
  }

 private:
  std::map<uint32_t, vitrel::SmartPtr<ClassStyleTable>> tables_;
};

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }

bool SameColour(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kClassesTolerance) {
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

class CityRoadClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.Open(kClassesSide, kClassesSide, 2, true)) << view_.error();
    // The road tiles of the test instead of the city's, and its style
    // table instead of the view's road line styles; no road tile has been
    // asked for yet.
    host_network::LoopbackTileSet roads;
    ASSERT_TRUE(cityview::MakeViewTileSet(cityview::kCitySeed, view_.anchor(), &roads, &MakeClassRoadTileSet, true));
    ASSERT_FALSE(roads.empty());
    view_.server().setTileSet(static_cast<int>(bmd::kDataTypeRoad), std::move(roads));
    vitrel::ServiceTable services(view_.render());
    services.Remove(maco::kRoadLineStyleLookupService);
    styles_ = vitrel::MakeSmart<ClassRoadStyles>();
    ASSERT_TRUE(services.Add(maco::kRoadLineStyleLookupService, styles_.Get()));
  }
  void TearDown() override { view_.Close(); }

  // The screen pixel of a city point; false when it is off the surface.
  bool ScreenOf(const bmd::FixtureCity::Point& point, int32_t* x, int32_t* y) {
    vitrel::Vector3d world;
    vitrel::Vector3f screen;
    if (!cityview::CityPointInView(view_.anchor(), static_cast<double>(point.x), static_cast<double>(point.y),
                                   &world) ||
        !view_.camera()->worldToScreen(world, screen)) {
      return false;
    }
    *x = static_cast<int32_t>(screen.x);
    *y = static_cast<int32_t>(screen.y);
    return *x >= 0 && *y >= 0 && *x < kClassesSide && *y < kClassesSide;
  }

  CityView view_;
  vitrel::SmartPtr<ClassRoadStyles> styles_;
};

// Straight down over the class roads: the middle of the road
// of every drawn class shows that class's fill colour once the road tiles are
// drawn (within a generous bound; on failure the last frame is written to
// the build tree as road_classes.png).
TEST_F(CityRoadClassesTest, ARoadOfEveryDrawnClassIsDrawnFromTheRoadTilesInItsStyleColour) {
  // Straight down over the middle of the class roads (three cells of rows),
  // far enough out to show them all.
  const std::vector<ClassRoad> roads = ClassRoads();
  double lo_x = roads.front().from.x, hi_x = lo_x, lo_y = roads.front().from.y, hi_y = lo_y;
  for (const ClassRoad& road : roads) {
    lo_x = std::min(lo_x, static_cast<double>(road.from.x));
    hi_x = std::max(hi_x, static_cast<double>(road.to.x));
    lo_y = std::min(lo_y, static_cast<double>(road.from.y));
    hi_y = std::max(hi_y, static_cast<double>(road.from.y));
  }
  ASSERT_TRUE(view_.LookAtCity((lo_x + hi_x) / 2, (lo_y + hi_y) / 2, kClassesZoom));
  view_.Frame(true);

  const auto end = std::chrono::steady_clock::now() + kClassesBound;
  std::vector<uint8_t> image;
  std::string report;
  bool all = false;
  while (!all && std::chrono::steady_clock::now() < end) {
    view_.Frame(false);
    view_.DrawFrame();
    image = view_.ReadSurface();
    if (image.size() != static_cast<size_t>(kClassesSide) * kClassesSide * 4) continue;
    all = true;
    report.clear();
    for (const ClassRoad& road : roads) {
      int32_t x = 0;
      int32_t y = 0;
      const bmd::FixtureCity::Point middle{(road.from.x + road.to.x) / 2, road.from.y};
      ASSERT_TRUE(ScreenOf(middle, &x, &y)) << "class " << road.road_class << " is off the surface";
      const size_t at = (static_cast<size_t>(y) * kClassesSide + static_cast<size_t>(x)) * 4;
      const uint32_t drawn = (uint32_t{image[at]} << 16) | (uint32_t{image[at + 1]} << 8) | image[at + 2];
      if (!DrawnWithTraffic(road.road_class)) continue;
      if (!SameColour(drawn, Rgb(kClassColours[road.road_class]))) {
        all = false;
        report += " class " + std::to_string(road.road_class) + " at (" + std::to_string(x) + "," + std::to_string(y) +
                  ") " + Hex(drawn) + " not " + Hex(Rgb(kClassColours[road.road_class])) + ";";
      }
    }
    if (!all) std::this_thread::sleep_for(kClassesPause);
  }
  if (!all && !image.empty()) {
    const std::string path = std::string(VIEW_TEST_OUTPUT_DIR) + "/road_classes.png";
    devkit::WritePngRgba(path.c_str(), image.data(), kClassesSide, kClassesSide, kClassesSide * 4,
                         devkit::PngRowOrder::kTopDown);
  }
  EXPECT_TRUE(all) << report;
  // The classes the layers do not draw while traffic shows stay off the map.
  ASSERT_EQ(image.size(), static_cast<size_t>(kClassesSide) * kClassesSide * 4);
  for (const ClassRoad& road : roads) {
    if (DrawnWithTraffic(road.road_class)) continue;
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(ScreenOf({(road.from.x + road.to.x) / 2, road.from.y}, &x, &y));
    const size_t at = (static_cast<size_t>(y) * kClassesSide + static_cast<size_t>(x)) * 4;
    const uint32_t drawn = (uint32_t{image[at]} << 16) | (uint32_t{image[at + 1]} << 8) | image[at + 2];
    EXPECT_FALSE(SameColour(drawn, Rgb(kClassColours[road.road_class]))) << "class " << road.road_class << " drawn";
  }
}

}  // namespace
}  // namespace city_road_classes
