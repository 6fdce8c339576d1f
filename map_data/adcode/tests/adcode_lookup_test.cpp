// The domestic and overseas look-ups over the fixture's data directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "map_data/adcode/adcode.h"
#include "map_data/adcode/adcode_constants.h"
#include "map_data/adcode/data_persistence.h"
#include "map_data/adcode/overseas_adcode.h"
#include "map_data/adcode/tests/adcode_test_support.h"
#include "qtk/tests/temp_dir.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"
#include "tools/adcode_fixture/fixture_adcode_data.h"
#include "tools/adcode_fixture/region_writers.h"
#include "tools/adcode_fixture/tile_map_writer.h"

namespace veld {
namespace {

using adcode_fixture::FixtureArea;
using adcode_fixture::fixtureGeography;

// The cast cuts toward zero and does not round, so a product that falls just short of a whole
// number comes out one millionth smaller.
AdMapPoint Point(double lon, double lat) {
  AdMapPoint p;
  p.x = static_cast<int32_t>(lon * 1000000.0);
  p.y = static_cast<int32_t>(lat * 1000000.0);
  return p;
}

// The centre of a fixture area's level-15 cell box, nudged by (dx, dy)
// cells.
AdMapPoint CellPoint(uint32_t level, uint32_t x, uint32_t y) {
  // Level n splits the 360 degrees of longitude and the 180 of latitude into 2^n cells each, and
  // rows count downward from 90 north. Adding 0.5 lands in the middle of the cell, clear of its
  // edges: at level 14, cell (100, 50) gives about (-177.792, 89.445).
  const double width = 360.0 / (1u << level), height = 180.0 / (1u << level);
  return Point((x + 0.5) * width - 180.0, 90.0 - (y + 0.5) * height);
}

// The reference points into the fixture's own table. A code that is not in it ends the program, so
// a mistyped code cannot pass as another county.
const FixtureArea& County(uint32_t code) {
  for (const FixtureArea& a : fixtureGeography().counties) {
    if (a.adcode == code) return a;
  }
  abort();
}

// Update-region ids through the look-up itself, as the service answers.
class LookupProvider : public adcode::IAdcodeDataProvider {
 public:
  // The persistence needs the id to find a city's files, and the answer comes from the look-up
  // that itself reads through that persistence. Until a look-up is attached the answer is
  // 0xFFFFFFFF.
  uint32_t urIdOfAdcode(int32_t code) override {
    return adcode != nullptr ? adcode->getUrIDByAdcode(static_cast<uint32_t>(code)) : 0xFFFFFFFFu;
  }
  int32_t readUrRecords(int32_t, int32_t, uint32_t, adcode::IUrRecordVisitor*) override { return 0; }
  Adcode* adcode = nullptr;
};

// Gives each test its own directory of fixture data. Opening is a separate step, so a test can
// replace a file first, or delete one and open again. Members are destroyed in reverse order:
// adcode_ goes before the persistence_ whose raw pointer it was given, and the directory goes
// last.
class AdcodeLookupTest : public ::testing::Test {
 protected:
  void Open(const std::string& dir) {
    persistence_ = adcode::getDataPersistence(dir.c_str(), adcode::kFlagSeparateFiles, 0);
    ASSERT_NE(persistence_, nullptr);
    adcode_ = std::make_unique<Adcode>(persistence_.get());
    ASSERT_EQ(adcode_->init(), 0);
    // The provider is connected after init has succeeded, because its answers come from the
    // look-up that init prepares.
    provider_.adcode = adcode_.get();
    persistence_->setDataProvider(&provider_);
  }
  void SetUp() override { ASSERT_TRUE(adcode_fixture::writeFixtureDirectory(dir_.path(), 1, nullptr)); }

