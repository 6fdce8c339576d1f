/*
 * Builds a fixture city from a fixed seed and compares each tile's road-only form with the full
 * tile of the same id, then sends it through the blob encoding and back. The second test builds
 * the whole road set twice and opens each envelope to check that its single blob carries the map's
 * key.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "map_data/bmd/bmd_encoder.h"
#include "map_data/bmd/fixture_city.h"
#include "map_data/bmd/tile_envelope.h"

namespace {

constexpr uint64_t kSeed = 7;

TEST(FixtureRoadTileTest, RoadTilesHoldTheRoadsAndTheirTrafficOnly) {
  const bmd::FixtureCity city(kSeed);
  size_t with_traffic = 0;
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    SCOPED_TRACE(id.key);
    bmd::TileData full;
    bmd::TileData road;
    ASSERT_TRUE(city.MakeTile(id, &full));
    ASSERT_TRUE(city.MakeRoadTile(id, &road));
    // Compares the number of line groups, not of the features inside them.
    EXPECT_EQ(road.lines.size(), full.lines.size());
    EXPECT_TRUE(road.polygons.empty());
    EXPECT_TRUE(road.points.empty());
    EXPECT_TRUE(road.buildings.empty());
    EXPECT_EQ(road.traffic, full.traffic);
    std::set<uint32_t> tpids;
    std::set<uint32_t> named;
    for (const auto& group : road.lines) {
      for (const auto& line : group.features) {
        // A tpid of 0 stays out of the set, so a band with tpid 0 fails the check below.
        if (line.f.tpid != 0) tpids.insert(line.f.tpid);
        if (line.f.name_id != bmd::kNoNameId) named.insert(line.f.name_id);
      }
    }
    // Every traffic band names a road of the tile, every named road has its
    // English name.
    for (const bmd::TrafficBand& band : road.traffic) EXPECT_EQ(tpids.count(band.tpid), 1u);
    // A tile without an English table counts as 0 names, since at() would throw; then no line may
    // have a name id. Lines sharing an id count once.
    const size_t names = road.names.count("en") != 0 ? road.names.at("en").size() : 0;
    EXPECT_EQ(names, named.size());
    with_traffic += road.traffic.empty() ? 0 : 1;

    bmd::TileBlob blob;
    ASSERT_TRUE(city.MakeRoadBlob(id, &blob));
    EXPECT_EQ(blob.data_type, bmd::kDataTypeRoad);
    bmd::TileData back;
    ASSERT_EQ(bmd::DecodeTile(blob.main, blob.names, &back), bmd::kResultOk);
    EXPECT_TRUE(back == road);
  }
  // Without a tile that has traffic, the band checks above would pass without testing anything.
  EXPECT_GT(with_traffic, 0u);
  bmd::TileData outside;
  EXPECT_FALSE(city.MakeRoadTile(bmd::TileIdFromKey(bmd::MakeTileKey(14, 1, 1)), &outside));
}

TEST(FixtureRoadTileTest, RoadTileSetIsKeyedAndRepeatable) {
  std::map<uint64_t, std::string> first;
  std::map<uint64_t, std::string> second;
  ASSERT_TRUE(bmd::MakeFixtureRoadTileSet(kSeed, &first));
  ASSERT_TRUE(bmd::MakeFixtureRoadTileSet(kSeed, &second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), bmd::FixtureCity(kSeed).Tiles().size());
  for (const auto& entry : first) {
    bmd::TileResponse response;
    ASSERT_TRUE(bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(entry.second.data()), entry.second.size(),
                                    &response));
    ASSERT_EQ(response.blobs.size(), 1u);
    EXPECT_EQ(response.blobs[0].key, entry.first);
    EXPECT_EQ(response.blobs[0].data_type, bmd::kDataTypeRoad);
  }
}

}  // namespace
