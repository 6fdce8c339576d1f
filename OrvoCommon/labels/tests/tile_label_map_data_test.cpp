#include "OrvoCommon/labels/tile_label_map_data.h"

#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OrvoCommon/labels/tests/label_list_support.h"
#include "OrvoCommon/style/style_rule_cards.h"
#include "app/geo_conversions.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/tile/tile_constants.h"
#include "qtk/tile_math.h"

namespace orvo_common {
namespace {

constexpr uint64_t kPoiCitySeed = 23;
// The fixture city's POI tiles show every POI from this level on.
constexpr int kPoiTileLevel = 16;

// Serves the blobs the test sets and notes the requests and releases.
class FakeBlobReader : public TileLabelBlobReader {
 public:
  bool getMapDataBlobs(const veld::DataQueryParam& query, std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    queries.push_back(query);
    if (!answer) return false;
    *blobs = served;
    return true;
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    ++releases;
    blobs->clear();
  }
  std::vector<veld::DataQueryParam> queries;
  std::vector<veld::mapdata::MapDataBlob> served;
  bool answer = true;
  int releases = 0;
};

// The data engine's tile reads: per data kind a read state and items, each
// a tile blob or a label list; notes every read.
class FakeTileReader : public TileLabelTileReader {
 public:
  struct Item {
    std::string bytes;
    const TileLabelListData* list = nullptr;
    uint8_t flag = 0;
  };
  struct Answer {
    int32_t state = veld::kTileDataFlagNothing;
    std::vector<Item> items;
  };
  struct Call {
    uint32_t tileId;
    int32_t kind;
    bool withSearch;
    int32_t mode;
  };
  int32_t readTile(uint32_t tileId, int32_t kind, bool withSearch, veld::TileDataSet* set, int32_t mode) override {
    calls.push_back({tileId, kind, withSearch, mode});
    auto found = answers.find(kind);
    if (found == answers.end()) return veld::kTileDataFlagNothing;
    set->resize(static_cast<uint32_t>(found->second.items.size()));
    for (size_t i = 0; i < found->second.items.size(); ++i) {
      Item& item = found->second.items[i];
      veld::TileData* data = set->getTileData(static_cast<uint32_t>(i));
      // The test owns the bytes.
      data->setReleaseCallback([](void*, int32_t) {});
      if (item.list != nullptr) {
        data->setData(const_cast<TileLabelListData*>(item.list), 16);
      } else {
        data->setData(item.bytes.empty() ? nullptr : &item.bytes[0], static_cast<int32_t>(item.bytes.size()));
      }
      data->setFlag(item.flag);
    }
    return found->second.state;
  }
  const TileLabelListData* labelListOf(const veld::TileData& item) override {
    for (const auto& answer : answers) {
      for (const Item& candidate : answer.second.items) {
        if (candidate.list != nullptr && candidate.list == item.getData()) return candidate.list;
      }
    }
    return nullptr;
  }
  std::map<int32_t, Answer> answers;
  std::vector<Call> calls;
};

veld::mapdata::MapDataBlob BlobOf(const bmd::TileBlob& tile, int32_t status) {
  veld::mapdata::MapDataBlob blob;
  blob.key = tile.key;
  blob.status = status;
  blob.data = reinterpret_cast<const uint8_t*>(tile.main.data());
  blob.size = static_cast<uint32_t>(tile.main.size());
  blob.extraData = reinterpret_cast<const uint8_t*>(tile.names.data());
  blob.extraSize = static_cast<uint32_t>(tile.names.size());
  return blob;
}

// A POI tile of the fixture city with at least two POIs, and its POIs.
struct CityTile {
  bmd::FixtureTileId id;
  std::vector<const bmd::FixtureCity::Poi*> pois;
};

bool FindCityTile(const bmd::FixtureCity& city, CityTile* out) {
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    if (id.level != kPoiTileLevel) continue;
    const int64_t span = int64_t{1} << (bmd::kWorldLevelBits - kPoiTileLevel);
    CityTile tile;
    tile.id = id;
    for (const bmd::FixtureCity::Poi& poi : city.pois()) {
      if (poi.at.x / span == id.column && poi.at.y / span == id.row) tile.pois.push_back(&poi);
    }
    if (tile.pois.size() >= 2) {
      *out = tile;
      return true;
    }
  }
  return false;
}

// The request a tile's label read makes.
TEST(TileLabelMapDataTest, TheLabelRequestAsksForTheTilesLabelDataInTheLabelLanguage) {
  auto reader = std::make_shared<FakeBlobReader>();
  reader->answer = false;
  TileLabelMapData data(nullptr, reader, nullptr);
  TileLabelCollector collector(qtk::MakeGridKey(kPoiTileLevel, 3, 4), styleRuleFile(), nullptr);
  const qtk::GridKey key = qtk::MakeGridKey(kPoiTileLevel, 3, 4);
  EXPECT_FALSE(data.readTileLabels(key, 14.9f, &collector));
  ASSERT_EQ(1u, reader->queries.size());
  const veld::DataQueryParam& query = reader->queries[0];
  EXPECT_EQ(veld::mapdata::kDataQueryTileLabels, query.dataType);
  EXPECT_EQ(kTileLabelQueryPriority, query.priority);
  EXPECT_EQ(std::vector<uint64_t>{key}, query.datakeys);
  EXPECT_EQ(kTileLabelLanguage, query.extI18n);
  EXPECT_EQ(0, query.extra.levelHint);
  EXPECT_EQ(0, query.extra.reservedWord);
  EXPECT_EQ(14.0f, query.extra.zoom);
  EXPECT_FALSE(query.completion);
  // A refused read hands nothing back.
  EXPECT_EQ(0, reader->releases);
}

// The fixture city's POI tile: every POI of the tile is a label under its
// own name, at its place (east is larger x, north smaller y); the blobs go
// back to the service.
TEST(TileLabelMapDataTest, APoiTileGivesALabelPerPoiAtItsPlace) {
  bmd::FixtureCity city(kPoiCitySeed);
  CityTile tile;
  ASSERT_TRUE(FindCityTile(city, &tile));
  bmd::TileBlob blob;
  ASSERT_TRUE(city.MakePoiBlob(tile.id, &blob));
  auto reader = std::make_shared<FakeBlobReader>();
  reader->served.push_back(BlobOf(blob, veld::mapdata::kBlobStatusCurrent));
  TileLabelMapData data(nullptr, reader, nullptr);
  TileLabelCollector collector(tile.id.key, styleRuleFile(), nullptr);
  ASSERT_TRUE(data.readTileLabels(tile.id.key, 15.0f, &collector));
  EXPECT_EQ(1, reader->releases);

  std::map<std::string, const TileLabel*> byName;
  for (const TileLabelPtr& label : collector.labels()) byName[label->name] = label.get();
  for (const bmd::FixtureCity::Poi* poi : tile.pois) {
    SCOPED_TRACE(poi->name_en);
    auto found = byName.find(poi->name_en);
    ASSERT_NE(byName.end(), found);
    EXPECT_NE(0, found->second->poiId);
  }
  const bmd::FixtureCity::Poi* a = tile.pois[0];
  const bmd::FixtureCity::Poi* b = tile.pois[1];
  const TileLabel* la = byName[a->name_en];
  const TileLabel* lb = byName[b->name_en];
  if (a->at.x != b->at.x) EXPECT_EQ(a->at.x < b->at.x, la->x < lb->x);
  if (a->at.y != b->at.y) EXPECT_EQ(a->at.y < b->at.y, la->y < lb->y);
}

// The city's POI tiles served in the longitude/latitude grid (the city tile
// stretched over the anchor tile, each axis by its own span): at every
// level each label lies where the fixture's stretch puts its POI, inside
// the label's own tile, east and north alike.
TEST(TileLabelMapDataTest, LonLatPoiTilesPlaceTheirLabelsOnTheirPoisAtEveryLevel) {
  const bmd::FixtureCity city(kPoiCitySeed);
  std::map<uint64_t, std::string> envelopes;
  bmd::LonLatSetOptions levels;
  levels.maxLevel = bmd::kFixtureMaxLevel - (bmd::kCityLevel - bmd::kLonLatAnchorLevel);
  ASSERT_TRUE(
      bmd::MakeLonLatTileSet(kPoiCitySeed, bmd::CityLonLatAnchor(), bmd::MakeFixturePoiTileSet, &envelopes, levels));
  const bmd::LonLatExtent extent = bmd::CityLonLatExtent();
  const double citySpan = std::ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  std::map<std::string, orvo_app::P20Point> places;
  for (const bmd::FixtureCity::Poi& poi : city.pois()) {
    const double fx = (static_cast<double>(poi.at.x) - bmd::kCityColumn14 * citySpan) / citySpan;
    const double fy = (static_cast<double>(poi.at.y) - bmd::kCityRow14 * citySpan) / citySpan;
    places[poi.name_en] = orvo_app::LonLatToP20(extent.north - fy * (extent.north - extent.south),
                                                extent.west + fx * (extent.east - extent.west));
  }
  for (const int level : {bmd::kLonLatAnchorLevel, bmd::kLonLatFinestLevel, levels.maxLevel}) {
    SCOPED_TRACE(level);
    // Two points of the tile a side (world units).
    const double tolerance = 2.0 * std::ldexp(1.0, bmd::kWorldLevelBits - level) / bmd::kTileExtent;
    size_t checked = 0;
    for (const auto& envelope : envelopes) {
      if (qtk::GridKeyLevel(envelope.first) != level) continue;
      bmd::TileResponse response;
      ASSERT_TRUE(bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(envelope.second.data()), envelope.second.size(),
                                      &response));
      const qtk::GridKey key = envelope.first & qtk::kBareGridKeyMask;
      const qtk::geo::GeoBounds tile = qtk::geo::TileBounds(qtk::GridKeyRawX(key), qtk::GridKeyY(key), level);
      const orvo_app::P20Point northWest = orvo_app::LonLatToP20(tile.north, tile.west);
      const orvo_app::P20Point southEast = orvo_app::LonLatToP20(tile.south, tile.east);
      for (const bmd::TileBlob& blob : response.blobs) {
        TileLabelCollector collector(key, styleRuleFile(), nullptr);
        ASSERT_TRUE(collectTileBlobLabels(reinterpret_cast<const uint8_t*>(blob.main.data()), blob.main.size(),
                                          reinterpret_cast<const uint8_t*>(blob.names.data()), blob.names.size(),
                                          &collector));
        for (const TileLabelPtr& label : collector.labels()) {
          SCOPED_TRACE(label->name);
          // Named places of areas and lines are no POIs.
          auto place = places.find(label->name);
          if (place == places.end()) continue;
          EXPECT_NEAR(place->second.x, label->x, tolerance);
          EXPECT_NEAR(place->second.y, label->y, tolerance);
          EXPECT_GE(label->x, northWest.x - tolerance);
          EXPECT_LE(label->x, southEast.x + tolerance);
          EXPECT_GE(label->y, northWest.y - tolerance);
          EXPECT_LE(label->y, southEast.y + tolerance);
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 0u);
  }
}

// What counts as read: a present blob (even one that does not parse: its
// bytes will not change by reading again); a missing blob or none is not.
TEST(TileLabelMapDataTest, OnlyPresentBlobsCountAsRead) {
  static const uint8_t kGarbage[] = {'B', 'M', 0x01, 0x02, 0x03};
  struct Case {
    const char* name;
    int32_t status;
    const uint8_t* data;
    uint32_t size;
    bool read;
  };
  const Case cases[] = {
      {"missing", veld::mapdata::kBlobStatusMissing, kGarbage, sizeof kGarbage, false},
      {"empty", veld::mapdata::kBlobStatusCurrent, kGarbage, 0, false},
      {"broken", veld::mapdata::kBlobStatusRefreshing, kGarbage, sizeof kGarbage, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = std::make_shared<FakeBlobReader>();
    veld::mapdata::MapDataBlob blob;
    blob.status = c.status;
    blob.data = c.data;
    blob.size = c.size;
    reader->served.push_back(blob);
    TileLabelMapData data(nullptr, reader, nullptr);
    TileLabelCollector collector(qtk::MakeGridKey(kPoiTileLevel, 1, 1), styleRuleFile(), nullptr);
    EXPECT_EQ(c.read, data.readTileLabels(qtk::MakeGridKey(kPoiTileLevel, 1, 1), 15.0f, &collector));
    EXPECT_TRUE(collector.labels().empty());
    EXPECT_EQ(1, reader->releases);
  }
}

// The data engine's reads come first: at level 15 the label lists of kind 4
// (completed by the tile blobs of kind 1), else or when they give nothing
// the tile blobs of kind 5 (a flagged item skips its 20-byte prefix), and
// only a tile these gave no labels is asked of the map-data service. An
// incomplete or updating read gives up on the tile for now.
TEST(TileLabelMapDataTest, TheDataEnginesReadsComeBeforeTheService) {
  bmd::FixtureCity city(kPoiCitySeed);
  CityTile tile;
  ASSERT_TRUE(FindCityTile(city, &tile));
  bmd::TileBlob blob;
  ASSERT_TRUE(city.MakePoiBlob(tile.id, &blob));
  std::set<std::string> cityNames;
  for (const bmd::FixtureCity::Poi* poi : tile.pois) cityNames.insert(poi->name_en);
  const std::string prefixed = std::string(kTileLabelItemPrefixBytes, '\x7f') + blob.main;

  TileLabelListGroup group;
  group.mainKey = 120;
  group.subKey = 3;
  group.precision = kTileBlobPrecision;
  group.items.resize(1);
  group.items[0].name = "Listed";
  const TileLabelListData list = LabelListOf({&group});

  using Answer = FakeTileReader::Answer;
  using Item = FakeTileReader::Item;
  const Answer listed{veld::kTileDataFlagValid, {Item{"", &list, 0}}};
  const Answer flaggedList{veld::kTileDataFlagValid, {Item{"", &list, 1}}};
  const Answer cityBlob{veld::kTileDataFlagValid, {Item{blob.main, nullptr, 0}}};
  const Answer cityPrefixed{veld::kTileDataFlagValid, {Item{prefixed, nullptr, 1}, Item{"", nullptr, 0}}};
  const Answer incomplete{veld::kTileDataFlagIncomplete, {}};
  const Answer updating{veld::kTileDataFlagUpdating, {}};
  std::set<std::string> both = cityNames;
  both.insert("Listed");

  struct Case {
    const char* name;
    int level;
    std::map<int32_t, Answer> answers;
    std::vector<int32_t> kinds;  // read in this order
    bool serviceAsked;
    bool read;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"lists and blobs", 15, {{4, listed}, {1, cityBlob}}, {4, 1}, false, true, both},
      {"lists alone", 15, {{4, listed}}, {4, 1}, false, true, {"Listed"}},
      {"lists, blobs incomplete", 15, {{4, listed}, {1, incomplete}}, {4, 1}, false, false, {"Listed"}},
      {"lists incomplete", 15, {{4, incomplete}, {5, cityBlob}}, {4}, false, false, {}},
      {"flagged list", 15, {{4, flaggedList}, {5, cityPrefixed}}, {4, 5}, false, true, cityNames},
      {"no lists", 15, {{5, cityPrefixed}}, {4, 5}, false, true, cityNames},
      {"other level", 16, {{4, listed}, {5, cityBlob}}, {5}, false, true, cityNames},
      {"updating", 16, {{5, updating}}, {5}, false, false, {}},
      {"nothing", 16, {}, {5}, true, true, cityNames},
      // A flagged item no longer than its prefix holds nothing.
      {"short prefixed",
       16,
       {{5, {veld::kTileDataFlagValid, {Item{"0123456789", nullptr, 1}}}}},
       {5},
       true,
       true,
       cityNames},
      {"blobs without labels",
       16,
       {{5, {veld::kTileDataFlagValid, {Item{"junk", nullptr, 0}}}}},
       {5},
       true,
       true,
       cityNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tiles = std::make_shared<FakeTileReader>();
    tiles->answers = c.answers;
    auto reader = std::make_shared<FakeBlobReader>();
    reader->served.push_back(BlobOf(blob, veld::mapdata::kBlobStatusCurrent));
    TileLabelMapData data(tiles, reader, nullptr);
    const qtk::GridKey key = qtk::MakeGridKey(c.level, 300, 200);
    TileLabelCollector collector(key, styleRuleFile(), nullptr);
    EXPECT_EQ(c.read, data.readTileLabels(key, 15.0f, &collector));
    std::vector<int32_t> kinds;
    for (const FakeTileReader::Call& call : tiles->calls) {
      kinds.push_back(call.kind);
      EXPECT_EQ(::mortonTileId(300, 200, c.level), call.tileId);
      const bool lists = call.kind == kTileLabelListKind;
      EXPECT_EQ(call.kind != kTileLabelOtherBlobKind, call.withSearch) << call.kind;
      EXPECT_EQ(lists || call.kind == kTileLabelBlobKind ? kTileLabelFilesMode : kTileLabelMemoryThenFilesMode,
                call.mode)
          << call.kind;
    }
    EXPECT_EQ(c.kinds, kinds);
    EXPECT_EQ(c.serviceAsked ? 1u : 0u, reader->queries.size());
    std::set<std::string> names;
    for (const TileLabelPtr& label : collector.labels()) names.insert(label->name);
    EXPECT_EQ(c.names, names);
    // A label list's category is its group's.
    for (const TileLabelPtr& label : collector.labels()) {
      if (label->name != "Listed") continue;
      EXPECT_EQ(120, label->mainKey);
      EXPECT_EQ(3, label->subKey);
    }
  }
}

}  // namespace
}  // namespace orvo_common