  qtk_test::TempDir dir_;
  std::unique_ptr<adcode::DataPersistence> persistence_;
  std::unique_ptr<Adcode> adcode_;
  LookupProvider provider_;
};

// An asked level of 0 lets the look-up go down to the county, and 3 stops it at the city. The same
// fixture point therefore answers 110102 at level 4 in the first case and 110000 at level 3 in the
// second.
TEST_F(AdcodeLookupTest, PointsAnswerTheirCountyAndCity) {
  Open(dir_.path());
  struct Case {
    AdMapPoint point;
    int32_t askedLevel;
    int32_t status;
    int32_t level;
    uint32_t cityCode;
    uint32_t adcode;
  } cases[] = {
      {Point(adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat), 0, 0, 4, 110000, 110102},
      {Point(adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat), 3, 0, 3, 110000, 110000},
      {CellPoint(15, County(110101).minX + 1, County(110101).minY + 1), 0, 0, 4, 110000, 110101},
      {CellPoint(15, County(130104).maxX - 1, County(130104).maxY - 1), 0, 0, 4, 130100, 130104},
      {CellPoint(15, County(130102).minX, County(130102).minY), 3, 0, 3, 130100, 130100},
      {Point(100.0, 30.0), 0, -1, 4, 0, 0},
  };
  for (const Case& c : cases) {
    // A new array per case, because level is read as the request and then overwritten with the
    // level of the answer.
    AdminCodeArray array;
    array.level = c.askedLevel;
    EXPECT_EQ(adcode_->getAdmincodes(c.point, array), c.status) << c.point.x << "," << c.point.y;
    EXPECT_EQ(array.level, c.level);
    if (c.status != 0) {
      EXPECT_EQ(array.count, 0);
      continue;
    }
    ASSERT_EQ(array.count, 1);
    EXPECT_EQ(array.entries[0].country, 156u);
    EXPECT_EQ(array.entries[0].cityCode, c.cityCode);
    EXPECT_EQ(array.entries[0].adcode, c.adcode);
  }
  AdminCodeArray cities;
  EXPECT_EQ(adcode_->checkPointFeatures(Point(adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat), cities), 0);
  EXPECT_EQ(cities.entries[0].adcode, 110000u);
}

TEST_F(AdcodeLookupTest, ChainsNamesAndUpdateRegions) {
  Open(dir_.path());
  // Seeded with recognisable values, so that a write by the failing call would show. Level 5 lies
  // below the county level 4 and is refused.
  AdminCode out{1, 2, 3};
  EXPECT_EQ(adcode_->getUpLevelAdCode(AdminCode{156, 0, 130104}, 5, out), kAdcodeLevelOutOfRange);
  EXPECT_EQ(out.adcode, 3u);  // untouched
  // Level 2 is the province, 3 the city and 4 the county, which answers itself. For 110102 the
  // walk to level 2 ends at 110000, the same code that serves as its city. 999999 has no record
  // and fails.
  struct Up {
    uint32_t code;
    AreaLevel level;
    int32_t status;
    uint32_t answer;
  } ups[] = {{130104, 2, 0, 130000},
             {130104, 3, 0, 130100},
             {130104, 4, 0, 130104},
             {110102, 2, 0, 110000},
             {999999, 2, -1, 0}};
  for (const Up& u : ups) {
    AdminCode found;
    EXPECT_EQ(adcode_->getUpLevelAdCode(AdminCode{156, 0, u.code}, u.level, found), u.status) << u.code;
    if (u.status == 0) {
      EXPECT_EQ(found.adcode, u.answer) << u.code;
    }
  }
  AreaExtraInfo info;
  ASSERT_EQ(adcode_->getAreaExtraInfo(AdminCode{156, 0, 130104}, info), 0);
  EXPECT_EQ(info.provinceName, u"河北省");
  EXPECT_EQ(info.cityName, u"石家庄市");
  EXPECT_EQ(info.countyName, u"桥西区");
  EXPECT_EQ(info.cityCode, 130100u);
  AreaInfo area;
  EXPECT_EQ(adcode_->getAreaInfo(999999, area), -1);
  EXPECT_EQ(area.valid, 0);
  ASSERT_EQ(adcode_->getAreaInfo(130100, area), 0);
  EXPECT_EQ(area.cityCode, 130100u);
  EXPECT_EQ(area.name2, u"石家庄");
  // County 130104 answers 2, the update region of its city 130100. The way back ends at a city as
  // well: region 1 gives 110000, not one of its counties.
  EXPECT_EQ(adcode_->getUrIDByAdcode(130104), 2u);
  AdminCode byUr;
  ASSERT_EQ(adcode_->getAdcodeByUrID(1, byUr), 0);
  EXPECT_EQ(byUr.adcode, 110000u);
  EXPECT_EQ(adcode_->getAreaLevelByAdCode(130000), kAreaLevelProvince);
  EXPECT_EQ(adcode_->getAreaLevelByAdCode(110000), kAreaLevelCity);
  EXPECT_EQ(adcode_->getAreaLevelByAdCode(1), kAreaLevelUnknown);
  std::vector<uint32_t> tiles;
  EXPECT_GT(adcode_->getTilesByUR(2, 14, &tiles), 0);
  std::vector<uint32_t> urs;
  const FixtureArea& city = fixtureGeography().cities[1];
  // The city's box is counted in level-14 cells here, unlike the county boxes, which are used at
  // level 15. Its corner cell belongs to exactly one update region.
  EXPECT_EQ(adcode_->getURsByTile(city.minX, city.minY, 14, &urs), 1);
  EXPECT_EQ(urs, std::vector<uint32_t>{2});
}

// Both counties of the city cover its whole box, so every cell has two
// candidates and the boundary rings decide.
TEST_F(AdcodeLookupTest, BorderCellsAreDecidedByTheRingsOrReducedToTheCity) {
  const adcode_fixture::FixtureGeography& g = fixtureGeography();
  adcode_fixture::TileMapSpec layout;
  adcode_fixture::TileMapLevelSpec level;
  level.levelId = adcode::kTileMapCountyLevel;
  const FixtureArea& north = County(130102);
  const FixtureArea& south = County(130104);
  // Both records span the joint box, from the north county's minimum corner to the south county's
  // maximum corner. With allCells as the shape, the tile map cannot tell the two counties apart.
  for (uint32_t code : {130102u, 130104u}) {
    level.records.push_back(adcode_fixture::shapedRecord(north.minX, north.minY, south.maxX, south.maxY, code,
                                                         adcode::kShapeBitmap, adcode_test::allCells));
  }
  layout.levels.push_back(level);
  const std::string tiles = dir_.path() + "/" + adcode::kTileDirClient + "/";
  ASSERT_TRUE(adcode_fixture::writeFile(tiles + adcode::kAllCountiesTileFile, adcode_fixture::encodeTileMap(layout)));
  (void)g;
  Open(dir_.path());
  // Rows grow southward, so maxY - 2 is near the southern edge of the south county and minY + 2
  // near the northern edge of the north county. Either point is well away from the border between
  // them.
  const AdMapPoint inSouth = CellPoint(15, south.minX + 3, south.maxY - 2);
  const AdMapPoint inNorth = CellPoint(15, north.minX + 3, north.minY + 2);
  AdminCodeArray array;
  ASSERT_EQ(adcode_->getAdmincodes(inSouth, array), 0);
  EXPECT_EQ(array.level, 4);
  EXPECT_EQ(array.entries[0].adcode, 130104u);
  ASSERT_EQ(adcode_->getAdmincodes(inNorth, array), 0);
  EXPECT_EQ(array.entries[0].adcode, 130102u);
  // Outside both rings (west of the city, in the municipality): the county
  // whose boundary points come nearest.
  const AdMapPoint west = CellPoint(15, north.minX - 2, north.minY + 2);
  // The nearer county is listed second and still wins, so the order of the candidates does not
  // decide. With no candidates the answer is 0.
  EXPECT_EQ(adcode_->checkBoundary(west, {130104, 130102}), 130102);
  EXPECT_EQ(adcode_->checkBoundary(west, {}), 0);

  // Without the city's boundary file the answer is the city.
  persistence_.reset();
  adcode_.reset();
  // Shape files are named by update region, and 2 is the region of city 130100. Removing it takes
  // away the rings of both counties.
  ASSERT_EQ(unlink((dir_.path() + "/" + adcode::kShapeDir + "/2.shp").c_str()), 0);
  Open(dir_.path());
  ASSERT_EQ(adcode_->getAdmincodes(inSouth, array), 0);
  // The same point answered level 4 above. With two candidates and no rings to choose between
  // them, the look-up gives their common city.
  EXPECT_EQ(array.level, 3);
  ASSERT_EQ(array.count, 1);
  EXPECT_EQ(array.entries[0].adcode, 130100u);
  EXPECT_EQ(array.entries[0].cityCode, 130100u);
}

// The damage shows in init, and the object then refuses look-ups: with the good fixture this point
// answers county 110102.
TEST_F(AdcodeLookupTest, BrokenRegionInformationFailsInit) {
  const std::string broken = dir_.path() + "/broken/region_info";
  auto persistence = adcode::getDataPersistence(broken.c_str(), adcode::kFlagSeparateFiles, 0);
  Adcode adcode(persistence.get());
  EXPECT_EQ(adcode.init(), -1);
  AdminCodeArray array;
  EXPECT_EQ(adcode.getAdmincodes(Point(adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat), array), -1);
}

// The overseas look-up over the same generated directory, where kFlagOverseas selects the overseas
// container. overseas_ is declared after the persistence_ it reads from, so it is destroyed first.
class OverseasLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(adcode_fixture::writeFixtureDirectory(dir_.path(), 1, nullptr));
    persistence_ = adcode::getDataPersistence(dir_.path().c_str(), adcode::kFlagOverseas, 0);
    ASSERT_NE(persistence_, nullptr);
    overseas_ = std::make_unique<OverseasAdcode>(persistence_.get());
    ASSERT_EQ(overseas_->init(), 0);
  }
  qtk_test::TempDir dir_;
  std::unique_ptr<adcode::DataPersistence> persistence_;
  std::unique_ptr<OverseasAdcode> overseas_;
};

