/*
 * Checks the route accessor's queries against small database files that each test builds with SQL
 * in its own temporary directory. A test creates tables through the fixture, calls the accessor
 * and compares both the status and the filled result. The statuses carry much of the meaning: for
 * pairs, links and named records, a region without the file gives Nothing, while a file without a
 * matching row gives Invalid. The pair test also depends on the order of its calls, because one
 * query leaves behind what a later one uses.
 */
#include "map_data/accessor/data_route_accessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map_data/accessor/tests/data_accessor_test_support.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "qtk/tests/temp_dir.h"

namespace veld {
namespace {

using accessor_test::FixtureDb;
using accessor_test::TestProvider;

class DataRouteAccessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the framework skip the test body, so no test runs without a
    // directory.
    ASSERT_FALSE(dir_.path().empty());
    provider_ = std::make_unique<TestProvider>(dir_.path());
    accessor_ = std::make_unique<DataRouteAccessorImp>(provider_.get());
  }
  // Runs SQL on an offline file of a region.
  void onFile(int16_t region, const char* name, const std::string& sql) {
    // The SQL runs before the refresh, so the name list is renewed when the file already exists.
    // The assertion leaves only this helper; the calling test goes on.
    FixtureDb db(provider_->offlinePath(region, name));
    ASSERT_TRUE(db.exec(sql)) << sql;
    provider_->names().refreshOfflineURFiles(region);
  }

  // Members are destroyed in reverse order: the accessor first, then the provider it points to,
  // then the directory holding the files.
  qtk_test::TempDir dir_{"data_route_accessor"};
  std::unique_ptr<TestProvider> provider_;
  std::unique_ptr<DataRouteAccessorImp> accessor_;
};

// Region 5's keys pair id 7 with region 9; the pair table answers the
// question from either side afterwards.
TEST_F(DataRouteAccessorTest, PairTableBothWays) {
  onFile(5, "m2.kpz", "CREATE TABLE cgg (agi INTEGER, bur INTEGER); INSERT INTO cgg VALUES (7, 9), (8, 3);");
  PairAnswer answer;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getPairedRegion(5, 7, &answer));
  EXPECT_EQ(1, answer.found);
  EXPECT_EQ(9, answer.region);
  // Region 9 has no file: only the pair table knows.
  PairAnswer reverse;
  // Must follow the query for (5, 7): its row (7, 9) gave 9 for region 5 and now gives 5 for
  // region 9.
  EXPECT_EQ(kTileDataFlagValid, accessor_->getPairedRegion(9, 7, &reverse));
  EXPECT_EQ(1, reverse.found);
  EXPECT_EQ(5, reverse.region);
  // Starts with ones, so the zeros checked below prove that a miss overwrites the caller's old
  // answer.
  PairAnswer unknown{1, 1};
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getPairedRegion(5, 99, &unknown));
  EXPECT_EQ(0, unknown.found);
  EXPECT_EQ(0, unknown.region);
  PairAnswer noFile;
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getPairedRegion(6, 99, &noFile));
  // With the pair table gone, region 9 is left with its absent file, and the answer found above
  // turns into Nothing.
  accessor_->clearCaches();
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getPairedRegion(9, 7, &reverse));
}

// The direction is part of the condition only where the table has the
// column "fdir"; missing result columns leave their fields 0.
TEST_F(DataRouteAccessorTest, LinksWithAndWithoutDirection) {
  onFile(5, "m5b.kpz",
         "CREATE TABLE ajfl (bti INTEGER, cpi INTEGER, fdir INTEGER, auk INTEGER, djt INTEGER, eii INTEGER);"
         "INSERT INTO ajfl VALUES (1, 2, 0, 10, 20, 30000000000), (1, 2, 1, 11, 21, 31), (1, 3, 1, 12, 22, 32);");
  onFile(6, "m5b.kpz",
         "CREATE TABLE ajfl (bti INTEGER, cpi INTEGER, auk INTEGER, djt INTEGER);"
         "INSERT INTO ajfl VALUES (1, 2, 10, 20), (1, 2, 11, 21);");
  LinkList directed;
  // The arguments are bti, region, cpi and direction. Only the first of the three rows has 1, 2
  // and 0; its eii of 30000000000 does not fit in 32 bits, so a narrowed read would show here.
  EXPECT_EQ(kTileDataFlagValid, accessor_->getLinks(1, 5, 2, 0, &directed));
  ASSERT_EQ(1, directed.count);
  EXPECT_EQ(10, directed.entries[0].auk);
  EXPECT_EQ(20, directed.entries[0].djt);
  EXPECT_EQ(30000000000ll, directed.entries[0].eii);
  EXPECT_EQ(1u, directed.bti);
  EXPECT_EQ(2u, directed.cpi);
  LinkList undirected;
  // Direction 1 is passed, yet both rows return because this table has no column to compare it
  // with.
  EXPECT_EQ(kTileDataFlagValid, accessor_->getLinks(1, 6, 2, 1, &undirected));
  ASSERT_EQ(2, undirected.count);
  EXPECT_EQ(0, undirected.entries[0].eii);
  LinkList none;
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getLinks(1, 5, 9, 0, &none));
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getLinks(1, 7, 2, 0, &none));
}

