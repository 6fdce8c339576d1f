/*
 * Checks which rows end up in the access statistics when a database is read and changed through
 * RecordableDatabase. The fixture seeds a file, then opens it behind the wrapper together with an
 * AccessRecorder. Accesses wait in the executor's queue, so a test acts on db_ first and then
 * calls stored(), which drains the queue, flushes the recorder and reads the statistics back.
 * Entries add up within a test until a deletion removes them.
 */
#include "storage/containers/recordable_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "storage/containers/access_recorder.h"
#include "storage/tests/manual_task_target.h"

namespace orvo_app {
namespace db_container {
namespace {

struct Access {
  std::string table;
  int64_t rowId;
  // Lets EXPECT_EQ compare whole vectors of accesses, in which the order counts.
  bool operator==(const Access& o) const { return table == o.table && rowId == o.rowId; }
};

class RecordableDatabaseTest : public ::testing::Test {
 protected:
  RecordableDatabaseTest() : dir_("recordable-db") {
    // Rows made before the wrapper exists carry no access record.
    NdsSqliteSource seed(1, dir_.file("d.db"), "d.db");
    EXPECT_TRUE(
        seed.executeSql("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, data BLOB);"
                        "INSERT INTO t VALUES (1, 'a', zeroblob(4)); INSERT INTO t VALUES (2, NULL, NULL);"
                        "INSERT INTO t VALUES (3, 'c', NULL)"));
    // The last argument gives 500 on every call, so nothing derived from it varies between runs.
    // The recorder is shared with the wrapper and stays alive for stored() whatever becomes of
    // db_.
    recorder_ = std::make_shared<AccessRecorder>(nullptr, dir_.path(), &executor_, [] { return int64_t{500}; });
    db_ = std::make_unique<RecordableDatabase>(std::make_unique<NdsSqliteSource>(1, dir_.file("d.db"), "d.db"), "d.db",
                                               recorder_, std::make_shared<std::recursive_mutex>());
  }

  // The access table after every queued record was written.
  std::vector<Access> stored() {
    // Has to come before the flush, which would otherwise miss the records still waiting in the
    // queue.
    executor_.runAll();
    recorder_->flush();
    std::vector<Access> rows;
    IDatabase* stats = recorder_->statisticsDatabase();
    // The table is named after the database, with "d.db" turned into d_db. Sorting makes the
    // result independent of the order in which accesses were written.
    IDatabase::ICursor* cursor =
        stats->query("SELECT table_name, data_row_id FROM \"d_db\" ORDER BY table_name, data_row_id", {});
    // A query that cannot be prepared gives null, as it would while the table does not exist; that
    // reads as no accesses.
    if (cursor == nullptr) return rows;
    while (cursor->moveToNext()) {
      Access a{"", 0};
      cursor->getValue(0).asString(&a.table);
      cursor->getValue(1).asInt64(&a.rowId);
      rows.push_back(a);
    }
    stats->finalizeCursor(cursor);
    return rows;
  }

