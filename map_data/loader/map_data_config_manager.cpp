/*
 * Runs single key-value operations against per-file stores. Each public method wraps one store
 * call in a lambda and hands it to withStore, which claims the file name, finds or creates the
 * store object, looks up the type's directory, opens, runs, closes and releases. The threads share
 * two lock-guarded tables: the store objects and the names in use. Neither lock is held during
 * file work, so the claim alone keeps two threads off one store object.
 */
#include "map_data/loader/map_data_config_manager.h"

#include <mutex>

#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_manager_services.h"
#include "map_data/sqlite/data_kvdb.h"

namespace fsdata {

namespace {

constexpr float kStoreMapMaxLoadFactor = 1.0f;

}  // namespace

MapDataConfigManager::MapDataConfigManager(veld::DataType type, veld::DataManagerServices* dataManager)
    : MapDataLoader(kMapDataLoaderKindConfig, type, dataManager) {
  stores_.max_load_factor(kStoreMapMaxLoadFactor);
}

// The lock covers only the table. withStore uses its store pointer outside that lock, so
// operations must have ended before destruction starts.
MapDataConfigManager::~MapDataConfigManager() {
  std::unique_lock<std::shared_mutex> lock(storesLock_);
  stores_.clear();
}

bool MapDataConfigManager::claim(const std::string& fileName) {
  {
    std::shared_lock<std::shared_mutex> lock(inUseLock_);
    if (inUse_.count(fileName) != 0) return false;
  }
  // Two threads can both pass the shared check above, so the insert decides: the second finds the
  // name present and gets false.
  std::unique_lock<std::shared_mutex> lock(inUseLock_);
  return inUse_.insert(fileName).second;
}

void MapDataConfigManager::release(const std::string& fileName) {
  std::unique_lock<std::shared_mutex> lock(inUseLock_);
  inUse_.erase(fileName);
}

// Entries stay until the destructor clears the table, and each store is a heap object of its own,
// so the raw pointer stays usable after the lock is dropped and the table grows.
veld::DataKVDBImp* MapDataConfigManager::storeFor(veld::DataType type, const std::string& fileName) {
  const std::string key = makeFileKey(type, fileName);
  {
    std::shared_lock<std::shared_mutex> lock(storesLock_);
    auto it = stores_.find(key);
    if (it != stores_.end()) return it->second.get();
  }
  std::unique_lock<std::shared_mutex> lock(storesLock_);
  auto& slot = stores_[key];
  // The slot is already filled when another thread created the store between the two locks.
  if (slot == nullptr) slot = std::make_unique<veld::DataKVDBImp>();
  return slot.get();
}

bool MapDataConfigManager::withStore(veld::DataType type, const std::string& fileName, const char* table,
                                     const StoreOperation& operation) {
  // The claim uses the file name without the type, while storeFor's key includes it: a.db under
  // types 1 and 2 has two stores, but only one of them can be worked on at a time.
  if (!claim(fileName)) return false;
  veld::DataKVDBImp* store = storeFor(type, fileName);
  std::string directory;
  veld::DataURFileNameHelper* helper = dataManager() != nullptr ? dataManager()->getURFileNameHelper() : nullptr;
  if (helper != nullptr) helper->getFilePathForDataType(directory, static_cast<uint8_t>(type));
  // A null data manager or helper also ends here, with the directory still empty. The claim must
  // be given back on this path too, or later calls for the name would keep failing.
  if (directory.empty()) {
    release(fileName);
    return false;
  }
  bool result = false;
  if (store->open(directory.c_str(), fileName.c_str(), table)) result = operation(*store);
  // Runs after a failed open as well, and must come before the release: the next claimant of this
  // type and name gets the same store object.
  store->close();
  release(fileName);
  return result;
}

bool MapDataConfigManager::getConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                                         std::string& value) {
  return withStore(type, fileName, nullptr, [&](veld::DataKVDBImp& store) { return store.get(key, value); });
}

bool MapDataConfigManager::addConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                                         const std::string& value) {
  return withStore(type, fileName, nullptr, [&](veld::DataKVDBImp& store) { return store.add(key, value); });
}

bool MapDataConfigManager::getConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                                  const std::string& tableName, const std::string& key,
                                                  std::string& value) {
  return withStore(type, fileName, tableName.c_str(), [&](veld::DataKVDBImp& store) { return store.get(key, value); });
}

bool MapDataConfigManager::getAllConfigKeyWithTable(veld::DataType type, const std::string& fileName,
                                                    const std::string& tableName, std::vector<std::string>& keys) {
  return withStore(type, fileName, tableName.c_str(), [&](veld::DataKVDBImp& store) { return store.getKeyList(keys); });
}

bool MapDataConfigManager::addConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                                  const std::string& tableName, const std::string& key,
                                                  const std::string& value) {
  return withStore(type, fileName, tableName.c_str(), [&](veld::DataKVDBImp& store) { return store.add(key, value); });
}

bool MapDataConfigManager::removeConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                                     const std::string& tableName, const std::string& key) {
  return withStore(type, fileName, tableName.c_str(), [&](veld::DataKVDBImp& store) { return store.remove(key); });
}

bool MapDataConfigManager::removeAllConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                                        const std::string& tableName) {
  return withStore(type, fileName, tableName.c_str(), [&](veld::DataKVDBImp& store) { return store.removeAll(); });
}

}  // namespace fsdata
