/*
 * Runs SQLite itself on top of the store VFS, with real files in a temporary directory, and checks
 * both what SQL returns and what bytes end up in the store, its rollback journal and its log. A
 * test usually creates a store through a URI naming the module, closes it, and reopens it by its
 * bare path, so the format has to be recognised from the file. The crash tests do not kill a
 * process: they write the file states that a dead writer would leave and then open the store. Most
 * tests end by checking SQLite's view of the database and the container's own structure.
 */
#include "map_data/vfs/compressed_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>

#include "map_data/vfs/store_vfs.h"
#include "map_data/vfs/tests/vfs_test_support.h"

namespace fsdata {
namespace {

using namespace fsdata_test;  // NOLINT

constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;

class CompressedStoreTest : public ::testing::Test {
 protected:
  // This runs before each test, in one process by default, so registering again must also return
  // SQLITE_OK.
  void SetUp() override { ASSERT_EQ(SQLITE_OK, registerStoreVfs()); }
  void TearDown() override { sqlite3_close(db_); }

  int open(const std::string& uri, int flags = kFlags) {
    // Closing first lets a test reopen a store with a single call; closing a null handle does
    // nothing. A failed sqlite3_open_v2 may still hand back a handle, which the next open() or
    // TearDown() closes. sqlite3_close refuses while statements are open, so tests finalize theirs
    // before they get here.
    sqlite3_close(db_);
    db_ = nullptr;
    return sqlite3_open_v2(uri.c_str(), &db_, flags, kStoreVfsName);
  }
  std::string uri(const std::string& path, const std::string& query = "") {
    // The query takes effect when the flags contain SQLITE_OPEN_URI, as kFlags does. Tests that
    // pass a bare path with SQLITE_OPEN_READWRITE hand over no parameters.
    return "file:" + path + (query.empty() ? "" : "?" + query);
  }
  int isCompressed() {
    // Starts at -1 so that a file control that leaves the value alone is not taken for "plain".
    int v = -1;
    EXPECT_EQ(SQLITE_OK, sqlite3_file_control(db_, "main", kFcntlIsCompressed, &v));
    return v;
  }
  void expectSound() {
    // The two checks cover different layers: integrity_check looks at the b-trees after the pages
    // are unpacked, while kFcntlCheck looks at the container. The latter writes through a
    // std::string pointer, so no other type may be passed.
    EXPECT_EQ("ok", queryText(db_, "PRAGMA integrity_check"));
    std::string why;
    EXPECT_EQ(SQLITE_OK, sqlite3_file_control(db_, "main", kFcntlCheck, &why)) << why;
  }

