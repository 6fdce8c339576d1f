// The loader of data types kept as whole binary files in the data type's
// directory. Most such types read and write whole files by name; the
// multi-data-type sources (93, 94, 119, 122) keep a bounded set of blob
// files, one per 64-bit key, in a least-recently-used cache whose evicted
// files are deleted.
//
// Any thread may call. A second operation on a file that is being read,
// written or deleted fails at once (false) instead of waiting.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "map_data/loader/map_data_loader.h"
#include "map_data/store/lru_cache.h"

namespace fsdata {

// One blob file of a multi-data-type source.
struct BinBlobRecord {
  uint64_t key = 0;
  std::string path;     // absolute
  int32_t lastUse = 0;  // seconds since the epoch
};

using BinBlobCache = LRUCache<uint64_t, std::shared_ptr<BinBlobRecord>>;

// The blob files a multi-data-type source keeps (0: the type is none).
int32_t binBlobCapacity(veld::DataType type);

class MapDataBINManager : public MapDataLoader, public LRUCacheListener<uint64_t, std::shared_ptr<BinBlobRecord>> {
 public:
  MapDataBINManager(veld::DataType type, veld::DataManagerServices* dataManager);
  // Keeps the cached blob files on disk.
  ~MapDataBINManager() override;

  bool readBinFile(veld::DataType type, const std::string& fileName, uint8_t* buffer, int32_t& size) override;
  bool writeBinFile(veld::DataType type, const std::string& fileName, const uint8_t* data, int32_t size) override;
  bool deleteMapDataFile(veld::DataType type, const std::string& fileName) override;
  bool deleteMapDataFileAll(veld::DataType type) override;
  // False when the file does not open or its buffer cannot be allocated.
  bool getBlobData(veld::DataType type, const std::string& fileName, uint64_t key, veld::TileDataBuffer& out) override;
  // False when the file does not open or not every byte is written.
  bool addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                   const veld::TileDataBuffer& in) override;
  bool getBlobDataAbsPath(veld::DataType type, const std::string& fileName, uint64_t key, std::string& path) override;

  // The cache's listener: deletes the file of a record that leaves it.
  void valueDepreted(const uint64_t& key, const std::shared_ptr<BinBlobRecord>& record) override;

  bool isMultiDataTypeSource() const { return multi_; }

 private:
  bool claim(veld::DataType type, const std::string& fileName, std::string* claimKey);
  void release(const std::string& claimKey);
  std::string typeDirectory(veld::DataType type) const;
  // Loads the multi-data-type source when not yet loaded; false when it is
  // still not loaded.
  bool ensureLoaded(veld::DataType type);
  std::shared_ptr<BinBlobRecord> find(veld::DataType type, const std::string& fileName, uint64_t key, bool create);
  // find() for a multi-type source once the type is loaded; null (the
  // failed load logged) otherwise.
  std::shared_ptr<BinBlobRecord> loadedRecord(veld::DataType type, const std::string& fileName, uint64_t key,
                                              bool create);
  // Reads or writes a whole plain file; `write` selects the direction.
  bool transfer(veld::DataType type, const std::string& fileName, uint8_t* buffer, int32_t size, bool write);

  std::shared_mutex lock_;  // the in-use set and the file operations
  std::set<std::string> inUse_;
  std::string directory_;
  const bool multi_;
  bool notLoaded_;
  bool deleteOnEvict_ = true;
  std::mutex mutex_;  // loading and cache use
  std::unique_ptr<BinBlobCache> cache_;
};

}  // namespace fsdata
