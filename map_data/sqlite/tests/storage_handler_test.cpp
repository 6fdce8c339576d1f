/*
 * Drives a SqliteStorageHandler against a real SQLite file in a temporary directory and checks the
 * outcome mostly by reading rows back on the same connection. The fixture opens the handler before
 * each test and feeds it a settable clock, so stamps and ages come out as exact numbers. Tests of
 * eviction and frequency write rows by SQL with chosen freq and st values, call the handler, then
 * compare the rows left with what they expect. The last test builds a handler of its own that is
 * not opened, to check the failure values.
 */
#include "map_data/sqlite/storage_handler.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/sqlite/sql_text.h"
#include "map_data/sqlite/tests/store_test_support.h"
#include "qtk/file.h"

namespace {

using store_test::LogCapture;
using store_test::TempDir;

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kNow = 1700000000000;

class StorageHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handler_ = std::make_unique<SqliteStorageHandler>(path().c_str(), kFDHandlerModeCloseNow);
    // The lambda reads now_ through this at each call, so a test moves time on by assigning now_.
    handler_->setClock([this] { return now_; });
    ASSERT_TRUE(handler_->open(nullptr, false));
  }
  std::string path() const { return dir_ / "tiles.kpz"; }
  SqliteDatabase* db() { return handler_->database(); }
  // ASSERT_TRUE returns only from this helper, not from the test that calls it: after a failed
  // statement the test is marked failed but runs on.
  void exec(const std::string& sql) {
    int rc = -1;
    ASSERT_TRUE(handler_->execSql(sql.c_str(), &rc)) << sql << " rc " << rc;
  }
  BinaryDataBuffer bytes(const std::string& text) {
    BinaryDataBuffer b;
    b.setData(const_cast<char*>(text.data()), static_cast<int>(text.size()));
    return b;
  }
  // freq and st of one row (-1 for null), looked up by an integer key.
  std::pair<int64_t, int64_t> freqAndSt(const char* table, int64_t key) {
    SqliteValue k;
    k.setInt64(key);
    auto set = db()->execQuery(("select freq, st from " + sqlQuoteIdentifier(table) + " where id = ?").c_str(), {&k});
    // The pair {-2, -2} stands for a failed query or an absent row, so it can't be mistaken for
    // the -1 of a null column.
    if (set == nullptr || !set->next(nullptr)) return {-2, -2};
    return {set->getColumnType(0) == SQLITE_NULL ? -1 : set->getInt64(0),
            set->getColumnType(1) == SQLITE_NULL ? -1 : set->getInt64(1)};
  }
  std::vector<int64_t> keysOf(const char* table) {
    auto set = db()->execQuery(("select id from " + sqlQuoteIdentifier(table) + " order by id").c_str());
    std::vector<int64_t> keys;
    while (set != nullptr && set->next(nullptr)) keys.push_back(set->getInt64(0));
    return keys;
  }
  // A table "c" (id, freq, st, data) with rows {key, freq, st}.
  struct Row {
    int64_t key;
    int64_t freq;
    int64_t st;
  };
  // The rows go in by SQL and not through addBlobDataForKey, which would set freq to 0 and st to
  // the clock's time; the eviction tests need both chosen by hand.
  void makeCache(const std::vector<Row>& rows) {
    ASSERT_TRUE(handler_->createBlobTable("c", "id", "data", "st", nullptr, false));
    for (const Row& r : rows) {
      exec("insert into c(id, freq, st, data) values(" + std::to_string(r.key) + "," + std::to_string(r.freq) + "," +
           std::to_string(r.st) + ", x'00')");
    }
  }

  LogCapture log_;
  TempDir dir_;
  int64_t now_ = kNow;
  // Declared last and so destroyed first, while now_, which its clock reads, and the directory
  // with its file still exist.
  std::unique_ptr<SqliteStorageHandler> handler_;
};

