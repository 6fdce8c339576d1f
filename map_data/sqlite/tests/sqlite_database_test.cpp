/*
 * Runs SqliteDatabase against real store files in a temporary directory and checks return values,
 * result codes and log lines together. Most tests open a new store, build tables through the
 * fixture, then read back through result sets or blob handles. Many result codes start at -1,
 * which is no SQLite code, so a code that was written can be told from one left alone. Read
 * handles are cached by the connection and may move to another row, while a write handle belongs
 * to its taker; the blob tests rest on that difference. The last test covers identifier quoting
 * and needs no database.
 */
#include "map_data/sqlite/sqlite_database.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/sqlite/sql_text.h"
#include "map_data/sqlite/tests/store_test_support.h"

namespace {

using store_test::LogCapture;
using store_test::TempDir;

class SqliteDatabaseTest : public ::testing::Test {
 protected:
  std::string dbPath() const { return dir_ / "store.kpz"; }
  // A failed ASSERT in a helper returns from the helper, not from the test: the body runs on with
  // a closed connection, so later failures in the same test may just follow from this one.
  void openFresh() { ASSERT_TRUE(db_.openPath(dbPath().c_str(), false)); }
  void exec(const char* sql) {
    int rc = -1;
    ASSERT_TRUE(db_.execUpdate(sql, &rc)) << sql << " rc " << rc;
  }
  // A table "t" with a blob of `size` bytes (byte i = i % 251) per row id.
  void makeBlobRows(std::initializer_list<int64_t> rows, int size) {
    exec("create table t(id INTEGER PRIMARY KEY, b BLOB)");
    std::vector<char> bytes(static_cast<size_t>(size));
    // The pattern restarts after 250 (byte 251 would be 0 again). The sizes used below stop at
    // 100, so there byte i is simply i, and a read from a wrong offset shows in its first byte.
    for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i % 251);
    for (int64_t row : rows) {
      SqliteValue id;
      id.setInt64(row);
      SqliteValue blob;
      blob.setBlob(bytes.data(), size, false, false);
      int rc = -1;
      ASSERT_TRUE(db_.execUpdate("insert into t(id, b) values(?, ?)", &rc, {&id, &blob}));
    }
  }

  // Members are destroyed in reverse order, so db_ goes first, while the directory and the log
  // capture still exist. Keep it declared last.
  LogCapture log_;
  TempDir dir_;
  SqliteDatabase db_;
};

TEST_F(SqliteDatabaseTest, NonDatabaseFileFailsWithLogLineAndLeavesObjectClosed) {
  // The file must have content, because SQLite takes an empty file for a new database. SQLite also
  // reads the header lazily, so a false from openPath means that the wrapper touched the file
  // before it answered.
  ASSERT_TRUE(store_test::writeFile(dbPath(), std::string(4096, 'x')));
  EXPECT_FALSE(db_.openPath(dbPath().c_str(), false));
  EXPECT_FALSE(db_.isOpen());
  EXPECT_TRUE(log_.has("SQLITE_NOTADB, Path: " + dbPath()));
  EXPECT_TRUE(log_.sinkHas("SQLITE_NOTADB"));
  // Opening again tries the file again.
  log_.clear();
  // open takes no path: it uses the one kept from the failed openPath. A close in between would
  // clear that path and give a different failure.
  EXPECT_FALSE(db_.open(false));
  EXPECT_TRUE(log_.has("SQLITE_NOTADB"));
  // The file is left alone: deciding about it belongs to the store's owner.
  EXPECT_TRUE(qtk::Path(dbPath()).Exists());
}

TEST_F(SqliteDatabaseTest, StoreFilesCarryTheEngineHeaderAndPlainSqliteFilesAreRefused) {
  openFresh();
  exec("create table t(a INTEGER)");
  db_.close();
  FILE* f = fopen(dbPath().c_str(), "rb");
  ASSERT_NE(nullptr, f);
  char head[8] = {};
  ASSERT_EQ(sizeof(head), fread(head, 1, sizeof(head), f));
  fclose(f);
  // Seven characters and the NUL make the eight bytes of head. memcmp is needed to check the NUL
  // too.
  EXPECT_EQ(0, memcmp(head, "VELD-JQ\0", sizeof(head)));

  const std::string plain = dir_ / "plain.db";
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(plain.c_str(), &other));
  // The table forces a first write; sqlite3_open alone would leave the file without a header to
  // refuse.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "create table t(a INTEGER)", nullptr, nullptr, nullptr));
  sqlite3_close(other);
  EXPECT_FALSE(db_.openPath(plain.c_str(), false));
  EXPECT_TRUE(log_.has("SQLITE_NOTADB, Path: " + plain));
}

