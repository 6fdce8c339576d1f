/*
 * Maps each blob file to a numbered data source of the online manager and reads or writes blobs
 * through that number. A call turns its names into a store key, openFile finds or registers the
 * store, and readBlob or writeBlob checks that key and number still match before using them.
 * Bounded types also enter a cache whose evictions come back through valueDepreted, which closes
 * the store. Where both locks are needed, cacheLock_ is taken before storesLock_, and no cache
 * call is made while storesLock_ is held, because valueDepreted takes that lock itself.
 */
#include "map_data/loader/map_data_sfc_manager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "map_data/base/data_log.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_manager_services.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/tile/tile_constants.h"
#include "qtk/path.h"

namespace fsdata {
namespace {

constexpr const char* kSfcLogTag = "map.sfc";

struct BoundedType {
  veld::DataType type;
  int32_t capacity;
};
// Pairs of data type and the number of stores that may stay open: type 94 keeps 1, type 119 keeps
// 80.
constexpr BoundedType kSfcBoundedTypes[] = {{93, 30}, {94, 1}, {119, 80}, {122, 30}};

// A name that stays inside the directory it is joined to: not empty, no
// separator, not "." or "..".
bool isPlainName(const std::string& name) {
  // Only the exact names "." and ".." are refused, so "..a" passes, while "a/b" fails on its
  // separator.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool isRegularFile(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a regular file counts as one. A path that cannot be
  // examined counts as not regular.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string storeNameOf(const std::string& subDirectory, const std::string& fileName) {
  // Sub-directory s and file a.db give s_a.db. deleteSubDirectory finds its stores by this leading
  // part, so the two must change together.
  return subDirectory.empty() ? fileName : subDirectory + "_" + fileName;
}

}  // namespace

int32_t sfcStoreCacheCapacity(veld::DataType type) {
  for (const BoundedType& bounded : kSfcBoundedTypes) {
    if (bounded.type == type) return bounded.capacity;
  }
  // Zero makes openFile bypass the cache and the constructor switch the directory scan off.
  return 0;
}

MapDataSFCManager::MapDataSFCManager(veld::DataType type, veld::DataManagerServices* dataManager)
    : MapDataLoader(kMapDataLoaderKindSfc, type, dataManager),
      notScanned_(dataManager != nullptr && sfcStoreCacheCapacity(type) > 0) {}

MapDataSFCManager::~MapDataSFCManager() {
  {
    std::unique_lock<std::shared_mutex> cacheGuard(cacheLock_);
    // Set before the cache is emptied, so that a valueDepreted call made during the clearing
    // closes the store but leaves its file on disk.
    keepFiles_ = true;
    if (cache_) cache_->clear();
    cache_.reset();
    keepFiles_ = false;
  }
  std::unique_lock<std::shared_mutex> guard(storesLock_);
  // Closes what the cache did not cover, such as the stores of unbounded types, which never enter
  // it.
  for (const auto& entry : stores_) closeStoreLocked(entry.second, false);
  stores_.clear();
}

veld::DataOnlineManagerImp* MapDataSFCManager::online() const {
  return dataManager() != nullptr ? dataManager()->getDataOnlineManager() : nullptr;
}

std::string MapDataSFCManager::typeDirectory(veld::DataType type) const {
  // An empty result means that no directory is known, and callers test for it. The type is
  // validated before it is narrowed to uint8_t below.
  if (dataManager() == nullptr || !veld::isValidDataType(type)) return std::string();
  veld::DataURFileNameHelper* helper = dataManager()->getURFileNameHelper();
  std::string path;
  if (helper == nullptr || !helper->getFilePathForDataType(path, static_cast<uint8_t>(type))) return std::string();
  return path;
}

int32_t MapDataSFCManager::openFile(veld::DataType type, const std::string& fileName, const std::string& subDirectory,
                                    std::string* storeKey) {
  // Both names become parts of a path, so they are checked before anything is looked up or
  // registered. An empty sub-directory is allowed and means the type's own directory.
  if (!isPlainName(fileName) || (!subDirectory.empty() && !isPlainName(subDirectory))) return 0;
  veld::DataOnlineManagerImp* manager = online();
  if (manager == nullptr) return 0;
  const std::string key = makeFileKey(type, storeNameOf(subDirectory, fileName));
  // Filled before the store is opened, so a key handed back does not prove success; only a
  // non-zero return does.
  if (storeKey != nullptr) *storeKey = key;
  {
    std::shared_lock<std::shared_mutex> guard(storesLock_);
    auto found = stores_.find(key);
    if (found != stores_.end()) return found->second;
  }
  int32_t number = 0;
  {
    // Held through registration, so two threads asking for the same new file cannot both register
    // it.
    std::unique_lock<std::shared_mutex> guard(storesLock_);
    // Another thread may have opened it between the two locks.
    auto found = stores_.find(key);
    if (found != stores_.end()) return found->second;
    // A store of that name opened by another owner is not ours to use.
    if (manager->getDataSourceId(key.c_str()) != 0) return 0;
    // The number is reset on failure, so whatever the call left in it is never stored. The table
    // therefore holds no zero, which callers read as not opened.
    if (!registerStore(manager, type, key, subDirectory, fileName, &number)) number = 0;
    if (number == 0) return 0;
    stores_[key] = number;
  }
  const int32_t capacity = sfcStoreCacheCapacity(type);
  if (capacity > 0) {
    // storesLock_ has been released by now, and must be: the put below can evict a store, and
    // valueDepreted then takes storesLock_ exclusively. Holding it here would deadlock, since the
    // mutex is not recursive.
    std::unique_lock<std::shared_mutex> cacheGuard(cacheLock_);
    if (!cache_) cache_ = std::make_unique<SfcStoreCache>(capacity, this);
    if (!cache_->contains(key)) {
      auto record = std::make_shared<SfcStoreRecord>();
      record->dataType = type;
      record->key = key;
      record->storeNumber = number;
      // Each store weighs 1, so the capacity counts stores. For type 94, opening b.db after a.db
      // pushes a.db out, and its file is deleted.
      cache_->put(key, record, 1);
    }
  }
  // The put may have evicted this very store (a capacity of 1 keeps only
  // the newest), so answer what the table holds now.
  std::shared_lock<std::shared_mutex> guard(storesLock_);
  auto found = stores_.find(key);
  return found != stores_.end() ? found->second : 0;
}

bool MapDataSFCManager::registerStore(veld::DataOnlineManagerImp* manager, veld::DataType type, const std::string& key,
                                      const std::string& subDirectory, const std::string& fileName, int32_t* number) {
  // Not tested for null, because openFile comes here only after getting the online manager from
  // this same object.
  veld::DataManagerServices* provider = dataManager();
  auto release = [provider](veld::DataSourceInfo* info) { provider->releaseDataSourceInfo(info); };
  // The smart pointer hands the description back to the provider on every return path, and does
  // not call the deleter when creation gave null.
  std::unique_ptr<veld::DataSourceInfo, decltype(release)> info(provider->createDataSourceInfo(), release);
  if (info == nullptr) return false;
  // The source is named by the store key, which is the name openFile looks up to detect a store
  // opened by another owner.
  info->setName(key.c_str());
  info->setFlag(0);
  info->setLocation(subDirectory.empty() ? nullptr : subDirectory.c_str(), fileName.c_str());
  info->setTable(type, kSfcTableName, kSfcKeyColumn, kSfcBlobColumn);
  return manager->registerDataSource(info.get(), number);
}

// Opens the files already on disk once, so that they count towards the capacity too. Files beyond
// it are evicted as the scan goes on: with three files of type 94 that all open, only the last one
// listed remains. Sub-directories are skipped.
void MapDataSFCManager::scanIfNeeded(veld::DataType type) {
  if (!notScanned_.load()) return;
  std::lock_guard<std::mutex> scanGuard(scanLock_);
  // A thread that waited for the lock finds the scan finished here and does not repeat it.
  if (!notScanned_.load()) return;
  const std::string directory = typeDirectory(type);
  if (!directory.empty()) {
    // The names are gathered and the directory closed before any store is opened, because opening
    // can evict a store and delete its file from the directory being listed.
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (isPlainName(name) && isRegularFile(directory + "/" + name)) names.push_back(name);
      }
      closedir(dir);
    }
    for (const std::string& name : names) {
      // A file that does not open as a store is left where it is: it may be
      // busy or the system short of descriptors, and one bad file is no
      // reason to lose the others.
      if (openFile(type, name, std::string(), nullptr) == 0) {
        DATA_LOG(data_engine::kDataLogWarning, data_engine::kDataLogModuleMapData, kSfcLogTag,
                 "scan dataType=%d skips %s: not opened as a store", type, name.c_str());
      }
    }
  }
  // Cleared only after the work, so threads arriving meanwhile wait on scanLock_ instead of going
  // on with a half-filled cache. It is cleared as well when no directory was found, so the scan is
  // not tried again.
  notScanned_.store(false);
}

