/*
 * Writes failed deletions to the host's log and keeps two one-way flags, one for scans and one for
 * manual cleans, that the first call sets and nothing here clears; the flags are atomic, so calls
 * may come from several threads.
 */
#include "storage/storage_hit_point_recorder.h"

#include "app/storage_log.h"
#include "qtk/host_hooks.h"
#include "storage/space_monitor_config.h"

namespace orvo_app {

StorageHitPointRecorder& StorageHitPointRecorder::instance() {
  // Never deleted, so code that runs during exit can still use it; the function-local static makes
  // the first call thread-safe.
  static StorageHitPointRecorder* recorder = new StorageHitPointRecorder();  // lives until exit
  return *recorder;
}

void StorageHitPointRecorder::logFileDeleteFail(const std::string& path, bool external, uint64_t size,
                                                const std::string& function, int32_t failCode, int64_t bizStartTime,
                                                int32_t bizFrom) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr) return;
  const bool tracking = gc_dir_config::SpaceMonitorConfig::instance().usageTracking();
  // The casts make each argument match its format in the variable argument list.
  logger->Log(kStorageLogInfo, 0, kStorageLogGroup, kStorageLogModule, "store", __PRETTY_FUNCTION__, __LINE__,
              "path: %s, ext: %d, size: %zu, fun: %s, fcode: %d, bizStartTime: %ld, bizFrom: %d yqenable:%d, yqptr:%p",
              path.c_str(), external ? 1 : 0, static_cast<size_t>(size), function.c_str(), failCode,
              static_cast<long>(bizStartTime), bizFrom, tracking ? 1 : 0, sink_);
}

void StorageHitPointRecorder::recordScanStart(int32_t /*kind*/) {
  // No analytics sink is installed, so the record goes nowhere; the flag
  // still marks the first scan of the process.
  bool expected = false;
  scanFlag_.compare_exchange_strong(expected, true);
}

void StorageHitPointRecorder::recordManualClean(int64_t /*totalSpace*/, int64_t /*freeSpace*/, int64_t /*rootSize*/,
                                                int64_t /*externalRootSize*/) {
  // A failed exchange writes the flag's current value into `expected`, hence the local variable.
  bool expected = false;
  manualCleanFlag_.compare_exchange_strong(expected, true);
}

}  // namespace orvo_app
