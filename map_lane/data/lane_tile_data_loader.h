// The lane tile loader: the tiles a lane render load needs, from its own
// loader cache, then the lane tile data cache's store read, then one
// request to the lane-level data manager for every tile still missing,
// with per-tile and aggregate read statuses. Used inside work that holds a
// reference on the lane tile data cache.
#pragma once

#include <stdint.h>

#include <set>
#include <unordered_map>
#include <vector>

#include "map_data/provider/lnds_data_manager.h"
#include "map_lane/data/lane_tile_data_cache.h"

namespace lane {

using LaneReadStatuses = std::unordered_map<uint32_t, LndsReadStatus>;

// The data service a loader is given: the lane-level data manager that
// serves a set of tiles, or none.
class ILaneDataService {
 public:
  virtual ~ILaneDataService() = default;
  virtual veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>& tileIds, bool loop) = 0;
};

// The most tiles one database request of the batched read asks for.
constexpr size_t kLaneLoaderBatchTiles = 18;
// The number a loader holds from its construction.
constexpr int32_t kLaneLoaderInitialValue = 4;

// Folds statuses in order into an aggregate that starts at `start`: a retry
// status (2, 3, 5, 8, 9, 10) sets the retry flag and becomes the aggregate;
// without the flag a success (0) wins and a partial status (4, 6, 7)
// replaces anything but a success; 1 and above 10 change nothing.
LndsReadStatus AggregateReadStatuses(const std::vector<LndsReadStatus>& statuses, LndsReadStatus start);
// The starts of the two aggregations.
constexpr LndsReadStatus kLaneAggregateStart = 7;
constexpr LndsReadStatus kLaneBatchAggregateStart = 5;

class LaneTileDataLoaderCache {
 public:
  LaneTileDataLoaderCache() { tiles_.max_load_factor(1.0f); }

  // The valid tile of `tileId`: from the loader cache, else the store read
  // (kept when valid); empty when neither has it.
  LaneTileData getTileData(uint32_t tileId);
  // A status for every id: that of its valid data, 5 for a missing tile,
  // and the database's answer (0, 4, 6 or 7) for a missing tile it read.
  void requestTiles(const std::set<uint32_t>& tileIds, veld::lnds::ILndsDBManager& manager, LaneReadStatuses& statuses);
  void clear();
  size_t size() const { return tiles_.size(); }

 private:
  std::unordered_map<uint32_t, LaneTileData> tiles_;
};

class LaneTileDataLoader {
 public:
  // `service` (not owned; may be null) outlives the loader.
  explicit LaneTileDataLoader(ILaneDataService* service) : service_(service) {}
  virtual ~LaneTileDataLoader() = default;
  LaneTileDataLoader(const LaneTileDataLoader&) = delete;
  LaneTileDataLoader& operator=(const LaneTileDataLoader&) = delete;

  virtual void clear() { cache_.clear(); }
  virtual void reserved() {}

  // The aggregate status of a set of tiles: 7 without a service or
  // manager, 0 for no ids; else the last retry status when any tile needs a
  // retry, a success when any tile succeeded, a partial status otherwise.
  LndsReadStatus getTileDatas(const std::set<uint32_t>& tileIds, bool loop);
  // The tile, requested once when the loader cache misses; may be empty.
  LaneTileData getTileData(uint32_t tileId);
  // Requests in chunks of kLaneLoaderBatchTiles ids; the aggregate starts
  // at 5.
  LndsReadStatus getTileDatasInBatches(const std::set<uint32_t>& tileIds);

  int32_t value() const { return value_; }
  LaneTileDataLoaderCache& cache() { return cache_; }

 private:
  ILaneDataService* service_;
  int32_t value_ = kLaneLoaderInitialValue;
  LaneTileDataLoaderCache cache_;
};

}  // namespace lane