bool MapDataSFCManager::stillOpenLocked(const std::string& storeKey, int32_t storeNumber) const {
  auto found = stores_.find(storeKey);
  // The number is compared too, since the key may have been closed and registered again under
  // another number since openFile returned.
  return found != stores_.end() && found->second == storeNumber;
}

bool MapDataSFCManager::readBlob(veld::DataType type, const std::string& storeKey, int32_t storeNumber, uint64_t key,
                                 veld::TileDataBuffer& out) {
  veld::DataOnlineManagerImp* manager = online();
  if (manager == nullptr) return false;
  veld::OnlineTileDataKey readKey;
  readKey.tileId = key;
  readKey.dataType = type;
  readKey.dataSourceId = storeNumber;
  // Held until the read returns. Closing a store needs this lock exclusively, so the number cannot
  // be unregistered in the middle of a read, while other reads go on in parallel.
  std::shared_lock<std::shared_mutex> guard(storesLock_);
  // Evicted or deleted since it was opened: its number may name another store by now.
  if (!stillOpenLocked(storeKey, storeNumber)) return false;
  return manager->getOnlineTileData(readKey, out, nullptr) == veld::kTileDataFlagValid;
}

bool MapDataSFCManager::writeBlob(veld::DataType type, const std::string& storeKey, int32_t storeNumber, uint64_t key,
                                  const veld::TileDataBuffer& in) {
  veld::DataOnlineManagerImp* manager = online();
  if (manager == nullptr) return false;
  veld::OnlineTileDataKey writeKey;
  writeKey.tileId = key;
  writeKey.dataType = type;
  writeKey.dataSourceId = storeNumber;
  // The input is const, so the online manager is given a buffer object of this call's own.
  veld::TileDataBuffer buffer = in;
  // Shared is enough for a write, because the lock guards the table of open stores and not their
  // content.
  std::shared_lock<std::shared_mutex> guard(storesLock_);
  if (!stillOpenLocked(storeKey, storeNumber)) return false;
  return manager->addOnlineTileData(writeKey, buffer, nullptr, nullptr);
}

