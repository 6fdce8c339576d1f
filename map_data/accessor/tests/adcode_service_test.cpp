// The administrative-code service over the fixture's data directory.
#include "map_data/accessor/adcode_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/adcode/adcode_constants.h"
#include "map_data/online_data/map_tile_pre_download_manager.h"
#include "qtk/path.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/tile_math.h"
#include "storage/tests/manual_task_target.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"
#include "tools/adcode_fixture/fixture_adcode_data.h"

namespace data_engine {
namespace {

// Takes longitude before latitude and stores millionths of a degree, cut to whole numbers; x is
// the longitude.
AdMapPoint ServicePoint(double lon, double lat) {
  AdMapPoint p;
  p.x = static_cast<int32_t>(lon * 1000000.0);
  p.y = static_cast<int32_t>(lat * 1000000.0);
  return p;
}

const AdMapPoint kFixturePoint = ServicePoint(adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat);
// Lies outside the domestic data, where three overseas areas overlap: two of country 124 and one
// of 840.
const AdMapPoint kNorthCity = ServicePoint(116.4, 60.005);

// A file that cannot be opened reads as empty, so comparing the result with non-empty text also
// proves that the file exists.
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

// True for directories as well as files; a failing stat counts as absent.
bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

class FileReportObserver : public IAdcodeObserver {
 public:
  void onAdcodeReport(int32_t kind, const std::string& fileName, const std::string& text) override {
    // Joins kind, file name and text with spaces, so that a test can compare the start of a report
    // as one string.
    reports.push_back(std::to_string(kind) + " " + fileName + " " + text);
  }
  std::vector<std::string> reports;
};

class AdcodeServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(adcode_fixture::writeFixtureDirectory(dir_.path(), 1, nullptr)); }
  // The service comes without a directory, so each test calls initAdcode itself. The empty poster
  // leaves no queue that the test would have to run.
  std::unique_ptr<DataAdcodeAccessorImp> Make(int32_t mode = kAdcodeSourceStandard) {
    auto service = std::make_unique<DataAdcodeAccessorImp>(&source_, mode, AdcodePoster());
    return service;
  }

  qtk_test::TempDir dir_;
  FileAdcodeDataSource source_;
};

TEST_F(AdcodeServiceTest, GuardsBeforeAnyData) {
  std::unique_ptr<DataAdcodeAccessorImp> service = Make();
  AdminCodeArray array;
  // An x of 0 is refused before the data is consulted. The same call is repeated below with a
  // directory set, and the unchanged status then proves that it loaded nothing.
  EXPECT_EQ(service->getAdmincodes(ServicePoint(0, 39.9), array), -1);
  EXPECT_EQ(service->getAdmincodes(kFixturePoint, array), -1);  // no directory
  // Both flags start as the opposite of what is expected, so a call that left them untouched would
  // fail the checks.
  bool inDomestic = true, outside = false;
  // Longitude 72 can be told to lie outside without any data, so this succeeds with no directory.
  // The fixture point needs the data and gets -1.
  EXPECT_EQ(service->checkPointFeatures(ServicePoint(72.0, 39.9), inDomestic, outside), 0);
  EXPECT_FALSE(inDomestic);
  EXPECT_TRUE(outside);
  EXPECT_EQ(service->checkPointFeatures(kFixturePoint, inDomestic, outside), -1);
  EXPECT_EQ(service->adcodeStatus(), kAdcodeNotInitialised);
  EXPECT_EQ(service->initAdcode(""), -1);
  EXPECT_EQ(service->initAdcode(nullptr), -1);
  ASSERT_EQ(service->initAdcode(dir_.path().c_str()), 0);
  // A refused empty path must not wipe the stored one; the question that succeeds below relies on
  // it.
  EXPECT_EQ(service->initAdcode(""), -1);  // the directory stays
  EXPECT_EQ(service->getAdmincodes(ServicePoint(0, 39.9), array), -1);
  EXPECT_EQ(service->adcodeStatus(), kAdcodeNotInitialised);  // x = 0 asks nothing
  EXPECT_EQ(service->getAdmincodes(kFixturePoint, array), 0);
  // Back at 0 after an answered question, so this is not a running total of questions.
  EXPECT_EQ(service->queryCount(), 0);
  // Mode 3 has no data source behind it: even with a valid directory the question ends in
  // kAdcodeNoSource.
  std::unique_ptr<DataAdcodeAccessorImp> lanes = Make(3);
  lanes->initAdcode(dir_.path().c_str());
  EXPECT_EQ(lanes->getAdmincodes(kFixturePoint, array), kAdcodeNoSource);
}

