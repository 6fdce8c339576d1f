// The fixture's data directory read back through the module's classes: the
// point of the fixture resolves to its city, county and update region, and
// each broken variant fails the way its reader promises.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/adcode/persistence_backends.h"
#include "map_data/adcode/share_tile_ur_db_parser.h"
#include "map_data/adcode/tests/adcode_test_support.h"
#include "map_data/adcode/tile_ur_data_parser.h"
#include "qtk/tile_math.h"
#include "tools/adcode_fixture/fixture_adcode_data.h"

namespace adcode {
namespace {

using adcode_fixture::fixtureGeography;
using adcode_fixture::kFixtureLat;
using adcode_fixture::kFixtureLon;

// The directory is written once for the whole suite and shared by its tests. The 7 passed to the
// writer is the data version the first test expects back.
class AdcodeFixtureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qtk_test::TempDir>("adcode-fixture");
    ASSERT_TRUE(adcode_fixture::writeFixtureDirectory(dir_->path(), 7, nullptr));
  }
  // Resetting here destroys the directory object at the end of the suite instead of during static
  // destruction.
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string dir() { return dir_->path(); }
  static std::unique_ptr<qtk_test::TempDir> dir_;
};

std::unique_ptr<qtk_test::TempDir> AdcodeFixtureTest::dir_;

// The projection takes latitude before longitude, the reverse of this helper. Both are doubles, so
// a swap would compile silently.
void cellOf(int level, double lon, double lat, uint32_t* x, uint32_t* y) {
  int32_t column = 0;
  int32_t row = 0;
  qtk::geo::TileOfLonLat(level, lat, lon, column, row);
  *x = static_cast<uint32_t>(column);
  *y = static_cast<uint32_t>(row);
}

// Follows one point through the nation map, the county maps and the content index; all must name
// the same place.
TEST_F(AdcodeFixtureTest, ThePointResolvesToItsCityCountyAndUpdateRegion) {
  std::unique_ptr<DataPersistence> persistence = getDataPersistence(dir().c_str(), kFlagSeparateFiles, 0);
  adcode_test::TableProvider provider;
  for (const auto& city : fixtureGeography().cities) provider.urIds[static_cast<int32_t>(city.adcode)] = city.urId;
  persistence->setDataProvider(&provider);
  EXPECT_EQ(514u, persistence->getFormatVersion());
  EXPECT_EQ(7u, persistence->getDataVersion());
  TileURDataParser parser(persistence.get());
  ASSERT_EQ(0, parser.init());
  ASSERT_NE(nullptr, parser.allParser());

  uint32_t x14 = 0;
  uint32_t y14 = 0;
  uint32_t x15 = 0;
  uint32_t y15 = 0;
  cellOf(14, kFixtureLon, kFixtureLat, &x14, &y14);
  cellOf(15, kFixtureLon, kFixtureLat, &x15, &y15);
  std::vector<uint32_t> codes;
  // The counts are asserted, not just expected, because the next line indexes the vector and must
  // not run on an empty one.
  ASSERT_EQ(1, parser.getCityCodes(x14, y14, 14, &codes));
  EXPECT_EQ(110000u, codes[0]);
  int32_t mode = 0;
  ASSERT_EQ(1, parser.getCountyCodes(x15, y15, 15, &codes, &mode));
  EXPECT_EQ(110102u, codes[0]);
  EXPECT_EQ(kCountyModeCounties, mode);
  // The city maps agree with the all-counties map.
  std::shared_ptr<TileMapParser> city = parser.getCityParser(110000);
  // The map of the single city must give the same county as the lookup through the parser above.
  ASSERT_NE(nullptr, city);
  ASSERT_EQ(1, city->getAdcodes(x15, y15, 15, &codes));
  EXPECT_EQ(110102u, codes[0]);
  ASSERT_EQ(1, parser.getURsByTile(x15, y15, 15, &codes));
  EXPECT_EQ(1u, codes[0]);
  // The shared border: the last column of 110000 and the first of 130100.
  const auto& cities = fixtureGeography().cities;
  // Both bounds are inclusive, so cells on either side of the border must give exactly one code
  // each: neither a gap nor a double claim. Both checks use the row of the fixture point.
  ASSERT_EQ(1, parser.getCityCodes(cities[0].maxX, y14, 14, &codes));
  EXPECT_EQ(110000u, codes[0]);
  ASSERT_EQ(1, parser.getCityCodes(cities[1].minX, y14, 14, &codes));
  EXPECT_EQ(130100u, codes[0]);
  std::vector<uint32_t> tiles;
  EXPECT_EQ(400, parser.getTilesByUR(2, 14, &tiles));

  ShareTileUrDBParser share(kShareIndexKindShare);
  share.setPath(dir().c_str());
  ASSERT_EQ(0, share.init());
  std::vector<int32_t> urs;
  // Level 15 is answered from its own tree without shifting the cell, while the level 14 question
  // below goes to the other tree.
  ASSERT_EQ(1, share.getURsByTile(x15, y15, 15, &urs));
  EXPECT_EQ(1, urs[0]);
  ASSERT_EQ(1, share.getURsByTile(cities[1].minX, y14, 14, &urs));
  EXPECT_EQ(2, urs[0]);
  EXPECT_EQ(400, share.getTilesByUR(1, 14, &tiles));
  // Each level 14 tile splits into four at level 15, so 400 tiles become 1600.
  EXPECT_EQ(1600, share.getTilesByUR(1, 15, &tiles));
}

TEST_F(AdcodeFixtureTest, BrokenVariantsFailTheirReaders) {
  // These variants still yield a persistence object; the failure appears only when the header is
  // loaded.
  for (const char* name : {"container_version", "container_crc"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<DataPersistence> p = getDataPersistence((dir() + "/broken/" + name).c_str(), 0, 0);
    EXPECT_EQ(kGStatusCheckFailed, p->loadHeader());
  }
  std::unique_ptr<DataPersistence> p = getDataPersistence((dir() + "/broken/tile_map").c_str(), kFlagSeparateFiles, 0);
  // Starting from 0 shows that the -1 checked below was really written by getParser.
  int32_t status = 0;
  EXPECT_EQ(nullptr, TileMapParser::getParser(p.get(), kRegionAllCounties, &status));
  EXPECT_EQ(-1, status);
  ShareTileUrDBParser share(kShareIndexKindShare);
  // setPath takes a directory and appends the file name of the kind, so the variant is a directory
  // with the store under its usual name.
  share.setPath((dir() + "/broken/content_index").c_str());
  EXPECT_EQ(-1, share.init());
}

}  // namespace
}  // namespace adcode
