// Base of the per-data-type file loaders. The runtime cache loader owns one
// loader per data type, chosen by the type's loader storage kind, and forwards
// every call to it. Every operation of the base answers false; a derived
// loader overrides the ones its kind of file supports.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "map_data/loader/tile_data_buffer.h"

namespace veld {
class DataManagerServices;
}  // namespace veld

namespace fsdata {

// How a data type keeps its files (the loader storage kind; the render
// folder kind 0-33 of the data engine is a different number).
enum LoaderStorageKind : int32_t {
  kLoaderStorageKindNone = 0,
  kLoaderStorageKindSfc = 1,        // per-file blob databases
  kLoaderStorageKindLmkv = 2,       // plain lmkv blob store
  kLoaderStorageKindIndexLmkv = 3,  // index-mode lmkv blob store
  kLoaderStorageKindKeyValue = 4,   // text key-value configuration files
  kLoaderStorageKindBinary = 5,     // binary files
};

// Which loader class a loader is.
enum MapDataLoaderKind : int32_t {
  kMapDataLoaderKindNone = 0,
  kMapDataLoaderKindSfc = 1,
  kMapDataLoaderKindLmkv = 2,
  kMapDataLoaderKindConfig = 3,
  kMapDataLoaderKindBinary = 4,
};

using TileDataBufferMap = std::map<uint64_t, veld::TileDataBuffer>;

// "<dataType>_<name>": how loaders index their open files (82 and a.db give
// 82_a.db). Never cut, whatever the name's length.
std::string makeFileKey(veld::DataType type, const std::string& name);

class MapDataLoader {
 public:
  MapDataLoader(MapDataLoaderKind kind, veld::DataType type, veld::DataManagerServices* dataManager);
  virtual ~MapDataLoader();
  MapDataLoader(const MapDataLoader&) = delete;
  MapDataLoader& operator=(const MapDataLoader&) = delete;

  MapDataLoaderKind loaderKind() const { return loaderKind_; }
  veld::DataType dataType() const { return dataType_; }
  veld::DataManagerServices* dataManager() const { return dataManager_; }

  virtual bool getConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                             std::string& value);
  virtual bool addConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                             const std::string& value);
  virtual bool getConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                      const std::string& key, std::string& value);
  virtual bool getAllConfigKeyWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                        std::vector<std::string>& keys);
  virtual bool addConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                      const std::string& key, const std::string& value);
  virtual bool removeConfigDataWithTable(veld::DataType type, const std::string& fileName, const std::string& tableName,
                                         const std::string& key);
  virtual bool removeAllConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                            const std::string& tableName);
  virtual bool getBlobData(veld::DataType type, const std::string& fileName, uint64_t key, veld::TileDataBuffer& out);
  virtual bool hasBlobData(veld::DataType type, const std::string& fileName, uint64_t key);
  virtual bool getBlobDataAbsPath(veld::DataType type, const std::string& fileName, uint64_t key, std::string& path);
  virtual bool addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                           const veld::TileDataBuffer& in);
  virtual bool getBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                           const std::string& fileName, uint64_t key, veld::TileDataBuffer& out);
  virtual bool addBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                           const std::string& fileName, uint64_t key, const veld::TileDataBuffer& in);
  virtual bool addBlobDatas(veld::DataType type, const std::string& fileName, const TileDataBufferMap& buffers);
  virtual bool flushBlobData(veld::DataType type, const std::string& fileName);
  virtual bool readBinFile(veld::DataType type, const std::string& fileName, uint8_t* buffer, int32_t& size);
  virtual bool writeBinFile(veld::DataType type, const std::string& fileName, const uint8_t* data, int32_t size);
  virtual bool deleteMapDataFile(veld::DataType type, const std::string& fileName);
  virtual bool deleteMapDataFileWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                                 const std::string& fileName);
  virtual bool deleteMapDataFileAll(veld::DataType type);
  virtual bool deleteSubDirectory(veld::DataType type, const std::string& subDirectory);
  virtual bool removeUnusedFiles(veld::DataType type);

 private:
  MapDataLoaderKind loaderKind_;
  veld::DataType dataType_;
  veld::DataManagerServices* dataManager_;  // not owned
};

}  // namespace fsdata
