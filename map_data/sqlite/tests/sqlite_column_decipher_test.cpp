// Enciphered column values read through the connection wrapper.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/sqlite/sqlite_database.h"
#include "map_data/sqlite/tests/store_test_support.h"
#include "map_data/vfs/column_decipher.h"
#include "map_data/vfs/store_vfs.h"

namespace {

using store_test::LogCapture;
using store_test::TempDir;

const std::string kKey("\x2b\x7e\x15\x16\x28\xae\xd2\xa6\xab\xf7\x15\x88\x09\xcf\x4f\x3c", 16);
const std::string kIv("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
const std::string kSecretBlob("\x00\xff\x10 blob \x00 with nul", 18);

// Reads the stored bytes of one cell with a connection of its own (no
// wrapper, no key).
std::string rawStored(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, fsdata::kStoreVfsName) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const void* bytes = sqlite3_column_blob(st, 0);
      if (bytes != nullptr)
        out.assign(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// A store whose table t(k, name TEXT, data BLOB) holds enciphered and plain
// values; the connection has the column key.
class ColumnDecipherReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLITE_OK, fsdata::registerStoreVfs());
    path_ = dir_ / "store.kpz";
    ASSERT_TRUE(db_->openPath(path_.c_str(), false));
    ASSERT_TRUE(db_->setColumnKey(kKey, kIv));
    exec("create table t(k INTEGER PRIMARY KEY, name TEXT, data BLOB)");
    put(1, writer_.encipher("secret one"), writer_.encipher(kSecretBlob));
    put(2, "plain two", "plain blob");
    put(3, writer_.encipher(""), writer_.encipher(""));  // marker only
    put(4, "VEC", "VE");                                 // shorter than the marker
  }

  void exec(const char* sql, const SqliteValueList& values = {}) {
    int rc = -1;
    ASSERT_TRUE(db_->execUpdate(sql, &rc, values)) << sql << " rc " << rc;
  }
  void put(int64_t k, const std::string& name, const std::string& data) {
    SqliteValue key, text, blob;
    key.setInt64(k);
    text.setText(name);
    blob.setBlob(data.data(), static_cast<int>(data.size()), true, false);
    exec("insert or replace into t(k, name, data) values(?, ?, ?)", {&key, &text, &blob});
  }
  // Column 0 of the first row of `sql`, through getString, with the rowid
  // in `rowidColumn` (-1: none).
  std::string read(const char* sql, int rowidColumn) {
    std::unique_ptr<SqliteResultSet> set = db_->execQuery(sql);
    if (set == nullptr) return "<no query>";
    set->setRowidColumn(rowidColumn);
    int rc = 0;
    if (!set->next(&rc)) return "<no row>";
    return set->getString(0);
  }
  uint64_t deciphered() const { return db_->columnDecipher()->decipherCount(); }

  LogCapture log_;
  TempDir dir_;
  std::string path_;
  fsdata::ColumnDecipher writer_{reinterpret_cast<const uint8_t*>(kKey.data()),
                                 reinterpret_cast<const uint8_t*>(kIv.data())};
  std::unique_ptr<SqliteDatabase> db_ = std::make_unique<SqliteDatabase>();
};

TEST_F(ColumnDecipherReadTest, EveryGetterAnswersThePlainValueAndTheFileKeepsItsBytes) {
  const std::string storedName = rawStored(path_, "select name from t where k = 1");
  const std::string storedData = rawStored(path_, "select data from t where k = 1");
  ASSERT_TRUE(fsdata::ColumnDecipher::isEnciphered(storedName.data(), storedName.size()));

  struct Case {
    int64_t k;
    std::string name;
    std::string data;
  };
  const std::vector<Case> cases = {
      {1, "secret one", kSecretBlob}, {2, "plain two", "plain blob"}, {3, "", ""}, {4, "VEC", "VE"}};
  std::unique_ptr<SqliteResultSet> set = db_->execQuery("select k, name, data from t order by k");
  ASSERT_NE(nullptr, set);
  set->setRowidColumn(0);
  int rc = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    ASSERT_TRUE(set->next(&rc));
    ASSERT_EQ(c.k, set->getInt64(0));
    // Pointers of both cells stay valid while the row's other cells are
    // read. (A plain blob's text form is taken first: SQLite's conversion
    // to text may move a blob's bytes.)
    EXPECT_EQ(c.data, set->getString(2));
    const char* text = set->getText(1);
    int size = -1;
    const void* blob = set->getBlob(2, &size);
    EXPECT_EQ(c.name, set->getString(1));
    EXPECT_EQ(c.name, text);
    EXPECT_EQ(text, set->getText(1)) << "one copy per cell and row";
    ASSERT_EQ(static_cast<int>(c.data.size()), size);
    if (size > 0) {
      EXPECT_EQ(0, memcmp(c.data.data(), blob, c.data.size()));
    } else {
      EXPECT_EQ(nullptr, blob);
    }
  }
  EXPECT_FALSE(set->next(&rc));
  // Rows 1 and 3 hold two enciphered cells each, read once per cell.
  EXPECT_EQ(4u, deciphered());

  db_->close();
  EXPECT_EQ(storedName, rawStored(path_, "select name from t where k = 1"));
  EXPECT_EQ(storedData, rawStored(path_, "select data from t where k = 1"));
}

