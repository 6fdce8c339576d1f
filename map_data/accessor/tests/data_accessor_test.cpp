#include "map_data/accessor/data_accessor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map_data/accessor/data_accessor_constants.h"
#include "map_data/accessor/tests/data_accessor_test_support.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/profile/tests/profiler_test_support.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "map_data/tile/tile_data_ext_info.h"
#include "map_data/tile/tile_key.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/tile_math.h"

namespace veld {
namespace {

using accessor_test::crcBlob;
using accessor_test::FixtureDb;
using accessor_test::fourPartBlob;
using accessor_test::namedBlobList;
using accessor_test::TestProvider;

constexpr int16_t kTestRegion = 5;
constexpr int32_t kAdcode = 110000;

std::string textOf(const TileData& data) {
  if (!data.isValid()) return std::string();
  return std::string(static_cast<const char*>(data.getData()), static_cast<size_t>(data.getSize()));
}

class DataAccessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    provider_ = std::make_unique<TestProvider>(dir_.path());
    provider_->setAdcode(kTestRegion, kAdcode);
    accessor_ = std::make_unique<DataAccessorImp>(provider_.get());
  }

  // The main offline file of a region with the tile table and the version
  // table; `modelVersion` 0 leaves the version table empty.
  std::unique_ptr<FixtureDb> makeMainFile(int16_t region, uint32_t modelVersion = 0) {
    auto db = std::make_unique<FixtureDb>(provider_->offlinePath(region, "m1.kpz"));
    EXPECT_TRUE(
        db->exec("CREATE TABLE bb (ati INTEGER PRIMARY KEY, dst BLOB, brt BLOB, cpt BLOB, ftt BLOB, "
                 "ebt BLOB)"));
    EXPECT_TRUE(db->exec("CREATE TABLE ac (ait TEXT, bva TEXT)"));
    if (modelVersion != 0) {
      EXPECT_TRUE(db->exec("INSERT INTO ac VALUES ('Model_Version', '" + std::to_string(modelVersion) + "')"));
    }
    provider_->names().refreshOfflineURFiles(region);
    return db;
  }

  MemCacheHandler* cache() { return accessor_->getMemCache(); }
  // The store keeps its files open; fixtures change a file after closing
  // them.
  void closeStores() { provider_->getFdHandlerManager()->closeAllHandler(); }

  qtk_test::TempDir dir_{"data_accessor"};
  std::unique_ptr<TestProvider> provider_;
  std::unique_ptr<DataAccessorImp> accessor_;
};

TEST_F(DataAccessorTest, TakesStoreAndCacheZeroOfTheProvider) {
  EXPECT_EQ(provider_->getFdHandlerManager()->getHandleStore(), accessor_->getStore());
  EXPECT_EQ(provider_->getMemCacheManager()->getCache(kMemCacheIdDefault), accessor_->getMemCache());
  DataAccessorImp bare(nullptr);
  EXPECT_EQ(nullptr, bare.getStore());
  TileData out;
  EXPECT_EQ(kTileDataFlagNothing, bare.getTileData(1, 0, 1, &out, true, true, true, 1, false, nullptr, nullptr));
}

