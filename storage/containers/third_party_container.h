// The container of folders that other parts of the application fill (type
// 3). For each configured item it finds the item's node in the scanned tree,
// lets the custom clean strategy pick what to give up, hands the picked files
// to the deletion queue and answers with the size that remains. Every
// accepted request is answered exactly once, on the storage executor.
#pragma once

#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/containers/cache_container.h"
#include "storage/containers/cache_request_router.h"
#include "storage/containers/container_items.h"
#include "storage/containers/custom_clean_strategy.h"
#include "storage/delete_task_queue.h"

namespace orvo_app {

class ITaskTarget;

class ThirdPartyContainer : public CacheRequestRouter<ICacheContainer> {
 public:
  // `executor` (not owned) runs every answer; without one every request is
  // answered at once with onCancelled. The root prefixes only appear in log
  // lines. Deletions still running when the container goes are cancelled
  // and their late reports are ignored.
  ThirdPartyContainer(std::string rootPath, std::string externalRootPath, ITaskTarget* executor,
                      DeleteTaskQueue& queue = DeleteTaskQueue::instance(),
                      CustomCleanStrategy filter = CustomCleanStrategy());
  ~ThirdPartyContainer() override;
  ThirdPartyContainer(const ThirdPartyContainer&) = delete;
  ThirdPartyContainer& operator=(const ThirdPartyContainer&) = delete;

  int32_t getContainerType() override { return kContainerThirdParty; }
  std::vector<CacheItem> getManagedCacheItems() override;
  void setCacheItemInfo(const std::vector<CacheItem>& items) override;
  std::vector<std::string> getCacheFolders() override;
  // The files the items give up (clean: only cleanable items, down to the
  // floors); adds the item nodes' sizes to `totalSize` and the selected
  // sizes to `selectedSize`.
  std::list<BizFileInfo> calculate(FileNode* root, FileNode* externalRoot, bool isClean, uint64_t& totalSize,
                                   uint64_t& selectedSize);

  struct Lifetime;
  class Forwarder;

 private:
  enum class End { kComplete, kCancelled, kError };
  // One running request of a kind (clean or gc).
  struct Slot {
    bool busy = false;
    bool calculating = false;  // an estimate; otherwise a deletion
    ICleanCallback* clean = nullptr;
    IGarbageCollectCallback* gc = nullptr;
    int64_t start = 0;
    int32_t from = 0;
    int64_t generation = -1;
    int32_t taskId = -1;
    bool cancelRequested = false;  // cancelled before the deletion was queued
    uint64_t totalSize = 0;
    uint64_t selectedSize = 0;
  };

  // A request of a kind (clean or gc) that is still running, and any request
  // over two null roots, is answered at once with onCancelled.
  void request(CacheRequestKind kind, int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
               ICleanCallback* cleanCallback, IGarbageCollectCallback* gcCallback) override;
  bool cancelRequest(CacheRequestKind kind, int64_t sequenceId, int32_t taskType) override;
  void calculationDone(bool isClean, int64_t generation);
  void deletionEnded(bool isClean, int64_t generation, End end, int64_t deleteSize);
  Slot& slot(bool isClean) { return isClean ? clean_ : gc_; }
  void post(std::function<void()> work);
  static void answerCancelled(const Slot& taken);

  ITaskTarget* executor_;
  DeleteTaskQueue& queue_;
  CustomCleanStrategy filter_;
  std::mutex mutex_;  // items, slots, sequence
  ContainerItems items_;
  int64_t sequence_ = -1;
  Slot clean_;
  Slot gc_;
  std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace orvo_app
