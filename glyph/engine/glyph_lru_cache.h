// The least-recently-used cache of the glyph caches: counted values by
// integer key, most recently used first, bounded by its capacity. It has no
// lock of its own: the glyph cache's mutex guards it.
//
// Storage: the entries live in one array, linked most recent first by
// index; a hash index of open addressing (linear probing, at most half
// full, each slot holding a key and its entry) finds an entry by its key. Entries are appended until the cache is
// full and reused from the least recent one afterwards, so a warm cache
// allocates nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "glyph/text/glyph_log.h"
#include "render/base/ref_counted.h"

namespace glyph {

template <class K, class V>
class LRUCache {
  static_assert(std::is_integral<K>::value, "keys are integers");

 public:
  explicit LRUCache(int32_t capacity) : capacity_(capacity) {}
  virtual ~LRUCache() = default;
  LRUCache(const LRUCache&) = delete;
  LRUCache& operator=(const LRUCache&) = delete;

  // Replaces the value of a present key and makes it the most recent;
  // otherwise evicts the least recent entry when full and inserts at the
  // front. True.
  bool put(K key, const vitrel::SmartPtr<V>& value) {
    const int32_t found = indexOf(key);
    if (found != kNone) {
      entries_[static_cast<size_t>(found)].value = value;
      moveToFront(found);
      return true;
    }
    int32_t entry;
    if (size_ >= capacity_ && size_ > 0) {
      // The least recent entry makes room and takes the new key.
      entry = tail_;
      unlink(entry);
      unindex(entries_[static_cast<size_t>(entry)].key);
      --size_;
    } else {
      GLYPH_LOGV(kGlyphLogTagRender, "[this=%p]cache(%p),size(%d)", static_cast<void*>(this), static_cast<void*>(this),
                 size_);
      entry = static_cast<int32_t>(entries_.size());
      entries_.emplace_back();
    }
    Entry& e = entries_[static_cast<size_t>(entry)];
    e.key = key;
    e.value = value;
    index(key, entry);  // before the entry joins the list a growing index walks
    linkFront(entry);
    ++size_;
    return true;
  }

  // The value of `key` (made the most recent), or null.
  vitrel::SmartPtr<V> get(K key) {
    V* value = find(key);
    return value != nullptr ? vitrel::SmartPtr<V>(value) : vitrel::SmartPtr<V>();
  }

  // As get, without taking a reference: the value stays valid while the
  // cache keeps it (the caller holds the cache's lock and changes nothing).
  V* find(K key) {
    const int32_t found = indexOf(key);
    if (found == kNone) return nullptr;
    moveToFront(found);
    return entries_[static_cast<size_t>(found)].value.Get();
  }

  void clear() {
    entries_.clear();
    slots_.clear();
    head_ = kNone;
    tail_ = kNone;
    size_ = 0;
  }

  int32_t size() const { return size_; }
  int32_t capacity() const { return capacity_; }

 private:
  static constexpr int32_t kNone = -1;
  // The index holds at least this many slots, a power of two.
  static constexpr size_t kMinSlots = 16;

  struct Entry {
    K key{};
    vitrel::SmartPtr<V> value;
    int32_t previous = kNone;  // more recent
    int32_t next = kNone;      // less recent
  };
  struct Slot {
    K key{};
    int32_t entry = kNone;  // kNone: free
  };

  size_t home(K key) const {
    const uint64_t h = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
  }

  int32_t indexOf(K key) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(key);; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.entry == kNone || slot.key == key) return slot.entry;
    }
  }

  void index(K key, int32_t entry) {
    if (slots_.size() < kMinSlots || static_cast<size_t>(size_ + 1) * 2 > slots_.size()) grow();
    place(key, entry);
  }

  void place(K key, int32_t entry) {
    const size_t mask = slots_.size() - 1;
    size_t i = home(key);
    while (slots_[i].entry != kNone) i = (i + 1) & mask;
    slots_[i].key = key;
    slots_[i].entry = entry;
  }

  // Removes the key from the index, moving later slots of its probe run
  // back so that no run has a hole.
  void unindex(K key) {
    const size_t mask = slots_.size() - 1;
    size_t hole = home(key);
    while (slots_[hole].key != key || slots_[hole].entry == kNone) hole = (hole + 1) & mask;
    slots_[hole].entry = kNone;
    for (size_t i = (hole + 1) & mask; slots_[i].entry != kNone; i = (i + 1) & mask) {
      const size_t wanted = home(slots_[i].key);
      // The slot moves into the hole unless its home lies after the hole
      // (cyclically, up to i): before its home a search would not find it.
      if (((i - wanted) & mask) >= ((i - hole) & mask)) {
        slots_[hole] = slots_[i];
        slots_[i].entry = kNone;
        hole = i;
      }
    }
  }

  void grow() {
    size_t slots = slots_.empty() ? kMinSlots : slots_.size() * 2;
    while (static_cast<size_t>(size_ + 1) * 2 > slots) slots *= 2;
    slots_.assign(slots, Slot());
    for (int32_t entry = head_; entry != kNone; entry = entries_[static_cast<size_t>(entry)].next) {
      place(entries_[static_cast<size_t>(entry)].key, entry);
    }
  }

  void unlink(int32_t entry) {
    Entry& e = entries_[static_cast<size_t>(entry)];
    if (e.previous != kNone) {
      entries_[static_cast<size_t>(e.previous)].next = e.next;
    } else {
      head_ = e.next;
    }
    if (e.next != kNone) {
      entries_[static_cast<size_t>(e.next)].previous = e.previous;
    } else {
      tail_ = e.previous;
    }
    e.previous = kNone;
    e.next = kNone;
  }

  void linkFront(int32_t entry) {
    Entry& e = entries_[static_cast<size_t>(entry)];
    e.previous = kNone;
    e.next = head_;
    if (head_ != kNone) entries_[static_cast<size_t>(head_)].previous = entry;
    head_ = entry;
    if (tail_ == kNone) tail_ = entry;
  }

  void moveToFront(int32_t entry) {
    if (entry == head_) return;
    unlink(entry);
    linkFront(entry);
  }

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  int32_t head_ = kNone;  // most recent
  int32_t tail_ = kNone;  // least recent
  int32_t size_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace glyph
