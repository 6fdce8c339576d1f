// The data profiler's half of the render cache's garbage collection: when
// the cache is over its limit, which store files are recycled, and how many
// bytes of each data type the clean-up keeps.
#include <dirent.h>

#include <cmath>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/thread_service.h"
#include "map_data/base/data_log.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/profile/profile_data_types.h"
#include "map_data/profile/profiler_task_gate.h"
#include "qtk/file.h"

namespace data_profiler {

namespace {

constexpr const char* kRecycleTagCache = "cache";
constexpr const char* kRecycleTagModel = "data.model";
constexpr int64_t kRecycleMicrosPerMilli = 1000;
constexpr int64_t kRecycleBytesPerMiB = 1048576;
constexpr int32_t kLossIntervalMsPerMinute = 60000;
constexpr float kCloudWeightScale = 10.0f;
constexpr double kPercent = 100.0;

struct FolderDataType {
  int32_t folderType;
  int32_t dataType;
};
// Folders that hold the store of a single data type.
constexpr FolderDataType kSingleTypeFolders[] = {{4, 1},   {5, 57},  {6, 58},   {10, 83},
                                                 {21, 93}, {22, 94}, {28, 108}, {29, 114}};
// Folders that hold the stores of several data types, told apart by name.
constexpr int32_t kMultiStoreFolderA = 2;
constexpr int32_t kMultiStoreFolderB = 8;
// The folder of the standard tiles (data type 1).
constexpr int32_t kTileFolderType = 4;
constexpr int32_t kTileDataType = 1;

struct StoreFileType {
  const char* name;
  int32_t dataType;
};
constexpr StoreFileType kStoreFiles[] = {
    {"hdmap_v3.kpz", 76}, {"ld_v6.kpz", 36}, {"mp_v6.kpz", 37}, {"tmc_v6.kpz", 39}, {"topography_v3.kpz", 73}};

bool IsMultiStoreFolder(int32_t folderType) {
  return folderType == kMultiStoreFolderA || folderType == kMultiStoreFolderB;
}

bool IsSingleTypeFolder(int32_t folderType) { return DataProfiler::getFolderDataType(folderType) != 0; }

// The data type of a store file of a multi-store folder, by its name.
bool StoreFileDataType(const std::string& name, int32_t& dataType) {
  for (const StoreFileType& entry : kStoreFiles) {
    if (name == entry.name) {
      dataType = entry.dataType;
      return true;
    }
  }
  return false;
}

// Sets the current size of the clean-up entry of `dataType` (the caller
// holds the profiler's lock).
void SetCurrentSize(veld::mapdata::CleanupTable& cleanup, int32_t dataType, int64_t size) {
  auto found = cleanup.find(static_cast<uint32_t>(dataType));
  if (found == cleanup.end()) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "not find[%d]", dataType);
    return;
  }
  found->second.currentSize = size;
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "type=%d, currentSize=%lld", dataType,
          static_cast<long long>(size));
}

// Names of the plain files and of every entry of a directory, sorted.
std::vector<std::string> EntryNames(const std::string& path, bool filesOnly) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (filesOnly && qtk::IsDirectory((path + "/" + name).c_str())) continue;
    names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int32_t DataProfiler::getFolderDataType(int32_t folderType) {
  for (const FolderDataType& entry : kSingleTypeFolders) {
    if (entry.folderType == folderType) return entry.dataType;
  }
  return 0;
}

void DataProfiler::resetCleanupInfo() {
  qtk::AutoLock hold(lock_);
  userFrequency_.clear();
  cleanup_.clear();
  globalInfo_ = DataModelGlobalInfo();
  for (int32_t type = 1; type < kProfileDataTypeCount; ++type) {
    if (!veld::mapdata::isProfiledCacheType(static_cast<uint32_t>(type))) continue;
    const int32_t owner = host_ != nullptr ? host_->ownerDataType(type) : type;
    veld::mapdata::UserDataTypeInfo& user = userFrequency_[owner];
    user.lastAccessTime = 0;
    user.frequency = veld::mapdata::kBaseUserFrequency;
    veld::mapdata::CacheDataTypeCleanupInfo& info = cleanup_[static_cast<uint32_t>(owner)];
    info = veld::mapdata::CacheDataTypeCleanupInfo();
    info.dataType = static_cast<uint32_t>(owner);
    info.priority = cleanupPriority(owner);
  }
}

