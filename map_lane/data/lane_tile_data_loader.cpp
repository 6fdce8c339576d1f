/*
 * Serves lane tiles from a per-loader map, then from the store read, then through one manager
 * request for the ids still without data, and reduces the per-tile statuses to one. Each reduction
 * goes through fold, whose result depends on the order of the statuses: ascending tile id within a
 * request, then chunk after chunk in the batched read. A tile that a request delivers is kept in
 * the map, which is how getTileData finds it on its second look.
 */
#include "map_lane/data/lane_tile_data_loader.h"

#include <vector>

#include "map_lane/data/lane_memory_pool.h"

namespace lane {

namespace {

using namespace veld::lnds;  // NOLINT(google-build-using-namespace): the status names

// Status classes of the aggregation: a retry asks for another attempt, a
// partial answer keeps an earlier success; 1 and above 10 are neutral.
constexpr LndsReadStatus kRetryStatuses[] = {2, 3, 5, 8, 9, 10};
constexpr LndsReadStatus kPartialStatuses[] = {4, 6, 7};

template <size_t N>
bool isOneOf(LndsReadStatus s, const LndsReadStatus (&set)[N]) {
  for (LndsReadStatus v : set) {
    if (v == s) return true;
  }
  return false;
}

bool retry(LndsReadStatus s) { return isOneOf(s, kRetryStatuses); }
bool partial(LndsReadStatus s) { return isOneOf(s, kPartialStatuses); }

// Status 7 is accepted too, although it comes with an empty tile; getTileData treats such an entry
// as a miss.
bool accepted(LndsReadStatus s) { return s == kLndsStatusPresent || partial(s); }

// Folds one status into an aggregate with its retry flag.
void fold(LndsReadStatus c, LndsReadStatus& result, bool& needLoop) {
  // Retry is tested first and its flag is never cleared, so afterwards only another retry can
  // change the aggregate. From start 7, the statuses 0, 5, 4, 3 give 0, 5, 5, 3.
  if (retry(c)) {
    needLoop = true;
    result = c;
  } else if (partial(c)) {
    if (!needLoop && result != kLndsStatusPresent) result = c;
  } else if (c == kLndsStatusPresent) {
    if (!needLoop) result = kLndsStatusPresent;
  }
}

}  // namespace

LndsReadStatus AggregateReadStatuses(const std::vector<LndsReadStatus>& statuses, LndsReadStatus start) {
  LndsReadStatus result = start;
  bool needLoop = false;
  for (LndsReadStatus c : statuses) fold(c, result, needLoop);
  return result;
}

LaneTileData LaneTileDataLoaderCache::getTileData(uint32_t tileId) {
  auto it = tiles_.find(tileId);
  if (it != tiles_.end() && !it->second.empty()) {
    laneLog("[fbcache]cache hit, tile: %u, status: %d, valid: %d", tileId, it->second.status(), 1);
    return it->second;
  }
  LaneTileData data = LaneTileDataCache::readFromStore(tileId);
  if (!data.empty()) {
    tiles_[tileId] = data;
    laneLog("[fbcache]cache insert tile: %u, status: %d, valid: %d", data.tileId(), data.status(), 1);
  }
  return data;
}

void LaneTileDataLoaderCache::requestTiles(const std::set<uint32_t>& tileIds, ILndsDBManager& manager,
                                           LaneReadStatuses& statuses) {
  std::set<uint32_t> missing;
  for (uint32_t id : tileIds) {
    LaneTileData data = getTileData(id);
    if (!data.empty()) {
      statuses[id] = data.status();
    } else {
      missing.insert(id);
      // Provisional: it stands unless the request below brings an accepted status.
      statuses[id] = kLndsStatusWaiting;
    }
  }
  if (missing.empty()) return;
  LaneTileDataResults results;
  LaneTileDataCache::requestAndWrite(missing, manager, results);
  for (auto& [id, result] : results) {
    // A refused status is not passed on: a tile answered with 2 or with 1 stays at 5.
    if (!accepted(result.status)) continue;
    statuses[id] = result.status;
    tiles_[id] = result.data;
    laneLog("[fbcache]cache insert tile: %u, status: %d, valid: %d", id, result.status, result.data.empty() ? 0 : 1);
  }
}

void LaneTileDataLoaderCache::clear() {
  tiles_.clear();
  laneLog("%s", "[fbcache]cache clear");
}

LndsReadStatus LaneTileDataLoader::getTileDatas(const std::set<uint32_t>& tileIds, bool loop) {
  if (service_ == nullptr) return kLndsStatusNotRead;
  // Asked for before the empty-set test, so an empty set without a manager gives 7 and not 0.
  ILndsDBManager* manager = service_->getLndsDBManager(tileIds, loop);
  if (manager == nullptr) return kLndsStatusNotRead;
  if (tileIds.empty()) return kLndsStatusPresent;
  LaneReadStatuses statuses;
  statuses.max_load_factor(1.0f);
  cache_.requestTiles(tileIds, *manager, statuses);
  LndsReadStatus result = kLaneAggregateStart;
  bool needLoop = false;
  for (uint32_t id : tileIds) {
    const LndsReadStatus c = statuses[id];
    if (partial(c)) laneLog("lnds needLoop:%d tileId:%u status:%d", needLoop ? 1 : 0, id, c);
    fold(c, result, needLoop);
  }
  return result;
}

LaneTileData LaneTileDataLoader::getTileData(uint32_t tileId) {
  LaneTileData data = cache_.getTileData(tileId);
  if (!data.empty()) return data;
  // The aggregate is ignored, as the second lookup shows whether the tile arrived.
  getTileDatas({tileId}, false);
  return cache_.getTileData(tileId);
}

LndsReadStatus LaneTileDataLoader::getTileDatasInBatches(const std::set<uint32_t>& tileIds) {
  if (tileIds.empty()) return kLndsStatusPresent;
  // This start does not set the retry flag, so the first successful or partial chunk replaces it.
  LndsReadStatus aggregate = kLaneBatchAggregateStart;
  bool needLoop = false;
  std::set<uint32_t> chunk;
  for (auto it = tileIds.begin(); it != tileIds.end(); ++it) {
    chunk.insert(*it);
    // The second test sends the last, shorter chunk: 40 ids go out as 18, 18 and 4.
    if (chunk.size() == kLaneLoaderBatchTiles || std::next(it) == tileIds.end()) {
      fold(getTileDatas(chunk, false), aggregate, needLoop);
      chunk.clear();
    }
  }
  return aggregate;
}

}  // namespace lane