// Written online tiles read back; an offline read leaves the tile in the
// memory cache, which answers later reads without the store.
TEST_F(DataAccessorTest, WriteReadAndMemoryCacheHit) {
  const std::string payload = crcBlob("online tile");
  TileData in;
  in.setData(const_cast<char*>(payload.data()), static_cast<int32_t>(payload.size()));
  in.setReleaseCallback([](void*, int32_t) {});
  ASSERT_TRUE(accessor_->addBlobData(77, 0, 64, &in, false, 0, nullptr, nullptr));
  TileData online;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getOnlineTileData(77, 0, 64, &online, false, true, 1, 0, nullptr, nullptr));
  EXPECT_EQ(payload, textOf(online));
  TileData absent;
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getOnlineTileData(78, 0, 64, &absent, false, true, 1, 0, nullptr, nullptr));
  EXPECT_TRUE(accessor_->removeBlobData(77, 0, 64, false, 0, nullptr));
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getOnlineTileData(77, 0, 64, &absent, false, true, 1, 0, nullptr, nullptr));

  std::unique_ptr<FixtureDb> db = makeMainFile(kTestRegion);
  const std::string stored = crcBlob("offline tile");
  ASSERT_TRUE(db->putBlob("bb", "ati", "dst", 4242, stored));
  TileDataExtInfo* ext = TileDataExtInfo::create(kTileDataExtInfoKind);
  {
    TileData first;
    EXPECT_EQ(kTileDataFlagValid,
              accessor_->getTileData(4242, kTestRegion, 1, &first, true, true, true, 1, false, nullptr, ext));
    EXPECT_EQ(stored, textOf(first));
    EXPECT_EQ(kTestRegion, first.level());
    EXPECT_EQ(1, first.dataType());
  }
  TileDataExtInfo::release(ext);
  closeStores();
  ASSERT_TRUE(db->exec("DELETE FROM bb"));
  TileData hit;
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(4242, kTestRegion, 1, &hit, false, true, true, 1, false, nullptr, nullptr));
  EXPECT_EQ(stored, textOf(hit));
  TileData storeOnly;
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(4242, kTestRegion, 1, &storeOnly, false, false, true, 1, false, nullptr, nullptr));
  // Another region is another cache key.
  TileData otherRegion;
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getTileData(4242, kTestRegion + 1, 1, &otherRegion, false, true, true, 1,
                                                         false, nullptr, nullptr));
}

// A value that fails its CRC check is freed, never handed out nor cached,
// and reported as a damaged tile of its region.
// An online store file whose table went (a file of an older layout, a
// table dropped outside the engine) answers a read with nothing; the read
// makes the table again, so that the reads after it open the store, and a
// tile written later reads back.
TEST_F(DataAccessorTest, AReadOfAnOnlineStoreWithoutItsTableMakesTheTable) {
  const auto tableCount = [](const std::string& path) {
    sqlite3* db = nullptr;
    int count = -1;
    sqlite3_stmt* tables = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, fsdata::kStoreVfsName) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &tables, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(tables) == SQLITE_ROW) {
      count = sqlite3_column_int(tables, 0);
    }
    sqlite3_finalize(tables);
    sqlite3_close(db);
    return count;
  };
  const std::string payload = crcBlob("online tile");
  TileData in;
  in.setData(const_cast<char*>(payload.data()), static_cast<int32_t>(payload.size()));
  in.setReleaseCallback([](void*, int32_t) {});
  ASSERT_TRUE(accessor_->addBlobData(9, 0, 64, &in, false, 0, nullptr, nullptr));
  std::vector<std::string> stores;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (entry.is_regular_file() && tableCount(entry.path().string()) > 0) stores.push_back(entry.path().string());
  }
  ASSERT_EQ(1u, stores.size());
  closeStores();
  {
    // The store's one table goes.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(stores[0].c_str(), &db, SQLITE_OPEN_READWRITE, fsdata::kStoreVfsName));
    sqlite3_stmt* list = nullptr;
    std::string name;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(list) == SQLITE_ROW) {
      name = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
    }
    sqlite3_finalize(list);
    const std::string drop = "DROP TABLE \"" + name + "\"";
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
  }
  ASSERT_EQ(0, tableCount(stores[0]));
  TileData absent;
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getOnlineTileData(9, 0, 64, &absent, false, true, 1, 0, nullptr, nullptr));
  closeStores();
  EXPECT_GE(tableCount(stores[0]), 1);
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getOnlineTileData(9, 0, 64, &absent, false, true, 1, 0, nullptr, nullptr));
  ASSERT_TRUE(accessor_->addBlobData(9, 0, 64, &in, false, 0, nullptr, nullptr));
  TileData found;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getOnlineTileData(9, 0, 64, &found, false, true, 1, 0, nullptr, nullptr));
  EXPECT_EQ(payload, textOf(found));
}