DataModelGlobalInfo DataProfiler::globalInfo() {
  qtk::AutoLock hold(lock_);
  return globalInfo_;
}

veld::mapdata::CleanupTable DataProfiler::cleanupTable() {
  qtk::AutoLock hold(lock_);
  return cleanup_;
}

void DataProfiler::recycleCache(bool force) {
  if (dataProvider_.load() == nullptr || lndsDataProvider_.load() == nullptr) return;
  ensureFolderInfo();
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "bForce=%d", force ? 1 : 0);
  if (checkIsCanRecycle() && isOverRenderThreshold() && gate_->hasThread()) {
    setStartRecycle();
    doCacheClean();
  }
}

bool DataProfiler::checkIsCanRecycle() {
  veld::IDataProvider* provider = dataProvider_.load();
  if (provider == nullptr || host_ == nullptr) return false;
  if (!host_->isNetworkAvailable(provider)) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "Network Unavailable");
    return false;
  }
  if (recycleStartMs_ == 0) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "true");
    return true;
  }
  const int64_t now = clock_.micros() / kRecycleMicrosPerMilli;
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "curTime=%lld", static_cast<long long>(now));
  // A clock set back does not hold recycling off.
  const int64_t elapsed = now - recycleStartMs_;
  if (elapsed >= 0 && elapsed <= kRecycleIntervalMs) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "false");
    return false;
  }
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "true");
  return true;
}

void DataProfiler::setStartRecycle() {
  recycleStartMs_ = clock_.micros() / kRecycleMicrosPerMilli;
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "startRecycleTime=%lld",
          static_cast<long long>(recycleStartMs_));
}

