// Clearing and recycling of the online cache: the operations of the online
// data manager that delete or shrink whole store files instead of serving
// single tiles. Each closes the clearing gate of what it works on (gate 0 for
// the whole cache) so that no tile operation touches a file meanwhile, and
// closes a store's handle before its file goes. The data profiler (when one
// is installed) drops its pending access counts of a data type whose store
// goes.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>

#include "map_data/accessor/data_accessor.h"
#include "map_data/base/data_log.h"
#include "map_data/engine/data_dir.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/paths/data_file_check.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/lnds_tmc_accessor.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/provider/tile_service.h"
#include "map_data/tile/mem_cache_manager.h"

namespace veld {

namespace {

constexpr const char* kTagPosRecycle = "pos.recycle";

using data_engine::kDataLogDebug;
using data_engine::kDataLogFatal;
using data_engine::kDataLogInfo;
using data_engine::RenderStorageConfigManager;

// Size of a file in bytes; 0 when it cannot be read.
int64_t fileSize(const std::string& path) {
  // An empty path is answered before the system is asked, so a path that was never resolved counts
  // as a file of size 0.
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool exists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

// Deletes the entries of the file's directory whose names begin with the
// file's name up to and including its last '.' (journal, temporary and other
// companion files of a store); adds their sizes to `deleted`.
void deleteCompanions(const std::string& path, int64_t& deleted) {
  for (const std::string& companion : filesSharingStem(path)) {
    struct stat st;
    // lstat looks at a link itself and not at its target, so the size taken is that of the entry
    // unlink removes. Directories are passed over because unlink is for files only.
    if (lstat(companion.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    // The size was read before the entry went, and it is added only when the deletion succeeded.
    if (unlink(companion.c_str()) == 0) deleted += static_cast<int64_t>(st.st_size);
  }
}

// The data profiler forgets the pending access counts of the type.
void dropAccessCounts(int32_t dataType) {
  if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) {
    profiler->clearDataTypeAccess(static_cast<uint32_t>(dataType));
  }
}

// Events of a position store still too large after its recycling.
std::atomic<int32_t> gPosRecycleOverflows{0};

}  // namespace

// Works in two ways. An id other than 0 names one data source and deletes its single file; id 0
// goes through the clearable data types and then through the types that own several files. A gate
// that does not empty in time leaves its files where they are, and the loop goes on. The answer is
// true on every path, so it does not tell whether a file went.
bool DataOnlineManagerImp::clearCache(int32_t dataSourceId) {
  DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "enter DataOnlineManagerImp::clearCache dataSoureId %d",
          dataSourceId);
  DataURFileNameHelper* names = provider_ != nullptr ? provider_->getURFileNameHelper() : nullptr;
  if (names == nullptr) return true;
  const RenderStorageConfigManager& config = RenderStorageConfigManager::getInstance();
  if (dataSourceId != 0) {
    bool found = false;
    const std::string path = storeFile(0, dataSourceId, std::string(), &found);
    DataSourceRegistry* sources = registry();
    if (!path.empty() && sources != nullptr) {
      const int32_t dataType = sources->getDataType(dataSourceId);
      GateClearing clearing(*this, gateIndex(dataType));
      // Existence is asked with the gate closed, because the file may have gone while this call
      // waited. A type exempt from cache clearing keeps its file even when its source is named.
      if (clearing.ok() && exists(path) && !config.isExemptFromCacheClear(dataType)) closeAndDelete(path);
    }
    // Comes after the deletion, so whatever the helper learns about the file is its state after
    // the clearing.
    names->refeshOnlineURFileStatus(0, dataSourceId);
  } else {
    const int32_t* clearTypes = nullptr;
    const int32_t clearCount = RenderStorageConfigManager::getClearDataTypes(&clearTypes, true);
    for (int32_t i = 0; i < clearCount; ++i) {
      const int32_t dataType = clearTypes[i];
      bool found = false;
      const std::string path = storeFile(dataType, 0, std::string(), &found);
      // `found` means the file was on disk at the lookup. A type without a store costs no wait at
      // its gate and keeps its pending counts.
      if (found) {
        dropAccessCounts(dataType);
        // Declared inside the loop, so the gate of one type opens again before that of the next
        // closes, and only one type at a time is held up.
        GateClearing clearing(*this, gateIndex(dataType));
        if (clearing.ok()) closeAndDelete(path);
      }
      names->refeshOnlineURFileStatus(dataType, 0);
    }
    const int32_t* layered = nullptr;
    const int32_t layeredCount = RenderStorageConfigManager::getLayeredDataTypes(&layered, nullptr);
    for (int32_t i = 0; i < layeredCount; ++i) {
      const int32_t dataType = layered[i];
      std::vector<std::string> files;
      const int32_t count = names->listTemplatedOnlineFiles(dataType, files, false);
      // A count that is negative or differs from the list is taken as no answer: 3 reported with 2
      // files listed deletes nothing.
      if (count > 0 && static_cast<size_t>(count) == files.size()) {
        // One closing covers all files of the type, so no tile operation runs against a set of
        // files that is only half cleared.
        GateClearing clearing(*this, gateIndex(dataType));
        if (clearing.ok()) {
          for (const std::string& file : files) {
            if (exists(file)) closeAndDelete(file);
          }
        }
      }
      names->refeshOnlineURFileStatus(dataType, 0);
    }
  }
  DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "%s", "leave DataOnlineManagerImp::clearCache");
  return true;
}

// Clears in widening steps: first the clearing by id for 0 and each registered source, then the
// files of the runtime loader, then whole directories under gate 0, and last the records in memory
// that still speak of cleared tiles. When gate 0 does not empty in time only the directory step is
// left out; the steps after it run all the same.
bool DataOnlineManagerImp::clearCache() {
  DBL_LOG(kDataLogDebug, data_engine::kDataLogTagCache, "%s", "enter DataOnlineManagerImp::clearCache");
  if (provider_ == nullptr) return true;
  DataSourceRegistry* sources = registry();
  const int32_t highest = sources != nullptr ? sources->getHighestId() : 0;
  for (int32_t id = 0; id <= highest; ++id) {
    // Testing id 0 first keeps a null registry from being used: `highest` is then 0 and the loop
    // makes one pass. With a highest id of 3 and only source 2 registered, the clearing runs for 0
    // and 2.
    if (id == 0 || sources->isRegistered(id)) clearCache(id);
  }
  if (fsdata::RuntimeCacheLoaderImp* loader = provider_->getRuntimeCacheLoader()) {
    for (int32_t dataType : kRuntimeCacheClearDataTypes) loader->deleteMapDataFileAll(dataType);
  }
  DataURFileNameHelper* names = provider_->getURFileNameHelper();
  if (names != nullptr) {
    // Closed only after the loop above. A data type owned by gate 0 makes the clearing by id take
    // that same gate, and this thread would then lock its mutex twice.
    GateClearing clearing(*this, kOnlineWholeCacheGate);
    if (clearing.ok()) {
      // Every store below the directories goes: no handle may stay open on
      // a deleted file, or later writes would land in it and be lost.
      if (DataFdHandlerManagerImp* handles = provider_->getFdHandlerManager()) handles->closeAllHandler();
      std::set<std::string> dirs;
      names->collectOnlineDirsForRemoval(dirs);
      for (const std::string& dir : dirs) {
        if (!exists(dir)) continue;
        RenderStorageConfigManager::removeDir(dir);
        // The directory is made again, empty, so that stores can be created in it later. One that
        // was not there before is not created.
        fsdata::path_createDir(dir);
      }
    }
  }
  if (provider_->getDataSource() == DATA_SOURCE_SD) {
    if (sd::SDTileServiceImpl* tiles = provider_->getSDTileService()) tiles->clearRequestRecords();
  } else if (lnds::LndsTileServiceImpl* lanes = lnds::LndsOnlineServiceOf(provider_)) {
    lanes->clearRepeatRecords();
  }
  if (names != nullptr) names->clearOnlineFileCache();
  DBL_LOG(kDataLogDebug, data_engine::kDataLogTagCache, "%s", "leave DataOnlineManagerImp::clearCache");
  return true;
}

// Answers a sum of sizes read before the deletions, companions included: a store of 4096 bytes
// with a companion of 512 adds 4608. Empty or absent paths add nothing, nor does a file whose gate
// did not empty in time.
int64_t DataOnlineManagerImp::clearCacheByFilePath(std::vector<RenderFileInfo>& files) {
  DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "%s", "enter clearCacheByFilePath");
  int64_t deleted = 0;
  for (const RenderFileInfo& file : files) {
    if (file.path.empty() || !exists(file.path)) continue;
    const int64_t size = fileSize(file.path);
    if (DataURFileNameHelper* names = provider_ != nullptr ? provider_->getURFileNameHelper() : nullptr) {
      std::vector<int32_t> types;
      bool shared = false;
      // Only the profiler needs the data types here; a file that matches none is deleted all the
      // same.
      if (names->matchDataTypesForCacheFile(file.folderType, file.path, types, shared)) {
        for (int32_t type : types) dropAccessCounts(type);
      }
    }
    {
      // The file is known by its path and may hold several data types or none the helper
      // recognises, so gate 0 is closed instead of the gate of one type.
      GateClearing clearing(*this, kOnlineWholeCacheGate);
      if (!clearing.ok()) continue;
      closeAndDelete(file.path);
    }
    deleted += size;
    deleteCompanions(file.path, deleted);
    DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "delete file %s, current delete size:%lld", file.path.c_str(),
            static_cast<long long>(deleted));
  }
  DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "leave clearCacheByFilePath, delete size:%lld",
          static_cast<long long>(deleted));
  return deleted;
}