TEST_F(DataAccessorTest, BadCrcIsNeverHandedOut) {
  std::unique_ptr<FixtureDb> db = makeMainFile(kTestRegion);
  std::string damaged = crcBlob("payload");
  damaged[6] ^= 0x01;
  ASSERT_TRUE(db->putBlob("bb", "ati", "dst", 900, damaged));
  TileData out;
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(900, kTestRegion, 1, &out, true, true, true, 1, false, nullptr, nullptr));
  EXPECT_FALSE(out.isValid());
  EXPECT_FALSE(cache()->get(MemCacheKey(900, kTestRegion, 1)).valid());
  const std::vector<accessor_test::ParserReport> reports = provider_->reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(kReportDamagedTile, reports[0].tileId);
  EXPECT_EQ(1, reports[0].parserType);
  EXPECT_EQ(kTestRegion, reports[0].urId);
  EXPECT_EQ(900u, reports[0].error);

  // Without the check the bytes are handed out as stored.
  TileData unchecked;
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(900, kTestRegion, 1, &unchecked, false, false, false, 1, false, nullptr, nullptr));
  EXPECT_EQ(damaged, textOf(unchecked));

  // An online value that fails its check counts as found, but stays out.
  TileData in;
  in.setData(&damaged[0], static_cast<int32_t>(damaged.size()));
  in.setReleaseCallback([](void*, int32_t) {});
  ASSERT_TRUE(accessor_->addBlobData(31, 0, 64, &in, false, 0, nullptr, nullptr));
  TileData online;
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getOnlineTileData(31, 0, 64, &online, true, true, 1, 0, nullptr, nullptr));
  EXPECT_FALSE(online.isValid());
  EXPECT_EQ(1u, provider_->reports().size());
}

// The file's model version is compared in thousands against the expected
// version of the data type's kind; a mismatch blocks the file and is
// reported once per read as -2 when the region has an administrative code.
TEST_F(DataAccessorTest, VersionMismatchBlocksAndReports) {
  provider_->getDataVersionManager()->setVersionStamp(1, 12345000);
  std::unique_ptr<FixtureDb> db = makeMainFile(kTestRegion, 12346999);
  ASSERT_TRUE(db->putBlob("bb", "ati", "dst", 7, crcBlob("tile")));
  TileData out;
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(7, kTestRegion, 1, &out, false, false, true, 1, false, nullptr, nullptr));
  EXPECT_FALSE(out.isValid());
  std::vector<accessor_test::ParserReport> reports = provider_->reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(kReportVersionMismatch, reports[0].tileId);
  EXPECT_EQ(1, reports[0].parserType);
  EXPECT_EQ(kTestRegion, reports[0].urId);
  EXPECT_EQ(0u, reports[0].error);

  // The version is kept: a changed file is not read again, but a changed
  // expectation unblocks the file.
  closeStores();
  ASSERT_TRUE(db->exec("UPDATE ac SET bva='12345678'"));
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(7, kTestRegion, 1, &out, false, false, true, 1, false, nullptr, nullptr));
  provider_->getDataVersionManager()->setVersionStamp(1, 12346000);
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(7, kTestRegion, 1, &out, false, false, true, 1, false, nullptr, nullptr));

  // A region without administrative code is blocked without a report.
  const int16_t unknownRegion = 9;
  std::unique_ptr<FixtureDb> other = makeMainFile(unknownRegion, 1000);
  ASSERT_TRUE(other->putBlob("bb", "ati", "dst", 7, crcBlob("tile")));
  const size_t before = provider_->reports().size();
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(7, unknownRegion, 1, &out, false, false, true, 1, false, nullptr, nullptr));
  EXPECT_EQ(before, provider_->reports().size());

  // Without a version in the file the read goes on.
  std::unique_ptr<FixtureDb> plain = makeMainFile(11);
  ASSERT_TRUE(plain->putBlob("bb", "ati", "dst", 7, crcBlob("tile")));
  EXPECT_EQ(kTileDataFlagValid, accessor_->getTileData(7, 11, 1, &out, false, false, true, 1, false, nullptr, nullptr));
}

