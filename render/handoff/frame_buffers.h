// Three-slot frame hand-off between a view's logic thread and its GL thread,
// and the lock-free list the hand-off containers share.
//
// FrameBuffers<Slot>: the producer (logic thread) fills the write slot and
// publishes it; the consumer (render thread) acquires the newest published
// slot as its render slot. Publish swaps write and ready, Acquire swaps ready
// and render; both are pointer swaps under a short lock, so in mode 0 neither
// thread waits for the other. When the producer is faster, a published batch
// that was never acquired comes back into the write slot at the next Publish
// (the producer drops it); when the consumer is faster, Acquire keeps the
// previous render slot.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <utility>

#include "qtk/lock.h"

namespace vitrel {

// ---------------------------------------------------------------------------
// Lock-free list

// A pooled list node.
template <class T>
struct LockFreeNode {
  std::atomic<LockFreeNode*> next{nullptr};
  T value{};
};

// Tagged head word: bits 48..55 hold an 8-bit change counter, all other bits
// the node address.
inline constexpr uint64_t kLockFreeCounterMask = 0x00FF000000000000ull;
inline constexpr uint64_t kLockFreeAddressMask = 0xFF00FFFFFFFFFFFFull;
inline constexpr uint64_t kLockFreeCounterOne = 0x0001000000000000ull;

inline uint64_t LockFreeTag(const void* node, uint64_t old_word, bool bump) {
  uint64_t counter = old_word & kLockFreeCounterMask;
  if (bump) counter = (counter + kLockFreeCounterOne) & kLockFreeCounterMask;
  return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) & kLockFreeAddressMask) | counter;
}
template <class Node>
inline Node* LockFreeAddress(uint64_t word) {
  return reinterpret_cast<Node*>(static_cast<uintptr_t>(word & kLockFreeAddressMask));
}
// Stops the process when a node address uses the counter bits.
void LockFreeCheckAddress(const void* node);

// Pool of free nodes of one list. Get may run on any thread; Put on any
// thread. The limit (-1 or 0: unlimited) caps the number of pooled nodes;
// a node returned to a full pool is freed.
template <class T>
class LockFreeNodePool {
 public:
  using Node = LockFreeNode<T>;
  explicit LockFreeNodePool(int32_t limit = -1) : limit_(limit) {}
  ~LockFreeNodePool() {
    Node* node = LockFreeAddress<Node>(head_.load());
    while (node) {
      Node* next = node->next.load(std::memory_order_relaxed);
      delete node;
      node = next;
    }
  }
  LockFreeNodePool(const LockFreeNodePool&) = delete;
  LockFreeNodePool& operator=(const LockFreeNodePool&) = delete;

  // A free node, else a newly allocated one.
  Node* Get() {
    uint64_t old_word = head_.load();
    for (;;) {
      Node* node = LockFreeAddress<Node>(old_word);
      if (!node) break;
      Node* next = node->next.load(std::memory_order_relaxed);
      if (head_.compare_exchange_weak(old_word, LockFreeTag(next, old_word, true))) {
        free_count_.fetch_sub(1);
        node->next.store(nullptr, std::memory_order_relaxed);
        return node;
      }
    }
    Node* node = new Node();
    LockFreeCheckAddress(node);
    return node;
  }

  void Put(Node* node) {
    if (!node) return;
    node->value = T{};
    if (limit_ > 0 && free_count_.load() >= limit_) {
      delete node;
      return;
    }
    uint64_t old_word = head_.load();
    do {
      node->next.store(LockFreeAddress<Node>(old_word), std::memory_order_relaxed);
    } while (!head_.compare_exchange_weak(old_word, LockFreeTag(node, old_word, false)));
    free_count_.fetch_add(1);
  }

  // Allocates `count` nodes into the pool up front (never more than the
  // limit), so that the first `count` values in flight take no allocation.
  void Reserve(int32_t count) {
    for (int32_t i = 0; i < count && (limit_ <= 0 || free_count_.load() < limit_); ++i) {
      Node* node = new Node();
      LockFreeCheckAddress(node);
      Put(node);
    }
  }

  int32_t FreeCount() const { return free_count_.load(); }

 private:
  std::atomic<int32_t> free_count_{0};
  int32_t limit_;
  std::atomic<uint64_t> head_{0};
};

// Stack of values with a tagged head. Push from any thread; Pop and TakeAll
// from one consumer at a time. Nodes come from and go back to the list's
// own pool (unlimited; `reserved` nodes allocated up front): once the pool
// holds as many nodes as values are ever in flight, Push allocates nothing.
// Values still listed when the list is destroyed are destroyed with it.
template <class T>
class LockFreeList {
 public:
  using Node = LockFreeNode<T>;
  explicit LockFreeList(int32_t reserved = 0) { pool_.Reserve(reserved); }
  ~LockFreeList() {
    Node* node = LockFreeAddress<Node>(head_.load());
    while (node) {
      Node* next = node->next.load(std::memory_order_relaxed);
      delete node;
      node = next;
    }
  }
  LockFreeList(const LockFreeList&) = delete;
  LockFreeList& operator=(const LockFreeList&) = delete;

