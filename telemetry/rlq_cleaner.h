// The record directory's part in the storage manager's garbage collection:
// registered as the clean handler of a custom cache item, the cleaner
// deletes record files on the worker thread when asked to recycle and
// reports the bytes it freed. A normal recycle frees the local-only files
// (names with "storage") except the ones being written; a one-key recycle
// frees every record file.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "telemetry/rlq_interfaces.h"

namespace rlq {

class IRecordWorker;

class Cleaner : public IRecordCleanHandler {
 public:
  Cleaner(std::string recordDirectory, IRecordWorker* core);
  // Closes the cache item once.
  ~Cleaner() override;
  Cleaner(const Cleaner&) = delete;
  Cleaner& operator=(const Cleaner&) = delete;

  // Registers the record directory with the file factory.
  void registerWith(IRecordFileFactory* factory);

  // Storage manager's threads.
  void recycle(int64_t sequence, int32_t first, int32_t second, bool oneKey) override;
  void cancel() override;

  // The recycle itself, on the worker thread.
  void runRecycle(int64_t sequence, int32_t first, int32_t second, bool oneKey);

 private:
  std::string recordDirectory_;
  IRecordWorker* core_;
  IRecordCacheItem* cacheItem_ = nullptr;
  std::atomic<bool> running_{false};
};

}  // namespace rlq
