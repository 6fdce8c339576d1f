/*
 * Checks the byte-wise cipher against fixed input and output, then ColumnDecipher against a real
 * table in a store file opened through the stores' VFS. The fixture writes five enciphered rows
 * and a plain one; the tests fetch the stored bytes with ordinary SQL and pass them to the
 * decipherer. Its decipher and cache counters show whether a value was worked out anew or came
 * from the cache, which the returned text alone cannot tell.
 */
#include "map_data/vfs/column_decipher.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/vfs/store_vfs.h"
#include "map_data/vfs/tests/vfs_test_support.h"

namespace fsdata {
namespace {

using fsdata_test::exec;
using fsdata_test::queryText;
using fsdata_test::TempDir;

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The last argument picks the direction, 1 to encipher and 0 to decipher. Eighteen bytes run past
// one 16-byte cipher block without filling a second, and the output has the input's length, so no
// padding is involved.
TEST(ColumnCipherTest, Cfb8MatchesTheStandardVector) {
  const uint8_t plain[18] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9,
                             0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a, 0xae, 0x2d};
  const uint8_t cipher[18] = {0x3b, 0x79, 0x42, 0x4c, 0x9c, 0x0d, 0xd4, 0x36, 0xba,
                              0xce, 0x9e, 0x0e, 0xd4, 0x58, 0x6a, 0x4f, 0x32, 0xb9};
  uint8_t out[18];
  ASSERT_EQ(1, cfb8Cipher(plain, out, sizeof(out), kKey, kIv, 1));
  EXPECT_EQ(0, memcmp(cipher, out, sizeof(out)));
  ASSERT_EQ(1, cfb8Cipher(cipher, out, sizeof(out), kKey, kIv, 0));
  EXPECT_EQ(0, memcmp(plain, out, sizeof(out)));
}

// The connection wrapper's part, as it will do it: read the stored bytes of
// (rowid, column) and hand them over.
class ColumnDecipherTest : public ::testing::Test {
 protected:
  // Registration comes first because sqlite3_open_v2 looks the VFS up by name. The path names no
  // compression module, so the new file is a plain store file.
  void SetUp() override {
    ASSERT_EQ(SQLITE_OK, registerStoreVfs());
    path_ = dir_.file("c.kpz");
    ASSERT_EQ(SQLITE_OK,
              sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kStoreVfsName));
    ASSERT_EQ(SQLITE_OK, exec(db_, "CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT)"));
    for (int k = 1; k <= 5; ++k) put(k, "secret " + std::to_string(k));
    ASSERT_EQ(SQLITE_OK, exec(db_, "INSERT INTO t VALUES (6, 'plain six')"));
  }
  void TearDown() override { sqlite3_close(db_); }

  // Replaces the row if the key exists, which lets the tests change a value that is already
  // cached. The length is bound explicitly because enciphered bytes may contain zeros.
  void put(int k, const std::string& plain) {
    std::string stored = decipher_.encipher(plain);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO t VALUES (?, ?)", -1, &st, nullptr));
    sqlite3_bind_int(st, 1, k);
    sqlite3_bind_text(st, 2, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(st));
    sqlite3_finalize(st);
  }

  // Returns the bytes as the table holds them, or an empty string when there is no such row. It
  // uses EXPECT because gtest's ASSERT macros need a function returning void.
  std::string stored(int k) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db_, "SELECT v FROM t WHERE k = ?", -1, &st, nullptr));
    sqlite3_bind_int(st, 1, k);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW) {
      out.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                 static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    }
    // The bytes were copied out above, since SQLite's column pointer ends with the statement.
    // Finalizing also ends the read, which could otherwise block the second connection's write in
    // the cache test.
    sqlite3_finalize(st);
    return out;
  }

  // k is an INTEGER PRIMARY KEY and so the rowid; column 1 is v, counted from 0.
  std::string read(int k) {
    std::string bytes = stored(k);
    std::string plain;
    EXPECT_EQ(0, decipher_.value(db_, ColumnCell{"t", k, 1}, bytes.data(), bytes.size(), &plain));
    return plain;
  }

  TempDir dir_;
  std::string path_;
  sqlite3* db_ = nullptr;
  // At most 3 entries are cached, fewer than the five enciphered rows, so reading them all must
  // evict. gtest builds a new fixture for each test, so the counters start afresh.
  ColumnDecipher decipher_{kKey, kIv, 3, 1 << 16};
};