// Shrinks a file in place and answers its size afterwards, or kOnlineNotRecycled when the path
// matches no data type. When the gate does not empty in time, the file is left alone and its
// present size is the answer.
int32_t DataOnlineManagerImp::recycleCacheARC(int32_t folderType, const std::string& path) {
  DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "enter recycleCacheARC:folderType:%d,path:%s", folderType,
          path.c_str());
  DataURFileNameHelper* names = provider_ != nullptr ? provider_->getURFileNameHelper() : nullptr;
  if (names == nullptr) return kOnlineNotRecycled;
  std::vector<int32_t> types;
  bool shared = false;
  if (!names->matchDataTypesForCacheFile(folderType, path, types, shared) || types.empty()) return kOnlineNotRecycled;
  {
    GateClearing clearing(*this, gateIndex(types.front()));
    if (clearing.ok() && accessor_ != nullptr) {
      // A shared file takes one call under its first type. Otherwise each type gets a pass of its
      // own and the final argument marks the last: three types give false, false, true.
      if (shared) {
        accessor_->recycleBlobDataByPathARC(path, true, static_cast<char>(types.front()), true);
      } else {
        for (size_t i = 0; i < types.size(); ++i) {
          accessor_->recycleBlobDataByPathARC(path, false, static_cast<char>(types[i]), i + 1 == types.size());
        }
      }
    }
  }
  if (folderType == kLaneRenderFolderKind) {
    // Traffic tiles just delivered may be gone now: they are no repeats.
    if (lnds::LndsTileServiceImpl* lanes = lnds::LndsOnlineServiceOf(provider_)) lanes->clearRepeatRecords();
  } else if (sd::SDTileServiceImpl* tiles = provider_->getSDTileService()) {
    tiles->clearRequestRecords();
  }
  return static_cast<int32_t>(fileSize(path));
}

