// The working half of the storage manager: loads the space-monitor
// configuration into the cache-container manager, answers size queries from
// the scanned file trees, keeps the queue of storage tasks that run one at a
// time on the storage executor, and measures the containers' folders after a
// garbage collection (the diff scan).
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/containers/cache_container.h"
#include "storage/containers/owner_lifetime.h"
#include "storage/file_status.h"

namespace orvo_app {

class CacheContainerManager;
class ITaskTarget;

// Storage task kinds.
constexpr int32_t kTaskScheduledScan = 0;
constexpr int32_t kTaskManualScan = 1;
constexpr int32_t kTaskManualClean = 2;
// Interval the diff scan gives its scan tasks.
constexpr int32_t kDiffScanInterval = 50;

// Storage phases.
constexpr int32_t kPhaseStart = 0;
constexpr int32_t kPhaseScan = 3;
constexpr int32_t kPhaseManualScan = 9;
constexpr int32_t kPhaseManualClean = 11;

// Node categories of the diff scan.
constexpr int32_t kCategoryManaged = 5;
constexpr int32_t kCategoryOther = 11;

struct StorageTask {
  int32_t kind = kTaskScheduledScan;
  int32_t id = 0;
  uint8_t external = 0;
  uint8_t secondFlag = 0;
  int32_t interval = 0;
  std::string path;
  int64_t sequenceId = 0;
  int32_t taskType = 0;
  void* listener = nullptr;  // kinds 1 and 2; not used by the core
};

class StorageCore {
 public:
  // Gives the total and free space of the storage device.
  using SpaceSource = std::function<void(int64_t* total, int64_t* free)>;
  // Starts a directory scan of a queued task (the scanner's entry).
  using ScanStarter = std::function<void(const StorageTask& task)>;

  // `executor` (not owned) runs the storage work; `secondThread` (not
  // owned, may be null) is kept for the scanner.
  StorageCore(std::string root, std::string scanRoot, std::string version, ITaskTarget* executor,
              ITaskTarget* secondThread);
  ~StorageCore();
  StorageCore(const StorageCore&) = delete;
  StorageCore& operator=(const StorageCore&) = delete;

  // Stores `manager` (not owned), loads the configuration and gives its rows
  // to the manager.
  void initConfig(CacheContainerManager* manager);
  // Fills size and times of `info` (path relative to the storage root,
  // external set) from the trees, else by measuring the path below the root
  // at once (a path that climbs out of the root measures nothing).
  void getPathSize(BizFileInfo* info);

  void onGcAsync(int64_t sequenceId, int32_t taskType, int64_t currentSize);
  void executeDiffScan(int64_t sequenceId, int32_t taskType, int64_t currentSize);
  void executeNextTask();
  void addTasks(int64_t sequenceId, int32_t taskType, int32_t kind, int32_t interval, uint8_t secondFlag,
                void* listener);

  // The report object of garbage-collection passes.
  IGarbageCollectCallback* gcCallback();

  // Scan results: the trees (either may be null). Storage executor only.
  void setTrees(std::unique_ptr<FileNode> root, std::unique_ptr<FileNode> externalRoot);
  void setSpaceSource(SpaceSource source) { spaceSource_ = std::move(source); }
  void setScanStarter(ScanStarter starter) { scanStarter_ = std::move(starter); }
  void setCleanListener(ICleanCallback* listener) { cleanListener_ = listener; }

  int32_t phase() const { return phase_.load(); }
  int32_t lastStartedTask() const { return lastStarted_.load(); }
  int64_t managedCacheSize() const { return managedSize_.load(); }
  int64_t residentSize() const { return residentSize_.load(); }
  // A copy of the queue in id order.
  std::vector<StorageTask> queuedTasks() const;

 private:
  class GcReport;

  int64_t managedSizeOf(FileNode* tree, const std::vector<std::string>& folders) const;
  // Runs `work` on the storage executor while the core lives (dropped
  // without an executor).
  void post(std::function<void()> work);

  std::string root_;
  std::string scanRoot_;
  std::string version_;
  ITaskTarget* executor_;
  CacheContainerManager* manager_ = nullptr;
  SpaceSource spaceSource_;
  ScanStarter scanStarter_;
  ICleanCallback* cleanListener_ = nullptr;
  std::atomic<int32_t> phase_{kPhaseStart};
  std::atomic<int32_t> lastStarted_{-1};
  std::atomic<int64_t> managedSize_{0};
  std::atomic<int64_t> residentSize_{0};
  mutable std::mutex treeMutex_;
  std::unique_ptr<FileNode> rootNode_;
  std::unique_ptr<FileNode> externalNode_;
  mutable std::mutex queueMutex_;
  std::map<int32_t, StorageTask> queue_;
  std::unique_ptr<GcReport> gcReport_;
  // Guards the work posted to the storage executor.
  OwnerLifetime lifetime_;
};

}  // namespace orvo_app
