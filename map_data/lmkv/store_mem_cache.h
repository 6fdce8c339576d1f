// The in-memory block cache of an lmkv store (stores made with the memory
// cache option): answers reads before the file and takes the values that the
// file cannot take. Values are copied in and copied out; the cache frees its
// copies itself and tells the store of every value it drops.
#pragma once

#include <stdint.h>

#include <memory>

namespace lmkv {

class Buffer;

class StoreMemCacheListener {
 public:
  virtual ~StoreMemCacheListener() = default;
  // A value left the cache because it was trimmed or the cache was cleared.
  virtual void onDiscard(int64_t key) = 0;
};

class StoreMemCache {
 public:
  virtual ~StoreMemCache() = default;
  // Copies the value in under `key`, replacing an earlier one. With `trim`
  // the oldest values are then dropped until the cache fits its capacity
  // (a value larger than the capacity is refused); without, the value is
  // refused unless there is room for it. False when refused.
  virtual bool put(int64_t key, const uint8_t* data, uint64_t size, bool trim) = 0;
  // Copies the value of `key` into `out`; false when absent.
  virtual bool get(int64_t key, Buffer& out) = 0;
  virtual void remove(int64_t key) = 0;
  // Drops every value (each reported to the listener).
  virtual void clear() = 0;
  virtual uint64_t usedBytes() const = 0;
};

// A cache of `capacity` bytes reporting to `listener` (not owned; may be
// null).
std::unique_ptr<StoreMemCache> makeStoreMemCache(int64_t capacity, StoreMemCacheListener* listener);

}  // namespace lmkv
