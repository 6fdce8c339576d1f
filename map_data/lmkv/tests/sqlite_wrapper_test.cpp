/*
 * Runs the SQLite wrapper against real files in temporary directories and checks the codes it
 * returns, what it stores and what it logs. The fixture gives each of its tests an open database
 * with one table, and a second connection reads the file from outside, where it sees committed
 * rows only. The two plain tests build their own wrapper, one to capture log lines and one to open
 * unusable paths.
 */
#include "map_data/lmkv/sqlite_wrapper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "map_data/lmkv/tests/lmkv_test_support.h"
#include "qtk/host_hooks.h"

namespace lmkv {
namespace {

using lmkv_test::Peek;
using lmkv_test::TempDir;

class SQLiteWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_ / "w.db";
    db_ = std::make_unique<SQLiteWrapper>(path_);
    ASSERT_TRUE(db_->open());
    // INTEGER PRIMARY KEY makes key the rowid, which is why the blob test can address its rows as
    // 5 and 9. The BLOB column converts nothing on insert.
    ASSERT_EQ(SQLITE_DONE, db_->executeUpdate("CREATE TABLE \"t\" (\"key\" INTEGER PRIMARY KEY, \"data\" BLOB)"));
  }

  // The blob is passed uncopied; that holds because bytes outlives the executeUpdate call that
  // binds and steps it.
  int insert(int64_t row, const std::string& bytes) {
    SQLiteValuePool values;
    values.push_back(SQLiteValue::int64(row));
    values.push_back(SQLiteValue::blob(bytes.data(), bytes.size(), false));
    return db_->executeUpdate("INSERT INTO \"t\" VALUES (?,?)", values);
  }

  // Members are destroyed in reverse order, so the wrapper goes before the directory that holds
  // its file.
  TempDir dir_;
  std::string path_;
  std::unique_ptr<SQLiteWrapper> db_;
};

TEST_F(SQLiteWrapperTest, ValuesBindByPositionAndTooFewRunNothing) {
  EXPECT_EQ(SQLITE_DONE, insert(1, "one"));
  // More values than parameters: the first ones are bound.
  SQLiteValuePool extra;
  extra.push_back(SQLiteValue::int32(2));
  extra.push_back(SQLiteValue::text("two"));
  extra.push_back(SQLiteValue::real(9.5));
  EXPECT_EQ(SQLITE_DONE, db_->executeUpdate("INSERT INTO \"t\" VALUES (?,?)", extra));
  // Too few values: refused before anything runs, never bound from garbage.
  SQLiteValuePool few;
  few.push_back(SQLiteValue::int64(3));
  EXPECT_EQ(SQLITE_RANGE, db_->executeUpdate("INSERT INTO \"t\" VALUES (?,?)", few));
  // A copied blob outlives the caller's bytes.
  SQLiteValuePool copied;
  copied.push_back(SQLiteValue::int64(4));
  {
    std::string temp = "copied";
    copied.push_back(SQLiteValue::blob(temp.data(), temp.size(), true));
    // Overwriting the six bytes, and then leaving the scope, would spoil row 4 if the value kept
    // only a pointer.
    temp.assign("XXXXXX");
  }
  EXPECT_EQ(SQLITE_DONE, db_->executeUpdate("INSERT INTO \"t\" VALUES (?,?)", copied));

  Peek peek(path_);
  ASSERT_TRUE(peek.ok());
  EXPECT_EQ(3, peek.scalar("SELECT count(*) FROM t"));
  EXPECT_EQ(0, peek.scalar("SELECT count(*) FROM t WHERE key = 3"));
  EXPECT_EQ(1, peek.scalar("SELECT count(*) FROM t WHERE key = 2 AND data = 'two'"));
  // SQLite never treats a blob as equal to a text, so this row needs the cast while row 2, stored
  // as text, compares directly.
  EXPECT_EQ(1, peek.scalar("SELECT count(*) FROM t WHERE key = 4 AND data = CAST('copied' AS BLOB)"));
}

