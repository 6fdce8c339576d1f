// The memory tile cache, which is also the data layer's in-memory block cache
// (DataMemCache) that the lmkv store keeps as its index cache.
//
// A cache holds, per data type ("pool" in the block-cache terms), values
// under a 64-bit key and a sub-key, counts their bytes and, after a put that
// asks for it, evicts whole keys when the data type grows over its limit
// (bytes, or a key count when one is set). Eviction prefers to keep keys
// near the current centre tile and keys used recently; keys not used for
// three minutes go at the next shrink even under the limit.
//
// Values are never copied: a put keeps the caller's pointer with its release
// record. A value leaves the cache through the releaser (the listener of the
// block cache): the cache's manager drops the value's reference in the blob
// buffer registry and frees the bytes when it was the last holder; the lmkv
// store frees its own copies. Without a releaser the cache releases through
// the registry itself.
//
// Locks, outermost first: the cache's lock (lock/unlock; taken by put,
// remove, removeKey, clearDataType and purgeFlagged), the table of data
// types, a data type's own lock. get() is safe without the cache's lock, but
// the bytes it points to stay alive only while the caller holds it.
// Releasers are called with the cache's lock held and no inner lock.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_data/tile/tile_constants.h"
#include "qtk/lock.h"

namespace veld {

// Frees a value's bytes (null: free()).
using BlobFreeFn = void (*)(void* data, int32_t size);

// How a value's bytes are let go.
struct BlobReleaseRecord {
  int32_t size = 0;
  void* data = nullptr;
  int32_t tag = 0;
  BlobFreeFn freeFn = nullptr;
};

struct MemCacheKey {
  uint64_t key = 0;
  uint64_t subKey = 0;
  int32_t dataType = 0;

  MemCacheKey() = default;
  MemCacheKey(uint64_t k, uint64_t sub, int32_t type) : key(k), subKey(sub), dataType(type) {}
  // Block-cache form: {low 32 bits, high 32 bits, pool}.
  static MemCacheKey fromHalves(uint32_t low, uint32_t high, int32_t pool) {
    return MemCacheKey((static_cast<uint64_t>(high) << 32) | low, 0, pool);
  }
  uint32_t low() const { return static_cast<uint32_t>(key); }
  uint32_t high() const { return static_cast<uint32_t>(key >> 32); }
  int32_t pool() const { return dataType; }
};

// A cached value; size -1 means none. info1, info2 and flag are carried for
// the caller.
struct MemCacheValue {
  BlobReleaseRecord record;
  int64_t size = kMemCacheNoValue;
  int64_t info1 = 0;
  int64_t info2 = 0;
  uint8_t flag = 0;

  bool valid() const { return size != kMemCacheNoValue; }
  void* data() const { return record.data; }
  // Block-cache form: {data pointer, size}.
  static MemCacheValue block(void* data, int64_t size) {
    MemCacheValue v;
    v.record.data = data;
    v.record.size = static_cast<int32_t>(size);
    v.size = size;
    return v;
  }
};
using DataMemBlock = MemCacheValue;

class IMemCacheReleaser {
 public:
  virtual ~IMemCacheReleaser() = default;
  // Called once for every valid value that leaves the cache.
  virtual void releaseItem(const MemCacheKey& key, const MemCacheValue& value) = 0;
};

// The block cache's listener: told of every block the cache drops; frees its
// bytes.
class IDataMemCacheListener : public IMemCacheReleaser {
 public:
  virtual void onDiscard(const MemCacheKey& key, const DataMemBlock& block) = 0;
  void releaseItem(const MemCacheKey& key, const MemCacheValue& value) final { onDiscard(key, value); }
};

// Drops the value's reference in the blob buffer registry; when none is left
// (or the registry did not know the bytes) frees them with the record's
// freeFn, else free().
void releaseMemCacheValue(const MemCacheValue& value);

// One key of a data type and its values in insertion order.
struct MemCacheBucket {
  uint64_t key = 0;
  int32_t level = -1;  // the key decoded as a tile; -1 when it does not decode
  int32_t x = -1;
  int32_t y = -1;
  uint64_t lastAccessMs = 0;
  std::vector<std::pair<uint64_t, MemCacheValue>> entries;
};

class MemTileCache {
 public:
  using Clock = std::function<uint64_t()>;

  MemTileCache();
  // Every value still held goes through the releaser.
  virtual ~MemTileCache();
  MemTileCache(const MemTileCache&) = delete;
  MemTileCache& operator=(const MemTileCache&) = delete;