// A level-15 tile of data types 4 and 63 is one part of its level-14
// parent's four-part blob; only that part reaches the caller and the
// memory cache, under the child's own key.
TEST_F(DataAccessorTest, FourPartChildRead) {
  std::unique_ptr<FixtureDb> db = makeMainFile(kTestRegion);
  const uint32_t child = mortonTileId(5, 2, 15);
  const uint32_t parent = mortonTileId(2, 1, 14);
  const std::vector<std::string> parts = {crcBlob("part zero"), crcBlob("part one"), crcBlob("part two"),
                                          crcBlob("part three")};
  ASSERT_TRUE(db->putBlob("bb", "ati", "ebt", parent, fourPartBlob(parts)));
  TileData out;
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(child, kTestRegion, 63, &out, true, false, true, 1, false, nullptr, nullptr));
  EXPECT_EQ(parts[1], textOf(out));
  EXPECT_EQ(child, out.tileId());
  MemCacheValue cached = cache()->get(MemCacheKey(child, kTestRegion, 63));
  ASSERT_TRUE(cached.valid());
  EXPECT_EQ(parts[1].size(), static_cast<size_t>(cached.size));
  EXPECT_TRUE(cache()->getAll(parent, 63).empty());
  EXPECT_EQ(1u, cache()->keyCount(63));

  // The same child as a GridKey has a GridKey parent row.
  closeStores();
  ASSERT_TRUE(db->putBlob("bb", "ati", "ebt", static_cast<int64_t>(encodeGridKey(14, 2, 1)), fourPartBlob(parts)));
  TileData grid;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getTileData(encodeGridKey(15, 5, 2), kTestRegion, 63, &grid, false, false,
                                                       true, 1, false, nullptr, nullptr));
  EXPECT_EQ(parts[1], textOf(grid));

  // An absent part, and a parent without row, find nothing.
  closeStores();
  ASSERT_TRUE(db->putBlob("bb", "ati", "ebt", parent, fourPartBlob({parts[0], "", parts[2], parts[3]})));
  TileData missing;
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(child, kTestRegion, 63, &missing, false, false, true, 1, false, nullptr, nullptr));
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getTileData(mortonTileId(9, 9, 15), kTestRegion, 63, &missing, false,
                                                         false, true, 1, false, nullptr, nullptr));

  // With a fill-in text the parent's value is a named-blob list and the
  // child's part is cut from the named entry.
  closeStores();
  ASSERT_TRUE(db->putBlob("bb", "ati", "ebt", parent, namedBlobList({{"other", "x"}, {"style", fourPartBlob(parts)}})));
  TileData named;
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(child, kTestRegion, 63, &named, false, false, true, 1, false, "style", nullptr));
  EXPECT_EQ(parts[1], textOf(named));
}

// Combined data types: one TileData per asked part; a missing part makes
// the whole read 0 while the parts found stay filled.
TEST_F(DataAccessorTest, CombinedTypeNeedsEveryPart) {
  std::unique_ptr<FixtureDb> db = makeMainFile(kTestRegion);
  ASSERT_TRUE(db->putBlob("bb", "ati", "dst", 12, crcBlob("roads")));
  TileData parts[2];
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(12, kTestRegion, 3, parts, true, true, true, 1, false, nullptr, nullptr));
  EXPECT_EQ(crcBlob("roads"), textOf(parts[0]));
  EXPECT_FALSE(parts[1].isValid());
  closeStores();
  ASSERT_TRUE(db->putBlob("bb", "ati", "brt", 12, crcBlob("areas")));
  TileData both[2];
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(12, kTestRegion, 3, both, true, true, true, 1, false, nullptr, nullptr));
  EXPECT_EQ(crcBlob("roads"), textOf(both[0]));
  EXPECT_EQ(crcBlob("areas"), textOf(both[1]));
  EXPECT_EQ(2, both[1].dataType());
  // A caller with room for one TileData gets the first part only.
  TileData single;
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(12, kTestRegion, 3, &single, false, false, true, 1, false, nullptr, nullptr, 1));
  EXPECT_EQ(crcBlob("roads"), textOf(single));
  // Both parts now come from the memory cache.
  closeStores();
  ASSERT_TRUE(db->exec("DELETE FROM bb"));
  TileData cached[2];
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(12, kTestRegion, 3, cached, false, true, true, 1, false, nullptr, nullptr));
  EXPECT_EQ(crcBlob("areas"), textOf(cached[1]));
}

