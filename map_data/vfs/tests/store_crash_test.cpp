// A writer process killed (SIGKILL) at random points during 1,000
// transactions leaves a store that opens, passes the integrity check and
// holds every transaction that committed before the kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
// A round runs kMinRound to kMinRound + kRoundSpread - 1 transactions to
// its target, then up to kMaxOvershoot more while the kill is on its way;
// the writer never goes beyond that, so 1,000 transactions take at least
// 1000 / (16 + 3) > 50 kills.
constexpr uint32_t kMinRound = 12;
constexpr uint32_t kRoundSpread = 5;
constexpr uint32_t kMaxOvershoot = 3;
constexpr uint32_t kMaxKillDelayUs = 1500;

// Row k's value: k written out, zero-padded to a length that varies with k
// (from the bound number, and from the row's own key).
constexpr const char* kValueSql = "printf('%0*d', (?1 * 37) % 300 + 8, ?1)";
constexpr const char* kRowValueSql = "printf('%0*d', (k * 37) % 300 + 8, k)";

// Run by every writer before its first transaction (the forked writers
// inherit it): the container's journal mode of the case.
const char* g_writerSetup = "";

// The writer: continues from the last committed transaction up to `last`;
// reports each commit's number on `fd`. Ends after the 1,000th; short of
// it, waits at `last` for its kill. Never returns.
[[noreturn]] void writer(const std::string& uri, const char* vfs, int fd, int last) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, vfs);
  if (rc != SQLITE_OK) _exit(2);
  if (exec(db, g_writerSetup) != SQLITE_OK) _exit(9);
  if (exec(db,
           "PRAGMA synchronous=OFF; PRAGMA cache_size=8; "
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
  for (int k = next; k <= std::min(last, kTransactions); ++k) {
    if (exec(db, "BEGIN IMMEDIATE") != SQLITE_OK) _exit(5);
    sqlite3_bind_int(put, 1, k);
    sqlite3_bind_int(churn, 1, k);
    if (sqlite3_step(put) != SQLITE_DONE || sqlite3_step(churn) != SQLITE_DONE) _exit(6);
    sqlite3_reset(put);
    sqlite3_reset(churn);
    if (exec(db, "COMMIT") != SQLITE_OK) _exit(7);
    if (write(fd, &k, sizeof(k)) != static_cast<ssize_t>(sizeof(k))) _exit(8);
  }
  if (last >= kTransactions) _exit(0);
  while (true) pause();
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

// Writers are forked by a small process forked before the test does any
// work of its own: forking the grown test process for every round would
// cost more than the round. The zygote answers each request (the writer's
// last transaction) with the writer's pid and, once the writer is gone, its
// wait status.
[[noreturn]] void zygote(const std::string& uri, const char* vfs, int requests, int answers, int commits) {
  int last = 0;
  while (read(requests, &last, sizeof(last)) == static_cast<ssize_t>(sizeof(last))) {
    pid_t pid = fork();
    if (pid == 0) {
      close(requests);
      close(answers);
      writer(uri, vfs, commits, last);
    }
    int started[2] = {static_cast<int>(pid), 0};
    if (write(answers, started, sizeof(started)) != static_cast<ssize_t>(sizeof(started))) _exit(1);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    int ended[2] = {static_cast<int>(pid), status};
    if (write(answers, ended, sizeof(ended)) != static_cast<ssize_t>(sizeof(ended))) _exit(1);
  }
  _exit(0);
}

CrashFigures runCrashes(const std::string& path, const std::string& uri, const char* vfs, bool compressed,
                        uint32_t seed) {
  CrashFigures f;
  int requests[2];
  int answers[2];
  int commits[2];
  if (pipe(requests) != 0 || pipe(answers) != 0 || pipe(commits) != 0) {
    ADD_FAILURE() << "pipe";
    return f;
  }
  pid_t zygotePid = fork();
  if (zygotePid == 0) {
    close(requests[1]);
    close(answers[0]);
    close(commits[0]);
    zygote(uri, vfs, requests[0], answers[1], commits[1]);
  }
  close(requests[0]);
  close(answers[1]);
  close(commits[1]);
  fcntl(commits[0], F_SETFL, O_NONBLOCK);
  std::mt19937 rng(seed);
  int attempts = 0;
  auto drain = [&](int* reported) {
    int k = 0;
    while (read(commits[0], &k, sizeof(k)) == static_cast<ssize_t>(sizeof(k))) *reported = k;
  };
  while (f.committed < kTransactions && attempts++ < kTransactions * 2) {
    int target = f.committed + static_cast<int>(kMinRound + rng() % kRoundSpread);
    int last = target + static_cast<int>(rng() % (kMaxOvershoot + 1));
    if (write(requests[1], &last, sizeof(last)) != static_cast<ssize_t>(sizeof(last))) {
      ADD_FAILURE() << "zygote gone";
      break;
    }
    int reported = f.committed;
    bool killed = false;
    int reply[2] = {0, 0};
    // The writer's pid comes first; its status once it is gone.
    pollfd watch[2] = {{commits[0], POLLIN, 0}, {answers[0], POLLIN, 0}};
    bool havePid = false;
    pid_t pid = -1;
    while (true) {
      if (poll(watch, 2, -1) < 0) continue;
      if (watch[0].revents & POLLIN) drain(&reported);
      if (havePid && !killed && reported >= target) {
        // Lands anywhere in the transactions that follow, commits included.
        usleep(rng() % kMaxKillDelayUs);
        kill(pid, SIGKILL);
        killed = true;
      }
      if (watch[1].revents & (POLLIN | POLLHUP)) {
        if (read(answers[0], reply, sizeof(reply)) != static_cast<ssize_t>(sizeof(reply))) {
          ADD_FAILURE() << "zygote gone";
          return f;
        }
        if (havePid) break;
        havePid = true;
        pid = reply[0];
        if (pid <= 0) {
          ADD_FAILURE() << "fork failed";
          return f;
        }
        if (reported >= target && !killed) {
          usleep(rng() % kMaxKillDelayUs);
          kill(pid, SIGKILL);
          killed = true;
        }
      }
    }
    drain(&reported);
    int status = reply[1];
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ++f.kills;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "writer failed with status " << status;
      break;
    }
    int committed = verify(path, vfs, compressed, reported);
    if (committed < 0) break;
    f.committed = committed;
  }
  close(requests[1]);
  int status = 0;
  waitpid(zygotePid, &status, 0);
  close(answers[0]);
  close(commits[0]);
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

// The container's log mode: kills land in appends to the log and in the
// checkpoints that copy it into the container (one every 20 blocks).
TEST_F(StoreCrashTest, CompressedStoreInLogModeSurvivesKills) {
  std::string path = dir_.file("log.kpz");
  g_writerSetup = "PRAGMA zipvfs_journal_mode=wal; PRAGMA wal_autocheckpoint=20";
  CrashFigures f = runCrashes(path, "file:" + path + "?jq=zstd", kStoreVfsName, true, 3);
  g_writerSetup = "";
  EXPECT_EQ(kTransactions, f.committed);
  EXPECT_GE(f.kills, kMinKills);
  RecordProperty("kills", f.kills);
  printf("compressed store in log mode: %d kills, %d transactions\n", f.kills, f.committed);
}

}  // namespace
}  // namespace fsdata
