/*
 * Holds each value as its own byte copy in a hash map, next to a list of keys with the latest put
 * at the front. Map and list must hold the same keys, and used_ must equal the sum of the stored
 * sizes, so each change touches all three. A get leaves the order alone, so age counts from the
 * last put. No lock is taken here, so callers must serialise their calls.
 */
#include "map_data/lmkv/store_mem_cache.h"

#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_data/lmkv/lmkv_buffer.h"

namespace lmkv {
namespace {

// Placeholder: a least-recently-put byte-bounded map of copies, standing in
// for the data layer's shared memory block cache until the store is wired to
// it; it keeps the contract above (copy in, copy out, trim, room check).
class LocalMemCache : public StoreMemCache {
 public:
  LocalMemCache(int64_t capacity, StoreMemCacheListener* listener)
      : capacity_(capacity > 0 ? static_cast<uint64_t>(capacity) : 0), listener_(listener) {
    values_.max_load_factor(1.0f);
  }

  bool put(int64_t key, const uint8_t* data, uint64_t size, bool trim) override {
    // A value within the capacity lets the trim loop below end before it reaches the new key.
    if (data == nullptr || size == 0 || size > capacity_) return false;
    auto it = values_.find(key);
    const uint64_t replaced = it != values_.end() ? it->second.bytes.size() : 0;
    // The size being replaced is credited first. With capacity 10 and key 1 holding 6 bytes, 8 new
    // bytes fit under key 1 (6 - 6 + 8 = 8) but not under key 2 (14). A refusal here leaves the
    // old value in place.
    if (!trim && used_ - replaced + size > capacity_) return false;
    if (it != values_.end()) {
      used_ -= replaced;
      order_.erase(it->second.position);
      values_.erase(it);
    }
    order_.push_front(key);
    Item item;
    item.bytes.assign(data, data + size);
    item.position = order_.begin();
    values_.emplace(key, std::move(item));
    used_ += size;
    while (used_ > capacity_ && !order_.empty()) {
      const int64_t oldest = order_.back();
      dropOne(oldest);
      if (listener_ != nullptr) listener_->onDiscard(oldest);
    }
    return true;
  }

  bool get(int64_t key, Buffer& out) override {
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    return out.assign(it->second.bytes.data(), it->second.bytes.size(), false);
  }

  // Unlike a trim or clear, this does not call the listener.
  void remove(int64_t key) override {
    if (values_.count(key) != 0) dropOne(key);
  }

  void clear() override {
    while (!order_.empty()) {
      const int64_t key = order_.back();
      dropOne(key);
      if (listener_ != nullptr) listener_->onDiscard(key);
    }
  }

  uint64_t usedBytes() const override { return used_; }

 private:
  struct Item {
    std::vector<uint8_t> bytes;
    // List iterators survive changes to other elements, so this one erases the key without a
    // search.
    std::list<int64_t>::iterator position;
  };

  // The key must be present, as the lookup result is used unchecked.
  void dropOne(int64_t key) {
    auto it = values_.find(key);
    used_ -= it->second.bytes.size();
    order_.erase(it->second.position);
    values_.erase(it);
  }

  uint64_t capacity_;
  StoreMemCacheListener* listener_;
  uint64_t used_ = 0;
  std::list<int64_t> order_;
  std::unordered_map<int64_t, Item> values_;
};

}  // namespace

std::unique_ptr<StoreMemCache> makeStoreMemCache(int64_t capacity, StoreMemCacheListener* listener) {
  return std::make_unique<LocalMemCache>(capacity, listener);
}

}  // namespace lmkv
