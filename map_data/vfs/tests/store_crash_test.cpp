// A writer process killed (SIGKILL) at random points during 1,000
// transactions leaves a store that opens, passes the integrity check and
// holds every transaction that committed before the kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "map_data/vfs/compressed_vfs.h"
#include "map_data/vfs/store_vfs.h"
#include "map_data/vfs/tests/vfs_test_support.h"

namespace fsdata {
namespace {

using fsdata_test::exec;
using fsdata_test::queryText;
using fsdata_test::TempDir;

constexpr int kTransactions = 1000;
constexpr int kMinKills = 50;
constexpr uint32_t kMaxRoundTransactions = 30;
constexpr uint32_t kMaxKillDelayUs = 1500;

// Row k's value: k written out, zero-padded to a length that varies with k
// (from the bound number, and from the row's own key).
constexpr const char* kValueSql = "printf('%0*d', (?1 * 37) % 300 + 8, ?1)";
constexpr const char* kRowValueSql = "printf('%0*d', (k * 37) % 300 + 8, k)";

// The writer: continues from the last committed transaction; reports each
// commit's number on `fd`. Never returns.
[[noreturn]] void writer(const std::string& uri, const char* vfs, int fd) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, vfs);
  if (rc != SQLITE_OK) _exit(2);
  if (exec(db, "PRAGMA synchronous=OFF; PRAGMA cache_size=8; "
               "CREATE TABLE IF NOT EXISTS t(k INTEGER PRIMARY KEY, v TEXT); "
               "CREATE TABLE IF NOT EXISTS churn(id INTEGER PRIMARY KEY, v BLOB)") != SQLITE_OK) {
    _exit(3);
  }
  int next = std::stoi("0" + queryText(db, "SELECT max(k) FROM t")) + 1;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* churn = nullptr;
  std::string putSql = std::string("INSERT INTO t VALUES (?1, ") + kValueSql + ")";
  if (sqlite3_prepare_v2(db, putSql.c_str(), -1, &put, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO churn VALUES (?1 % 17, zeroblob((?1 * 7919) % 5000))", -1, &churn,
                         nullptr) != SQLITE_OK) {
    _exit(4);
  }
  for (int k = next; k <= kTransactions; ++k) {
    if (exec(db, "BEGIN IMMEDIATE") != SQLITE_OK) _exit(5);
    sqlite3_bind_int(put, 1, k);
    sqlite3_bind_int(churn, 1, k);
    if (sqlite3_step(put) != SQLITE_DONE || sqlite3_step(churn) != SQLITE_DONE) _exit(6);
    sqlite3_reset(put);
    sqlite3_reset(churn);
    if (exec(db, "COMMIT") != SQLITE_OK) _exit(7);
    if (write(fd, &k, sizeof(k)) != static_cast<ssize_t>(sizeof(k))) _exit(8);
  }
  _exit(0);
}

struct CrashFigures {
  int kills = 0;
  int committed = 0;
};

// Checks the store; the highest committed transaction, or -1 on a fault.
int verify(const std::string& path, const char* vfs, bool compressed, int reported) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs);
  int result = -1;
  if (rc == SQLITE_OK) {
    std::string integrity = queryText(db, "PRAGMA integrity_check", &rc);
    EXPECT_EQ("ok", integrity);
    if (compressed) {
      std::string why;
      EXPECT_EQ(SQLITE_OK, sqlite3_file_control(db, "main", kFcntlCheck, &why)) << why;
    }
    std::string last = queryText(db, "SELECT max(k) FROM t", &rc);
    int committed = last.empty() ? 0 : std::stoi(last);
    std::string sql = std::string("SELECT count(*) FROM t WHERE k <= ?1 AND v = ") + kRowValueSql;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr));
    sqlite3_bind_int(st, 1, committed);
    EXPECT_EQ(SQLITE_ROW, sqlite3_step(st));
    int intact = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    EXPECT_EQ(committed, intact) << "every row up to the last is there and intact";
    EXPECT_GE(committed, reported) << "a reported commit is lost";
    if (integrity == "ok" && intact == committed && committed >= reported) result = committed;
  }
  EXPECT_EQ(SQLITE_OK, rc);
  sqlite3_close(db);
  return result;
}

CrashFigures runCrashes(const std::string& path, const std::string& uri, const char* vfs, bool compressed,
                        uint32_t seed) {
  CrashFigures f;
  std::mt19937 rng(seed);
  int attempts = 0;
  while (f.committed < kTransactions && attempts++ < kTransactions * 2) {
    int fds[2];
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      return f;
    }
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      writer(uri, vfs, fds[1]);
    }
    close(fds[1]);
    int target = f.committed + 1 + static_cast<int>(rng() % kMaxRoundTransactions);
    int reported = f.committed;
    int k = 0;
    bool ended = false;
    while (reported < target) {
      ssize_t n = read(fds[0], &k, sizeof(k));
      if (n != static_cast<ssize_t>(sizeof(k))) {
        ended = true;
        break;
      }
      reported = k;
    }
    if (!ended) {
      // Lands anywhere in the transactions that follow, commits included.
      usleep(rng() % kMaxKillDelayUs);
      kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(fds[0], &k, sizeof(k)) == static_cast<ssize_t>(sizeof(k))) reported = k;
    close(fds[0]);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ++f.kills;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "writer failed with status " << status;
      return f;
    }
    int committed = verify(path, vfs, compressed, reported);
    if (committed < 0) return f;
    f.committed = committed;
  }
  return f;
}

class StoreCrashTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SQLITE_OK, registerStoreVfs()); }
  TempDir dir_;
};

TEST_F(StoreCrashTest, PlainStoreSurvivesKills) {
  std::string path = dir_.file("plain.kpz");
  CrashFigures f = runCrashes(path, "file:" + path, kStoreHeaderVfsName, false, 1);
  EXPECT_EQ(kTransactions, f.committed);
  EXPECT_GE(f.kills, kMinKills);
  RecordProperty("kills", f.kills);
  printf("plain store: %d kills, %d transactions\n", f.kills, f.committed);
}

TEST_F(StoreCrashTest, CompressedStoreSurvivesKills) {
  std::string path = dir_.file("zstd.kpz");
  CrashFigures f = runCrashes(path, "file:" + path + "?jq=zstd", kStoreVfsName, true, 2);
  EXPECT_EQ(kTransactions, f.committed);
  EXPECT_GE(f.kills, kMinKills);
  RecordProperty("kills", f.kills);
  printf("compressed store: %d kills, %d transactions\n", f.kills, f.committed);
}

}  // namespace
}  // namespace fsdata