  // The order of these members matters. They are destroyed from the last to the first: the
  // wrapper, the recorder, the executor it points to, and the directory at the end.
  qtk_test::TempDir dir_;
  ManualTaskTarget executor_;
  std::shared_ptr<AccessRecorder> recorder_;
  std::unique_ptr<RecordableDatabase> db_;
};

TEST_F(RecordableDatabaseTest, ANonNullReadRecordsTheRowANullReadDoesNot) {
  IDatabase::ICursor* cursor = db_->query("SELECT * FROM t ORDER BY id", {});
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(cursor->moveToNext());
  EXPECT_EQ(cursor->getValue(1).kind(), ElementaryAny::kString);  // row 1: 'a'
  ASSERT_TRUE(cursor->moveToNext());
  EXPECT_EQ(cursor->getValue(1).kind(), ElementaryAny::kNull);  // row 2: NULL
  EXPECT_EQ(cursor->getValue(9).kind(), ElementaryAny::kNull);  // no such column
  EXPECT_EQ(cursor->getCount(), 3);                             // counting reads nothing
  db_->finalizeCursor(cursor);
  EXPECT_EQ(db_->source()->openCursorCount(), 0u);
  // Reading a value is what counts, not moving the cursor: row 2 was visited but gave NULL, and
  // row 3 was only counted.
  EXPECT_EQ(stored(), (std::vector<Access>{{"t", 1}}));
}

TEST_F(RecordableDatabaseTest, ChangesQueueAccessesAndDeletionsQueueRemovals) {
  // A value without a table records nothing; a key left out of the result
  // records the row as -1.
  IDatabase::ICursor* counted = db_->query("SELECT COUNT(*) FROM t", {});
  ASSERT_TRUE(counted->moveToNext());
  EXPECT_EQ(counted->getValue(0).kind(), ElementaryAny::kInt64);
  db_->finalizeCursor(counted);
  IDatabase::ICursor* keyless = db_->query("SELECT v FROM t WHERE id=1", {});
  ASSERT_TRUE(keyless->moveToNext());
  keyless->getValue(0);
  db_->finalizeCursor(keyless);
  ASSERT_EQ(stored(), (std::vector<Access>{{"t", -1}}));
  // The condition matches no row, so this removes nothing from the statistics. The entry for row
  // -1 is taken out by the explicit recordDelete that follows.
  db_->executeSql("DELETE FROM t WHERE 0");
  recorder_->recordDelete("d.db", "t", -1);

  IDatabase::ICursor* cursor = db_->query("SELECT v, id FROM t WHERE id IN (1, 3)", {});
  while (cursor->moveToNext()) cursor->getValue(0);
  db_->finalizeCursor(cursor);
  ASSERT_EQ(stored(), (std::vector<Access>{{"t", 1}, {"t", 3}}));

  EXPECT_EQ(db_->insert("t", ConflictAlgorithm::kNone, {{"id", Int64Value(7)}}), 1);
  EXPECT_EQ(db_->update("t", ConflictAlgorithm::kNone, {{"v", Int64Value(0)}}, "id=?", {Int64Value(2)}), 1);
  EXPECT_EQ(db_->del("t", "id=?", {Int64Value(1)}), 1);
  // Starting from rows 1 and 3, the insert adds 7, the update adds 2 and the deletion takes 1
  // away.
  EXPECT_EQ(stored(), (std::vector<Access>{{"t", 2}, {"t", 3}, {"t", 7}}));
}

TEST_F(RecordableDatabaseTest, BlobTransfersRecordTheRowEvenWhenTheyFail) {
  IDatabase::IBlob* blob = db_->openBlob("t", "data", 1, BlobType::kReadWrite);
  ASSERT_NE(blob, nullptr);
  char buffer[4] = {};
  EXPECT_EQ(blob->read(0, 4, buffer), 4);
  EXPECT_EQ(blob->getSize(), 4);
  db_->closeBlob(blob);
  EXPECT_EQ(db_->openBlob("t", "data", 42, BlobType::kReadOnly), nullptr);
  // The failed opening of row 42 left no entry; row 1 comes from the read.
  ASSERT_EQ(stored(), (std::vector<Access>{{"t", 1}}));
  blob = db_->openBlob("t", "data", 1, BlobType::kReadOnly);
  ASSERT_NE(blob, nullptr);
  db_->executeSql("DELETE FROM t WHERE id=1");  // the blob expires, the record goes
  ASSERT_EQ(stored(), (std::vector<Access>{}));
  // Nothing is written, as the handle is read-only and its row is gone, yet the attempt alone
  // records row 1 again.
  EXPECT_EQ(blob->write(0, 1, "x"), 0);
  db_->closeBlob(blob);
  EXPECT_EQ(stored(), (std::vector<Access>{{"t", 1}}));
}

TEST_F(RecordableDatabaseTest, ForwardsAndGivesBackWhatItHandedOut) {
  EXPECT_TRUE(db_->isOpen());
  // The short name given to the source, not the place of the file on disk.
  EXPECT_EQ(db_->getPath(), "d.db");
  EXPECT_EQ(db_->getModule(), 1);
  EXPECT_EQ(db_->getReserved(), 0);
  db_->beginTransaction(TransactionType::kImmediate);
  EXPECT_TRUE(db_->inTransaction());
  db_->rollbackTransaction();
  EXPECT_FALSE(db_->inTransaction());
  EXPECT_EQ(db_->query("SELECT * FROM missing", {}), nullptr);  // registers nothing
  EXPECT_EQ(db_->source()->openCursorCount(), 0u);

  // Left open: the wrapper gives them back when it goes, and the file is
  // free afterwards.
  IDatabase::ICursor* cursor = db_->query("SELECT * FROM t", {});
  ASSERT_TRUE(cursor->moveToNext());
  ASSERT_NE(db_->openBlob("t", "data", 1, BlobType::kReadOnly), nullptr);
  EXPECT_EQ(db_->source()->openCursorCount(), 1u);
  EXPECT_EQ(db_->source()->openBlobCount(), 1u);
  db_.reset();
  sqlite3* writer = nullptr;
  // SQLite grants the exclusive lock below only when no other connection still holds one, so a
  // cursor left unfinished would make it fail.
  ASSERT_EQ(sqlite3_open_v2(dir_.file("d.db").c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; DELETE FROM t; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(writer);
}

TEST_F(RecordableDatabaseTest, GivingACursorBackTwiceStopsTheProcess) {
  IDatabase::ICursor* cursor = db_->query("SELECT * FROM t", {});
  ASSERT_NE(cursor, nullptr);
  db_->finalizeCursor(cursor);
  // The death test runs the call in a child process, so db_ is still intact here for the teardown.
  EXPECT_DEATH(db_->finalizeCursor(cursor), "");
}

}  // namespace
}  // namespace db_container
}  // namespace orvo_app
