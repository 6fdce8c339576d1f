#include "map_modules/business/map_message_atomic_queue.h"

#include <stdlib.h>

#include <new>
#include <thread>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/business/map_message.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kAtomicQueueTag[] = "maps";

// Bits 48-55 of every link word hold the modification tag, so node addresses
// must leave them clear. Checked once with a heap block and a stack address;
// every fresh node is checked again when it is allocated.
bool AtomicQueueAddressesFitLinkWord() {
  void* probe = malloc(16);
  int local = 0;
  const bool fits = MapMessageAtomicQueue::fitsLinkWord(probe) && MapMessageAtomicQueue::fitsLinkWord(&local);
  if (!fits) {
    VELD_FATAL(kAtomicQueueTag, "[MapMessageQueue] user-space addresses use bits 48-55 (heap %p, stack %p)", probe,
               static_cast<void*>(&local));
  }
  free(probe);
  return fits;
}

}  // namespace

MapMessageAtomicQueue::MapMessageAtomicQueue(int32_t type, int32_t maxCount)
    : m_maxCount(maxCount), m_eMsgType(type) {
  static const bool addressesFit = AtomicQueueAddressesFitLinkWord();
  (void)addressesFit;
  Node* sentinel = takeNode();
  if (sentinel == nullptr) VELD_FATAL(kAtomicQueueTag, "[MapMessageQueue] no memory for the sentinel node");
  sentinel->next.store(0);
  m_head.store(linkOf(sentinel, 0));
  m_tail.store(linkOf(sentinel, 0));
  m_size.store(0);
  m_removeTime.store(qtk::MonotonicMicros());
}

MapMessageAtomicQueue::~MapMessageAtomicQueue() {
  removeAll();
  // Unlink whatever is still in the list (nothing once removeAll drained it,
  // unless a producer raced the destruction, which callers do not do).
  Node* node = nodeAt(m_head.load());
  while (node != nullptr) {
    Node* next = nodeAt(node->next.load());
    if (next != nullptr) {
      IMapMessage* message = next->message.load();
      delete message;
    }
    giveBackNode(node);
    node = next;
  }
  m_head.store(0);
  m_tail.store(0);
  freePool();
}

MapMessageAtomicQueue::Node* MapMessageAtomicQueue::newNode() {
  void* block = malloc(sizeof(Node));
  if (block == nullptr) return nullptr;
  if (!fitsLinkWord(block)) {
    VELD_FATAL(kAtomicQueueTag, "[MapMessageQueue] node address %p uses bits 48-55", block);
  }
  Node* node = new (block) Node;
  node->next.store(0);
  node->message.store(nullptr);
  return node;
}

MapMessageAtomicQueue::Node* MapMessageAtomicQueue::takeNode() {
  for (;;) {
    LinkWord top = m_pool.top.load();
    Node* first = nodeAt(top);
    if (first == nullptr) return newNode();
    // Spare nodes are never freed while the queue lives, so reading the
    // `next` of a node another thread has just taken is safe; the tag makes
    // the swap fail then.
    const LinkWord newTop = addressOf(first->next.load()) | nextTagOf(top);
    if (m_pool.top.compare_exchange_weak(top, newTop)) {
      m_pool.count.fetch_sub(1);
      return first;
    }
  }
}

void MapMessageAtomicQueue::giveBackNode(Node* node) {
  if (node == nullptr) return;
  if (m_pool.cap >= 1 && static_cast<uint32_t>(m_pool.count.load()) >= static_cast<uint32_t>(m_pool.cap)) {
    node->~Node();
    free(node);
    return;
  }
  for (;;) {
    LinkWord top = m_pool.top.load();
    node->next.store(addressOf(top) | tagOf(node->next.load()));
    if (m_pool.top.compare_exchange_weak(top, linkOf(node, tagOf(top)))) {
      m_pool.count.fetch_add(1);
      return;
    }
  }
}

void MapMessageAtomicQueue::freePool() {
  LinkWord top = m_pool.top.exchange(0);
  Node* node = nodeAt(top);
  while (node != nullptr) {
    Node* next = nodeAt(node->next.load());
    node->~Node();
    free(node);
    node = next;
  }
  m_pool.count.store(0);
}

bool MapMessageAtomicQueue::empty() const {
  return addressOf(m_head.load()) == addressOf(m_tail.load());
}

