/*
 * Hands out numeric ids for data sources and keeps a copy of each description in maps keyed by id,
 * so the caller may release its description after registering. An entry in names_ is what makes an
 * id registered, and lookups test it first. Registering and unregistering take the lock
 * exclusively, while readers share it and return copies. The helpers ending in Locked take no lock
 * themselves and rely on the caller holding it.
 */
#include "map_data/paths/data_source_registry.h"

#include <mutex>

#include "map_data/base/data_log.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/paths/path_name.h"

namespace veld {

namespace {

constexpr const char* kDataSourceTag = "datasource";

// Steps through the ids in a ring: after kLastId comes kFirstId again.
int32_t NextAfter(int32_t id) { return id >= DataSourceRegistry::kLastId ? DataSourceRegistry::kFirstId : id + 1; }

}  // namespace

DataSourceRegistry::DataSourceRegistry() = default;
DataSourceRegistry::~DataSourceRegistry() = default;

bool DataSourceRegistry::registerSource(const DataSourceInfo* info, int32_t* id) {
  if (info == nullptr || id == nullptr) return false;
  const char* name = info->getName();
  const char* fileName = info->getFileName();
  // A description whose table was never set still has data type -1 and is refused here.
  if (name == nullptr || fileName == nullptr || info->getDataType() < 0) return false;
  const char* directory = info->getDirectory();
  // The directory and file name are joined into the store's path.
  if (!data_engine::isSafePathName(fileName) || (directory != nullptr && !data_engine::isSafePathName(directory))) {
    DBL_LOG(data_engine::kDataLogError, kDataSourceTag, "refused data source %s: unsafe location", name);
    return false;
  }
  std::unique_lock<std::shared_mutex> lock(lock_);
  // The number of tries is bounded, so the search ends even when no id is free; it then answers
  // false and leaves *id untouched.
  for (int32_t tries = 0; tries < kLastId; ++tries) {
    const int32_t n = nextId_;
    // The counter moves past each id it tries, so a released id is not handed out again until the
    // ring comes round to it.
    nextId_ = NextAfter(n);
    if (usedIds_.test(static_cast<size_t>(n))) continue;
    usedIds_.set(static_cast<size_t>(n));
    // This mark only rises: unregistering leaves it, so it may name an id that is no longer
    // registered.
    if (highestId_ < n) highestId_ = n;
    names_[n] = name;
    directories_[n] = directory != nullptr ? directory : "";
    fileNames_[n] = fileName;
    dataTypes_[n] = info->getDataType();
    tables_[n] = info->getTableName();
    keyColumns_[n] = info->getKeyColumn();
    valueColumns_[n] = info->getValueColumn();
    *id = n;
    return true;
  }
  return false;
}

bool DataSourceRegistry::unregisterSource(int32_t id) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  // A second call for the same id stops here, as its name is already gone.
  if (!registeredLocked(id)) return false;
  names_.erase(id);
  directories_.erase(id);
  fileNames_.erase(id);
  dataTypes_.erase(id);
  usedIds_.reset(static_cast<size_t>(id));
  return true;
}

int32_t DataSourceRegistry::getHighestId() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return highestId_;
}

bool DataSourceRegistry::isRegistered(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return registeredLocked(id);
}

int32_t DataSourceRegistry::findIdByName(const char* name) const {
  if (name == nullptr) return kNoId;
  std::shared_lock<std::shared_mutex> lock(lock_);
  // Names are not checked for duplicates on registering. The map runs in ascending order, so the
  // lowest id wins.
  for (const auto& entry : names_) {
    if (entry.first > 0 && entry.second == name) return entry.first;
  }
  return kNoId;
}

std::string DataSourceRegistry::getDirectory(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return textLocked(directories_, id);
}

std::string DataSourceRegistry::getFileName(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return textLocked(fileNames_, id);
}

std::string DataSourceRegistry::getTableName(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return textLocked(tables_, id);
}

std::string DataSourceRegistry::getKeyColumn(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return textLocked(keyColumns_, id);
}

std::string DataSourceRegistry::getValueColumn(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return textLocked(valueColumns_, id);
}

int32_t DataSourceRegistry::getDataType(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  if (!registeredLocked(id)) return kNoDataType;
  auto found = dataTypes_.find(id);
  return found != dataTypes_.end() ? found->second : kNoDataType;
}

bool DataSourceRegistry::registeredLocked(int32_t id) const { return id > 0 && names_.count(id) != 0; }

// Returns a reference into the map, so callers must copy the text before they release the lock, as
// the getters do by returning a string by value.
const std::string& DataSourceRegistry::textLocked(const std::map<int32_t, std::string>& texts, int32_t id) const {
  if (!registeredLocked(id)) return emptyText_;
  auto found = texts.find(id);
  return found != texts.end() ? found->second : emptyText_;
}

}  // namespace veld
