// The loader of data types kept as text key-value configuration files: one
// key-value store file per file name in the data type's directory, with as
// many tables as the callers name. Every operation opens the file's store,
// does one key-value operation and closes the store again; the store
// objects stay for the manager's life.
//
// Any thread may call. Operations on different file names run in parallel;
// a second operation on a file name being worked on fails at once (false)
// instead of waiting.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/loader/map_data_loader.h"

namespace veld {
class DataKVDBImp;
}  // namespace veld

namespace fsdata {

class MapDataConfigManager : public MapDataLoader {
 public:
  MapDataConfigManager(veld::DataType type, veld::DataManagerServices* dataManager);
  ~MapDataConfigManager() override;

  bool getConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                     std::string& value) override;
  bool addConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                     const std::string& value) override;
  bool getConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                              const std::string& key, std::string& value) override;
  bool getAllConfigKeyWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                std::vector<std::string>& keys) override;
  bool addConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                              const std::string& key, const std::string& value) override;
  bool removeConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                 const std::string& key) override;
  bool removeAllConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                    const std::string& tableName) override;

 private:
  using StoreOperation = std::function<bool(veld::DataKVDBImp&)>;
  // Claims the file name, opens its store on `table` (null: the store's
  // default table), runs `operation`, closes the store and releases the
  // claim.
  bool withStore(veld::DataType type, const std::string& fileName, const char* table, const StoreOperation& operation);
  bool claim(const std::string& fileName);
  void release(const std::string& fileName);
  veld::DataKVDBImp* storeFor(veld::DataType type, const std::string& fileName);

  std::shared_mutex storesLock_;
  std::unordered_map<std::string, std::unique_ptr<veld::DataKVDBImp>> stores_;
  std::shared_mutex inUseLock_;
  std::set<std::string> inUse_;
};

}  // namespace fsdata
