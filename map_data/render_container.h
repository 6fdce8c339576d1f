// The render cache container: the storage manager's view of the render cache
// folder (container type 0), which holds the online data stores of the data
// providers, one directory per render folder kind.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "app/storage_manager.h"
#include "map_data/data_online_manager.h"

namespace orvo_app {
class MessageThread;
}  // namespace orvo_app

namespace data_engine {

// What the container reaches of the providers, supplied by the data engine.
struct RenderContainerCallbacks {
  bool external = true;
  std::function<bool()> clearCache;
  std::function<bool(int32_t level)> recycle;
  std::function<int64_t(std::vector<veld::RenderFileInfo>&)> clearCacheByFilePath;
  std::function<int32_t(int32_t folderType, const std::string& path)> recycleCacheARC;
  std::function<bool()> networkAvailable;
};

// Placeholder: answers container type 0, keeps its thread, callbacks and
// items, and answers every pass at once with resident size 0; measures,
// cleans and collects nothing yet.
class RenderContainerImp : public orvo_app::ICacheContainer {
 public:
  static constexpr int32_t kContainerType = 0;

  // `thread` (not owned, may be null) is the data engine's cache thread.
  RenderContainerImp(orvo_app::MessageThread* thread, RenderContainerCallbacks callbacks);
  ~RenderContainerImp() override;

  int32_t getContainerType() override { return kContainerType; }
  std::vector<orvo_app::CacheItem> getManagedCacheItems() override { return items_; }
  void setCacheItemInfo(const std::vector<orvo_app::CacheItem>& items) override { items_ = items; }
  void clean(int64_t sequenceId, int32_t taskType, orvo_app::FileNode*, orvo_app::FileNode*,
             orvo_app::ICleanCallback* callback) override {
    if (callback != nullptr) callback->onClean(sequenceId, taskType, orvo_app::CleanResult::kFinished, 0);
  }
  bool cancelClean(int64_t, int32_t) override { return false; }
  void calculateClean(int64_t sequenceId, int32_t taskType, orvo_app::FileNode* root, orvo_app::FileNode* external,
                      orvo_app::ICleanCallback* callback) override {
    clean(sequenceId, taskType, root, external, callback);
  }
  bool cancelCalculateClean(int64_t, int32_t) override { return false; }
  void gc(int64_t sequenceId, int32_t taskType, orvo_app::FileNode*, orvo_app::FileNode*,
          orvo_app::IGarbageCollectCallback* callback) override {
    if (callback != nullptr) callback->onGarbageCollected(sequenceId, taskType, 0);
  }
  bool cancelGc(int64_t, int32_t) override { return false; }
  void calculateGC(int64_t sequenceId, int32_t taskType, orvo_app::FileNode* root, orvo_app::FileNode* external,
                   orvo_app::IGarbageCollectCallback* callback) override {
    gc(sequenceId, taskType, root, external, callback);
  }
  bool cancelCalculateGC(int64_t, int32_t) override { return false; }
  std::vector<std::string> getCacheFolders() override {
    std::vector<std::string> folders;
    for (const orvo_app::CacheItem& item : items_) folders.push_back(item.path);
    return folders;
  }

  const RenderContainerCallbacks& callbacks() const { return callbacks_; }
  orvo_app::MessageThread* thread() const { return thread_; }

 private:
  orvo_app::MessageThread* thread_;
  RenderContainerCallbacks callbacks_;
  std::vector<orvo_app::CacheItem> items_;
};

}  // namespace data_engine