// Names are stored as UTF-8 text and handed out as UTF-16 code units.
TEST_F(DataRouteAccessorTest, NamedRecordsDecodeUtf8Names) {
  std::unique_ptr<NamedRecord[]> list;
  int32_t count = -1;
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getNamedRecords(list, &count));
  EXPECT_EQ(0, count);
  onFile(0, "m2.kpz", "CREATE TABLE eup (acc INTEGER, bvi INTEGER, cn TEXT, dp BLOB, emd INTEGER);");
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getNamedRecords(list, &count));
  EXPECT_EQ(0, count);
  // The file is about to change, so the next read must not go through a handler opened while the
  // table was empty.
  provider_->getFdHandlerManager()->closeAllHandler();
  // The first name is nine bytes of UTF-8 that become three code units: E5 8C 97, for example, is
  // U+5317.
  onFile(0, "m2.kpz",
         "INSERT INTO eup VALUES (41, 0, '\xE5\x8C\x97\xE4\xBA\xAC\xE7\xAB\x99', x'0102', 77),"
         "(42, 0, 'Gare', NULL, 78);");
  EXPECT_EQ(kTileDataFlagValid, accessor_->getNamedRecords(list, &count));
  ASSERT_EQ(2, count);
  EXPECT_EQ(41, list[0].key);
  EXPECT_EQ(std::u16string(u"\u5317\u4eac\u7ad9"), std::u16string(list[0].name));
  ASSERT_EQ(2, list[0].blobSize);
  EXPECT_EQ(0x02, static_cast<const char*>(list[0].blob)[1]);
  EXPECT_EQ(77, list[0].value);
  EXPECT_EQ(std::u16string(u"Gare"), std::u16string(list[1].name));
  EXPECT_EQ(nullptr, list[1].blob);
}

TEST_F(DataRouteAccessorTest, RowAndBlobQueries) {
  onFile(5, "m5b.kpz",
         "CREATE TABLE bjtl (bti INTEGER, cpi INTEGER, auk INTEGER, eai INTEGER, dpl INTEGER);"
         "INSERT INTO bjtl VALUES (1, 2, 3, -4, 5);");
  LinkRow row;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getLinkRow(1, 5, 2, 3, &row));
  EXPECT_EQ(3u, row.auk);
  EXPECT_EQ(-4, row.first);
  EXPECT_EQ(5u, row.second);
  // The fourth key takes part in the match: the stored row has auk 3, so asking for 4 finds
  // nothing.
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getLinkRow(1, 5, 2, 4, &row));

  onFile(5, "m5a.kpz", "CREATE TABLE bji (aii INTEGER PRIMARY KEY, bid BLOB); INSERT INTO bji VALUES (9, x'AABB');");
  KeyedBlob blob;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getKeyedBlob(5, 9, &blob));
  EXPECT_EQ(9, blob.key);
  ASSERT_EQ(2u, blob.size);
  // The cast matters where char is signed: the stored byte then reads as -69 and would not equal
  // the int 0xBB, which is 187.
  EXPECT_EQ(static_cast<char>(0xBB), blob.blob[1]);
  KeyedBlob missing;
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getKeyedBlob(5, 10, &missing));
  // Region 6 has no such file, yet this query answers Invalid where the link query answers
  // Nothing.
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getKeyedBlob(6, 9, &missing));

  onFile(0, "m2.kpz", "CREATE TABLE ch (ahi BLOB); INSERT INTO ch VALUES (x'01'), (x'0203');");
  TileDataSet rows;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getAllRowsOfType17(&rows));
  ASSERT_EQ(2, rows.getCount());
  EXPECT_EQ(2, rows.getTileData(1)->getSize());
}

// Every read answers 4 while an offline update runs, and counts itself
// busy only while it runs.
TEST_F(DataRouteAccessorTest, OfflineUpdateAnswersUpdating) {
  // No tables are created, so the expected status can come only from this flag and not from data.
  provider_->updating = true;
  PairAnswer answer;
  LinkList links;
  LinkRow row;
  KeyedBlob blob;
  TileDataSet set;
  TileData tile;
  std::unique_ptr<NamedRecord[]> list;
  int32_t count = 0;
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getURTileData(1, 5, 1, &tile, true, 1));
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getPairedRegion(5, 7, &answer));
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getAllRowsOfType17(&set));
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getNamedRecords(list, &count));
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getAllRowsOfType19(5, &set));
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getLinks(1, 5, 2, 0, &links));
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getLinkRow(1, 5, 2, 3, &row));
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getKeyedBlob(5, 9, &blob));
  // The eight refused calls above must leave no count behind.
  EXPECT_EQ(0, accessor_->getBusyCount());
}

}  // namespace
}  // namespace veld
