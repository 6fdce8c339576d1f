/*
 * Checks that map shapes and whole map blobs are read back as the fixture writer built them. The
 * shape tests turn a record spec straight into a decoded record with cityOf and compare
 * tileMapShapeContains with forEachShapeCell, so no blob is involved. The parser tests encode a
 * TileMapSpec, store it in a MemoryPersistence under a region number and query the parser that
 * getParser returns. Region 0 is the nation map, which has its update region table checked as
 * well; other numbers are city maps.
 */
#include "map_data/adcode/tile_map_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "map_data/adcode/tests/adcode_test_support.h"
#include "map_data/store/tests/store_test_support.h"
#include "qtk/tile_math.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"
#include "tools/adcode_fixture/tile_map_writer.h"

namespace adcode {
namespace {

using adcode_fixture::shapedRecord;
using adcode_fixture::TileMapLevelSpec;
using adcode_fixture::TileMapRecordSpec;
using adcode_fixture::TileMapSpec;

// Builds the record that decoding would yield, without a blob. shapeOffset is not set, because the
// shape functions take a pointer to the shape's own first byte. shapeLength must match the bytes,
// since the run reader stops at the smaller of it and the available size.
TileMapCity cityOf(const TileMapRecordSpec& spec) {
  TileMapCity c;
  c.minX = spec.minX;
  c.minY = spec.minY;
  c.maxX = spec.maxX;
  c.maxY = spec.maxY;
  c.adcode = spec.adcode;
  c.shapeLength = static_cast<uint32_t>(spec.shape.size());
  c.groupCount = spec.groupCount;
  c.shapeType = spec.shapeType;
  c.runWidths = spec.runWidths;
  return c;
}

// Passes the whole shape as available, so a false answer comes from the shape or box and not from
// a short buffer.
bool contains(const TileMapRecordSpec& spec, uint32_t x, uint32_t y) {
  return tileMapShapeContains(cityOf(spec), reinterpret_cast<const uint8_t*>(spec.shape.data()), spec.shape.size(), x,
                              y);
}

// Every shape type answers exactly the cells it was written from, on boxes
// wider than one 16-cell group, and nothing outside its box.
TEST(TileMapShapeTest, EveryShapeTypeHoldsTheCellsItWasWrittenFrom) {
  // The fixed seed gives the same boxes and cells on each run, so a failure can be repeated.
  std::mt19937 random(108);
  const uint8_t types[] = {kShapeBitmap, kShapeGroupCodes, kShapeRunsByColumn, kShapeRunsByRow};
  for (int round = 0; round < 6; ++round) {
    // Widths of 1 to 40 need one to three 16-cell groups per row. At width 40 the third group has
    // only 8 real cells, which tests that the padding bits are left out.
    const uint32_t width = 1 + random() % 40;
    const uint32_t height = 1 + random() % 12;
    std::vector<bool> cells(width * height);
    // Mostly-full rows, empty groups and scattered cells.
    for (uint32_t i = 0; i < cells.size(); ++i) cells[i] = round % 2 == 0 ? (random() % 4 != 0) : (random() % 5 == 0);
    // Takes coordinates local to the box, while contains and forEachShapeCell use map coordinates;
    // the box starts at (100, 200) to keep the two apart.
    auto inside = [&](uint32_t lx, uint32_t ly) { return static_cast<bool>(cells[ly * width + lx]); };
    for (uint8_t type : types) {
      SCOPED_TRACE("type " + std::to_string(type) + " " + std::to_string(width) + "x" + std::to_string(height));
      const TileMapRecordSpec spec = shapedRecord(100, 200, static_cast<uint16_t>(100 + width - 1),
                                                  static_cast<uint16_t>(200 + height - 1), 7, type, inside);
      // Both loops run one cell beyond the box on either side, so an off-by-one at any edge shows
      // up.
      for (uint32_t y = 199; y <= 200 + height; ++y) {
        for (uint32_t x = 99; x <= 100 + width; ++x) {
          const bool inBox = x >= 100 && x < 100 + width && y >= 200 && y < 200 + height;
          // inBox has to come first: for x = 99 the difference x - 100 wraps around and inside
          // would index far outside cells.
          ASSERT_EQ(inBox && inside(x - 100, y - 200), contains(spec, x, y)) << x << "," << y;
        }
      }
      // The enumeration lists the same cells, row by row.
      std::vector<std::pair<uint32_t, uint32_t>> listed;
      std::vector<std::pair<uint32_t, uint32_t>> tested;
      forEachShapeCell(cityOf(spec), reinterpret_cast<const uint8_t*>(spec.shape.data()), spec.shape.size(),
                       [&listed](uint32_t x, uint32_t y) { listed.emplace_back(x, y); });
      for (uint32_t y = 200; y < 200 + height; ++y) {
        for (uint32_t x = 100; x < 100 + width; ++x) {
          if (contains(spec, x, y)) tested.emplace_back(x, y);
        }
      }
      // Comparing vectors checks the order too, so runs stored by column must still be listed row
      // by row.
      EXPECT_EQ(tested, listed);
      // Every byte counts: a shape cut short answers without reading past it.
      if (!spec.shape.empty()) {
        // The record still claims the full shapeLength while one byte less is available, so the
        // readers must go by the smaller size. The answers are not compared, because the lost byte
        // may change them.
        const std::string cut = spec.shape.substr(0, spec.shape.size() - 1);
        for (uint32_t y = 200; y < 200 + height; ++y) {
          for (uint32_t x = 100; x < 100 + width; ++x) {
            tileMapShapeContains(cityOf(spec), reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), x, y);
          }
        }
        forEachShapeCell(cityOf(spec), reinterpret_cast<const uint8_t*>(cut.data()), cut.size(),
                         [](uint32_t, uint32_t) {});
      }
    }
  }
}

// Packs runs as a 2-byte start and a 1-byte length, three bytes each, which is the layout
// runWidths 0 selects. Starts must be given in ascending order, since the reader finds a run by
// binary search.
std::string runs(std::initializer_list<std::pair<uint16_t, uint8_t>> list) {
  std::string out;
  for (const auto& run : list) {
    adcode_fixture::putU16(&out, run.first);
    adcode_fixture::putU8(&out, run.second);
  }
  return out;
}

TEST(TileMapShapeTest, EdgeCasesOfRunsAndGroupCodes) {
  TileMapRecordSpec spec;
  spec.maxX = 9;  // a 10 x 1 box, cells numbered by row = x
  spec.shapeType = kShapeRunsByRow;
  spec.runWidths = 0;  // 2-byte starts, 1-byte lengths
  spec.shape = runs({{0, 0}, {5, 0}, {7, 2}});
  struct Case {
    uint32_t x;
    bool inside;
  };
  // Length 0 holds its start only; a run of length 0 at 0 does not wrap
  // around to cover every later cell.
  const Case runCases[] = {{0, true}, {1, false}, {4, false}, {5, true}, {6, false}, {7, true}, {8, true}, {9, false}};
  // For cell 8 the last run starting at or before it is {7, 2}, and 8 - 7 = 1 is below 2, so it is
  // inside. For cell 9 the difference is 2, so it is outside.
  for (const Case& c : runCases) EXPECT_EQ(c.inside, contains(spec, c.x, 0)) << c.x;

  // Group codes over a 48 x 1 box: groups 0 (code 2, mask A), 1 (code 3:
  // the mask after one code-2 group, B) and 2 (code 2, mask B).
  TileMapRecordSpec groups;
  groups.maxX = 47;
  groups.shapeType = kShapeGroupCodes;
  groups.groupCount = 3;
  // The explicit length is needed because the literal contains zero bytes, which would otherwise
  // end the string. 0x2E is 00 10 11 10 in binary, read from the low bits as codes 2, 3, 2 and 0.
  // The three zero bytes pad the code area, so mask A starts at byte 4 and mask B at byte 6.
  groups.shape = std::string("\x2E\0\0\0", 4);    // codes 2 | 3 << 2 | 2 << 4
  adcode_fixture::putU16(&groups.shape, 0x0001);  // A: cell 0
  adcode_fixture::putU16(&groups.shape, 0x0004);  // B: cell 2 of its group
  EXPECT_TRUE(contains(groups, 0, 0));
  EXPECT_FALSE(contains(groups, 2, 0));
  // One code-2 group precedes group 1, so it reads mask number 1, which is B. A code-3 group does
  // not advance the count, so group 2 reads B as well.
  EXPECT_TRUE(contains(groups, 16 + 2, 0));
  EXPECT_FALSE(contains(groups, 16, 0));
  EXPECT_TRUE(contains(groups, 32 + 2, 0));
  std::vector<uint32_t> listed;
  forEachShapeCell(cityOf(groups), reinterpret_cast<const uint8_t*>(groups.shape.data()), groups.shape.size(),
                   [&listed](uint32_t x, uint32_t) { listed.push_back(x); });
  EXPECT_EQ((std::vector<uint32_t>{0, 16 + 2, 32 + 2}), listed);
  // The box and the bytes stay as they were; with no group codes declared, each group of the box
  // counts as outside.
  groups.groupCount = 0;
  for (uint32_t x = 0; x < 48; ++x) EXPECT_FALSE(contains(groups, x, 0)) << x;

  // A reversed box (its max below its min, as a damaged record may have
  // it) holds no cell, read either way: the width does not wrap around to
  // list cells east of the box.
  for (uint8_t type : {kShapeBitmap, kShapeGroupCodes, kShapeRunsByColumn, kShapeRunsByRow}) {
    // The shape is written for a proper box and only maxX is changed afterwards, so the bytes are
    // well formed and the box alone must cause the refusal.
    TileMapRecordSpec reversed = shapedRecord(100, 10, 115, 12, 7, type, [](uint32_t, uint32_t) { return true; });
    reversed.maxX = 50;
    std::vector<std::pair<uint32_t, uint32_t>> cells;
    forEachShapeCell(cityOf(reversed), reinterpret_cast<const uint8_t*>(reversed.shape.data()), reversed.shape.size(),
                     [&cells](uint32_t x, uint32_t y) { cells.emplace_back(x, y); });
    EXPECT_TRUE(cells.empty()) << "type " << int{type} << ": " << cells.size() << " cells";
    EXPECT_FALSE(contains(reversed, 100, 10));
  }

  // Types 4 and up hold nothing, whatever their bytes.
  TileMapRecordSpec other =
      adcode_fixture::shapedRecord(0, 0, 3, 3, 7, kShapeBitmap, [](uint32_t, uint32_t) { return true; });
  // The same cell is inside while the type is a bitmap, so the false answers below come from the
  // changed type alone.
  EXPECT_TRUE(contains(other, 1, 1));
  for (uint8_t type : {4, 5, 255}) {
    other.shapeType = type;
    EXPECT_FALSE(contains(other, 1, 1));
  }
}

// A nation map of two cities at level 14 and a city map of their counties.
TileMapSpec nationSpec() {
  TileMapSpec spec;
  TileMapLevelSpec cities;
  cities.levelId = 14;
  cities.records.push_back(shapedRecord(100, 100, 109, 109, 110000, kShapeBitmap, adcode_test::allCells));
  // The second city's box overlaps the first; only its east half is its own.
  cities.records.push_back(
      shapedRecord(105, 100, 119, 109, 130100, kShapeRunsByColumn, [](uint32_t lx, uint32_t) { return lx >= 5; }));
  // A city without an update region.
  cities.records.push_back(shapedRecord(100, 100, 100, 100, 140100, kShapeBitmap, adcode_test::allCells));
  spec.levels.push_back(cities);
  // A level that is listed but has no records, to tell an empty level from a missing one. It also
  // makes the level table two entries long, which BlobsThatDoNotHoldTogetherFailValidation relies
  // on to locate the first record.
  TileMapLevelSpec empty;
  empty.levelId = 12;
  spec.levels.push_back(empty);
  // The table and the records differ on purpose: 150100 has an update region but no record, and
  // 140100 has a record but no entry here.
  spec.urTable = {{130100, 2}, {110000, 1}, {150100, 3}};
  return spec;
}

std::shared_ptr<TileMapParser> parserOf(adcode_test::MemoryPersistence* p, uint32_t region, int32_t* status) {
  return TileMapParser::getParser(p, region, status);
}

TEST(TileMapParserTest, CellsResolveToTheAreasWhoseShapesHoldThem) {
  adcode_test::MemoryPersistence persistence;
  persistence.maps[0] = adcode_fixture::encodeTileMap(nationSpec());
  // Starts at 1 so that the 0 expected below must have been written by getParser.
  int32_t status = 1;
  std::shared_ptr<TileMapParser> nation = parserOf(&persistence, 0, &status);
  ASSERT_NE(nullptr, nation);
  EXPECT_EQ(0, status);
  struct Case {
    uint32_t x, y, level;
    int32_t count;
    std::vector<uint32_t> codes;
  };
  // At (107, 105) the second city's local column is 107 - 105 = 2, below the 5 where its shape
  // begins. At (112, 105) it is 7, and the first city has ended at 109. Level 12 is listed without
  // records and gives a count of 0, whereas level 15 is not listed and gives kNoLevel.
  const std::vector<Case> cases = {
      {101, 101, 14, 1, {110000}}, {100, 100, 14, 2, {110000, 140100}},
      {107, 105, 14, 1, {110000}},  // inside the second box, not its shape
      {112, 105, 14, 1, {130100}}, {120, 105, 14, 0, {}},
      {101, 101, 12, 0, {}},       {101, 101, 15, TileMapParser::kNoLevel, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "@" + std::to_string(c.level));
    std::vector<uint32_t> codes;
    ASSERT_EQ(c.count, nation->getAdcodes(c.x, c.y, c.level, &codes));
    // The expected codes are written in ascending order, so sorting keeps the check independent of
    // the order of records.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(c.codes, codes);
  }
  // Codes without an update region are dropped.
  std::vector<uint32_t> urs;
  // The cell belongs to 110000 and 140100, but only 110000 is in the update region table, so one
  // region is left.
  EXPECT_EQ(1, nation->getURsByTile(100, 100, 14, &urs));
  EXPECT_EQ(std::vector<uint32_t>{1}, urs);
  EXPECT_EQ(1u, nation->getUrIDByAdcode(110000));
  EXPECT_EQ(3u, nation->getUrIDByAdcode(150100));
  EXPECT_EQ(0u, nation->getUrIDByAdcode(120000));
  // 2 + 0x10000 is 65538, whose low 16 bits are 2, the region of 130100.
  EXPECT_EQ(130100u, nation->getAdcodeByUrID(2 + 0x10000));  // the low 16 bits
  EXPECT_EQ(0u, nation->getAdcodeByUrID(9));
  EXPECT_TRUE(nation->hasLevel(14));
  // A level without records counts as absent here, although getAdcodes answers 0 for it and not
  // kNoLevel.
  EXPECT_FALSE(nation->hasLevel(12));
  EXPECT_FALSE(nation->hasLevel(15));

  std::vector<uint32_t> tiles;
  ASSERT_EQ(10 * 10, nation->getTilesByUR(1, 14, &tiles));
  EXPECT_EQ(mortonTileId(100, 100, 14), tiles.front());
  EXPECT_EQ(mortonTileId(101, 100, 14), tiles[1]);  // row by row
  EXPECT_EQ(mortonTileId(109, 109, 14), tiles.back());
  // The box is 15 columns wide, but the shape keeps only local columns 5 to 14, that is 110 to
  // 119, over 10 rows. The first tile is now this city's, so the earlier list was replaced and not
  // appended to.
  EXPECT_EQ(10 * 10, nation->getTilesByUR(2, 14, &tiles));
  EXPECT_EQ(mortonTileId(110, 100, 14), tiles.front());
  // A marker value: the four failing calls below must leave the output as it is, which the last
  // check confirms.
  tiles = {42};
  EXPECT_EQ(TileMapParser::kNoRecord, nation->getTilesByUR(3, 14, &tiles));  // no record of 150100
  EXPECT_EQ(TileMapParser::kNoRecord, nation->getTilesByUR(1, 12, &tiles));  // a level without it
  EXPECT_EQ(TileMapParser::kNoLevel, nation->getTilesByUR(1, 13, &tiles));
  EXPECT_EQ(TileMapParser::kNoArea, nation->getTilesByUR(9, 14, &tiles));
  EXPECT_EQ(std::vector<uint32_t>{42}, tiles);

  // Built without getParser and without a persistence. The null outputs are acceptable because the
  // missing persistence is reported before any result is stored.
  TileMapParser orphan(nullptr, 0);
  EXPECT_EQ(TileMapParser::kNoPersistence, orphan.getAdcodes(1, 1, 14, nullptr));
  EXPECT_EQ(TileMapParser::kNoPersistence, orphan.getTilesByUR(1, 14, nullptr));
}

TEST(TileMapParserTest, OnlyTheFirstSixteenCandidatesAreTested) {
  TileMapSpec spec;
  TileMapLevelSpec level;
  level.levelId = 15;
  // Twenty identical boxes all hold (15, 15), so the count of 16 can only come from the limit on
  // candidates.
  for (uint32_t i = 0; i < 20; ++i)
    level.records.push_back(shapedRecord(10, 10, 20, 20, 1000 + i, kShapeBitmap, adcode_test::allCells));
  spec.levels.push_back(level);
  adcode_test::MemoryPersistence persistence;
  persistence.maps[7] = adcode_fixture::encodeTileMap(spec);
  int32_t status = 0;
  std::shared_ptr<TileMapParser> city = parserOf(&persistence, 7, &status);
  ASSERT_NE(nullptr, city);
  std::vector<uint32_t> codes;
  EXPECT_EQ(16, city->getAdcodes(15, 15, 15, &codes));
  // Records at or past cityTotal are never answered.
  spec.levels[0].records.resize(10);
  // Ten records stay below the limit of sixteen, so cityTotal alone cuts the answer to the first
  // five, codes 1000 to 1004.
  spec.cityTotal = 5;
  persistence.maps[8] = adcode_fixture::encodeTileMap(spec);
  std::shared_ptr<TileMapParser> capped = parserOf(&persistence, 8, &status);
  ASSERT_NE(nullptr, capped);
  EXPECT_EQ(5, capped->getAdcodes(15, 15, 15, &codes));
  for (uint32_t code : codes) EXPECT_LT(code, 1005u);
}

// Overwrites four bytes in place, so the blob keeps its length and a single field is spoiled.
void putAt(std::string* bytes, size_t at, uint32_t v) { adcode_fixture::setU32(bytes, at, v); }

// Every count, offset and length of the blob is checked against it before
// anything is indexed; the nation map's UR table too.
TEST(TileMapParserTest, BlobsThatDoNotHoldTogetherFailValidation) {
  const std::string good = adcode_fixture::encodeTileMap(nationSpec());
  // These byte positions follow TileMapHeader::decode and must change with it. Within a level
  // entry, +4 is the records offset and +8 the record count.
  const uint32_t levelCountAt = 12;
  const uint32_t urCountAt = 16;
  const uint32_t urTableAt = 20;
  const uint32_t level0 = kTileMapHeaderBytes;
  // The records begin after the level table, which has two entries in nationSpec.
  const uint32_t record0 = kTileMapHeaderBytes + 2 * kTileMapLevelBytes;
  struct Case {
    const char* name;
    std::function<void(std::string*)> spoil;
    bool nationFails;
    bool cityFails;
  };
  // TileMapCity::decode reads 28 bytes, so a record placed at size - 27 lacks its last byte. An
  // offset of 0xFFFFFFF0 plus 28 would become 12 in 32-bit arithmetic and seem to fit, so the sum
  // must not wrap. Clearing byte 4 of the first record turns its maxX from 109 into 0, below the
  // minX of 100. Dropping the blob's last byte harms only the update region table, which is why
  // the city map still loads.
  const std::vector<Case> cases = {
      {"valid", [](std::string*) {}, false, false},
      {"short header", [](std::string* b) { b->resize(20); }, true, true},
      {"21 levels", [&](std::string* b) { putAt(b, levelCountAt, 21); }, true, true},
      {"levels past the end", [&](std::string* b) { putAt(b, levelCountAt, 20); }, true, true},
      {"10001 records", [&](std::string* b) { putAt(b, level0 + 8, 10001); }, true, true},
      {"records past the end", [&](std::string* b) { putAt(b, level0 + 4, static_cast<uint32_t>(b->size()) - 27); },
       true, true},
      {"records offset wraps", [&](std::string* b) { putAt(b, level0 + 4, 0xFFFFFFF0u); }, true, true},
      {"maxX below minX", [&](std::string* b) { (*b)[record0 + 4] = 0; }, true, true},
      // The UR table's bounds concern the nation map only.
      {"UR table cut short", [](std::string* b) { b->resize(b->size() - 1); }, true, false},
      {"UR table offset wraps", [&](std::string* b) { putAt(b, urTableAt, 0xFFFFFFF8u); }, true, false},
      {"urCount above cityTotal", [&](std::string* b) { putAt(b, urCountAt, 4); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.spoil(&bytes);
    adcode_test::MemoryPersistence persistence;
    // The same bytes serve as nation map and as city map, so a difference in outcome comes only
    // from the region number.
    persistence.maps[0] = bytes;
    persistence.maps[110000] = bytes;
    // Created anew for each case, so its counts start from zero.
    store_test::LogRecorder log;
    int32_t status = 0;
    EXPECT_EQ(c.nationFails, parserOf(&persistence, 0, &status) == nullptr);
    EXPECT_EQ(c.nationFails ? -1 : 0, status);
    EXPECT_EQ(c.cityFails, parserOf(&persistence, 110000, &status) == nullptr);
    EXPECT_EQ(c.cityFails ? -1 : 0, status);
    // One message is expected per rejected parser: none, one or two for a case.
    EXPECT_EQ((c.nationFails ? 1u : 0u) + (c.cityFails ? 1u : 0u),
              log.count("TileMapParser::init: checkDataBufValid failed"));
  }
}

TEST(TileMapParserTest, AReadFailureIsLoggedWithItsRegion) {
  // Holds no maps, so the read itself fails before there is anything to validate.
  adcode_test::MemoryPersistence persistence;
  store_test::LogRecorder log;
  int32_t status = 0;
  EXPECT_EQ(nullptr, parserOf(&persistence, 110000, &status));
  EXPECT_EQ(-1, status);
  EXPECT_EQ(1u, log.count("TileMapParser::init:110000 -1"));
  EXPECT_EQ(1u, log.count("TileMapParser::getParser:110000 -1"));
  // For the nation map getParser logs the status without a region number, so this message differs
  // from the city one above and is counted separately.
  EXPECT_EQ(nullptr, parserOf(&persistence, 0, &status));
  EXPECT_EQ(1u, log.count("TileMapParser::getParser:-1"));
  EXPECT_EQ(nullptr, TileMapParser::getParser(nullptr, 0, &status));
}

}  // namespace
}  // namespace adcode
