// The keyed, locked cache of reference-counted engine objects behind the
// resource registries (effect bundles, map textures, GPU texture resources).
//
// Entries are keyed by a 64-bit id (hashed as itself) and kept on a
// most-recently-used list; a removed entry's node goes to a pool and is
// reused by the next insert, so a cache that evicts and refills steadily
// does not allocate nodes. Each entry holds one reference to its value. The
// erase callback is called with the value (as `V*`) of every entry that
// leaves the cache; it runs with the cache's lock held and must not call
// back into the same cache.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <utility>

#include "qtk/lock.h"
#include "render/base/engine_types.h"
#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"

namespace zrc {

template <class V>
class LRUCache {
 public:
  static constexpr size_t kDefaultCapacity = 65535;

  // With `locked` every operation runs under the cache's own mutex.
  explicit LRUCache(bool locked = true) : mutex_(locked ? std::make_unique<qtk::Mutex>() : nullptr) {
    index_.max_load_factor(1.0f);
  }
  ~LRUCache() { Clear(); }
  LRUCache(const LRUCache&) = delete;
  LRUCache& operator=(const LRUCache&) = delete;

  // A new reference to the value of `key` (null when absent); the entry
  // becomes the most recently used.
  vitrel::SmartPtr<V> Find(uint64_t key) {
    Guard guard(mutex_.get());
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    in_use_.PushFront(it->second);
    return it->second->value;
  }

  // False when `key` is present (the old value stays) or `value` is null.
  bool Insert(uint64_t key, V* value) {
    if (value == nullptr) return false;
    Guard guard(mutex_.get());
    if (index_.count(key) != 0) return false;
    Entry* node = static_cast<Entry*>(pool_.PopFront());
    if (node == nullptr) node = std::make_unique<Entry>().release();
    node->key = key;
    node->value = value;
    in_use_.PushFront(node);
    index_.emplace(key, node);
    return true;
  }

  // Removes the entry of `key`; false when absent.
  bool Erase(uint64_t key) {
    Guard guard(mutex_.get());
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    Entry* node = it->second;
    NotifyErase(node);
    index_.erase(it);
    Recycle(node);
    return true;
  }

  // Removes every entry whose value satisfies pred(value, args...), visiting
  // the entries from the least to the most recently used; removed nodes go
  // to the end of the pool in that order.
  template <class Pred, class... Args>
  void EraseIf(Pred pred, Args&&... args) {
    Guard guard(mutex_.get());
    for (vitrel::IntrusiveListNode* n = in_use_.Tail(); n != nullptr;) {
      Entry* node = static_cast<Entry*>(n);
      const bool remove = pred(node->value.Get(), args...);
      // The next (more recent) entry, read after the predicate ran.
      n = n->prev;
      if (remove) {
        NotifyErase(node);
        index_.erase(node->key);
        Recycle(node);
      }
    }
  }

  // EraseIf with a predicate of (value, argument) whose argument is read
  // from `argument` anew for every entry (0 when null).
  void removeEntriesIf(bool (*pred)(V*, uint32_t), const uint32_t* argument) {
    if (pred == nullptr) return;
    EraseIf([pred, argument](V* value) { return pred(value, argument != nullptr ? *argument : 0u); });
  }

  // Only while more entries than the capacity are held: removes the least
  // recently used entry whose value satisfies pred(value, args...). True
  // when one was removed.
  template <class Pred, class... Args>
  bool EraseOneIfOverCapacity(Pred pred, Args&&... args) {
    Guard guard(mutex_.get());
    if (static_cast<size_t>(in_use_.Count()) <= capacity_) return false;
    for (vitrel::IntrusiveListNode* n = in_use_.Tail(); n != nullptr; n = n->prev) {
      Entry* node = static_cast<Entry*>(n);
      if (!pred(node->value.Get(), args...)) continue;
      NotifyErase(node);
      index_.erase(node->key);
      Recycle(node);
      return true;
    }
    return false;
  }

  // Removes every entry (the callback sees each held value once) and frees
  // every node, the pooled ones included.
  void Clear() {
    Guard guard(mutex_.get());
    index_.clear();
    for (vitrel::IntrusiveList* list : {&in_use_, &pool_}) {
      while (vitrel::IntrusiveListNode* n = list->PopFront()) {
        std::unique_ptr<Entry> node(static_cast<Entry*>(n));
        if (node->value) NotifyErase(node.get());
      }
    }
  }

  void SetEraseCallback(const vitrel::StateObserver& observer) {
    Guard guard(mutex_.get());
    erase_callback_ = observer;
  }
  void SetCapacity(size_t capacity) {
    Guard guard(mutex_.get());
    capacity_ = capacity;
  }

  size_t Size() const {
    Guard guard(mutex_.get());
    return index_.size();
  }
  size_t PoolSize() const {
    Guard guard(mutex_.get());
    return static_cast<size_t>(pool_.Count());
  }
  // Hold the cache's (recursive) mutex across several operations of an
  // owner; nothing without one.
  void Lock() const {
    if (mutex_) mutex_->Lock();
  }
  void Unlock() const {
    if (mutex_) mutex_->Unlock();
  }

  // Keys from the least to the most recently used (for inspection).
  template <class Fn>
  void ForEachByAge(Fn fn) const {
    Guard guard(mutex_.get());
    for (vitrel::IntrusiveListNode* n = in_use_.Tail(); n != nullptr; n = n->prev) {
      const Entry* node = static_cast<const Entry*>(n);
      fn(node->key, node->value.Get());
    }
  }

 private:
  struct Entry : vitrel::IntrusiveListNode {
    virtual ~Entry() = default;
    vitrel::SmartPtr<V> value;
    uint64_t key = 0;
  };
  struct IdentityHash {
    size_t operator()(uint64_t key) const { return static_cast<size_t>(key); }
  };
  // Holds the optional mutex for a scope.
  class Guard {
   public:
    explicit Guard(qtk::Mutex* mutex) : mutex_(mutex) {
      if (mutex_) mutex_->Lock();
    }
    ~Guard() {
      if (mutex_) mutex_->Unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    qtk::Mutex* mutex_;
  };

  void NotifyErase(Entry* node) {
    if (erase_callback_.IsValid()) erase_callback_.Invoke(node->value.Get());
  }
  // Drops the value's reference and moves the (already unindexed) node to
  // the pool.
  void Recycle(Entry* node) {
    node->value.Reset();
    in_use_.Remove(node);
    pool_.PushBack(node);
  }

  std::unique_ptr<qtk::Mutex> mutex_;
  std::unordered_map<uint64_t, Entry*, IdentityHash> index_;
  vitrel::IntrusiveList in_use_;
  vitrel::IntrusiveList pool_;
  size_t capacity_ = kDefaultCapacity;
  vitrel::StateObserver erase_callback_;
};

}  // namespace zrc