// With a fill-in text the stored value is a named-blob list: the entry of
// that name is the value; no such entry is nothing found.
TEST_F(DataAccessorTest, FillInTextSelectsANamedEntry) {
  std::unique_ptr<FixtureDb> db = makeMainFile(kTestRegion);
  ASSERT_TRUE(db->putBlob("bb", "ati", "dst", 3, namedBlobList({{"day", crcBlob("day")}, {"night", ""}})));
  TileData out;
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(3, kTestRegion, 1, &out, false, false, true, 1, false, "day", nullptr));
  EXPECT_EQ(crcBlob("day"), textOf(out));
  TileData empty;
  EXPECT_EQ(kTileDataFlagInvalid,
            accessor_->getTileData(3, kTestRegion, 1, &empty, false, false, true, 1, false, "night", nullptr));
  TileData none;
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(3, kTestRegion, 1, &none, false, false, true, 1, false, "dusk", nullptr));
}

// getTileDatas takes every value of the key from the memory cache and
// sizes the set to them.
TEST_F(DataAccessorTest, TileDatasFromMemoryCacheResizeTheSet) {
  for (int32_t sub = 0; sub < 3; ++sub) {
    TileData value;
    value.setTileId(55);
    value.setLevel(static_cast<int16_t>(sub));
    value.setDataType(9);
    void* bytes = malloc(4);
    memcpy(bytes, "abcd", 4);
    value.setData(bytes, 4);
    ASSERT_TRUE(DataAccessorImp::putTileDataToMemCache(cache(), &value));
  }
  TileDataSet set(1);
  EXPECT_EQ(kTileDataFlagValid, accessor_->getTileDatas(55, kTestRegion, 9, &set, 7, false, true, true, 1));
  ASSERT_EQ(3, set.getCount());
  EXPECT_EQ(55, set.tileId());
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<int16_t>(i), set.getTileData(i)->level());
    EXPECT_EQ("abcd", textOf(*set.getTileData(i)));
  }
}

// The text key is bound as a parameter: a key that looks like SQL matches
// only a row stored under exactly that text.
TEST_F(DataAccessorTest, TextKeyIsBoundNotFormatted) {
  const char* fillIn = "layer";
  const std::string quoted = "a' OR '1'='1";
  std::string blob = crcBlob("text keyed");
  TileData in;
  in.setData(&blob[0], static_cast<int32_t>(blob.size()));
  in.setReleaseCallback([](void*, int32_t) {});
  ASSERT_TRUE(accessor_->addBlobDataForStringKey("plain", 0, 108, &in, false, 0, fillIn, nullptr));
  TileData out;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getTileDataFromStringKey("plain", 0, 108, &out, true, 0, fillIn));
  EXPECT_EQ(blob, textOf(out));
  TileData injected;
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getTileDataFromStringKey(quoted, 0, 108, &injected, true, 0, fillIn));
  EXPECT_FALSE(injected.isValid());
  ASSERT_TRUE(accessor_->addBlobDataForStringKey(quoted, 0, 108, &in, false, 0, fillIn, nullptr));
  EXPECT_EQ(kTileDataFlagValid, accessor_->getTileDataFromStringKey(quoted, 0, 108, &injected, true, 0, fillIn));
  EXPECT_TRUE(accessor_->removeBlobDataForStringKey("plain", 0, 108, false, 0, fillIn));
  TileData gone;
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getTileDataFromStringKey("plain", 0, 108, &gone, true, 0, fillIn));
  EXPECT_EQ(kTileDataFlagValid, accessor_->getTileDataFromStringKey(quoted, 0, 108, &gone, true, 0, fillIn));
  // Another fill-in text is another file, which does not exist.
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getTileDataFromStringKey("plain", 0, 108, &gone, true, 0, "other"));
}