// Writes an overseas data file holding `layout` and one country (France,
// code 250, named `name`) into `dir`; the file's persistence, null when the
// file could not be written.
std::unique_ptr<adcode::DataPersistence> WriteOverseasTileMap(const adcode_fixture::TileMapSpec& layout,
                                                              const qtk_test::TempDir& dir,
                                                              const std::u16string& name = std::u16string()) {
  adcode_fixture::OverseasWriter writer;
  adcode_fixture::OverseasCountryDef france;
  france.code = 250;
  france.name = name;
  writer.add(france);
  std::vector<uint8_t> info, index;
  writer.build(&info, &index);
  adcode_fixture::ContainerSections sections;
  sections.tile = adcode_fixture::encodeTileMap(layout);
  sections.region = std::string(info.begin(), info.end());
  sections.regionIndex = std::string(index.begin(), index.end());
  if (!adcode_fixture::writeFile(dir / adcode::kOverseasFileName, adcode_fixture::encodeContainer(sections))) {
    // ASSERT macros return without a value and do not compile in a function that returns a
    // pointer. This records the failure, and the caller's check for null ends the test.
    ADD_FAILURE() << "overseas file not written";
    return nullptr;
  }
  return adcode::getDataPersistence(dir.path().c_str(), adcode::kFlagOverseas, 0);
}

