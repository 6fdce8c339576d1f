// The lock-free multi-producer queue through which card requests cross
// threads: card animation requests posted by any thread and card layout
// results handed back by card builds, both taken out by the label's logic
// thread. A linked queue over a dummy node for many producers and one
// consumer, with a lock-free free list of nodes, so that steady traffic
// allocates nothing.
//
// A producer takes the tail with one atomic exchange and then links the
// node it replaced to its own: posting never retries, however many
// producers post at once (a compare-and-swap loop on the tail made them
// take turns at the same cache line). The one consumer follows the links
// from the dummy node without any read-modify-write; a node whose producer
// has taken the tail but not linked it yet is not seen until it is linked.
//
// Links are 64-bit words holding a node address and a 16-bit modification
// counter. The free list, which producers pop concurrently, replaces its
// top with the old counter plus one, which defeats the reuse (ABA) of
// recycled nodes; the consumer's head advances its counter the same way.
// Nodes are aligned to 256 bytes: the counter's low byte lives in the
// address's low 8 bits and its high byte in bits 48-55, so the top byte
// (the platform's pointer tag) stays with the address.
//
// Threads: any number of producers Enqueue concurrently; one consumer (the
// logic thread) Dequeues and asks IsEmpty. Init and Destroy run while no
// other thread uses the queue. Records are copied into a node on Enqueue
// and moved out of it on Dequeue. A bounded free list (capacity 1 or more)
// frees surplus nodes, which a producer racing on the free list may still
// read: concurrent producers need the unbounded free list (capacity below
// 1), which the label queues use.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <thread>
#include <utility>

#include "render/base/log.h"

namespace veld {

// Exponential back-off after a lost compare-and-swap: under contention a
// thread that retries at once only makes the line bounce between the cores;
// waiting a little (doubling up to a bound, then yielding) lets the winner
// finish its update.
class LabelCardQueueBackoff {
 public:
  static constexpr uint32_t kMaxSpins = 1024;

  void Pause() {
    if (spins_ > kMaxSpins) {
      std::this_thread::yield();
      return;
    }
    for (uint32_t i = 0; i < spins_; ++i) CpuRelax();
    spins_ *= 2;
  }

 private:
  static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
  }

  uint32_t spins_ = 1;
};

template <class T>
class LabelCardRequestQueue {
 public:
  struct Node {
    std::atomic<uint64_t> next;
    T record;
  };

  static constexpr uint64_t kAddressMask = 0xff00ffffffffff00ull;
  static constexpr size_t kNodeAlignment = 256;
  static constexpr uint32_t kCounterMask = 0xFFFF;

  LabelCardRequestQueue() = default;
  ~LabelCardRequestQueue() {
    if (initialized_) Destroy();
  }
  LabelCardRequestQueue(const LabelCardRequestQueue&) = delete;
  LabelCardRequestQueue& operator=(const LabelCardRequestQueue&) = delete;

  // The link word of `node` with `counter` (16 bits).
  static uint64_t MakeLink(const Node* node, uint32_t counter) {
    const uint64_t address = reinterpret_cast<uintptr_t>(node);
    return (address & kAddressMask) | (static_cast<uint64_t>((counter >> 8) & 0xFF) << 48) | (counter & 0xFF);
  }
  static Node* AddressOf(uint64_t link) { return reinterpret_cast<Node*>(static_cast<uintptr_t>(link & kAddressMask)); }
  static uint32_t CounterOf(uint64_t link) { return static_cast<uint32_t>(((link >> 48) & 0xFF) << 8 | (link & 0xFF)); }

  // Pushes `preallocate` nodes onto the free list (kept at most `capacity`
  // when it is 1 or more) and installs a dummy node.
  void Init(int32_t preallocate, int32_t capacity) {
    head_.store(0);
    tail_.store(0);
    freeTop_.store(0);
    freeCount_.store(0);
    capacity_ = capacity;
    for (int32_t i = 0; i < preallocate; ++i) PushFree(AllocateNode());
    Node* dummy = PopFree();
    dummy->next.store(0);
    dummy->record = T();
    head_.store(MakeLink(dummy, 0));
    tail_.store(MakeLink(dummy, 0));
    initialized_ = true;
  }

