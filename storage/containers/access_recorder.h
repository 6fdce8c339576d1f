// Keeps, for every database the database container hands out, when each row
// was last used: reports are collected in memory on the storage executor and
// written in batches into the statistics database, one access table per
// database, so garbage collection can pick the rows used longest ago.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "storage/containers/database.h"

namespace orvo_app {

class ICacheContainer;
class ITaskTarget;

namespace db_container {

// Shared by an object and every message of it in flight: a message runs
// under the lock and does nothing once the object marked the token dead.
// Recursive, so a message that has to run its follow-up at once (the
// executor refused it) may do so under the lock it holds.
struct LifetimeToken {
  std::recursive_mutex mutex;
  bool dead = false;
};

// A flush is due after this long since the last one...
constexpr int64_t kAccessFlushIntervalMs = 120000;
// ...or when more records than this are pending.
constexpr int64_t kAccessFlushPending = 10000;
// The statistics database below the statistics directory, and its module.
constexpr char kStatisticsDatabase[] = "databases/db_stat.dat";
constexpr int64_t kStatisticsModule = 2;

class AccessRecorder {
 public:
  // One row of an access table: the data row's primary key and when it was
  // last used (wall-clock milliseconds).
  struct DBRecord {
    int64_t rowId = 0;
    int64_t accessTime = 0;
  };
  using Clock = std::function<int64_t()>;  // wall-clock milliseconds

  // Opens the statistics database below `statisticsDir`. `clock` defaults
  // to the wall clock.
  AccessRecorder(ICacheContainer* owner, const std::string& statisticsDir, ITaskTarget* executor,
                 Clock clock = Clock());
  // Waits for a running message, flushes on this thread, closes the
  // statistics database; queued messages then do nothing.
  ~AccessRecorder();
  AccessRecorder(const AccessRecorder&) = delete;
  AccessRecorder& operator=(const AccessRecorder&) = delete;

  // Any thread: each posts one message to the storage executor.
  void recordAccess(const std::string& dbPath, const std::string& table, int64_t rowId);
  void recordDelete(const std::string& dbPath, const std::string& table, int64_t rowId);
  void flushAsync();
  void ensureAccessTable(const std::string& dbPath);

  // Writes everything pending into the statistics database, accesses before
  // deletions (on the storage executor, or by the destructor).
  void flush();

  // The access table of a database path: blanks, "-", "." and "/" become
  // "_". Statements always quote it as an identifier.
  static std::string accessTableName(const std::string& dbPath);

  // The statistics database, for the collector's scanner and mutator.
  IDatabase* statisticsDatabase() { return statistics_.get(); }
  // Records waiting for the next flush (storage executor only).
  int64_t pendingCount() const { return pendingCount_; }

 private:
  void post(std::function<void()> body);
  void flushIfDue();
  void createAccessTable(const std::string& dbPath);

  std::unique_ptr<IDatabase> statistics_;
  ITaskTarget* executor_;
  std::shared_ptr<LifetimeToken> token_;
  Clock clock_;
  std::unordered_map<std::string, std::unordered_map<std::string, std::unordered_map<int64_t, int64_t>>> accesses_;
  std::unordered_map<std::string, std::unordered_map<std::string, std::set<int64_t>>> deletions_;
  int64_t lastFlush_ = 0;
  int64_t pendingCount_ = 0;
};

}  // namespace db_container
}  // namespace orvo_app