bool MapDataSFCManager::getBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                                    veld::TileDataBuffer& out) {
  // Scanning first makes the requested file the last one opened. In the other order, the files
  // found by the scan could evict it before it is used.
  scanIfNeeded(type);
  std::string storeKey;
  const int32_t number = openFile(type, fileName, std::string(), &storeKey);
  return number != 0 && readBlob(type, storeKey, number, key, out);
}

bool MapDataSFCManager::addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                                    const veld::TileDataBuffer& in) {
  scanIfNeeded(type);
  std::string storeKey;
  const int32_t number = openFile(type, fileName, std::string(), &storeKey);
  return number != 0 && writeBlob(type, storeKey, number, key, in);
}

bool MapDataSFCManager::getBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                                    const std::string& fileName, uint64_t key,
                                                    veld::TileDataBuffer& out) {
  std::string storeKey;
  const int32_t number = openFile(type, fileName, subDirectory, &storeKey);
  return number != 0 && readBlob(type, storeKey, number, key, out);
}

bool MapDataSFCManager::addBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                                    const std::string& fileName, uint64_t key,
                                                    const veld::TileDataBuffer& in) {
  std::string storeKey;
  const int32_t number = openFile(type, fileName, subDirectory, &storeKey);
  return number != 0 && writeBlob(type, storeKey, number, key, in);
}

void MapDataSFCManager::closeStoreLocked(int32_t storeNumber, bool deleteFile) {
  veld::DataOnlineManagerImp* manager = online();
  if (manager == nullptr) return;
  // Clearing goes by store number, so it has to happen while the source is still registered.
  if (deleteFile) manager->clearDataSource(storeNumber);
  manager->unregisterDataSource(storeNumber);
}

void MapDataSFCManager::deleteFileLocked(const std::string& storeKey, const std::string& path) {
  auto found = stores_.find(storeKey);
  if (found != stores_.end()) {
    closeStoreLocked(found->second, true);
    stores_.erase(found);
  } else if (!path.empty() && isRegularFile(path)) {
    unlink(path.c_str());
  }
}