  // False only when no node could be obtained (allocation failures end the
  // process, so in practice always true).
  bool Enqueue(const T& request) {
    Node* node = PopFree();
    node->next.store(MakeLink(nullptr, CounterOf(node->next.load(std::memory_order_relaxed)) + 1),
                     std::memory_order_relaxed);
    node->record = request;
    // The node becomes the tail at once; its predecessor is linked to it
    // next (the consumer stops at the predecessor until then). Only this
    // producer writes the predecessor's link now: the consumer recycles a
    // node only after following its link.
    Node* last = AddressOf(tail_.exchange(MakeLink(node, 0), std::memory_order_acq_rel));
    last->next.store(MakeLink(node, CounterOf(last->next.load(std::memory_order_relaxed)) + 1),
                     std::memory_order_release);
    return true;
  }

  // Moves the oldest linked request into `out`; false when there is none.
  bool Dequeue(T& out) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    Node* first = AddressOf(head);
    Node* next = AddressOf(first->next.load(std::memory_order_acquire));
    if (next == nullptr) return false;
    // `next` becomes the dummy; its record is left empty.
    out = std::move(next->record);
    next->record = T();
    head_.store(MakeLink(next, CounterOf(head) + 1), std::memory_order_release);
    PushFree(first);
    return true;
  }

  // False while a request is queued, linked or not yet.
  bool IsEmpty() const { return AddressOf(head_.load()) == AddressOf(tail_.load()); }

  // Drops every queued request, returns the dummy to the free list and
  // frees every node of the free list.
  void Destroy() {
    if (!initialized_) return;
    T dropped;
    while (Dequeue(dropped)) {
    }
    PushFree(AddressOf(head_.load()));
    head_.store(0);
    tail_.store(0);
    capacity_ = -1;
    for (Node* node = AddressOf(freeTop_.load()); node != nullptr;) {
      Node* next = AddressOf(node->next.load());
      FreeNode(node);
      node = next;
    }
    freeTop_.store(0);
    freeCount_.store(0);
    initialized_ = false;
  }

  int32_t FreeCount() const { return freeCount_.load(); }
  // The head link word (address and counter), for diagnostics.
  uint64_t HeadLink() const { return head_.load(); }

 private:
  static size_t NodeBytes() { return (sizeof(Node) + kNodeAlignment - 1) / kNodeAlignment * kNodeAlignment; }

  static Node* AllocateNode() {
    void* memory = aligned_alloc(kNodeAlignment, NodeBytes());
    if (memory == nullptr) VITREL_FATAL("core", "card request node: out of memory");
    Node* node = ::new (memory) Node{{0}, T()};
    if (AddressOf(reinterpret_cast<uintptr_t>(node)) != node) {
      VITREL_FATAL("core", "card request node %p uses the counter bits", static_cast<void*>(node));
    }
    return node;
  }

  static void FreeNode(Node* node) {
    node->~Node();
    free(node);
  }

  // A node from the free list, or a new one.
  Node* PopFree() {
    LabelCardQueueBackoff backoff;
    while (true) {
      uint64_t top = freeTop_.load();
      Node* node = AddressOf(top);
      if (node == nullptr) return AllocateNode();
      const uint64_t next = node->next.load();
      if (freeTop_.compare_exchange_strong(top, MakeLink(AddressOf(next), CounterOf(top) + 1))) {
        freeCount_.fetch_sub(1);
        return node;
      }
      backoff.Pause();
    }
  }

  void PushFree(Node* node) {
    if (capacity_ >= 1 && freeCount_.load() >= capacity_) {
      FreeNode(node);
      return;
    }
    LabelCardQueueBackoff backoff;
    while (true) {
      uint64_t top = freeTop_.load();
      node->next.store(MakeLink(AddressOf(top), CounterOf(node->next.load())));
      if (freeTop_.compare_exchange_strong(top, MakeLink(node, CounterOf(top)))) {
        freeCount_.fetch_add(1);
        return;
      }
      backoff.Pause();
    }
  }

  // The consumer's end, the producers' end and the free list each on a
  // cache line of their own: sharing one line made every post and every
  // take invalidate the other side's copy.
  static constexpr size_t kCacheLine = 64;
  alignas(kCacheLine) std::atomic<uint64_t> head_{0};
  alignas(kCacheLine) std::atomic<uint64_t> tail_{0};
  alignas(kCacheLine) std::atomic<uint64_t> freeTop_{0};
  std::atomic<int32_t> freeCount_{0};
  int32_t capacity_ = -1;
  bool initialized_ = false;
};

}  // namespace veld