TEST_F(SqliteDatabaseTest, UriNameCreatesACompressedStoreReadBackByPlainPath) {
  ASSERT_TRUE(db_.openPath(("file:" + dbPath() + "?jq=zstd").c_str(), false));
  exec("create table t(id INTEGER PRIMARY KEY, s TEXT)");
  SqliteValue text;
  text.setText(std::string(5000, 'z'));
  int rc = -1;
  ASSERT_TRUE(db_.execUpdate("insert into t values(1, ?)", &rc, {&text}));
  db_.close();
  // The second open passes the bare path without the jq parameter, so a length of 5000 shows that
  // a reader need not repeat how the store was created.
  ASSERT_TRUE(db_.openPath(dbPath().c_str(), true));
  auto set = db_.execQuery("select length(s) from t where id = 1");
  ASSERT_NE(nullptr, set);
  ASSERT_TRUE(set->next(nullptr));
  EXPECT_EQ(5000, set->getInt(0));
}

TEST_F(SqliteDatabaseTest, OpenCloseStatesAndPathHandling) {
  openFresh();
  log_.clear();
  // Opening an open connection succeeds and leaves the handle in place, so the log line is what
  // tells this from a real open.
  EXPECT_TRUE(db_.open(true));
  EXPECT_TRUE(log_.has("leave SqliteDatabase::open mDB exist"));
  EXPECT_TRUE(db_.close());
  EXPECT_EQ("", db_.getPath());
  log_.clear();
  // close has cleared the path, so a bare open has nothing to work with. Reopening after a close
  // needs openPath.
  EXPECT_FALSE(db_.open(false));
  EXPECT_TRUE(log_.has("mDBPath is NULL"));
  EXPECT_TRUE(db_.close());
  EXPECT_TRUE(log_.has("leave SqliteDatabase::close mDB=NULL"));
  // Read-only open of a missing file fails at open and creates nothing.
  EXPECT_FALSE(db_.openPath((dir_ / "missing.kpz").c_str(), true));
  EXPECT_FALSE(qtk::Path(dir_ / "missing.kpz").Exists());
  // 14 is SQLITE_CANTOPEN.
  EXPECT_TRUE(log_.has("open failed!ErrorCode: 14"));
}

TEST_F(SqliteDatabaseTest, SynchronousIsOffOnEveryConnection) {
  openFresh();
  auto set = db_.execQuery("PRAGMA synchronous");
  ASSERT_NE(nullptr, set);
  ASSERT_TRUE(set->next(nullptr));
  // 0 is OFF. SQLite does not store this setting in the file, so it has to be set again each time
  // a connection is opened.
  EXPECT_EQ(0, set->getInt(0));
}

TEST_F(SqliteDatabaseTest, SelectRunAsUpdateFailsWithRowCode) {
  openFresh();
  exec("create table t(a INTEGER)");
  // The row matters: a step over an empty table would end with SQLITE_DONE at once, and SQLITE_ROW
  // would never come up.
  exec("insert into t values(1)");
  int rc = -1;
  EXPECT_FALSE(db_.execUpdate("select a from t", &rc));
  EXPECT_EQ(SQLITE_ROW, rc);
  // Reset so that the code checked next can only come from the second call. The same is done
  // before the call on the closed connection, where -1 has to survive.
  rc = -1;
  EXPECT_FALSE(db_.execUpdate("selec nonsense", &rc));
  EXPECT_EQ(SQLITE_ERROR, rc);
  EXPECT_TRUE(log_.has("ExecUpdate ErrorCode: 1"));
  // A closed connection refuses without touching anything.
  db_.close();
  rc = -1;
  EXPECT_FALSE(db_.execUpdate("select 1", &rc));
  EXPECT_EQ(-1, rc);
}