class LargeOnlineFileTest : public DataAccessorTest {
 protected:
  std::string onlineFile() {
    std::string path;
    bool exists = false;
    provider_->names().getOnlineURFileNameForDataType(path, 0, 1, exists, 0, nullptr);
    return path;
  }
  // A sparse file of `size` bytes.
  static void makeFile(const std::string& path, int64_t size) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, size));
    close(fd);
  }
};

// The online file is removed only when it is larger than the limit; its
// companion files go with it, other files of the directory stay.
TEST_F(LargeOnlineFileTest, SizeBoundaryAndCompanions) {
  const std::string path = onlineFile();
  ASSERT_FALSE(path.empty());
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  const std::string base = path.substr(path.rfind('/') + 1);
  const std::string stem = base.substr(0, base.rfind('.'));
  struct Case {
    int64_t size;
    bool removed;
  };
  const Case cases[] = {
      {static_cast<int64_t>(kLargeOnlineDataBytes), false},
      {static_cast<int64_t>(kLargeOnlineDataBytes) + 1, true},
      // Beyond 4 GiB the size is not cut to 32 bits.
      {(static_cast<int64_t>(1) << 32) + 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    makeFile(path, c.size);
    makeFile(path + "-journal", 10);
    makeFile(dir + stem + ".kpz-wal", 10);
    makeFile(dir + stem + "x.kpz", 10);
    provider_->names().refeshOnlineURFileStatus(1, 0);
    EXPECT_EQ(c.removed, accessor_->checkAndRemoveLargeData(1, kLargeOnlineDataBytes));
    EXPECT_EQ(!c.removed, qtk::PathExists(path.c_str()));
    EXPECT_EQ(!c.removed, qtk::PathExists((path + "-journal").c_str()));
    EXPECT_EQ(!c.removed, qtk::PathExists((dir + stem + ".kpz-wal").c_str()));
    EXPECT_TRUE(qtk::PathExists((dir + stem + "x.kpz").c_str()));
  }
}

// A file that is not a store answers "nothing" and is left in place: the
// accessor never deletes a store because a read failed.
TEST_F(DataAccessorTest, UnreadableStoreIsNotDeleted) {
  const std::string path = provider_->offlinePath(kTestRegion, "m1.kpz");
  ASSERT_TRUE(fsdata::path_createDir(path.substr(0, path.rfind('/'))));
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  const std::string junk(4096, 'j');
  fwrite(junk.data(), 1, junk.size(), f);
  fclose(f);
  provider_->names().refreshOfflineURFiles(kTestRegion);
  TileData out;
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getTileData(1, kTestRegion, 1, &out, false, false, true, 1, false, nullptr, nullptr));
  EXPECT_TRUE(qtk::PathExists(path.c_str()));
}

