// The item objects of the custom container. A folder item deletes whole
// top-level entries of its folder: it renames the chosen entries out of the
// way ("<path>_tmp_bak") and queues their deletion. A custom item lets the
// application's handler delete the files it chooses and waits for the
// handler's answer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "storage/containers/cache_container.h"
#include "storage/containers/custom_clean_strategy.h"
#include "storage/delete_task_queue.h"
#include "storage/storage_core.h"

namespace orvo_app {

class ITaskTarget;

// Suffix of an entry renamed for deletion.
constexpr char kTmpBakSuffix[] = "_tmp_bak";

// Told when an item's clean ended, with the bytes it gave up.
class ICacheItemOwner {
 public:
  virtual ~ICacheItemOwner() {}
  virtual void onCacheItemCleanComplete(int64_t bizStartTime, int32_t bizFrom, int64_t containerSeq, uint64_t size) = 0;
};

// The application's part of a custom item: deletes the files it is given.
class ICustomCleanHandler {
 public:
  virtual ~ICustomCleanHandler() {}
  virtual void recycle(int64_t bizStartTime, int32_t bizFrom, int32_t cleanId, bool oneKey, CollectStrategy strategy,
                       const std::list<BizFileInfo>& files) = 0;
  virtual void cancelRecycle(int64_t bizStartTime, int32_t bizFrom, int32_t cleanId) = 0;
};

// Told the paths (as they were before the rename) of removed entries.
class IFolderCleanHandler {
 public:
  virtual ~IFolderCleanHandler() {}
  virtual void onFoldersDeleted(const std::list<std::string>& paths) = 0;
};

class ICustomCacheItem {
 public:
  virtual ~ICustomCacheItem() {}
  // The handler's answer to recycle(): may come from any thread.
  virtual void onRecycleComplete(int64_t bizStartTime, int32_t bizFrom, int32_t cleanId, size_t size,
                                 const std::list<BizFileInfo>& files) = 0;
};

// The top-level entries registered with a folder item.
class CustomTopLevelFolderManager {
 public:
  // Registers `path` (once) and tells whether it exists as a directory or a
  // regular file.
  bool checkFolder(const std::string& path);
  // Renames each registered entry of `files` to path + "_tmp_bak"; entries
  // not registered or not renamed leave `files`. The new paths in order.
  std::list<std::string> renameFiles(std::list<BizFileInfo>& files);

 private:
  std::mutex mutex_;
  std::list<std::string> paths_;
};

// Removes what a crash left half deleted: every entry of `directory` whose
// name ends in "_tmp_bak" (never following links). The count removed.
size_t sweepTmpBakLeftovers(const std::string& directory);
// Removes `path` + "_tmp_bak" and everything below it (never following
// links); true when there was one and it is gone.
bool removeTmpBakLeftover(const std::string& path);

class FolderCacheItem {
 public:
  // `owner`, `executor` and `queue` are not owned and outlive the item.
  FolderCacheItem(int32_t module, std::string path, ICacheItemOwner* owner, ITaskTarget* executor,
                  DeleteTaskQueue& queue, bool configured, const CollectStrategy& strategy,
                  CustomCleanStrategy filter = CustomCleanStrategy());
  ~FolderCacheItem();
  FolderCacheItem(const FolderCacheItem&) = delete;
  FolderCacheItem& operator=(const FolderCacheItem&) = delete;

  bool addFolder(const std::string& path);
  // Owned from now on.
  void setCleanHandler(IFolderCleanHandler* handler);
  std::string getPath() const { return path_; }

  // Bytes a clean (`oneKey`) or a collection would give up.
  size_t calculate(int64_t containerSeq, FileNode* node, bool oneKey, const CollectStrategy& strategy);
  // Renames the chosen registered entries and queues their deletion; the
  // owner hears of the end once that deletion has ended. False when there
  // is nothing to delete (the owner hears nothing then).
  bool checkAndClean(int64_t bizStartTime, int32_t bizFrom, int64_t containerSeq, FileNode* node, bool oneKey,
                     const CollectStrategy& strategy);
  // Drops the report of the running clean (its deletion goes on).
  void cancelClean();
  // A clean was started and not yet reported.
  bool cleaning();
  int32_t topLevelMode() const { return topLevelMode_; }

 private:
  class Deletion;
  // Shared with the deletions and posted tasks, which check under its lock
  // that the item still lives.
  struct Link {
    std::mutex mutex;
    FolderCacheItem* item = nullptr;
  };
  // Under the link's lock: ends the clean of run `sequence` when it is the
  // current one and gives the owner to tell.
  ICacheItemOwner* endClean(int32_t sequence);

  std::string path_;
  ICacheItemOwner* owner_;
  int32_t sequence_ = 0;  // with cleaning_, guarded by the link's lock
  std::unique_ptr<IFolderCleanHandler> handler_;
  ITaskTarget* executor_;
  CustomTopLevelFolderManager folders_;
  bool cleaning_ = false;
  bool configured_;
  bool topLevelFolder_;
  int32_t topLevelMode_;
  DeleteTaskQueue& queue_;
  CustomCleanStrategy filter_;
  std::shared_ptr<Link> link_;
};

// A folder whose files the application's handler deletes.
class CustomCacheItem : public ICustomCacheItem {
 public:
  // `owner`, `handler` (may be null) and `executor` are not owned and
  // outlive the item.
  CustomCacheItem(int32_t module, std::string path, ICacheItemOwner* owner, ICustomCleanHandler* handler,
                  ITaskTarget* executor, CustomCleanStrategy filter = CustomCleanStrategy());
  ~CustomCacheItem() override;
  CustomCacheItem(const CustomCacheItem&) = delete;
  CustomCacheItem& operator=(const CustomCacheItem&) = delete;

  // Queues the answer for the storage executor; a stale clean id (an
  // earlier run, or one cancelled) is dropped there.
  void onRecycleComplete(int64_t bizStartTime, int32_t bizFrom, int32_t cleanId, size_t size,
                         const std::list<BizFileInfo>& files) override;

  size_t calculate(int64_t bizStartTime, int32_t bizFrom, int64_t containerSeq, FileNode* node, bool oneKey,
                   const CollectStrategy& strategy);
  // Hands the chosen files to the handler; true when it was asked (the
  // owner hears once it answers). False with nothing to delete or no
  // handler.
  bool checkAndClean(int64_t bizStartTime, int32_t bizFrom, int64_t containerSeq, FileNode* node, bool oneKey,
                     const CollectStrategy& strategy);
  void cancelClean(int64_t bizStartTime, int32_t bizFrom, int64_t containerSeq);
  // The handler was asked and has not answered.
  bool cleaning();
  std::string getPath() const { return path_; }

 private:
  struct Link {
    std::mutex mutex;
    CustomCacheItem* item = nullptr;
  };
  // Under the link's lock: ends run `cleanId` when it is current; the owner
  // to tell and the operation sequence of the run.
  ICacheItemOwner* endClean(int32_t cleanId, int64_t* containerSeq);

  std::string path_;
  ICacheItemOwner* owner_;
  ICustomCleanHandler* handler_;
  int32_t sequence_ = -1;  // with cleaning_ and pending_, guarded by the link's lock
  bool cleaning_ = false;
  std::map<int32_t, int64_t> pending_;
  ITaskTarget* executor_;
  CustomCleanStrategy filter_;
  std::shared_ptr<Link> link_;
};

}  // namespace orvo_app