// A SQL function that calls back into the same wrapper while it is inside a
// statement: every nested call must fail at once.
struct NestedProbe {
  SqliteDatabase* db;
  // The flags below start at the value that fails the test, so a nested call that never ran cannot
  // pass for a refused one. update_rc is the exception: it has to stay at -1, since a refused
  // update does not write the code.
  int update_rc = -1;
  bool update_ok = true;
  bool query_ran = true;
  bool blob_opened = true;
  bool row_read = true;
};

// SQLite calls this from inside the step of the outer insert, on the same connection. The probe
// arrives as the function's user data, and the results are checked after the outer statement has
// ended.
void nestedCall(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* probe = static_cast<NestedProbe*>(sqlite3_user_data(ctx));
  probe->update_ok = probe->db->execUpdate("insert into t values(99)", &probe->update_rc);
  probe->query_ran = probe->db->execQuery("select a from t") != nullptr;
  int rc = 0;
  probe->blob_opened = probe->db->openBlob("b", "data", 1, 0, &rc) != nullptr;
  int length = -1;
  bool opened = true;
  char* bytes = probe->db->readRowBlob("b", "data", 1, &length, &opened, &rc);
  // A refusal has to give a null pointer, opened false and length 0. The last two start at true
  // and -1, so the refused call must write both; one left alone sets row_read.
  probe->row_read = bytes != nullptr || opened || length != 0;
  free(bytes);
  // The outer insert stores this 7. The nested insert would have stored 99, so the table shows
  // which of them ran.
  sqlite3_result_int(ctx, 7);
}

TEST_F(SqliteDatabaseTest, NestedCallWhileBusyFailsWithoutTouchingTheDatabase) {
  openFresh();
  exec("create table t(a INTEGER)");
  exec("create table b(id INTEGER PRIMARY KEY, data BLOB)");
  // Row 1 has to exist: without it the nested blob calls would fail for lack of a row, and the
  // busy check would go untested.
  exec("insert into b values(1, x'0102')");
  NestedProbe probe{&db_};
  // SQLite keeps just the pointer to probe, a local of this test, so no statement may call
  // nested() once the body has ended.
  ASSERT_EQ(SQLITE_OK,
            sqlite3_create_function(db_.handle(), "nested", 0, SQLITE_UTF8, &probe, &nestedCall, nullptr, nullptr));
  log_.clear();
  int rc = -1;
  EXPECT_TRUE(db_.execUpdate("insert into t values(nested())", &rc));
  EXPECT_FALSE(probe.update_ok);
  EXPECT_EQ(-1, probe.update_rc);
  EXPECT_FALSE(probe.query_ran);
  EXPECT_FALSE(probe.blob_opened);
  EXPECT_FALSE(probe.row_read);
  EXPECT_TRUE(log_.has("SqliteDatabase::execUpdate bExit true sql insert into t values(99)"));
  auto set = db_.execQuery("select a from t order by a");
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(1, set->getRowCount());
  ASSERT_TRUE(set->next(nullptr));
  EXPECT_EQ(7, set->getInt(0));
}

TEST_F(SqliteDatabaseTest, ReadHandleForRowFiveIsReopenedForRowNine) {
  openFresh();
  makeBlobRows({5, 9}, 16);
  int rc = -1;
  sqlite3_blob* first = db_.openBlob("t", "b", 5, 0, &rc);
  ASSERT_NE(nullptr, first);
  sqlite3_blob* second = db_.openBlob("t", "b", 9, 0, &rc);
  // The same handle comes back, now on row 9. A caller still holding first therefore reads row 9
  // as well: a cached read handle is good for one row until the next read open of that table and
  // column.
  EXPECT_EQ(first, second);
  EXPECT_EQ(SQLITE_OK, rc);
  // Row 12 does not exist: the handle is dropped from the cache.
  EXPECT_EQ(nullptr, db_.openBlob("t", "b", 12, 0, &rc));
  // After a failed move SQLite leaves the handle aborted, and further reads through it fail. That
  // is why it may not stay in the cache.
  EXPECT_EQ(SQLITE_ERROR, rc);
  EXPECT_TRUE(log_.has("blob reopen failed!t::r::b:12"));
  // The next read open starts afresh.
  log_.clear();
  sqlite3_blob* third = db_.openBlob("t", "b", 5, 0, &rc);
  ASSERT_NE(nullptr, third);
  // The log decides here, not the pointer: a new handle may land at the address of the dropped
  // one, so comparing third with first would prove nothing.
  EXPECT_FALSE(log_.has("blob reopen"));
  EXPECT_EQ(16, db_.getBlobBytes(third));
  // A missing row on a fresh open: null and SQLite's code.
  EXPECT_EQ(nullptr, db_.openBlob("t", "missing_column", 5, 0, &rc));
  EXPECT_EQ(SQLITE_ERROR, rc);
}