// A pending overseas download is handed to the pre-download manager by the
// next question whose point lies overseas, once, with the file going to
// where a new overseas data file waits; an address that is not http(s) is
// refused there.
TEST_F(AdcodeServiceTest, AnOverseasPointHandsThePendingDownloadToThePreDownloadManager) {
  orvo_app::ManualTaskTarget thread;
  veld::mapdata::MapTilePreDownloadManager downloads;
  downloads.setThread(&thread);
  veld::mapdata::setMapTilePreDownloadManager(&downloads);
  std::unique_ptr<DataAdcodeAccessorImp> service = Make();
  ASSERT_EQ(service->initAdcode(dir_.path().c_str()), 0);
  AdminCodeArray array;
  service->updateGlobalDB("https://global.invalid/overseas.db", "/res");
  // The order of the questions carries the test: the domestic point must leave the request
  // pending, and the overseas one must take it.
  ASSERT_EQ(service->getAdmincodes(kFixturePoint, array), 0);
  EXPECT_TRUE(service->overseasDownloadPending()) << "a domestic point asks nothing";
  ASSERT_EQ(service->getAdmincodes(kNorthCity, array), 0);
  EXPECT_FALSE(service->overseasDownloadPending());
  EXPECT_EQ(downloads.queuedCount(), 1u);
  EXPECT_TRUE(PathExists(dir_.path() + "/overseas"));
  // A second overseas question finds no request pending, so the queue stays at one entry.
  ASSERT_EQ(service->getAdmincodes(kNorthCity, array), 0);
  EXPECT_EQ(downloads.queuedCount(), 1u);

  service->updateGlobalDB("file:///etc/passwd", "/res");
  ASSERT_EQ(service->getAdmincodes(kNorthCity, array), 0);
  // The refusal also uses the request up: the pending mark is gone although the queue did not
  // grow, so the next question does not try again.
  EXPECT_FALSE(service->overseasDownloadPending());
  EXPECT_EQ(downloads.queuedCount(), 1u);

  // Without a manager the request is dropped (logged).
  veld::mapdata::setMapTilePreDownloadManager(nullptr);
  service->updateGlobalDB("https://global.invalid/overseas.db", "/res");
  ASSERT_EQ(service->getAdmincodes(kNorthCity, array), 0);
  EXPECT_FALSE(service->overseasDownloadPending());
  // The global pointer to the manager was cleared above, before this local object is stopped and
  // destroyed.
  downloads.stop();
}

