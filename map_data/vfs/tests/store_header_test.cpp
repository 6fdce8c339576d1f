/*
 * Runs SQLite through the store VFS on files in a temporary directory and checks the header that
 * ends up on disk. The usual path is to build a store, close it, read its raw bytes, sometimes
 * change a few and write them back, then reopen it and look at the result code of the first query.
 * The VFS has to be registered before any such open, which the fixture does ahead of each test.
 * The last test needs no file and calls the two header translation functions directly.
 */
#include "map_data/vfs/store_header.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "map_data/vfs/store_vfs.h"
#include "map_data/vfs/tests/vfs_test_support.h"
#include "map_data/vfs/vfs_constants.h"

namespace fsdata {
namespace {

using namespace fsdata_test;  // NOLINT

// gtest builds a new fixture for each test, so tests may reuse file names without meeting each
// other's stores.
class StoreHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SQLITE_OK, registerStoreVfs()); }

  // A result of SQLITE_OK says little about the header, because SQLite normally reads it at the
  // first statement. Tests that expect a refusal therefore run a query as well.
  int open(const std::string& path, sqlite3** db, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
           const char* vfs = kStoreVfsName) {
    int rc = sqlite3_open_v2(path.c_str(), db, flags, vfs);
    return rc;
  }

  // A store with one table and a few rows, closed again.
  void makeStore(const std::string& path, int pageSize = 4096) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, open(path, &db));
    // Must come before the first table: SQLite fixes the page size once the database has content.
    // A failed ASSERT in this helper leaves only the helper, not the calling test.
    ASSERT_EQ(SQLITE_OK, exec(db, "PRAGMA page_size=" + std::to_string(pageSize)));
    ASSERT_EQ(SQLITE_OK, exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)"));
    ASSERT_EQ(SQLITE_OK, exec(db, "INSERT INTO t VALUES (1, randomblob(3000)), (2, 'two')"));
    sqlite3_close(db);
  }

  // Opens the store and reads the row count; the first failure's code.
  int countRows(const std::string& path, std::string* count) {
    sqlite3* db = nullptr;
    int rc = open(path, &db, SQLITE_OPEN_READWRITE);
    if (rc == SQLITE_OK) *count = queryText(db, "SELECT count(*) FROM t", &rc);
    // Closed on the failure path too, since sqlite3_open_v2 can hand back a handle along with an
    // error.
    sqlite3_close(db);
    return rc;
  }

  TempDir dir_;
};

TEST_F(StoreHeaderTest, NewStoreCarriesOurHeaderAndReadsBack) {
  std::string path = dir_.file("a.kpz");
  makeStore(path);
  std::vector<uint8_t> bytes = readFile(path);
  ASSERT_GE(bytes.size(), 4096u);
  // Seven characters and a zero byte, which counts as part of the magic.
  EXPECT_EQ(0, memcmp(bytes.data(), "VELD-JQ\0", 8));
  // The fractions are stored masked, the writer's version at 88, the masks at 92.
  EXPECT_EQ(64 ^ vfsk::kMaskFraction1, bytes[11]);
  // SQLite allows just 64, 32 and 32 for the three fractions, so the expected bytes are these
  // constants XORed with their masks.
  EXPECT_EQ(32 ^ vfsk::kMaskFraction2, bytes[12]);
  EXPECT_EQ(32 ^ vfsk::kMaskFraction3, bytes[13]);
  EXPECT_EQ(1 ^ vfsk::kMaskWriteVersion, bytes[8]);
  // The four bytes are read high byte first. The casts keep the top byte's shift in unsigned
  // arithmetic.
  EXPECT_EQ(3008005u,
            (uint32_t(bytes[88]) << 24) | (uint32_t(bytes[89]) << 16) | (uint32_t(bytes[90]) << 8) | bytes[91]);
  // The first and the last of the eight mask bytes at 92 to 99.
  EXPECT_EQ(vfsk::kMaskPageSizeLow, bytes[92]);
  EXPECT_EQ(vfsk::kMaskFraction3, bytes[99]);
  EXPECT_EQ(4096u, storeHeaderPageSize(bytes.data()));
  // The store is closed, so the file is a whole number of pages and the header's count must match
  // its length.
  EXPECT_EQ(bytes.size() / 4096, storeHeaderPageCount(bytes.data()));
  std::string count;
  EXPECT_EQ(SQLITE_OK, countRows(path, &count));
  EXPECT_EQ("2", count);
}

// Every connection opened after the registration answers the stores'
// source id, whichever VFS it opened through.
TEST_F(StoreHeaderTest, ConnectionsAnswerTheSourceId) {
  for (const char* vfs : {kStoreVfsName, kStoreHeaderVfsName}) {
    SCOPED_TRACE(vfs);
    sqlite3* db = nullptr;
    // The VFS name is part of the file name, so each pass creates its own store and does not open
    // one written through the other VFS.
    ASSERT_EQ(SQLITE_OK,
              open(dir_.file(std::string("id-") + vfs + ".kpz"), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs));
    int rc = SQLITE_OK;
    EXPECT_EQ(kStoreSourceId, queryText(db, "SELECT nds_source_id()", &rc));
    EXPECT_EQ(SQLITE_OK, rc);
    sqlite3_close(db);
  }
}