// Each (table, column) keeps a read handle of its own, also where the two
// names joined would read alike; reads taking turns move only their own.
TEST_F(SqliteDatabaseTest, ReadHandlesAreKeptPerTableAndColumn) {
  openFresh();
  // Joined with "::r::", table a::r::b with column c and table a with column b::r::c both give
  // a::r::b::r::c. A cache keyed by the joined text would hand one pair the other's handle.
  exec("create table \"a::r::b\"(id INTEGER PRIMARY KEY, c BLOB)");
  exec("create table a(id INTEGER PRIMARY KEY, \"b::r::c\" BLOB, d BLOB)");
  exec("insert into \"a::r::b\"(id, c) values(1, x'01'), (2, x'0202')");
  exec("insert into a(id, \"b::r::c\", d) values(1, x'030303', x'04040404'), (2, x'0505050505', x'06')");
  struct Case {
    const char* table;
    const char* column;
    int64_t row;
    int bytes;
  };
  // The three pairs come in the same order for row 1 and then for row 2, so i % 3 names the pair.
  // Within a row the sizes differ (1, 3, 4, then 2, 5, 1), so a handle of the wrong pair shows in
  // its byte count.
  const Case cases[] = {{"a::r::b", "c", 1, 1}, {"a", "b::r::c", 1, 3}, {"a", "d", 1, 4},
                        {"a::r::b", "c", 2, 2}, {"a", "b::r::c", 2, 5}, {"a", "d", 2, 1}};
  sqlite3_blob* handles[3] = {};
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.table << "." << c.column << " row " << c.row);
    int rc = -1;
    sqlite3_blob* blob = db_.openBlob(c.table, c.column, c.row, 0, &rc);
    ASSERT_NE(nullptr, blob);
    EXPECT_EQ(SQLITE_OK, rc);
    // The first round records each pair's handle; the second must return the same pointer, moved
    // to row 2.
    if (handles[i % 3] == nullptr) handles[i % 3] = blob;
    EXPECT_EQ(handles[i % 3], blob);
    EXPECT_EQ(c.bytes, db_.getBlobBytes(blob));
  }
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_NE(handles[1], handles[2]);
  // A failed move drops only that table and column's handle.
  int rc = -1;
  // From here handles[2] points to a closed handle and must not be used. The other two are asked
  // for again to show that they were left in place.
  EXPECT_EQ(nullptr, db_.openBlob("a", "d", 9, 0, &rc));
  EXPECT_TRUE(log_.has("blob reopen failed!a::r::d:9"));
  EXPECT_EQ(handles[1], db_.openBlob("a", "b::r::c", 1, 0, &rc));
  EXPECT_EQ(handles[0], db_.openBlob("a::r::b", "c", 2, 0, &rc));
  EXPECT_EQ(2, db_.getBlobBytes(handles[0]));
  EXPECT_NE(nullptr, db_.openBlob("a", "d", 1, 0, &rc));
}

