#include "map_data/sqlite/data_kvdb.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "map_data/sqlite/tests/store_test_support.h"
#include "qtk/file.h"

namespace {

using store_test::LogCapture;
using store_test::TempDir;

class DataKVDBTest : public ::testing::Test {
 protected:
  std::string dir() const { return dir_ / "conf/sub"; }
  std::string file() const { return dir() + "/kv.db"; }
  void openStore() { ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr)); }
  int64_t fileSize() const { return qtk::FileSize(file().c_str()); }
  // Overwrites everything after the first page with 0xff.
  void damageAfterFirstPage() {
    FILE* f = fopen(file().c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, fseek(f, 0, SEEK_END));
    const long size = ftell(f);
    ASSERT_GT(size, 4096);
    ASSERT_EQ(0, fseek(f, 4096, SEEK_SET));
    std::string junk(static_cast<size_t>(size - 4096), '\xff');
    ASSERT_EQ(junk.size(), fwrite(junk.data(), 1, junk.size(), f));
    fclose(f);
  }

  LogCapture log_;
  TempDir dir_;
  veld::DataKVDBImp kv_;
};

TEST_F(DataKVDBTest, AddReplacesGetFindsExactKeysAndKeyListHasAll) {
  openStore();
  EXPECT_TRUE(qtk::Path(file()).Exists());
  EXPECT_TRUE(kv_.handler()->tableExists(veld::kDataKVDBDefaultTable, "cvt", nullptr));
  std::vector<std::string> keys{"x"};
  EXPECT_FALSE(kv_.getKeyList(keys));
  EXPECT_TRUE(keys.empty());
  const std::vector<std::string> odd{"plain", "a\"b", "c' or '1'='1", "%s%n", "semi;colon"};
  for (const std::string& key : odd) ASSERT_TRUE(kv_.add(key, "v-" + key)) << key;
  EXPECT_TRUE(kv_.add("plain", "new"));
  std::string value = "stale";
  EXPECT_TRUE(kv_.get("plain", value));
  EXPECT_EQ("new", value);
  for (size_t i = 1; i < odd.size(); ++i) {
    ASSERT_TRUE(kv_.get(odd[i], value)) << odd[i];
    EXPECT_EQ("v-" + odd[i], value);
  }
  EXPECT_FALSE(kv_.get("c", value));
  EXPECT_EQ("", value);
  EXPECT_TRUE(kv_.getKeyList(keys));
  EXPECT_EQ(odd.size(), keys.size());
  EXPECT_TRUE(kv_.remove("a\"b"));
  EXPECT_FALSE(kv_.get("a\"b", value));
  EXPECT_FALSE(kv_.add("", "v"));
  EXPECT_TRUE(log_.has("key empty,false"));
  EXPECT_TRUE(kv_.removeAll());
  EXPECT_FALSE(kv_.getKeyList(keys));
}

TEST_F(DataKVDBTest, LifecycleOpenTwiceCloseClearAndReopen) {
  EXPECT_FALSE(kv_.open(nullptr, "kv.db", nullptr));
  EXPECT_TRUE(log_.has("doc="));
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", "custom"));
  EXPECT_FALSE(kv_.open(dir().c_str(), "kv.db", "custom"));
  EXPECT_TRUE(log_.has("mFdHandler != NULL,false"));
  ASSERT_TRUE(kv_.add("k", "v"));
  kv_.close();
  EXPECT_TRUE(qtk::Path(file()).Exists());
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", "custom"));
  std::string value;
  EXPECT_TRUE(kv_.get("k", value));
  EXPECT_TRUE(kv_.clear());
  EXPECT_FALSE(qtk::Path(file()).Exists());
  EXPECT_EQ("", kv_.path());
  log_.clear();
  EXPECT_FALSE(kv_.get("k", value));
  EXPECT_TRUE(log_.has("mFdHandler == NULL,false"));
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
  EXPECT_FALSE(kv_.get("k", value));
}

TEST_F(DataKVDBTest, FileThatIsNoStoreIsDeletedAndCreatedAgain) {
  ASSERT_TRUE(qtk::Path(dir()).CreateDirectory(false));
  // A plain SQLite database has no store header: SQLITE_NOTADB.
  sqlite3* plain = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(file().c_str(), &plain));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(plain, "create table t(a)", nullptr, nullptr, nullptr));
  sqlite3_close(plain);
  EXPECT_FALSE(kv_.open(dir().c_str(), "kv.db", nullptr));
  EXPECT_FALSE(qtk::Path(file()).Exists());
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
  EXPECT_TRUE(kv_.add("k", "v"));
}

TEST_F(DataKVDBTest, DamagedStoreIsRecreatedAndTheWriteRetriedOnce) {
  openStore();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(kv_.add("key" + std::to_string(i), std::string(100, 'v')));
  kv_.close();
  damageAfterFirstPage();
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
  EXPECT_TRUE(kv_.add("fresh", "1"));
  EXPECT_TRUE(log_.has("db error,ret=0(key=fresh), sqlRet=11"));
  std::vector<std::string> keys;
  EXPECT_TRUE(kv_.getKeyList(keys));
  EXPECT_EQ((std::vector<std::string>{"fresh"}), keys);
}

TEST_F(DataKVDBTest, OtherFailuresKeepTheFileAndItsRows) {
  openStore();
  ASSERT_TRUE(kv_.add("keep", "1"));
  const int64_t size = fileSize();
  // Locked by another connection: SQLITE_BUSY at once.
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(file().c_str(), &other, SQLITE_OPEN_READWRITE, "veld"));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive transaction", nullptr, nullptr, nullptr));
  EXPECT_FALSE(kv_.add("new", "2"));
  EXPECT_TRUE(log_.has("sqlRet=5"));
  sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Read-only connection: SQLITE_READONLY.
  int rc = -1;
  ASSERT_TRUE(kv_.handler()->database()->execUpdate("PRAGMA query_only = 1", &rc));
  EXPECT_FALSE(kv_.add("new", "2"));
  EXPECT_TRUE(log_.has("sqlRet=8"));
  std::string value;
  EXPECT_TRUE(kv_.get("keep", value));
  EXPECT_EQ(size, fileSize());
  kv_.close();
  // A store path that cannot be opened as a file (here an empty directory,
  // which remove() would take) is left alone.
  const std::string blocked = dir_ / "blocked";
  ASSERT_TRUE(qtk::Path(blocked + "/kv.db").CreateDirectory(false));
  veld::DataKVDBImp other_kv;
  log_.clear();
  EXPECT_FALSE(other_kv.open(blocked.c_str(), "kv.db", nullptr));
  EXPECT_TRUE(log_.has("open=0"));
  EXPECT_TRUE(qtk::Path(blocked + "/kv.db").IsDirectory());
}

TEST(DataKVDBRuleTest, OnlyNoDatabaseOrCorruptMarkAStoreBroken) {
  struct Case {
    int code;
    bool broken;
  } cases[] = {{SQLITE_NOTADB, true},    {SQLITE_CORRUPT, true}, {SQLITE_CORRUPT_VTAB, true},
               {SQLITE_READONLY, false}, {SQLITE_BUSY, false},   {SQLITE_NOMEM, false},
               {SQLITE_CANTOPEN, false}, {SQLITE_FULL, false},   {SQLITE_IOERR, false}};
  for (const Case& c : cases) EXPECT_EQ(c.broken, veld::dataKVDBFileIsBroken(c.code)) << c.code;
}

}  // namespace