TEST_F(ColumnDecipherTest, DeciphersOnceAndLeavesTheStoredBytes) {
  std::string before = stored(2);
  ASSERT_TRUE(ColumnDecipher::isEnciphered(before.data(), before.size()));
  EXPECT_EQ("secret 2", read(2));
  EXPECT_EQ("secret 2", read(2));
  // Two reads but one deciphering: the second was answered from the cache. The plain row below
  // leaves the count at 1 as well.
  EXPECT_EQ(1u, decipher_.decipherCount());
  EXPECT_EQ(before, stored(2)) << "reading never writes deciphered bytes back";
  EXPECT_EQ("plain six", read(6));
  EXPECT_EQ(1u, decipher_.decipherCount());
  // SQLite's own reader sees the stored bytes, not the plain value.
  EXPECT_NE("secret 2", queryText(db_, "SELECT v FROM t WHERE k = 2"));
}

TEST_F(ColumnDecipherTest, ReadsThroughAStatementAsTheWrapperWill) {
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db_, "SELECT k, v FROM t ORDER BY k", -1, &st, nullptr));
  std::vector<std::string> values;
  while (sqlite3_step(st) == SQLITE_ROW) {
    EXPECT_EQ("t", ColumnDecipher::cellOf(st, 1).table);
    // The rowid is taken from result column 0, so the query has to select k along with v.
    values.push_back(decipher_.columnValue(st, 1, sqlite3_column_int64(st, 0)));
  }
  sqlite3_finalize(st);
  EXPECT_EQ((std::vector<std::string>{"secret 1", "secret 2", "secret 3", "secret 4", "secret 5", "plain six"}),
            values);
}

TEST_F(ColumnDecipherTest, CacheIsBoundedAndForgetsChangedRows) {
  for (int k = 1; k <= 5; ++k) EXPECT_EQ("secret " + std::to_string(k), read(k));
  EXPECT_EQ(3u, decipher_.cachedEntries());
  // A write through this connection.
  put(5, "changed five");
  EXPECT_EQ("changed five", read(5));
  // Row 4 must be in the cache before the other connection changes it, or the later read would
  // prove nothing about stale entries.
  EXPECT_EQ("secret 4", read(4));  // cached again
  // A write through another connection.
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path_.c_str(), &other, SQLITE_OPEN_READWRITE, kStoreVfsName));
  std::string stored4 = decipher_.encipher("changed four");
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(other, "UPDATE t SET v = ? WHERE k = 4", -1, &st, nullptr));
  sqlite3_bind_text(st, 1, stored4.data(), static_cast<int>(stored4.size()), SQLITE_TRANSIENT);
  ASSERT_EQ(SQLITE_DONE, sqlite3_step(st));
  sqlite3_finalize(st);
  sqlite3_close(other);
  EXPECT_EQ("changed four", read(4));
  // An unknown row is deciphered but not cached.
  std::string bytes = stored(1);
  std::string plain;
  // Both counters are noted just before the call, so the checks do not depend on how many reads
  // and evictions came earlier.
  uint64_t count = decipher_.decipherCount();
  size_t cached = decipher_.cachedEntries();
  // No row has rowid -1, yet the value comes from the bytes passed in, here those of row 1.
  ASSERT_EQ(0, decipher_.value(db_, ColumnCell{"t", -1, 1}, bytes.data(), bytes.size(), &plain));
  EXPECT_EQ("secret 1", plain);
  EXPECT_EQ(count + 1, decipher_.decipherCount());
  EXPECT_EQ(cached, decipher_.cachedEntries());
}

}  // namespace
}  // namespace fsdata
