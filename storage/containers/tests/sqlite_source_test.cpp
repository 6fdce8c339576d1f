/*
 * Checks SqliteSource, with its kinds NdsSqliteSource and VornSqliteSource, against real files in
 * a temporary directory. One test compares the SQL text built for changing statements; the fixture
 * tests run statements, cursors, blobs, listeners and transactions on one source; the last ones
 * open files that are absent, keyed, compressed, plain or damaged. Many results are confirmed from
 * outside, through a second SQLite connection or the raw bytes of the file, so an error shared by
 * writing and reading cannot hide. Cursors and blobs belong to the source that handed them out and
 * go back to it through finalizeCursor and closeBlob.
 */
#include "storage/containers/sqlite_source.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "map_data/vfs/store_vfs.h"
#include "qtk/tests/temp_dir.h"

namespace orvo_app {
namespace db_container {
namespace {

class Recorder : public IDatabase::IUpdateListener {
 public:
  // Keeps the events in the order they arrive. The table name is copied into a string, so the
  // record does not depend on the pointer after the call.
  void onUpdate(UpdateType type, const char* table, int64_t rowId) override { seen.emplace_back(type, table, rowId); }
  std::vector<std::tuple<UpdateType, std::string, int64_t>> seen;
};

// The number of rows of `table`, through a second connection.
int64_t CountRows(const std::string& file, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
  // Stands for failure and is kept apart from the 0 of an empty table. A file that stock SQLite
  // cannot read ends with this value, and the container test further down relies on it.
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    n = sqlite3_column_int64(st, 0);
  }
  // Reached on success and on failure alike. Both calls accept null, which is what st still is
  // when the statement could not be prepared.
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return n;
}

class SqliteSourceTest : public ::testing::Test {
 protected:
  SqliteSourceTest() : dir_("sqlite-source") { reopen(); }
  void reopen() {
    // The old source goes first. A plain assignment would build the new one before destroying the
    // old, and two connections to the same file would overlap.
    source_.reset();
    // The second argument is where the file lies; the third is the short name that getPath()
    // answers.
    source_ = std::make_unique<NdsSqliteSource>(7, file(), "dbs/a.db");
  }
  std::string file() { return dir_.file("dbs/a.db"); }
  // A failed assertion leaves only this helper: the calling test goes on, with the failure noted
  // and the statement printed.
  void exec(const char* sql) { ASSERT_TRUE(source_->executeSql(sql)) << sql; }

