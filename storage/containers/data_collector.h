// Decides, per database of the database container, which rows a clean or a
// garbage collection deletes, from the last access times the access
// recorder keeps, and deletes them in slices on the recorder's thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/containers/access_recorder.h"
#include "storage/containers/cache_container.h"

namespace orvo_app {

class ITaskTarget;

namespace db_container {

class RecordableDatabase;

// Most rows one removal slice deletes before it posts the next slice.
constexpr int64_t kRowsPerRemovalSlice = 50;

struct ScanResult {
  // In a scan: access records (all of the database, those not selected).
  // In a collector answer: bytes (the file, what is estimated to remain).
  struct Size {
    int64_t total = 0;
    int64_t resident = 0;
  };
  // Selected records by data table, oldest access first.
  std::map<std::string, std::vector<AccessRecorder::DBRecord>> records;
  Size size;
};

// Called exactly once per request.
using CollectorCallback = std::function<void(const ScanResult::Size&)>;
// Called once when all selected records were worked through.
using MutatorCallback = std::function<void(int64_t removedCount)>;
using CollectorClock = std::function<int64_t()>;  // wall-clock milliseconds

// Selects the access records whose rows may go under an item's strategy.
class Scanner {
 public:
  explicit Scanner(AccessRecorder* recorder);
  // `startTime` is the process start (the default recent-time cut), `now`
  // the current time.
  void setClocks(CollectorClock startTime, CollectorClock now);
  ScanResult scanDB(const CacheItem& item, int64_t fileSize);

 private:
  AccessRecorder* recorder_;
  CollectorClock startTime_;
  CollectorClock now_;
};

// Deletes selected rows through the database's wrapper.
class Mutator {
 public:
  // One slice: deletes at most kRowsPerRemovalSlice rows whose access
  // record is unchanged since the scan, then posts the rest to `thread` (run
  // at once when the thread refuses it) or calls `callback`.
  static void recursivelyRemoveSliceTask(const std::map<std::string, std::vector<AccessRecorder::DBRecord>>& records,
                                         int64_t removedCount, RecordableDatabase* db, AccessRecorder* recorder,
                                         ITaskTarget* thread, const MutatorCallback& callback);
};

// Runs the four collection requests for one database item; every request
// is answered once on `thread`. The database and the recorder must live
// until a request is answered.
class DataCollector {
 public:
  DataCollector(std::shared_ptr<AccessRecorder> recorder, ITaskTarget* thread);

  void setClocks(CollectorClock startTime, CollectorClock now) { scanner_.setClocks(startTime, now); }

  void gc(RecordableDatabase* db, const CacheItem& item, size_t fileSize, const CollectorCallback& callback);
  void calculateGC(const CacheItem& item, size_t fileSize, const CollectorCallback& callback);
  void clean(RecordableDatabase* db, const CacheItem& item, size_t fileSize, const CollectorCallback& callback);
  void calculateClean(const CacheItem& item, size_t fileSize, const CollectorCallback& callback);

 private:
  std::shared_ptr<AccessRecorder> recorder_;
  ITaskTarget* thread_;
  Scanner scanner_;
};

}  // namespace db_container
}  // namespace orvo_app
