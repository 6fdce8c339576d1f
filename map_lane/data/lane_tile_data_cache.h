// The process-wide lane tile data cache: it owns the lane memory pool (made
// with the cache, destroyed with it), builds the lane-level blobs that a
// lane-level data manager delivers into lane tiles, and reports the outcome
// per tile. Work that touches lane data holds a reference on it for its
// whole run. No persistent tile store is connected: the store read always
// misses and built tiles go only into the caller's results.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "map_data/provider/lnds_data_manager.h"
#include "map_lane/data/lane_tile_data.h"

namespace lane {

using LndsReadStatus = int32_t;

struct LaneTileDataResult {
  LndsReadStatus status = veld::lnds::kLndsStatusNotRead;
  LaneTileData data;
};

using LaneTileDataResults = std::unordered_map<uint32_t, LaneTileDataResult>;

class LaneTileDataCache {
 public:
  // Takes a reference, creating the cache (and the pool) when there is
  // none; drops one, the last destroying it.
  static void createInstance();
  static void releaseInstance();
  // The references now (0 without a cache).
  static uint32_t referenceCount();

  // Reads the tiles of `tileIds` through `manager` and builds them into
  // `results`; nothing without a cache or for no ids.
  static void requestAndWrite(const std::set<uint32_t>& tileIds, veld::lnds::ILndsDBManager& manager,
                              LaneTileDataResults& results);
  // The stored tile of `tileId`: always empty (no store).
  static LaneTileData readFromStore(uint32_t tileId);

  // One result per blob: its status, and the built tile for statuses 0, 4
  // and 6.
  void writeTileDatas(std::vector<veld::lnds::LndsTileBlobData>& blobs, LaneTileDataResults& results);
  // The lane tile of a blob of status 0, 4 or 6; empty otherwise or when the
  // build fails (logged).
  static LaneTileData buildTileData(const veld::lnds::LndsTileBlobData& blob);
  LaneTileData readTileData(uint32_t tileId);
  void clear();

  LaneTileDataCache(const LaneTileDataCache&) = delete;
  LaneTileDataCache& operator=(const LaneTileDataCache&) = delete;
  ~LaneTileDataCache();

 private:
  LaneTileDataCache();

  // 32 bits: any number of holders, never a wrap that frees the pool under
  // running work.
  std::atomic<uint32_t> references_{0};
};

}  // namespace lane