  qtk_test::TempDir dir_;
  // Declared after dir_, so the source closes its file before the directory object is destroyed.
  std::unique_ptr<SqliteSource> source_;
};

TEST(SqliteSourceSqlTest, ChangingStatementTexts) {
  // Written as b, a, but std::map sorts its keys, so the expected texts name "a" first. Values
  // have to be bound in that same order.
  const std::map<std::string, ElementaryAny> two = {{"b", Int64Value(1)}, {"a", TextValue("x")}};
  // Without columns the text ends in "() VALUES ()". SQLite does not accept that, which is why the
  // insert without values in the next test answers 0.
  const std::map<std::string, ElementaryAny> none;
  // The texts must match to the character, down to the double blank beside an OR clause. A quote
  // inside a name is doubled, so the column a"b stays a single identifier instead of ending early.
  const struct {
    std::string sql;
    std::string expected;
  } cases[] = {
      {insertSql("t", ConflictAlgorithm::kNone, two), "INSERT INTO \"t\"(\"a\",\"b\") VALUES (?,?)"},
      {insertSql("t", ConflictAlgorithm::kReplace, two), "INSERT OR REPLACE  INTO \"t\"(\"a\",\"b\") VALUES (?,?)"},
      {insertSql("t", ConflictAlgorithm::kIgnore, none), "INSERT OR IGNORE  INTO \"t\"() VALUES ()"},
      {updateSql("t", ConflictAlgorithm::kNone, two, "id=?"), "UPDATE \"t\" SET \"a\"=?,\"b\"=? WHERE id=?"},
      {updateSql("t", ConflictAlgorithm::kRollback, two, ""), "UPDATE  OR ROLLBACK \"t\" SET \"a\"=?,\"b\"=?"},
      {updateSql("t", ConflictAlgorithm::kAbort, {{"a", Int64Value(1)}}, "x"),
       "UPDATE  OR ABORT \"t\" SET \"a\"=? WHERE x"},
      {updateSql("t", ConflictAlgorithm::kFail, {{"a", Int64Value(1)}}, ""), "UPDATE  OR FAIL \"t\" SET \"a\"=?"},
      {deleteSql("t", nullptr), "DELETE FROM \"t\""},
      {deleteSql("t", "id=?"), "DELETE FROM \"t\" WHERE id=?"},
      // Names from callers never become SQL.
      {deleteSql("t\"; DROP TABLE u; --", nullptr), "DELETE FROM \"t\"\"; DROP TABLE u; --\""},
      {insertSql("t", ConflictAlgorithm::kNone, {{"a\"b", Int64Value(1)}}), "INSERT INTO \"t\"(\"a\"\"b\") VALUES (?)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.sql, c.expected);
}

TEST_F(SqliteSourceTest, ChangingOperationsAnswerTheRowsChanged) {
  exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  EXPECT_EQ(source_->insert("t", ConflictAlgorithm::kNone, {{"id", Int64Value(1)}, {"v", TextValue("a")}}), 1);
  EXPECT_EQ(source_->insert("t", ConflictAlgorithm::kNone, {{"id", Int64Value(2)}, {"v", TextValue("b")}}), 1);
  // An existing row under OR IGNORE: nothing changed, no failure.
  EXPECT_EQ(source_->insert("t", ConflictAlgorithm::kIgnore, {{"id", Int64Value(1)}, {"v", TextValue("z")}}), 0);
  // Refused at preparation: 0.
  EXPECT_EQ(source_->insert("t", ConflictAlgorithm::kNone, {}), 0);
  // A null table and an unknown one answer 0 as well, so the count alone cannot tell a refused
  // statement from one that found nothing to change.
  EXPECT_EQ(source_->insert(nullptr, ConflictAlgorithm::kNone, {{"v", TextValue("a")}}), 0);
  EXPECT_EQ(source_->insert("missing", ConflictAlgorithm::kNone, {{"v", TextValue("a")}}), 0);
  // An empty where clause changes every row and binds only the values.
  EXPECT_EQ(source_->update("t", ConflictAlgorithm::kNone, {{"v", TextValue("c")}}, "", {}), 2);
  EXPECT_EQ(source_->update("t", ConflictAlgorithm::kNone, {{"v", TextValue("d")}}, "id=?", {Int64Value(2)}), 1);
  EXPECT_EQ(source_->del("t", "id=?", {Int64Value(9)}), 0);
  // A hostile table name is a name: no table of that name, nothing dropped.
  exec("CREATE TABLE u (v INTEGER)");
  EXPECT_EQ(source_->del("u; DROP TABLE t", nullptr, {}), 0);
  // Counted through a second connection, so the rows are known to be in the file and not just in
  // this source's view.
  EXPECT_EQ(CountRows(file(), "t"), 2);
  // A null where clause deletes every row.
  EXPECT_EQ(source_->del("t", nullptr, {}), 2);
  EXPECT_EQ(CountRows(file(), "t"), 0);
}

TEST_F(SqliteSourceTest, EveryValueKindBindsAndReadsBack) {
  // The column has no declared type, so SQLite keeps each value in the kind it was bound with. A
  // TEXT column would turn the numbers into text and spoil the comparison.
  exec("CREATE TABLE v (x)");
  // Begins with a zero byte, so code that took the blob for a C string would cut it to nothing.
  const uint8_t bytes[] = {0, 1, 2, 0xff};
  // The last one, empty, is never set: it shows what becomes of a value without content.
  ElementaryAny c, i32, f, blob, byte, null, empty;
  c.setChar('q');
  i32.setInt32(-5);
  f.setFloat(1.5f);
  blob.setBlob(bytes, sizeof(bytes));
  byte.setByte(3);
  null.setNull();
  // The kind that comes back can differ from the one that went in, because SQLite stores only
  // 64-bit integers, doubles, text, blobs and null. A char returns as a string, an int32 as an
  // int64 and a float as a double; a byte, a null and an unset value all return as null.
  const struct {
    ElementaryAny in;
    ElementaryAny::Kind kind;
  } cases[] = {
      {c, ElementaryAny::kString},
      {i32, ElementaryAny::kInt64},
      {Int64Value(1LL << 40), ElementaryAny::kInt64},
      {f, ElementaryAny::kDouble},
      {TextValue("text"), ElementaryAny::kString},
      {blob, ElementaryAny::kBlob},
      {byte, ElementaryAny::kNull},
      {null, ElementaryAny::kNull},
      {empty, ElementaryAny::kNull},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.in.kind()));
    // Empties the table between rounds, so that the query finds just the row of this round. The
    // first round has nothing to delete and gets 0.
    ASSERT_EQ(source_->del("v", nullptr, {}) >= 0, true);
    ASSERT_EQ(source_->insert("v", ConflictAlgorithm::kNone, {{"x", k.in}}), 1);
    IDatabase::ICursor* cursor = source_->query("SELECT x FROM v", {});
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(cursor->moveToNext());
    ElementaryAny out = cursor->getValue(0);
    EXPECT_EQ(out.kind(), k.kind);
    std::string text;
    int64_t number = 0;
    double real = 0;
    const void* data = nullptr;
    size_t length = 0;
    // Chosen by the kind that went in, since several of these come back as the same kind and would
    // be mixed up otherwise.
    switch (k.in.kind()) {
      case ElementaryAny::kChar:
        EXPECT_TRUE(out.asString(&text));
        EXPECT_EQ(text, "q");
        break;
      case ElementaryAny::kInt32:
        EXPECT_TRUE(out.asInt64(&number));
        EXPECT_EQ(number, -5);
        break;
      case ElementaryAny::kInt64:
        EXPECT_TRUE(out.asInt64(&number));
        EXPECT_EQ(number, 1LL << 40);
        break;
      case ElementaryAny::kFloat:
        EXPECT_TRUE(out.asDouble(&real));
        // 1.5 has an exact binary form, so widening the float to a double changes nothing and an
        // exact comparison holds.
        EXPECT_EQ(real, 1.5);
        break;
      case ElementaryAny::kString:
        EXPECT_TRUE(out.asString(&text));
        EXPECT_EQ(text, "text");
        break;
      case ElementaryAny::kBlob:
        ASSERT_TRUE(out.asBlob(&data, &length));
        // A wrong length has to stop the test here, because the memcmp below would read past the
        // shorter of the two buffers.
        ASSERT_EQ(length, sizeof(bytes));
        EXPECT_EQ(memcmp(data, bytes, length), 0);
        break;
      default:
        // A typed read of another kind answers false instead of stopping.
        EXPECT_FALSE(out.asInt64(&number));
        EXPECT_FALSE(out.asString(&text));
        break;
    }
    source_->finalizeCursor(cursor);
  }
}

TEST_F(SqliteSourceTest, EmptyResultCursor) {
  exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  IDatabase::ICursor* cursor = source_->query("SELECT * FROM t", {});
  ASSERT_NE(cursor, nullptr);
  EXPECT_FALSE(cursor->moveToFirst());
  EXPECT_EQ(cursor->getCount(), 0);
  // The table has two columns, but without a row the cursor reports none.
  EXPECT_EQ(cursor->getColumnCount(), 0);
  EXPECT_EQ(cursor->getValue(0).kind(), ElementaryAny::kNull);
  EXPECT_FALSE(cursor->isValid());
  EXPECT_EQ(cursor->getPath(), "dbs/a.db");
  source_->finalizeCursor(cursor);
  // Neither a null text nor a statement that fails to prepare yields a cursor, and the count below
  // shows that they leave no entry behind either.
  EXPECT_EQ(source_->query(nullptr, {}), nullptr);
  EXPECT_EQ(source_->query("SELECT * FROM missing", {}), nullptr);
  EXPECT_EQ(source_->openCursorCount(), 0u);
}

TEST_F(SqliteSourceTest, CursorWalkCountAndColumns) {
  exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n REAL)");
  // The ids run from 10 to 50, so a row id cannot be mistaken for a position: the third row has
  // position 2 and id 30. Column n is left out and therefore stays NULL.
  for (int64_t id = 1; id <= 5; ++id) {
    source_->insert("t", ConflictAlgorithm::kNone,
                    {{"id", Int64Value(id * 10)}, {"v", TextValue("r" + std::to_string(id))}});
  }
  IDatabase::ICursor* cursor = source_->query("SELECT * FROM t ORDER BY id", {});
  ASSERT_NE(cursor, nullptr);
  // Before the first row. Positions count from 0, so three moves from here lead to position 2.
  EXPECT_EQ(cursor->getPosition(), -1);
  // Counting first leaves the cursor before the first row, without a row.
  EXPECT_EQ(cursor->getCount(), 5);
  EXPECT_FALSE(cursor->isValid());
  EXPECT_EQ(cursor->getPosition(), -1);
  ASSERT_TRUE(cursor->moveToNext());
  ASSERT_TRUE(cursor->moveToNext());
  ASSERT_TRUE(cursor->moveToNext());
  // Counting mid-walk keeps the cursor on its row.
  EXPECT_EQ(cursor->getCount(), 5);
  EXPECT_EQ(cursor->getPosition(), 2);
  EXPECT_TRUE(cursor->isValid());
  EXPECT_EQ(cursor->getRowId(), 30);
  std::string text;
  EXPECT_TRUE(cursor->getValue(1).asString(&text));
  EXPECT_EQ(text, "r3");
  EXPECT_EQ(cursor->getValue(2).kind(), ElementaryAny::kNull);  // SQL NULL
  EXPECT_EQ(cursor->getValue(3).kind(), ElementaryAny::kNull);  // index == column count
  EXPECT_EQ(cursor->getValue(-1).kind(), ElementaryAny::kNull);
  EXPECT_EQ(cursor->getColumnCount(), 3);
  EXPECT_EQ(cursor->getColumnIndex("v"), 1);
  // The lookup is case-sensitive, although SQL itself would take V for the column v.
  EXPECT_EQ(cursor->getColumnIndex("V"), -1);
  EXPECT_EQ(cursor->getColumnName(2), "n");
  // An index outside the columns gives an empty name, on either side of the range.
  EXPECT_EQ(cursor->getColumnName(3), "");
  EXPECT_EQ(cursor->getColumnName(-1), "");
  EXPECT_EQ(cursor->getTableName(), "t");
  EXPECT_EQ(cursor->getPrimaryKeyName(), "id");
  ASSERT_TRUE(cursor->moveToPrevious());
  EXPECT_EQ(cursor->getPosition(), 1);
  EXPECT_EQ(cursor->getRowId(), 20);
  ASSERT_TRUE(cursor->moveToFirst());
  EXPECT_EQ(cursor->getRowId(), 10);
  EXPECT_TRUE(cursor->moveToPrevious());  // to -1: rewound, without a row
  EXPECT_FALSE(cursor->isValid());
  // Starting before the first row again, five moves visit all five rows. The sixth runs off the
  // end and leaves the cursor without a row.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(cursor->moveToNext());
  EXPECT_FALSE(cursor->moveToNext());
  EXPECT_FALSE(cursor->isValid());
  source_->finalizeCursor(cursor);
}

TEST_F(SqliteSourceTest, RowIdNeedsAnIntegerPrimaryKey) {
  exec(
      "CREATE TABLE tk (k TEXT PRIMARY KEY, v INTEGER); INSERT INTO tk VALUES ('a', 1);"
      "CREATE TABLE nk (v INTEGER); INSERT INTO nk VALUES (1);"
      "CREATE TABLE \"odd \"\"name\" (id INTEGER PRIMARY KEY); INSERT INTO \"odd \"\"name\" VALUES (4);"
      "CREATE TABLE tk2 (id INTEGER PRIMARY KEY, v INTEGER); INSERT INTO tk2 VALUES (9, 77);");
  // A known key name does not imply a row id. The text key of tk is named but gives -1, and so
  // does id when the query selects only v. In the last case id is the alias of an expression,
  // which has no origin column, so there is neither a name nor an id.
  const struct {
    const char* sql;
    int64_t rowId;
    const char* key;
  } cases[] = {
      {"SELECT * FROM tk", -1, "k"},
      {"SELECT * FROM nk", -1, ""},
      {"SELECT * FROM \"odd \"\"name\"", 4, "id"},  // the key lookup quotes the table name
      // The key is found among the result columns by its origin, not by its
      // place in the table.
      {"SELECT v, id FROM tk2", 9, "id"},
      {"SELECT v FROM tk2", -1, "id"},
      {"SELECT id + 1 AS id FROM tk2", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    IDatabase::ICursor* cursor = source_->query(c.sql, {});
    ASSERT_NE(cursor, nullptr);
    // The row id is taken from the current row, so the cursor has to stand on one first.
    ASSERT_TRUE(cursor->moveToFirst());
    EXPECT_EQ(cursor->getRowId(), c.rowId);
    EXPECT_EQ(cursor->getPrimaryKeyName(), c.key);
    source_->finalizeCursor(cursor);
  }
}

TEST_F(SqliteSourceTest, UpdateListenersHearOnlyTheMainDatabase) {
  exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
  const std::string other = dir_.file("other.db");
  // The attached database gets a table that is also called t. The table name cannot tell the two
  // apart, so a listener that heard the wrong one would show extra events for t.
  const std::string attach = "ATTACH DATABASE '" + other + "' AS aux; CREATE TABLE aux.t (id INTEGER PRIMARY KEY)";
  exec(attach.c_str());
  Recorder listener, removed;
  source_->addUpdateListener(&listener);
  source_->addUpdateListener(&listener);  // one entry
  source_->addUpdateListener(&removed);
  // Removed before the first change, so it must end the test without a single event.
  source_->removeUpdateListener(&removed);
  source_->insert("t", ConflictAlgorithm::kNone, {{"id", Int64Value(3)}, {"v", Int64Value(1)}});
  source_->update("t", ConflictAlgorithm::kNone, {{"v", Int64Value(2)}}, "id=?", {Int64Value(3)});
  // These changes touch row 8 of the attached database, an id that must not turn up among the
  // events.
  exec("INSERT INTO aux.t VALUES (8); DELETE FROM aux.t");
  source_->del("t", "id=?", {Int64Value(3)});
  using Seen = std::tuple<UpdateType, std::string, int64_t>;
  // One event for each change to row 3. Had the second registration made another entry, every
  // event would appear twice.
  EXPECT_EQ(listener.seen, (std::vector<Seen>{Seen{UpdateType::kInsert, "t", 3}, Seen{UpdateType::kUpdate, "t", 3},
                                              Seen{UpdateType::kDelete, "t", 3}}));
  EXPECT_TRUE(removed.seen.empty());
}

TEST_F(SqliteSourceTest, TransactionsTrackTheirFlag) {
  exec("CREATE TABLE t (v INTEGER)");
  source_->commitTransaction();  // none open: refused, flag unchanged
  EXPECT_FALSE(source_->inTransaction());
  // All three kinds of transaction go through the same round: open, refused nesting, insert,
  // rollback.
  for (TransactionType type : {TransactionType::kExclusive, TransactionType::kImmediate, TransactionType::kDeferred}) {
    source_->beginTransaction(type);
    EXPECT_TRUE(source_->inTransaction());
    source_->beginTransaction(type);  // nested: refused, still in the first
    EXPECT_TRUE(source_->inTransaction());
    source_->insert("t", ConflictAlgorithm::kNone, {{"v", Int64Value(1)}});
    source_->rollbackTransaction();
    EXPECT_FALSE(source_->inTransaction());
  }
  // Each of the three rounds inserted a row and rolled it back, so the file holds none of them.
  EXPECT_EQ(CountRows(file(), "t"), 0);
  source_->beginTransaction(TransactionType::kDeferred);
  source_->insert("t", ConflictAlgorithm::kNone, {{"v", Int64Value(1)}});
  source_->commitTransaction();
  EXPECT_FALSE(source_->inTransaction());
  // The second connection sees this row because it was committed; the insert itself is the same as
  // in the loop.
  EXPECT_EQ(CountRows(file(), "t"), 1);
}

TEST_F(SqliteSourceTest, BlobsReadWriteAndBelongToTheSource) {
  // zeroblob(8) fixes the size. SQLite's blob handles can overwrite bytes but not make a value
  // longer, so the ranges below are measured against 8.
  exec("CREATE TABLE b (id INTEGER PRIMARY KEY, data BLOB); INSERT INTO b VALUES (1, zeroblob(8))");
  // A missing row and a missing table both end in null, not in a handle that fails later.
  EXPECT_EQ(source_->openBlob("b", "data", 99, BlobType::kReadOnly), nullptr);
  EXPECT_EQ(source_->openBlob("missing", "data", 1, BlobType::kReadOnly), nullptr);
  IDatabase::IBlob* readOnly = source_->openBlob("b", "data", 1, BlobType::kReadOnly);
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(readOnly->write(0, 2, "ab"), 0);  // read-only
  source_->closeBlob(readOnly);
  IDatabase::IBlob* blob = source_->openBlob("b", "data", 1, BlobType::kReadWrite);
  ASSERT_NE(blob, nullptr);
  EXPECT_TRUE(blob->isValid());
  EXPECT_EQ(blob->getSize(), 8);
  // Offset first, then length: this fills bytes 2 to 4.
  EXPECT_EQ(blob->write(2, 3, "xyz"), 3);
  // 7 + 3 = 10 exceeds the size of 8. The whole write is refused; the one byte that would still
  // fit is not written.
  EXPECT_EQ(blob->write(7, 3, "xyz"), 0);  // beyond the end
  // One byte longer than what is read into it, so the zero at the end makes it a proper C string
  // for EXPECT_STREQ.
  char buffer[4] = {};
  EXPECT_EQ(blob->read(2, 3, buffer), 3);
  EXPECT_STREQ(buffer, "xyz");
  // 6 + 4 = 10 again lies past the end, and nothing is read.
  EXPECT_EQ(blob->read(6, 4, buffer), 0);
  // Pointers the source did not hand out are ignored.
  source_->closeBlob(nullptr);
  // buffer is not a blob at all. This works because the source looks for the pointer among those
  // it handed out before it uses it.
  source_->closeBlob(reinterpret_cast<IDatabase::IBlob*>(buffer));
  source_->finalizeCursor(reinterpret_cast<IDatabase::ICursor*>(buffer));
  // The real blob is still open: the calls with foreign pointers did not disturb the bookkeeping.
  EXPECT_EQ(source_->openBlobCount(), 1u);
  source_->closeBlob(blob);
  EXPECT_EQ(source_->openBlobCount(), 0u);
}

TEST_F(SqliteSourceTest, ClosingWithOpenCursorsAndBlobsReleasesTheFile) {
  exec(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB);"
      "INSERT INTO t VALUES (1, zeroblob(4)); INSERT INTO t VALUES (2, zeroblob(4))");
  IDatabase::ICursor* cursor = source_->query("SELECT * FROM t", {});
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(cursor->moveToNext());  // the read holds a shared lock
  // The handle is deliberately not kept, so closing it is left to the source.
  ASSERT_NE(source_->openBlob("t", "data", 2, BlobType::kReadWrite), nullptr);
  source_.reset();  // never given back: the source finalizes and closes them

  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // BEGIN EXCLUSIVE fails at once while another connection holds a lock, as this one has no busy
  // timeout. Success shows that the reset released everything.
  EXPECT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; DELETE FROM t; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(writer);
}

TEST(SqliteSourceOpenTest, OpenModesAndFailures) {
  qtk_test::TempDir dir("sqlite-open");
  {
    // The object exists even though its file could not be opened. Each call then answers false,
    // null or 0, so a caller that did not ask isOpen() first gets an ordinary failure.
    NdsSqliteSource missing(1, dir.file("x/absent.db"), "x/absent.db", OpenMode::kExistingOnly);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.executeSql("SELECT 1"));
    EXPECT_EQ(missing.query("SELECT 1", {}), nullptr);
    EXPECT_EQ(missing.insert("t", ConflictAlgorithm::kNone, {{"v", Int64Value(1)}}), 0);
  }
  // No mode is given here, and the absent file is created, in contrast to kExistingOnly above.
  NdsSqliteSource made(3, dir.file("x/y/made.db"), "x/y/made.db");
  EXPECT_TRUE(made.isOpen());
  EXPECT_EQ(made.getModule(), 3);
  EXPECT_EQ(made.getPath(), "x/y/made.db");
  EXPECT_EQ(made.getReserved(), 0);
  EXPECT_TRUE(made.executeSql("CREATE TABLE t (v INTEGER)"));
  made.vacuum();
  // A key makes the file unreadable to a plain connection; the same key
  // reads it back.
  {
    // The block closes this source before the next one opens the file, so the value read back
    // comes from disk.
    VornSqliteSource keyed(4, dir.file("k.db"), "k.db", "key text");
    ASSERT_TRUE(keyed.executeSql("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (5)"));
  }
  VornSqliteSource again(4, dir.file("k.db"), "k.db", "key text");
  IDatabase::ICursor* cursor = again.query("SELECT v FROM t", {});
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(cursor->moveToNext());
  int64_t v = 0;
  EXPECT_TRUE(cursor->getValue(0).asInt64(&v));
  EXPECT_EQ(v, 5);
  again.finalizeCursor(cursor);
  VornSqliteSource plain(4, dir.file("k.db"), "k.db", "");
  // Judged by a statement and not by isOpen(), since SQLite puts off reading a file until a
  // statement needs its content.
  EXPECT_FALSE(plain.executeSql("SELECT * FROM t"));
}

