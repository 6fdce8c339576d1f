// An online data manager for the per-file blob store tests: the data sources
// registered with it are real blob databases, opened through the blob disk
// storage below the data types' directories, and numbered as a registry that
// hands numbers out again would number them.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "map_data/loader/map_data_loader.h"
#include "map_data/loader/map_data_sfc_manager.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_manager.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/store/binary_data_disk_storage.h"
#include "map_data/tile/tile_constants.h"

namespace fsdata_test {

class StorageOnlineManager : public veld::DataOnlineManagerImp {
 public:
  explicit StorageOnlineManager(veld::DataURFileNameHelper* names)
      : veld::DataOnlineManagerImp(nullptr), names_(names) {}

  bool registerDataSource(const veld::DataSourceInfo* d, int32_t* storeNumber) override {
    *storeNumber = 0;
    std::string dir;
    if (d == nullptr || d->getName() == nullptr || d->getFileName() == nullptr ||
        !names_->getFilePathForDataType(dir, d->getDataType())) {
      return false;
    }
    if (d->getDirectory() != nullptr) {
      dir += "/" + std::string(d->getDirectory());
      mkdir(dir.c_str(), 0755);
    }
    const std::string path = dir + "/" + d->getFileName();
    if (!storage_.createBlobTable(path, d->getTableName(), d->getKeyColumn(), d->getValueColumn(), "st", false)) {
      return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // The lowest free number, as a registry that hands numbers out again.
    int32_t number = 1;
    while (stores_.count(number) != 0) ++number;
    *storeNumber = number;
    stores_[number] = Store{d->getName(), path, d->getTableName()};
    return true;
  }
  int32_t getDataSourceId(const char* name) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& s : stores_) {
      if (s.second.name == name) return s.first;
    }
    return 0;
  }
  bool unregisterDataSource(int32_t number) override {
    Store store;
    if (!take(number, false, &store)) return false;
    storage_.closeHandlerByPath(store.path, kFDHandlerModeDefault);
    return take(number, true, &store);
  }
  bool clearDataSource(int32_t number) override {
    Store store;
    if (!take(number, false, &store)) return false;
    storage_.closeHandlerByPath(store.path, kFDHandlerModeDefault);
    return unlink(store.path.c_str()) == 0;
  }
  int32_t getOnlineTileData(const veld::OnlineTileDataKey& key, veld::TileDataBuffer& out, void*) override {
    Store store;
    if (!take(key.dataSourceId, false, &store)) return veld::kTileDataFlagNothing;
    bool opened = false;
    auto map = storage_.getBlobDataForKey(static_cast<int64_t>(key.tileId), "blob", store.table, store.path, nullptr,
                                          &opened, kFDHandlerModeDefault);
    if (!map || map->empty() || map->begin()->second.getData() == nullptr) return veld::kTileDataFlagInvalid;
    out.data = reinterpret_cast<uint8_t*>(map->begin()->second.getData());
    out.size = static_cast<int32_t>(map->begin()->second.getLength());
    out.dataType = key.dataType;
    return veld::kTileDataFlagValid;
  }
  bool addOnlineTileData(const veld::OnlineTileDataKey& key, veld::TileDataBuffer& in, uint64_t*, void*) override {
    Store store;
    if (!take(key.dataSourceId, false, &store)) return false;
    BinaryDataBuffer buffer;
    buffer.setData(reinterpret_cast<char*>(in.data), in.size);
    return storage_.addBlobDataForKey(static_cast<int64_t>(key.tileId), "key", "blob", store.table, store.path, buffer,
                                      kFDHandlerModeDefault, nullptr);
  }

  size_t storeCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return stores_.size();
  }

 private:
  struct Store {
    std::string name;
    std::string path;
    std::string table;
  };
  bool take(int32_t number, bool erase, Store* out) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = stores_.find(number);
    if (found == stores_.end()) return false;
    *out = found->second;
    if (erase) stores_.erase(found);
    return true;
  }

  veld::DataURFileNameHelper* names_;
  fsdata::BinaryDataDiskStorage storage_;
  std::mutex lock_;
  std::map<int32_t, Store> stores_;
};

// A provider whose file names use a scratch directory and whose online
// manager is the one above.
class StoreDataManager : public veld::DataManagerImp {
 public:
  explicit StoreDataManager(const TempDir& dir) : online_(DataManagerImp::getURFileNameHelper()) {
    UseScratchRoots(*this, dir);
  }
  veld::DataOnlineManagerImp* getDataOnlineManager() override {
    // A hook armed for the n-th next call runs before that call answers.
    if (hookCalls_ > 0 && --hookCalls_ == 0 && hook_) {
      auto hook = std::move(hook_);
      hook_ = nullptr;
      hook();
    }
    return &online_;
  }
  void armHook(int calls, std::function<void()> hook) {
    hookCalls_ = calls;
    hook_ = std::move(hook);
  }
  void clearTileRequestRecords() override {
    ++clears;
    DataManagerImp::clearTileRequestRecords();
  }

  StorageOnlineManager& online() { return online_; }
  int clears = 0;

 private:
  StorageOnlineManager online_;
  int hookCalls_ = 0;
  std::function<void()> hook_;
};

// A runtime cache loader over `manager` that keeps the data types `sfc`
// accepts in per-file blob databases and has no loader for the others.
inline std::unique_ptr<fsdata::RuntimeCacheLoaderImp> MakeSfcCacheLoader(veld::DataManagerImp* manager,
                                                                         std::function<bool(veld::DataType)> sfc) {
  auto kinds = [sfc](veld::DataType type) {
    return sfc(type) ? fsdata::kLoaderStorageKindSfc : fsdata::kLoaderStorageKindNone;
  };
  auto factory = [](int32_t kind, veld::DataType type,
                    veld::DataManagerServices* owner) -> std::unique_ptr<fsdata::MapDataLoader> {
    if (kind != fsdata::kLoaderStorageKindSfc) return nullptr;
    return std::make_unique<fsdata::MapDataSFCManager>(type, owner);
  };
  return std::make_unique<fsdata::RuntimeCacheLoaderImp>(manager, factory, kinds);
}

}  // namespace fsdata_test
