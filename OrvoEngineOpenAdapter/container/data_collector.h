// Decides, per database row of the database container, which rows a clean
// or a garbage collection deletes, from the access tables of the recorder.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>

#include "app/cache_container.h"

namespace orvo_app {

class ITaskTarget;

namespace db_container {

class AccessRecorder;
class RecordableDatabase;

struct ScanResult {
  struct Size {
    int64_t bytes = 0;  // what the database holds after the step
    int64_t rows = 0;   // rows deleted (or that would be)
  };
};

using CollectorCallback = std::function<void(ScanResult::Size&)>;

// Placeholder: deletes nothing and estimates nothing; each operation answers
// its callback once, at once, with the file size it was given.
class DataCollector {
 public:
  DataCollector(std::shared_ptr<AccessRecorder> recorder, ITaskTarget* executor);

  void clean(RecordableDatabase* database, const CacheItem& item, size_t fileSize, const CollectorCallback& done);
  void gc(RecordableDatabase* database, const CacheItem& item, size_t fileSize, const CollectorCallback& done);
  void calculateClean(const CacheItem& item, size_t fileSize, const CollectorCallback& done);
  void calculateGC(const CacheItem& item, size_t fileSize, const CollectorCallback& done);

 private:
  void answer(size_t fileSize, const CollectorCallback& done);

  std::shared_ptr<AccessRecorder> recorder_;
  ITaskTarget* executor_;
};

}  // namespace db_container
}  // namespace orvo_app
