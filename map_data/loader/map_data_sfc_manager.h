// Loader of the data types whose files are per-file blob databases: each
// file name (optionally inside a sub-directory of the type's directory) is a
// database of its own with the table "sfcTable" (key "key", blob "blob"),
// registered with the online data manager as a data source and read and
// written through it; the data source's id is the file's store number. The
// manager keeps the numbers of the files it opened. For data types 93, 94,
// 119 and 122 a least-recently-used cache bounds the open databases: one
// that leaves the cache is closed and its file deleted.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "map_data/loader/map_data_loader.h"
#include "map_data/store/lru_cache.h"

namespace veld {
class DataOnlineManagerImp;
}  // namespace veld

namespace fsdata {

constexpr const char* kSfcTableName = "sfcTable";
constexpr const char* kSfcKeyColumn = "key";
constexpr const char* kSfcBlobColumn = "blob";

// Open databases kept by the data types whose stores are bounded; 0 when
// the type's stores are not bounded.
int32_t sfcStoreCacheCapacity(veld::DataType type);

struct SfcStoreRecord {
  veld::DataType dataType = 0;
  std::string key;
  int32_t storeNumber = 0;
};

using SfcStoreCache = LRUCache<std::string, std::shared_ptr<SfcStoreRecord>>;

class MapDataSFCManager : public MapDataLoader, public LRUCacheListener<std::string, std::shared_ptr<SfcStoreRecord>> {
 public:
  MapDataSFCManager(veld::DataType type, veld::DataManagerServices* dataManager);
  // Closes every store, keeping the files.
  ~MapDataSFCManager() override;

  bool getBlobData(veld::DataType type, const std::string& fileName, uint64_t key, veld::TileDataBuffer& out) override;
  bool addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                   const veld::TileDataBuffer& in) override;
  bool getBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory, const std::string& fileName,
                                   uint64_t key, veld::TileDataBuffer& out) override;
  bool addBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory, const std::string& fileName,
                                   uint64_t key, const veld::TileDataBuffer& in) override;
  bool deleteMapDataFile(veld::DataType type, const std::string& fileName) override;
  bool deleteMapDataFileWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                         const std::string& fileName) override;
  bool deleteMapDataFileAll(veld::DataType type) override;
  bool deleteSubDirectory(veld::DataType type, const std::string& subDirectory) override;

  // A store left the cache: close it (deleting its file unless the manager
  // is being destroyed) and forget it.
  void valueDepreted(const std::string& key, const std::shared_ptr<SfcStoreRecord>& record) override;

  // Stores this manager has open.
  size_t openStoreCount();

 private:
  veld::DataOnlineManagerImp* online() const;
  std::string typeDirectory(veld::DataType type) const;
  // The store number of the file, opening it when needed; 0 when it cannot be opened.
  int32_t openFile(veld::DataType type, const std::string& fileName, const std::string& subDirectory,
                   std::string* storeKey);
  void scanIfNeeded(veld::DataType type);
  // Registers the file as a data source of the online manager; true and its
  // number, or false.
  bool registerStore(veld::DataOnlineManagerImp* manager, veld::DataType type, const std::string& key,
                     const std::string& subDirectory, const std::string& fileName, int32_t* number);
  // Under the write lock.
  void closeStoreLocked(int32_t storeNumber, bool deleteFile);
  // Under the read lock, and only while the key still has that number.
  bool readBlob(veld::DataType type, const std::string& storeKey, int32_t storeNumber, uint64_t key,
                veld::TileDataBuffer& out);
  bool writeBlob(veld::DataType type, const std::string& storeKey, int32_t storeNumber, uint64_t key,
                 const veld::TileDataBuffer& in);
  bool stillOpenLocked(const std::string& storeKey, int32_t storeNumber) const;
  void deleteFileLocked(const std::string& storeKey, const std::string& path);

  std::shared_mutex storesLock_;
  std::unordered_map<std::string, int32_t> stores_;
  std::atomic<bool> notScanned_;
  std::mutex scanLock_;
  std::shared_mutex cacheLock_;
  bool keepFiles_ = false;                // under cacheLock_
  std::unique_ptr<SfcStoreCache> cache_;  // under cacheLock_
};

}  // namespace fsdata
