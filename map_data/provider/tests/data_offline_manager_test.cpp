#include "map_data/provider/data_offline_manager.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/path_manager.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_offline_constants.h"
#include "map_data/provider/tests/data_offline_test_support.h"
#include "map_data/sqlite/sqlite_database.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"

namespace {

using offline_test::CountedProvider;
using offline_test::RecordingErrorObserver;
using offline_test::RecordingOfflineObserver;
using veld::DataOfflineManagerImp;

constexpr int32_t kLastFileType = 18;

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// A store file with one table of `rows` rows.
void WriteStore(const std::string& path, int rows, bool compressed = false) {
  // A URI naming a module makes the new file a compressed container.
  ::SqliteDatabase db(compressed ? ("file:" + path + "?jq=zstd").c_str() : path.c_str());
  ASSERT_TRUE(db.open(false));
  int rc = 0;
  ASSERT_TRUE(db.execUpdate("CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)", &rc));
  ASSERT_TRUE(db.beginTransaction(&rc));
  for (int i = 0; i < rows; ++i) {
    ASSERT_TRUE(db.execUpdate("INSERT INTO t (v) VALUES (randomblob(200))", &rc));
  }
  ASSERT_TRUE(db.endTransaction(&rc));
  db.close();
}

bool Exists(const std::string& path) { return qtk::PathExists(path.c_str()); }

// The observers registered for every file type hear an update of each
// offline data type in the order of the table; lane-level parser updates
// tell nobody.
TEST(DataOfflineManagerTest, UpdatesTellTheObserversOfTheTableInOrder) {
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  ASSERT_NE(offline, nullptr);
  RecordingOfflineObserver observer;
  for (int32_t fileType = 1; fileType <= kLastFileType; ++fileType) offline->addOfflineObserver(&observer, fileType);
  offline->addOfflineObserver(nullptr, 1);

  const struct {
    int32_t type;
    std::vector<int32_t> fileTypes;
  } cases[] = {
      {1, {1, 2}},
      {11, {1, 2}},
      {2, {1, 2, 3, 5, 6}},
      {12, {1, 2, 3, 5, 6}},
      {3, {4}},
      {5, {1, 2, 3, 4, 5, 6, 8, 9}},
      {6, {1, 2, 3, 4, 5, 6}},
      {7, {}},
      {8, {}},
      {9, {17, 18}},
      {10, {1, 2, 3, 4, 5, 6, 8, 9, 14, 15, 16}},
      {13, {1, 2, 3, 4, 5, 6, 15, 16}},
      {14, {1, 2, 3, 4, 5, 6, 9, 15, 16}},
      {15, {1, 2, 3, 4, 5, 6, 8, 9, 15, 16}},
      {4, {1, 2, 3, 4, 5, 6}},
      {99, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    observer.reset();
    // Action 0 acts on no region, so the update region does not matter.
    EXPECT_TRUE(offline->beforeOfflineUpdate(0, c.type, 0));
    EXPECT_TRUE(offline->afterOfflineUpdate(0, c.type, 0, nullptr, true));
    std::vector<std::string> expected;
    for (const char* step : {"before", "after"}) {
      for (int32_t fileType : c.fileTypes)
        expected.push_back(std::string(step) + " " + std::to_string(fileType) + " 0 0");
    }
    EXPECT_EQ(observer.lines(), expected);
  }

  // An observer added twice hears twice; removing it removes both.
  offline->addOfflineObserver(&observer, 4);
  observer.reset();
  offline->beforeOfflineUpdate(0, 3, 0);
  EXPECT_EQ(observer.lines().size(), 2u);
  offline->removeOfflineObserver(&observer, 4);
  observer.reset();
  offline->beforeOfflineUpdate(0, 3, 0);
  offline->afterOfflineUpdate(0, 3, 0, nullptr, true);
  EXPECT_TRUE(observer.lines().empty());
}

// A lane-level provider tells its lane-level observers instead, with the
// region as given.
TEST(DataOfflineManagerTest, LaneLevelUpdatesGoToTheProvidersObservers) {
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_LNDS, 0);
  DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  RecordingOfflineObserver observer;
  offline->addOfflineObserver(&observer, 1);
  struct Lane : veld::ILndsDBObserver {
    void onLndsDataSaved(int32_t, const std::vector<uint32_t>&, bool) override {}
    void onLndsDBVersionLocked(int32_t, const std::string&, bool) override {}
    void onLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) override {
      lines.push_back(std::to_string(kind) + " " + std::to_string(region) + " " + std::to_string(after));
    }
    std::vector<std::string> lines;
  } lane;
  provider.addLndsDBObserver(&lane);
  offline->beforeOfflineUpdate(31, 1, 1);
  EXPECT_TRUE(offline->isOfflineUpdating());
  offline->afterOfflineUpdate(31, 1, 1, nullptr, true);
  EXPECT_FALSE(offline->isOfflineUpdating());
  EXPECT_EQ(lane.lines, (std::vector<std::string>{"0 31 0", "0 31 1"}));
  EXPECT_TRUE(observer.lines().empty());
  provider.removeLndsDBObserver(&lane);
}