// Add and update differ only on a new row: add starts freq at 0, update leaves it null, which
// row() turns into -1. On a second write of the same key both replace blob and stamp and leave
// freq alone, so the 6 set by hand is still there while st moves from kNow to kNow + 5000.
TEST_F(StorageHandlerTest, UpsertReplacesBlobAndStampKeepingFrequency) {
  struct Case {
    const char* name;
    bool text_key;
    bool with_frequency;
  } cases[] = {
      {"int_add", false, true}, {"int_update", false, false}, {"text_add", true, true}, {"text_update", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(handler_->createBlobTable(c.name, "id", "data", "st", nullptr, c.text_key));
    auto upsert = [&](const std::string& blob) {
      int rc = -1;
      BinaryDataBuffer b = bytes(blob);
      bool ok;
      if (c.text_key) {
        ok = c.with_frequency ? handler_->addBlobDataForStringKey(b, "k'1", "id", "data", c.name, &rc)
                              : handler_->updateBlobDataForStringKey(b, "k'1", "id", "data", c.name, &rc);
      } else {
        ok = c.with_frequency ? handler_->addBlobDataForKey(b, 41, "id", "data", c.name, &rc)
                              : handler_->updateBlobDataForKey(b, 41, "id", "data", c.name, &rc);
      }
      EXPECT_TRUE(ok);
      EXPECT_EQ(SQLITE_DONE, rc);
    };
    const std::string where = c.text_key ? "id = 'k''1'" : "id = 41";
    auto row = [&]() {
      auto set =
          db()->execQuery(("select freq, st, data from " + sqlQuoteIdentifier(c.name) + " where " + where).c_str());
      EXPECT_NE(nullptr, set);
      EXPECT_TRUE(set->next(nullptr));
      return std::make_tuple(set->getColumnType(0) == SQLITE_NULL ? -1 : set->getInt64(0), set->getInt64(1),
                             set->getString(2));
    };
    now_ = kNow;
    upsert("first");
    EXPECT_EQ(std::make_tuple(c.with_frequency ? int64_t{0} : int64_t{-1}, kNow, std::string("first")), row());
    exec("update " + sqlQuoteIdentifier(c.name) + " set freq = 6 where " + where);
    now_ = kNow + 5000;
    upsert("second");
    EXPECT_EQ(std::make_tuple(int64_t{6}, kNow + 5000, std::string("second")), row());
  }
}

TEST_F(StorageHandlerTest, RemovalsMatchTheBoundKeyOnly) {
  ASSERT_TRUE(handler_->createBlobTable("s", "id", "data", "st", nullptr, true));
  const char* keys[] = {"plain", "x' or '1'='1", "q\"uote", "%s%n"};
  for (const char* k : keys) {
    ASSERT_TRUE(handler_->updateBlobDataForStringKey(bytes("v"), k, "id", "data", "s", nullptr)) << k;
  }
  int rc = -1;
  // Pasted between quotes this key would read id = 'x' or '1'='1', which is true for all four
  // rows. Bound as a value it matches one, so one change is counted and three keys remain.
  EXPECT_TRUE(handler_->removeBlobDataForStringKey("x' or '1'='1", "id", "s", &rc));
  EXPECT_EQ(1, handler_->getChanges());
  auto left = handler_->getTextList("", "id", "s");
  ASSERT_NE(nullptr, left);
  EXPECT_EQ(3u, left->size());
  ASSERT_TRUE(handler_->createBlobTable("i", "id", "data", "st", nullptr, false));
  for (int64_t k : {1, 2, 3}) ASSERT_TRUE(handler_->addBlobDataForKey(bytes("v"), k, "id", "data", "i", nullptr));
  EXPECT_TRUE(handler_->removeBlobDataForKey(2, "id", "i", &rc));
  EXPECT_EQ((std::vector<int64_t>{1, 3}), keysOf("i"));
  EXPECT_TRUE(handler_->modifySortValue("i", "id", "st", 3, 77, &rc));
  EXPECT_EQ(77, freqAndSt("i", 3).second);
  EXPECT_TRUE(handler_->increaseFrequency(3, "i", "id", &rc));
  EXPECT_EQ(1, freqAndSt("i", 3).first);
  EXPECT_TRUE(handler_->removeAllBlobData("i", &rc));
  EXPECT_TRUE(keysOf("i").empty());
}

// The names hold spaces, double quotes and a semicolon, so a statement parses only when they are
// quoted with their inner quotes doubled.
TEST_F(StorageHandlerTest, IdentifiersAreQuotedAndOverLongOnesRefused) {
  const char* odd = "tiles \"v2\"; drop";
  ASSERT_TRUE(handler_->createBlobTable(odd, "key col", "da\"ta", "st", nullptr, false));
  EXPECT_TRUE(handler_->tableExists(odd, "da\"ta", nullptr));
  ASSERT_TRUE(handler_->addBlobDataForKey(bytes("abc"), 5, "key col", "da\"ta", odd, nullptr));
  EXPECT_EQ(1, handler_->getCount("key col", odd, "", nullptr));

  const std::string too_long(kSqlMaxIdentifierLength + 1, 't');
  int rc = 12345;
  EXPECT_FALSE(handler_->createBlobTable(too_long.c_str(), "id", "data", "st", &rc, false));
  EXPECT_FALSE(handler_->tableExists(too_long.c_str(), nullptr, nullptr));
  EXPECT_FALSE(handler_->addBlobDataForKey(bytes("abc"), 5, "id", "data", too_long.c_str(), &rc));
  EXPECT_FALSE(handler_->removeAllBlobData("", &rc));
  EXPECT_EQ(nullptr, handler_->getIntList("", "id", too_long.c_str()));
  EXPECT_EQ(-1, handler_->getCount("id", too_long.c_str(), "", nullptr));
}

// By st the oldest three are 7 (100), 2 (200) and 9 (300), which is not key order. The 42 already
// in the vector has to stay in front, because collected keys are appended.
TEST_F(StorageHandlerTest, EvictionByCountDeletesExactlyTheOldestKeys) {
  makeCache({{7, 0, 100}, {2, 0, 200}, {9, 0, 300}, {4, 0, 400}, {5, 0, 500}});
  std::vector<int64_t> keys{42};
  log_.clear();
  EXPECT_TRUE(handler_->removeOldItemForCount("id", "st", "c", 3, &keys));
  EXPECT_EQ((std::vector<int64_t>{42, 7, 2, 9}), keys);
  EXPECT_EQ((std::vector<int64_t>{4, 5}), keysOf("c"));
  EXPECT_TRUE(log_.has("in (7,2,9)"));
  // An empty table: nothing collected, false.
  ASSERT_TRUE(handler_->removeAllBlobData("c", nullptr));
  keys.clear();
  EXPECT_FALSE(handler_->removeOldItemForCount("id", "st", "c", 3, &keys));
  EXPECT_TRUE(keys.empty());
}

// In numbers the weights are 0 for key 3, 0.57 for 2, 0.71 for 4, 0.86 for 5 and 3.43 for 1, and
// the keys come back lightest first. Key 3 shows that a freq of 9 counts for nothing once its
// stamp is more than 7 days old.
TEST_F(StorageHandlerTest, AgeAndWeightEvictionOrdersByDecayedFrequency) {
  // Weight = freq * (st + 7 days - now) / 7 days; 0 past the window.
  makeCache({
      {1, 4, kNow - 1 * kDayMs},  // 4 * 6/7
      {2, 4, kNow - 6 * kDayMs},  // 4 * 1/7
      {3, 9, kNow - 8 * kDayMs},  // 0 (out of the window)
      {4, 1, kNow - 2 * kDayMs},  // 1 * 5/7
      {5, 3, kNow - 5 * kDayMs},  // 3 * 2/7
      {6, 8, kNow - 1000},        // younger than the age limit: kept
  });
  std::vector<int64_t> keys;
  // The limit of 10 exceeds the five rows older than 60000 ms, so the result is 5; row 6 is 1000
  // ms old and stays although the limit isn't reached.
  EXPECT_EQ(5, handler_->removeOldItemForCountARC("id", "c", 60000, 10, &keys));
  EXPECT_EQ((std::vector<int64_t>{3, 2, 4, 5, 1}), keys);
  EXPECT_EQ((std::vector<int64_t>{6}), keysOf("c"));
}

// Rows with freq 0 go first, oldest stamp first: 10, then 11. The other three places go by weight,
// here freq times 6/7: 21 (0.86), 20 (4.29), 22 (5.14). Rows 23 and 24 are heavier and stay, and
// the result of 5 counts both groups together.
TEST_F(StorageHandlerTest, AgeAndWeightEvictionCountsEveryKeyOnceAndReturnsRowsDeleted) {
  makeCache({
      {10, 0, kNow - 3 * kDayMs},  // never used
      {11, 0, kNow - 2 * kDayMs},  // never used
      {20, 5, kNow - 1 * kDayMs},
      {21, 1, kNow - 1 * kDayMs},  // lightest used row
      {22, 6, kNow - 1 * kDayMs},
      {23, 7, kNow - 1 * kDayMs},
      {24, 8, kNow - 1 * kDayMs},
  });
  std::vector<int64_t> keys;
  EXPECT_EQ(5, handler_->removeOldItemForCountARC("id", "c", 60000, 5, &keys));
  EXPECT_EQ((std::vector<int64_t>{10, 11, 21, 20, 22}), keys);
  EXPECT_EQ((std::vector<int64_t>{23, 24}), keysOf("c"));
  // Nothing old enough: 0, nothing collected.
  keys.clear();
  EXPECT_EQ(0, handler_->removeOldItemForCountARC("id", "c", 30 * kDayMs, 5, &keys));
  EXPECT_TRUE(keys.empty());
}

// Deltas are added to freq: 1 + 2 gives 3 for key 5, 0 + 1 gives 1 for key 9, and both take the
// clock's time as st. Key 7 lies between them and keeps its values. An empty map is answered with
// false.
TEST_F(StorageHandlerTest, FrequencyUpdateTouchesOnlyListedKeys) {
  makeCache({{5, 1, 100}, {7, 3, 100}, {9, 0, 100}});
  now_ = kNow + 42;
  EXPECT_TRUE(handler_->updateTileDataFrquency("id", "c", {{5, 2}, {9, 1}}));
  EXPECT_EQ(std::make_pair(int64_t{3}, kNow + 42), freqAndSt("c", 5));
  EXPECT_EQ(std::make_pair(int64_t{3}, int64_t{100}), freqAndSt("c", 7));
  EXPECT_EQ(std::make_pair(int64_t{1}, kNow + 42), freqAndSt("c", 9));
  EXPECT_TRUE(log_.has("keys=5,9"));
  EXPECT_FALSE(handler_->updateTileDataFrquency("id", "c", {}));
}

TEST_F(StorageHandlerTest, FrequencyUpdateOfManyKeysIsOneTransaction) {
  std::vector<Row> rows;
  std::map<uint64_t, int32_t> deltas;
  for (int64_t k = 1; k <= 1200; ++k) {
    rows.push_back({k, 0, 1});
    // The delta is at least 1, so each of the 600 even keys ends above zero and the count of freq
    // > 0 finds them all. Key 1200 gets 1200 % 7 + 1 = 4.
    if (k % 2 == 0) deltas[static_cast<uint64_t>(k)] = static_cast<int32_t>(k % 7) + 1;
  }
  makeCache(rows);
  EXPECT_TRUE(handler_->updateTileDataFrquency("id", "c", deltas));
  EXPECT_EQ(600, handler_->getCount("id", "c", "freq > 0", nullptr));
  EXPECT_EQ(std::make_pair(int64_t{1200 % 7 + 1}, kNow), freqAndSt("c", 1200));
  EXPECT_EQ(std::make_pair(int64_t{0}, int64_t{1}), freqAndSt("c", 1199));
}

// Against the time 200, rows 1 and 2 are older and row 3 is newer but unused, which makes 3. Row 4
// is newer and used; row 5, unused with a stamp of exactly 200, falls in neither group.
TEST_F(StorageHandlerTest, UselessRowsAreOldOrNeverUsedAfterTheTime) {
  makeCache({{1, 5, 100}, {2, 0, 100}, {3, 0, 300}, {4, 2, 300}, {5, 0, 200}});
  EXPECT_EQ(3, handler_->getRenderCacheUseless("id", "c", 200));
  EXPECT_EQ(-1, handler_->getRenderCacheUseless("id", "missing", 200));
}

TEST_F(StorageHandlerTest, LockedFileFailsAtOnceWithBusy) {
  ASSERT_TRUE(handler_->createBlobTable("c", "id", "data", "st", nullptr, false));
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path().c_str(), &other, SQLITE_OPEN_READWRITE, "veld"));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive transaction", nullptr, nullptr, nullptr));
  int rc = -1;
  EXPECT_FALSE(handler_->addBlobDataForKey(bytes("v"), 1, "id", "data", "c", &rc));
  EXPECT_EQ(SQLITE_BUSY, rc);
  sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(handler_->addBlobDataForKey(bytes("v"), 1, "id", "data", "c", &rc));
}

