/*
 * Keeps numbered memory caches of blobs and a table of store settings by data type, each behind
 * its own reader/writer lock. A blob put here gets one more holder in the blob buffer registry;
 * that holder is given back through releaseItem when the value leaves its cache, and the memory is
 * freed once no holder is left. Calls on a numbered cache look it up under cacheLock_ and then use
 * the plain pointer without that lock, which works because caches leave the map only in the
 * destructor.
 */
#include "map_data/tile/mem_cache_manager.h"

#include <mutex>

#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/tile/tile_data.h"

namespace veld {

bool putBlobToMemCache(MemCacheHandler* cache, int32_t key, int32_t subKey, int32_t dataType, void* data, int32_t size,
                       BlobFreeFn freeFn, int32_t tag) {
  if (cache == nullptr || dataType < kDataTypeMin || size < 0) return false;
  // The holder is added before the put, because the put may shrink the cache and drop this very
  // value again before it returns. If the put refuses the value, the holder is given back below.
  retainBlobBuffer(data);
  BlobReleaseRecord record;
  record.size = size;
  record.data = data;
  record.tag = tag;
  record.freeFn = freeFn;
  const MemCacheKey k(static_cast<uint32_t>(key), static_cast<uint32_t>(subKey), dataType);
  if (!cache->put(k, record, size, true)) {
    releaseBlobBuffer(data);
    return false;
  }
  return true;
}

bool getTileDataFromMemCache(MemCacheHandler* cache, int32_t key, int32_t dataType, TileData* out, int32_t subKey) {
  if (cache == nullptr || out == nullptr) return false;
  // The value is a copy without a holder of its own. The lock spans the lookup and setData, so
  // that a removal cannot release the bytes in between; once it is dropped, out has its own
  // holder.
  cache->lock();
  const MemCacheValue value =
      cache->get(MemCacheKey(static_cast<uint32_t>(key), static_cast<uint32_t>(subKey), dataType));
  const bool found = value.valid();
  if (found) {
    out->setData(value.record.data, value.record.size);
    out->setReleaseCallback(value.record.freeFn);
  }
  cache->unlock();
  return found;
}

MemCacheManager::MemCacheManager(const DiscardPercentFn& discardPercent) {
  ensureCache(kMemCacheIdTiles);
  std::unique_lock<std::shared_mutex> guard(settingLock_);
  for (int32_t t = 0; t < kDataTypeTableSize; ++t) {
    maxItemCount_[t] = kDefaultMaxItemCount;
    maxStoreCapacity_[t] = kDefaultMaxStoreCapacity;
    storeDiscardRate_[t] = kDefaultStoreDiscardRate;
  }
  if (!discardPercent) return;
  for (int32_t t = kDataTypeMin; t <= kDataTypeMax; ++t) {
    const int32_t percent = discardPercent(t);
    // A negative percentage keeps the default set above, 0 is stored as rate 0, and the rest is
    // divided by kPercent.
    if (percent < 0) continue;
    storeDiscardRate_[t] = percent < 1 ? 0.0f : static_cast<float>(percent) / kPercent;
  }
}

MemCacheManager::~MemCacheManager() {
  // releaseItem does not take cacheLock_, so the caches can call back while it is held.
  std::unique_lock<std::shared_mutex> guard(cacheLock_);
  caches_.clear();  // each cache releases what it holds through this manager
}

void MemCacheManager::releaseItem(const MemCacheKey&, const MemCacheValue& value) { releaseMemCacheValue(value); }

bool MemCacheManager::ensureCache(int32_t cacheId) {
  if (getCache(cacheId) != nullptr) return true;
  std::unique_lock<std::shared_mutex> guard(cacheLock_);
  // The shared lock of getCache is gone by now and another thread may have made the cache, so the
  // slot is looked at again under the exclusive lock.
  std::unique_ptr<MemCacheHandler>& slot = caches_[cacheId];
  if (!slot) {
    slot = std::make_unique<MemCacheHandler>();
    slot->setReleaser(this);
  }
  return true;
}

MemCacheHandler* MemCacheManager::getCache(int32_t cacheId) {
  std::shared_lock<std::shared_mutex> guard(cacheLock_);
  auto it = caches_.find(cacheId);
  return it == caches_.end() ? nullptr : it->second.get();
}

bool MemCacheManager::setCacheMaxBytes(int32_t dataType, int32_t bytes, int32_t cacheId) {
  MemCacheHandler* cache = getCache(cacheId);
  return cache != nullptr && cache->setMaxBytes(dataType, bytes);
}

bool MemCacheManager::setCacheDiscardRatio(int32_t dataType, float ratio, int32_t cacheId) {
  MemCacheHandler* cache = getCache(cacheId);
  return cache != nullptr && ratio > 0.0f && ratio < 1.0f && cache->setDiscardRatio(dataType, ratio);
}

bool MemCacheManager::setCacheMaxCount(int32_t dataType, int32_t count, int32_t cacheId) {
  MemCacheHandler* cache = getCache(cacheId);
  return cache != nullptr && cache->setMaxCount(dataType, count);
}

bool MemCacheManager::setCacheLevelRadius(const int32_t* sizes, int32_t count, int32_t cacheId) {
  MemCacheHandler* cache = getCache(cacheId);
  return cache != nullptr && cache->setLevelRadius(sizes, count);
}

bool MemCacheManager::setCacheCenterTile(int32_t tileId, int32_t cacheId) {
  MemCacheHandler* cache = getCache(cacheId);
  return cache != nullptr && cache->setCenterTile(tileId);
}

bool MemCacheManager::clearCacheDataType(int32_t dataType, int32_t cacheId) {
  MemCacheHandler* cache = getCache(cacheId);
  if (cache == nullptr) return false;
  cache->clearDataType(dataType);
  return true;
}

bool MemCacheManager::removeCacheKey(int32_t key, int32_t dataType, int32_t cacheId) {
  MemCacheHandler* cache = getCache(cacheId);
  if (cache == nullptr) return false;
  // The key is widened through uint32_t as in the put: -1 becomes 4294967295 in both, where a
  // direct widening to 64 bits would give another key and miss the entry. The answer tells that
  // the cache exists, not that the key was in it.
  cache->removeKey(dataType, static_cast<uint32_t>(key));
  return true;
}

bool MemCacheManager::putBlob(int32_t key, int32_t dataType, void* data, int32_t size, BlobFreeFn freeFn) {
  if (dataType < kDataTypeMin || size < 0) return false;
  MemCacheHandler* cache = getCache(kMemCacheIdTiles);
  // A missing cache arrives here as null and is refused there.
  return putBlobToMemCache(cache, key, 0, dataType, data, size, freeFn, 0);
}

int32_t MemCacheManager::getBlob(int32_t key, int32_t dataType, TileData* out) {
  if (dataType < kDataTypeMin || out == nullptr) return kMemCacheBlobMissing;
  MemCacheHandler* cache = getCache(kMemCacheIdTiles);
  if (!getTileDataFromMemCache(cache, key, dataType, out, 0)) return kMemCacheBlobMissing;
  return out->isValid() ? kMemCacheBlobFound : kMemCacheBlobNoData;
}

bool MemCacheManager::setMaxItemCount(int32_t dataType, int32_t count) {
  bool allowed = false;
  // The list also guards the array index: a type that is not in it does not reach maxItemCount_.
  for (int32_t t : kMaxItemCountDataTypes) allowed = allowed || t == dataType;
  if (!allowed || count < 1) return false;
  std::unique_lock<std::shared_mutex> guard(settingLock_);
  maxItemCount_[dataType] = count;
  return true;
}

bool MemCacheManager::setMaxStoreCapacity(int32_t dataType, int32_t bytes) {
  if (!knownType(dataType) || bytes < 1) return false;
  std::unique_lock<std::shared_mutex> guard(settingLock_);
  maxStoreCapacity_[dataType] = bytes;
  return true;
}

bool MemCacheManager::setStoreDiscardRate(int32_t dataType, float rate) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!knownType(dataType) || !(rate > 0.0f && rate < 1.0f)) return false;
  std::unique_lock<std::shared_mutex> guard(settingLock_);
  storeDiscardRate_[dataType] = rate;
  return true;
}

int32_t MemCacheManager::getMaxItemCount(int32_t dataType) {
  if (!knownType(dataType)) return 0;
  std::shared_lock<std::shared_mutex> guard(settingLock_);
  return maxItemCount_[dataType];
}

int32_t MemCacheManager::getMaxStoreCapacity(int32_t dataType) {
  if (!knownType(dataType)) return 0;
  std::shared_lock<std::shared_mutex> guard(settingLock_);
  return maxStoreCapacity_[dataType];
}

float MemCacheManager::getStoreDiscardRate(int32_t dataType) {
  if (!knownType(dataType)) return 0.0f;
  std::shared_lock<std::shared_mutex> guard(settingLock_);
  return storeDiscardRate_[dataType];
}

}  // namespace veld