TEST_F(StoreHeaderTest, PageSize65536RoundTrips) {
  std::string path = dir_.file("big.kpz");
  makeStore(path, 65536);
  std::vector<uint8_t> bytes = readFile(path);
  ASSERT_GE(bytes.size(), 65536u);
  // 65536 does not fit in two bytes, and SQLite writes it as the value 1, here 0 at byte 26 and 1
  // at byte 27. Byte 26 is the high-order half although its mask is named low: in the variants
  // test a 3 there means 3 * 256 = 768.
  EXPECT_EQ(0 ^ vfsk::kMaskPageSizeLow, bytes[26]);
  EXPECT_EQ(1 ^ vfsk::kMaskPageSizeHigh, bytes[27]);
  EXPECT_EQ(65536u, storeHeaderPageSize(bytes.data()));
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, open(path, &db));
  EXPECT_EQ("65536", queryText(db, "PRAGMA page_size"));
  EXPECT_EQ("2", queryText(db, "SELECT count(*) FROM t"));
  EXPECT_EQ("ok", queryText(db, "PRAGMA integrity_check"));
  sqlite3_close(db);
}

// Each case changes a fresh copy of one good store, so faults do not add up. The value is the raw
// byte to put on disk, which is why entries for masked fields are XORed with the mask first. An
// unknown read version stops reading altogether, while an unknown write version still lets the
// rows be read.
TEST_F(StoreHeaderTest, HeaderVariantsAcceptedOrRefused) {
  std::string good = dir_.file("good.kpz");
  makeStore(good);
  const std::vector<uint8_t> original = readFile(good);
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    int openRc;  // of the first read
    bool writable;
  };
  const Case cases[] = {
      {"plain fractions", 11, 64, SQLITE_OK, true},
      {"read version 3", 9, 3 ^ vfsk::kMaskReadVersion, SQLITE_NOTADB, false},
      {"write version 3", 8, 3 ^ vfsk::kMaskWriteVersion, SQLITE_OK, false},
      {"bad fraction", 12, 33, SQLITE_NOTADB, false},
      {"bad magic", 3, 'X', SQLITE_NOTADB, false},
      {"page size 768", 26, 3 ^ vfsk::kMaskPageSizeLow, SQLITE_NOTADB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = original;
    bytes[c.offset] = c.value;
    // Fractions count as plain only as a set here: the table changes byte 11, and the other two
    // must follow for the header to be a consistent unmasked one.
    if (c.offset == 11) {  // all three plain
      bytes[12] = 32;
      bytes[13] = 32;
    }
    std::string path = dir_.file("case.kpz");
    ASSERT_TRUE(writeFile(path, bytes));
    std::string count;
    EXPECT_EQ(c.openRc, countRows(path, &count));
    if (c.openRc != SQLITE_OK) continue;
    EXPECT_EQ("2", count);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, open(path, &db, SQLITE_OPEN_READWRITE));
    // The connection was opened for writing, so SQLITE_READONLY can only come from the header's
    // write version. Key 3 is free, as makeStore uses 1 and 2.
    EXPECT_EQ(c.writable ? SQLITE_OK : SQLITE_READONLY, exec(db, "INSERT INTO t VALUES (3, 'x')"));
    sqlite3_close(db);
  }
}

// SQLite trusts the page count in the header only while the change counter equals the copy saved
// beside the writer's version. The count is at bytes 18 to 21, high byte first: 0x270F is 9999.
// The copy is at 84, and XOR with 0xFF makes it differ whatever it held; the same XOR later
// restores it.
TEST_F(StoreHeaderTest, ChangeCounterMismatchSizesFromFile) {
  std::string path = dir_.file("c.kpz");
  makeStore(path);
  std::vector<uint8_t> bytes = readFile(path);
  // A size of 9999 pages would be corrupt; with the counter copy differing
  // the size comes from the file's length instead.
  bytes[18] = 0;
  bytes[19] = 0;
  bytes[20] = 0x27;
  bytes[21] = 0x0F;
  bytes[84] ^= 0xFF;
  ASSERT_TRUE(writeFile(path, bytes));
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, open(path, &db, SQLITE_OPEN_READWRITE));
  EXPECT_EQ("2", queryText(db, "SELECT count(*) FROM t"));
  EXPECT_EQ("ok", queryText(db, "PRAGMA integrity_check"));
  sqlite3_close(db);
  // The same size with matching copies is beyond the file: corrupt.
  bytes[84] ^= 0xFF;
  ASSERT_TRUE(writeFile(path, bytes));
  std::string count;
  EXPECT_EQ(SQLITE_CORRUPT, countRows(path, &count));
}

// A file of zero length is taken as a new database and not as one with a bad header.
TEST_F(StoreHeaderTest, EmptyFileBecomesAStore) {
  std::string path = dir_.file("empty.kpz");
  ASSERT_TRUE(writeFile(path, {}));
  makeStore(path);
  std::vector<uint8_t> bytes = readFile(path);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(0, memcmp(bytes.data(), "VELD-JQ\0", 8));
}