// The rows of t(v) through `source`, in order; empty when it cannot read.
std::vector<int64_t> Values(SqliteSource* source) {
  std::vector<int64_t> values;
  IDatabase::ICursor* cursor = source->query("SELECT v FROM t ORDER BY v", {});
  // An unreadable file gives the same empty list as an empty table, so a caller that must tell
  // them apart needs a second check.
  if (cursor == nullptr) return values;
  while (cursor->moveToNext()) {
    int64_t v = 0;
    cursor->getValue(0).asInt64(&v);
    values.push_back(v);
  }
  source->finalizeCursor(cursor);
  return values;
}

// The first bytes of a file, as text.
std::string Head(const std::string& file, size_t n) {
  std::string head(n, '\0');
  FILE* f = fopen(file.c_str(), "rb");
  if (f == nullptr) return std::string();
  // Cut to the number of bytes that fread delivered, so a short file gives a short string and not
  // one padded with zeros.
  head.resize(fread(&head[0], 1, n, f));
  fclose(f);
  return head;
}

// The navigation-data source reads and writes what the map-data stores
// write: compressed containers made through the stores' file layer, its own
// containers, and standard files as they are.
TEST(NdsSqliteSourceTest, OpensContainersAndStandardFilesThroughTheStoresLayer) {
  // The data layer registers its store layers (the engine does at start).
  ASSERT_EQ(SQLITE_OK, fsdata::registerStoreVfs());
  qtk_test::TempDir dir("nds-source");
  // The containers and the plain file below are all filled with these rows, whoever writes them.
  const std::vector<int64_t> rows = {1, 2, 3};
  // A container of its own: "JQ-" first, the same rows read back plain.
  {
    // Only the creation names the module. The later openings of this file give none, so what is
    // needed to read it has to come from the file itself.
    NdsSqliteSource zipped(1, dir.file("z.db"), "z.db", OpenMode::kCreate, "zstd");
    ASSERT_TRUE(zipped.isOpen());
    ASSERT_TRUE(zipped.executeSql("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3)"));
  }
  // Looked at after the block has closed the source, as raw bytes and without SQLite.
  EXPECT_EQ("JQ-", Head(dir.file("z.db"), 3));
  {
    NdsSqliteSource again(1, dir.file("z.db"), "z.db", OpenMode::kExistingOnly);
    EXPECT_EQ(rows, Values(&again));
    // Write-ahead logging is refused inside a container, with its reason;
    // the container's own log is not.
    EXPECT_FALSE(again.executeSql("PRAGMA journal_mode = wal"));
    EXPECT_TRUE(again.executeSql("PRAGMA zipvfs_journal_mode = wal"));
    // Written after the journal mode was changed, so the next opening has to find this row as
    // well.
    EXPECT_TRUE(again.executeSql("INSERT INTO t VALUES (4)"));
  }
  // Format version 2 (big-endian at 176): the container keeps a log.
  EXPECT_EQ(std::string("\0\0\0\2", 4), Head(dir.file("z.db"), 180).substr(176));
  {
    NdsSqliteSource logged(1, dir.file("z.db"), "z.db", OpenMode::kExistingOnly);
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4}), Values(&logged));
    // Shows that a container that keeps a log can still be changed after it was opened again.
    EXPECT_TRUE(logged.executeSql("DELETE FROM t WHERE v = 4"));
  }
  // A container the data engine wrote (the stores' layer, a module in the
  // URI): stock SQLite cannot read it, the source can.
  {
    sqlite3* db = nullptr;
    // The module travels in the query part of the URI. SQLITE_OPEN_URI is needed for that: without
    // it SQLite could take the whole text for a file name.
    const std::string uri = "file:" + dir.file("engine.kpz") + "?jq=zlib";
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                                         fsdata::kStoreVfsName));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3)", nullptr,
                                      nullptr, nullptr));
    sqlite3_close_v2(db);
  }
  // The failure value of CountRows: a plain connection gets nothing out of this container.
  EXPECT_EQ(-1, CountRows(dir.file("engine.kpz"), "t"));
  {
    // Made with zlib, where the first container used zstd, and opened the same way without naming
    // either.
    NdsSqliteSource engine(1, dir.file("engine.kpz"), "engine.kpz", OpenMode::kExistingOnly);
    EXPECT_EQ(rows, Values(&engine));
    EXPECT_TRUE(engine.executeSql("INSERT INTO t VALUES (4)"));
  }
  // A plain file stays a standard SQLite file, written and read as before.
  {
    NdsSqliteSource plain(1, dir.file("p.db"), "p.db");
    ASSERT_TRUE(plain.executeSql("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3)"));
  }
  // The standard header is 16 bytes long, this text and a closing zero; the 15 visible characters
  // are compared.
  EXPECT_EQ(std::string("SQLite format 3", 15), Head(dir.file("p.db"), 15));
  EXPECT_EQ(3, CountRows(dir.file("p.db"), "t"));
  // A module the layer does not know is refused; a damaged container is not
  // a database.
  NdsSqliteSource unknown(1, dir.file("u.db"), "u.db", OpenMode::kCreate, "brotli");
  EXPECT_FALSE(unknown.isOpen());
  // access() answers 0 for a file that exists, so anything else means the refused opening left no
  // file behind.
  EXPECT_NE(0, access(dir.file("u.db").c_str(), F_OK));
  {
    FILE* f = fopen(dir.file("bad.kpz").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // Starts with the mark of a container, so a look at the first three bytes would accept it; it
    // has to fail on what follows.
    const std::string junk = "JQ-\x01\x02 not a container at all";
    fwrite(junk.data(), 1, junk.size(), f);
    fclose(f);
  }
  NdsSqliteSource damaged(1, dir.file("bad.kpz"), "bad.kpz", OpenMode::kExistingOnly);
  // An empty list alone could also mean an empty table; the failing statement below settles that
  // the file cannot be read.
  EXPECT_TRUE(Values(&damaged).empty());
  EXPECT_FALSE(damaged.executeSql("SELECT * FROM t"));
}

}  // namespace
}  // namespace db_container
}  // namespace orvo_app
