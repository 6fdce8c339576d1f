/*
 * Tests how a cell is resolved to cities, counties and update regions through several maps. A
 * level-15 cell is taken to level 14, the nation map names its cities, and each city's own map,
 * stored under its adcode, names the counties; a city without a usable map answers with its own
 * code. A map of all counties replaces that path when it has level-15 records. The tests change
 * persistence.maps between queries and look at persistence.reads to see which maps are kept. init
 * has to load the nation map before queries can find anything.
 */
#include "map_data/adcode/tile_ur_data_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/adcode/tests/adcode_test_support.h"
#include "qtk/tile_math.h"
#include "tools/adcode_fixture/tile_map_writer.h"

namespace adcode {
namespace {

using adcode_fixture::shapedRecord;
using adcode_fixture::TileMapLevelSpec;
using adcode_fixture::TileMapSpec;

// Level-14 cities: 110000 over (100..101, 100..101), 130100 over
// (101..102, 100..101); they share the column 101.
std::string nationMap() {
  // A level-14 cell covers 2 x 2 cells at level 15, so columns 100, 101 and 102 here are columns
  // 200..201, 202..203 and 204..205 in the level-15 queries below.
  TileMapSpec spec;
  TileMapLevelSpec cities;
  cities.levelId = 14;
  cities.records.push_back(shapedRecord(100, 100, 101, 101, 110000, kShapeBitmap, adcode_test::allCells));
  cities.records.push_back(shapedRecord(101, 100, 102, 101, 130100, kShapeBitmap, adcode_test::allCells));
  spec.levels.push_back(cities);
  spec.urTable = {{110000, 1}, {130100, 2}};
  return adcode_fixture::encodeTileMap(spec);
}

// A map of level-15 counties, each over the whole box given.
std::string countyMap(const std::vector<uint32_t>& codes, uint16_t minX, uint16_t maxX, uint32_t level = 15) {
  // Rows 200..203 match the nation map's level-14 rows 100..101. All the records share one box, so
  // a cell in it is a candidate for each code. An empty list still writes the level, only without
  // records.
  TileMapSpec spec;
  TileMapLevelSpec counties;
  counties.levelId = level;
  for (uint32_t code : codes)
    counties.records.push_back(shapedRecord(minX, 200, maxX, 203, code, kShapeBitmap, adcode_test::allCells));
  spec.levels.push_back(counties);
  return adcode_fixture::encodeTileMap(spec);
}

// Queries at level 15 and checks that the returned count equals the size of the list. The mode is
// cleared first, so what the caller sees was set by this call.
std::vector<uint32_t> county(TileURDataParser& parser, uint32_t x, uint32_t y, int32_t* mode) {
  std::vector<uint32_t> out;
  *mode = 0;
  const int32_t count = parser.getCountyCodes(x, y, 15, &out, mode);
  EXPECT_EQ(static_cast<int32_t>(out.size()), count);
  return out;
}

TEST(TileURDataParserTest, CountiesComeFromEachCityMapWithRemaindersDroppedAmongSeveral) {
  adcode_test::MemoryPersistence persistence;
  persistence.maps[kRegionNation] = nationMap();
  // 110000's counties over columns 200..203; 110199 a remainder.
  persistence.maps[110000] = countyMap({110101, 110199}, 200, 203);
  TileURDataParser parser(&persistence);
  ASSERT_EQ(0, parser.init());
  // The map of all counties is optional: init succeeds without it and the parser stays null.
  EXPECT_EQ(nullptr, parser.allParser());
  int32_t mode = 0;
  // Column 200 at level 15 lies in 110000 only: its counties, 110199 dropped.
  EXPECT_EQ(std::vector<uint32_t>{110101}, county(parser, 200, 201, &mode));
  EXPECT_EQ(kCountyModeCounties, mode);
  // Column 203 lies in both cities; 130100 has no map and answers itself.
  EXPECT_EQ((std::vector<uint32_t>{110101, 130100}), county(parser, 203, 201, &mode));
  EXPECT_EQ(kCountyModeCounties, mode);
  // Column 205 lies in 130100 only.
  EXPECT_EQ(std::vector<uint32_t>{130100}, county(parser, 205, 201, &mode));
  // The mode says cities only when no county was found; above, a single county from 110000 was
  // enough for counties mode.
  EXPECT_EQ(kCountyModeCities, mode);
  // Outside every city nothing is answered and the mode is left alone.
  std::vector<uint32_t> out = {1};
  mode = 7;
  // Called directly because county would reset the mode. Cell 300 becomes 150 at level 14, beyond
  // the last city column 102. The old entry in out must be removed all the same.
  EXPECT_EQ(0, parser.getCountyCodes(300, 300, 15, &out, &mode));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(7, mode);

  // A single remainder code is kept.
  persistence.maps[110000] = countyMap({110199}, 200, 203);
  // A new parser is needed, since the first one keeps the map of 110000 it has already loaded.
  TileURDataParser single(&persistence);
  ASSERT_EQ(0, single.init());
  EXPECT_EQ(std::vector<uint32_t>{110199}, county(single, 200, 201, &mode));
}

TEST(TileURDataParserTest, AFailedCityMapIsAskedAgainAndALoadedOneIsKept) {
  adcode_test::MemoryPersistence persistence;
  persistence.maps[kRegionNation] = nationMap();
  TileURDataParser parser(&persistence);
  ASSERT_EQ(0, parser.init());
  int32_t mode = 0;
  EXPECT_EQ(std::vector<uint32_t>{110000}, county(parser, 200, 201, &mode));
  EXPECT_EQ(std::vector<uint32_t>{110000}, county(parser, 200, 201, &mode));
  // Two queries made two reads, so the failure was not remembered.
  EXPECT_EQ(2, persistence.reads[110000]);
  persistence.maps[110000] = countyMap({110101}, 200, 203);
  EXPECT_EQ(std::vector<uint32_t>{110101}, county(parser, 200, 201, &mode));
  EXPECT_EQ(std::vector<uint32_t>{110101}, county(parser, 200, 201, &mode));
  // The third query read the new map and the fourth was served from the cache.
  EXPECT_EQ(3, persistence.reads[110000]);
  // An invalid map is not kept either.
  persistence.maps[130100] = "bad";
  EXPECT_EQ(nullptr, parser.getCityParser(130100));
  EXPECT_EQ(nullptr, parser.getCityParser(130100));
  // The queries above touched only column 200, which is not in 130100, so both reads come from the
  // two getCityParser calls.
  EXPECT_EQ(2, persistence.reads[130100]);
}

// Eleven cities in a row, each with its county map: a cache of 10 city maps
// reads the first again after the eleventh, one of 99999 does not.
TEST(TileURDataParserTest, TheCityMapCacheHoldsThePersistencesCapacity) {
  for (int32_t flags : {0, kFlagLargeCaches}) {
    SCOPED_TRACE(flags);
    adcode_test::MemoryPersistence persistence(flags);
    TileMapSpec nation;
    nation.levels.emplace_back();
    nation.levels[0].levelId = 14;
    for (uint16_t c = 0; c < 11; ++c) {
      const uint32_t code = 110000 + c * 100u;
      // City c owns the single level-14 cell (c, 0). Its county map therefore covers level-15
      // columns 2c and 2c + 1 in rows 0 and 1.
      nation.levels[0].records.push_back(shapedRecord(c, 0, c, 0, code, kShapeBitmap, adcode_test::allCells));
      // Region numbers start at 1 because 0 is the answer for an adcode without a region.
      nation.urTable.push_back({code, static_cast<uint16_t>(c + 1)});
      TileMapSpec counties;
      counties.levels.emplace_back();
      counties.levels[0].levelId = 15;
      counties.levels[0].records.push_back(shapedRecord(static_cast<uint16_t>(c * 2), 0,
                                                        static_cast<uint16_t>(c * 2 + 1), 1, code + 1, kShapeBitmap,
                                                        adcode_test::allCells));
      persistence.maps[static_cast<int32_t>(code)] = adcode_fixture::encodeTileMap(counties);
    }
    persistence.maps[kRegionNation] = adcode_fixture::encodeTileMap(nation);
    TileURDataParser parser(&persistence);
    ASSERT_EQ(0, parser.init());
    int32_t mode = 0;
    // Visits the cities in order, so with room for ten maps the eleventh pushes out that of
    // 110000, the oldest.
    for (uint32_t c = 0; c < 11; ++c)
      EXPECT_EQ(std::vector<uint32_t>{110000 + c * 100 + 1}, county(parser, c * 2, 0, &mode));
    EXPECT_EQ(std::vector<uint32_t>{110001}, county(parser, 0, 0, &mode));
    // The repeated query needs a second read with the small cache and none with the large one.
    EXPECT_EQ(flags == 0 ? 2 : 1, persistence.reads[110000]);
  }
}

TEST(TileURDataParserTest, AtMostThirtyTwoCodesInCityOrder) {
  adcode_test::MemoryPersistence persistence;
  persistence.maps[kRegionNation] = nationMap();
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
  // Twenty counties per city exceed the 16 candidates a map tests, so both cities reach their
  // limit. No code is a remainder like 110199, so none is dropped for that reason.
  for (uint32_t i = 0; i < 20; ++i) {
    first.push_back(110101 + i);
    second.push_back(130101 + i);
  }
  persistence.maps[110000] = countyMap(first, 200, 205);
  persistence.maps[130100] = countyMap(second, 200, 205);
  TileURDataParser parser(&persistence);
  ASSERT_EQ(0, parser.init());
  int32_t mode = 0;
  // Column 203 is column 101 at level 14, the one both cities share. 110000 comes first in the
  // nation map, so its codes lead.
  const std::vector<uint32_t> codes = county(parser, 203, 201, &mode);
  ASSERT_EQ(32u, codes.size());
  // Each city map tests at most 16 candidates: 16 of the first city's, then 16 of the second's.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(110u, codes[i] / 1000) << i;
  for (size_t i = 16; i < 32; ++i) EXPECT_EQ(130u, codes[i] / 1000) << i;
}

TEST(TileURDataParserTest, TheAllCountiesMapIsUsedOnlyWithCountiesAtLevel15) {
  struct Case {
    const char* name;
    std::string all;
    std::vector<uint32_t> expected;
  };
  // The 99xxxx codes exist only in the map of all counties, so the answer shows which map gave it.
  // In the first case the remainder 990199 is dropped just as with city maps.
  const std::vector<Case> cases = {
      {"level 15", countyMap({990101, 990199}, 200, 203), {990101}},
      {"no level 15", countyMap({990101}, 200, 203, 16), {110101}},
      {"empty level 15", countyMap({}, 200, 203), {110101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adcode_test::MemoryPersistence persistence;
    persistence.maps[kRegionNation] = nationMap();
    persistence.maps[110000] = countyMap({110101}, 200, 203);
    persistence.maps[kRegionAllCounties] = c.all;
    TileURDataParser parser(&persistence);
    ASSERT_EQ(0, parser.init());
    // The parser exists in all three cases, so its presence does not decide; what counts is
    // whether it has records at level 15.
    ASSERT_NE(nullptr, parser.allParser());
    int32_t mode = 0;
    EXPECT_EQ(c.expected, county(parser, 200, 201, &mode));
    EXPECT_EQ(kCountyModeCounties, mode);
  }
}

TEST(TileURDataParserTest, NationQueriesTakeDeeperCellsToLevel14) {
  adcode_test::MemoryPersistence persistence;
  TileURDataParser missing(&persistence);
  EXPECT_EQ(-1, missing.init());
  std::vector<uint32_t> out = {5};
  // Without a nation map the city query answers 0 and clears the list, while the two update region
  // queries below return -1.
  EXPECT_EQ(0, missing.getCityCodes(100, 100, 14, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(-1, missing.getURsByTile(100, 100, 14, &out));
  EXPECT_EQ(-1, missing.getTilesByUR(1, 14, &out));

  persistence.maps[kRegionNation] = nationMap();
  TileURDataParser parser(&persistence);
  ASSERT_EQ(0, parser.init());
  struct Case {
    uint32_t x, y, level;
    std::vector<uint32_t> cities, urs;
  };
  // Cell (205, 203) at level 15 halves to (102, 101). At level 17 the shift is three bits: (102 <<
  // 3) + 7 is 823, the last column inside level-14 column 102, so rounding up by mistake would
  // leave the city. Column 103 is just past the last city.
  const std::vector<Case> cases = {
      {100, 100, 14, {110000}, {1}}, {101, 101, 14, {110000, 130100}, {1, 2}},
      {205, 203, 15, {130100}, {2}}, {(102 << 3) + 7, (101 << 3) + 7, 17, {130100}, {2}},
      {103, 100, 14, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "@" + std::to_string(c.level));
    std::vector<uint32_t> cities;
    parser.getCityCodes(c.x, c.y, c.level, &cities);
    std::sort(cities.begin(), cities.end());
    EXPECT_EQ(c.cities, cities);
    std::vector<uint32_t> urs;
    parser.getURsByTile(c.x, c.y, c.level, &urs);
    std::sort(urs.begin(), urs.end());
    EXPECT_EQ(c.urs, urs);
  }
  std::vector<uint32_t> tiles;
  // Region 2 is 130100, whose box of two columns and two rows is completely filled.
  ASSERT_EQ(4, parser.getTilesByUR(2, 14, &tiles));
  EXPECT_EQ(mortonTileId(101, 100, 14), tiles[0]);
}

}  // namespace
}  // namespace adcode