  TempDir dir_;
  sqlite3* db_ = nullptr;
};

TEST_F(CompressedStoreTest, WrittenWithAModuleReadWithoutParameters) {
  for (const char* module : {"zstd", "zlib", "bsr"}) {
    SCOPED_TRACE(module);
    std::string path = dir_.file(std::string("s_") + module + ".kpz");
    ASSERT_EQ(SQLITE_OK, open(uri(path, std::string("jq=") + module)));
    ASSERT_EQ(SQLITE_OK, exec(db_, "PRAGMA synchronous=OFF; CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)"));
    ASSERT_EQ(SQLITE_OK, exec(db_,
                              "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                              "INSERT INTO t SELECT i, zeroblob(i * 10) || printf('%08d', i) FROM n; COMMIT"));
    EXPECT_EQ(1, isCompressed());
    sqlite3_close(db_);
    db_ = nullptr;
    std::vector<uint8_t> bytes = readFile(path);
    ASSERT_GE(bytes.size(), 16u);
    // Compares the prefix, the name and its terminating zero: 3 + 4 + 1 = 8 bytes for "zstd".
    EXPECT_EQ(0, memcmp(bytes.data(), (std::string("JQ-") + module).c_str(), 3 + strlen(module) + 1));
    ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
    EXPECT_EQ(1, isCompressed());
    EXPECT_EQ("300", queryText(db_, "SELECT count(*) FROM t"));
    // Row 150 holds 1500 zero bytes and then its number, so the digits start at position 1501,
    // counted from 1. The cast is needed because `||` yields text, and SQLite's text functions
    // stop at the first zero byte.
    EXPECT_EQ("00000150", queryText(db_, "SELECT substr(CAST(v AS BLOB), 1501) FROM t WHERE k = 150"));
    expectSound();
    // Smaller than the same store uncompressed (the blobs are mostly zeros;
    // "bsr" cuts one zero run per page only).
    if (strcmp(module, "bsr") != 0) {
      // The rows hold about 450,000 bytes in all, some 1500 each on average, and the file must be
      // below half of that.
      EXPECT_LT(bytes.size(), 300u * 1500 / 2);
    }
  }
}

TEST_F(CompressedStoreTest, LargestPageSizeRoundTrips) {
  std::string path = dir_.file("big.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(path, "jq=bsr")));
  // The page size has to be set before the first table is created. 65536 is one more than 16 bits
  // can hold, and the 70000 random bytes exceed one page, so they spill to an overflow page that
  // hardly compresses.
  ASSERT_EQ(SQLITE_OK, exec(db_,
                            "PRAGMA page_size=65536; CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); "
                            "INSERT INTO t VALUES (1, randomblob(70000)), (2, zeroblob(10))"));
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  EXPECT_EQ(1, isCompressed());
  EXPECT_EQ("65536", queryText(db_, "PRAGMA page_size"));
  EXPECT_EQ("70000", queryText(db_, "SELECT length(v) FROM t WHERE k = 1"));
  expectSound();
}

TEST_F(CompressedStoreTest, PlainStoresPassThroughAndUnknownModulesAreNotDatabases) {
  std::string plain = dir_.file("plain.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(plain)));
  ASSERT_EQ(SQLITE_OK, exec(db_, "CREATE TABLE t(v); INSERT INTO t VALUES (1)"));
  EXPECT_EQ(0, isCompressed());
  EXPECT_EQ("wal", queryText(db_, "PRAGMA journal_mode=wal"));
  sqlite3_close(db_);
  db_ = nullptr;
  // Read after closing, when SQLite has moved the write-ahead log's content into the main file.
  // The 8 bytes include the terminating zero.
  EXPECT_EQ(0, memcmp(readFile(plain).data(), "VELD-JQ\0", 8));

  std::string named = dir_.file("named.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(named, "jq=zstd")));
  ASSERT_EQ(SQLITE_OK, exec(db_, "CREATE TABLE t(v); INSERT INTO t VALUES (1)"));
  sqlite3_close(db_);
  db_ = nullptr;
  std::vector<uint8_t> bytes = readFile(named);
  // Skips "JQ-" and replaces "zstd" with a name of the same length, so the terminator and all
  // fields behind it stay where they were.
  memcpy(bytes.data() + 3, "nope", 4);
  ASSERT_TRUE(writeFile(named, bytes));
  // Opening still succeeds because SQLite reads the file at the first statement, and the error
  // surfaces there.
  ASSERT_EQ(SQLITE_OK, open(named, SQLITE_OPEN_READWRITE));
  int rc = SQLITE_OK;
  queryText(db_, "SELECT count(*) FROM t", &rc);
  EXPECT_EQ(SQLITE_NOTADB, rc);
}

TEST_F(CompressedStoreTest, WriteAheadLogAndExclusiveLockingAreRefused) {
  ASSERT_EQ(SQLITE_OK, open(uri(dir_.file("w.kpz"), "jq=zlib")));
  ASSERT_EQ(SQLITE_OK, exec(db_, "CREATE TABLE t(v)"));
  EXPECT_EQ(SQLITE_ERROR, exec(db_, "PRAGMA journal_mode=wal"));
  // The message has to be read before the next statement on this connection replaces it.
  EXPECT_STREQ("journal_mode=wal may not be used with a compressed store", sqlite3_errmsg(db_));
  EXPECT_EQ(SQLITE_ERROR, exec(db_, "PRAGMA locking_mode=exclusive"));
  EXPECT_EQ("delete", queryText(db_, "PRAGMA journal_mode"));
  EXPECT_EQ("truncate", queryText(db_, "PRAGMA journal_mode=truncate"));
  EXPECT_EQ(SQLITE_OK, exec(db_, "INSERT INTO t VALUES (1)"));
  expectSound();
}

TEST_F(CompressedStoreTest, PasswordCiphersRecords) {
  std::string path = dir_.file("c.kpz");
  // The URI decodes %20 to a space. The reopening below repeats the password but not the module.
  ASSERT_EQ(SQLITE_OK, open(uri(path, "jq=zstd&password=open%20sesame")));
  ASSERT_EQ(SQLITE_OK, exec(db_, "CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('hidden words here')"));
  sqlite3_close(db_);
  db_ = nullptr;
  ASSERT_EQ(SQLITE_OK, open(uri(path, "password=open%20sesame"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI));
  EXPECT_EQ("hidden words here", queryText(db_, "SELECT v FROM t"));
  for (const char* query : {"password=wrong", ""}) {
    SCOPED_TRACE(query);
    int rc = open(uri(path, query), SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI);
    // The failure may surface in the open or in the first read. If the open fails, its own code is
    // kept and compared.
    if (rc == SQLITE_OK) queryText(db_, "SELECT v FROM t", &rc);
    EXPECT_EQ(SQLITE_CORRUPT, rc);
  }
}

TEST_F(CompressedStoreTest, TwoConnectionsSeeEachOthersCommits) {
  std::string path = dir_.file("two.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(path, "jq=zstd")));
  ASSERT_EQ(SQLITE_OK, exec(db_, "PRAGMA synchronous=OFF; CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)"));
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, kStoreVfsName));
  for (int i = 1; i <= 40; ++i) {
    // Odd rounds write through db_ and even rounds through the second connection, so each must
    // notice the other's commit before its next read or write.
    sqlite3* writer = (i % 2) ? db_ : other;
    sqlite3* reader = (i % 2) ? other : db_;
    ASSERT_EQ(SQLITE_OK, exec(writer, "INSERT INTO t VALUES (" + std::to_string(i) + ", zeroblob(" +
                                          std::to_string(100 * i) + "))"));
    ASSERT_EQ(std::to_string(i), queryText(reader, "SELECT count(*) FROM t")) << i;
    if (i % 10 == 0) {
      // In round 10 db_ deletes row 5 and the other connection puts it back, so the count still
      // equals the round number afterwards, while both have written in the same round.
      ASSERT_EQ(SQLITE_OK, exec(reader, "DELETE FROM t WHERE k = " + std::to_string(i - 5)));
    }
    if (i % 10 == 0) {
      ASSERT_EQ(SQLITE_OK, exec(writer, "INSERT INTO t VALUES (" + std::to_string(i - 5) + ", 'x')"));
    }
  }
  std::string why;
  EXPECT_EQ(SQLITE_OK, sqlite3_file_control(other, "main", kFcntlCheck, &why)) << why;
  sqlite3_close(other);
  expectSound();
}

// A block journal as a writer killed after writing it leaves it: every
// block of `old` (the container before the commit), then the trailer.
std::vector<uint8_t> journalFor(const std::vector<uint8_t>& old) {
  auto put64 = [](std::vector<uint8_t>* out, uint64_t v) {
    // Most significant byte first.
    for (int i = 7; i >= 0; --i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The layout is 8 bytes of magic and three 8-byte numbers (old size, block size, block count),
  // 32 bytes in all, then 8 + 4096 bytes for each block, then 16 bytes of trailer. An old
  // container of 5000 bytes takes 2 blocks, so its journal has 32 + 2 * 4104 + 16 = 8256 bytes.
  std::vector<uint8_t> j = {'V', 'E', 'L', 'D', 'Z', 'J', '0', '1'};
  const size_t block = 4096;
  size_t blocks = (old.size() + block - 1) / block;
  put64(&j, old.size());
  put64(&j, block);
  put64(&j, blocks);
  for (size_t b = 0; b < blocks; ++b) {
    put64(&j, b);
    std::vector<uint8_t> bytes(block, 0);
    // The last block is padded with zeros; the exact size recorded in front tells where the
    // restored container ends.
    std::copy(old.begin() + b * block, old.begin() + std::min(old.size(), (b + 1) * block), bytes.begin());
    j.insert(j.end(), bytes.begin(), bytes.end());
  }
  // The checksum covers everything so far, the magic included, and is computed before its own 8
  // bytes are appended.
  put64(&j, crc32(0, j.data(), static_cast<uInt>(j.size())));
  for (char c : std::string("VELDZJEN")) j.push_back(static_cast<uint8_t>(c));
  return j;
}

TEST_F(CompressedStoreTest, LeftJournalRollsBackAContainerButNotAPlainStore) {
  std::string path = dir_.file("j.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(path, "jq=zlib")));
  ASSERT_EQ(SQLITE_OK, exec(db_,
                            "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); "
                            "INSERT INTO t VALUES (1, zeroblob(5000)), (2, 'two')"));
  sqlite3_close(db_);
  db_ = nullptr;
  // Taken with the connection closed: the journal is built from these bytes, and the rollback must
  // reproduce them.
  std::vector<uint8_t> before = readFile(path);
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  ASSERT_EQ(SQLITE_OK, exec(db_, "UPDATE t SET v = zeroblob(9000) WHERE k = 2; INSERT INTO t VALUES (3, 'three')"));
  sqlite3_close(db_);
  db_ = nullptr;
  // The writer died after its journal was complete: the container goes back.
  ASSERT_TRUE(writeFile(path + "-journal", journalFor(before)));
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  // The first query makes the connection read the file and thereby play the journal. Row 3
  // disappears and row 2 is back to 'two', 3 bytes long.
  EXPECT_EQ("2", queryText(db_, "SELECT count(*) FROM t"));
  EXPECT_EQ("3", queryText(db_, "SELECT length(v) FROM t WHERE k = 2"));
  expectSound();
  sqlite3_close(db_);
  db_ = nullptr;
  EXPECT_TRUE(readFile(path + "-journal").empty());
  // Equal byte for byte, including the size, although the second transaction had changed the file.
  EXPECT_EQ(before, readFile(path));

  // The same journal beside a plain store file is stale: emptied, not played.
  std::string plain = dir_.file("p.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(plain)));
  ASSERT_EQ(SQLITE_OK, exec(db_, "CREATE TABLE t(v); INSERT INTO t VALUES (1)"));
  sqlite3_close(db_);
  db_ = nullptr;
  // Playing this journal would overwrite the plain database with the blocks of another file.
  ASSERT_TRUE(writeFile(plain + "-journal", journalFor(before)));
  ASSERT_EQ(SQLITE_OK, open(plain, SQLITE_OPEN_READWRITE));
  EXPECT_EQ("1", queryText(db_, "SELECT count(*) FROM t"));
  EXPECT_EQ("ok", queryText(db_, "PRAGMA integrity_check"));
  EXPECT_TRUE(readFile(plain + "-journal").empty());
}

// Every state a writer killed during a commit leaves behind: the journal
// cut anywhere (the container untouched), or the journal complete and the
// container's blocks written up to any block (the header block first, so
// the header may describe records and a size that are not there yet). The
// next connection opens the store without an error, and the store holds
// the transaction before the commit or, once the journal is gone, the one
// after it.
TEST_F(CompressedStoreTest, EveryKillPointOfACommitRecovers) {
  std::string path = dir_.file("k.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(path, "jq=zstd")));
  ASSERT_EQ(SQLITE_OK, exec(db_,
                            "PRAGMA synchronous=OFF; CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40) "
                            "INSERT INTO t SELECT i, randomblob(300) FROM n"));
  sqlite3_close(db_);
  db_ = nullptr;
  const std::vector<uint8_t> before = readFile(path);
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  // Moves records, frees slots and grows the container by several blocks.
  ASSERT_EQ(SQLITE_OK, exec(db_,
                            "BEGIN; UPDATE t SET v = randomblob(700) WHERE k % 3 = 0; "
                            "DELETE FROM t WHERE k % 7 = 0; "
                            "WITH RECURSIVE n(i) AS (SELECT 41 UNION ALL SELECT i+1 FROM n WHERE i<90) "
                            "INSERT INTO t SELECT i, randomblob(500) FROM n; COMMIT"));
  // 40 rows less the 5 multiples of 7, plus 50 new ones, make 85. That differs from 40, so the
  // count alone tells which transaction a store holds.
  const std::string afterCount = queryText(db_, "SELECT count(*) FROM t");
  sqlite3_close(db_);
  db_ = nullptr;
  const std::vector<uint8_t> after = readFile(path);
  const size_t block = 4096;
  // Without this growth no kill point would leave blocks past the old end, which a rollback has to
  // cut off again.
  ASSERT_GT(after.size(), before.size() + 2 * block);
  const std::vector<uint8_t> journal = journalFor(before);

  struct KillPoint {
    size_t journalBytes;   // of the complete journal
    size_t blocksWritten;  // blocks of the new container written in order
  };
  std::vector<KillPoint> points;
  // The cuts leave nothing, the magic alone, the header and the first block's number (32 + 8 =
  // 40), one whole block and the second block's number (4144), and everything but the last byte of
  // the trailer. In all of them the container is untouched, because it is written once the journal
  // is complete.
  for (size_t cut : {size_t(0), size_t(8), size_t(40), size_t(40 + 8 + block), journal.size() - 1}) {
    points.push_back({cut, 0});
  }
  // Starts at 0, a complete journal beside an untouched container, where playing it must change
  // nothing, and goes on to the count at which every block is written.
  for (size_t b = 0; b <= (after.size() + block - 1) / block; ++b) points.push_back({journal.size(), b});

  for (const KillPoint& kp : points) {
    SCOPED_TRACE("journal bytes " + std::to_string(kp.journalBytes) + ", blocks " + std::to_string(kp.blocksWritten));
    std::vector<uint8_t> file = before;
    for (size_t b = 0; b < kp.blocksWritten && b * block < after.size(); ++b) {
      size_t end = std::min(after.size(), (b + 1) * block);
      // The file grows as blocks beyond the old end arrive. The last block may be partial, so
      // `end` stops at the new container's size.
      if (file.size() < end) file.resize(end, 0);
      std::copy(after.begin() + b * block, after.begin() + end, file.begin() + b * block);
    }
    // Both files are written afresh for every kill point, so the row inserted in one round does
    // not reach the next.
    ASSERT_TRUE(writeFile(path, file));
    ASSERT_TRUE(writeFile(path + "-journal", std::vector<uint8_t>(journal.begin(), journal.begin() + kp.journalBytes)));
    ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
    EXPECT_EQ("40", queryText(db_, "SELECT count(*) FROM t"));
    expectSound();
    // Recovery has to leave a store that can commit again, not just one that can be read.
    EXPECT_EQ(SQLITE_OK, exec(db_, "INSERT INTO t VALUES (1000, 'after the kill')"));
    EXPECT_EQ("41", queryText(db_, "SELECT count(*) FROM t"));
    sqlite3_close(db_);
    db_ = nullptr;
    EXPECT_TRUE(readFile(path + "-journal").empty());
  }

  // Killed after the journal was cut: the commit stands.
  ASSERT_TRUE(writeFile(path, after));
  ASSERT_TRUE(writeFile(path + "-journal", {}));
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  EXPECT_EQ(afterCount, queryText(db_, "SELECT count(*) FROM t"));
  expectSound();
}

// Random inserts, updates and deletes in transactions (some rolled back,
// some large enough to spill SQLite's cache), checked against a model, then
// compaction.
// In the container's log mode too, with checkpoints now and then.
class CompressedStoreModeTest : public CompressedStoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CompressedStoreModeTest, RandomWritesAndCompactionStaySound) {
  std::string path = dir_.file("r.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(path, "jq=zstd")));
  ASSERT_EQ(GetParam(), queryText(db_, std::string("PRAGMA zipvfs_journal_mode=") + GetParam()));
  ASSERT_EQ("50", queryText(db_, "PRAGMA wal_autocheckpoint=50"));
  // A cache of 20 pages makes SQLite write out pages in the middle of the larger transactions, so
  // a ROLLBACK has to undo pages that already reached the VFS.
  ASSERT_EQ(SQLITE_OK, exec(db_,
                            "PRAGMA synchronous=OFF; PRAGMA cache_size=20; "
                            "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)"));
  std::mt19937 rng(21);
  std::map<int, int> model;  // key -> blob length
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* del = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO t VALUES (?, zeroblob(?) || ?)", -1, &put, nullptr));
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db_, "DELETE FROM t WHERE k = ?", -1, &del, nullptr));
  for (int txn = 0; txn < 60; ++txn) {
    ASSERT_EQ(SQLITE_OK, exec(db_, "BEGIN"));
    // Changes go to a copy that replaces the model at COMMIT; after a ROLLBACK it is simply
    // dropped.
    std::map<int, int> changed = model;
    // Every tenth transaction has up to 400 operations, the others up to 20.
    int ops = 1 + static_cast<int>(rng() % (txn % 10 == 9 ? 400 : 20));
    for (int i = 0; i < ops; ++i) {
      int key = static_cast<int>(rng() % 500);
      if (rng() % 4 == 0) {
        sqlite3_bind_int(del, 1, key);
        // Deleting a key that is not there also ends in SQLITE_DONE, just as erase() does nothing
        // then.
        ASSERT_EQ(SQLITE_DONE, sqlite3_step(del));
        sqlite3_reset(del);
        changed.erase(key);
      } else {
        int len = static_cast<int>(rng() % 6000);
        sqlite3_bind_int(put, 1, key);
        sqlite3_bind_int(put, 2, len);
        sqlite3_bind_int(put, 3, key);
        ASSERT_EQ(SQLITE_DONE, sqlite3_step(put));
        sqlite3_reset(put);
        // The value is `len` zeros followed by the key's digits: key 42 with len 100 gives 102
        // bytes.
        changed[key] = len + static_cast<int>(std::to_string(key).size());
      }
    }
    if (rng() % 5 == 0) {
      ASSERT_EQ(SQLITE_OK, exec(db_, "ROLLBACK"));
    } else {
      ASSERT_EQ(SQLITE_OK, exec(db_, "COMMIT"));
      model = changed;
    }
  }
  // Both statements must go before the reopening further down, because sqlite3_close fails while
  // any is left.
  sqlite3_finalize(put);
  sqlite3_finalize(del);
  auto verify = [&] {
    // The loop below stops at the shorter side, so this count is what catches missing or surplus
    // rows.
    EXPECT_EQ(std::to_string(model.size()), queryText(db_, "SELECT count(*) FROM t"));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db_, "SELECT k, length(CAST(v AS BLOB)) FROM t ORDER BY k", -1, &st, nullptr));
    auto it = model.begin();
    while (sqlite3_step(st) == SQLITE_ROW && it != model.end()) {
      EXPECT_EQ(it->first, sqlite3_column_int(st, 0));
      EXPECT_EQ(it->second, sqlite3_column_int(st, 1));
      ++it;
    }
    sqlite3_finalize(st);
    expectSound();
  };
  verify();
  ASSERT_EQ(SQLITE_OK, exec(db_, "DELETE FROM t WHERE k % 3 = 0"));
  // Mirrors the DELETE in the model, key 0 included. erase() returns the next position, so the
  // walk stays valid. The deletion also gives the compaction below free space to remove.
  for (auto it = model.begin(); it != model.end();) it = it->first % 3 == 0 ? model.erase(it) : std::next(it);
  ContainerStats before;
  ASSERT_EQ(SQLITE_OK, sqlite3_file_control(db_, "main", kFcntlStats, &before));
  ASSERT_EQ(SQLITE_OK, sqlite3_file_control(db_, "main", kFcntlCompact, nullptr));
  ContainerStats after;
  ASSERT_EQ(SQLITE_OK, sqlite3_file_control(db_, "main", kFcntlStats, &after));
  EXPECT_EQ(0u, after.freeSlots);
  // At most equal, since compaction may move records toward the start but must not lengthen the
  // area.
  EXPECT_LE(after.recordEnd, before.recordEnd);
  verify();
  // SQLite's own rebuild of the file goes through the layer as well.
  ASSERT_EQ(SQLITE_OK, exec(db_, "VACUUM"));
  verify();
  // And again after reopening.
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  verify();
}

INSTANTIATE_TEST_SUITE_P(JournalModes, CompressedStoreModeTest, ::testing::Values("truncate", "wal"));

uint32_t containerVersion(const std::vector<uint8_t>& file) {
  // The version is the big-endian number in bytes 176 to 179. A shorter file yields a value that
  // is neither 1 nor 2, so the comparisons fail instead of reading past the end.
  if (file.size() < 180) return 0xFFFFFFFF;
  return (uint32_t(file[176]) << 24) | (uint32_t(file[177]) << 16) | (uint32_t(file[178]) << 8) | file[179];
}

// The container's own journal modes: the log mode makes the container
// version 2 and keeps commits out of the file until a checkpoint; every
// connection reads through the log; leaving the mode checkpoints and goes
// back to version 1. The rollback modes differ in what they leave behind.
TEST_F(CompressedStoreTest, ContainerJournalModesAndTheLog) {
  std::string path = dir_.file("l.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(path, "jq=zstd")));
  ASSERT_EQ(SQLITE_OK, exec(db_, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); INSERT INTO t VALUES (1, 'one')"));
  EXPECT_EQ("truncate", queryText(db_, "PRAGMA zipvfs_journal_mode"));
  EXPECT_EQ(1u, containerVersion(readFile(path)));
  EXPECT_EQ("wal", queryText(db_, "PRAGMA zipvfs_journal_mode=WAL"));
  EXPECT_EQ("wal", queryText(db_, "PRAGMA zipvfs_journal_mode=bogus"));
  // Taken after the switch has put version 2 into the file. Until the checkpoint, comparisons with
  // this copy show that commits leave the file alone.
  const std::vector<uint8_t> logged = readFile(path);
  EXPECT_EQ(2u, containerVersion(logged));
  // SQLite's own write-ahead log stays refused.
  EXPECT_EQ(SQLITE_ERROR, exec(db_, "PRAGMA journal_mode=wal"));
  ASSERT_EQ(SQLITE_OK, exec(db_,
                            "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<60) "
                            "INSERT INTO t SELECT i, randomblob(400) FROM n"));
  EXPECT_EQ(logged, readFile(path));  // the commit is in the log only
  EXPECT_FALSE(readFile(path + "-clog").empty());

  // A second connection follows the log, and writes to it.
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, kStoreVfsName));
  EXPECT_EQ("60", queryText(other, "SELECT count(*) FROM t"));
  EXPECT_EQ("wal", queryText(other, "PRAGMA zipvfs_journal_mode"));
  ASSERT_EQ(SQLITE_OK, exec(other, "DELETE FROM t WHERE k > 50"));
  EXPECT_EQ("50", queryText(db_, "SELECT count(*) FROM t"));
  // A checkpoint is blocked while the other connection reads.
  sqlite3_stmt* reading = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(other, "SELECT k FROM t", -1, &reading, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(reading));
  EXPECT_EQ("1", queryText(db_, "PRAGMA wal_checkpoint"));
  // The statement has to be finalized first, or the close would fail and the reader would go on
  // blocking checkpoints.
  sqlite3_finalize(reading);
  sqlite3_close(other);

  // Reopened without a checkpoint: the log is read again.
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  EXPECT_EQ("50", queryText(db_, "SELECT count(*) FROM t"));
  expectSound();
  EXPECT_EQ("0", queryText(db_, "PRAGMA wal_checkpoint"));
  EXPECT_TRUE(readFile(path + "-clog").empty());
  // The rows have moved from the log into the file itself.
  EXPECT_NE(logged, readFile(path));
  EXPECT_EQ("50", queryText(db_, "SELECT count(*) FROM t"));
  // An automatic checkpoint once the log holds the threshold.
  EXPECT_EQ("3", queryText(db_, "PRAGMA wal_autocheckpoint=3"));
  // Nine rows of 3000 random bytes make 27,000 bytes, more than three 4096-byte blocks, so this
  // single commit passes the threshold and empties the log.
  ASSERT_EQ(SQLITE_OK, exec(db_, "UPDATE t SET v = randomblob(3000) WHERE k < 10"));
  EXPECT_TRUE(readFile(path + "-clog").empty());
  expectSound();

  // Out of the log: checkpointed, version 1, the rollback modes by what
  // they leave beside the file after a commit.
  EXPECT_EQ("delete", queryText(db_, "PRAGMA zipvfs_journal_mode=delete"));
  EXPECT_EQ(1u, containerVersion(readFile(path)));
  EXPECT_TRUE(readFile(path + "-clog").empty());
  ASSERT_EQ(SQLITE_OK, exec(db_, "INSERT INTO t VALUES (100, 'hundred')"));
  // "delete" removes the journal, so access() has to fail here; an empty file would not do.
  EXPECT_NE(0, access((path + "-journal").c_str(), F_OK));
  EXPECT_EQ("persist", queryText(db_, "PRAGMA zipvfs_journal_mode=persist"));
  ASSERT_EQ(SQLITE_OK, exec(db_, "INSERT INTO t VALUES (101, randomblob(3000))"));
  std::vector<uint8_t> journal = readFile(path + "-journal");
  ASSERT_GT(journal.size(), 8u);
  // "persist" keeps the journal's content but zeroes its first 8 bytes, where the magic stands, so
  // it no longer counts as a journal to play.
  EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(journal.begin(), journal.begin() + 8));
  // "truncate" comes last on purpose: "persist" left a journal with content, and the emptiness
  // checked after the loop is the effect of this mode.
  for (const char* mode : {"off", "memory", "truncate"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(mode, queryText(db_, std::string("PRAGMA zipvfs_journal_mode=") + mode));
    ASSERT_EQ(SQLITE_OK, exec(db_, "UPDATE t SET v = randomblob(500) WHERE k = 100"));
  }
  EXPECT_TRUE(readFile(path + "-journal").empty());
  // The 50 rows from before plus rows 100 and 101; the updates in the loop add none.
  EXPECT_EQ("52", queryText(db_, "SELECT count(*) FROM t"));
  expectSound();
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  EXPECT_EQ("52", queryText(db_, "SELECT count(*) FROM t"));
}

// A writer killed while it appended to the log: frames after the last
// complete commit are not read, whatever byte the log was cut at, and the
// next commit goes on from there.
TEST_F(CompressedStoreTest, LogCutAnywhereKeepsTheLastCompleteCommit) {
  std::string path = dir_.file("c.kpz");
  ASSERT_EQ(SQLITE_OK, open(uri(path, "jq=zlib")));
  ASSERT_EQ(SQLITE_OK, exec(db_,
                            "PRAGMA synchronous=OFF; PRAGMA zipvfs_journal_mode=wal; "
                            "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40) "
                            "INSERT INTO t SELECT i, randomblob(300) FROM n"));
  sqlite3_close(db_);
  db_ = nullptr;
  const std::vector<uint8_t> file = readFile(path);
  const std::vector<uint8_t> before = readFile(path + "-clog");
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  ASSERT_EQ(SQLITE_OK, exec(db_,
                            "WITH RECURSIVE n(i) AS (SELECT 41 UNION ALL SELECT i+1 FROM n WHERE i<90) "
                            "INSERT INTO t SELECT i, randomblob(500) FROM n"));
  sqlite3_close(db_);
  db_ = nullptr;
  // Neither the commit nor closing the last connection has moved anything into the file, so the
  // new rows exist in the log alone.
  ASSERT_EQ(file, readFile(path));
  const std::vector<uint8_t> after = readFile(path + "-clog");
  // A frame is a 24-byte header and a 4096-byte block. More than two of them ensures that the cut
  // after one whole frame still falls before the commit is complete.
  ASSERT_GT(after.size(), before.size() + 2 * (24 + 4096));
  // The cuts fall at the end of the first commit, one byte into the next frame, after its header,
  // after that whole frame, before the last 4096 bytes, and one byte before the end. None leaves
  // the second commit complete, so each must show the 40 rows of the first.
  std::vector<size_t> cuts = {before.size(),       before.size() + 1, before.size() + 24, before.size() + 24 + 4096,
                              after.size() - 4096, after.size() - 1};
  for (size_t cut : cuts) {
    SCOPED_TRACE("log bytes " + std::to_string(cut));
    // The insert of the previous round went into the log, so both files are put back before each
    // cut.
    ASSERT_TRUE(writeFile(path, file));
    ASSERT_TRUE(writeFile(path + "-clog", std::vector<uint8_t>(after.begin(), after.begin() + cut)));
    ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
    EXPECT_EQ("40", queryText(db_, "SELECT count(*) FROM t"));
    expectSound();
    ASSERT_EQ(SQLITE_OK, exec(db_, "INSERT INTO t VALUES (1000, 'after the kill')"));
    // Reopened because the writing connection could answer from what it holds in memory. If the
    // new commit had been placed behind the broken frames, a fresh reader would stop before it and
    // count 40.
    ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
    EXPECT_EQ("41", queryText(db_, "SELECT count(*) FROM t"));
    sqlite3_close(db_);
    db_ = nullptr;
  }
  // The uncut log shows that the 50 further rows were missing above because of the cuts and not
  // for another cause.
  ASSERT_TRUE(writeFile(path, file));
  ASSERT_TRUE(writeFile(path + "-clog", after));
  ASSERT_EQ(SQLITE_OK, open(path, SQLITE_OPEN_READWRITE));
  EXPECT_EQ("90", queryText(db_, "SELECT count(*) FROM t"));
  expectSound();
}

}  // namespace
}  // namespace fsdata