bool MapDataSFCManager::deleteMapDataFile(veld::DataType type, const std::string& fileName) {
  if (!isPlainName(fileName)) return false;
  const std::string key = makeFileKey(type, fileName);
  {
    std::unique_lock<std::shared_mutex> cacheGuard(cacheLock_);
    // Done before storesLock_ is taken, as the removal may call valueDepreted. The step below then
    // handles a store still in the table, or a file on disk that was never opened.
    if (cache_ && cache_->contains(key)) cache_->remove(key);
  }
  const std::string directory = typeDirectory(type);
  {
    std::unique_lock<std::shared_mutex> guard(storesLock_);
    deleteFileLocked(key, directory.empty() ? std::string() : directory + "/" + fileName);
  }
  if (dataManager() != nullptr) dataManager()->clearTileRequestRecords();
  // True means that the name was acceptable, not that a file was found or removed.
  return true;
}

bool MapDataSFCManager::deleteMapDataFileWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                                          const std::string& fileName) {
  if (!isPlainName(subDirectory) || !isPlainName(fileName)) return false;
  const std::string key = makeFileKey(type, storeNameOf(subDirectory, fileName));
  const std::string directory = typeDirectory(type);
  {
    std::unique_lock<std::shared_mutex> guard(storesLock_);
    // The path nests the names while the key joins them: type 93, sub-directory s and file a.db
    // give the key 93_s_a.db and a path ending in s/a.db.
    deleteFileLocked(key, directory.empty() ? std::string() : directory + "/" + subDirectory + "/" + fileName);
  }
  if (dataManager() != nullptr) dataManager()->clearTileRequestRecords();
  return true;
}

bool MapDataSFCManager::deleteMapDataFileAll(veld::DataType) {
  {
    std::unique_lock<std::shared_mutex> cacheGuard(cacheLock_);
    // keepFiles_ is false outside the destructor, so a store that valueDepreted closes here loses
    // its file, just as those closed by the loop below do.
    if (cache_) cache_->clear();
  }
  std::unique_lock<std::shared_mutex> guard(storesLock_);
  for (const auto& entry : stores_) closeStoreLocked(entry.second, true);
  stores_.clear();
  return true;
}

bool MapDataSFCManager::deleteSubDirectory(veld::DataType type, const std::string& subDirectory) {
  // This also refuses an empty name, with which the path built below would be the type's whole
  // directory.
  if (!isPlainName(subDirectory)) return false;
  // The closing underscore keeps longer names apart: type 93 and s give 93_s_, which does not
  // match 93_s2_a.db.
  const std::string prefix = makeFileKey(type, subDirectory) + "_";
  {
    std::unique_lock<std::shared_mutex> guard(storesLock_);
    for (auto it = stores_.begin(); it != stores_.end();) {
      if (it->first.compare(0, prefix.size(), prefix) == 0) {
        closeStoreLocked(it->second, true);
        // The erase invalidates the iterator, so the loop continues from the one it returns.
        it = stores_.erase(it);
      } else {
        ++it;
      }
    }
  }
  const std::string directory = typeDirectory(type);
  if (!directory.empty()) {
    const std::string path = directory + "/" + subDirectory;
    struct stat info;
    // lstat does not follow links, so a symbolic link in place of the sub-directory is left alone.
    // The matching stores were closed above, before their files are removed here.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) qtk::Path(path).RemoveAll();
  }
  return true;
}

void MapDataSFCManager::valueDepreted(const std::string& key, const std::shared_ptr<SfcStoreRecord>& record) {
  if (!record) return;
  // The caller already holds cacheLock_, which also makes keepFiles_ safe to read. Taking
  // cacheLock_ again here would deadlock.
  std::unique_lock<std::shared_mutex> guard(storesLock_);
  auto found = stores_.find(key);
  // If the key is gone or carries a newer number, the record is out of date, and closing by key
  // alone would hit a store that replaced it.
  if (found != stores_.end() && found->second == record->storeNumber) {
    closeStoreLocked(record->storeNumber, !keepFiles_);
    stores_.erase(found);
  }
}

size_t MapDataSFCManager::openStoreCount() {
  std::shared_lock<std::shared_mutex> guard(storesLock_);
  // Counts the table and not the cache, so stores of unbounded types are included.
  return stores_.size();
}

}  // namespace fsdata
