#include "map_modules/business/messages/map_message_atomic_queue.h"

#include <memory>
#include <new>
#include <thread>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/messages/map_message.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kAtomicQueueTag[] = "maps";

}  // namespace

MapMessageAtomicQueue::MapMessageAtomicQueue(int32_t type, int32_t maxCount) : m_maxCount(maxCount), m_eMsgType(type) {
  for (std::atomic<Node*>& segment : m_segments) segment.store(nullptr);
  const NodeIndex sentinel = takeNode();
  if (sentinel == kNoNode) VELD_FATAL(kAtomicQueueTag, "[MapMessageQueue] no memory for the sentinel node");
  nodeAt(sentinel)->next.store(linkOf(kNoNode, 0));
  m_head.store(linkOf(sentinel, 0));
  m_tail.store(linkOf(sentinel, 0));
  m_size.store(0);
  m_removeTime.store(qtk::MonotonicMicros());
}

MapMessageAtomicQueue::~MapMessageAtomicQueue() {
  removeAll();
  // Delete whatever is still linked (nothing once removeAll drained it,
  // unless a producer raced the destruction, which callers do not do). The
  // nodes go with their segments.
  NodeIndex index = indexOf(m_head.load());
  while (index != kNoNode) {
    const NodeIndex next = indexOf(nodeAt(index)->next.load());
    // A linked node's message belongs to the queue.
    if (next != kNoNode) std::unique_ptr<IMapMessage> linked(nodeAt(next)->message.exchange(nullptr));
    index = next;
  }
  m_head.store(0);
  m_tail.store(0);
  m_pool.top.store(0);
  m_pool.count.store(0);
  freeSegments();
}

MapMessageAtomicQueue::Node* MapMessageAtomicQueue::nodeAt(NodeIndex index) const {
  // Position p lies in segment s when kFirstSegmentNodes << s is the highest
  // power of two not above p + kFirstSegmentNodes.
  const uint64_t shifted = static_cast<uint64_t>(index) - 1 + kFirstSegmentNodes;
  const int highBit = 63 - __builtin_clzll(shifted);
  const int segment = highBit - kFirstSegmentShift;
  Node* nodes = index == kNoNode ? nullptr : m_segments[segment].load();
  if (nodes == nullptr) {
    VELD_FATAL(kAtomicQueueTag, "[MapMessageQueue] node index %u has no storage", static_cast<unsigned>(index));
  }
  return nodes + (shifted - (uint64_t{1} << highBit));
}

MapMessageAtomicQueue::NodeIndex MapMessageAtomicQueue::newNode() {
  uint64_t created = m_createdNodes.load();
  do {
    if (created >= kMaxNodes) return kNoNode;
  } while (!m_createdNodes.compare_exchange_weak(created, created + 1));
  const NodeIndex index = static_cast<NodeIndex>(created + 1);
  const uint64_t shifted = created + kFirstSegmentNodes;
  const int highBit = 63 - __builtin_clzll(shifted);
  const int segment = highBit - kFirstSegmentShift;
  if (m_segments[segment].load() != nullptr) return index;
  // First use of the segment: producers that reach it together each allocate
  // one, the first to publish wins and the others free theirs. When the
  // allocation fails the index stays unused; a later one retries.
  std::unique_ptr<Node[]> nodes(new (std::nothrow) Node[kFirstSegmentNodes << segment]);
  if (nodes == nullptr) return kNoNode;
  Node* expected = nullptr;
  if (m_segments[segment].compare_exchange_strong(expected, nodes.get())) {
    // Owned by m_segments from here on; freeSegments frees it.
    (void)nodes.release();
  }
  return index;
}

void MapMessageAtomicQueue::freeSegments() {
  for (std::atomic<Node*>& segment : m_segments) {
    std::unique_ptr<Node[]> nodes(segment.exchange(nullptr));
  }
  m_createdNodes.store(0);
}

MapMessageAtomicQueue::NodeIndex MapMessageAtomicQueue::takeNode() {
  for (;;) {
    LinkWord top = m_pool.top.load();
    const NodeIndex first = indexOf(top);
    if (first == kNoNode) return newNode();
    // Reading the `next` of a node another thread has just taken is safe
    // (node storage lives as long as the queue); the tag makes the swap fail
    // then.
    const LinkWord newTop = linkOf(indexOf(nodeAt(first)->next.load()), nextTagOf(top));
    runSwapHook(SwapPoint::kTakeSpareNode);
    if (m_pool.top.compare_exchange_weak(top, newTop)) {
      m_pool.count.fetch_sub(1);
      return first;
    }
  }
}

void MapMessageAtomicQueue::giveBackNode(NodeIndex index) {
  if (index == kNoNode) return;
  Node* node = nodeAt(index);
  for (;;) {
    LinkWord top = m_pool.top.load();
    node->next.store(linkOf(indexOf(top), tagOf(node->next.load())));
    if (m_pool.top.compare_exchange_weak(top, linkOf(index, tagOf(top)))) {
      m_pool.count.fetch_add(1);
      return;
    }
  }
}

void MapMessageAtomicQueue::setSwapHookForTest(SwapHook hook, void* context) {
  m_swapHookContext.store(context);
  m_swapHook.store(hook);
}

void MapMessageAtomicQueue::runSwapHook(SwapPoint point) {
  const SwapHook hook = m_swapHook.load(std::memory_order_acquire);
  if (hook != nullptr) hook(m_swapHookContext.load(), point);
}

