/*
 * Moves posted messages through two stores to their handlers: a plain list for those that can run
 * at once and a heap for those that must wait. Processing first collects a batch under the mutex,
 * then releases it and runs the handlers, so a handler may post to the same queue without
 * deadlock. Sub-queues follow with the mutex free as well, each taking its own.
 */
#include "render/base/message_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "qtk/clock.h"
#include "render/base/engine_types.h"

namespace vitrel {

uint64_t CurrentThreadId() {
  if (ThreadService* service = GetThreadService()) return service->GetCurrentThreadId();
  return static_cast<uint64_t>(syscall(SYS_gettid));
}

MessageQueue::~MessageQueue() = default;

void MessageQueue::BindThread(uint64_t threadId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The first binding wins; a later call with another id changes nothing.
  if (m_threadId == kNoThreadId) m_threadId = threadId;
}

uint64_t MessageQueue::GetThreadId() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_threadId;
}

// The caller holds m_mutex, which is not recursive, so an installed clock must not call back into
// this queue.
int64_t MessageQueue::NowLocked() const { return m_clock ? m_clock() : qtk::MonotonicMillis(); }

void MessageQueue::Post(std::unique_ptr<QueuedMessage> message) {
  if (message == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (message->delayMs == 0) {
    m_ready.push_back(std::move(message));
    return;
  }
  Delayed entry;
  entry.dueMs = NowLocked() + message->delayMs;
  // Messages due in the same millisecond would leave the heap in no fixed order without this
  // running number.
  entry.order = m_postOrder++;
  entry.message = std::move(message);
  m_delayed.push_back(std::move(entry));
  std::push_heap(m_delayed.begin(), m_delayed.end(), Later);
}

void MessageQueue::ProcessPending() {
  std::vector<std::unique_ptr<QueuedMessage>> due;
  std::vector<MessageQueue*> subQueues;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_threadId == kNoThreadId) return;
    const int64_t now = NowLocked();
    // Due messages go behind those already in the ready list. One posted at 1000 with a delay of
    // 16 is due at 1016 and moves in the first processing at or after that time.
    while (!m_delayed.empty() && m_delayed.front().dueMs <= now) {
      // pop_heap moves the earliest entry to the back, where it can be moved from and popped.
      std::pop_heap(m_delayed.begin(), m_delayed.end(), Later);
      m_ready.push_back(std::move(m_delayed.back().message));
      m_delayed.pop_back();
    }
    due.swap(m_ready);
    if (m_priorityOrder) {
      std::stable_sort(due.begin(), due.end(),
                       [](const std::unique_ptr<QueuedMessage>& a, const std::unique_ptr<QueuedMessage>& b) {
                         return a->priority > b->priority;
                       });
    }
    subQueues = m_subQueues;
  }
  for (std::unique_ptr<QueuedMessage>& message : due) {
    // The flag is read just before each call, so a handler can still cancel a message later in the
    // same batch.
    if (message->cancelled == 0 && message->kind == QueuedMessage::kHandleCall) message->Handle();
  }
  // Destroys the handled messages before the sub-queues run.
  due.clear();
  for (MessageQueue* queue : subQueues) queue->ProcessPending();
}

size_t MessageQueue::PendingCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ready.size() + m_delayed.size();
}

void MessageQueue::SetPriorityOrder(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_priorityOrder = on;
}

void MessageQueue::AttachSubQueue(MessageQueue* queue) {
  if (queue == nullptr || queue == this) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (std::find(m_subQueues.begin(), m_subQueues.end(), queue) == m_subQueues.end()) m_subQueues.push_back(queue);
}

void MessageQueue::DetachSubQueue(MessageQueue* queue) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_subQueues.erase(std::remove(m_subQueues.begin(), m_subQueues.end(), queue), m_subQueues.end());
}

void MessageQueue::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clock = std::move(clock);
}

}  // namespace vitrel