  // Values move through the list: a list of owning pointers hands each
  // value's reference from Push to the visitor of TakeAll (or to Pop).
  void Push(T value) {
    Node* node = pool_.Get();
    node->value = std::move(value);
    uint64_t old_word = head_.load();
    do {
      node->next.store(LockFreeAddress<Node>(old_word), std::memory_order_relaxed);
    } while (!head_.compare_exchange_weak(old_word, LockFreeTag(node, old_word, false)));
  }

  // Newest value first; false when empty.
  bool Pop(T* out) {
    uint64_t old_word = head_.load();
    for (;;) {
      Node* node = LockFreeAddress<Node>(old_word);
      if (!node) return false;
      Node* next = node->next.load(std::memory_order_relaxed);
      if (head_.compare_exchange_weak(old_word, LockFreeTag(next, old_word, true))) {
        if (out) *out = std::move(node->value);
        pool_.Put(node);
        return true;
      }
    }
  }

  // Takes the whole list and visits its values oldest first; returns the
  // number visited. Nodes go back to the pool before each visit, so a
  // visitor may push onto this list again.
  template <class Visit>
  int32_t TakeAll(Visit&& visit) {
    uint64_t old_word = head_.load();
    while (!head_.compare_exchange_weak(old_word, LockFreeTag(nullptr, old_word, true))) {
    }
    Node* node = LockFreeAddress<Node>(old_word);
    Node* reversed = nullptr;
    while (node) {
      Node* next = node->next.load(std::memory_order_relaxed);
      node->next.store(reversed, std::memory_order_relaxed);
      reversed = node;
      node = next;
    }
    int32_t count = 0;
    while (reversed) {
      Node* next = reversed->next.load(std::memory_order_relaxed);
      T value = std::move(reversed->value);
      pool_.Put(reversed);
      visit(std::move(value));
      ++count;
      reversed = next;
    }
    return count;
  }

  bool Empty() const { return LockFreeAddress<Node>(head_.load()) == nullptr; }
  const LockFreeNodePool<T>& Pool() const { return pool_; }

 private:
  std::atomic<uint64_t> head_{0};
  LockFreeNodePool<T> pool_;
};

// ---------------------------------------------------------------------------
// Frame buffers

// Modes of FrameBuffers.
inline constexpr int16_t kFrameBuffersLocked = 0;    // locked, nobody waits
inline constexpr int16_t kFrameBuffersWaiting = 1;   // the publisher waits for the consumer
inline constexpr int16_t kFrameBuffersUnlocked = 2;  // single thread, no lock
// Flag values.
inline constexpr int16_t kFrameReady = 1;
inline constexpr int16_t kFrameIdle = 4368;  // 0x1110

template <class Slot>
class FrameBuffers {
 public:
  explicit FrameBuffers(int16_t mode = kFrameBuffersLocked)
      : lock_(mode == kFrameBuffersUnlocked ? nullptr : new qtk::Mutex()),
        write_(&slots_[0]),
        ready_(&slots_[1]),
        render_(&slots_[2]),
        mode_(mode) {}
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;

  // Producer: the filled write slot becomes the ready slot; the ready slot
  // (a batch never acquired, or the one the consumer gave back) becomes the
  // write slot. In mode 1 a publisher that finds an unacquired batch waits
  // once for the consumer.
  void Publish() {
    Lock();
    if (mode_ == kFrameBuffersWaiting && flag_ == kFrameReady) lock_->Wait();
    std::swap(write_, ready_);
    flag_ = kFrameReady;
    Unlock();
  }

  // Consumer: takes the newest published batch as the render slot; without
  // a new batch the render slot keeps its contents. True when a new batch
  // was taken.
  bool Acquire() {
    Lock();
    bool fresh = flag_ == kFrameReady;
    if (fresh) {
      std::swap(ready_, render_);
      flag_ = kFrameIdle;
      if (mode_ == kFrameBuffersWaiting) lock_->Signal();
    }
    Unlock();
    return fresh;
  }

  // Producer: hands the ready slot to `take` under the lock (the consumer
  // never touches that slot outside it), before the next Publish. It holds
  // a batch the consumer never acquired, or what the consumer gave back
  // when it acquired the last one; a producer that must not lose queued
  // work moves it into the write slot, so that Publish hands it out again
  // with the new batch.
  template <class Take>
  void TakeBackReady(Take&& take) {
    Lock();
    take(*ready_);
    Unlock();
  }

  // Producer side only.
  Slot& Write() { return *write_; }
  // Consumer side only.
  Slot& Render() { return *render_; }
  // All three slots, for destruction (no thread may use the buffers then).
  Slot& SlotAt(int index) { return slots_[index]; }

  int16_t GetMode() const { return mode_; }
  int16_t GetFlag() {
    Lock();
    int16_t flag = flag_;
    Unlock();
    return flag;
  }

 private:
  void Lock() {
    if (lock_) lock_->Lock();
  }
  void Unlock() {
    if (lock_) lock_->Unlock();
  }

  std::unique_ptr<qtk::Mutex> lock_;
  Slot slots_[3];
  Slot* write_;
  Slot* ready_;
  Slot* render_;
  int16_t mode_;
  int16_t flag_ = kFrameIdle;
};

}  // namespace vitrel