bool MapMessageAtomicQueue::empty() const { return indexOf(m_head.load()) == indexOf(m_tail.load()); }

bool MapMessageAtomicQueue::push(std::unique_ptr<IMapMessage> message) {
  IMapMessage* linked = message.release();  // the queue owns what it links
  if (pushNode(linked)) return true;
  message.reset(linked);  // not linked: freed on return
  return false;
}

bool MapMessageAtomicQueue::pop(std::unique_ptr<IMapMessage>& message) {
  IMapMessage* unlinked = nullptr;
  if (!popNode(unlinked)) return false;
  message.reset(unlinked);  // unlinked: ownership passes to the caller
  return true;
}

bool MapMessageAtomicQueue::pushNode(IMapMessage* message) {
  const NodeIndex index = takeNode();
  if (index == kNoNode) return false;
  Node* node = nodeAt(index);
  // A recycled node keeps counting its link tag: a producer still holding
  // this node as a stale tail must not find the "empty link" it once saw
  // and chain its own node behind a node that is not in the list yet.
  node->next.store(linkOf(kNoNode, nextTagOf(node->next.load())));
  node->message.store(message);
  for (;;) {
    LinkWord tail = m_tail.load();
    Node* tailNode = nodeAt(indexOf(tail));
    LinkWord next = tailNode->next.load();
    if (tail != m_tail.load()) continue;
    if (indexOf(next) != kNoNode) {
      // The tail lags behind: help it along.
      m_tail.compare_exchange_strong(tail, linkOf(indexOf(next), nextTagOf(tail)));
      continue;
    }
    if (tailNode->next.compare_exchange_strong(next, linkOf(index, nextTagOf(next)))) {
      m_tail.compare_exchange_strong(tail, linkOf(index, nextTagOf(tail)));
      return true;
    }
  }
}

bool MapMessageAtomicQueue::popNode(IMapMessage*& message) {
  for (;;) {
    LinkWord head = m_head.load();
    LinkWord tail = m_tail.load();
    LinkWord next = nodeAt(indexOf(head))->next.load();
    if (head != m_head.load()) continue;
    if (indexOf(head) == indexOf(tail)) {
      if (indexOf(next) == kNoNode) return false;
      m_tail.compare_exchange_strong(tail, linkOf(indexOf(next), nextTagOf(tail)));
      continue;
    }
    if (indexOf(next) == kNoNode) continue;
    // Read before the swap: once head moves, another consumer may recycle
    // the node. Node storage lives as long as the queue.
    IMapMessage* value = nodeAt(indexOf(next))->message.load();
    runSwapHook(SwapPoint::kPopHead);
    if (m_head.compare_exchange_strong(head, linkOf(indexOf(next), nextTagOf(head)))) {
      giveBackNode(indexOf(head));
      message = value;
      return true;
    }
  }
}

bool MapMessageAtomicQueue::add(std::unique_ptr<IMapMessage> message) {
  if (message == nullptr) return false;
  const int64_t removeTime = m_removeTime.load();
  if (message->getCreateTime() <= removeTime) {
    VELD_LOGI(kAtomicQueueTag,
              "[this=%p][MapMessageQueue] createtime %ld, removetime %ld, eMsgType %d,remove mapMessage=%p", this,
              static_cast<long>(message->getCreateTime()), static_cast<long>(removeTime), m_eMsgType,
              static_cast<void*>(message.get()));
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
    std::unique_ptr<IMapMessage> oldest;
    if (pop(oldest)) {
      VELD_LOGI(kAtomicQueueTag,
                "[this=%p][MapMessageQueue] eMsgType=%d, msgQueue.size=%d, maxCount=%d remove message=%p", this,
                m_eMsgType, m_size.load() - 1, m_maxCount, static_cast<void*>(oldest.get()));
      break;
    }
    // A limit of 0 holds nothing.
    if (size == 0) return false;
    // Every slot is held by a producer that has not linked its node yet.
    std::this_thread::yield();
  }
  IMapMessage* const added = message.get();  // for the log only
  if (!push(std::move(message))) {
    m_size.fetch_sub(1);
    return false;
  }
  VELD_LOGI(kAtomicQueueTag, "[this=%p][MapMessageQueue] eMsgType=%d, msgQueue.size=%d, maxCount=%d add message=%p",
            this, m_eMsgType, m_size.load(), m_maxCount, static_cast<void*>(added));
  return true;
}

bool MapMessageAtomicQueue::process(IMapView* /*view*/, IMapViewPosture* posture) {
  if (posture == nullptr || empty()) return false;
  bool changed = false;
  while (!empty()) {
    std::unique_ptr<IMapMessage> message;
    if (!pop(message)) continue;
    m_size.fetch_sub(1);
    const int64_t removeTime = m_removeTime.load();
    if (message->getCreateTime() > removeTime) {
      if (message->process(posture)) changed = true;
    } else {
      VELD_LOGI(
          kAtomicQueueTag,
          "[this=%p][MapMessageQueue] process event, createtime %ld, removetime %ld, eMsgType %d remove mapMessage = %p",
          this, static_cast<long>(message->getCreateTime()), static_cast<long>(removeTime), m_eMsgType,
          static_cast<void*>(message.get()));
    }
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
  std::unique_ptr<IMapMessage> message;
  while (pop(message)) {
    m_size.fetch_sub(1);
    message.reset();
  }
}

}  // namespace veld