// A row read in one call answers as the open and the read to the end do,
// through the same cached handle.
TEST_F(SqliteDatabaseTest, ARowReadAnswersAsAnOpenAndAReadToTheEnd) {
  openFresh();
  makeBlobRows({1, 3}, 40);
  exec("insert into t(id, b) values(2, x'')");
  struct Case {
    const char* column;
    int64_t row;
  };
  // Row 2 opens but has no bytes, row 7 is missing, and row 1 follows it to show that reading
  // recovers after the handle was dropped. For row 7 openBlob fails while moving the cached handle
  // and drops it, so readRowBlob has to open afresh; both ways must end in the same code.
  const Case cases[] = {{"b", 1}, {"b", 2}, {"b", 3}, {"b", 7}, {"b", 1}, {"nope", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << " row " << c.row);
    int openRc = -1;
    sqlite3_blob* blob = db_.openBlob("t", c.column, c.row, 0, &openRc);
    std::string expected;
    int readRc = 0;
    if (blob != nullptr) {
      // A length of -1 asks for the bytes up to the end; the call replaces it with the count
      // delivered. The buffer comes from malloc and is the caller's to free.
      int length = -1;
      char* bytes = db_.readBlob(blob, 0, &length, &readRc);
      if (bytes != nullptr) expected.assign(bytes, static_cast<size_t>(length));
      free(bytes);
    }
    int length = -1;
    bool opened = false;
    int rc = -1;
    char* bytes = db_.readRowBlob("t", c.column, c.row, &length, &opened, &rc);
    EXPECT_EQ(blob != nullptr, opened);
    // With an open handle the code is that of the read, otherwise that of the failed open.
    EXPECT_EQ(blob != nullptr ? readRc : openRc, rc);
    EXPECT_EQ(expected, bytes != nullptr ? std::string(bytes, static_cast<size_t>(length)) : std::string());
    if (bytes == nullptr) EXPECT_EQ(0, length);
    free(bytes);
  }
  // A closed connection: nothing opened, the code untouched.
  db_.close();
  // length and opened start at wrong values because the call must overwrite them even when it
  // refuses; rc must be left alone.
  int length = -1;
  bool opened = true;
  int rc = -1;
  EXPECT_EQ(nullptr, db_.readRowBlob("t", "b", 1, &length, &opened, &rc));
  EXPECT_FALSE(opened);
  EXPECT_EQ(0, length);
  EXPECT_EQ(-1, rc);
}

TEST_F(SqliteDatabaseTest, WriteHandleWritesInPlaceAndBelongsToItsTaker) {
  openFresh();
  makeBlobRows({1}, 8);
  int rc = -1;
  sqlite3_blob* w = db_.openBlob("t", "b", 1, 1, &rc);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(3, db_.writeBlob(w, 2, 3, "abc"));
  // Bytes 7 to 9 would run past a blob of 8. A handle cannot grow its blob, and the write is
  // refused whole rather than cut to the one byte that fits.
  EXPECT_EQ(0, db_.writeBlob(w, 7, 3, "abc"));  // past the end: refused
  EXPECT_TRUE(db_.closeBlob(w));
  sqlite3_blob* r = db_.openBlob("t", "b", 1, 0, &rc);
  ASSERT_NE(nullptr, r);
  char out[3] = {};
  EXPECT_EQ(3, db_.readBlobInto(r, 2, 3, out));
  EXPECT_EQ(std::string("abc"), std::string(out, 3));
  EXPECT_FALSE(db_.closeBlob(nullptr));
}

TEST_F(SqliteDatabaseTest, ReadHandleClosedByItsTakerLeavesTheCache) {
  openFresh();
  makeBlobRows({1, 2}, 8);
  int rc = -1;
  sqlite3_blob* blob = db_.openBlob("t", "b", 1, 0, &rc);
  ASSERT_NE(nullptr, blob);
  // The cache must forget the handle here. Otherwise the next read open would move freed memory,
  // and the final close would close the same handle twice.
  EXPECT_TRUE(db_.closeBlob(blob));
  // The next read open must not move the closed handle.
  sqlite3_blob* again = db_.openBlob("t", "b", 2, 0, &rc);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(8, db_.getBlobBytes(again));
  EXPECT_TRUE(db_.close());
}

