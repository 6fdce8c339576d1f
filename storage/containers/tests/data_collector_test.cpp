/*
 * Tests how a database is trimmed by the age of its rows' last use. The scanner picks the oldest
 * access records that the rules allow, the mutator deletes those rows in slices, and the collector
 * joins both on a thread and answers with byte figures. A real SQLite database with 150 rows and
 * hand-written access records serves as data. Rows stand for bytes in proportion to the file size
 * passed in, so limits in bytes and in rows can be checked against each other.
 */
#include "storage/containers/data_collector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "storage/containers/access_recorder.h"
#include "storage/containers/recordable_database.h"
#include "storage/tests/manual_task_target.h"
#include "storage/tests/step_task_target.h"

namespace orvo_app {
namespace db_container {
namespace {

constexpr int64_t kStart = 1000000;  // process start
// Ages in the strategies count back from this time, so a recentTime of kNow - 1121 puts the cut at
// exactly 1121.
constexpr int64_t kNow = 2000000;
constexpr int64_t kRows = 150;
// Given to the scans in place of the real file size. It makes 1000 bytes per row, which keeps the
// conversions whole.
constexpr int64_t kFileSize = 150000;

CollectStrategy NoLimits(uint64_t flags) {
  CollectStrategy s;
  s.flags = flags;
  s.maxSize = s.maxCount = s.expiredTime = s.minSize = s.minCount = s.recentTime = -1;
  return s;
}

// A database "items" of 150 rows whose access records carry the times
// 1001..1150 (row i used at 1000 + i), all before the process start.
class DataCollectorTest : public ::testing::Test {
 protected:
  // The rows are inserted through a plain source that is closed again before the recordable
  // database opens the same file, so the seeding does not pass through the recorder. The access
  // records are then written by hand with known times.
  explicit DataCollectorTest(const std::string& path = "dbs/items.db") : dir_("data-collector"), path_(path) {
    {
      NdsSqliteSource seed(1, dir_.file(path_), path_);
      EXPECT_TRUE(seed.executeSql("CREATE TABLE items (id INTEGER PRIMARY KEY, v INTEGER)"));
      seed.beginTransaction(TransactionType::kDeferred);
      for (int64_t i = 1; i <= kRows; ++i) seed.insert("items", ConflictAlgorithm::kNone, {{"id", Int64Value(i)}});
      seed.commitTransaction();
    }
    recorder_ = std::make_shared<AccessRecorder>(nullptr, dir_.path(), &recorderThread_, [this] { return now_; });
    db_ = std::make_unique<RecordableDatabase>(std::make_unique<NdsSqliteSource>(1, dir_.file(path_), path_), path_,
                                               recorder_, std::make_shared<std::recursive_mutex>());
    // The table is set up by a task on the recorder's thread, which moves only when told to; the
    // inserts below depend on it.
    recorderThread_.runAll();  // the access table exists
    IDatabase* stats = recorder_->statisticsDatabase();
    const std::string table = AccessRecorder::accessTableName(path_);
    stats->beginTransaction(TransactionType::kDeferred);
    for (int64_t i = 1; i <= kRows; ++i) {
      stats->insert(
          table.c_str(), ConflictAlgorithm::kNone,
          {{"table_name", TextValue("items")}, {"data_row_id", Int64Value(i)}, {"access_time", Int64Value(1000 + i)}});
    }
    stats->commitTransaction();
  }

  CacheItem item(const CollectStrategy& strategy, bool cleanable = false) {
    CacheItem it;
    it.path = path_;
    it.containerType = kContainerDatabase;
    it.flags = cleanable ? kCacheItemCleanable : 0;
    it.strategy = strategy;
    return it;
  }

  // Starts from -1, so a query that fails cannot be mistaken for an empty table. The cursor goes
  // back to the database that made it.
  int64_t rowsLeft() {
    IDatabase::ICursor* cursor = db_->query("SELECT COUNT(*) FROM items", {});
    int64_t n = -1;
    if (cursor != nullptr && cursor->moveToNext()) cursor->getValue(0).asInt64(&n);
    if (cursor != nullptr) db_->finalizeCursor(cursor);
    return n;
  }

