// The cache-container manager: keeps the registered cache containers, hands
// each its configuration rows, answers look-ups by type and runs a pass over
// all containers one after the other on the storage executor, adding up what
// they report.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "storage/containers/cache_container.h"
#include "storage/space_monitor_config.h"

namespace orvo_app {

class ITaskTarget;

class CacheContainerManager {
 public:
  // Result map of the calculate-GC pass: container type -> resident size.
  using ResidentByType = std::map<int32_t, int64_t>;

  // `executor` (not owned) runs every step of a pass.
  explicit CacheContainerManager(ITaskTarget* executor);
  ~CacheContainerManager();
  CacheContainerManager(const CacheContainerManager&) = delete;
  CacheContainerManager& operator=(const CacheContainerManager&) = delete;

  // Appends `container` (not owned; null ignored) and hands it the rows of
  // its type.
  void registerContainer(ICacheContainer* container);
  // Removes every listing of `container`, which is not called again by a
  // pass that has not reached it yet. True when it was listed. The caller
  // must not delete a container whose pass is still unanswered.
  bool unregisterContainer(ICacheContainer* container);
  // Sorts the rows into the six type lists (rows outside 0..5 are dropped).
  void setRows(const std::vector<gc_dir_config::ExcelCol>& rows);
  // The first container of `type` in registration order, or null.
  ICacheContainer* findContainer(int32_t type);
  // Every container's folders, in registration order.
  std::vector<std::string> getCacheFolders();
  // A copy of the registered containers.
  std::vector<ICacheContainer*> containers();

  // Passes over all containers; `callback` may be null. Starting a pass of a
  // kind that is running answers the new callback at once with onCancelled.
  // Every container of a pass must be answered (and the manager alive)
  // until the pass has ended.
  void clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot, ICleanCallback* callback);
  void calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                      ICleanCallback* callback);
  void gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
          IGarbageCollectCallback* callback);
  // Skips the containers whose type is in `skip`; `done` (may be empty)
  // receives the resident size of each type served. Refused (false) while a
  // calculate-GC pass runs.
  bool calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot, std::set<int32_t> skip,
                   std::function<void(const ResidentByType&)> done);

  // Cancels the current container's job of the running pass of that kind;
  // the container's onCancelled moves the pass on.
  bool cancelClean();
  bool cancelGc();

 private:
  class BaseWorker;
  class GCWorker;
  class CleanWorker;
  class CalculateCleanWorker;
  class CalculateGCWorker;

  std::mutex mutex_;
  std::vector<ICacheContainer*> containers_;
  std::vector<gc_dir_config::ExcelCol> rows_[kContainerTypeCount];
  std::shared_ptr<GCWorker> gcWorker_;
  std::shared_ptr<CleanWorker> cleanWorker_;
  std::shared_ptr<CalculateCleanWorker> calculateCleanWorker_;
  std::shared_ptr<CalculateGCWorker> calculateGcWorker_;
};

}  // namespace orvo_app
