// A queue of messages bound to one thread: any thread posts, the bound
// thread runs what is due when it processes the queue. Messages without a
// delay run at the next processing in posting order (or by priority, when
// the queue orders by priority); delayed ones wait in a time-ordered heap
// until their time. Queues attached as sub-queues are processed after the
// queue's own messages. Nothing runs before the queue is bound.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vitrel {

// The thread id that means no thread.
inline constexpr uint64_t kNoThreadId = 4294967295u;

// The calling thread's id: the host's thread service when one is set, else
// the system's thread id.
uint64_t CurrentThreadId();

class QueuedMessage {
 public:
  // Handling kinds.
  static constexpr uint8_t kHandleCall = 0;

  virtual ~QueuedMessage() {}
  virtual void Handle() = 0;

  uint16_t priority = 0;
  int16_t type = -1;
  uint16_t delayMs = 0;
  uint8_t kind = kHandleCall;
  uint8_t cancelled = 0;
};

class MessageQueue {
 public:
  // The time source of the delays (milliseconds).
  using Clock = std::function<int64_t()>;

  MessageQueue() {}
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Sets the thread once, while it is kNoThreadId.
  void BindThread(uint64_t threadId);
  uint64_t GetThreadId() const;
  // Any thread. A message without a delay joins the ready list; a delayed
  // one waits until now + its delay.
  void Post(std::unique_ptr<QueuedMessage> message);
  // On the bound thread: moves the due delayed messages to the ready list
  // (earliest first), orders the ready list by priority (higher first,
  // equal priorities in posting order) when the queue orders by priority,
  // runs every message that is not cancelled, then processes the attached
  // sub-queues in attaching order. Nothing while unbound. Messages posted
  // by a handler run at the next processing.
  void ProcessPending();
  // Messages not yet run (ready and delayed), without the sub-queues'.
  size_t PendingCount() const;

  // Off at construction: the ready list runs in posting order.
  void SetPriorityOrder(bool on);
  // `queue` (not owned; not this queue, attached once) is processed after
  // this queue's messages until it is detached; its owner detaches it
  // (on the bound thread) before it goes. Any thread.
  void AttachSubQueue(MessageQueue* queue);
  void DetachSubQueue(MessageQueue* queue);
  // For tests: an empty clock restores the monotonic clock.
  void SetClock(Clock clock);

 private:
  struct Delayed {
    int64_t dueMs = 0;
    uint64_t order = 0;
    std::unique_ptr<QueuedMessage> message;
  };
  // The heap keeps the earliest due time (then the earliest post) on top.
  static bool Later(const Delayed& a, const Delayed& b) {
    return a.dueMs != b.dueMs ? a.dueMs > b.dueMs : a.order > b.order;
  }
  int64_t NowLocked() const;

  mutable std::mutex m_mutex;
  uint64_t m_threadId = kNoThreadId;
  std::vector<std::unique_ptr<QueuedMessage>> m_ready;
  std::vector<Delayed> m_delayed;
  uint64_t m_postOrder = 0;
  bool m_priorityOrder = false;
  std::vector<MessageQueue*> m_subQueues;
  Clock m_clock;
};

}  // namespace vitrel
