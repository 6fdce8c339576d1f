// The single entry of the data layer to its per-data-type files. One loader
// per data type 1..123, chosen once at construction from the type's loader
// storage kind; every call names a data type and a file of that type's
// directory and is forwarded to the type's loader.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_data/loader/map_data_loader.h"
#include "map_data/loader/tile_data_buffer.h"

namespace orvo_app {
class INetworkService;
class ICloudConfigService;
}  // namespace orvo_app

namespace veld {
class DataManagerServices;
}  // namespace veld

namespace fsdata {

// The only data type whose sub-directory operations are forwarded.
constexpr veld::DataType kSubDirectoryDataType = 82;

class IRuntimeCacheLoader {
 public:
  virtual ~IRuntimeCacheLoader() = default;
  virtual bool getConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                             std::string& value) = 0;
  virtual bool addConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                             const std::string& value) = 0;
  virtual bool getConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                      const std::string& key, std::string& value) = 0;
  virtual bool getAllConfigKeyWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                        std::vector<std::string>& keys) = 0;
  virtual bool addConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                      const std::string& key, const std::string& value) = 0;
  virtual bool removeConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                         const std::string& key) = 0;
  virtual bool removeAllConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                            const std::string& tableName) = 0;
  virtual bool getBlobDataAbsPath(veld::DataType type, const std::string& fileName, uint64_t key,
                                  std::string& path) = 0;
  virtual bool getBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                           veld::TileDataBuffer& out) = 0;
  virtual bool hasBlobData(veld::DataType type, const std::string& fileName, uint64_t key) = 0;
  virtual bool addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                           const veld::TileDataBuffer& in) = 0;
  virtual bool getBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                           const std::string& fileName, uint64_t key, veld::TileDataBuffer& out) = 0;
  virtual bool addBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                           const std::string& fileName, uint64_t key,
                                           const veld::TileDataBuffer& in) = 0;
  virtual bool addBlobDatas(veld::DataType type, const std::string& fileName, const TileDataBufferMap& buffers) = 0;
  virtual bool flushBlobData(veld::DataType type, const std::string& fileName) = 0;
  virtual bool readBinFile(veld::DataType type, const std::string& fileName, uint8_t* buffer, int32_t& size) = 0;
  virtual bool writeBinFile(veld::DataType type, const std::string& fileName, const uint8_t* data, int32_t size) = 0;
  virtual bool deleteMapDataFile(veld::DataType type, const std::string& fileName) = 0;
  virtual bool deleteMapDataFileWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                                 const std::string& fileName) = 0;
  virtual bool deleteMapDataFileAll(veld::DataType type) = 0;
  virtual bool deleteSubDirectory(veld::DataType type, const std::string& subDirectory) = 0;
  virtual int32_t getFileSize(veld::DataType type, const std::string& fileName) = 0;
  virtual std::string getDataTypePath(veld::DataType type) = 0;
  virtual std::string makeVersionedFileName(const std::string& name, uint32_t version) = 0;
};

// Makes the loader of one data type for its loader storage kind; none when
// the kind has no loader.
using MapDataLoaderFactory = std::function<std::unique_ptr<MapDataLoader>(int32_t storageKind, veld::DataType type,
                                                                          veld::DataManagerServices* dataManager)>;
// The configured loader storage kind of a data type.
using StorageKindSource = std::function<int32_t(veld::DataType type)>;

// The loaders by storage kind: 1 the per-file blob databases, 2 and 3 the
// lmkv stores, 4 the key-value configuration files; none for other kinds.
std::unique_ptr<MapDataLoader> createMapDataLoader(int32_t storageKind, veld::DataType type,
                                                   veld::DataManagerServices* dataManager);

// The kind a data type's loader is chosen by: the configured kind (the
// render storage configuration's loader storage kind), except
// that data types 101, 106 and 109 always have per-file blob databases and
// 105 always key-value files.
int32_t effectiveStorageKind(veld::DataType type, const StorageKindSource& configured);

class RuntimeCacheLoaderImp : public IRuntimeCacheLoader {
 public:
  // The data manager is not owned; it answers the data types' directories.
  explicit RuntimeCacheLoaderImp(veld::DataManagerServices* dataManager);
  RuntimeCacheLoaderImp(veld::DataManagerServices* dataManager, const MapDataLoaderFactory& factory,
                        const StorageKindSource& storageKinds);
  ~RuntimeCacheLoaderImp() override;
  RuntimeCacheLoaderImp(const RuntimeCacheLoaderImp&) = delete;
  RuntimeCacheLoaderImp& operator=(const RuntimeCacheLoaderImp&) = delete;

  // The loader of a data type, or none.
  MapDataLoader* loaderFor(veld::DataType type) const;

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
  bool getBlobDataAbsPath(veld::DataType type, const std::string& fileName, uint64_t key, std::string& path) override;
  bool getBlobData(veld::DataType type, const std::string& fileName, uint64_t key, veld::TileDataBuffer& out) override;
  bool hasBlobData(veld::DataType type, const std::string& fileName, uint64_t key) override;
  bool addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                   const veld::TileDataBuffer& in) override;
  bool getBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory, const std::string& fileName,
                                   uint64_t key, veld::TileDataBuffer& out) override;
  bool addBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory, const std::string& fileName,
                                   uint64_t key, const veld::TileDataBuffer& in) override;
  bool addBlobDatas(veld::DataType type, const std::string& fileName, const TileDataBufferMap& buffers) override;
  bool flushBlobData(veld::DataType type, const std::string& fileName) override;
  bool readBinFile(veld::DataType type, const std::string& fileName, uint8_t* buffer, int32_t& size) override;
  bool writeBinFile(veld::DataType type, const std::string& fileName, const uint8_t* data, int32_t size) override;
  bool deleteMapDataFile(veld::DataType type, const std::string& fileName) override;
  bool deleteMapDataFileWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                         const std::string& fileName) override;
  bool deleteMapDataFileAll(veld::DataType type) override;
  bool deleteSubDirectory(veld::DataType type, const std::string& subDirectory) override;
  int32_t getFileSize(veld::DataType type, const std::string& fileName) override;
  std::string getDataTypePath(veld::DataType type) override;
  std::string makeVersionedFileName(const std::string& name, uint32_t version) override;

 private:
  veld::DataManagerServices* dataManager_;               // not owned
  std::vector<std::unique_ptr<MapDataLoader>> loaders_;  // indexed by data type; entry 0 empty
};

// The data layer's two service slots, set once by the data module when the
// host initialises it, before any reader runs; none until then. They are the
// data module's registers (map_data/engine/data_registers.h) under the loaders'
// names.
void setNetworkService(orvo_app::INetworkService* service);
orvo_app::INetworkService* getNetworkService();
void setCloudConfigService(orvo_app::ICloudConfigService* service);
orvo_app::ICloudConfigService* getCloudConfigService();

}  // namespace fsdata