bool MapMessageAtomicQueue::push(IMapMessage* message) {
  Node* node = takeNode();
  if (node == nullptr) return false;
  // A recycled node keeps counting its link tag: a producer still holding
  // this node as a stale tail must not find the "empty link" it once saw
  // and chain its own node behind a node that is not in the list yet.
  node->next.store(nextTagOf(node->next.load()));
  node->message.store(message);
  for (;;) {
    LinkWord tail = m_tail.load();
    Node* tailNode = nodeAt(tail);
    LinkWord next = tailNode->next.load();
    if (tail != m_tail.load()) continue;
    if (addressOf(next) != 0) {
      // The tail lags behind: help it along.
      m_tail.compare_exchange_strong(tail, addressOf(next) | nextTagOf(tail));
      continue;
    }
    if (tailNode->next.compare_exchange_strong(next, linkOf(node, nextTagOf(next)))) {
      m_tail.compare_exchange_strong(tail, linkOf(node, nextTagOf(tail)));
      return true;
    }
  }
}

bool MapMessageAtomicQueue::pop(IMapMessage*& message) {
  for (;;) {
    LinkWord head = m_head.load();
    LinkWord tail = m_tail.load();
    LinkWord next = nodeAt(head)->next.load();
    if (head != m_head.load()) continue;
    if (addressOf(head) == addressOf(tail)) {
      if (addressOf(next) == 0) return false;
      m_tail.compare_exchange_strong(tail, addressOf(next) | nextTagOf(tail));
      continue;
    }
    if (addressOf(next) == 0) continue;
    // Read before the swap: once head moves, another consumer may recycle
    // the node. Nodes stay allocated while the queue lives.
    IMapMessage* value = nodeAt(next)->message.load();
    if (m_head.compare_exchange_strong(head, addressOf(next) | nextTagOf(head))) {
      giveBackNode(nodeAt(head));
      message = value;
      return true;
    }
  }
}

bool MapMessageAtomicQueue::add(IMapMessage* message) {
  if (message == nullptr) return false;
  const int64_t removeTime = m_removeTime.load();
  if (message->getCreateTime() <= removeTime) {
    VELD_LOGI(kAtomicQueueTag, "[this=%p][MapMessageQueue] createtime %ld, removetime %ld, eMsgType %d,remove mapMessage=%p",
              this, static_cast<long>(message->getCreateTime()), static_cast<long>(removeTime), m_eMsgType,
              static_cast<void*>(message));
    delete message;
    return false;
  }
  // Reserve a slot. When the queue is full, the oldest message is dropped and
  // its slot passes to this message, so size never exceeds the limit even
  // with many producers at once.
  for (;;) {
    int32_t size = m_size.load();
    if (static_cast<uint32_t>(size) < static_cast<uint32_t>(m_maxCount)) {
      if (m_size.compare_exchange_weak(size, size + 1)) break;
      continue;
    }
    IMapMessage* oldest = nullptr;
    if (pop(oldest)) {
      VELD_LOGI(kAtomicQueueTag, "[this=%p][MapMessageQueue] eMsgType=%d, msgQueue.size=%d, maxCount=%d remove message=%p",
                this, m_eMsgType, m_size.load() - 1, m_maxCount, static_cast<void*>(oldest));
      delete oldest;
      break;
    }
    if (size == 0) {
      // A limit of 0 holds nothing.
      delete message;
      return false;
    }
    // Every slot is held by a producer that has not linked its node yet.
    std::this_thread::yield();
  }
  if (!push(message)) {
    m_size.fetch_sub(1);
    delete message;
    return false;
  }
  VELD_LOGI(kAtomicQueueTag, "[this=%p][MapMessageQueue] eMsgType=%d, msgQueue.size=%d, maxCount=%d add message=%p", this,
            m_eMsgType, m_size.load(), m_maxCount, static_cast<void*>(message));
  return true;
}

bool MapMessageAtomicQueue::process(IMapView* /*view*/, IMapViewPosture* posture) {
  if (posture == nullptr || empty()) return false;
  bool changed = false;
  while (!empty()) {
    IMapMessage* message = nullptr;
    if (!pop(message)) continue;
    m_size.fetch_sub(1);
    const int64_t removeTime = m_removeTime.load();
    if (message->getCreateTime() > removeTime) {
      if (message->process(posture)) changed = true;
    } else {
      VELD_LOGI(kAtomicQueueTag,
                "[this=%p][MapMessageQueue] process event, createtime %ld, removetime %ld, eMsgType %d remove mapMessage = %p",
                this, static_cast<long>(message->getCreateTime()), static_cast<long>(removeTime), m_eMsgType,
                static_cast<void*>(message));
    }
    delete message;
  }
  return changed;
}

void MapMessageAtomicQueue::removeAll() {
  VELD_LOGI(kAtomicQueueTag, "[this=%p][MapMessageQueue] remove eMsgType = %d", this, m_eMsgType);
  m_removeTime.store(qtk::MonotonicMicros());
  drainAndDelete();
}

void MapMessageAtomicQueue::drainAndDelete() {
  // Each popped message gives its slot back; slots of producers still linking
  // their nodes stay counted, so size never goes below the messages to come.
  IMapMessage* message = nullptr;
  while (pop(message)) {
    m_size.fetch_sub(1);
    delete message;
  }
}

}  // namespace veld