TEST_F(SQLiteWrapperTest, ErrorsComeBackAsCodes) {
  EXPECT_EQ(SQLITE_ERROR, db_->executeUpdate("INSERT INTO \"missing\" VALUES (1)"));
  EXPECT_EQ(SQLITE_DONE, insert(5, "x"));
  // The mask reduces an extended code to its primary one: 1555 (0x613), a primary key violation,
  // becomes 19, SQLITE_CONSTRAINT.
  EXPECT_EQ(SQLITE_CONSTRAINT, insert(5, "y") & 0xff);
  // A blob beyond what one value can hold is refused at binding.
  SQLiteValuePool huge;
  huge.push_back(SQLiteValue::int64(6));
  // Only the stated size is huge, one past INT32_MAX, so the refusal has to come before anything
  // reads through the pointer. The cast precedes the addition, which would overflow in int.
  huge.push_back(SQLiteValue::blob("x", static_cast<size_t>(INT32_MAX) + 1, false));
  EXPECT_EQ(SQLITE_TOOBIG, db_->executeUpdate("INSERT INTO \"t\" VALUES (?,?)", huge));
  // A SELECT steps once and reports its row.
  EXPECT_EQ(SQLITE_ROW, db_->executeUpdate("SELECT * FROM \"t\""));

  db_->close();
  EXPECT_FALSE(db_->isOpen());
  EXPECT_EQ(SQLITE_NOTADB, db_->executeUpdate("SELECT 1"));
  EXPECT_EQ(SQLITE_NOTADB, db_->beginTransaction());
}

TEST_F(SQLiteWrapperTest, BlobHandleIsRepointedAndDroppedOnAMissingRow) {
  ASSERT_EQ(SQLITE_DONE, insert(5, "five!"));
  ASSERT_EQ(SQLITE_DONE, insert(9, "nine"));
  sqlite3_blob* blob = nullptr;
  int rc = -1;
  ASSERT_TRUE(db_->openBlob("t", "data", 5, kBlobRead, &blob, &rc));
  EXPECT_EQ(SQLITE_OK, rc);
  sqlite3_blob* first = blob;
  char out[8] = {};
  ASSERT_TRUE(db_->readBlob(blob, out, 5, &rc));
  EXPECT_EQ(std::string("five!"), std::string(out, 5));
  EXPECT_EQ(5, db_->blobBytes(blob));

  ASSERT_TRUE(db_->openBlob("t", "data", 9, kBlobRead, &blob, &rc));
  EXPECT_EQ(first, blob);  // the same handle, re-pointed
  EXPECT_EQ(4, db_->blobBytes(blob));
  ASSERT_TRUE(db_->readBlob(blob, out, 4, &rc));
  // The buffer still holds the fifth byte of the earlier read, so it now contains nine! and only
  // four bytes are compared.
  EXPECT_EQ(std::string("nine"), std::string(out, 4));
  // Reading past the end fails with the engine's code.
  EXPECT_FALSE(db_->readBlob(blob, out, 6, &rc));
  EXPECT_EQ(SQLITE_ERROR, rc);

  // The failed move ends the handle and nulls the pointer, so first must not be used from here on.
  EXPECT_FALSE(db_->openBlob("t", "data", 77, kBlobRead, &blob, &rc));
  EXPECT_EQ(nullptr, blob);
  EXPECT_NE(SQLITE_OK, rc);
  // The next open starts a fresh handle.
  ASSERT_TRUE(db_->openBlob("t", "data", 5, kBlobRead, &blob, &rc));
  EXPECT_TRUE(db_->closeBlob(blob));
  EXPECT_FALSE(db_->closeBlob(nullptr));
  EXPECT_FALSE(db_->readBlob(nullptr, out, 1, &rc));
}

