#include "map_data/provider/data_handle_managers.h"

#include <string.h>

#include <algorithm>
#include <mutex>

#include "map_data/base/data_log.h"
#include "map_data/paths/data_table_name_helper.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "qtk/file.h"

namespace veld {

namespace {
constexpr const char* kTagFile = "file";
constexpr const char* kTagVersion = "version";
constexpr const char* kEngineDataVersion = "16.10.0.1412";
constexpr uint32_t kStampScale = 1000;
// A record of data type 9 without a key stands for its region's data type 14.
constexpr uint8_t kRegionKeyedType = 9;
constexpr uint8_t kRegionKeyedReplacement = 14;
// Data types whose offline files a region's handle closing covers, in order.
constexpr int32_t kRegionDataTypes[] = {1, 8, 21, 22, 13, 11, 36, 40, 41, 45, 48, 42};
constexpr int32_t kMainDataType = 1;
constexpr uint8_t kRegionFileTypes[] = {8, 9};
constexpr uint8_t kRegionZeroLaneFileTypes[] = {11, 12};
}  // namespace

class DataFdHandlerManagerImp::BusyScope {
 public:
  explicit BusyScope(std::atomic<int32_t>& count) : count_(count) { count_.fetch_add(1, std::memory_order_acq_rel); }
  ~BusyScope() { count_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  std::atomic<int32_t>& count_;
};

DataFdHandlerManagerImp::DataFdHandlerManagerImp(DataURFileNameHelper& names, const DataTableNameHelper& tables,
                                                 UpdatingFn offlineUpdating, bool laneSource)
    : names_(names),
      tables_(tables),
      store_(std::make_unique<fsdata::BinaryDataDiskStorage>()),
      offlineUpdating_(std::move(offlineUpdating)),
      laneSource_(laneSource) {
  store_->initDBMemCache();
}

DataFdHandlerManagerImp::~DataFdHandlerManagerImp() = default;

bool DataFdHandlerManagerImp::setHandlePoolCapacity(uint32_t n) {
  if (n < kHandlePoolMinCapacity || n > kHandlePoolMaxCapacity) return false;
  return store_->setMaxHandlerCount(static_cast<int32_t>(n));
}

std::string DataFdHandlerManagerImp::offlineFile(int32_t ur, int32_t dataType, bool mt) {
  std::string name;
  bool exists = false;
  names_.getURFileName(name, ur, dataType, exists, true, false, 0, nullptr, mt);
  return exists ? name : std::string();
}

void DataFdHandlerManagerImp::closeIfPresent(const std::string& path, int32_t mode) {
  if (path.empty() || !qtk::PathExists(path.c_str())) return;
  store_->closeHandlerByPath(path, static_cast<::FDHandlerMode>(mode));
}

bool DataFdHandlerManagerImp::preloadHandlers(const DataTileRecord* records, uint32_t count, int32_t mode) {
  BusyScope busy(busyCount_);
  if (records == nullptr || (offlineUpdating_ && offlineUpdating_())) return false;
  const uint32_t capacity = static_cast<uint32_t>(std::max(0, store_->getMaxHandlerCount()));
  const uint32_t limit = std::min(count, capacity);
  for (uint32_t i = 0; i < limit; ++i) {
    uint8_t dataType = records[i].dataType;
    if (dataType == kRegionKeyedType && records[i].key == 0) dataType = kRegionKeyedReplacement;
    const std::string path = offlineFile(records[i].ur, dataType, false);
    if (path.empty()) continue;
    const std::string table = tables_.getTableName(dataType, true, 0);
    const std::string keyColumn = tables_.getKeyColumn(dataType, true, 0);
    const bool checkTable = !table.empty() && !keyColumn.empty();
    bool stored = false;
    auto handleMode = static_cast<::FDHandlerMode>(mode);
    fsdata::HandlerType* handler = store_->openFDHandler(
        path, &stored, &handleMode, checkTable ? table.c_str() : nullptr, checkTable ? keyColumn.c_str() : nullptr);
    store_->releaseFDHandler(handler, stored, handleMode);
  }
  return true;
}

bool DataFdHandlerManagerImp::closeHandlers(const DataTileRecord* records, uint32_t count, int32_t mode) {
  BusyScope busy(busyCount_);
  if (records == nullptr || (offlineUpdating_ && offlineUpdating_())) return false;
  const uint32_t capacity = static_cast<uint32_t>(std::max(0, store_->getMaxHandlerCount()));
  const uint32_t limit = std::min(count, capacity);
  for (uint32_t i = 0; i < limit; ++i) closeIfPresent(offlineFile(records[i].ur, records[i].dataType, false), mode);
  return true;
}

bool DataFdHandlerManagerImp::closeRegionHandlers(uint16_t ur) {
  for (int32_t type : kRegionDataTypes) {
    closeIfPresent(offlineFile(ur, type, false), kHandleModeCloseNow);
    if (type == kMainDataType) closeIfPresent(offlineFile(ur, type, true), kHandleModeCloseNow);
  }
  for (uint8_t fileType : kRegionFileTypes) {
    std::string name;
    bool exists = false;
    names_.getOfflineURFileNameForFileType(name, ur, fileType, exists);
    if (exists) closeIfPresent(name, kHandleModeCloseNow);
  }
  if (ur == 0 && laneSource_) {
    for (uint8_t fileType : kRegionZeroLaneFileTypes) {
      std::string name;
      bool exists = false;
      names_.getOfflineURFileNameForFileType(name, 0, fileType, exists);
      if (exists) closeIfPresent(name, kHandleModeCloseNow);
    }
  }
  return true;
}

bool DataFdHandlerManagerImp::closeAllHandler() {
  DBL_LOG(data_engine::kDataLogDebug, kTagFile, "DataFdHandlerManagerImp::closeAllHandler");
  return store_->closeAllHandler();
}

bool DataFdHandlerManagerImp::closeHandlerByPath(const char* path) {
  DBL_LOG(data_engine::kDataLogDebug, kTagFile, "DataFdHandlerManagerImp::closeHandlerByPath");
  if (path == nullptr) return false;
  return store_->closeHandlerByPath(path, ::kFDHandlerModeCloseNow);
}

bool DataFdHandlerManagerImp::hasOfflineFile(int32_t ur, uint8_t dataType) {
  const std::string path = offlineFile(ur, dataType, false);
  return !path.empty() && qtk::PathExists(path.c_str());
}

DataVersionManagerImp::DataVersionManagerImp(DataURFileNameHelper& names, VersionReader reader, UpdatingFn updating)
    : names_(names), reader_(std::move(reader)), updating_(std::move(updating)) {}

void DataVersionManagerImp::setVersionStamp(int32_t key, uint32_t value) {
  const uint32_t stamp = value % kStampScale == 0 ? value / kStampScale : value;
  std::unique_lock<std::shared_mutex> guard(lock_);
  versionStamps_[key] = stamp;
}

uint32_t DataVersionManagerImp::getVersionStamp(int32_t key) {
  std::shared_lock<std::shared_mutex> guard(lock_);
  auto it = versionStamps_.find(key);
  return it == versionStamps_.end() ? 0 : it->second;
}

const char* DataVersionManagerImp::getEngineDataVersion() const { return kEngineDataVersion; }

bool DataVersionManagerImp::getOfflineDataVersion(uint32_t ur, OfflineDataVersion& v) {
  std::string path;
  bool exists = false;
  // A file type beyond the name table's range names no file (it is not
  // wrapped onto another one).
  if (v.fileType >= 0 && v.fileType <= UINT8_MAX) {
    names_.getOfflineURFileNameForFileType(path, static_cast<int32_t>(ur), static_cast<uint8_t>(v.fileType), exists);
  }
  if (path.empty() || !exists) {
    DBL_LOG(data_engine::kDataLogInfo, kTagVersion, "file no exist, ur=%u, datatype=%d", ur, v.fileType);
    return false;
  }
  if (updating_ && updating_(v.fileType)) {
    DBL_LOG(data_engine::kDataLogInfo, kTagVersion, "data path updating, ur=%u, datatype=%d", ur, v.fileType);
    return false;
  }
  std::string text;
  if (!reader_ || !reader_(path, text)) {
    DBL_LOG(data_engine::kDataLogInfo, kTagVersion, "file exist but could not get version, ur=%u, datatype=%d", ur,
            v.fileType);
    return false;
  }
  const size_t n = std::min(text.size(), sizeof(v.version) - 1);
  memcpy(v.version, text.data(), n);
  v.version[n] = '\0';
  DBL_LOG(data_engine::kDataLogInfo, kTagVersion, "ur=%u, datatype=%d, version=%s", ur, v.fileType, v.version);
  return true;
}

}  // namespace veld
