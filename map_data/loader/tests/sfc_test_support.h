// An online data manager for the per-file blob store tests: stores are real
// blob databases opened through the blob disk storage below the data
// types' directories.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "map_data/loader/data_manager.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "map_data/store/binary_data_disk_storage.h"

namespace fsdata_test {

class StorageOnlineManager : public veld::DataOnlineManagerImp {
 public:
  explicit StorageOnlineManager(veld::DataURFileNameHelper* names) : names_(names) {}

  bool openStore(const veld::DataStoreDescription* d, int32_t* storeNumber) override {
    *storeNumber = 0;
    std::string dir;
    if (d == nullptr || !names_->getFilePathForDataType(dir, static_cast<uint8_t>(d->dataType))) return false;
    if (!d->subDirectory.empty()) {
      dir += "/" + d->subDirectory;
      mkdir(dir.c_str(), 0755);
    }
    const std::string path = dir + "/" + d->fileName;
    if (!storage_.createBlobTable(path, d->table, d->keyColumn, d->blobColumn, "st", false)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    // The lowest free number, as a registry that hands numbers out again.
    int32_t number = 1;
    while (stores_.count(number) != 0) ++number;
    *storeNumber = number;
    stores_[number] = Store{d->name, path, d->table};
    return true;
  }
  int32_t findStore(const char* name) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& s : stores_) {
      if (s.second.name == name) return s.first;
    }
    return 0;
  }
  bool closeStore(int32_t number) override {
    Store store;
    if (!take(number, false, &store)) return false;
    storage_.closeHandlerByPath(store.path, kFDHandlerModeDefault);
    return take(number, true, &store);
  }
  bool deleteStore(int32_t number) override {
    Store store;
    if (!take(number, false, &store)) return false;
    storage_.closeHandlerByPath(store.path, kFDHandlerModeDefault);
    return unlink(store.path.c_str()) == 0;
  }
  int32_t getOnlineTileData(const veld::TileDataReadKey& key, veld::TileDataBuffer& out, void*) override {
    Store store;
    if (!take(key.storeNumber, false, &store)) return 0;
    bool opened = false;
    auto map = storage_.getBlobDataForKey(static_cast<int64_t>(key.tileKey), "blob", store.table, store.path,
                                          nullptr, &opened, kFDHandlerModeDefault);
    if (!map || map->empty() || map->begin()->second.getData() == nullptr) return 1;
    out.data = reinterpret_cast<uint8_t*>(map->begin()->second.getData());
    out.size = static_cast<int32_t>(map->begin()->second.getLength());
    out.dataType = key.dataType;
    return veld::kTileDataFlagValid;
  }
  bool addOnlineTileData(const veld::TileDataReadKey& key, veld::TileDataBuffer& in, uint64_t*, void*) override {
    Store store;
    if (!take(key.storeNumber, false, &store)) return false;
    BinaryDataBuffer buffer;
    buffer.setData(reinterpret_cast<char*>(in.data), in.size);
    return storage_.addBlobDataForKey(static_cast<int64_t>(key.tileKey), "key", "blob", store.table, store.path,
                                      buffer, kFDHandlerModeDefault, nullptr);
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

class StoreDataManager : public veld::DataManagerImp {
 public:
  explicit StoreDataManager(const std::string& root) : names_(root), online_(&names_) {}
  veld::DataURFileNameHelper* getURFileNameHelper() override { return &names_; }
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
  void clearTileRequestRecords() override { ++clears; }

  StorageOnlineManager& online() { return online_; }
  int clears = 0;

 private:
  DirectoryFileNameHelper names_;
  StorageOnlineManager online_;
  int hookCalls_ = 0;
  std::function<void()> hook_;
};

}  // namespace fsdata_test
