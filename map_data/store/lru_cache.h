// A weighted least-recently-used map under its own lock. Entries are kept in
// recency order (most recent first); a put that does not fit evicts from the
// least recent end until it does. Every value that leaves the cache or is
// replaced in it is handed to the listener first, under the cache's lock, so
// the listener must not call back into the same cache.
#pragma once

#include <stdint.h>

#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <utility>

#include "qtk/lock.h"

namespace fsdata {

// Capacity that a cache made with a capacity below 1 gets.
constexpr int32_t kLruCacheDefaultCapacity = 6;

template <typename K, typename V>
class LRUCacheListener {
 public:
  virtual ~LRUCacheListener() = default;
  // `value` leaves the cache (evicted, removed, cleared) or is replaced.
  virtual void valueDepreted(const K& key, const V& value) = 0;
};

namespace lru_detail {
// Values are "the same" by identity: shared pointers by the object they hold.
template <typename T>
bool sameValue(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  return a.get() == b.get();
}
template <typename T>
bool sameValue(const T& a, const T& b) {
  return a == b;
}
}  // namespace lru_detail

template <typename K, typename V>
class LRUCache {
 public:
  using Listener = LRUCacheListener<K, V>;

  explicit LRUCache(int32_t capacity, Listener* listener = nullptr)
      : capacity_(capacity < 1 ? kLruCacheDefaultCapacity : capacity), listener_(listener) {}
  // Clears the cache, telling the listener about every entry.
  ~LRUCache() { clear(); }
  LRUCache(const LRUCache&) = delete;
  LRUCache& operator=(const LRUCache&) = delete;

  // Inserts or replaces the key's value and makes it the most recent. A new
  // key evicts the least recent entries until its weight fits. False (and
  // nothing changes) for a weight below 1 or above the capacity.
  bool put(const K& key, const V& value, int32_t weight) {
    qtk::AutoLock guard(lock_);
    if (weight < 1 || weight > capacity_) return false;
    auto found = index_.find(key);
    if (found != index_.end()) {
      auto entry = found->second;
      entries_.splice(entries_.begin(), entries_, entry);
      if (!lru_detail::sameValue(entry->value, value) && listener_ != nullptr) {
        listener_->valueDepreted(key, entry->value);
      }
      used_ -= entry->weight;
      entry->value = value;
      entry->weight = weight;
      used_ += weight;
      return true;
    }
    while (!entries_.empty() && capacity_ < used_ + weight) {
      auto last = std::prev(entries_.end());
      index_.erase(last->key);
      used_ -= last->weight;
      if (listener_ != nullptr) listener_->valueDepreted(last->key, last->value);
      entries_.erase(last);
    }
    entries_.push_front(Entry{key, value, weight});
    index_[key] = entries_.begin();
    used_ += weight;
    return true;
  }

  // The key's value (made the most recent), or false when absent.
  bool get(const K& key, V* out) {
    qtk::AutoLock guard(lock_);
    auto found = index_.find(key);
    if (found == index_.end()) return false;
    entries_.splice(entries_.begin(), entries_, found->second);
    if (out != nullptr) *out = found->second->value;
    return true;
  }

  // Whether the key is present, without touching its recency.
  bool contains(const K& key) {
    qtk::AutoLock guard(lock_);
    return index_.count(key) != 0;
  }

  void remove(const K& key) {
    qtk::AutoLock guard(lock_);
    auto found = index_.find(key);
    if (found == index_.end()) return;
    auto entry = found->second;
    used_ -= entry->weight;
    index_.erase(found);
    if (listener_ != nullptr) listener_->valueDepreted(entry->key, entry->value);
    entries_.erase(entry);
  }

  // Empties the cache, telling the listener about every entry, most recent first.
  void clear() {
    qtk::AutoLock guard(lock_);
    index_.clear();
    std::list<Entry> gone;
    gone.swap(entries_);
    used_ = 0;
    if (listener_ != nullptr) {
      for (const Entry& entry : gone) listener_->valueDepreted(entry.key, entry.value);
    }
  }

  // Calls f with every key, most recent first.
  template <typename F>
  void forEachKey(F f) {
    qtk::AutoLock guard(lock_);
    for (const Entry& entry : entries_) f(entry.key);
  }

  int32_t usedWeight() {
    qtk::AutoLock guard(lock_);
    return used_;
  }
  int32_t capacity() {
    qtk::AutoLock guard(lock_);
    return capacity_;
  }
  // Takes effect at the next put; entries over a lowered capacity stay until then.
  void setCapacity(int32_t capacity) {
    qtk::AutoLock guard(lock_);
    capacity_ = capacity < 1 ? kLruCacheDefaultCapacity : capacity;
  }
  void setListener(Listener* listener) {
    qtk::AutoLock guard(lock_);
    listener_ = listener;
  }

 private:
  struct Entry {
    K key;
    V value;
    int32_t weight;
  };

  qtk::Mutex lock_;
  std::list<Entry> entries_;  // most recent first
  std::map<K, typename std::list<Entry>::iterator> index_;
  int32_t used_ = 0;
  int32_t capacity_;
  Listener* listener_;  // not owned
};

}  // namespace fsdata