TEST_F(AdcodeServiceTest, TheFixtureAnswersPointsCodesAndNames) {
  std::unique_ptr<DataAdcodeAccessorImp> service = Make();
  ASSERT_EQ(service->initAdcode(dir_.path().c_str()), 0);
  AdminCodeArray array;
  ASSERT_EQ(service->getAdmincodes(kFixturePoint, array), 0);
  // With the per-city maps in place the answer goes down to level 4, the district 110102 within
  // city 110000.
  EXPECT_EQ(array.level, 4);
  ASSERT_EQ(array.count, 1);
  EXPECT_EQ(array.entries[0].adcode, 110102u);
  EXPECT_EQ(array.entries[0].cityCode, 110000u);
  // Outside the domestic data: the overseas look-up answers.
  AdminCodeArray far;
  ASSERT_EQ(service->getAdmincodes(kNorthCity, far), 0);
  ASSERT_EQ(far.count, 3);
  EXPECT_EQ(far.entries[0].country, 124u);
  // The flags again start reversed, so the call has to write both.
  bool inDomestic = false, outside = true;
  EXPECT_EQ(service->checkPointFeatures(kFixturePoint, inDomestic, outside), 0);
  EXPECT_TRUE(inDomestic);
  EXPECT_FALSE(outside);

  // An overseas code maps to its country number, 840 for 840001001. A domestic one maps to a
  // region id, 2 for 130104, and asking back from 2 gives the city 130100, not the district.
  EXPECT_EQ(service->getUrIDByAdcode(AdminCode{840, 0, 840001001}), 840u);
  EXPECT_EQ(service->getUrIDByAdcode(AdminCode{156, 0, 130104}), 2u);
  AdminCode byUr;
  ASSERT_EQ(service->getAdcodeByUrID(2, byUr), 0);
  EXPECT_EQ(byUr.adcode, 130100u);
  AreaExtraInfo asked, asCity;
  // The last argument differs, 7 against 3, yet for a city code both must give the same names.
  ASSERT_EQ(service->getAreaExtraInfo(AdminCode{156, 0, 130100}, asked, 7), 0);
  ASSERT_EQ(service->getAreaExtraInfo(AdminCode{156, 0, 130100}, asCity, 3), 0);
  EXPECT_EQ(asked.cityName, asCity.cityName);
  EXPECT_EQ(asked.provinceName, asCity.provinceName);
  EXPECT_EQ(asked.cityName, u"石家庄市");
  CityInfo info;
  ASSERT_EQ(service->getCityInfoForAdcode(156, 130100, info), 0);
  EXPECT_EQ(info.provinceAdcode, 130000u);
  EXPECT_EQ(info.urId, 2);
  EXPECT_STREQ(info.name, "石家庄市");
  EXPECT_STREQ(info.name3, "Shijiazhuang");
  // A code without a matching province has its own status, distinct from the plain -1 of missing
  // data.
  EXPECT_EQ(service->getCityInfoForAdcode(156, 999999, info), kAdcodeNoProvince);
  std::vector<AdCityInfo> cities;
  // The return value is the number of cities on success, not a status of 0.
  ASSERT_EQ(service->getCityInfoList(156, &cities), 2);
  for (const AdCityInfo& city : cities) {
    EXPECT_NE(city.worldX, 0u);
    EXPECT_NE(city.worldY, 0u);
  }
  std::vector<AreaInfo> regions;
  EXPECT_EQ(service->getRegionList(&regions), 2u);
  uint32_t version = 0;
  ASSERT_EQ(service->getFormatVersion(version), 0);
  EXPECT_EQ(version, 514u);
  ASSERT_EQ(service->getOverseasDataVersion(version), 0);
  EXPECT_EQ(version, 1u);
  std::vector<uint32_t> tiles;
  // A count is returned here as well, so success is a value above 0.
  EXPECT_GT(service->getTilesByAdcode(156, 130104, 14, &tiles), 0);
}

TEST_F(AdcodeServiceTest, TilesRegionsAndCountries) {
  std::unique_ptr<DataAdcodeAccessorImp> service = Make();
  ASSERT_EQ(service->initAdcode(dir_.path().c_str()), 0);
  int32_t column = 0, row = 0;
  // This call takes latitude before longitude, the reverse of ServicePoint.
  qtk::geo::TileOfLonLat(14, 60.005, 116.4, column, row);
  std::vector<uint32_t> countries;
  ASSERT_EQ(service->getCities(static_cast<int32_t>(mortonTileId(column, row, 14)), &countries), 2);
  // The tile touches three areas, but the list holds each country once, so the count is 2 and not
  // 3.
  EXPECT_EQ(countries, (std::vector<uint32_t>{124, 840}));  // two Canadian areas, Canada once
  const adcode_fixture::FixtureGeography& g = adcode_fixture::fixtureGeography();
  std::vector<uint32_t> urs;
  // For a domestic tile the same overload gives region ids, here 1, where an overseas tile gave
  // country numbers. The AdminCode overload below names the city instead, 110000.
  ASSERT_EQ(service->getCities(static_cast<int32_t>(mortonTileId(g.cellX, g.cellY, 14)), &urs), 1);
  EXPECT_EQ(urs, std::vector<uint32_t>{1});
  std::vector<AdminCode> codes;
  ASSERT_EQ(service->getCities(static_cast<int32_t>(mortonTileId(g.cellX, g.cellY, 14)), &codes), 1);
  EXPECT_EQ(codes[0].adcode, 110000u);

  std::vector<int32_t> regionCodes;
  ASSERT_EQ(service->getRegionCodes(static_cast<int32_t>(mortonTileId(g.cellX, g.cellY, 14)), &regionCodes), 1);
  EXPECT_EQ(regionCodes, std::vector<int32_t>{156});
  // The list still holds 156 from the question before; the expected result has only 124 and 840,
  // so the call replaces the content and does not append.
  ASSERT_EQ(service->getRegionCodes(static_cast<int32_t>(mortonTileId(column, row, 14)), &regionCodes), 2);
  EXPECT_EQ(regionCodes, (std::vector<int32_t>{124, 840}));
  // The fixture's maps have no level 8, so coarser keys (asked at level 8)
  // and a key without a level marker (the world at level 8) find nothing.
  EXPECT_EQ(service->getRegionCodes(static_cast<int32_t>(mortonTileId(g.cellX >> 8, g.cellY >> 8, 6)), &regionCodes),
            0);
  EXPECT_EQ(service->getRegionCodes(0, &regionCodes), 0);
  // The list held 124 and 840 before the two questions that find nothing, so those must clear it
  // and not just return 0.
  EXPECT_TRUE(regionCodes.empty());
}