// The after step of a failed update tells the observers and clears the
// mark but takes no new offline root; a successful whole-store update does.
TEST(DataOfflineManagerTest, AfterStepTakesTheNewRootOnlyOnSuccess) {
  qtk_test::TempDir dir;
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  provider.getPathManager()->setOfflinePath((dir / "old").c_str());
  provider.refreshPath();
  DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  veld::DataURFileNameHelper* names = provider.getURFileNameHelper();
  RecordingOfflineObserver observer;
  offline->addOfflineObserver(&observer, 1);
  const std::string fresh = dir / "new";

  offline->beforeOfflineUpdate(0, 1, 4);
  EXPECT_TRUE(offline->isOfflineUpdating());
  offline->afterOfflineUpdate(0, 1, 4, fresh.c_str(), false);
  EXPECT_FALSE(offline->isOfflineUpdating());
  EXPECT_EQ(observer.lines(), (std::vector<std::string>{"before 1 0 4", "after 1 0 4"}));
  EXPECT_EQ(names->offlineRoot(), dir / "old");
  EXPECT_EQ(provider.getPathManager()->getOfflinePath(), dir / "old");

  offline->beforeOfflineUpdate(0, 1, 4);
  offline->afterOfflineUpdate(0, 1, 4, fresh.c_str(), true);
  EXPECT_EQ(provider.getPathManager()->getOfflinePath(), fresh);
  EXPECT_NE(names->offlineRoot().find(fresh), std::string::npos);
  EXPECT_FALSE(offline->isOfflineUpdating());

  // Lane-level parser updates of a lane-level provider clear only their own
  // mark and tell nobody.
  CountedProvider lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  DataOfflineManagerImp* laneOffline = lnds.getDataOfflineManager();
  laneOffline->beforeOfflineUpdate(0, veld::kOfflineTypeLndsParser, 0);
  laneOffline->beforeOfflineUpdate(0, veld::kOfflineTypeSecondLndsParser, 0);
  EXPECT_TRUE(laneOffline->isLndsParserUpdating());
  EXPECT_TRUE(laneOffline->isSecondLndsParserUpdating());
  EXPECT_FALSE(laneOffline->isOfflineUpdating());
  laneOffline->afterOfflineUpdate(0, veld::kOfflineTypeSecondLndsParser, 0, nullptr, true);
  EXPECT_TRUE(laneOffline->isLndsParserUpdating());
  EXPECT_FALSE(laneOffline->isSecondLndsParserUpdating());
  laneOffline->afterOfflineUpdate(0, veld::kOfflineTypeLndsParser, 0, nullptr, true);
  EXPECT_FALSE(laneOffline->isLndsParserUpdating());
}

// Region statuses: decided when a region's file of file type 3 opens, reset
// for the region by a region update and for all by a whole-store update.
TEST(DataOfflineManagerTest, RegionAndWholeStoreUpdatesResetTheRegionStatuses) {
  qtk_test::TempDir dir;
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_LNDS, 0);  // the adcode is the region
  DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  // No version can be read for these regions: they match.
  for (uint32_t ur : {7u, 9u}) {
    const std::string path = dir / ("a" + std::to_string(ur) + "/m2.kpz");
    EXPECT_TRUE(offline->binaryDataDiskStorageOpenSucceed(path, kFDHandlerModeDefault));
    EXPECT_EQ(offline->regionStatus(ur), veld::kRegionMatches);
  }
  // Other file types and online files are not checked.
  EXPECT_TRUE(offline->binaryDataDiskStorageOpenSucceed(dir / "a8/m1.kpz", kFDHandlerModeDefault));
  EXPECT_TRUE(offline->binaryDataDiskStorageOpenSucceed(dir / "online/x.db", kFDHandlerModeDefault));
  EXPECT_EQ(offline->regionStatus(8), veld::kRegionUnknown);

  offline->beforeOfflineUpdate(7, 1, 1);
  offline->afterOfflineUpdate(7, 1, 1, nullptr, true);
  EXPECT_EQ(offline->regionStatus(7), veld::kRegionUnknown);
  EXPECT_EQ(offline->regionStatus(9), veld::kRegionMatches);
  offline->beforeOfflineUpdate(0, 1, 4);
  offline->afterOfflineUpdate(0, 1, 4, nullptr, true);
  EXPECT_EQ(offline->regionStatus(9), veld::kRegionUnknown);
}

