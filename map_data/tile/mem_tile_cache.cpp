/*
 * Caches blobs by data type, 64-bit key and sub key, and drops them by age, distance from a centre
 * tile and fill. A TypeCache holds the lock, limits and counters of one data type; its buckets
 * hold the entries of one key each and are evicted whole. Methods that put or remove take lock_
 * first and the type lock second, while lookups skip lock_. Removed values are gathered under the
 * type lock and released after it is let go, so that free functions do not run inside it.
 */
#include "map_data/tile/mem_tile_cache.h"

#include <stdlib.h>

#include <algorithm>

#include "map_data/base/data_log.h"
#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/tile/tile_id_decoder.h"
#include "map_data/tile/tile_key.h"
#include "qtk/clock.h"

namespace veld {

namespace {
constexpr const char* kLogTag = "memcache";
}  // namespace

// One data type of a cache. Guarded by its own lock.
struct MemTileCache::TypeCache {
  explicit TypeCache(int32_t type) : dataType(type) {}

  std::mutex lock;
  std::unordered_map<uint64_t, MemCacheBucket> buckets;
  uint64_t maxBytes = kMemCacheDefaultMaxBytes;
  int32_t maxCount = kMemCacheDefaultMaxCount;
  float discardRatio = kMemCacheDefaultDiscardRatio;
  int64_t curBytes = 0;
  int32_t bucketCount = 0;
  // A lower bound of the access times in buckets, not their exact minimum: touching a bucket again
  // does not raise it, and shrink works out the exact value when it scans for expired keys.
  uint64_t oldestAccessMs = 0;  // 0 = not yet set
  const int32_t dataType;

