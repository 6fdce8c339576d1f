/*
 * Keeps one reference-counted instance whose lifetime brackets that of the lane memory pool, and
 * turns database blob records into lane tiles. A request passes its tile ids to the manager,
 * builds the returned records one by one and puts status and tile into the caller's map. The mutex
 * covers the instance pointer and its creation and deletion, but not the fetching or building.
 * createInstance must therefore come before a request, and its reference must be held until the
 * request ends.
 */
#include "map_lane/data/lane_tile_data_cache.h"

#include <memory>

#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_builder.h"

namespace lane {

namespace {

std::mutex gCacheMutex;
LaneTileDataCache* gCache = nullptr;

// Absent4 and NoData records are built just as Present ones are; any other status gives an empty
// handle without being logged as a build failure.
bool buildable(LndsReadStatus status) {
  return status == veld::lnds::kLndsStatusPresent || status == veld::lnds::kLndsStatusAbsent4 ||
         status == veld::lnds::kLndsStatusNoData;
}

}  // namespace

LaneTileDataCache::LaneTileDataCache() {
  laneLog("[fbcache]create cache instance: %p", static_cast<void*>(this));
  LanePoolManager::create();
}

LaneTileDataCache::~LaneTileDataCache() {
  laneLog("[fbcache]destroy cache instance: %p", static_cast<void*>(this));
  clear();
  LanePoolManager::destroy();
}

void LaneTileDataCache::createInstance() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  if (gCache == nullptr) gCache = std::unique_ptr<LaneTileDataCache>(new LaneTileDataCache()).release();
  const uint32_t count = gCache->references_.fetch_add(1, std::memory_order_acq_rel) + 1;
  laneLog("[fbcache]instance: %p, reference: %u", static_cast<void*>(gCache), count);
}

void LaneTileDataCache::releaseInstance() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  if (gCache == nullptr) {
    debugAbort("releaseInstance", __LINE__);
    return;
  }
  // fetch_sub returns the count before the release: with two holders the first release sees 2 and
  // keeps the instance, the second sees 1 and deletes it.
  const uint32_t before = gCache->references_.fetch_sub(1, std::memory_order_acq_rel);
  laneLog("[fbcache]instance: %p, reference: %u", static_cast<void*>(gCache), before);
  if (before == 1) {
    // Deletion happens with the mutex still held, so a concurrent createInstance cannot create the
    // pool again until the old destructor has destroyed it.
    std::unique_ptr<LaneTileDataCache> gone(gCache);
    gCache = nullptr;
  }
}

uint32_t LaneTileDataCache::referenceCount() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  return gCache != nullptr ? gCache->references_.load() : 0;
}

void LaneTileDataCache::requestAndWrite(const std::set<uint32_t>& tileIds, veld::lnds::ILndsDBManager& manager,
                                        LaneTileDataResults& results) {
  LaneTileDataCache* cache = nullptr;
  {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    cache = gCache;
  }
  // The caller holds a reference: the cache stays while this runs.
  if (cache == nullptr || tileIds.empty()) return;
  const std::vector<uint32_t> ids(tileIds.begin(), tileIds.end());
  std::vector<veld::lnds::LndsTileBlobData> blobs;
  if (manager.getLndsTileBlobData(ids, blobs)) cache->writeTileDatas(blobs, results);
  // Runs whether or not the fetch succeeded, and only after the tiles have been built from the
  // records.
  manager.releaseLndsTileBlobDatas(blobs);
}

LaneTileData LaneTileDataCache::readFromStore(uint32_t tileId) {
  LaneTileDataCache* cache = nullptr;
  {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    cache = gCache;
  }
  return cache != nullptr ? cache->readTileData(tileId) : LaneTileData();
}

void LaneTileDataCache::writeTileDatas(std::vector<veld::lnds::LndsTileBlobData>& blobs, LaneTileDataResults& results) {
  for (const veld::lnds::LndsTileBlobData& blob : blobs) {
    // Indexing creates the entry, so the caller sees a status even for a record that yields no
    // tile.
    LaneTileDataResult& entry = results[blob.tileId];
    entry.status = blob.status;
    laneLog("[fbcache]request tile data: %u, status: %d", blob.tileId, blob.status);
    LaneTileData data = buildTileData(blob);
    // An empty result leaves a tile already in the entry in place, though its status has been
    // overwritten.
    if (!data.empty()) entry.data = std::move(data);
  }
}

LaneTileData LaneTileDataCache::buildTileData(const veld::lnds::LndsTileBlobData& blob) {
  if (!buildable(blob.status)) return LaneTileData();
  LaneTileData data = BuildLaneTile(blob);
  if (data.empty()) {
    laneLog("[fbcache]build tile data from blob failed: %u, status: %d", blob.tileId, blob.status);
    debugAbort("buildTileData", __LINE__);
  }
  return data;
}

LaneTileData LaneTileDataCache::readTileData(uint32_t tileId) {
  laneLog("[fbcache]read tile data failed: %u", tileId);
  return LaneTileData();
}

void LaneTileDataCache::clear() { laneLog("%s", "[fbcache]cache clear"); }

}  // namespace lane
