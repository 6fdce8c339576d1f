// BMD-id avoid lists: per update region, lists of 64-bit base-map feature ids
// to avoid, keyed by tile, read from the table "KpzBmdIdTable" of
// "data_tile_index_v4.kpz" in the lane-level data directory and merged into
// one map from tile key to the two lists (rows of type 1 and of type 2).
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veld {

class IDataProvider;

namespace lnds {

constexpr const char* kLndsBmdIdFile = "data_tile_index_v4.kpz";
constexpr const char* kLndsBmdIdTable = "KpzBmdIdTable";
// Row types of the table.
constexpr int32_t kLndsBmdIdTypeFirst = 1;
constexpr int32_t kLndsBmdIdTypeSecond = 2;

class TileAvoidIdList {
 public:
  virtual ~TileAvoidIdList() = default;
  std::vector<uint64_t> firstIds;   // rows of type 1
  std::vector<uint64_t> secondIds;  // rows of type 2
};

// One row as the table gives it; the blob is a BMD-id tile.
struct BmdIdBlobStruct {
  int32_t updateRegionId = 0;
  int32_t adcode = 0;
  int32_t type = 0;
  const uint8_t* bmdTileList = nullptr;
  uint32_t length = 0;
};

class LndsBmdIdAccessor {
 public:
  LndsBmdIdAccessor() = default;
  virtual ~LndsBmdIdAccessor() = default;
  LndsBmdIdAccessor(const LndsBmdIdAccessor&) = delete;
  LndsBmdIdAccessor& operator=(const LndsBmdIdAccessor&) = delete;

  // Keeps the provider and takes the index in its lane-level data
  // directory (data type 36).
  void init(IDataProvider* provider);
  // The index file in `dir` (one "/" between); null leaves the path.
  void setShareDBPath(const char* dir);
  std::string path() const;
  // Merges the lists of the update region into `avoidMap`; false when the
  // index is missing or has no row of the region.
  bool query(int32_t regionId, std::map<uint32_t, TileAvoidIdList>& avoidMap);
  // Merges the rows: each row's entries are appended under their keys to
  // the list of the row's type; an undecodable row is skipped.
  static void buildAllMap(const BmdIdBlobStruct* rows, int32_t count, std::map<uint32_t, TileAvoidIdList>& avoidMap);

 private:
  IDataProvider* provider_ = nullptr;
  mutable std::mutex mutex_;
  std::string path_;
};

}  // namespace lnds
}  // namespace veld