TEST_F(OverseasLookupTest, PointsRecordsAndNames) {
  AdminCodeArray array;
  // Areas of more than one country share this cell: the first entry belongs to 124 and the third
  // has an 840 code. A later miss clears the count of the reused array but leaves its level at 3.
  ASSERT_EQ(overseas_->getAdmincodes(Point(116.4, 60.005), array), 0);
  EXPECT_EQ(array.level, 3);
  ASSERT_EQ(array.count, 3);
  EXPECT_EQ(array.entries[0].country, 124u);
  EXPECT_EQ(array.entries[2].adcode, 840001001u);
  EXPECT_EQ(overseas_->getAdmincodes(Point(10.0, 10.0), array), -1);
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array.level, 3);

  AdminCode up;
  ASSERT_EQ(overseas_->getUpLevelAdCode(AdminCode{124, 0, 124001101}, 4, up), 0);
  EXPECT_EQ(up.adcode, 124001101u);
  ASSERT_EQ(overseas_->getUpLevelAdCode(AdminCode{124, 0, 124001101}, 2, up), 0);
  EXPECT_EQ(up.adcode, 124001000u);
  EXPECT_EQ(up.country, 124u);
  AreaInfo area;
  EXPECT_EQ(overseas_->getAreaInfo(124, 124009999, area), -1);
  EXPECT_EQ(area.valid, 0);
  ASSERT_EQ(overseas_->getAreaInfo(124, 124001001, area), 0);
  EXPECT_EQ(area.cityCode, 124001001u);
  EXPECT_EQ(area.name, u"北城");
  AreaExtraInfo info;
  ASSERT_EQ(overseas_->getAreaExtraInfo(AdminCode{124, 0, 124001101}, info), 0);
  EXPECT_EQ(info.countyName, u"北县");
  EXPECT_EQ(info.cityName, u"北城");
  EXPECT_EQ(info.provinceName, u"北领地");
  EXPECT_EQ(info.cityCode, 124001001u);
  std::vector<AreaInfo> regions = overseas_->getRegionList();
  ASSERT_EQ(regions.size(), 2u);
  std::shared_ptr<const std::vector<AdCityInfo>> cities = overseas_->getCityInfoList(840);
  ASSERT_NE(cities, nullptr);
  EXPECT_EQ(cities->size(), 2u);
  std::vector<AdminCode> codes;
  int32_t column = 0, row = 0;
  // The cell is worked out at level 14 and handed over as one of its children at level 15. Column
  // 100, say, would be asked as 200, which halves back to 100, so the point's three areas are
  // found again.
  adcodeCellOf(Point(116.4, 60.005), 14, &column, &row);
  EXPECT_EQ(overseas_->getAdcodesByTile(column << 1, row << 1, 15, &codes), 3);  // taken to level 14
  std::vector<uint32_t> tiles;
  EXPECT_EQ(overseas_->getTilesByAdcode(124001001, 14, &tiles), 0);
}