bool DataProfiler::isOverRenderThreshold() {
  veld::IDataProvider* provider = dataProvider_.load();
  const std::string root = provider != nullptr && host_ != nullptr ? host_->renderCacheRoot(provider) : std::string();
  if (root.empty()) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "%d", 0);
    return false;
  }
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "before render check");
  const bool cloud = cloudMode();
  if (!cloud) DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "param error,use default equal gc");
  ensureFolderInfo();

  // The sizes are gathered first and put into the clean-up table in one
  // step under the lock, so that the render cache container never reads a
  // half-built table.
  std::vector<std::pair<int32_t, int64_t>> sizes;
  int64_t total = 0;
  for (const std::string& name : EntryNames(root, false)) {
    const ProfilerFolderInfo* folder = folders_.find(name);
    if (folder == nullptr || !folder->gcEnabled) continue;
    const std::string folderPath = root + "/" + name;
    const int64_t size = qtk::DirectorySize(folderPath.c_str());
    total += size;
    const int32_t type = folder->folderType;
    if (!cloud || type > kLastSizedFolderType) continue;
    if (type == kTileFolderType) {
      DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "folderType=%d,path=%s", type, folderPath.c_str());
      sizes.emplace_back(kTileDataType, size);
    } else if (IsSingleTypeFolder(type)) {
      if (folder->dataTypes.size() == 1) {
        sizes.emplace_back(folder->dataTypes[0], size);
      } else {
        DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "type size != 1[%d]",
                static_cast<int32_t>(folder->dataTypes.size()));
      }
    } else if (IsMultiStoreFolder(type)) {
      for (const std::string& file : EntryNames(folderPath, false)) {
        const std::string path = folderPath + "/" + file;
        DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "folderType=%d,path=%s", type, path.c_str());
        if (!qtk::PathExists(path.c_str())) continue;
        int32_t dataType = 0;
        if (StoreFileDataType(file, dataType)) {
          sizes.emplace_back(dataType, qtk::FileSize(path.c_str()));
        } else {
          DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "not find[%s]", file.c_str());
        }
      }
    }
  }
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "after render check");
  const int64_t limit = host_->storageMaxSize();
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "curCanGcDirTotalSize=%lld, storageMaxSize=%lld",
          static_cast<long long>(total), static_cast<long long>(limit));
  const bool over = limit > 0 && total > limit;

  float alpha = 0;
  float beta = 0;
  float gamma = 0;
  {
    qtk::AutoLock hold(lock_);
    resetCleanupInfo();
    for (const auto& size : sizes) SetCurrentSize(cleanup_, size.first, size.second);
    if (over && cloud) {
      alpha = cloudAlpha_;
      beta = cloudBeta_;
      gamma = cloudGamma_;
      weighCleanup(limit);
    }
  }
  if (!over) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "%d", 0);
    return false;
  }

  if (cloud) {
    measurementEnd_ = getActualDiskCost();
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel,
            "mLossOntimerCnt=%d, mEndActualDiskCost=%lld,mStartActualDiskCost=%lld", lossTickCount_,
            static_cast<long long>(measurementEnd_), static_cast<long long>(measurementStart_));
    if (measurementStart_ < measurementEnd_) {
      DataModelGlobalInfo info;
      info.actualDiskCost = static_cast<int32_t>(measurementEnd_ - measurementStart_);
      info.totalDiskCost = static_cast<int32_t>(getTotalDiskCost());
      info.alpha = static_cast<int32_t>(alpha * kCloudWeightScale);
      info.beta = static_cast<int32_t>(beta * kCloudWeightScale);
      info.gamma = static_cast<int32_t>(gamma * kCloudWeightScale);
      info.intervalTime =
          lossTickCount_ > 0
              ? static_cast<int32_t>(static_cast<int64_t>(lossTickCount_) * kProfilerTickMs / kLossIntervalMsPerMinute)
              : 0;
      info.storageMaxSize = limit;
      {
        qtk::AutoLock hold(lock_);
        info.totalReadCnt = 0;
        info.hitReadCnt = 0;
        for (const auto& entry : fileIO_) {
          info.totalReadCnt += entry.second.totalReadCnt;
          info.hitReadCnt += entry.second.hitReadCnt;
        }
      }
      info.actualTrafficCost = trafficSinceMeasurement_ / kRecycleBytesPerMiB;
      info.totalTrafficCost = getTotalTrafficCost();
      info.totalDiskCost = static_cast<int32_t>(getTotalDiskCost());
      const float hitRatio =
          info.totalReadCnt != 0 ? static_cast<float>(info.hitReadCnt) / static_cast<float>(info.totalReadCnt) : 0.0f;
      info.lossValue = lossCalculator_.calculateLoss(info.actualDiskCost, info.totalDiskCost, info.actualTrafficCost,
                                                     info.totalTrafficCost, info.intervalTime, hitRatio);
      std::string text;
      writeGlobalInfoRecord(info, text);
      DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "uploadParam=%s", text.c_str());
      upload(text);
      qtk::AutoLock hold(lock_);
      globalInfo_ = info;
    }
    trafficSinceMeasurement_ = 0;
    lossTickCount_ = 0;
    measurementStart_ = 0;
    measurementEnd_ = 0;
  }

  const int32_t ratio = static_cast<int32_t>(static_cast<double>(static_cast<float>(total - limit)) /
                                             static_cast<double>(total) * kPercent);
  host_->setRatioSizeGC(ratio);
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "ratioSizeGC=%d", ratio);
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "%d", 1);
  return true;
}

