#include "render/base/message_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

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
  if (m_threadId == kNoThreadId) m_threadId = threadId;
}

uint64_t MessageQueue::GetThreadId() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_threadId;
}

void MessageQueue::Post(std::unique_ptr<QueuedMessage> message) {
  if (message == nullptr) return;
  Entry entry;
  entry.dueMs = message->delayMs == 0 ? 0 : qtk::MonotonicMillis() + message->delayMs;
  entry.message = std::move(message);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.push_back(std::move(entry));
}

void MessageQueue::ProcessPending() {
  std::vector<Entry> due;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_threadId == kNoThreadId || m_entries.empty()) return;
    const int64_t now = qtk::MonotonicMillis();
    std::vector<Entry> later;
    for (Entry& entry : m_entries) {
      if (entry.dueMs <= now) {
        due.push_back(std::move(entry));
      } else {
        later.push_back(std::move(entry));
      }
    }
    m_entries.swap(later);
  }
  for (Entry& entry : due) {
    if (entry.message->cancelled == 0 && entry.message->kind == QueuedMessage::kHandleCall) entry.message->Handle();
  }
}

size_t MessageQueue::PendingCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

}  // namespace vitrel
