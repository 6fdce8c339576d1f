// The data provider's memory-cache manager: the numbered memory tile caches
// (cache 2 for tiles, 3 for lane-level tiles, 0 made by the provider) and
// three per-data-type settings of the online position stores (maximum item
// count, maximum store capacity, store discard rate).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "map_data/tile/mem_tile_cache.h"
#include "map_data/tile/tile_constants.h"

namespace veld {

class TileData;

// Puts `data` under {key, subKey, dataType} with shrinking, adding a holder
// reference in the blob buffer registry for the cache. False for a null
// cache, a data type below 1 or a negative size.
bool putBlobToMemCache(MemCacheHandler* cache, int32_t key, int32_t subKey, int32_t dataType, void* data, int32_t size,
                       BlobFreeFn freeFn, int32_t tag);
// Under the cache's lock: when {key, subKey, dataType} holds a value, hands
// its bytes to `out` (setData registers another holder) with the value's
// free function as release callback. Answers whether a value was there.
bool getTileDataFromMemCache(MemCacheHandler* cache, int32_t key, int32_t dataType, TileData* out, int32_t subKey);

class MemCacheManager : public IMemCacheReleaser {
 public:
  // Configured discard percentage of a data type's store, or a negative
  // value to keep the default rate (data types whose storage kind is 0, 1
  // or 33).
  using DiscardPercentFn = std::function<int32_t(int32_t dataType)>;

  explicit MemCacheManager(const DiscardPercentFn& discardPercent = DiscardPercentFn());
  ~MemCacheManager() override;
  MemCacheManager(const MemCacheManager&) = delete;
  MemCacheManager& operator=(const MemCacheManager&) = delete;

  // Operations on a numbered cache answer false when it does not exist.
  virtual bool setCacheMaxBytes(int32_t dataType, int32_t bytes, int32_t cacheId);
  virtual bool setCacheDiscardRatio(int32_t dataType, float ratio, int32_t cacheId);  // 0 < ratio < 1
  virtual bool setCacheMaxCount(int32_t dataType, int32_t count, int32_t cacheId);
  virtual bool setCacheLevelRadius(const int32_t* sizes, int32_t count, int32_t cacheId);
  virtual bool setCacheCenterTile(int32_t tileId, int32_t cacheId);
  virtual bool clearCacheDataType(int32_t dataType, int32_t cacheId);
  virtual bool removeCacheKey(int32_t key, int32_t dataType, int32_t cacheId);
  // Cache 2: puts the blob under {key, 0, dataType} and shrinks.
  virtual bool putBlob(int32_t key, int32_t dataType, void* data, int32_t size, BlobFreeFn freeFn);
  // Cache 2: 0 when not found (or no cache), 2 when `out` then holds data,
  // else 1.
  virtual int32_t getBlob(int32_t key, int32_t dataType, TileData* out);
  // True when the cache exists afterwards.
  virtual bool ensureCache(int32_t cacheId);
  virtual MemCacheHandler* getCache(int32_t cacheId);

  virtual bool setMaxItemCount(int32_t dataType, int32_t count);      // data types 8, 9, 10, 53; count >= 1
  virtual bool setMaxStoreCapacity(int32_t dataType, int32_t bytes);  // bytes >= 1
  virtual bool setStoreDiscardRate(int32_t dataType, float rate);     // 0 < rate < 1
  // 0 for a data type outside 1..123.
  virtual int32_t getMaxItemCount(int32_t dataType);
  virtual int32_t getMaxStoreCapacity(int32_t dataType);
  virtual float getStoreDiscardRate(int32_t dataType);

  // Releases a value that left one of the caches (registry, then free).
  void releaseItem(const MemCacheKey& key, const MemCacheValue& value) override;

 private:
  static bool knownType(int32_t dataType) { return dataType >= kDataTypeMin && dataType <= kDataTypeMax; }

  std::shared_mutex cacheLock_;
  std::unordered_map<int32_t, std::unique_ptr<MemCacheHandler>> caches_;
  std::shared_mutex settingLock_;
  int32_t maxItemCount_[kDataTypeTableSize];
  int32_t maxStoreCapacity_[kDataTypeTableSize];
  float storeDiscardRate_[kDataTypeTableSize];
};

}  // namespace veld