void DataProfiler::doCacheClean() {
  veld::IDataProvider* provider = dataProvider_.load();
  veld::IDataProvider* lnds = lndsDataProvider_.load();
  const std::string root = provider != nullptr && host_ != nullptr ? host_->renderCacheRoot(provider) : std::string();
  if (root.empty()) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "leave");
    return;
  }
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "before render recycle");
  for (const std::string& name : EntryNames(root, false)) {
    const ProfilerFolderInfo* folder = folders_.find(name);
    if (folder == nullptr || !folder->gcEnabled) continue;
    const std::string folderPath = root + "/" + name;
    for (const std::string& file : EntryNames(folderPath, true)) {
      const std::string path = folderPath + "/" + file;
      DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "folderType=%d,filePath=%s", folder->folderType,
              path.c_str());
      veld::IDataProvider* owner = path.find(kLndsPathMarker) != std::string::npos && lnds != nullptr ? lnds : provider;
      host_->recycleStoreFile(owner, folder->folderType, path);
    }
  }
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagCache, "after render recycle");
}

void DataProfiler::updateCacheDataTypeCleanupInfo(
    uint32_t unused, uint32_t threshold,
    const std::map<int32_t, std::vector<data_engine::RenderSubFloderInfo>>& folders, bool& useCloud) {
  (void)unused;
  qtk::AutoLock hold(lock_);
  useCloud = cloudWeightsValid_;
  if (!cloudConfigFlag_ || !cloudWeightsValid_) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "param error,use default equal gc");
    return;
  }
  resetCleanupInfo();
  for (const auto& folder : folders) {
    const int32_t type = folder.first;
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "folderType=%d", type);
    if (type > kLastSizedFolderType) continue;
    if (IsSingleTypeFolder(type)) {
      const int32_t dataType = getFolderDataType(type);
      int64_t size = 0;
      for (const data_engine::RenderSubFloderInfo& file : folder.second) {
        DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "filePath=%s", file.path.c_str());
        size += file.size;
      }
      SetCurrentSize(cleanup_, host_ != nullptr ? host_->ownerDataType(dataType) : dataType, size);
    } else if (IsMultiStoreFolder(type)) {
      for (const data_engine::RenderSubFloderInfo& file : folder.second) {
        const std::string name = BaseName(file.path);
        DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "filePath=%s", name.c_str());
        int32_t dataType = 0;
        if (StoreFileDataType(name, dataType)) {
          SetCurrentSize(cleanup_, dataType, file.size);
        } else {
          DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "not find[%s]", name.c_str());
        }
      }
    }
  }
  if (threshold == 0) return;
  weighCleanup(threshold);
}

void DataProfiler::weighCleanup(int64_t limit) {
  userWeightCalculator_.updateUserWeight(cleanup_, kCleanupFrequencyDays);
  weightCalculator_.setAlpha(cloudAlpha_);
  weightCalculator_.setBeta(cloudBeta_);
  weightCalculator_.setGamma(cloudGamma_);
  weightCalculator_.updateDataTypeWeightNormalized(cleanup_);
  cleanupCalculator_.calculatorCleanup(limit, cleanup_);
}

void DataProfiler::getRatioGC(int32_t dataType, int32_t& ratio) {
  qtk::AutoLock hold(lock_);
  if (!cloudConfigFlag_ || !cloudWeightsValid_) return;
  const int32_t owner = host_ != nullptr ? host_->ownerDataType(dataType) : dataType;
  auto found = cleanup_.find(static_cast<uint32_t>(owner));
  if (found == cleanup_.end()) {
    DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "not find %d", owner);
    return;
  }
  if (found->second.currentSize > 0) {
    ratio = static_cast<int32_t>(static_cast<float>(found->second.cleanSize) /
                                 static_cast<float>(found->second.currentSize) * kPercentScale);
  }
  DBL_LOG(data_engine::kDataLogInfo, kRecycleTagModel, "type=%d, ratioSizeGC=%d", owner, ratio);
}

}  // namespace data_profiler
