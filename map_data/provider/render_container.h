// The render cache container: the storage manager's view of the render cache
// folder (container type 0), which holds the online data stores of the data
// providers, one directory per render folder kind.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/render_storage_strategy.h"
#include "storage/containers/cache_request_router.h"
#include "storage/storage_manager.h"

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

// The record of one garbage-collected folder kind that the recycling works
// through: three values of the kind's configuration record, the highest hit
// read count and the latest access time (wall seconds) of its data types as
// the data profiler knows them (both 0 without a profiler).
struct RenderDataCacheConfig {
  int32_t storageKind = 0;
  int32_t fileVersion = 0;
  int32_t extraValue2 = 0;
  int32_t fileLayout = 0;
  int32_t reserved = 0;
  uint32_t hitReadCount = 0;
  uint32_t lastAccessTime = 0;
};

// Operation slots of the container.
constexpr int kRenderOpClean = 0;
constexpr int kRenderOpCalcClean = 1;
constexpr int kRenderOpGc = 2;
constexpr int kRenderOpCalcGc = 3;
constexpr int kRenderOpCount = 4;

// States of an operation.
constexpr int32_t kRenderOpIdle = 0;
constexpr int32_t kRenderOpQueued = 1;
constexpr int32_t kRenderOpRunning = 2;

// Module id of the container's tasks.
constexpr int32_t kRenderContainerModule = 7;

// The render cache container. The storage manager calls it on its own
// thread; each request is measured there through the render storage
// strategy and then done (or estimated) by a task on the data engine's cache
// thread, which answers the request. Every request is answered exactly once:
// one that cannot start (no roots, no callback, its operation busy, no cache
// thread) is answered at once with onCancelled; a queued one that is
// cancelled, or discarded by a stopping thread, answers onCancelled.
class RenderContainerImp : public orvo_app::CacheRequestRouter<orvo_app::ICacheContainer> {
 public:
  static constexpr int32_t kContainerType = orvo_app::kContainerRender;
  // Wall-clock milliseconds.
  using Clock = std::function<int64_t()>;

  // `thread` (not owned, may be null) is the data engine's cache thread;
  // `config` (not owned) the render storage configuration, by default the
  // process's; `now` the wall clock.
  RenderContainerImp(orvo_app::MessageThread* thread, RenderContainerCallbacks callbacks,
                     RenderStorageConfigManager* config = nullptr, Clock now = Clock());
  // Tasks still queued keep what they need alive.
  ~RenderContainerImp() override;
  RenderContainerImp(const RenderContainerImp&) = delete;
  RenderContainerImp& operator=(const RenderContainerImp&) = delete;

  int32_t getContainerType() override { return kContainerType; }
  std::vector<orvo_app::CacheItem> getManagedCacheItems() override;
  void setCacheItemInfo(const std::vector<orvo_app::CacheItem>& items) override;
  std::vector<std::string> getCacheFolders() override;

  const RenderContainerCallbacks& callbacks() const;
  orvo_app::MessageThread* thread() const { return thread_; }

  // The shared state of the container and its tasks (defined in the .cpp).
  struct Shared;

 private:
  // One operation of each kind at a time; a cancellation is true when a
  // queued (not yet running) operation is now cancelled.
  void request(orvo_app::CacheRequestKind kind, int64_t bizStartTime, int32_t bizFrom, orvo_app::FileNode* root,
               orvo_app::FileNode* externalRoot, orvo_app::ICleanCallback* cleanCallback,
               orvo_app::IGarbageCollectCallback* gcCallback) override;
  bool cancelRequest(orvo_app::CacheRequestKind kind, int64_t bizStartTime, int32_t bizFrom) override;
  template <typename Callback>
  void accept(int op, int64_t bizStartTime, int32_t bizFrom, orvo_app::FileNode* root, orvo_app::FileNode* externalRoot,
              Callback* callback);
  bool cancel(int op, const char* what);

  orvo_app::MessageThread* thread_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace data_engine
