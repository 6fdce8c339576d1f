/*
 * Joins two cleaning interfaces through one object for each registered directory. A recycle or
 * cancel request from the storage manager goes through the item to the record cleaner, and the
 * completion report goes back through the same item to the storage side. The factory's list owns
 * the items under mutex_, while the service holds plain pointers and ends an item with close(),
 * which leads to release().
 */
#include "storage/containers/rlq_file_factory.h"

#include "storage/containers/custom_cache_items.h"
#include "storage/storage_manager.h"

namespace orvo_app {

// One registered directory: the storage side's clean handler in front of
// the service's cleaner, and the service's cache item in front of the
// storage side's.
class RlqFileFactory::Item : public rlq::IRecordCacheItem, public ICustomCleanHandler {
 public:
  Item(RlqFileFactory* owner, rlq::IRecordCleanHandler* handler) : owner_(owner), handler_(handler) {}

  // Set after construction, because the manager needs this handler before it can make the storage
  // item.
  void attach(ICustomCacheItem* item) { storageItem_ = item; }
  ICustomCacheItem* storageItem() const { return storageItem_; }

  // ICustomCleanHandler (storage threads)
  void recycle(int64_t bizStartTime, int32_t bizFrom, int32_t cleanId, bool oneKey, CollectStrategy,
               const std::list<BizFileInfo>&) override {
    handler_->recycle(bizStartTime, bizFrom, cleanId, oneKey);
  }
  void cancelRecycle(int64_t, int32_t, int32_t) override { handler_->cancel(); }

  // rlq::IRecordCacheItem (the service's worker thread)
  void onRecycleComplete(int64_t sequence, int32_t first, int32_t second, uint64_t freedBytes) override {
    if (storageItem_ != nullptr) {
      storageItem_->onRecycleComplete(sequence, first, second, static_cast<size_t>(freedBytes),
                                      std::list<BizFileInfo>());
    }
  }
  // Destroys this item before returning, so nothing may touch it after the call.
  void close() override { owner_->release(this); }

 private:
  RlqFileFactory* owner_;
  rlq::IRecordCleanHandler* handler_;
  ICustomCacheItem* storageItem_ = nullptr;
};

RlqFileFactory::RlqFileFactory(StorageManager* manager) : manager_(manager) {}

RlqFileFactory::~RlqFileFactory() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Same order as in release(): storage items go first, while their handlers still exist.
  for (auto& item : items_) manager_->releaseCustomCacheItem(item->storageItem());
  items_.clear();
}

rlq::IRecordCacheItem* RlqFileFactory::createCustomCacheItem(int64_t key, const std::string& directory, bool external,
                                                             rlq::IRecordCleanHandler* handler) {
  if (manager_ == nullptr || handler == nullptr || directory.empty()) return nullptr;
  auto item = std::make_unique<Item>(this, handler);
  PathParam param;
  param.module = static_cast<int32_t>(key);
  param.path = directory;
  param.external = external;
  ICustomCacheItem* storageItem = manager_->createCustomCacheItem(param, item.get());
  // On refusal the local unique_ptr frees the item; the list never saw it.
  if (storageItem == nullptr) return nullptr;
  item->attach(storageItem);
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back(std::move(item));
  return items_.back().get();
}

size_t RlqFileFactory::itemCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}

void RlqFileFactory::release(Item* item) {
  // Takes ownership out of the list under the lock, so the manager is called with mutex_ free. A
  // pointer not in the list leaves this null and releases nothing.
  std::unique_ptr<Item> gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (it->get() == item) {
        gone = std::move(*it);
        items_.erase(it);
        break;
      }
    }
  }
  // The storage side stops calling the handler before the item goes.
  if (gone != nullptr) manager_->releaseCustomCacheItem(gone->storageItem());
}

}  // namespace orvo_app