  ScanResult scan(const CacheItem& it, int64_t fileSize = kFileSize) {
    Scanner scanner(recorder_.get());
    // The first clock gives the process start and the second the current time; the second reads
    // now_, so a test can move it.
    scanner.setClocks([] { return kStart; }, [this] { return now_; });
    return scanner.scanDB(it, fileSize);
  }

  qtk_test::TempDir dir_;
  std::string path_;
  // Declared ahead of the recorder, whose clock reads it through this. The thread target also
  // stands before the recorder and the database after it, so each is destroyed before what it
  // uses.
  int64_t now_ = kNow;
  ManualTaskTarget recorderThread_;
  std::shared_ptr<AccessRecorder> recorder_;
  std::unique_ptr<RecordableDatabase> db_;
};

TEST_F(DataCollectorTest, ScanSelectsTheOldestRecordsTheRulesAllow) {
  CollectStrategy limit = NoLimits(kStrategyLimit);
  limit.maxCount = 100;
  CollectStrategy clean = NoLimits(kStrategyClean);
  clean.maxCount = 100;
  // Rows 1 to 120 were used before 1121 and go. The count of 100 starts the clean but does not end
  // it, otherwise it would stop after 50 rows.
  clean.recentTime = kNow - 1121;  // records used at 1121 or later are recent
  CollectStrategy reserved = limit;
  // The floor equals the number of records, so nothing may go, and the scan then reports a total
  // of 0.
  reserved.minCount = kRows;
  CollectStrategy expire = NoLimits(kStrategyExpire);
  expire.expiredTime = kNow - 1031;  // older than 1031 has expired
  CollectStrategy bySize = NoLimits(kStrategyLimit);
  // 75000 bytes at 1000 per row allow 75 rows to stay.
  bySize.maxSize = kFileSize / 2;
  CollectStrategy both = NoLimits(kStrategyExpire | kStrategyLimit);
  // Expiry takes rows 1 to 30 and leaves 120. That is already under the 140 of the limit rule, so
  // the union has no more than these 30.
  both.expiredTime = kNow - 1031;
  both.maxCount = 140;
  CollectStrategy minSize = limit;
  // 150000 * 120 / 150 is 120000 bytes, or 120 rows. The count limit would take 50 rows, but just
  // 30 can go before this floor is reached.
  minSize.minSize = kFileSize * 120 / kRows;  // protects 120 records
  const struct {
    const char* name;
    CollectStrategy strategy;
    int64_t fileSize;
    int64_t selected;  // the oldest `selected` records, rows 1..selected
    int64_t total;
    int64_t resident;
  } cases[] = {
      {"limit: 150 records, maxCount 100", limit, kFileSize, 50, kRows, 100},
      {"clean: everything before the recent cut", clean, kFileSize, 120, kRows, 30},
      {"minCount at the record count", reserved, kFileSize, 0, 0, kRows},
      {"no flags: no rule", NoLimits(0), kFileSize, 0, 0, kRows},
      {"empty file: nothing scanned", limit, 0, 0, 0, 0},
      {"expiry", expire, kFileSize, 30, kRows, 120},
      {"size limit", bySize, kFileSize, 75, kRows, 75},
      {"expiry and limit: union", both, kFileSize, 30, kRows, 120},
      {"minSize protects records", minSize, kFileSize, 30, kRows, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanResult result = scan(item(c.strategy), c.fileSize);
    EXPECT_EQ(result.size.total, c.total);
    EXPECT_EQ(result.size.resident, c.resident);
    std::vector<int64_t> rows;
    for (const auto& entry : result.records) {
      EXPECT_EQ(entry.first, "items");
      for (const AccessRecorder::DBRecord& r : entry.second) {
        // Each record must carry the time written for its row, which shows that ids and times were
        // not mixed up.
        EXPECT_EQ(r.accessTime, 1000 + r.rowId);
        rows.push_back(r.rowId);
      }
    }
    std::vector<int64_t> expected;
    for (int64_t i = 1; i <= c.selected; ++i) expected.push_back(i);
    // Compared without sorting: the records have to arrive oldest first.
    EXPECT_EQ(rows, expected);
  }
}

TEST_F(DataCollectorTest, SlicesOfFiftyAndAReusedRowStays) {
  CollectStrategy strategy = NoLimits(kStrategyLimit);
  strategy.maxCount = 30;
  const ScanResult result = scan(item(strategy));
  // 150 rows less the 30 that may stay.
  ASSERT_EQ(result.records.at("items").size(), 120u);

  // Row 10 is read again after the scan: its record gets a newer time.
  now_ = kNow + 5;
  IDatabase::ICursor* cursor = db_->query("SELECT * FROM items WHERE id=10", {});
  ASSERT_TRUE(cursor->moveToNext());
  // The value is not needed. Reading it makes the row count as used, and running the recorder's
  // thread afterwards lets that work finish before the removal starts.
  cursor->getValue(0);
  db_->finalizeCursor(cursor);
  recorderThread_.runAll();

  testing::StepTarget slices;
  int calls = 0;
  int64_t removed = -1;
  const MutatorCallback done = [&](int64_t count) {
    ++calls;
    removed = count;
  };
  // The first slice is deleted inside this call and the rest are posted one after another. The
  // sizes are 50, 50 and 19, as row 10 drops out of the 120 selected; the callback comes once,
  // after the last slice.
  Mutator::recursivelyRemoveSliceTask(result.records, 0, db_.get(), recorder_.get(), &slices, done);
  EXPECT_EQ(rowsLeft(), kRows - 50);
  ASSERT_TRUE(slices.runOne());
  EXPECT_EQ(rowsLeft(), kRows - 100);
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(slices.runOne());
  EXPECT_EQ(rowsLeft(), kRows - 119);
  EXPECT_FALSE(slices.runOne());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(removed, 119);
  // Of the 120 selected rows only the one that was read again may be left.
  cursor = db_->query("SELECT id FROM items WHERE id <= 120", {});
  ASSERT_TRUE(cursor->moveToNext());
  int64_t kept = 0;
  cursor->getValue(0).asInt64(&kept);
  EXPECT_EQ(kept, 10);
  EXPECT_FALSE(cursor->moveToNext());
  db_->finalizeCursor(cursor);

  // The deletions removed the access records of the deleted rows.
  recorderThread_.runAll();
  // The removal of access records is queued as well, so the thread is run and the recorder flushed
  // before counting. 31 records remain for the 31 rows still there.
  recorder_->flush();
  const std::string table = AccessRecorder::accessTableName(path_);
  const std::string count = "SELECT COUNT(1) FROM " + quoteSqlIdentifier(table);
  IDatabase::ICursor* records = recorder_->statisticsDatabase()->query(count.c_str(), {});
  ASSERT_TRUE(records->moveToNext());
  int64_t n = 0;
  records->getValue(0).asInt64(&n);
  EXPECT_EQ(n, kRows - 119);
  recorder_->statisticsDatabase()->finalizeCursor(records);
}

TEST_F(DataCollectorTest, TablesWithoutRowsOrKeyAreSkipped) {
  ASSERT_TRUE(
      db_->executeSql("CREATE TABLE nokey (v INTEGER); INSERT INTO nokey VALUES (1); CREATE TABLE empty "
                      "(id INTEGER PRIMARY KEY)"));
  const std::vector<AccessRecorder::DBRecord> one = {{1, 1001}};
  const std::map<std::string, std::vector<AccessRecorder::DBRecord>> records = {
      {"empty", one}, {"missing", one}, {"nokey", one}, {"x\"; DROP TABLE items; --", one}};
  testing::StepTarget slices;
  int64_t removed = -1;
  Mutator::recursivelyRemoveSliceTask(records, 0, db_.get(), recorder_.get(), &slices,
                                      [&](int64_t count) { removed = count; });
  // removed started at -1, so 0 also proves that the callback was called, and within the call
  // itself.
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(rowsLeft(), kRows);
}

TEST_F(DataCollectorTest, RequestsAnswerOnceWithTheEstimate) {
  ManualTaskTarget thread;
  DataCollector collector(recorder_, &thread);
  collector.setClocks([] { return kStart; }, [this] { return now_; });
  CollectStrategy limit = NoLimits(kStrategyLimit);
  limit.maxCount = 100;
  CollectStrategy reserve = NoLimits(kStrategyLimit);
  // Sets a floor and no maximum, so a clean may go down to 20 rows.
  reserve.minCount = 20;

  struct Answer {
    int calls = 0;
    ScanResult::Size size;
  };
  // Makes a callback that counts its calls and keeps the last size. It holds a bare pointer, so
  // the answer must outlive the request.
  auto track = [](Answer* a) {
    return [a](const ScanResult::Size& s) {
      ++a->calls;
      a->size = s;
    };
  };
  Answer calcGc, calcEmpty, calcClean, calcKept, clean, gc;
  collector.calculateGC(item(limit), kFileSize, track(&calcGc));
  collector.calculateGC(item(limit), 0, track(&calcEmpty));
  collector.calculateClean(item(reserve, true), kFileSize, track(&calcClean));
  collector.calculateClean(item(reserve, false), kFileSize, track(&calcKept));
  collector.clean(db_.get(), item(reserve, false), kFileSize, track(&clean));
  // Nothing may be answered before the collector's thread has run.
  EXPECT_EQ(calcGc.calls + calcEmpty.calls + calcClean.calls + calcKept.calls + clean.calls, 0);  // on the thread
  thread.runAll();
  recorderThread_.runAll();
  EXPECT_EQ(rowsLeft(), kRows);  // nothing deleted by estimates or a non-cleanable clean
  const struct {
    const char* name;
    Answer* answer;
    int64_t total;
    int64_t resident;
  } cases[] = {
      {"calculateGC", &calcGc, kFileSize, kFileSize * 100 / kRows},
      {"calculateGC of an empty file", &calcEmpty, 0, 0},
      {"calculateClean, cleanable", &calcClean, kFileSize, kFileSize * 20 / kRows},
      {"calculateClean, not cleanable", &calcKept, kFileSize, kFileSize},
      {"clean, not cleanable", &clean, kFileSize, kFileSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer->calls, 1);
    EXPECT_EQ(c.answer->size.total, c.total);
    EXPECT_EQ(c.answer->size.resident, c.resident);
  }

  collector.gc(db_.get(), item(limit), kFileSize, track(&gc));
  // Runs the scan and also the slices it posts in turn, so the rows are gone when it returns.
  thread.runAll();
  recorderThread_.runAll();
  EXPECT_EQ(gc.calls, 1);
  EXPECT_EQ(gc.size.resident, kFileSize * 100 / kRows);
  EXPECT_EQ(rowsLeft(), 100);

  Answer cleaned;
  // Begins with the 100 rows the gc left and goes down to the floor of 20.
  collector.clean(db_.get(), item(reserve, true), kFileSize, track(&cleaned));
  thread.runAll();
  EXPECT_EQ(cleaned.calls, 1);
  EXPECT_EQ(rowsLeft(), 20);
}

// When the thread refuses tasks, or there is none, the work is done on the caller's thread, so the
// answer is there when the call returns.
TEST_F(DataCollectorTest, WithoutAThreadRequestsAreAnsweredAtOnce) {
  testing::StepTarget refusing;
  refusing.refuse = true;
  DataCollector collector(recorder_, &refusing);
  collector.setClocks([] { return kStart; }, [this] { return now_; });
  CollectStrategy limit = NoLimits(kStrategyLimit);
  // 150 less 40 makes 110 rows, in slices of 50, 50 and 10. The slices cannot be posted either,
  // yet the callback still comes once.
  limit.maxCount = 40;  // 110 rows: three slices, all run here
  int calls = 0;
  collector.gc(db_.get(), item(limit), kFileSize, [&](const ScanResult::Size&) { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rowsLeft(), 40);
  DataCollector none(recorder_, nullptr);
  none.calculateClean(item(limit), kFileSize, [&](const ScanResult::Size&) { ++calls; });
  EXPECT_EQ(calls, 2);
}

// A path whose access table name needs quoting still scans.
class DataCollectorOddPathTest : public DataCollectorTest {
 protected:
  // The path starts its file name with a digit and holds a space and double quotes, all of which
  // reach the access table's name. The base constructor already inserts into that table, so setup
  // depends on the quoting too.
  DataCollectorOddPathTest() : DataCollectorTest("dbs/9 \"odd\".db") {}
};

TEST_F(DataCollectorOddPathTest, AccessTableNameIsQuoted) {
  CollectStrategy limit = NoLimits(kStrategyLimit);
  limit.maxCount = 100;
  const ScanResult result = scan(item(limit));
  EXPECT_EQ(result.size.total, kRows);
  // Same figures as for the plain path: 100 of 150 rows stay.
  EXPECT_EQ(result.size.resident, 100);
}

}  // namespace
}  // namespace db_container
}  // namespace orvo_app