TEST_F(SQLiteWrapperTest, TransactionsCommitAndRollBack) {
  ASSERT_EQ(SQLITE_DONE, db_->beginTransaction());
  ASSERT_EQ(SQLITE_DONE, insert(1, "a"));
  ASSERT_EQ(SQLITE_DONE, db_->endTransaction());
  ASSERT_EQ(SQLITE_DONE, db_->beginTransaction());
  ASSERT_EQ(SQLITE_DONE, insert(2, "b"));
  ASSERT_EQ(SQLITE_DONE, db_->rollbackTransaction());
  // Outside a transaction a rollback has nothing to do.
  EXPECT_EQ(SQLITE_OK, db_->rollbackTransaction());
  Peek peek(path_);
  EXPECT_EQ(1, peek.scalar("SELECT count(*) FROM t"));
}

// Keeps the lines of the engine logger and of the application log sink.
class LogCapture : public qtk::IHostLogger, public qtk::IHostLogSink {
 public:
  LogCapture() {
    hooks_.SetLogger(this);
    hooks_.SetLogSink(this);
    qtk::HostHooks::Install(&hooks_);
  }
  // Install received the address of hooks_, so it has to be cleared before that member is
  // destroyed.
  ~LogCapture() override { qtk::HostHooks::Install(nullptr); }

  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    engine.push_back(describe(static_cast<int>(level), module, tag, format, args));
    va_end(args);
  }
  void Log(const char* module, const char* tag, const char*, int, int, int level, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    sink.push_back(describe(level, module, tag, format, args));
    va_end(args);
  }

  std::vector<std::string> engine;
  std::vector<std::string> sink;

 private:
  // Consumes args, so the caller may only call va_end afterwards. Level 4, module m, tag t and the
  // format n=%d with 7 give "4 m/t n=7"; text past 511 characters is cut.
  static std::string describe(int level, const char* module, const char* tag, const char* format, va_list args) {
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    return std::to_string(level) + " " + module + "/" + tag + " " + text;
  }
  qtk::HostHooks hooks_;
};

TEST(SQLiteWrapperLogTest, FailuresGoToTheDataLogAndTheApplicationSink) {
  TempDir dir;
  LogCapture log;
  SQLiteWrapper db(dir / "x.db");
  ASSERT_TRUE(db.open());
  EXPECT_EQ(SQLITE_ERROR, db.executeUpdate("SELEC nonsense"));
  ASSERT_EQ(1u, log.engine.size());
  ASSERT_EQ(1u, log.sink.size());
  // A find result of 0 means the line starts with this prefix; the message after the dash is left
  // open. The 1 is SQLITE_ERROR, and the two logs get different level numbers for the same
  // failure.
  EXPECT_EQ(0u, log.engine[0].find("64 dbl/lmkv executeUpdate prepare 1-")) << log.engine[0];
  EXPECT_EQ(0u, log.sink[0].find("4 dbl/lmkv executeUpdate prepare 1-")) << log.sink[0];
  // A query's row is not a failure.
  EXPECT_EQ(SQLITE_ROW, db.executeUpdate("SELECT 1"));
  EXPECT_EQ(1u, log.engine.size());
}

TEST(SQLiteWrapperOpenTest, NonDatabaseFileAndMissingDirectory) {
  TempDir dir;
  const std::string junk = dir / "junk.db";
  lmkv_test::writeFile(junk, std::string(4096, 'J'));
  SQLiteWrapper db(junk);
  ASSERT_TRUE(db.open());  // SQLite reads the header lazily
  EXPECT_EQ(SQLITE_NOTADB, db.executeUpdate("CREATE TABLE IF NOT EXISTS t (a)"));
  EXPECT_TRUE(isBadFile(SQLITE_NOTADB));
  // An extended code counts as well: its low byte is 11, SQLITE_CORRUPT. The two codes below
  // concern the path or memory, not the file's content.
  EXPECT_TRUE(isBadFile(SQLITE_CORRUPT_VTAB));
  EXPECT_FALSE(isBadFile(SQLITE_CANTOPEN));
  EXPECT_FALSE(isBadFile(SQLITE_NOMEM));

  SQLiteWrapper missing(dir / "no/such/dir/x.db");
  int rc = SQLITE_OK;
  EXPECT_FALSE(missing.open(&rc));
  EXPECT_EQ(SQLITE_CANTOPEN, rc);
  EXPECT_FALSE(missing.isOpen());
}

}  // namespace
}  // namespace lmkv
