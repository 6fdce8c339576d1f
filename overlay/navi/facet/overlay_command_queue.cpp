#include "overlay/navi/facet/overlay_command_queue.h"

#include <utility>

namespace veld {

bool OverlayCommandQueue::post(Command command) {
  if (!command) return false;
  // The common case of a running view: a host thread queues and returns
  // (one short lock, no wait on the frame).
  if (m_driven.load(std::memory_order_acquire) &&
      m_frameThread.load(std::memory_order_acquire) != std::this_thread::get_id()) {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // The driven flag is cleared only under m_applyMutex and m_queueMutex
    // both (stop), so a command queued here is always applied.
    if (m_driven.load(std::memory_order_acquire)) {
      m_queued.push_back(std::move(command));
      return true;
    }
  }
  std::lock_guard<std::recursive_mutex> apply(m_applyMutex);
  if (m_driven.load(std::memory_order_acquire) &&
      m_frameThread.load(std::memory_order_acquire) != std::this_thread::get_id()) {
    // A frame started driving the queue meanwhile: queue behind it.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queued.push_back(std::move(command));
    return true;
  }
  runQueuedLocked();
  command();
  return false;
}

size_t OverlayCommandQueue::applyPending() {
  std::lock_guard<std::recursive_mutex> apply(m_applyMutex);
  m_frameThread.store(std::this_thread::get_id(), std::memory_order_release);
  m_driven.store(true, std::memory_order_release);
  return runQueuedLocked();
}

void OverlayCommandQueue::stop() {
  std::lock_guard<std::recursive_mutex> apply(m_applyMutex);
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_driven.store(false, std::memory_order_release);
  }
  runQueuedLocked();
  m_frameThread.store(std::thread::id(), std::memory_order_release);
}

size_t OverlayCommandQueue::pendingCount() const {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return m_queued.size();
}

size_t OverlayCommandQueue::runQueuedLocked() {
  std::vector<Command> batch;
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    batch.swap(m_queued);
  }
  // Commands post no further commands (what they change is theirs).
  for (Command& command : batch) command();
  return batch.size();
}

}  // namespace veld
