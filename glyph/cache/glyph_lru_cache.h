// A least-recently-used cache of counted glyph entries by 64-bit key, used
// for both the metrics and the bitmaps of the glyph databases. Every
// operation holds the cache's own lock; values leave through counted
// references, so an entry evicted while a caller holds it stays alive.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <unordered_map>
#include <utility>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace maco {

// `Entry` is a vitrel::RefCounted; EvictOlderThan needs its `createdSec`.
template <class Entry>
class GlyphLruCache {
 public:
  explicit GlyphLruCache(uint32_t capacity) : capacity_(capacity) { index_.max_load_factor(1.0f); }
  GlyphLruCache(const GlyphLruCache&) = delete;
  GlyphLruCache& operator=(const GlyphLruCache&) = delete;

  // The value of `key` with a reference of the caller's (null when absent);
  // its node becomes the most recently used.
  vitrel::SmartPtr<Entry> Find(uint64_t key) {
    qtk::AutoLock guard(&mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    recency_.splice(recency_.begin(), recency_, found->second);
    return found->second->value;
  }

  // Adds `value` at the front when `key` is absent and answers true; an
  // existing entry stays untouched and the answer is false.
  bool Insert(uint64_t key, Entry* value) {
    qtk::AutoLock guard(&mutex_);
    if (index_.count(key) != 0) return false;
    if (pool_.empty()) {
      recency_.emplace_front();
    } else {
      recency_.splice(recency_.begin(), pool_, pool_.begin());
    }
    recency_.front().key = key;
    recency_.front().value = value;
    index_.emplace(key, recency_.begin());
    return true;
  }

  // Evicts the least recently used node when there are more than the
  // capacity.
  void Trim() {
    qtk::AutoLock guard(&mutex_);
    if (recency_.size() > capacity_) EvictLocked(std::prev(recency_.end()));
  }

  // Evicts, from the back, every value created more than `ageSec` seconds
  // before `nowSec`.
  void EvictOlderThan(int64_t ageSec, int64_t nowSec) {
    qtk::AutoLock guard(&mutex_);
    for (auto it = recency_.end(); it != recency_.begin();) {
      --it;
      if (nowSec - it->value->createdSec > ageSec) it = EvictLocked(it);
    }
  }

  // Visits every value in hash-map order, under the cache's lock.
  template <class Visit>
  void ForEach(Visit visit) {
    qtk::AutoLock guard(&mutex_);
    for (auto& entry : index_) visit(entry.second->value.Get());
  }

  // Drops every value and frees every node, spare ones included.
  void Clear() {
    qtk::AutoLock guard(&mutex_);
    index_.clear();
    recency_.clear();
    pool_.clear();
  }

  size_t Size() {
    qtk::AutoLock guard(&mutex_);
    return recency_.size();
  }

 private:
  struct Node {
    uint64_t key = 0;
    vitrel::SmartPtr<Entry> value;
  };
  using NodeIterator = typename std::list<Node>::iterator;

  // Drops the node's value and moves the node to the spare pool; answers
  // the node that followed it.
  NodeIterator EvictLocked(NodeIterator node) {
    NodeIterator next = std::next(node);
    index_.erase(node->key);
    node->value = nullptr;
    pool_.splice(pool_.begin(), recency_, node);
    return next;
  }

  std::unordered_map<uint64_t, NodeIterator> index_;
  std::list<Node> recency_;  // most recently used first
  std::list<Node> pool_;     // spare nodes
  qtk::Mutex mutex_;
  uint32_t capacity_;
};

}  // namespace maco