int32_t RecordingMerge(const char* source, const char* patch, const char* dest, veld::IOfflineDataMergeObserver*,
                       void* userData) {
  *static_cast<std::string*>(userData) = std::string(source) + "+" + patch + ">" + dest;
  return 5;
}

TEST(DataOfflineManagerTest, MergesGoToTheFunctionOfTheirFileType) {
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  std::string seen;
  EXPECT_EQ(offline->mergeOfflineData("s", "p", "d", nullptr, &seen, 1), -1);  // no function
  offline->setMergeFunction(
      [](const char*, const char*, const char*, veld::IOfflineDataMergeObserver*, void*) { return 1; }, 1);
  offline->setMergeFunction(RecordingMerge, 1);  // replaces
  EXPECT_EQ(offline->mergeOfflineData("s", "p", "d", nullptr, &seen, 1), 5);
  EXPECT_EQ(seen, "s+p>d");
  EXPECT_EQ(offline->mergeOfflineData("s", "p", "d", nullptr, &seen, 2), -1);
  EXPECT_EQ(offline->mergeOfflineData(nullptr, "p", "d", nullptr, &seen, 1), -1);
  EXPECT_EQ(offline->mergeOfflineData("s", nullptr, "d", nullptr, &seen, 1), -1);
  EXPECT_EQ(offline->mergeOfflineData("s", "p", nullptr, nullptr, &seen, 1), -1);
}