void DataOnlineManagerImp::recyclePosCacheBySize(uint32_t expectSize, int32_t dataType, const std::string& path) {
  if (!RenderStorageConfigManager::isSourceDataType(dataType) || expectSize == 0) return;
  const int64_t before = fileSize(path);
  if (before <= static_cast<int64_t>(expectSize)) return;
  // The share of the file that has to go: 1000 bytes with 750 wanted gives 0.25. The checks above
  // leave `before` larger than `expectSize` and both above 0, so the ratio lies between 0 and 1
  // and the division has no zero divisor.
  const float ratio = static_cast<float>(before - static_cast<int64_t>(expectSize)) / static_cast<float>(before);
  DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "dataType=%d, recycleRatio=%f", dataType,
          static_cast<double>(ratio));
  int32_t stored = 0;
  int32_t removed = 0;
  {
    GateClearing clearing(*this, gateIndex(dataType));
    if (!clearing.ok() || accessor_ == nullptr) return;
    const int32_t last = kPosRecycleDataTypes[sizeof(kPosRecycleDataTypes) / sizeof(kPosRecycleDataTypes[0]) - 1];
    // Every type of the list is recycled with the same ratio, whichever of them the caller named;
    // `last` marks the final pass.
    for (int32_t type : kPosRecycleDataTypes) {
      accessor_->recyclePosBlobData(static_cast<char>(type), stored, removed, ratio, type == last, kHandleModeDefault,
                                    false);
    }
  }
  const int64_t after = fileSize(path);
  MemCacheManager* caches = provider_->getMemCacheManager();
  const int64_t capacity = caches != nullptr ? caches->getMaxStoreCapacity(dataType) : 0;
  // The yardstick is the capacity set for the type, not `expectSize`: a file may stay above the
  // wanted size without being reported.
  if (caches != nullptr && after > capacity) {
    // fetch_add answers the count before this event, so the first kPosRecycleLogLimit overflows
    // are logged and later ones are only counted.
    if (gPosRecycleOverflows.fetch_add(1) < kPosRecycleLogLimit) {
      DATA_LOG(kDataLogFatal, data_engine::kDataLogModuleMapData, kTagPosRecycle,
               "beforeGCSize:%lld, afterGCSize:%lld, exceptSize:%d, recycleRatio:%f, storedItemCount:%d, "
               "removeItemCount:%d",
               static_cast<long long>(before), static_cast<long long>(after), static_cast<int>(expectSize),
               static_cast<double>(ratio), stored, removed);
    }
  }
}

