// The bounded lock-free FIFO through which gesture messages reach a map
// view's logic thread from any thread.
//
// A Michael-Scott queue over nodes that are recycled through a lock-free
// stack (the node pool). Nodes are addressed by a 32-bit index into node
// storage that only grows while the queue lives: segments of nodes allocated
// on demand (64 nodes first, each further one twice the size of the one
// before) and published in a fixed array of segment pointers, so finding the
// node of an index is a lock-free lookup and reading a node that another
// thread has just recycled is always safe. Every link (head, tail, a node's
// next, the pool's top) is a 64-bit word: the node index in bits 0-31 (0 is
// no node) and a modification tag in bits 32-63 that each swap of the link
// moves on. A thread that read a link and was preempted before its
// compare-exchange fails that swap unless 2^32 modifications of the same link
// happened meanwhile, so a late swap cannot pop a recycled node's message a
// second time or hand out a node that is linked.
//
// Rules: a message created no later than the remove time is refused and
// deleted; a full queue drops its oldest message to make room; nothing
// blocks. Messages pass in and out as unique_ptr; inside, a node holds a raw
// pointer (an atomic slot cannot hold a unique_ptr) and the queue owns every
// message linked in it. The number of queued messages never exceeds the limit: a producer
// reserves its slot before it links its node.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

namespace veld {

class IMapView;
class IMapViewPosture;
class IMapMessage;

class MapMessageAtomicQueue {
 public:
  using LinkWord = uint64_t;
  using NodeIndex = uint32_t;
  using LinkTag = uint32_t;

  // A link word: node index in bits 0-31 (kNoNode: none), modification tag
  // in bits 32-63.
  static constexpr NodeIndex kNoNode = 0;
  static constexpr int kTagShift = 32;

  // `type` is the MapMessageType served (used in logs); `maxCount` the limit.
  MapMessageAtomicQueue(int32_t type, int32_t maxCount);
  ~MapMessageAtomicQueue();
  MapMessageAtomicQueue(const MapMessageAtomicQueue&) = delete;
  MapMessageAtomicQueue& operator=(const MapMessageAtomicQueue&) = delete;

  // Any thread. True when queued; on false the message has been deleted (a
  // null message is just refused).
  bool add(std::unique_ptr<IMapMessage> message);
  // Logic thread. Runs and deletes every queued message, also those added
  // while it drains; the OR of the results. Nothing with a null posture.
  bool process(IMapView* view, IMapViewPosture* posture);
  // Any thread. Moves the remove time to now and deletes every queued
  // message.
  void removeAll();

  // The lock-free operations. push: true when linked; on false the message
  // has been deleted. pop: true with the oldest message handed to `message`.
  bool empty() const;
  bool push(std::unique_ptr<IMapMessage> message);
  bool pop(std::unique_ptr<IMapMessage>& message);

  // Test seam that replays a preemption. When set, the hook runs in pop
  // between reading the head and swapping it, and in the node pool's take
  // between reading the top and swapping it; a test stalls the operation
  // there or runs other operations from inside the hook. Null by default.
  enum class SwapPoint : int32_t { kPopHead = 0, kTakeSpareNode = 1 };
  using SwapHook = void (*)(void* context, SwapPoint point);
  void setSwapHookForTest(SwapHook hook, void* context);

  // Number of queued messages (may briefly differ from the linked ones).
  int32_t size() const { return m_size.load(); }
  int32_t maxCount() const { return m_maxCount; }
  int64_t removeTime() const { return m_removeTime.load(); }
  // Spare nodes on the pool's stack.
  int32_t pooledNodeCount() const { return m_pool.count.load(); }

  static constexpr NodeIndex indexOf(LinkWord word) { return static_cast<NodeIndex>(word); }
  static constexpr LinkTag tagOf(LinkWord word) { return static_cast<LinkTag>(word >> kTagShift); }
  // The tag after `word`'s, wrapping from 2^32 - 1 to 0.
  static constexpr LinkTag nextTagOf(LinkWord word) { return static_cast<LinkTag>(tagOf(word) + 1u); }
  static constexpr LinkWord linkOf(NodeIndex index, LinkTag tag) {
    return (static_cast<LinkWord>(tag) << kTagShift) | index;
  }

 private:
  struct Node {
    std::atomic<LinkWord> next{0};
    std::atomic<IMapMessage*> message{nullptr};
  };
  struct NodePool {
    std::atomic<int32_t> count{0};
    std::atomic<LinkWord> top{0};
  };

  // Node storage: segment s holds kFirstSegmentNodes << s nodes; node index
  // i (from 1) is position i - 1 counting through the segments in order.
  static constexpr int kFirstSegmentShift = 6;
  static constexpr uint64_t kFirstSegmentNodes = uint64_t{1} << kFirstSegmentShift;
  static constexpr int kSegmentCount = 26;
  // Nodes in all segments: 2^32 - 64, so every index fits 32 bits with 0 left
  // for no node.
  static constexpr uint64_t kMaxNodes = (kFirstSegmentNodes << kSegmentCount) - kFirstSegmentNodes;

  // The list operations on raw pointers: pushNode links `message` (on false
  // the caller still owns it); popNode unlinks the oldest one and hands it
  // to the caller.
  bool pushNode(IMapMessage* message);
  bool popNode(IMapMessage*& message);
  // The node of an index handed out by takeNode (never kNoNode).
  Node* nodeAt(NodeIndex index) const;
  // kNoNode when the storage is exhausted or out of memory.
  NodeIndex takeNode();
  void giveBackNode(NodeIndex index);
  // A node that was never used: the next index, in a segment allocated on
  // first use.
  NodeIndex newNode();
  // Frees the node storage (destruction only).
  void freeSegments();
  // Pops and deletes every message, giving back one slot for each.
  void drainAndDelete();
  void runSwapHook(SwapPoint point);

  std::atomic<LinkWord> m_head{0};
  std::atomic<LinkWord> m_tail{0};
  NodePool m_pool;
  // Published segments (null until first used); freed with the queue.
  std::atomic<Node*> m_segments[kSegmentCount];
  // Indexes handed out by newNode.
  std::atomic<uint64_t> m_createdNodes{0};
  std::atomic<int32_t> m_size{0};
  std::atomic<int64_t> m_removeTime{0};
  int32_t m_maxCount;
  int32_t m_eMsgType;
  std::atomic<SwapHook> m_swapHook{nullptr};
  std::atomic<void*> m_swapHookContext{nullptr};
};

}  // namespace veld
