// The loader of the data types whose loader storage kind is 2 (plain lmkv
// stores: process-lifetime caches) or 3 (index-mode lmkv stores: persistent).
// It keeps one lmkv store per file name inside the data type's directory,
// created on first use with the data type's parameters, and maps the blob
// operations of the loader interface (get, exists, add, batch add, flush,
// delete) onto the store. Every read and write is reported to the data
// profiler.
//
// The loader's read-write lock guards only its map of stores; store
// operations run under each store's own lock. A store a caller obtained
// stays alive while a delete takes it out of the map.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "map_data/lmkv/lmkv.h"
#include "map_data/lmkv/lmkv_store_set.h"
#include "map_data/loader/map_data_loader.h"

namespace fsdata {

// One read or write of a data file as the data profiler records it.
struct FileIORecord {
  uint8_t isRead = 0;
  uint8_t found = 0;  // a read that returned data
  int32_t dataType = 0;
  int64_t reserved = 0;
  uint64_t key = 0;  // 0 for a batch
  uint32_t durationMicros = 0;
  uint32_t size = 0;
  int64_t startMicros = 0;  // monotonic clock
  int32_t operation = 0;    // kFileIORead or kFileIOWrite
};

constexpr int32_t kFileIORead = 4;
constexpr int32_t kFileIOWrite = 5;

class LmkvBlobLoader : public MapDataLoader {
 public:
  // `storageKind` is kLoaderStorageKindLmkv or kLoaderStorageKindIndexLmkv.
  LmkvBlobLoader(int32_t storageKind, veld::DataType type, veld::DataManagerServices* dataManager);
  ~LmkvBlobLoader() override;

  // On success `out` holds a malloc'ed copy of the value that the caller
  // frees, its size and the data type.
  bool getBlobData(veld::DataType type, const std::string& fileName, uint64_t key, veld::TileDataBuffer& out) override;
  bool hasBlobData(veld::DataType type, const std::string& fileName, uint64_t key) override;
  // A buffer without data or of size 0 deletes the key.
  bool addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                   const veld::TileDataBuffer& in) override;
  bool addBlobDatas(veld::DataType type, const std::string& fileName, const TileDataBufferMap& buffers) override;
  bool flushBlobData(veld::DataType type, const std::string& fileName) override;
  // Closes the file's store when it is open and removes the file; true.
  bool deleteMapDataFile(veld::DataType type, const std::string& fileName) override;
  // Closes every store and empties the data type's directory; true.
  bool deleteMapDataFileAll(veld::DataType type) override;
  // Removes every file of the data type's directory that belongs to no open
  // store. False when the data type has no directory.
  bool removeUnusedFiles(veld::DataType type) override;

  int32_t storageKind() const { return storageKind_; }

 private:
  std::shared_ptr<lmkv::ILMKV> getStore(veld::DataType type, const std::string& fileName, bool create);
  // The data type's directory (created when missing), or empty.
  std::string directory(veld::DataType type) const;
  void closeStore(lmkv::ILMKV& store);

  int32_t storageKind_;
  lmkv::StoreSet stores_;
};

}  // namespace fsdata