// Appends to `result` under the folder type and leaves entries already there untouched. Without a
// helper or an accessor nothing is added.
void DataOnlineManagerImp::getRenderCacheUseless(int32_t folderType, const std::string& path,
                                                 const std::string& fileName,
                                                 std::map<uint32_t, std::vector<RenderCacheUselessInfo>>& result) {
  DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "folderType:%d,path:%s", folderType, path.c_str());
  DataURFileNameHelper* names = provider_ != nullptr ? provider_->getURFileNameHelper() : nullptr;
  if (names == nullptr || accessor_ == nullptr) return;
  std::vector<int32_t> types;
  bool shared = false;
  const bool answered = names->getDataTypesForCacheFile(folderType, path, types, shared);
  for (int32_t dataType : types) {
    int32_t useless = 0;
    int32_t total = 0;
    accessor_->getRenderCacheUseless(path, shared, static_cast<uint8_t>(dataType), useless, total);
    // A count of -1 means there is no usable answer for this type; it appears in the log below but
    // adds no entry.
    if (useless != -1 && total != -1) {
      RenderCacheUselessInfo info;
      // When the helper answered false yet listed types, the entry carries type 0, although the
      // accessor was asked with the listed one.
      info.dataType = answered ? dataType : 0;
      info.uselessCount = useless;
      info.totalCount = total;
      info.fileName = fileName;
      result[static_cast<uint32_t>(folderType)].push_back(info);
    }
    DBL_LOG(kDataLogInfo, data_engine::kDataLogTagCache, "fileName:%s, dataType:%d,uselessCnt:%d,totalCnt:%d",
            fileName.c_str(), dataType, useless, total);
  }
}

}  // namespace veld