TEST_F(DataAccessorTest, RegionIdsForTile) {
  struct Case {
    int32_t tileId;
    std::vector<int32_t> expected;
  };
  provider_->setTileRegions(300, 400, 12, {7, -1, 8});
  provider_->setTileRegions(1000, 2000, 14, {21});
  const Case cases[] = {
      {static_cast<int32_t>(mortonTileId(3, 4, 6)), {0}},
      {static_cast<int32_t>(mortonTileId(3, 4, 8)), {0}},
      {static_cast<int32_t>(mortonTileId(300, 400, 12)), {7, 8}},
      {static_cast<int32_t>(mortonTileId(2001, 4001, 15)), {21}},
      {static_cast<int32_t>(mortonTileId(301, 400, 12)), {kRegionNoneFound}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> ids;
    EXPECT_EQ(c.expected.size(), accessor_->getRegionIdsForTile(c.tileId, ids));
    EXPECT_EQ(c.expected, ids);
  }
}

TEST_F(DataAccessorTest, RecyclingRemovesTheOldestShare) {
  for (int64_t key = 1; key <= 10; ++key) {
    std::string blob = crcBlob("row" + std::to_string(key));
    TileData in;
    in.setData(&blob[0], static_cast<int32_t>(blob.size()));
    in.setReleaseCallback([](void*, int32_t) {});
    ASSERT_TRUE(accessor_->addBlobData(key, 0, 64, &in, false, 0, nullptr, nullptr));
    ASSERT_TRUE(accessor_->modifySortValue(key, 64, key * 100, false, 0, nullptr));
  }
  int32_t stored = 0;
  int32_t removed = 0;
  EXPECT_TRUE(accessor_->recyclePosBlobData(64, stored, removed, 0.25f, true, 1, false));
  EXPECT_EQ(10, stored);
  EXPECT_EQ(2, removed);
  std::set<int64_t> found;
  EXPECT_TRUE(accessor_->selectExistingKeys({1, 2, 3, 10, 11}, found, 64, 0, nullptr));
  EXPECT_EQ((std::set<int64_t>{3, 10}), found);
}

// The profiler installed for the data layer, running its tasks on a thread
// the test drives.
class ProfiledAccessorTest : public DataAccessorTest {
 protected:
  void SetUp() override {
    DataAccessorTest::SetUp();
    profiler_.setDataProvider(data_profiler::testing::FakeProvider(0));
    profiler_.start(&thread_);
    data_profiler::setDataProfiler(&profiler_);
  }
  void TearDown() override {
    data_profiler::setDataProfiler(nullptr);
    profiler_.stop();
  }
  // Runs the records posted so far (not the profiler's timed work).
  void runRecords() { thread_.run(0); }

  bool add(int64_t key, const std::string& text, uint8_t dataType = 64) {
    std::string blob = crcBlob(text);
    TileData in;
    in.setData(&blob[0], static_cast<int32_t>(blob.size()));
    in.setReleaseCallback([](void*, int32_t) {});
    return accessor_->addBlobData(key, 0, dataType, &in, false, 0, nullptr, nullptr);
  }

  data_profiler::testing::FakeHost host_;
  data_profiler::testing::ManualThread thread_;
  data_profiler::DataProfiler profiler_{[](int32_t, const std::map<uint64_t, int32_t>&) { return 0; }, &host_};
};

// Reads, writes and removals of online stores reach the profiler: a read
// counts as the type's frequency ratio (10 for data type 64), a hit also as
// a hit; a hit read counts the tile's access, its removal takes it back.
TEST_F(ProfiledAccessorTest, StoreReadsWritesAndRemovalsAreCountedByTheProfiler) {
  ASSERT_TRUE(add(77, "seventy-seven"));
  TileData found;
  TileData missing;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getOnlineTileData(77, 0, 64, &found, false, true, 1, 0, nullptr, nullptr));
  EXPECT_EQ(kTileDataFlagNothing,
            accessor_->getOnlineTileData(78, 0, 64, &missing, false, true, 1, 0, nullptr, nullptr));
  runRecords();
  EXPECT_EQ(1, profiler_.accessCounts()[64][77]);
  EXPECT_TRUE(accessor_->removeBlobData(77, 0, 64, false, 0, nullptr));
  runRecords();
  const data_profiler::FileIOTable table = profiler_.fileIOTable();
  ASSERT_EQ(1u, table.count(64));
  EXPECT_EQ(20u, table.at(64).totalReadCnt);
  EXPECT_EQ(10u, table.at(64).hitReadCnt);
  EXPECT_EQ(2u, table.at(64).totalWriteCnt);  // the write and the removal
  EXPECT_EQ(0, profiler_.accessCounts()[64][77]);
  // Offline reads are not the profiler's.
  std::unique_ptr<FixtureDb> db = makeMainFile(kTestRegion);
  ASSERT_TRUE(db->putBlob("bb", "ati", "dst", 4242, crcBlob("offline")));
  TileData offline;
  EXPECT_EQ(kTileDataFlagValid,
            accessor_->getTileData(4242, kTestRegion, 1, &offline, false, false, true, 1, false, nullptr, nullptr));
  runRecords();
  EXPECT_EQ(0u, profiler_.fileIOTable().count(1));
}

