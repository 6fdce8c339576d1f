// A queue of messages bound to one thread: any thread posts, the bound
// thread runs what is due when it processes the queue. Messages without a
// delay run at the next processing in posting order; delayed ones wait
// until their time. Nothing runs before the queue is bound.
//
// Placeholder: the least form the Lottie object's thread hand-off needs
// (no priorities, no sub-queues).
#pragma once

#include <stdint.h>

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
  MessageQueue() {}
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Sets the thread once, while it is kNoThreadId.
  void BindThread(uint64_t threadId);
  uint64_t GetThreadId() const;
  // Any thread.
  void Post(std::unique_ptr<QueuedMessage> message);
  // Runs every due message that is not cancelled, in posting order; nothing
  // while unbound. Messages posted by a handler run at the next processing.
  void ProcessPending();
  size_t PendingCount() const;

 private:
  struct Entry {
    int64_t dueMs = 0;
    std::unique_ptr<QueuedMessage> message;
  };

  mutable std::mutex m_mutex;
  uint64_t m_threadId = kNoThreadId;
  std::vector<Entry> m_entries;
};

}  // namespace vitrel