TEST(OverseasTileMapTest, SixAreasInACellGiveFourAndLevelsBuildLazily) {
  adcode_fixture::TileMapSpec layout;
  for (uint32_t levelId : {10u, 14u}) {
    adcode_fixture::TileMapLevelSpec level;
    level.levelId = levelId;
    // Both boxes start at the same place: level 10 is four levels up, and 100 >> 4 is 6 while 50
    // >> 4 is 3.
    const uint16_t x = levelId == 14 ? 100 : 6, y = levelId == 14 ? 50 : 3;
    for (uint32_t i = 0; i < 6; ++i) {
      level.records.push_back(
          adcode_fixture::shapedRecord(x, y, x + 1, y + 1, 250001001 + i, adcode::kShapeBitmap, adcode_test::allCells));
    }
    layout.levels.push_back(level);
  }
  qtk_test::TempDir dir;
  auto persistence = WriteOverseasTileMap(layout, dir, u"[en]France");
  ASSERT_NE(persistence, nullptr);
  int32_t status = 0;
  std::unique_ptr<adcode::OverseasTileMapParser> parser =
      adcode::OverseasTileMapParser::getParser(persistence.get(), 0, &status);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(parser->maxLevel(), 14u);
  // Creating the parser builds one tree. The first question at level 10 builds the second, and the
  // next question there, at the far corner (7, 4) of the inclusive box, reuses it.
  EXPECT_EQ(parser->treesBuilt(), 1);
  std::vector<uint32_t> codes;
  EXPECT_EQ(parser->getAdcodes(6, 3, 10, &codes), 6);
  EXPECT_EQ(parser->treesBuilt(), 2);
  EXPECT_EQ(parser->getAdcodes(7, 4, 10, &codes), 6);
  EXPECT_EQ(parser->treesBuilt(), 2);  // built once
  // A level without a map of its own is answered with kNoLevel; the parser does not fall back to
  // level 10 or 14.
  EXPECT_EQ(parser->getAdcodes(6, 3, 12, &codes), adcode::OverseasTileMapParser::kNoLevel);
  // Seeded so that clearing or appending would show: without a hit the output is left as it was.
  std::vector<uint32_t> untouched{7};
  EXPECT_EQ(parser->getAdcodes(60, 30, 10, &untouched), 0);
  EXPECT_EQ(untouched, std::vector<uint32_t>{7});

  // The parser reports all six areas, while the look-up built on it stops at four. Entry 3 is the
  // fourth record written, 250001001 + 3.
  OverseasAdcode overseas(persistence.get());
  ASSERT_EQ(overseas.init(), 0);
  AdminCodeArray array;
  ASSERT_EQ(overseas.getAdmincodes(CellPoint(14, 100, 50), array), 0);
  EXPECT_EQ(array.count, 4);
  EXPECT_EQ(array.level, 3);
  EXPECT_EQ(array.entries[3].adcode, 250001004u);
  EXPECT_EQ(array.entries[3].country, 250u);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// Counties whose chain never reaches a city: one is its own parent (a zero
// parent offset), another's parent is such a county. The walks up the chain
// end after their step limit instead of looping.
TEST(AdcodeParentWalkTest, CyclesInTheDataEndTheWalk) {
  adcode_fixture::RegionInfoWriter w;
  adcode_fixture::RegionDef self;
  self.code = 130104;
  self.type = 4;
  w.add(self);  // parent -1: offset 0, the record itself
  adcode_fixture::RegionDef a;
  a.code = 130201;
  a.type = 4;
  const int first = w.add(a);
  // The copy keeps type 4 and gets its own code and parent, so the chain runs from 130202 to
  // 130201 and then stays at 130201.
  adcode_fixture::RegionDef b = a;
  b.code = 130202;
  b.parent = first;
  w.add(b);
  std::vector<uint8_t> records, index;
  w.build(&records, &index);
  adcode_fixture::ContainerSections sections;
  sections.tile = adcode_fixture::nationTileMap(fixtureGeography());
  sections.region = std::string(records.begin(), records.end());
  sections.regionIndex = std::string(index.begin(), index.end());
  qtk_test::TempDir dir;
  ASSERT_TRUE(adcode_fixture::writeFile(dir / adcode::kGlobalFileName, adcode_fixture::encodeContainer(sections)));
  auto persistence = adcode::getDataPersistence(dir.path().c_str(), adcode::kFlagSeparateFiles, 0);
  Adcode adcode(persistence.get());
  ASSERT_EQ(adcode.init(), 0);
  AdminCode out;
  EXPECT_EQ(adcode.getUpLevelAdCode(AdminCode{156, 0, 130104}, 2, out), -1);
  AreaExtraInfo info;
  // The extra information is still delivered with status 0 although no city can be reached. The
  // county name is empty because the record was written without one.
  EXPECT_EQ(adcode.getAreaExtraInfo(AdminCode{156, 0, 130104}, info), 0);
  EXPECT_EQ(info.countyName, u"");
  EXPECT_EQ(adcode.getUpLevelAdCode(AdminCode{156, 0, 130202}, 3, out), -1);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// Two areas of one code, level and shape length but with different shapes
// at different offsets: each is tested against its own shape.
TEST(OverseasTileMapTest, ShapesOfOneCodeAndLengthAreKeptApart) {
  adcode_fixture::TileMapSpec layout;
  adcode_fixture::TileMapLevelSpec level;
  level.levelId = 14;
  level.records.push_back(
      adcode_fixture::shapedRecord(100, 50, 101, 51, 250001001, adcode::kShapeBitmap, adcode_test::allCells));
  // The predicate gets coordinates relative to the box corner, so x == 0 and y == 0 is cell (200,
  // 50). Both boxes are two by two bitmaps, which makes their shapes equally long while their
  // contents differ.
  level.records.push_back(adcode_fixture::shapedRecord(200, 50, 201, 51, 250001001, adcode::kShapeBitmap,
                                                       [](uint32_t x, uint32_t y) { return x == 0 && y == 0; }));
  layout.levels.push_back(level);
  qtk_test::TempDir dir;
  auto persistence = WriteOverseasTileMap(layout, dir, u"[en]France");
  ASSERT_NE(persistence, nullptr);
  int32_t status = 0;
  auto parser = adcode::OverseasTileMapParser::getParser(persistence.get(), 0, &status);
  ASSERT_NE(parser, nullptr);
  // The full shape is asked first, at (101, 51). If it were reused for the second box, (201, 51)
  // would answer 1 in place of 0. Later cases go back and forth between the boxes.
  struct Case {
    uint32_t x, y;
    int32_t found;
  } cases[] = {{101, 51, 1}, {201, 51, 0}, {200, 50, 1}, {100, 50, 1}, {201, 50, 0}};
  for (const Case& c : cases) EXPECT_EQ(parser->getAdcodes(c.x, c.y, 14, nullptr), c.found) << c.x << "," << c.y;
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// More than 256 boxes over one cell: only the first 256 candidates are
// tested.
TEST(OverseasTileMapTest, AtMost256CandidatesPerCell) {
  adcode_fixture::TileMapSpec layout;
  adcode_fixture::TileMapLevelSpec level;
  level.levelId = 14;
  // Each of the 300 shapes fills the whole box, so without the limit the cell would answer 300.
  // The codes run from 250001001 to 250001300 without a repeat.
  for (uint32_t i = 0; i < 300; ++i) {
    level.records.push_back(
        adcode_fixture::shapedRecord(100, 50, 101, 51, 250001001 + i, adcode::kShapeRunsByRow, adcode_test::allCells));
  }
  layout.levels.push_back(level);
  qtk_test::TempDir dir;
  auto persistence = WriteOverseasTileMap(layout, dir, u"[en]France");
  ASSERT_NE(persistence, nullptr);
  int32_t status = 0;
  auto parser = adcode::OverseasTileMapParser::getParser(persistence.get(), 0, &status);
  ASSERT_NE(parser, nullptr);
  std::vector<uint32_t> codes;
  EXPECT_EQ(parser->getAdcodes(101, 51, 14, &codes), adcode::kOverseasMaxCandidates);
  EXPECT_EQ(codes.size(), static_cast<size_t>(adcode::kOverseasMaxCandidates));
}

}  // namespace
}  // namespace veld