TEST_F(AdcodeServiceTest, DataFilesMoveIntoPlaceAndChooseTheirBackEnd) {
  // A new global.db waiting in tempDownload replaces the old one at the
  // first question; the sub-directory goes.
  adcode_fixture::ContainerSections sections;
  const adcode_fixture::FixtureGeography& g = adcode_fixture::fixtureGeography();
  // Only the nation's tile map and the region tables go into this container. Leaving out the
  // per-city maps is what limits the answer to the city further down.
  sections.tile = adcode_fixture::nationTileMap(g);
  const adcode_fixture::RegionSections regions = adcode_fixture::domesticRegionSections(g, 1);
  sections.region = regions.region;
  sections.regionIndex = regions.regionIndex;
  // Version 7 marks this container, so reading 7 back later shows that the moved file is the one
  // in use.
  sections.dataVersion = 7;
  const std::string fresh = adcode_fixture::encodeContainer(sections);
  ASSERT_TRUE(adcode_fixture::makeDir(dir_ / "tempDownload"));
  ASSERT_TRUE(adcode_fixture::writeFile(dir_ / "tempDownload/global.db", fresh));
  // "town_shape" as a plain file: the global-file data set.
  ASSERT_TRUE(qtk::Path(dir_ / adcode::kShapeDir).RemoveAll());
  // The directory has to be removed first, since a plain file cannot take its name while it
  // exists.
  ASSERT_TRUE(adcode_fixture::writeFile(dir_ / adcode::kShapeDir, "not a directory"));
  std::unique_ptr<DataAdcodeAccessorImp> service = Make();
  ASSERT_EQ(service->initAdcode(dir_.path().c_str()), 0);
  AdminCodeArray array;
  // This question triggers the move; initAdcode alone only stores the directory.
  ASSERT_EQ(service->getAdmincodes(kFixturePoint, array), 0);
  EXPECT_EQ(ReadWhole(dir_ / "global.db"), fresh);
  EXPECT_FALSE(PathExists(dir_ / "tempDownload"));
  uint32_t version = 0;
  ASSERT_EQ(service->getDataVersion(version), 0);
  EXPECT_EQ(version, 7u);
  // Without per-city tile maps the answer is the city.
  EXPECT_EQ(array.level, 3);
  // The same point gave 110102 at level 4 with the full fixture; here it stops at 110000, level 3.
  EXPECT_EQ(array.entries[0].adcode, 110000u);

  // Released and asked again: the look-ups come back.
  service->uninitAdcode();
  // The directory survives uninitAdcode, so the question can load everything again without another
  // initAdcode.
  ASSERT_EQ(service->getAdmincodes(kFixturePoint, array), 0);
  EXPECT_EQ(array.entries[0].adcode, 110000u);
}

TEST_F(AdcodeServiceTest, BadFilesAreDeletedOnlyWhenVerifiedBad) {
  struct Case {
    const char* variant;
    bool deleted;
    // Both files fail to load, but only the one with the bad container checksum is deleted and
    // reported, once. The region_info one stays on disk without a report, since its failure does
    // not prove the file itself damaged.
    int reports;
  } cases[] = {{"region_info", false, 0}, {"container_crc", true, 1}};
  for (const Case& c : cases) {
    const std::string dir = dir_ / (std::string("broken/") + c.variant);
    // The variant's directory already holds global.db; the loop only adds global_s.db with the
    // same bytes.
    for (const char* name : {"global.db", "global_s.db"}) {
      const std::string copy = ReadWhole(dir + "/global.db");
      if (std::string(name) != "global.db") {
        ASSERT_TRUE(adcode_fixture::writeFile(dir + "/" + name, copy));
      }
    }
    // With a directory of this name the service reads global_s.db, which is why that file is the
    // one checked and reported below. A plain file would lead it to global.db.
    ASSERT_TRUE(adcode_fixture::makeDir(dir + "/" + adcode::kShapeDir));
    // Declared before the service so that it is destroyed after it, as the service is given its
    // address.
    FileReportObserver observer;
    std::unique_ptr<DataAdcodeAccessorImp> service = Make();
    service->setObserver(&observer);
    ASSERT_EQ(service->initAdcode(dir.c_str()), 0);
    AdminCodeArray array;
    EXPECT_EQ(service->getAdmincodes(kFixturePoint, array), -1) << c.variant;
    EXPECT_NE(service->adcodeStatus(), 0);
    EXPECT_EQ(PathExists(dir + "/global_s.db"), !c.deleted) << c.variant;
    EXPECT_EQ(static_cast<int>(observer.reports.size()), c.reports) << c.variant;
    if (c.reports > 0) {
      // "2 global_s.db " is exactly 14 characters: the kind, a space, 11 for the file name and
      // another space. The text after it is left open.
      EXPECT_EQ(observer.reports[0].substr(0, 14), "2 global_s.db ");
    }
  }
}

}  // namespace
}  // namespace data_engine