  // A non-zero maxCount switches the whole type from bytes to buckets. limit and fill test the
  // same field, so the two stay comparable.
  uint32_t limit() const { return maxCount != 0 ? static_cast<uint32_t>(maxCount) : static_cast<uint32_t>(maxBytes); }
  uint32_t fill() const { return maxCount != 0 ? static_cast<uint32_t>(bucketCount) : static_cast<uint32_t>(curBytes); }
  void touch(MemCacheBucket& bucket, uint64_t now) {
    bucket.lastAccessMs = now;
    if (oldestAccessMs == 0 || oldestAccessMs > now) oldestAccessMs = now;
  }
};

void releaseMemCacheValue(const MemCacheValue& value) {
  if (!value.valid()) return;
  const BlobReleaseRecord& record = value.record;
  if (record.data == nullptr) return;
  // A positive result means that others still hold the buffer; the last one to let go frees it.
  if (releaseBlobBuffer(record.data) > 0) return;
  if (record.freeFn != nullptr) {
    record.freeFn(record.data, record.size);
  } else {
    free(record.data);
  }
}

MemTileCache::MemTileCache() {
  for (auto& r : levelRadius2_) r.store(0, std::memory_order_relaxed);
  for (auto& t : fastTypes_) t.store(nullptr, std::memory_order_relaxed);
}

// The values go out through the releaser when one is set, so the releaser has to outlive the
// cache.
MemTileCache::~MemTileCache() {
  qtk::AutoLock guard(lock_);
  Dropped dropped;
  for (auto& entry : typeCaches_) {
    TypeCache& cache = *entry.second;
    std::lock_guard<std::mutex> typeGuard(cache.lock);
    while (!cache.buckets.empty()) dropBucket(cache, cache.buckets.begin()->first, dropped);
  }
  releaseAll(dropped);
}

uint64_t MemTileCache::nowMs() const {
  if (clock_) return clock_();
  return static_cast<uint64_t>(qtk::WallClockMillis());
}

void MemTileCache::setClock(Clock clock) { clock_ = std::move(clock); }

void MemTileCache::setReleaser(IMemCacheReleaser* releaser) { releaser_.store(releaser, std::memory_order_release); }

void MemTileCache::release(const MemCacheKey& key, const MemCacheValue& value) {
  if (!value.valid()) return;
  IMemCacheReleaser* releaser = releaser_.load(std::memory_order_acquire);
  if (releaser != nullptr) {
    releaser->releaseItem(key, value);
  } else {
    releaseMemCacheValue(value);
  }
}

void MemTileCache::releaseAll(const Dropped& dropped) {
  for (const auto& item : dropped) release(item.first, item.second);
}

// Looks in the atomic table for low types, then in the map under the shared lock, and creates
// under the exclusive lock. Callers use the pointer after these locks are gone; a rehash does not
// move the TypeCache, as the map holds it by unique_ptr.
MemTileCache::TypeCache* MemTileCache::typeCache(int32_t dataType, bool create) {
  const bool fast = dataType >= 0 && dataType < kFastTypes;
  if (fast) {
    TypeCache* known = fastTypes_[dataType].load(std::memory_order_acquire);
    if (known != nullptr) return known;
  }
  {
    std::shared_lock<std::shared_mutex> read(typeLock_);
    auto it = typeCaches_.find(dataType);
    if (it != typeCaches_.end()) return it->second.get();
  }
  if (!create) return nullptr;
  std::unique_lock<std::shared_mutex> write(typeLock_);
  // Another thread may have filled the slot between the two locks; then its TypeCache is used.
  std::unique_ptr<TypeCache>& slot = typeCaches_[dataType];
  if (!slot) slot = std::make_unique<TypeCache>(dataType);
  if (fast) fastTypes_[dataType].store(slot.get(), std::memory_order_release);
  return slot.get();
}

void MemTileCache::decodeKey(MemCacheBucket& bucket) const {
  // Keys from kGridKeyMinimum on carry level and position in themselves; smaller ones are tile ids
  // for the decoder. If that one fails, the bucket keeps its initial position.
  if (bucket.key >= kGridKeyMinimum) {
    decodeGridKey(bucket.key, bucket.level, bucket.x, bucket.y);
    return;
  }
  int32_t x = -1;
  int32_t y = -1;
  const int32_t level = tileIdDecoder().decode(static_cast<int32_t>(bucket.key), &x, &y);
  if (level < 0) return;
  bucket.level = level;
  bucket.x = x;
  bucket.y = y;
}

// The caller holds cache.lock and passes dropped to releaseAll later. Until then the values have
// left the counters but keep their holders. A key without a bucket adds nothing, which is how
// removeKey knows that nothing was removed.
void MemTileCache::dropBucket(TypeCache& cache, uint64_t key, Dropped& dropped) {
  auto it = cache.buckets.find(key);
  if (it == cache.buckets.end()) return;
  for (auto& entry : it->second.entries) {
    if (entry.second.valid()) cache.curBytes -= entry.second.size;
    dropped.emplace_back(MemCacheKey(key, entry.first, cache.dataType), entry.second);
  }
  --cache.bucketCount;
  cache.buckets.erase(it);
}

bool MemTileCache::setMaxBytes(int32_t dataType, int32_t bytes) {
  if (bytes < 0) return false;
  TypeCache* cache = typeCache(dataType, true);
  std::lock_guard<std::mutex> guard(cache->lock);
  cache->maxBytes = static_cast<uint64_t>(bytes);
  return true;
}

bool MemTileCache::setDiscardRatio(int32_t dataType, float ratio) {
  // A ratio of 1 is allowed and makes shrink aim at a fill of 0; NaN fails the test and is
  // refused.
  if (!(ratio > 0.0f && ratio <= 1.0f)) return false;
  TypeCache* cache = typeCache(dataType, true);
  std::lock_guard<std::mutex> guard(cache->lock);
  cache->discardRatio = ratio;
  return true;
}

bool MemTileCache::setMaxCount(int32_t dataType, int32_t count) {
  if (count < 0) return false;
  TypeCache* cache = typeCache(dataType, true);
  std::lock_guard<std::mutex> guard(cache->lock);
  cache->maxCount = count;
  return true;
}

bool MemTileCache::setLevelRadius(const int32_t* sizes, int32_t count) {
  if (sizes == nullptr || count < 1) return false;
  const int32_t n = std::min(count, kMemCacheLevelCount);
  for (int32_t i = 0; i < n; ++i) {
    // Stores the squared half size, the form that priority compares with: 10 gives 5 and then 25.
    // A half size of 50000 would give 2500000000 and is capped at INT32_MAX. Levels past count
    // keep their old radius.
    const int32_t half = sizes[i] / 2;
    const int64_t squared = static_cast<int64_t>(half) * half;
    levelRadius2_[i].store(static_cast<int32_t>(std::min<int64_t>(squared, INT32_MAX)), std::memory_order_relaxed);
  }
  return true;
}

bool MemTileCache::setCenterTile(int32_t tileId) {
  centerTile_.store(tileId, std::memory_order_relaxed);
  return true;
}

// The higher the result, the sooner shrink drops the bucket. Squared distance from the centre tile
// is multiplied by an age factor; inside the level's radius, or without a usable centre, the
// distance counts as 1 and age alone decides. With a squared radius of 25, an offset of 3 and 4
// gives 25 and counts; at an age of one kMemCacheAgeUnitMs the result is 25 * 2 = 50.
double MemTileCache::priority(const MemCacheBucket& bucket, uint64_t ageMs) const {
  int64_t distance = 0;
  const int32_t center = centerTile_.load(std::memory_order_relaxed);
  const int32_t level = bucket.level;
  if (center != 0 && level >= 0 && level < kMemCacheLevelCount) {
    int32_t cx = 0;
    int32_t cy = 0;
    if (tileIdDecoder().decodeAtLevel(center, level, &cx, &cy) >= 0 && (cx != 0 || cy != 0)) {
      const int64_t dx = static_cast<int64_t>(cx) - bucket.x;
      const int64_t dy = static_cast<int64_t>(cy) - bucket.y;
      const int64_t d2 = dx * dx + dy * dy;
      if (d2 >= levelRadius2_[level].load(std::memory_order_relaxed)) distance = d2;
    }
  }
  const float ageFactor = 1.0f + static_cast<float>(ageMs) / static_cast<float>(kMemCacheAgeUnitMs);
  return static_cast<double>(distance > 0 ? distance : 1) * static_cast<double>(ageFactor);
}

bool MemTileCache::put(const MemCacheKey& key, const BlobReleaseRecord& record, int64_t size, bool shrinkAfter) {
  MemCacheValue value;
  value.record = record;
  value.size = size;
  return put(key, value, shrinkAfter);
}

// lock_ is held to the end, so the old value is released and the cache shrunk before another put
// or removal starts. The shrink may drop the value just put, so a caller that needs the bytes
// afterwards must hold them itself.
bool MemTileCache::put(const MemCacheKey& key, const MemCacheValue& value, bool shrinkAfter) {
  if (!value.valid()) return false;
  qtk::AutoLock guard(lock_);
  TypeCache* cache = typeCache(key.dataType, true);
  MemCacheValue old;
  {
    std::lock_guard<std::mutex> typeGuard(cache->lock);
    auto found = cache->buckets.find(key.key);
    if (found == cache->buckets.end()) {
      found = cache->buckets.emplace(key.key, MemCacheBucket()).first;
      found->second.key = key.key;
      decodeKey(found->second);
      ++cache->bucketCount;
    }
    MemCacheBucket& bucket = found->second;
    cache->touch(bucket, nowMs());
    bool replaced = false;
    for (auto& entry : bucket.entries) {
      if (entry.first != key.subKey) continue;
      old = entry.second;
      entry.second = value;
      replaced = true;
      break;
    }
    if (!replaced) bucket.entries.emplace_back(key.subKey, value);
    // Replacing 100 bytes by 40 at a curBytes of 500 gives 500 + 40 - 100 = 440. A new sub key has
    // no old value and only adds.
    cache->curBytes += value.size;
    if (old.valid()) cache->curBytes -= old.size;
  }
  // Every put carries its own holder reference: the replaced value's goes.
  if (old.valid()) release(key, old);
  if (shrinkAfter) shrink(*cache);
  return true;
}

// The returned copy adds no holder, so another thread may release its bytes once the type lock is
// gone. The bucket counts as used even if the sub key turns out to be missing.
MemCacheValue MemTileCache::get(const MemCacheKey& key) {
  TypeCache* cache = typeCache(key.dataType, false);
  if (cache == nullptr) return MemCacheValue();
  std::lock_guard<std::mutex> typeGuard(cache->lock);
  auto found = cache->buckets.find(key.key);
  if (found == cache->buckets.end()) return MemCacheValue();
  cache->touch(found->second, nowMs());
  for (const auto& entry : found->second.entries) {
    if (entry.first == key.subKey) return entry.second;
  }
  return MemCacheValue();
}

// Unlike get, this leaves the access time as it is.
std::vector<std::pair<uint64_t, MemCacheValue>> MemTileCache::getAll(uint64_t key, int32_t dataType) {
  TypeCache* cache = typeCache(dataType, false);
  if (cache == nullptr) return {};
  std::lock_guard<std::mutex> typeGuard(cache->lock);
  auto found = cache->buckets.find(key);
  if (found == cache->buckets.end()) return {};
  return found->second.entries;
}

// key.subKey is not looked at: every entry under the key goes.
bool MemTileCache::remove(const MemCacheKey& key) { return removeKey(key.dataType, key.key); }

bool MemTileCache::removeKey(int32_t dataType, uint64_t key) {
  qtk::AutoLock guard(lock_);
  TypeCache* cache = typeCache(dataType, false);
  if (cache == nullptr) return false;
  Dropped dropped;
  {
    std::lock_guard<std::mutex> typeGuard(cache->lock);
    dropBucket(*cache, key, dropped);
  }
  releaseAll(dropped);
  return !dropped.empty();
}

void MemTileCache::clearDataType(int32_t dataType) {
  qtk::AutoLock guard(lock_);
  TypeCache* cache = typeCache(dataType, false);
  if (cache == nullptr) return;
  Dropped dropped;
  {
    std::lock_guard<std::mutex> typeGuard(cache->lock);
    while (!cache->buckets.empty()) dropBucket(*cache, cache->buckets.begin()->first, dropped);
    cache->oldestAccessMs = 0;
  }
  releaseAll(dropped);
}

void MemTileCache::purgeFlagged() {
  qtk::AutoLock guard(lock_);
  std::vector<TypeCache*> caches;
  {
    std::shared_lock<std::shared_mutex> read(typeLock_);
    for (auto& entry : typeCaches_) caches.push_back(entry.second.get());
  }
  Dropped dropped;
  for (TypeCache* cache : caches) {
    std::lock_guard<std::mutex> typeGuard(cache->lock);
    std::vector<uint64_t> flagged;
    // The first entry's flag decides for the whole bucket. The keys are gathered first because
    // dropBucket erases from the map that this loop walks.
    for (const auto& bucket : cache->buckets) {
      if (!bucket.second.entries.empty() && bucket.second.entries.front().second.flag != 0) {
        flagged.push_back(bucket.first);
      }
    }
    for (uint64_t key : flagged) dropBucket(*cache, key, dropped);
  }
  releaseAll(dropped);
}

uint32_t MemTileCache::currentFill(int32_t dataType) {
  TypeCache* cache = typeCache(dataType, false);
  if (cache == nullptr) return 0;
  std::lock_guard<std::mutex> typeGuard(cache->lock);
  return cache->fill();
}

uint32_t MemTileCache::keyCount(int32_t dataType) {
  TypeCache* cache = typeCache(dataType, false);
  if (cache == nullptr) return 0;
  std::lock_guard<std::mutex> typeGuard(cache->lock);
  return static_cast<uint32_t>(cache->bucketCount);
}

int64_t MemTileCache::usedBytes(int32_t pool) {
  TypeCache* cache = typeCache(pool, false);
  if (cache == nullptr) return 0;
  std::lock_guard<std::mutex> typeGuard(cache->lock);
  return cache->curBytes;
}

// Counts the key as a new bucket: at a maxCount of 10 with 10 buckets, 10 >= 11 fails. The type
// cache is created if needed, so that the default limits apply to a type not used before.
bool MemTileCache::hasRoomFor(const MemCacheKey& key, const MemCacheValue& value) {
  TypeCache* cache = typeCache(key.dataType, true);
  std::lock_guard<std::mutex> typeGuard(cache->lock);
  if (cache->maxCount != 0)
    return static_cast<int64_t>(cache->maxCount) >= static_cast<int64_t>(cache->bucketCount) + 1;
  const int64_t size = value.valid() ? value.size : 0;
  return static_cast<int64_t>(cache->maxBytes) >= size + cache->curBytes;
}

// Drops expired buckets first and then, if the fill is still over the limit, those of highest
// priority. The caller must not hold the type lock, since a std::mutex cannot be taken twice by
// one thread.
void MemTileCache::shrink(TypeCache& cache) {
  Dropped dropped;
  {
    std::lock_guard<std::mutex> typeGuard(cache.lock);
    const uint64_t now = nowMs();
    // A wall clock can step back, and the unsigned difference would then wrap to a huge age; such
    // a bucket counts as just used.
    auto ageOf = [now](const MemCacheBucket& b) { return now > b.lastAccessMs ? now - b.lastAccessMs : 0; };
    // Keys unused for longer than the expiry go first, whatever the fill.
    if (cache.oldestAccessMs != 0 && now > cache.oldestAccessMs && now - cache.oldestAccessMs > kMemCacheExpiryMs) {
      std::vector<uint64_t> expired;
      // The survivors' earliest access becomes the new exact bound, or 0 if every bucket expired.
      uint64_t oldest = 0;
      for (const auto& entry : cache.buckets) {
        if (ageOf(entry.second) > kMemCacheExpiryMs) {
          expired.push_back(entry.first);
        } else if (oldest == 0 || entry.second.lastAccessMs < oldest) {
          oldest = entry.second.lastAccessMs;
        }
      }
      for (uint64_t key : expired) dropBucket(cache, key, dropped);
      cache.oldestAccessMs = oldest;
    }
    const uint32_t limit = cache.limit();
    if (cache.fill() > limit) {
      // Aiming below the limit leaves room for further puts before the next eviction: a ratio of
      // 0.25 and a limit of 100 give 75, so a fill of 101 buckets loses 26.
      const auto target = static_cast<uint32_t>((1.0f - cache.discardRatio) * static_cast<float>(limit));
      std::vector<std::pair<double, uint64_t>> candidates;
      candidates.reserve(cache.buckets.size());
      for (const auto& entry : cache.buckets) {
        const double p = priority(entry.second, ageOf(entry.second));
        if (p > 0) candidates.emplace_back(p, entry.first);
      }
      std::stable_sort(
          candidates.begin(), candidates.end(),
          [](const std::pair<double, uint64_t>& a, const std::pair<double, uint64_t>& b) { return a.first > b.first; });
      // dropped may already hold the expired values, so the log line counts from here.
      const size_t before = dropped.size();
      for (size_t i = 0; i < candidates.size() && cache.fill() > target; ++i) {
        dropBucket(cache, candidates[i].second, dropped);
      }
      DBL_LOG(data_engine::kDataLogDebug, kLogTag, "shrink type=%d limit=%u target=%u dropped=%zu fill=%u",
              cache.dataType, limit, target, dropped.size() - before, cache.fill());
    }
  }
  releaseAll(dropped);
}

}  // namespace veld
