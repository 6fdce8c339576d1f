// The least-recently-used cache of the glyph caches: counted values by
// 32-bit key, most recently used first, bounded by its capacity. It has no
// lock of its own: the glyph cache's mutex guards it.
#pragma once

#include <stdint.h>

#include <list>
#include <map>
#include <utility>

#include "glyph/text/glyph_log.h"
#include "render/base/ref_counted.h"

namespace glyph {

template <class K, class V>
class LRUCache {
 public:
  explicit LRUCache(int32_t capacity) : capacity_(capacity) {}
  virtual ~LRUCache() = default;
  LRUCache(const LRUCache&) = delete;
  LRUCache& operator=(const LRUCache&) = delete;

  // Replaces the value of a present key and makes it the most recent;
  // otherwise evicts the least recent entry when full and inserts at the
  // front. True.
  bool put(K key, const vitrel::SmartPtr<V>& value) {
    auto found = index_.find(key);
    if (found != index_.end()) {
      found->second->second = value;
      entries_.splice(entries_.begin(), entries_, found->second);
      return true;
    }
    if (size_ >= capacity_ && !entries_.empty()) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
      --size_;
    } else {
      GLYPH_LOGV(kGlyphLogTagRender, "[this=%p]cache(%p),size(%d)", static_cast<void*>(this), static_cast<void*>(this),
                 size_);
    }
    entries_.emplace_front(key, value);
    index_[key] = entries_.begin();
    ++size_;
    return true;
  }

  // The value of `key` (made the most recent), or null.
  vitrel::SmartPtr<V> get(K key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
  }

  void clear() {
    index_.clear();
    entries_.clear();
    size_ = 0;
  }

  int32_t size() const { return size_; }
  int32_t capacity() const { return capacity_; }

 private:
  using Entry = std::pair<K, vitrel::SmartPtr<V>>;
  std::map<K, typename std::list<Entry>::iterator> index_;
  std::list<Entry> entries_;  // most recently used first
  int32_t size_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace glyph