namespace data_engine {
namespace {

// Covers both outcomes of the move. On success the new content sits under the old name and the
// emptied sub-directory is gone; on failure the waiting file stays, so a later attempt can still
// find it.
TEST(AdcodeMoveNewFileTest, OneRenameReplacesTheOldFileOrKeepsBoth) {
  qtk_test::TempDir dir;
  ASSERT_TRUE(adcode_fixture::makeDir(dir / "tempDownload"));
  ASSERT_TRUE(adcode_fixture::writeFile(dir / "tempDownload/global.db", "new"));
  ASSERT_TRUE(adcode_fixture::writeFile(dir / "global.db", "old"));
  EXPECT_TRUE(adcodeMoveNewFile(dir.path(), "tempDownload", "global.db"));
  EXPECT_EQ(ReadWhole(dir / "global.db"), "new");
  EXPECT_FALSE(PathExists(dir / "tempDownload"));
  // The first call took the file and its sub-directory away, so the repeat has nothing to move and
  // answers false.
  EXPECT_FALSE(adcodeMoveNewFile(dir.path(), "tempDownload", "global.db"));  // nothing waits

  // The old name is a directory with content: the rename fails and both
  // stay as they were.
  ASSERT_TRUE(adcode_fixture::makeDir(dir / "overseas"));
  ASSERT_TRUE(adcode_fixture::writeFile(dir / "overseas/overseas.db", "new"));
  ASSERT_TRUE(adcode_fixture::makeDir(dir / "overseas.db"));
  ASSERT_TRUE(adcode_fixture::writeFile(dir / "overseas.db/inside", "kept"));
  EXPECT_FALSE(adcodeMoveNewFile(dir.path(), "overseas", "overseas.db"));
  EXPECT_EQ(ReadWhole(dir / "overseas/overseas.db"), "new");
  EXPECT_EQ(ReadWhole(dir / "overseas.db/inside"), "kept");
}

// Either argument being empty drops the request. With both given it becomes pending even though no
// directory was set, and "info" is accepted as it stands, because the form of the address is
// judged only when the download is handed over.
TEST(AdcodeUpdateTest, AnEmptyPathChangesNothing) {
  FileAdcodeDataSource source;
  DataAdcodeAccessorImp service(&source, kAdcodeSourceStandard, AdcodePoster());
  service.updateGlobalDB("info", "");
  service.updateGlobalDB("", "/res");
  EXPECT_FALSE(service.overseasDownloadPending());
  service.updateGlobalDB("info", "/res");
  EXPECT_TRUE(service.overseasDownloadPending());
}

}  // namespace
}  // namespace data_engine

namespace data_engine {
namespace {

// Counts the records handed to it and never asks the reader to stop early, so the count would
// cover each record delivered.
class CountingVisitor : public adcode::IUrRecordVisitor {
 public:
  void onRecord(const char*, int32_t) override { ++records; }
  bool isDone() override { return false; }
  int records = 0;
};

TEST(AdcodeUrRecordsTest, WithoutAProviderThereIsNoOfflineStore) {
  FileAdcodeDataSource source;
  DataAdcodeAccessorImp service(&source, kAdcodeSourceStandard, AdcodePoster());
  CountingVisitor visitor;
  // Without a provider the read returns 0 and does not call the visitor. The query count checked
  // afterwards must be 0 too, so the early return leaves no query marked as running.
  EXPECT_EQ(service.readUrRecords(1, 156, 2, &visitor), 0);
  EXPECT_EQ(visitor.records, 0);
  EXPECT_EQ(service.getUrQueryCount(), 0);
}

}  // namespace
}  // namespace data_engine
