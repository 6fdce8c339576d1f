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

// Placeholder: answers container type 0 and keeps its thread and callbacks;
// measures, cleans and collects nothing yet.
class RenderContainerImp : public orvo_app::ICacheContainer {
 public:
  static constexpr int32_t kContainerType = 0;

  // `thread` (not owned, may be null) is the data engine's cache thread.
  RenderContainerImp(orvo_app::MessageThread* thread, RenderContainerCallbacks callbacks);
  ~RenderContainerImp() override;

  int32_t getContainerType() override { return kContainerType; }

  const RenderContainerCallbacks& callbacks() const { return callbacks_; }
  orvo_app::MessageThread* thread() const { return thread_; }

 private:
  orvo_app::MessageThread* thread_;
  RenderContainerCallbacks callbacks_;
};

}  // namespace data_engine
