#include "OrvoCommon/labels/tile_label_map_data.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/style/style_rule_cards.h"
#include "devkit/fixture/fixture_city.h"
#include "map_data/online_data/online_data_constants.h"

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
  TileLabelMapData data(reader, nullptr);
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
  TileLabelMapData data(reader, nullptr);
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
    TileLabelMapData data(reader, nullptr);
    TileLabelCollector collector(qtk::MakeGridKey(kPoiTileLevel, 1, 1), styleRuleFile(), nullptr);
    EXPECT_EQ(c.read, data.readTileLabels(qtk::MakeGridKey(kPoiTileLevel, 1, 1), 15.0f, &collector));
    EXPECT_TRUE(collector.labels().empty());
    EXPECT_EQ(1, reader->releases);
  }
}

}  // namespace
}  // namespace orvo_common
