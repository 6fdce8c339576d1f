// The fixture city re-keyed into the longitude/latitude grid: the pyramid
// under the anchor tile, and envelopes whose tiles carry their new keys.
#include <stdint.h>

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "map_data/bmd/fixture_city.h"
#include "map_data/bmd/fixture_city_lonlat.h"
#include "map_data/bmd/tile_envelope.h"

namespace {

constexpr uint64_t kLonLatSeed = 23;

TEST(FixtureCityLonLatTest, TilesFormThePyramidUnderTheAnchor) {
  const bmd::LonLatAnchor anchor = bmd::CityLonLatAnchor();
  // The anchor's centre lies in the anchor tile (x to the east, y to the
  // south from 90 degrees north, 4096 tiles of 360/4096 by 180/4096 degrees).
  const double tiles = 4096.0;
  EXPECT_EQ(static_cast<int32_t>((anchor.lon + 180.0) / (360.0 / tiles)), anchor.x);
  EXPECT_EQ(static_cast<int32_t>((90.0 - anchor.lat) / (180.0 / tiles)), anchor.y);

  std::map<uint64_t, std::string> set;
  ASSERT_TRUE(bmd::MakeLonLatTileSet(kLonLatSeed, anchor, bmd::MakeFixtureTileSet, &set));
  std::set<uint64_t> expected;
  // Levels 8-12 hold the anchor's ancestors and the anchor itself, 13 its 2
  // x 2 children, 14 its 4 x 4 grandchildren; nothing deeper.
  for (int32_t level = 8; level <= bmd::kLonLatAnchorLevel; ++level) {
    const int shift = bmd::kLonLatAnchorLevel - level;
    expected.insert(bmd::LonLatTileKey(level, static_cast<uint32_t>(anchor.x >> shift),
                                       static_cast<uint32_t>(anchor.y >> shift)));
  }
  for (int32_t level = bmd::kLonLatAnchorLevel + 1; level <= bmd::kLonLatFinestLevel; ++level) {
    const int shift = level - bmd::kLonLatAnchorLevel;
    for (uint32_t dy = 0; dy < (1u << shift); ++dy) {
      for (uint32_t dx = 0; dx < (1u << shift); ++dx) {
        expected.insert(bmd::LonLatTileKey(level, (static_cast<uint32_t>(anchor.x) << shift) + dx,
                                           (static_cast<uint32_t>(anchor.y) << shift) + dy));
      }
    }
  }
  std::set<uint64_t> keys;
  for (const auto& entry : set) {
    keys.insert(entry.first);
    bmd::TileResponse response;
    ASSERT_TRUE(bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(entry.second.data()), entry.second.size(),
                                    &response));
    ASSERT_FALSE(response.blobs.empty());
    for (const bmd::TileBlob& blob : response.blobs) EXPECT_EQ(blob.key, entry.first);
  }
  EXPECT_EQ(keys, expected);
}

// The set's options: a finer limit leaves out the deeper levels, and
// "placed only" leaves out exactly the coarser tiles that would put the
// city elsewhere than the anchor does.
TEST(FixtureCityLonLatTest, OptionsLimitLevelsAndPlacement) {
  const bmd::LonLatAnchor anchor = bmd::CityLonLatAnchor();
  std::map<uint64_t, std::string> all;
  ASSERT_TRUE(bmd::MakeLonLatTileSet(kLonLatSeed, anchor, bmd::MakeFixtureTileSet, &all));
  std::map<uint64_t, std::string> city;
  ASSERT_TRUE(bmd::MakeFixtureTileSet(kLonLatSeed, &city));

  bmd::LonLatSetOptions coarse;
  coarse.maxLevel = bmd::kLonLatAnchorLevel;
  std::map<uint64_t, std::string> upToAnchor;
  ASSERT_TRUE(bmd::MakeLonLatTileSet(kLonLatSeed, anchor, bmd::MakeFixtureTileSet, &upToAnchor, coarse));
  size_t coarseCount = 0;
  for (const auto& entry : all) {
    const bool kept = bmd::TileIdFromKey(entry.first).level <= bmd::kLonLatAnchorLevel;
    coarseCount += kept ? 1 : 0;
    EXPECT_EQ(kept, upToAnchor.count(entry.first) == 1) << entry.first;
  }
  EXPECT_EQ(coarseCount, upToAnchor.size());

  bmd::LonLatSetOptions placed;
  placed.placedOnly = true;
  std::map<uint64_t, std::string> placedSet;
  ASSERT_TRUE(bmd::MakeLonLatTileSet(kLonLatSeed, anchor, bmd::MakeFixtureTileSet, &placedSet, placed));
  size_t left = 0;
  for (const auto& entry : city) {
    const bmd::FixtureTileId id = bmd::TileIdFromKey(entry.first);
    if (id.level - (bmd::kCityLevel - bmd::kLonLatAnchorLevel) > bmd::kLonLatFinestLevel) continue;
    if (!bmd::KeepsCityPlace(id, anchor)) {
      ++left;
      EXPECT_LT(id.level, bmd::kCityLevel);
    }
  }
  EXPECT_EQ(all.size() - left, placedSet.size());
  for (const auto& entry : placedSet) EXPECT_EQ(1u, all.count(entry.first));
}

}  // namespace
