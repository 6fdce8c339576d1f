// The measuring half of the render cache container: finds the render cache
// folder in the scanned file trees, walks the directories of the render
// folder kinds in it and reports how much is stored, what a clean would
// remove, what the garbage collection must reach, which files and
// directories are invalid or to be left out, and, per folder kind, the files
// the collection may recycle. It deletes nothing itself.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/profile/cleanup_calculators.h"
#include "map_data/provider/data_online_manager.h"
#include "storage/containers/cache_container.h"

namespace data_engine {

class RenderStorageConfigManager;
struct RenderStorageKindConfig;

// Data-log tags of the render cache's measuring and collecting.
constexpr const char* kRenderCacheLogTag = "cache";
constexpr const char* kRenderModelLogTag = "data.model";

// Recycle percentage bounds of a garbage collection that must collect.
constexpr int32_t kRenderGcRatioMin = 10;
constexpr int32_t kRenderGcRatioMax = 90;

// What the strategy measured for one pass. Copied by value into the
// container's tasks.
struct RenderStrategyInfo {
  // Set by the container before it asks: which root holds the render folder.
  bool preferExternal = true;
  int64_t curTotalSize = 0;       // bytes of the render folder accounted for
  int64_t expectSizeAfterGC = 0;  // the size to reach (clean: the item's maxSize)
  int64_t minSizeAfterGC = 0;     // bytes of the kinds the collection does not collect
  int64_t cleanEstimateSize = 0;  // bytes a clean removes
  int64_t gcEstimateSize = 0;     // bytes of the collected kinds and the invalid directories
  int32_t ratioSizeGC = 0;        // 0, or 10 to 90
  int64_t invalidSize = 0;
  std::vector<veld::RenderFileInfo> invalidFiles;  // invalid store files of the configured kinds
  int64_t invalidDirsSize = 0;
  std::vector<std::string> invalidDirs;  // directories of no configured kind
  int64_t ignoreSize = 0;
  std::vector<std::string> ignoreDirs;  // directories of temporary kinds
  // Per folder kind, the valid files of the collected kinds, in tree order.
  std::map<int32_t, std::vector<RenderSubFloderInfo>> subFolders;
};

class RenderStorageStrategy {
 public:
  // Wall-clock milliseconds.
  using Clock = std::function<int64_t()>;

  // Reads `config` (not owned; by default the process's manager) and the
  // wall clock unless `now` is given.
  explicit RenderStorageStrategy(RenderStorageConfigManager* config = nullptr, Clock now = Clock());

  // Keeps the last item whose path contains "render" (or one default item).
  void setCacheItems(const std::vector<orvo_app::CacheItem>& items);
  std::vector<orvo_app::CacheItem> getCacheItems();

  // Fill `info`; false when there is no item or no render folder (then
  // nothing may be deleted).
  bool makeCleanStrategyInfo(orvo_app::FileNode* root, orvo_app::FileNode* externalRoot, RenderStrategyInfo& info);
  bool makeGCStrategyInfo(orvo_app::FileNode* root, orvo_app::FileNode* externalRoot, RenderStrategyInfo& info);

  // The item's path joined with the directory of every cleaned or collected
  // folder kind (kind 1 left out).
  std::vector<std::string> getCacheFolders();

  // Whether the entry `file` of a kind's directory is invalid for `record`
  // at `nowMs`: too large, too old, or a store file of another version.
  static bool isInvalidFile(const orvo_app::FileNode& file, int64_t nowMs, const RenderStorageKindConfig& record);

 private:
  // The render folder below the chosen root; logs the choice in `isExternal`.
  orvo_app::FileNode* findRenderFolder(orvo_app::FileNode* root, orvo_app::FileNode* externalRoot,
                                       const RenderStrategyInfo& info, const std::string& path, bool* isExternal);
  int64_t collectInvalidDirs(orvo_app::FileNode* renderFolder, RenderStrategyInfo& info);
  // The first cache item and its render folder below the chosen root (see
  // findRenderFolder), its invalid folders collected into `info`, taken
  // under mutex_, which the scan holds until it goes. `folder` is null
  // (logged) when there is no item or no folder.
  struct FirstItemScan {
    std::unique_lock<std::mutex> lock;
    const orvo_app::CacheItem* item = nullptr;
    orvo_app::FileNode* folder = nullptr;
    bool isExternal = false;
  };
  FirstItemScan scanFirstItem(orvo_app::FileNode* root, orvo_app::FileNode* externalRoot, RenderStrategyInfo& info);

  RenderStorageConfigManager* config_;
  Clock now_;
  std::mutex mutex_;
  std::vector<orvo_app::CacheItem> items_;
};

}  // namespace data_engine
