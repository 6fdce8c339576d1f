// The custom container (type 4): drives the custom and folder cache items
// that match its configured cache items, sums what they calculate or give
// up, and answers each request once they are done. Answers come from tasks
// on the storage executor; a request number makes late reports of an
// earlier request harmless.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/containers/cache_request_router.h"
#include "storage/containers/container_items.h"
#include "storage/containers/custom_cache_items.h"
#include "storage/containers/owner_lifetime.h"
#include "storage/storage_manager.h"

namespace orvo_app {

class CustomContainer : public CacheRequestRouter<ICustomCacheContainer>, public ICacheItemOwner {
 public:
  // `executor` (not owned) runs every answer; without one, requests are
  // answered at once as cancelled. Folder items delete through `queue`.
  CustomContainer(std::string rootPath, std::string externalRootPath, ITaskTarget* executor,
                  DeleteTaskQueue& queue = DeleteTaskQueue::instance(),
                  CustomCleanStrategy filter = CustomCleanStrategy());
  ~CustomContainer() override;
  CustomContainer(const CustomContainer&) = delete;
  CustomContainer& operator=(const CustomContainer&) = delete;

  int32_t getContainerType() override { return kContainerCustom; }
  std::vector<CacheItem> getManagedCacheItems() override;
  // The first call also makes the folder items of the configured top-level
  // folders and removes what an interrupted deletion left of them.
  void setCacheItemInfo(const std::vector<CacheItem>& items) override;
  std::vector<std::string> getCacheFolders() override;
  // Items of a path already registered are made but not driven.
  ICustomCacheItem* createCustomCacheItem(int32_t module, bool external, const char* path,
                                          ICustomCleanHandler* handler) override;
  void releaseCustomCacheItem(ICustomCacheItem* item) override;
  FolderCacheItem* createFolderCacheItem(int32_t module, bool external, const char* path) override;
  void releaseFolderCacheItem(FolderCacheItem* item) override;
  FolderCacheItem* getFolderCacheItem(const std::string& path);

  // An item's clean of request `sequence` ended (storage executor).
  void onCacheItemCleanComplete(int64_t bizStartTime, int32_t bizFrom, int64_t sequence, uint64_t size) override;

 private:
  struct Pending {
    ICleanCallback* clean = nullptr;
    IGarbageCollectCallback* gc = nullptr;
    int64_t cleanStart = 0, gcStart = 0;
    int32_t cleanFrom = 0, gcFrom = 0;
  };
  using Kind = CacheRequestKind;

  void request(Kind kind, int64_t bizStartTime, int32_t bizFrom, FileNode* root, FileNode* externalRoot,
               ICleanCallback* cleanCallback, IGarbageCollectCallback* gcCallback) override;
  // Cancels the request of `kind` on the executor; always true.
  bool cancelRequest(Kind kind, int64_t bizStartTime, int32_t bizFrom) override;
  void onCalculateFinished(bool clean, int64_t bizStartTime, int32_t bizFrom, int64_t sequence);
  // Runs `work` on the executor while the container lives.
  void post(std::function<void()> work);
  FileNode* findNodeByItem(FileNode* root, FileNode* externalRoot, const CacheItem& item) const;
  static void answerCancelled(const Pending& pending);
  // Ends the request of the clean side (or the gc side) and hands over its
  // callback, the other side's left null; under stateMutex_.
  Pending takeRequest(bool clean);

  ITaskTarget* executor_;
  std::mutex stateMutex_;       // items and request state
  std::mutex cacheItemsMutex_;  // the registries; taken after stateMutex_
  ContainerItems items_;
  std::map<std::string, CustomCacheItem*> customCacheItems_;
  std::map<std::string, FolderCacheItem*> folderCacheItems_;
  int64_t sequence_ = -1;
  Pending pending_;
  bool inClean_ = false;
  bool inGc_ = false;
  int64_t totalSize_ = 0;
  int64_t cleanedSize_ = 0;
  DeleteTaskQueue& queue_;
  CustomCleanStrategy filter_;
  bool configured_ = false;
  std::vector<std::unique_ptr<FolderCacheItem>> configuredItems_;
  OwnerLifetime lifetime_;
};

}  // namespace orvo_app
