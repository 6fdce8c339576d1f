// The service's worker thread as its cleaner and uploader reach it: tasks
// posted to it run there in order, and its record files.
#pragma once

#include <stdint.h>

#include <functional>

namespace rlq {

class RecordFileManager;

// Numbers naming the posting sites of the worker's tasks.
enum PostSite : uintptr_t {
  kSiteLog = 1,
  kSitePn,
  kSiteCustomGroup,
  kSiteGroupName,
  kSiteStorageSwitch,
  kSiteConsoleSwitch,
  kSiteAddHook,
  kSiteRemoveHook,
  kSiteRemoveHookType,
  kSiteFlush,
  kSiteUploadTiming,
  kSiteUploadPn,
  kSiteUploadParam,
  kSiteRecordsConfig,
  kSitePnConfig,
  kSiteRecycle,
};

class IRecordWorker {
 public:
  virtual ~IRecordWorker() {}
  // Runs `fn` on the worker thread after everything posted before; false
  // (and `fn` dropped) without a worker thread.
  virtual bool post(std::function<void()> fn, uintptr_t site) = 0;
  virtual bool hasThread() const = 0;
  // The record files (worker thread only); null before the service starts.
  virtual RecordFileManager* recordFiles() = 0;
};

}  // namespace rlq
