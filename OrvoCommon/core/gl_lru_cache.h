// A least-recently-used cache of shared values for the overlays' per-tile
// data: a lookup that finds its key makes it the most recent; an insertion
// replaces the value of a present key or adds a new one as the most recent,
// then drops the least recent entries while the count exceeds the limit.
//
// Threads: any; a mutex is held during every lookup and insertion (the
// caches of tile data are shared by the overlays of every map).
#pragma once

#include <stddef.h>

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Key, class Value>
class LruCache {
 public:
  using ValueRef = std::shared_ptr<Value>;

  // With an elasticity, the count may grow to limit + elasticity - 1; the
  // insertion that reaches limit + elasticity cuts it back to the limit.
  explicit LruCache(size_t limit, size_t elasticity = 0) : limit_(limit > 0 ? limit : 1), elasticity_(elasticity) {}

  // The value under `key` (made the most recent), or null.
  ValueRef Get(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }

  void Put(const Key& key, ValueRef value) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = index_.find(key);
    if (found != index_.end()) {
      found->second->second = std::move(value);
      order_.splice(order_.begin(), order_, found->second);
      return;
    }
    order_.emplace_front(key, std::move(value));
    index_[key] = order_.begin();
    if (order_.size() < limit_ + elasticity_) return;
    while (order_.size() > limit_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    index_.clear();
    order_.clear();
  }

  size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_.size();
  }
  // The values, most recent first; the order stays as it is.
  std::vector<ValueRef> Values() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ValueRef> values;
    values.reserve(order_.size());
    for (const Entry& entry : order_) values.push_back(entry.second);
    return values;
  }
  size_t Limit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
  }
  // A new limit (at least 1); a lower one cuts the cache back at the next
  // insertion that reaches it.
  void SetLimit(size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = limit > 0 ? limit : 1;
  }

 private:
  using Entry = std::pair<Key, ValueRef>;
  size_t limit_;
  const size_t elasticity_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<Key, typename std::list<Entry>::iterator> index_;
};
