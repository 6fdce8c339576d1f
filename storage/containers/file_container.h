// The container of cached files (type 1): hands out the files that modules
// keep in their cache directories, and collects from its cache folders the
// files their strategies give up, oldest first, through the deletion queue.
#pragma once

#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/containers/cache_container_kinds.h"
#include "storage/delete_task_queue.h"

namespace orvo_app {

class FileContainer : public IFileCacheContainer {
 public:
  // Size, count and latest time (ms) of a folder while files are taken.
  struct ConditionMeta {
    uint64_t size = 0;
    uint64_t count = 0;
    int64_t time = 0;
  };
  using Clock = std::function<int64_t()>;

  // Deletes through the process's deletion queue.
  FileContainer();
  // Deletes through `queue` (not owned; it outlives the container).
  explicit FileContainer(DeleteTaskQueue& queue);
  // Deletions still queued or running are cancelled; their reports reach
  // nothing of the container, and nobody is answered for them any more.
  ~FileContainer() override;
  FileContainer(const FileContainer&) = delete;
  FileContainer& operator=(const FileContainer&) = delete;

  // The start time (files not older are kept) and the present, in wall
  // clock ms; by default the library's load time and the wall clock.
  void setClocks(Clock startTime, Clock now);

  int32_t getContainerType() override { return kContainerFile; }
  std::vector<CacheItem> getManagedCacheItems() override;
  void setCacheItemInfo(const std::vector<CacheItem>& items) override;
  std::vector<std::string> getCacheFolders() override;
  void clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
             ICleanCallback* callback) override;
  bool cancelClean(int64_t sequenceId, int32_t taskType) override;
  void calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                      ICleanCallback* callback) override;
  bool cancelCalculateClean(int64_t sequenceId, int32_t taskType) override;
  void gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
          IGarbageCollectCallback* callback) override;
  bool cancelGc(int64_t sequenceId, int32_t taskType) override;
  void calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                   IGarbageCollectCallback* callback) override;
  bool cancelCalculateGC(int64_t sequenceId, int32_t taskType) override;

  // A new file below `moduleRoot` for the caller (given back through the
  // storage manager's releaseFile); null when `path` is rooted or climbs
  // out of the module directory.
  IFile* getFile(const TraceInfo& trace, const std::string& moduleRoot, const std::string& path) override;

  // The files of the items of one tree (internal or external) that a
  // collection (or, `isClean`, a clean) gives up, oldest first per item.
  // Adds the items' node sizes to `totalSize` and the selected sizes to
  // `deleteSize`. Paths are absolute (the root node carries the scanned
  // directory).
  std::list<BizFileInfo> getToDeleteFileList(FileNode* root, bool isExternal, bool isClean, uint64_t& totalSize,
                                             uint64_t& deleteSize);
  // Whether the folder still needs collecting.
  static bool checkCondition(const CollectStrategy& strategy, const ConditionMeta& initial,
                             const ConditionMeta& current, int64_t startTime);
  // Whether no protection keeps `file`.
  static bool checkFalseCondition(const CollectStrategy& strategy, const ConditionMeta& current,
                                  const BizFileInfo& file, int64_t now);

 private:
  struct Link;
  class Report;
  class GcCallback;
  class CleanCallback;
  // One running garbage collection or clean: its number (0: none runs), its
  // deletion task (0 until the queue took it), its report (named in log
  // lines only; the queue owns it) and the request's ids.
  struct Request {
    uint64_t number = 0;
    int32_t taskId = 0;
    const void* report = nullptr;
    int64_t sequenceId = 0;
    int32_t taskType = 0;
  };

  void select(FileNode* root, FileNode* externalRoot, bool isClean, uint64_t& totalSize, uint64_t& deleteSize,
              std::list<BizFileInfo>* files);
  // Starts request `isClean` unless one of its kind runs; its number, or 0.
  uint64_t beginRequest(bool isClean, int64_t sequenceId, int32_t taskType);
  void queueDeletion(bool isClean, uint64_t number, std::list<BizFileInfo>& files, std::unique_ptr<Report> report);
  bool cancelRequest(bool isClean, int64_t sequenceId, int32_t taskType);
  // The deletion of request `number` reported its end; called under the
  // link's lock.
  void requestEnded(bool isClean, uint64_t number);

  DeleteTaskQueue& queue_;
  // The deletion reports (owned by the queue until their one report) reach
  // the container through it while the container lives.
  std::shared_ptr<Link> link_;
  std::mutex stateMutex_;  // guards the two requests and the numbering
  Request gc_;
  Request clean_;
  uint64_t lastRequest_ = 0;
  std::mutex itemsMutex_;
  std::vector<CacheItem> items_;
  Clock startTime_;
  Clock now_;
};

}  // namespace orvo_app