TEST_F(ColumnDecipherReadTest, KnownRowsDecipherOnceUntilTheRowChanges) {
  EXPECT_EQ("secret one", read("select name, k from t where k = 1", 1));
  EXPECT_EQ("secret one", read("select name, k from t where k = 1", 1));
  // Another query of the same stored cell shares the cached value.
  EXPECT_EQ("secret one", read("select name as n, rowid, data from t where k = 1", 1));
  EXPECT_EQ(1u, deciphered());

  put(1, writer_.encipher("changed one"), writer_.encipher(kSecretBlob));
  EXPECT_EQ("changed one", read("select name, k from t where k = 1", 1));

  // A rolled-back update leaves the old value, and no cached copy of the
  // value seen inside the transaction.
  int rc = 0;
  ASSERT_TRUE(db_->beginTransaction(&rc));
  put(1, writer_.encipher("rolled back"), writer_.encipher(kSecretBlob));
  EXPECT_EQ("rolled back", read("select name, k from t where k = 1", 1));
  exec("rollback");
  EXPECT_EQ("changed one", read("select name, k from t where k = 1", 1));

  // Closing and opening again keeps the key, not the cache.
  db_->close();
  ASSERT_TRUE(db_->openPath(path_.c_str(), true));
  const uint64_t before = deciphered();
  EXPECT_EQ("changed one", read("select name, k from t where k = 1", 1));
  EXPECT_EQ(before + 1, deciphered());
}

TEST_F(ColumnDecipherReadTest, UnknownRowsAreDecipheredOnEveryRead) {
  exec("create table u(id INTEGER PRIMARY KEY)");
  exec("insert into u(id) values(1)");
  struct Case {
    const char* sql;
    int rowidColumn;
  };
  const Case cases[] = {
      {"select name, k from t where k = 1", -1},               // row not named
      {"select t.name, u.id from u join t on t.k = u.id", 1},  // rowid of another table
      {"select name || '', k from t where k = 1", 1},          // no stored column
      {"select name, k from t where k = 1", 7},                // no such column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const uint64_t before = deciphered();
    EXPECT_EQ("secret one", read(c.sql, c.rowidColumn));
    EXPECT_EQ("secret one", read(c.sql, c.rowidColumn));
    EXPECT_EQ(before + 2, deciphered());
  }
}

TEST_F(ColumnDecipherReadTest, KeySetting) {
  EXPECT_FALSE(db_->setColumnKey(kKey, ""));
  EXPECT_FALSE(db_->setColumnKey(kKey + "x", kIv));
  EXPECT_TRUE(log_.has("column key refused"));
  EXPECT_EQ("secret one", read("select name from t where k = 1", -1)) << "a refused key leaves the previous one";

  ASSERT_TRUE(db_->setColumnKey("", ""));
  EXPECT_EQ(nullptr, db_->columnDecipher());
  EXPECT_EQ(rawStored(path_, "select name from t where k = 1"), read("select name from t where k = 1", -1));
}

// A connection whose decipher always fails.
class FailingDatabase : public SqliteDatabase {
 protected:
  int decipherColumnValue(const fsdata::ColumnCell&, const void*, size_t, std::string* plain) override {
    plain->assign("partial");
    return 7;
  }
};

TEST_F(ColumnDecipherReadTest, FailureReadsEmptyAndIsLogged) {
  db_ = std::make_unique<FailingDatabase>();
  ASSERT_TRUE(db_->openPath(path_.c_str(), true));
  ASSERT_TRUE(db_->setColumnKey(kKey, kIv));
  std::unique_ptr<SqliteResultSet> set = db_->execQuery("select name, data, k from t where k = 1");
  ASSERT_NE(nullptr, set);
  set->setRowidColumn(2);
  int rc = 0;
  ASSERT_TRUE(set->next(&rc));
  EXPECT_EQ("", set->getString(0));
  EXPECT_STREQ("", set->getText(0));
  int size = -1;
  EXPECT_EQ(nullptr, set->getBlob(1, &size));
  EXPECT_EQ(0, size);
  EXPECT_TRUE(log_.has("column value not deciphered, rc: 7"));
  // Plain values are not affected.
  EXPECT_EQ("plain two", read("select name from t where k = 2", -1));
}

}  // namespace