TEST_F(SqliteDatabaseTest, ReadBlobRangesAreCutAtTheEnd) {
  openFresh();
  makeBlobRows({1}, 100);
  int rc = -1;
  sqlite3_blob* blob = db_.openBlob("t", "b", 1, 0, &rc);
  ASSERT_NE(nullptr, blob);
  struct Case {
    int offset;
    int length;
    int expect_length;
  } cases[] = {{10, -1, 90}, {10, 200, 90}, {0, 100, 100}, {99, 5, 1}, {100, 5, 0}, {150, -1, 0}, {-1, 5, 0}};
  // A negative length means up to the end, and longer requests are cut: offset 10 gives 100 - 10 =
  // 90 bytes for both -1 and 200, offset 99 gives 1. An offset at or past the end, or a negative
  // one, gives null and length 0.
  for (const Case& c : cases) {
    int length = c.length;
    char* bytes = db_.readBlob(blob, c.offset, &length, &rc);
    EXPECT_EQ(c.expect_length, length) << c.offset << "/" << c.length;
    if (c.expect_length == 0) {
      EXPECT_EQ(nullptr, bytes);
    } else {
      ASSERT_NE(nullptr, bytes);
      EXPECT_EQ(static_cast<char>(c.offset % 251), bytes[0]);
      EXPECT_EQ(static_cast<char>((c.offset + length - 1) % 251), bytes[length - 1]);
    }
    free(bytes);
  }
}

TEST_F(SqliteDatabaseTest, ExistenceIsAnsweredFromTheSchemaAndCachedPerKey) {
  openFresh();
  // The doubled quote is SQL escaping; the column is named we"ird.
  exec("create table t(id INTEGER PRIMARY KEY, [freq] INTEGER, \"we\"\"ird\" BLOB)");
  struct Case {
    const char* table;
    const char* column;
    bool exists;
  } cases[] = {
      {"t", nullptr, true},    {"t", "", true},
      {"t", "id", true},       {"t", "FREQ", true},
      {"t", "we\"ird", true},  {"t", "INTEGER", false},
      {"t", "missing", false}, {"u", nullptr, false},
      {"", nullptr, false},    {"t' or '1'='1", nullptr, false},
  };
  // A null or empty column asks about the table alone. FREQ matches because SQLite ignores case in
  // names, while INTEGER is a type in the schema and not a column, so a plain text search of the
  // schema would get it wrong.
  for (const Case& c : cases) {
    EXPECT_EQ(c.exists, db_.tableExists(c.table, c.column, nullptr))
        << c.table << "::" << (c.column != nullptr ? c.column : "(null)");
  }
  // The stored "no" outlives a new table until the key is forgotten.
  exec("create table u(k INTEGER)");
  EXPECT_FALSE(db_.tableExists("u", nullptr, nullptr));
  // The "no" for u was stored by the loop above under a null column; forgetting it with an empty
  // one works because both stand for the same key.
  db_.removeTableCache("u", "");
  EXPECT_TRUE(db_.tableExists("u", nullptr, nullptr));
  EXPECT_FALSE(db_.tableExists("u", "k2", nullptr));
  exec("alter table u add column k2 INTEGER");
  // The key holds the column too, so the answer for u and k2 has to be forgotten separately from
  // that for u alone.
  db_.removeTableCache("u", "k2");
  EXPECT_TRUE(db_.tableExists("u", "k2", nullptr));
}

TEST_F(SqliteDatabaseTest, ResultSetCountsThenStepsFromFirstRowAndIsDetachedOnClose) {
  openFresh();
  exec("create table t(a INTEGER, s TEXT, b BLOB)");
  exec("insert into t values(1, 'one', x'01'), (2, NULL, NULL), (3, 'three', x'')");
  auto set = db_.execQuery("select a, s, b from t order by a");
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(3, set->getRowCount());
  // Counting runs over the rows, yet next still starts at the first.
  ASSERT_TRUE(set->next(nullptr));
  EXPECT_EQ(1, set->getInt(0));
  EXPECT_EQ("one", set->getString(1));
  int size = 0;
  EXPECT_NE(nullptr, set->getBlob(2, &size));
  EXPECT_EQ(1, size);
  EXPECT_EQ("s", set->getColumnName(1));
  ASSERT_TRUE(set->next(nullptr));
  // NULL reads as an empty string and as a non-null empty text, but as a null blob; getColumnType
  // tells it from a real empty value.
  EXPECT_EQ("", set->getString(1));
  EXPECT_STREQ("", set->getText(1));
  EXPECT_EQ(nullptr, set->getBlob(2, &size));
  EXPECT_EQ(SQLITE_NULL, set->getColumnType(2));
  EXPECT_EQ("", set->getString(-1));
  // An index out of range gives 0, which is none of SQLite's types (they run from 1 to 5).
  EXPECT_EQ(0, set->getColumnType(7));
  // The set is still held, so close has to detach it; its later calls then answer false and 0
  // instead of stepping a statement that is gone.
  db_.close();
  EXPECT_TRUE(set->isClosed());
  int rc = 0;
  EXPECT_FALSE(set->next(&rc));
  EXPECT_EQ(0, set->getColumnCount());
}

