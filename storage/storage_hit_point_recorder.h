// The storage layer's hit points: the start of a scan, a manual clean and a
// failed file deletion. A failed deletion is logged; the first scan start and
// the first manual clean of the process are noted once each.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

namespace orvo_app {

class StorageHitPointRecorder {
 public:
  // Scan kinds.
  static constexpr int32_t kScheduledScan = 1;
  static constexpr int32_t kManualScan = 2;

  // The process-wide recorder.
  static StorageHitPointRecorder& instance();

  // One log line (level 8, tag "store") with the inputs, the configuration's
  // usage-tracking switch and the analytics sink pointer (none installed).
  void logFileDeleteFail(const std::string& path, bool external, uint64_t size, const std::string& function,
                         int32_t failCode, int64_t bizStartTime, int32_t bizFrom);
  // The first call in the process sets the scan flag; later ones do nothing.
  void recordScanStart(int32_t kind);
  // The first call in the process sets the manual-clean flag.
  void recordManualClean(int64_t totalSpace, int64_t freeSpace, int64_t rootSize, int64_t externalRootSize);

  bool scanRecorded() const { return scanFlag_.load(); }
  bool manualCleanRecorded() const { return manualCleanFlag_.load(); }

  StorageHitPointRecorder() = default;  // tests; the process uses instance()

 private:
  void* sink_ = nullptr;  // the analytics sink; nothing installs one
  std::atomic<bool> scanFlag_{false};
  std::atomic<bool> manualCleanFlag_{false};
};

}  // namespace orvo_app
