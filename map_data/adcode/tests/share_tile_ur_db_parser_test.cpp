/*
 * Loads rows that mark the tiles of update regions in grid rectangles and checks the lookups: from
 * a tile to its regions, from a region to its tiles, and between region ids and adcodes. Rows
 * reach the parser either straight through loadRows or from a store file through setPath and then
 * init. Lookups made before a load find nothing or fail, and a new setPath drops the loaded rows.
 */
#include "map_data/adcode/share_tile_ur_db_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/adcode/tests/adcode_test_support.h"
#include "map_data/store/tests/store_test_support.h"
#include "qtk/tile_math.h"
#include "tools/adcode_fixture/content_index_writer.h"

namespace adcode {
namespace {

using adcode_fixture::bitsMsbFirst;

// bits runs row by row from the south-west tile, west to east, and each further row lies one y
// lower. With x0 100, y0 200 and 3 columns, bit 5 is row 1, column 2: tile (102, 199).
ContentIndexRow row(uint16_t urId, int32_t adcode, uint16_t level, int32_t x0, int32_t y0, uint16_t rows,
                    uint16_t columns, const std::string& bits) {
  ContentIndexRow r;
  r.urId = urId;
  r.adcode = adcode;
  r.level = level;
  r.southWestTileId = mortonTileId(x0, y0, level);
  r.numRows = rows;
  r.numColumns = columns;
  r.bitmap = bitsMsbFirst(bits);
  return r;
}

std::vector<int32_t> ursAt(const ShareTileUrDBParser& parser, uint32_t x, uint32_t y, uint32_t level) {
  std::vector<int32_t> out;
  const int32_t count = parser.getURsByTile(x, y, level, &out);
  EXPECT_EQ(static_cast<int32_t>(out.size()), count);
  return out;
}

TEST(ShareTileUrDBParserTest, CellsAnswerFromTheirOwnLevelAndBit) {
  ShareTileUrDBParser parser(kShareIndexKindShare);
  std::vector<ContentIndexRow> rows;
  // South-west tile (100, 200), 2 rows by 3 columns: bits of (100, 200) and
  // (102, 199) set.
  rows.push_back(row(11, 110000, 14, 100, 200, 2, 3, "100001"));
  // A level-15 row over the level-15 cells (200, 400)..(201, 400).
  rows.push_back(row(12, 120000, 15, 200, 400, 1, 2, "11"));
  // A level-13 row takes part only in the tiles of an update region.
  rows.push_back(row(13, 130000, 13, 50, 100, 1, 1, "1"));
  ASSERT_EQ(0, parser.loadRows(rows));
  struct Case {
    uint32_t x, y, level;
    std::vector<int32_t> urs;
  };
  // For the level 17 cases, x 807 >> 3 is 100 and y 1603 >> 3 is 200, a tile whose bit is set; x
  // 808 gives 101, whose bit is clear.
  const std::vector<Case> cases = {
      {100, 200, 14, {11}},
      {101, 200, 14, {}},
      {102, 199, 14, {11}},
      {102, 200, 14, {}},
      {100, 198, 14, {}},  // north of the rectangle
      {103, 199, 14, {}},  // east of it
      // Level 17 asks the level-14 cell (x >> 3, y >> 3).
      {100 * 8 + 7, 200 * 8 + 3, 17, {11}},
      {101 * 8, 200 * 8, 17, {}},
      // Level-15 cells meet only level-15 rectangles.
      {200, 400, 15, {12}},
      {201, 400, 15, {12}},
      {200, 400, 14, {}},
      {100, 200, 15, {}},
      {50, 100, 13, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "@" + std::to_string(c.level));
    EXPECT_EQ(c.urs, ursAt(parser, c.x, c.y, c.level));
  }
  // Nothing found leaves the list alone.
  std::vector<int32_t> untouched = {99};
  EXPECT_EQ(0, parser.getURsByTile(101, 200, 14, &untouched));
  EXPECT_EQ(std::vector<int32_t>{99}, untouched);
  // With a null list the call still returns the count.
  EXPECT_EQ(1, parser.getURsByTile(100, 200, 14, nullptr));
}

TEST(ShareTileUrDBParserTest, ACellAnswersAtMostSixteenRegions) {
  ShareTileUrDBParser parser(kShareIndexKindShare);
  std::vector<ContentIndexRow> rows;
  // All 20 rectangles cover x 10 to 12 and y 18 to 20 with every bit set, so the centre tile (11,
  // 19) lies in all of them.
  for (uint16_t i = 0; i < 20; ++i) rows.push_back(row(100 + i, 110000 + i, 14, 10, 20, 3, 3, "111111111"));
  ASSERT_EQ(0, parser.loadRows(rows));
  EXPECT_EQ(16u, ursAt(parser, 11, 19, 14).size());
}

TEST(ShareTileUrDBParserTest, TilesOfARegionAndCodeTranslation) {
  ShareTileUrDBParser parser(kShareIndexKindShare);
  std::vector<uint32_t> tiles;
  // Before a load the tile and region lists fail with -1; once rows are loaded, an unknown region
  // or a level it has no row for gives -2 instead. The adcode lookup answers 0 in both states.
  EXPECT_EQ(-1, parser.getTilesByUR(11, 14, &tiles));
  EXPECT_EQ(-1, parser.getURsByTile(100, 200, 14, nullptr));
  EXPECT_EQ(0u, parser.getUrIDByAdcode(110000));
  std::vector<ContentIndexRow> rows;
  rows.push_back(row(11, 110000, 14, 100, 200, 2, 3, "100001"));
  rows.push_back(row(11, 110000, 15, 200, 401, 2, 2, "0110"));
  // A bitmap shorter than its cells: the bits beyond it are clear.
  rows.push_back(row(21, 810000, 14, 300, 300, 4, 4, "1"));
  rows.push_back(row(22, 710000, 14, 400, 300, 1, 1, "1"));
  rows.push_back(row(23, 820000, 14, 500, 300, 1, 1, "1"));
  // With adcode 0 the region has no code to translate to, so its lookup below answers -1, as for
  // an unknown id.
  rows.push_back(row(24, 0, 14, 600, 300, 1, 1, "1"));
  // A rectangle reaching north of row 0 is not indexed; its tiles on the
  // grid are still listed.
  rows.push_back(row(25, 130000, 14, 700, 1, 3, 1, "111"));
  ASSERT_EQ(0, parser.loadRows(rows));

  EXPECT_EQ(2, parser.getTilesByUR(11, 14, &tiles));
  EXPECT_EQ((std::vector<uint32_t>{mortonTileId(100, 200, 14), mortonTileId(102, 199, 14)}), tiles);
  // tiles is replaced, not added to: the level-14 pair is gone. Bits 1 and 2 of "0110" in two
  // columns are (201, 401) and (200, 400).
  EXPECT_EQ(2, parser.getTilesByUR(11, 15, &tiles));
  EXPECT_EQ((std::vector<uint32_t>{mortonTileId(201, 401, 15), mortonTileId(200, 400, 15)}), tiles);
  EXPECT_EQ(1, parser.getTilesByUR(21, 14, &tiles));
  EXPECT_EQ(-2, parser.getTilesByUR(11, 13, &tiles));
  EXPECT_EQ(-2, parser.getTilesByUR(99, 14, &tiles));
  // The three rows lie at y 1, 0 and -1, and the last is off the grid.
  EXPECT_EQ(2, parser.getTilesByUR(25, 14, &tiles));
  // The bit of (700, 0) is set, yet a lookup by tile depends on the index, which lacks this
  // rectangle.
  EXPECT_TRUE(ursAt(parser, 700, 0, 14).empty());

  struct Case {
    uint32_t urId;
    int32_t status, country, adcode;
  };
  const Case cases[] = {{11, 0, 156, 110000}, {21, 0, 344, 810000}, {22, 0, 158, 710000},
                        {23, 0, 446, 820000}, {24, -1, 0, 0},       {99, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urId);
    int32_t country = 0;
    int32_t adcode = 0;
    EXPECT_EQ(c.status, parser.getAdcodeByUrID(c.urId, &country, &adcode));
    EXPECT_EQ(c.country, country);
    EXPECT_EQ(c.adcode, adcode);
  }
  EXPECT_EQ(21u, parser.getUrIDByAdcode(810000));
  EXPECT_EQ(0u, parser.getUrIDByAdcode(440300));
}

TEST(ShareTileUrDBParserTest, InitReadsTheStoreOfItsKind) {
  qtk_test::TempDir dir("adcode-share");
  ShareTileUrDBParser parser(kShareIndexKindShare);
  parser.setPath(dir.path().c_str());
  EXPECT_EQ(dir.file("share.kpz"), parser.path());
  EXPECT_EQ(-1, parser.init());  // no file
  ASSERT_TRUE(adcode_fixture::writeContentIndexStore(dir.file("share.kpz"), {}));
  EXPECT_EQ(-1, parser.init());  // an empty table
  EXPECT_FALSE(parser.initialised());
  // The same parser can be initialised after its two failures, without another setPath.
  ASSERT_TRUE(adcode_fixture::writeContentIndexStore(
      dir.file("share.kpz"),
      {row(11, 110000, 14, 100, 200, 2, 3, "100001"), row(12, 120000, 15, 20000, 9000, 1, 1, "1")}));
  ASSERT_TRUE(adcode_fixture::writeFile(dir.file("broken.kpz"), "not a store"));
  // Has to exist before init to catch its message.
  store_test::LogRecorder log;
  ASSERT_EQ(0, parser.init());
  EXPECT_EQ(1u, log.count("ShareTileUrDBParser init success:type 1, path " + dir.file("share.kpz") + ", citycount 2"));
  EXPECT_EQ(std::vector<int32_t>{11}, ursAt(parser, 102, 199, 14));
  // A level-15 key uses the top bit of the stored integer.
  EXPECT_EQ(std::vector<int32_t>{12}, ursAt(parser, 20000, 9000, 15));
  EXPECT_EQ(12u, parser.getUrIDByAdcode(120000));

  ShareTileUrDBParser other(kShareIndexKindUrTile);
  // A path that already ends in a slash doesn't get a second one.
  other.setPath((dir.path() + "/").c_str());
  EXPECT_EQ(dir.file("ur_tile_index.kpz"), other.path());
  ShareTileUrDBParser broken(kShareIndexKindShare);
  broken.setPath(dir.path().c_str());
  // The broken file takes the name this parser looks for, so init meets a file that exists but is
  // not a store.
  ASSERT_EQ(0, rename(dir.file("broken.kpz").c_str(), dir.file("share.kpz").c_str()));
  EXPECT_EQ(-1, broken.init());
  // setPath forgets what was loaded.
  parser.setPath(dir.path().c_str());
  EXPECT_FALSE(parser.initialised());
  EXPECT_EQ(0, parser.rowCount());
}

}  // namespace
}  // namespace adcode
