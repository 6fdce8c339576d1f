#include "storage/containers/access_recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "storage/containers/sqlite_source.h"
#include "storage/tests/manual_task_target.h"

namespace orvo_app {
namespace db_container {
namespace {

struct Row {
  std::string table;
  int64_t rowId;
  int64_t time;
  bool operator==(const Row& o) const { return table == o.table && rowId == o.rowId && time == o.time; }
};

class AccessRecorderTest : public ::testing::Test {
 protected:
  AccessRecorderTest() : dir_("access-recorder") { make(); }

  void make() {
    recorder_ = std::make_unique<AccessRecorder>(nullptr, dir_.path(), &executor_, [this] { return now_; });
  }

  // The rows of a database's access table, sorted, read through a second
  // connection to the statistics file.
  std::vector<Row> stored(const std::string& dbPath) {
    VornSqliteSource stats(kStatisticsModule, dir_.file(kStatisticsDatabase), "check", kStatisticsDatabase);
    const std::string sql = "SELECT table_name, data_row_id, access_time FROM " +
                            quoteSqlIdentifier(AccessRecorder::accessTableName(dbPath)) +
                            " ORDER BY table_name, data_row_id";
    std::vector<Row> rows;
    IDatabase::ICursor* cursor = stats.query(sql.c_str(), {});
    if (cursor == nullptr) return rows;
    while (cursor->moveToNext()) {
      Row row{"", 0, 0};
      EXPECT_TRUE(cursor->getValue(0).asString(&row.table));
      EXPECT_TRUE(cursor->getValue(1).asInt64(&row.rowId));
      EXPECT_TRUE(cursor->getValue(2).asInt64(&row.time));
      rows.push_back(row);
    }
    stats.finalizeCursor(cursor);
    return rows;
  }

  qtk_test::TempDir dir_;
  ManualTaskTarget executor_;
  int64_t now_ = 1000;
  std::unique_ptr<AccessRecorder> recorder_;
};

TEST(AccessRecorderNameTest, PathCharactersBecomeUnderscores) {
  const std::pair<const char*, const char*> cases[] = {
      {"databases/poi.db", "databases_poi_db"},
      {"a b-c.d/e", "a_b_c_d_e"},
      {"x+y\"z", "x+y\"z"},  // other characters stay; statements quote the name
  };
  for (const auto& c : cases) EXPECT_EQ(AccessRecorder::accessTableName(c.first), c.second) << c.first;
}

TEST_F(AccessRecorderTest, FlushesOnTheRecordAfterTenThousandPending) {
  recorder_->ensureAccessTable("databases/poi.db");
  for (int64_t row = 1; row <= kAccessFlushPending; ++row) recorder_->recordAccess("databases/poi.db", "t", row);
  executor_.runAll();
  EXPECT_EQ(recorder_->pendingCount(), kAccessFlushPending);
  EXPECT_TRUE(stored("databases/poi.db").empty());
  recorder_->recordAccess("databases/poi.db", "t", kAccessFlushPending + 1);
  executor_.runAll();
  EXPECT_EQ(recorder_->pendingCount(), 0);
  EXPECT_EQ(stored("databases/poi.db").size(), static_cast<size_t>(kAccessFlushPending + 1));
}

TEST_F(AccessRecorderTest, FlushesOnTheRecordAfterTheInterval) {
  recorder_->ensureAccessTable("d.db");
  recorder_->recordAccess("d.db", "t", 1);
  executor_.runAll();
  EXPECT_TRUE(stored("d.db").empty());
  now_ += kAccessFlushIntervalMs;  // not yet: the comparison is strict
  recorder_->recordAccess("d.db", "t", 2);
  executor_.runAll();
  EXPECT_TRUE(stored("d.db").empty());
  now_ += 1;
  recorder_->recordAccess("d.db", "t", 3);
  executor_.runAll();
  EXPECT_EQ(stored("d.db").size(), 3u);
}

TEST_F(AccessRecorderTest, AccessesAndDeletionsInOneBatch) {
  recorder_->ensureAccessTable("d.db");
  recorder_->ensureAccessTable("d.db");  // the second finds the table
  recorder_->recordAccess("d.db", "t1", 7);
  recorder_->recordAccess("d.db", "t2", 7);
  recorder_->recordAccess("d.db", "t1", 8);
  recorder_->flushAsync();
  executor_.runAll();
  ASSERT_EQ(stored("d.db"), (std::vector<Row>{{"t1", 7, 1000}, {"t1", 8, 1000}, {"t2", 7, 1000}}));

  now_ = 2000;
  recorder_->recordAccess("d.db", "t1", 8);  // a later use replaces the time
  recorder_->recordDelete("d.db", "t1", 7);  // only (t1, 7), not (t2, 7)
  // Access then delete of one row: only the deletion stays pending.
  recorder_->recordAccess("d.db", "t1", 9);
  recorder_->recordDelete("d.db", "t1", 9);
  // Delete then access: both pending; the flush writes, then deletes.
  recorder_->recordDelete("d.db", "t2", 10);
  recorder_->recordAccess("d.db", "t2", 10);
  executor_.runAll();
  // (t1,8), (t1,7) deleted, (t1,9) deleted only, (t2,10) deleted and used.
  EXPECT_EQ(recorder_->pendingCount(), 5);
  recorder_->flushAsync();
  executor_.runAll();
  EXPECT_EQ(stored("d.db"), (std::vector<Row>{{"t1", 8, 2000}, {"t2", 7, 1000}}));
}

TEST_F(AccessRecorderTest, PathsThatAreNoPlainIdentifierStillWork) {
  // A leading digit, a plus sign and a quote would break an unquoted name.
  for (const char* path : {"9lives.db", "a+b.db", "q\"uote.db"}) {
    recorder_->ensureAccessTable(path);
    recorder_->recordAccess(path, "t", 1);
  }
  recorder_->flushAsync();
  executor_.runAll();
  for (const char* path : {"9lives.db", "a+b.db", "q\"uote.db"}) {
    EXPECT_EQ(stored(path), (std::vector<Row>{{"t", 1, 1000}})) << path;
  }
}

TEST_F(AccessRecorderTest, DestructionFlushesAndLeavesQueuedMessagesInert) {
  recorder_->ensureAccessTable("d.db");
  recorder_->recordAccess("d.db", "t", 1);
  executor_.runAll();
  recorder_->recordAccess("d.db", "t", 2);  // still queued when the recorder goes
  recorder_.reset();
  EXPECT_EQ(executor_.runAll(), 1);  // runs and does nothing
  EXPECT_EQ(stored("d.db"), (std::vector<Row>{{"t", 1, 1000}}));
}

}  // namespace
}  // namespace db_container
}  // namespace orvo_app