// Useless rows of a render cache file are those not used since the last
// upload of the statistics (older, or newer without use); before a first
// upload there is no such figure.
TEST_F(ProfiledAccessorTest, UselessRowsCountFromTheLastUpload) {
  for (int64_t key = 1; key <= 4; ++key) ASSERT_TRUE(add(key, "row" + std::to_string(key)));
  for (int64_t key = 1; key <= 4; ++key)
    ASSERT_TRUE(accessor_->modifySortValue(key, 64, key <= 2 ? 1000 : 9000, false, 0, nullptr));
  ASSERT_TRUE(accessor_->updateTileDataFrequency(64, {{3, 2}}, false));
  std::string path;
  bool exists = false;
  provider_->names().getOnlineURFileNameForDataType(path, 0, 64, exists, 0, nullptr);
  ASSERT_TRUE(exists);
  int32_t useless = -5;
  int32_t total = -5;
  accessor_->getRenderCacheUseless(path, false, 64, useless, total);
  EXPECT_EQ(0, useless);  // never uploaded
  EXPECT_EQ(0, total);
  data_profiler::UploadRecord record;
  record.totalUploadCnt = 1;
  record.lastUploadTime = 5;  // seconds: 5000 ms
  data_profiler::writeUploadRecord(record, host_.store["1"]);
  accessor_->getRenderCacheUseless(path, false, 64, useless, total);
  EXPECT_EQ(3, useless);
  EXPECT_EQ(4, total);
}

// Deleting a too large online file drops the profiler's pending access
// counts of its data type.
TEST_F(ProfiledAccessorTest, ADeletedLargeFileDropsItsAccessCounts) {
  ASSERT_TRUE(add(5, "five", 1));
  TileData found;
  ASSERT_EQ(kTileDataFlagValid, accessor_->getOnlineTileData(5, 0, 1, &found, false, true, 1, 0, nullptr, nullptr));
  runRecords();
  ASSERT_EQ(1, profiler_.accessCounts()[1][5]);
  EXPECT_TRUE(accessor_->checkAndRemoveLargeData(1, 1));
  runRecords();
  EXPECT_EQ(0u, profiler_.accessCounts().count(1));
}

// Rows, keys and in-place writes of offline tables.
TEST_F(DataAccessorTest, RowQueries) {
  std::unique_ptr<FixtureDb> db = makeMainFile(kTestRegion);
  ASSERT_TRUE(db->putBlob("bb", "ati", "dst", 40, crcBlob("forty")));
  ASSERT_TRUE(db->putBlob("bb", "ati", "dst", 41, crcBlob("forty-one")));
  EXPECT_TRUE(accessor_->hasBlobForKey(40, kTestRegion, 1, 1));
  EXPECT_FALSE(accessor_->hasBlobForKey(42, kTestRegion, 1, 1));
  std::unique_ptr<BinaryDataMap> rows;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getBlobRowsForKey(41, kTestRegion, 1, rows));
  ASSERT_TRUE(rows);
  ASSERT_EQ(1u, rows->count("dst"));
  EXPECT_EQ(crcBlob("forty-one"), std::string(rows->at("dst").getData(), rows->at("dst").getLength()));
  freeBinaryDataMapBuffers(rows.get());
  EXPECT_EQ(kTileDataFlagInvalid, accessor_->getBlobRowsForKey(43, kTestRegion, 1, rows));
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getBlobRowsForKey(41, kTestRegion + 1, 1, rows));
  std::string blob = "stamp-forty";
  TileData in;
  in.setData(&blob[0], static_cast<int32_t>(blob.size()));
  in.setReleaseCallback([](void*, int32_t) {});
  ASSERT_TRUE(accessor_->addBlobData(40, 0, 64, &in, false, 0, nullptr, nullptr));
  EXPECT_TRUE(accessor_->writeBlobPart(40, 64, "STAMP", 0, 5, false, 0, nullptr));
  EXPECT_FALSE(accessor_->writeBlobPart(41, 64, "STAMP", 0, 5, false, 0, nullptr));
  TileData out;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getOnlineTileData(40, 0, 64, &out, false, false, 1, 0, nullptr, nullptr));
  EXPECT_EQ("STAMP-forty", textOf(out));
}

}  // namespace
}  // namespace veld
