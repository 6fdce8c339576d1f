#include "storage/vfs/page_codec_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"

namespace fsdata {
namespace {

const std::string kKey = "databases/db_stat.dat";
const std::string kOtherKey = "another key";

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Opens `path` through the codec (with `key`, none when empty) or, with
// `stock`, through SQLite's default file system without any codec.
sqlite3* Open(const std::string& path, const std::string& key, bool stock = false) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, stock ? nullptr : pageCodecVfsName());
  if (!key.empty()) {
    EXPECT_EQ(pageCodecKey(db, key.data(), key.size()), SQLITE_OK);
  }
  return db;
}

// The result code of reading the table, and its rows' text.
int ReadRows(sqlite3* db, std::string* rows) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT v FROM t ORDER BY rowid", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    *rows += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    *rows += ";";
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string Rows(const std::string& path, const std::string& key, bool stock = false, int* rc = nullptr) {
  sqlite3* db = Open(path, key, stock);
  std::string rows;
  const int result = ReadRows(db, &rows);
  if (rc != nullptr) *rc = result;
  sqlite3_close_v2(db);
  return rows;
}

void MakeDatabase(const std::string& path, const std::string& key, int rows) {
  sqlite3* db = Open(path, key);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (v TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
  for (int i = 0; i < rows; ++i) {
    // Enough text to spread over several pages.
    const std::string sql = "INSERT INTO t VALUES ('row" + std::to_string(i) + std::string(300, 'x') + "')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  sqlite3_close_v2(db);
}

TEST(PageKeyBufferTest, ShortKeysAreFilledLongKeysCut) {
  const auto shortKey = makePageKeyBuffer("abc", 3);
  EXPECT_EQ(shortKey[0], 'a');
  EXPECT_EQ(shortKey[2], 'c');
  for (size_t i = 3; i < kPageKeyBufferSize; ++i) EXPECT_EQ(shortKey[i], kPageKeyFiller);
  const std::string a = std::string(44, 'k') + "tail-one-xxxxxx";
  const std::string b = std::string(44, 'k') + "different-tail";
  EXPECT_EQ(makePageKeyBuffer(a.data(), a.size()), makePageKeyBuffer(b.data(), b.size()));
}

TEST(PageCodecTest, KeyedFileShowsOnlyTheClearHeaderBytes) {
  qtk_test::TempDir dir("page-codec");
  const std::string plain = dir.file("plain.db");
  const std::string keyed = dir.file("keyed.db");
  MakeDatabase(plain, "", 20);
  MakeDatabase(keyed, kKey, 20);
  const std::vector<uint8_t> p = FileBytes(plain);
  const std::vector<uint8_t> k = FileBytes(keyed);
  ASSERT_GE(k.size(), 4096u);
  EXPECT_TRUE(std::equal(p.begin() + 16, p.begin() + 24, k.begin() + 16));  // page size, versions, fractions
  EXPECT_FALSE(std::equal(p.begin(), p.begin() + 16, k.begin()));           // no magic
  EXPECT_EQ(std::string(k.begin(), k.end()).find("row1"), std::string::npos);

  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "row" + std::to_string(i) + std::string(300, 'x') + ";";
  EXPECT_EQ(Rows(keyed, kKey), expected);

  struct Case {
    const char* what;
    std::string key;
    bool stock;
  } refusals[] = {
      {"stock library without the codec", "", true},
      {"codec with a wrong key", kOtherKey, false},
      {"codec without a key", "", false},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    int rc = SQLITE_OK;
    Rows(keyed, c.key, c.stock, &rc);
    EXPECT_EQ(rc, SQLITE_NOTADB);
  }
}

TEST(PageCodecTest, RolledBackTransactionRestoresEnciphered) {
  qtk_test::TempDir dir("page-codec-journal");
  const std::string path = dir.file("j.db");
  MakeDatabase(path, kKey, 5);
  sqlite3* db = Open(path, kKey);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN; DELETE FROM t; INSERT INTO t VALUES ('new');", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Spill the change to the file so the rollback has to read the journal.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size=1", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_db_cacheflush(db), SQLITE_OK);
  EXPECT_TRUE(Exists(path + "-journal"));
  const std::vector<uint8_t> journal = FileBytes(path + "-journal");
  EXPECT_EQ(std::string(journal.begin(), journal.end()).find("row1"), std::string::npos);
  ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(db);
  std::string rows;
  rows = Rows(path, kKey);
  EXPECT_EQ(rows.substr(0, 4), "row0");
}

TEST(PageCodecTest, HotJournalOfACrashedWriterIsRolledBackUnderTheKey) {
  qtk_test::TempDir dir("page-codec-hot");
  const std::string path = dir.file("h.db");
  const std::string crashed = dir.file("crashed.db");
  MakeDatabase(path, kKey, 5);
  const std::string before = Rows(path, kKey);
  sqlite3* db = Open(path, kKey);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; DELETE FROM t; INSERT INTO t VALUES ('new');", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_db_cacheflush(db), SQLITE_OK);
  // What a crash at this point leaves on disk: the half-written database and
  // its journal.
  for (const char* suffix : {"", "-journal"}) {
    std::ifstream in(path + suffix, std::ios::binary);
    std::ofstream(crashed + suffix, std::ios::binary) << in.rdbuf();
  }
  {
    // Without its journal the copy shows the half-done change.
    std::ifstream in(path, std::ios::binary);
    std::ofstream(dir.file("torn.db"), std::ios::binary) << in.rdbuf();
  }
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  EXPECT_NE(Rows(dir.file("torn.db"), kKey), before);
  EXPECT_EQ(Rows(crashed, kKey), before);
  EXPECT_FALSE(Exists(crashed + "-journal"));
}

TEST(PageCodecTest, RekeyToEmptyMakesTheFileReadableByTheStockLibrary) {
  qtk_test::TempDir dir("page-codec-rekey");
  const std::string path = dir.file("r.db");
  MakeDatabase(path, kKey, 10);
  const std::string before = Rows(path, kKey);
  sqlite3* db = Open(path, kKey);
  ASSERT_EQ(pageCodecRekey(&db, nullptr, 0), SQLITE_OK);
  std::string rows;
  EXPECT_EQ(ReadRows(db, &rows), SQLITE_OK);  // the reopened connection
  EXPECT_EQ(rows, before);
  sqlite3_close_v2(db);
  EXPECT_EQ(Rows(path, "", true), before);
  EXPECT_FALSE(Exists(path + "-rekey"));

  // And back under a new key.
  db = Open(path, "");
  ASSERT_EQ(pageCodecRekey(&db, kOtherKey.data(), kOtherKey.size()), SQLITE_OK);
  sqlite3_close_v2(db);
  EXPECT_EQ(Rows(path, kOtherKey), before);
  int rc = SQLITE_OK;
  Rows(path, "", true, &rc);
  EXPECT_EQ(rc, SQLITE_NOTADB);
}

TEST(PageCodecTest, StopBetweenCopyAndRenameLeavesBothReadable) {
  qtk_test::TempDir dir("page-codec-crash");
  const std::string path = dir.file("c.db");
  MakeDatabase(path, kKey, 10);
  const std::string before = Rows(path, kKey);
  sqlite3* db = Open(path, kKey);
  EXPECT_EQ(pageCodecRekey(&db, kOtherKey.data(), kOtherKey.size(), [] { return false; }), SQLITE_ABORT);
  sqlite3_close_v2(db);                                 // as if the process ended here
  EXPECT_EQ(Rows(path, kKey), before);                  // the old database under the old key
  EXPECT_EQ(Rows(path + "-rekey", kOtherKey), before);  // the copy under the new one
  EXPECT_FALSE(Exists(path + "-journal"));
}

}  // namespace
}  // namespace fsdata