TEST_F(StoreHeaderTest, StandardFilesAndOursRefuseEachOther) {
  // A standard SQLite file through our VFS is not a database.
  std::string standard = dir_.file("std.db");
  sqlite3* db = nullptr;
  // A null VFS name picks SQLite's default. This relies on the registration not making the store
  // VFS the default, or the file would not be a standard one.
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(standard.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
  ASSERT_EQ(SQLITE_OK, exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); INSERT INTO t VALUES (1, 'a')"));
  sqlite3_close(db);
  std::string count;
  EXPECT_EQ(SQLITE_NOTADB, countRows(standard, &count));

  // Our file through the standard VFS is not a database either.
  std::string ours = dir_.file("ours.kpz");
  makeStore(ours);
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(ours.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
  int rc = SQLITE_OK;
  queryText(db, "SELECT count(*) FROM t", &rc);
  EXPECT_EQ(SQLITE_NOTADB, rc);
  sqlite3_close(db);

  // Nor to the stock command-line shell.
  if (!fsdata_test::haveSqliteShell()) GTEST_SKIP() << "no sqlite3 shell installed";
  // The path stands in single quotes, so it must not contain one. Output is dropped and the exit
  // status alone decides.
  std::string cmd = "/usr/bin/sqlite3 '" + ours + "' 'SELECT count(*) FROM t' >/dev/null 2>&1";
  int status = system(cmd.c_str());
  EXPECT_NE(0, status);
  // The control: the same shell and query succeed on a standard file, so the failure above is due
  // to the store's format and not to a broken shell.
  std::string cmdStd = "/usr/bin/sqlite3 '" + standard + "' 'SELECT count(*) FROM t' >/dev/null 2>&1";
  EXPECT_EQ(0, system(cmdStd.c_str()));
}

TEST_F(StoreHeaderTest, JournalAndLogStayStandardAndRecover) {
  // A write-ahead log store: pages in the log are standard, the checkpoint
  // writes our header back.
  std::string path = dir_.file("wal.kpz");
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, open(path, &db));
  ASSERT_EQ("wal", queryText(db, "PRAGMA journal_mode=wal"));
  ASSERT_EQ(SQLITE_OK, exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)"));
  for (int i = 0; i < 50; ++i) ASSERT_EQ(SQLITE_OK, exec(db, "INSERT INTO t VALUES (NULL, randomblob(500))"));
  EXPECT_EQ("ok", queryText(db, "PRAGMA integrity_check"));
  // Copies the whole log into the store and empties it, so the header in the file comes from the
  // checkpoint's write.
  ASSERT_EQ(SQLITE_OK, exec(db, "PRAGMA wal_checkpoint(TRUNCATE)"));
  sqlite3_close(db);
  std::vector<uint8_t> bytes = readFile(path);
  ASSERT_GE(bytes.size(), 100u);
  EXPECT_EQ(0, memcmp(bytes.data(), "VELD-JQ\0", 8));
  // Version 2 is how SQLite marks a database in write-ahead log mode.
  EXPECT_EQ(2 ^ vfsk::kMaskReadVersion, bytes[9]);
  std::string count;
  EXPECT_EQ(SQLITE_OK, countRows(path, &count));
  EXPECT_EQ("50", count);
}

// Consecutive filler bytes differ, so a field moved or swapped in translation shows in the
// comparison. The fields that are checked then get valid values: page size 0x1000 = 4096, versions
// 1 and 1, fractions 64, 32 and 32.
TEST(StoreHeaderTranslate, RoundTripAndKinds) {
  uint8_t standard[kStoreHeaderSize] = {};
  memcpy(standard, "SQLite format 3", 16);
  for (size_t i = 16; i < kStoreHeaderSize; ++i) standard[i] = static_cast<uint8_t>(i * 7);
  standard[16] = 0x10;
  standard[17] = 0;
  standard[18] = 1;
  standard[19] = 1;
  standard[21] = 64;
  standard[22] = 32;
  standard[23] = 32;
  uint8_t stored[kStoreHeaderSize];
  standardHeaderToStore(standard, stored);
  uint8_t back[kStoreHeaderSize];
  ASSERT_EQ(StoreHeaderKind::kStore, storeHeaderToStandard(stored, back));
  // Everything but the writer's version (always ours) comes back.
  EXPECT_EQ(0, memcmp(standard, back, 96));
  uint8_t zero[kStoreHeaderSize] = {};
  EXPECT_EQ(StoreHeaderKind::kEmpty, storeHeaderToStandard(zero, back));
  EXPECT_EQ(StoreHeaderKind::kForeign, storeHeaderToStandard(standard, back));
  // The input starts with this very text, so the check shows that a foreign header is not passed
  // through to SQLite as it stands.
  EXPECT_NE(0, memcmp(back, "SQLite format 3", 16));
}

}  // namespace
}  // namespace fsdata