// Store reports about offline files reach the host's error observer with
// the kind of the file; the lane-level index files have kinds and an
// observer of their own.
TEST(DataOfflineManagerTest, OfflineFileErrorsReachTheErrorObserver) {
  qtk_test::TempDir dir;
  CountedProvider sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  CountedProvider lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  RecordingErrorObserver errors;
  RecordingErrorObserver indexErrors;
  EXPECT_TRUE(sd.getDataOfflineManager()->setErrorObserver(&errors));
  EXPECT_TRUE(lnds.getDataOfflineManager()->setErrorObserver(&errors));
  EXPECT_TRUE(lnds.getDataOfflineManager()->setIndexErrorObserver(&indexErrors));

  const struct {
    const char* name;
    veld::DataManagerImp* provider;
    std::string path;
    bool missingTable;
    std::vector<std::string> errors;
    std::vector<std::string> indexErrors;
  } cases[] = {
      {"main file", &sd, dir / "a0/m1.kpz", false, {"open 0 1"}, {}},
      {"second main file", &sd, dir / "a0/m3.kpz", false, {"open 0 1"}, {}},
      {"other region file", &sd, dir / "a0/m2.kpz", false, {"open 0 2"}, {}},
      {"second root file", &sd, dir / "a0/m4_pro.kpz", false, {}, {}},
      {"lane-level file", &lnds, dir / "a12/m1.kpz", false, {"open 12 6"}, {}},
      {"lane-level share file", &lnds, dir / "a0/share.kpz", false, {"open 0 6"}, {}},
      {"lane-level share file under h", &lnds, dir / "h/a0/share.kpz", false, {"openInH 0 6"}, {}},
      {"lane-level region index", &lnds, dir / "a0/ur_tile_index.kpz", false, {"open 0 7"}, {}},
      {"lane-level tile index", &lnds, dir / "a0/data_tile_index_v4.kpz", false, {}, {"open 0 8"}},
      {"lane-level table missing", &lnds, dir / "a3/m1.kpz", true, {"open 3 6"}, {}},
      {"lane-level index table missing", &lnds, dir / "x/ur_tile_index.kpz", true, {"open 0 7"}, {}},
      {"main table missing", &sd, dir / "a0/m1.kpz", true, {"open 0 1"}, {}},
      {"second root table missing", &sd, dir / "a0/m4_pro.kpz", true, {}, {}},
      {"online table missing", &sd, dir / "online/t.db", true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.lines.clear();
    indexErrors.lines.clear();
    DataOfflineManagerImp* offline = c.provider->getDataOfflineManager();
    if (c.missingTable) {
      offline->binaryDataDiskStorageNotExist(c.path, "t", "v", kFDHandlerModeDefault);
    } else {
      offline->binaryDataDiskStorageOpenError(c.path, kFDHandlerModeDefault);
    }
    EXPECT_EQ(errors.lines, c.errors);
    EXPECT_EQ(indexErrors.lines, c.indexErrors);
  }

  // Without an observer the reports are dropped.
  sd.getDataOfflineManager()->setErrorObserver(nullptr);
  errors.lines.clear();
  sd.getDataOfflineManager()->binaryDataDiskStorageOpenError(dir / "a0/m1.kpz", kFDHandlerModeDefault);
  EXPECT_TRUE(errors.lines.empty());
}

TEST(DataOfflineManagerTest, ParserErrorsByParserTypeAndTile) {
  CountedProvider sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  CountedProvider lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  RecordingErrorObserver errors;
  sd.getDataOfflineManager()->setDataParserError(1, 1, 0, 3, false);  // no observer yet: dropped
  sd.getDataOfflineManager()->setErrorObserver(&errors);
  lnds.getDataOfflineManager()->setErrorObserver(&errors);
  const struct {
    veld::DataManagerImp* provider;
    int32_t tileId;
    int32_t parserType;
    uint16_t ur;
    const char* expected;  // null: nothing
  } cases[] = {
      {&sd, 5, 1, 0, "parser 0 1"},     {&sd, -2, 1, 0, "engine 0 1"},     {&sd, 5, 2, 0, "parser 0 2"},
      {&sd, 5, 4, 0, nullptr},          {&sd, 5, 8, 0, "parser 0 9"},      {&sd, 5, 9, 0, "parser 0 10"},
      {&sd, -1, 9, 0, nullptr},         {&sd, -2, 9, 0, "engine 0 10"},    {&lnds, 5, 1, 0, "parser 0 6"},
      {&lnds, 5, 1, 44, "parser 44 6"}, {&lnds, -2, 2, 44, "engine 44 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tileId) + "/" + std::to_string(c.parserType));
    errors.lines.clear();
    c.provider->getDataOfflineManager()->setDataParserError(c.tileId, c.parserType, c.ur, 3, false);
    EXPECT_EQ(errors.lines, c.expected == nullptr ? std::vector<std::string>() : std::vector<std::string>{c.expected});
  }
}

// Which store files count as damaged: only those SQLite finds no database
// in or finds corrupt.
TEST(DataOfflineManagerTest, OnlyDamagedStoresCountAsDamaged) {
  qtk_test::TempDir dir;
  WriteFile(dir / "garbage.db", std::string(8192, 'x'));
  WriteStore(dir / "good.db", 10);
  WriteFile(dir / "empty.db", "");
  WriteStore(dir / "corrupt.db", 200);
  {
    // Damage a page in the middle of the table.
    FILE* f = fopen((dir / "corrupt.db").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseek(f, 4096 * 3, SEEK_SET), 0);
    const std::string junk(4096, '\xA5');
    fwrite(junk.data(), 1, junk.size(), f);
    fclose(f);
  }
  EXPECT_TRUE(veld::isDamagedStoreFile(dir / "garbage.db"));
  EXPECT_TRUE(veld::isDamagedStoreFile(dir / "corrupt.db"));
  EXPECT_FALSE(veld::isDamagedStoreFile(dir / "good.db"));
  EXPECT_FALSE(veld::isDamagedStoreFile(dir / "empty.db"));
  EXPECT_FALSE(veld::isDamagedStoreFile(dir / "missing.db"));
  EXPECT_TRUE(Exists(dir / "good.db"));
}

// The primary code of what an owner meets when it opens the store and reads
// its schema: the open's code when the open fails, else the query's.
int FirstUseCode(const std::string& path) {
  ::SqliteDatabase db(path.c_str());
  if (!db.open(false)) return db.getOpenErrorCode() & 0xff;
  int rc = SQLITE_OK;
  std::unique_ptr<::SqliteResultSet> set = db.execQuery("select count(*) from sqlite_master");
  if (set == nullptr) {
    rc = db.getErrorCode();
  } else if (set->next(&rc)) {
    rc = SQLITE_OK;
  }
  set.reset();
  db.close();
  return rc & 0xff;
}

// A store cut short inside its first bytes, as a device that lost the end
// of a write leaves it, is damaged whether it was a plain store or a
// compressed container (whose header is 192 bytes): the check says so, and
// whoever opens it meets "corrupt" or "not a database" instead of an empty
// store. (A file of one byte is an empty database to SQLite, for both.)
TEST(DataOfflineManagerTest, StoresTruncatedInsideTheirHeaderAreDamagedPlainOrCompressed) {
  qtk_test::TempDir dir;
  for (const bool compressed : {false, true}) {
    for (const off_t length : {2, 3, 6, 8, 16, 64, 99, 100, 116, 123, 140, 191}) {
      SCOPED_TRACE(std::string(compressed ? "compressed" : "plain") + " cut at " + std::to_string(length));
      const std::string path = dir / (std::string(compressed ? "c" : "p") + std::to_string(length) + ".db");
      WriteStore(path, 30, compressed);
      ASSERT_EQ(truncate(path.c_str(), length), 0);
      EXPECT_TRUE(veld::isDamagedStoreFile(path));
      const int code = FirstUseCode(path);
      EXPECT_TRUE(code == SQLITE_NOTADB || code == SQLITE_CORRUPT) << code;
      EXPECT_EQ(qtk::FileSize(path.c_str()), length) << "judging changes nothing";
    }
  }
}

// A damaged online store is deleted with its companions (names beginning
// with its name up to the last '.'); a store that failed for a passing
// reason keeps its tiles.
TEST(DataOfflineManagerTest, AnOnlineOpenErrorDeletesOnlyADamagedStoreAndItsCompanions) {
  qtk_test::TempDir dir;
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  RecordingErrorObserver errors;
  offline->setErrorObserver(&errors);

  WriteFile(dir / "a.kpz", std::string(4096, 'x'));
  WriteFile(dir / "a.kpz-journal", "j");
  WriteFile(dir / "a.idx", "i");
  WriteFile(dir / "ab.kpz", "keep");
  WriteStore(dir / "b.kpz", 3);
  WriteFile(dir / "b.extra", "e");

  offline->binaryDataDiskStorageOpenError(dir / "a.kpz", kFDHandlerModeDefault);
  EXPECT_FALSE(Exists(dir / "a.kpz"));
  EXPECT_FALSE(Exists(dir / "a.kpz-journal"));
  EXPECT_FALSE(Exists(dir / "a.idx"));
  EXPECT_TRUE(Exists(dir / "ab.kpz"));

  // A healthy store (its open failed for a passing reason) stays.
  offline->binaryDataDiskStorageOpenError(dir / "b.kpz", kFDHandlerModeDefault);
  offline->binaryDataDiskStorageError(dir / "b.kpz", kFDHandlerModeDefault);
  EXPECT_TRUE(Exists(dir / "b.kpz"));
  EXPECT_TRUE(Exists(dir / "b.extra"));
  offline->binaryDataDiskStorageOpenError(dir / "gone.kpz", kFDHandlerModeDefault);  // nothing to delete
  EXPECT_TRUE(errors.lines.empty());                                                 // online stores are not the host's

  // Through the provider's handle store: reading a damaged store drops it.
  WriteFile(dir / "c.kpz", std::string(4096, 'y'));
  WriteFile(dir / "c.kpz-wal", "w");
  fsdata::BinaryDataDiskStorage* store = provider.getFdHandlerManager()->getHandleStore();
  bool opened = false;
  auto map = store->getBlobDataForKey(1, "v", "t", dir / "c.kpz", nullptr, &opened, kFDHandlerModeDefault);
  EXPECT_FALSE(Exists(dir / "c.kpz"));
  EXPECT_FALSE(Exists(dir / "c.kpz-wal"));
}

// An offline file with the version table holding its module and model
// versions.
void WriteVersionedFile(const std::string& path, const std::string& module, const std::string& model) {
  const size_t slash = path.rfind('/');
  qtk::CreateDirectory(path.substr(0, slash).c_str(), true, false);
  ASSERT_TRUE(qtk::IsDirectory(path.substr(0, slash).c_str()));
  ::SqliteDatabase db(path.c_str());
  ASSERT_TRUE(db.open(false));
  int rc = 0;
  ASSERT_TRUE(db.execUpdate("CREATE TABLE ac (ait TEXT, bva TEXT)", &rc));
  ::SqliteValue moduleName, moduleValue, modelName, modelValue;
  moduleName.setText("Module_Version");
  moduleValue.setText(module);
  modelName.setText("Model_Version");
  modelValue.setText(model);
  ASSERT_TRUE(db.execUpdate("INSERT INTO ac VALUES (?, ?)", &rc, {&moduleName, &moduleValue}));
  ASSERT_TRUE(db.execUpdate("INSERT INTO ac VALUES (?, ?)", &rc, {&modelName, &modelValue}));
  db.close();
}

// A file missing a table is checked against the data engine by its model
// version: engine 4 is expected while no stamp is set, 4003 / 1000 = 4.
TEST(DataOfflineManagerTest, AMissingTableIsCheckedAgainstTheEngineVersion) {
  qtk_test::TempDir dir;
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  RecordingErrorObserver errors;
  offline->setErrorObserver(&errors);
  WriteVersionedFile(dir / "same/a0/m1.kpz", "16.1", "4003");
  WriteVersionedFile(dir / "other/a0/m1.kpz", "16.1", "5003");

  offline->binaryDataDiskStorageNotExist(dir / "same/a0/m1.kpz", "t", "v", kFDHandlerModeDefault);
  EXPECT_TRUE(errors.lines.empty());
  offline->binaryDataDiskStorageNotExist(dir / "other/a0/m1.kpz", "t", "v", kFDHandlerModeDefault);
  EXPECT_EQ(errors.lines, (std::vector<std::string>{"engine 0 1"}));
  // With stamp 5 set for the main file the second file matches and the first
  // does not.
  provider.getDataVersionManager()->setVersionStamp(veld::kStampKeyMain, 5000);
  errors.lines.clear();
  offline->binaryDataDiskStorageNotExist(dir / "same/a0/m1.kpz", "t", "v", kFDHandlerModeDefault);
  offline->binaryDataDiskStorageNotExist(dir / "other/a0/m1.kpz", "t", "v", kFDHandlerModeDefault);
  EXPECT_EQ(errors.lines, (std::vector<std::string>{"engine 0 1"}));
  // A file without a readable model version is an open error, reported once.
  errors.lines.clear();
  offline->binaryDataDiskStorageNotExist(dir / "missing/a0/m1.kpz", "t", "v", kFDHandlerModeDefault);
  EXPECT_EQ(errors.lines, (std::vector<std::string>{"open 0 1"}));
}

// A region whose version file differs from its main file does not match: it
// is reported when the file opens and again when an error observer is set.
TEST(DataOfflineManagerTest, RegionMismatchesAreReportedAndReplayed) {
  qtk_test::TempDir dir;
  WriteVersionedFile(dir / "a7/m2.kpz", "v1", "4000");
  WriteVersionedFile(dir / "a7/m1.kpz", "v2", "4000");
  WriteVersionedFile(dir / "a9/m2.kpz", "v1", "4000");
  WriteVersionedFile(dir / "a9/m1.kpz", "v1", "4000");
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_LNDS, 0);  // the adcode is the region
  provider.getPathManager()->setOfflinePath(dir.path().c_str());
  provider.refreshPath();
  DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  RecordingErrorObserver errors;
  offline->setErrorObserver(&errors);

  EXPECT_FALSE(offline->binaryDataDiskStorageOpenSucceed(dir / "a7/m2.kpz", kFDHandlerModeDefault));
  EXPECT_TRUE(offline->binaryDataDiskStorageOpenSucceed(dir / "a9/m2.kpz", kFDHandlerModeDefault));
  EXPECT_EQ(offline->regionStatus(7), veld::kRegionNotMatched);
  EXPECT_EQ(offline->regionStatus(9), veld::kRegionMatches);
  EXPECT_EQ(errors.lines, (std::vector<std::string>{"notmatched 7 2"}));
  // Known now: answered without reading.
  EXPECT_FALSE(offline->binaryDataDiskStorageOpenSucceed(dir / "a7/m2.kpz", kFDHandlerModeDefault));

  RecordingErrorObserver late;
  EXPECT_TRUE(offline->setErrorObserver(&late));
  EXPECT_EQ(late.lines, (std::vector<std::string>{"notmatched 7 2"}));
}

}  // namespace