  // Larger = evicted sooner. The distance factor (squared tile distance to
  // the centre at the bucket's level, 1 inside the level's protected radius
  // or without a centre) times 1 + age / 5 minutes.
  virtual double priority(const MemCacheBucket& bucket, uint64_t ageMs) const;
  // Passes a valid value to the releaser.
  virtual void release(const MemCacheKey& key, const MemCacheValue& value);

  // --- settings (per data type unless said otherwise)
  void setReleaser(IMemCacheReleaser* releaser);
  // Wall-clock milliseconds; the default reads the system clock. Set before
  // the cache is shared.
  void setClock(Clock clock);
  bool setMaxBytes(int32_t dataType, int32_t bytes);    // bytes >= 0
  bool setDiscardRatio(int32_t dataType, float ratio);  // 0 < ratio <= 1
  bool setMaxCount(int32_t dataType, int32_t count);    // count >= 0; 0 = by bytes
  // Protected radius of level i = sizes[i] / 2 tiles; at most 30 levels, the
  // rest is ignored.
  bool setLevelRadius(const int32_t* sizes, int32_t count);
  bool setCenterTile(int32_t tileId);

  // --- values
  // Stores the value; a valid value it replaces is released at once (so a
  // put of bytes the cache already holds must bring its own holder
  // reference, as putBlobToMemCache does). With `shrinkAfter` the data type
  // is then shrunk. False for an invalid value.
  bool put(const MemCacheKey& key, const MemCacheValue& value, bool shrinkAfter);
  bool put(const MemCacheKey& key, const BlobReleaseRecord& record, int64_t size, bool shrinkAfter);
  // A copy of the value (size -1 when absent); marks the key used.
  MemCacheValue get(const MemCacheKey& key);
  // Copies of every value of the key, in insertion order.
  std::vector<std::pair<uint64_t, MemCacheValue>> getAll(uint64_t key, int32_t dataType);
  // Drops the whole key (all sub-keys); true when it was there.
  bool remove(const MemCacheKey& key);
  bool removeKey(int32_t dataType, uint64_t key);
  // Drops every key of the data type.
  void clearDataType(int32_t dataType);
  // Drops, in every data type, each key whose first value has its flag set.
  void purgeFlagged();
  // Keys held when a key count is set, else bytes held.
  uint32_t currentFill(int32_t dataType);
  // Whether the value fits under the limit: bytes + size <= max bytes, or,
  // with a key count set, keys + 1 <= max count.
  bool hasRoomFor(const MemCacheKey& key, const MemCacheValue& value);
  uint32_t keyCount(int32_t dataType);

  void lock() { lock_.Lock(); }
  void unlock() { lock_.Unlock(); }

  // --- the same operations under the block cache's names
  void setListener(IDataMemCacheListener* listener) { setReleaser(listener); }
  bool setCapacity(int32_t pool, int32_t bytes) { return setMaxBytes(pool, bytes); }
  bool hasRoom(int32_t pool, int64_t size) {
    return hasRoomFor(MemCacheKey(0, 0, pool), DataMemBlock::block(nullptr, size));
  }
  bool clearPool(int32_t pool) {
    clearDataType(pool);
    return true;
  }
  int64_t usedBytes(int32_t pool);

 private:
  struct TypeCache;
  using Dropped = std::vector<std::pair<MemCacheKey, MemCacheValue>>;

  TypeCache* typeCache(int32_t dataType, bool create);
  void shrink(TypeCache& cache);
  void releaseAll(const Dropped& dropped);
  uint64_t nowMs() const;
  void decodeKey(MemCacheBucket& bucket) const;
  static void dropBucket(TypeCache& cache, uint64_t key, Dropped& dropped);

  qtk::Mutex lock_;
  std::atomic<int32_t> levelRadius2_[kMemCacheLevelCount];
  std::atomic<int32_t> centerTile_{0};
  std::shared_mutex typeLock_;
  std::unordered_map<int32_t, std::unique_ptr<TypeCache>> typeCaches_;
  // Type caches of data types 0..127 without the table lock (type caches
  // live as long as the cache).
  static constexpr int32_t kFastTypes = 128;
  std::atomic<TypeCache*> fastTypes_[kFastTypes];
  std::atomic<IMemCacheReleaser*> releaser_{nullptr};
  Clock clock_;
};

// The handler that the manager keeps per numbered cache, and the block cache
// of the lmkv store: the same class.
using MemCacheHandler = MemTileCache;
using DataMemCache = MemTileCache;

}  // namespace veld
