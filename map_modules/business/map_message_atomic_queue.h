// The bounded lock-free FIFO through which gesture messages reach a map
// view's logic thread from any thread.
//
// A Michael-Scott queue over nodes that are recycled through a lock-free
// stack (the node pool) and freed only when the queue is destroyed. Every
// link is a 64-bit word: the node address in bits 0-47 and 56-63 and an 8-bit
// modification tag in bits 48-55 against reuse (ABA). The queue checks once
// that user-space addresses leave bits 48-55 clear, and stops the process
// with a log line when they do not.
//
// Rules: a message created no later than the remove time is refused and
// deleted; a full queue drops its oldest message to make room; nothing
// blocks. The number of queued messages never exceeds the limit: a producer
// reserves its slot before it links its node.
#pragma once

#include <stdint.h>

#include <atomic>

namespace veld {

class IMapView;
class IMapViewPosture;
class IMapMessage;

class MapMessageAtomicQueue {
 public:
  using LinkWord = uint64_t;

  // Bits of a link word.
  static constexpr LinkWord kAddressMask = 0xFF00FFFFFFFFFFFFull;
  static constexpr LinkWord kTagMask = 0x00FF000000000000ull;
  static constexpr LinkWord kTagOne = 1ull << 48;

  // `type` is the MapMessageType served (used in logs); `maxCount` the limit.
  MapMessageAtomicQueue(int32_t type, int32_t maxCount);
  ~MapMessageAtomicQueue();
  MapMessageAtomicQueue(const MapMessageAtomicQueue&) = delete;
  MapMessageAtomicQueue& operator=(const MapMessageAtomicQueue&) = delete;

  // Any thread. True when queued (the queue owns the message); on false the
  // message has been deleted (a null message is just refused).
  bool add(IMapMessage* message);
  // Logic thread. Runs and deletes every queued message, also those added
  // while it drains; the OR of the results. Nothing with a null posture.
  bool process(IMapView* view, IMapViewPosture* posture);
  // Any thread. Moves the remove time to now and deletes every queued
  // message.
  void removeAll();

  // The lock-free operations.
  bool empty() const;
  bool push(IMapMessage* message);
  bool pop(IMapMessage*& message);

  // Number of queued messages (may briefly differ from the linked ones).
  int32_t size() const { return m_size.load(); }
  int32_t maxCount() const { return m_maxCount; }
  int64_t removeTime() const { return m_removeTime.load(); }
  // Spare nodes on the pool's stack.
  int32_t pooledNodeCount() const { return m_pool.count.load(); }

  // Whether an address leaves the tag bits 48-55 clear.
  static bool fitsLinkWord(const void* address) {
    return (reinterpret_cast<uintptr_t>(address) & kTagMask) == 0;
  }
  static LinkWord addressOf(LinkWord word) { return word & kAddressMask; }
  static LinkWord tagOf(LinkWord word) { return word & kTagMask; }
  static LinkWord nextTagOf(LinkWord word) { return (word + kTagOne) & kTagMask; }

 private:
  struct Node {
    std::atomic<LinkWord> next;
    std::atomic<IMapMessage*> message;
  };
  struct NodePool {
    std::atomic<int32_t> count{0};
    int32_t cap = -1;
    std::atomic<LinkWord> top{0};
  };

  static Node* nodeAt(LinkWord word) { return reinterpret_cast<Node*>(static_cast<uintptr_t>(addressOf(word))); }
  static LinkWord linkOf(const Node* node, LinkWord tag) {
    return (static_cast<LinkWord>(reinterpret_cast<uintptr_t>(node)) & kAddressMask) | (tag & kTagMask);
  }

  Node* takeNode();
  void giveBackNode(Node* node);
  static Node* newNode();
  // Frees the spare nodes (destruction only).
  void freePool();
  // Pops and deletes every message, giving back one slot for each.
  void drainAndDelete();

  std::atomic<LinkWord> m_head{0};
  std::atomic<LinkWord> m_tail{0};
  NodePool m_pool;
  std::atomic<int32_t> m_size{0};
  std::atomic<int64_t> m_removeTime{0};
  int32_t m_maxCount;
  int32_t m_eMsgType;
};

}  // namespace veld