TEST_F(SqliteDatabaseTest, QueryValuesAreCopiedSoTheyMayGoBackToThePoolAtOnce) {
  openFresh();
  exec("create table t(k TEXT, v INTEGER)");
  exec("insert into t values('a', 1), ('b', 2)");
  std::unique_ptr<SqliteResultSet> set;
  {
    SqliteValuePool::Value key = db_.getValuePool()->newTextValue("b");
    set = db_.execQuery("select v from t where k = ?", {key.get()});
  }
  EXPECT_EQ(1u, db_.getValuePool()->idleCount(SqliteValue::kText));
  // Reuse of the returned value must not change the running statement.
  SqliteValuePool::Value other = db_.getValuePool()->newTextValue("a");
  EXPECT_EQ(0u, db_.getValuePool()->idleCount(SqliteValue::kText));
  ASSERT_NE(nullptr, set);
  ASSERT_TRUE(set->next(nullptr));
  EXPECT_EQ(2, set->getInt(0));
  EXPECT_FALSE(set->next(nullptr));
}

TEST_F(SqliteDatabaseTest, CloseTwiceLogsNothingToClose) {
  openFresh();
  EXPECT_TRUE(db_.close());
  log_.clear();
  EXPECT_TRUE(db_.close());
  EXPECT_TRUE(log_.has("leave SqliteDatabase::close mDB=NULL"));
}

TEST_F(SqliteDatabaseTest, VacuumDropsCachedReadHandlesAndKeepsRows) {
  openFresh();
  makeBlobRows({1, 2}, 32);
  int rc = -1;
  ASSERT_NE(nullptr, db_.openBlob("t", "b", 1, 0, &rc));
  // The read handle opened above is still in the cache. An open blob handle counts as a running
  // statement, and SQLite refuses VACUUM while one is active.
  EXPECT_TRUE(db_.vacuumTable());
  sqlite3_blob* again = db_.openBlob("t", "b", 2, 0, &rc);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(32, db_.getBlobBytes(again));
}

TEST_F(SqliteDatabaseTest, HeapLimitIsRecordedButNotApplied) {
  // A negative argument reads the process-wide limit without changing it.
  const long long before = sqlite3_soft_heap_limit64(-1);
  EXPECT_TRUE(SqliteDatabase::setDBMaxMemCache(1048576));
  EXPECT_EQ(before, sqlite3_soft_heap_limit64(-1));
}

TEST(SqlTextTest, IdentifiersAreQuotedAndOverLongOrEmptyRefused) {
  EXPECT_EQ("\"t\"", sqlQuoteIdentifier("t"));
  EXPECT_EQ("\"a\"\"b\"", sqlQuoteIdentifier("a\"b"));
  EXPECT_EQ("", sqlQuoteIdentifier(""));
  EXPECT_EQ("", sqlQuoteIdentifier(nullptr));
  // The limit itself is allowed; one character more is refused. A refusal leaves the output string
  // as it was, so a caller never gets half a name.
  const std::string longest(kSqlMaxIdentifierLength, 'c');
  EXPECT_EQ("\"" + longest + "\"", sqlQuoteIdentifier(longest.c_str()));
  const std::string too_long(kSqlMaxIdentifierLength + 1, 'c');
  std::string out = "keep";
  EXPECT_FALSE(sqlAppendIdentifier(&out, too_long));
  EXPECT_EQ("keep", out);
  // The length is passed because a plain literal would stop at the NUL and become "a". SQL handed
  // over as a C string would be cut there as well.
  EXPECT_FALSE(sqlAppendIdentifier(&out, std::string("a\0b", 3)));
}

}  // namespace