TEST_F(StorageHandlerTest, FailedCommitIsRolledBackAndTheConnectionStaysUsable) {
  int rc = -1;
  ASSERT_TRUE(db()->execUpdate("PRAGMA foreign_keys = ON", &rc));
  exec("create table parent(id INTEGER PRIMARY KEY)");
  exec("create table child(id INTEGER PRIMARY KEY, p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  // The statement succeeds; the deferred check makes the commit fail.
  EXPECT_FALSE(handler_->execSql("insert into child values(1, 99)", &rc));
  // The low byte is the primary code: a foreign key failure can come as the extended code 787, and
  // 787 & 0xff is 19, SQLITE_CONSTRAINT.
  EXPECT_EQ(SQLITE_CONSTRAINT, rc & 0xff);
  // SQLite keeps the transaction open when a commit fails on a deferred foreign key, so it takes
  // an explicit rollback to get back to autocommit. Nonzero means that no transaction is left
  // open.
  EXPECT_NE(0, sqlite3_get_autocommit(db()->handle()));
  EXPECT_EQ(0, handler_->getCount("id", "child", "", nullptr));
  exec("insert into parent values(99)");
  exec("insert into child values(1, 99)");
  EXPECT_EQ(1, handler_->getCount("id", "child", "", nullptr));
}

// For "road|extra" the bar is at 4: the first part has 4 bytes, the second 10 - 4 - 1 = 5. Without
// a bar out stays as it was, and an empty part is left out of it. The parts are malloc copies
// because the test gives the road tile back with free.
void roadTileDecoder(const char* bytes, uint32_t length, BinaryDataMap* out) {
  // Splits "<a>|<b>": the first part is the road tile, the second an extra.
  const char* bar = static_cast<const char*>(memchr(bytes, '|', length));
  if (bar == nullptr) return;
  auto put = [out](const char* name, const char* from, size_t n) {
    if (n == 0) return;
    char* copy = static_cast<char*>(malloc(n));
    memcpy(copy, from, n);
    BinaryDataBuffer b;
    b.setData(copy, static_cast<int>(n));
    (*out)[name] = b;
  };
  put(kRoadTilePartName, bytes, static_cast<size_t>(bar - bytes));
  put("Extra", bar + 1, length - static_cast<size_t>(bar - bytes) - 1);
}

TEST_F(StorageHandlerTest, BlobReadsCutAtTheEndAndDecodeTheRoadTile) {
  ASSERT_TRUE(handler_->createBlobTable("b", "id", "data", "st", nullptr, false));
  std::string hundred(100, '\0');
  for (int i = 0; i < 100; ++i) hundred[static_cast<size_t>(i)] = static_cast<char>(i);
  ASSERT_TRUE(handler_->updateBlobDataForKey(bytes(hundred), 1, "id", "data", "b", nullptr));
  ASSERT_TRUE(handler_->updateBlobDataForKey(bytes("road|extra"), 2, "id", "data", "b", nullptr));
  ASSERT_TRUE(handler_->updateBlobDataForKey(bytes("no-bar"), 3, "id", "data", "b", nullptr));
  int rc = -1;
  sqlite3_blob* blob = handler_->openBlob(1, "data", "b", false, &rc);
  ASSERT_NE(nullptr, blob);
  // Both a length of -1 and one past the end read to the end: from offset 10 of 100 bytes that
  // leaves 90. Byte i holds the value i, so the first byte read proves the offset.
  for (int length : {-1, 200}) {
    BinaryDataBuffer read = handler_->readBlob(blob, 10, length, nullptr, &rc);
    ASSERT_EQ(90u, read.getLength());
    EXPECT_EQ(10, read.getData()[0]);
    free(read.getData());
  }
  char into[100];
  EXPECT_EQ(95, handler_->readBlobInto(blob, 5, -1, into));
  EXPECT_EQ(99, into[94]);

  blob = handler_->openBlob(2, "data", "b", false, &rc);
  BinaryDataBuffer road = handler_->readBlob(blob, 0, -1, roadTileDecoder, &rc);
  EXPECT_EQ("road", std::string(road.getData(), road.getLength()));
  free(road.getData());
  blob = handler_->openBlob(3, "data", "b", false, &rc);
  EXPECT_TRUE(handler_->readBlob(blob, 0, -1, roadTileDecoder, &rc).empty());
}

// The existence question comes before and after each creation: an answer remembered from the first
// time would be out of date by the second.
TEST_F(StorageHandlerTest, TableCreationRepeatsAndRefreshesTheExistenceAnswer) {
  EXPECT_FALSE(handler_->tableExists("m", "a", nullptr));
  int rc = -1;
  EXPECT_TRUE(handler_->createMultiBlobTable("m", "id", {"a", "b"}, "n", &rc));
  EXPECT_TRUE(handler_->tableExists("m", "a", nullptr));
  EXPECT_TRUE(handler_->tableExists("m", "n", nullptr));
  EXPECT_TRUE(handler_->createMultiBlobTable("m", "id", {"a", "b"}, "n", &rc));
  EXPECT_FALSE(handler_->createMultiBlobTable("m", "id", {}, "n", &rc));
  EXPECT_FALSE(handler_->tableExists("t", "data", nullptr));
  EXPECT_TRUE(handler_->createBlobTable("t", "id", "data", "st", &rc, false));
  EXPECT_TRUE(handler_->createBlobTable("t", "id", "data", "st", &rc, false));
  EXPECT_TRUE(handler_->tableExists("t", "data", nullptr));
}

TEST_F(StorageHandlerTest, FileSizeFigureNeverGoesNegative) {
  handler_->addFileSize(300);
  handler_->addFileSize(-500);
  EXPECT_EQ(0, handler_->getFileSize());
  exec("create table z(a BLOB)");
  handler_->refreshFileSize();
  EXPECT_GT(handler_->getFileSize(), 0);
  EXPECT_EQ(handler_->getFileSize(), static_cast<int>(qtk::FileSize(path().c_str())));
}

struct ReleaseRecorder : IDataStorageHandlerListener {
  void onStorageHandlerReleased(IDataStorageHandler* handler) override { released.push_back(handler); }
  std::vector<IDataStorageHandler*> released;
};

// close(false) tells the listener but keeps the connection; close(true) tells it again and closes,
// hence two entries. The open with a null path goes back to the path the handler had.
TEST_F(StorageHandlerTest, CloseKeepsTheHandlerReusableAndTellsTheListener) {
  ReleaseRecorder listener;
  EXPECT_TRUE(handler_->setListener(&listener));
  handler_->close(false);
  EXPECT_TRUE(handler_->isOpen());
  handler_->close(true);
  EXPECT_FALSE(handler_->isOpen());
  EXPECT_EQ(2u, listener.released.size());
  EXPECT_TRUE(handler_->open(nullptr, false));
  EXPECT_EQ(path(), handler_->database()->getPath());
  // Another path switches the connection.
  const std::string other = dir_ / "other.kpz";
  EXPECT_TRUE(handler_->open(other.c_str(), false));
  EXPECT_EQ(other, handler_->getPath());
  EXPECT_TRUE(qtk::Path(other).Exists());
}

// rc starts at -7 and must still hold it at the end: without a database the calls given &rc leave
// it alone, so a caller has to go by the return value, which is false, null, 0 or -1 depending on
// the method.
TEST(StorageHandlerWithoutDatabaseTest, EveryOperationFailsWithoutTouchingAnything) {
  TempDir dir;
  SqliteStorageHandler handler((dir / "never.kpz").c_str(), kFDHandlerModeCloseNow);
  EXPECT_EQ(kFDHandlerModeCloseNow, handler.getMode());
  BinaryDataBuffer data;
  std::vector<int64_t> keys;
  int rc = -7;
  EXPECT_FALSE(handler.isOpen());
  EXPECT_FALSE(handler.execSql("select 1", &rc));
  EXPECT_FALSE(handler.addBlobDataForKey(data, 1, "id", "data", "t", &rc));
  EXPECT_FALSE(handler.removeOldItemForCount("id", "st", "t", 3, &keys));
  EXPECT_EQ(0, handler.removeOldItemForCountARC("id", "t", 0, 3, &keys));
  EXPECT_EQ(-1, handler.getCount("id", "t", "", &rc));
  EXPECT_EQ(-1, handler.getRenderCacheUseless("id", "t", 0));
  EXPECT_EQ(nullptr, handler.getIntList("", "", "t"));
  EXPECT_EQ(nullptr, handler.openBlob(1, "data", "t", false, &rc));
  EXPECT_TRUE(handler.readBlob(nullptr, 0, -1, nullptr, &rc).empty());
  EXPECT_FALSE(handler.vacuumTable());
  EXPECT_FALSE(handler.setDBMaxMemCache(1048576));
  EXPECT_EQ(-7, rc);
  EXPECT_FALSE(qtk::Path(dir / "never.kpz").Exists());
}

}  // namespace
