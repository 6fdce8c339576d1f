// The least form shared by cache containers that do not collect yet: keeps
// its items and answers every pass at once, inside the start call, with the
// total size of its items' nodes (what it holds, since it deletes nothing).
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "storage/containers/cache_container.h"

namespace orvo_app {

// `Interface` is ICacheContainer or an interface derived from it.
template <typename Interface>
class MeasuringContainer : public Interface {
 public:
  explicit MeasuringContainer(int32_t type) : type_(type) {}

  int32_t getContainerType() override { return type_; }
  std::vector<CacheItem> getManagedCacheItems() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }
  void setCacheItemInfo(const std::vector<CacheItem>& items) override {
    std::lock_guard<std::mutex> lock(mutex_);
    items_ = items;
  }
  void clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
             ICleanCallback* callback) override {
    if (callback != nullptr) {
      callback->onClean(sequenceId, taskType, CleanResult::kFinished, residentSize(root, externalRoot));
    }
  }
  // Passes end inside their start call, so there is never one to cancel.
  bool cancelClean(int64_t, int32_t) override { return false; }
  void calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                      ICleanCallback* callback) override {
    clean(sequenceId, taskType, root, externalRoot, callback);
  }
  bool cancelCalculateClean(int64_t, int32_t) override { return false; }
  void gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
          IGarbageCollectCallback* callback) override {
    if (callback != nullptr) callback->onGarbageCollected(sequenceId, taskType, residentSize(root, externalRoot));
  }
  bool cancelGc(int64_t, int32_t) override { return false; }
  void calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                   IGarbageCollectCallback* callback) override {
    gc(sequenceId, taskType, root, externalRoot, callback);
  }
  bool cancelCalculateGC(int64_t, int32_t) override { return false; }
  std::vector<std::string> getCacheFolders() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> folders;
    folders.reserve(items_.size());
    for (const CacheItem& item : items_) folders.push_back(item.path);
    return folders;
  }

  // The total size of the nodes of the items (each below the root its
  // external flag names).
  int64_t residentSize(FileNode* root, FileNode* externalRoot) {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t total = 0;
    for (const CacheItem& item : items_) {
      if (FileNode* node = findFileNode(item.external ? externalRoot : root, item.path)) {
        total += static_cast<int64_t>(node->size);
      }
    }
    return total;
  }

 private:
  const int32_t type_;
  std::mutex mutex_;
  std::vector<CacheItem> items_;
};

}  // namespace orvo_app
