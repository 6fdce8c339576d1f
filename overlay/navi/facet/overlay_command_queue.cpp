#include "overlay/navi/facet/overlay_command_queue.h"

#include <utility>

namespace veld {

namespace {

// Marks the calling thread as the one running commands for its scope.
class ApplyingMark {
 public:
  explicit ApplyingMark(std::atomic<std::thread::id>& applying) : m_applying(applying) {
    m_applying.store(std::this_thread::get_id(), std::memory_order_release);
  }
  ~ApplyingMark() { m_applying.store(std::thread::id(), std::memory_order_release); }
  ApplyingMark(const ApplyingMark&) = delete;
  ApplyingMark& operator=(const ApplyingMark&) = delete;

 private:
  std::atomic<std::thread::id>& m_applying;
};

}  // namespace

bool OverlayCommandQueue::post(Command command) {
  if (!command) return false;
  const std::thread::id self = std::this_thread::get_id();
  // Posted from inside a command this thread runs (it holds m_applyMutex):
  // applies now.
  if (m_applying.load(std::memory_order_acquire) == self) {
    command();
    return false;
  }
  // The common case of a running view: a host thread queues and returns
  // (one short lock, no wait on the frame).
  if (m_driven.load(std::memory_order_acquire) && m_frameThread.load(std::memory_order_acquire) != self) {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // The driven flag is cleared only under m_queueMutex (stop), so a
    // command queued here is always applied.
    if (m_driven.load(std::memory_order_acquire)) {
      m_queued.push_back(std::move(command));
      return true;
    }
  }
  std::lock_guard<std::mutex> apply(m_applyMutex);
  if (m_driven.load(std::memory_order_acquire) && m_frameThread.load(std::memory_order_acquire) != self) {
    // A frame started driving the queue meanwhile: queue behind it.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queued.push_back(std::move(command));
    return true;
  }
  ApplyingMark mark(m_applying);
  runQueuedLocked();
  command();
  return false;
}

size_t OverlayCommandQueue::applyPending() {
  std::lock_guard<std::mutex> apply(m_applyMutex);
  m_frameThread.store(std::this_thread::get_id(), std::memory_order_release);
  m_driven.store(true, std::memory_order_release);
  ApplyingMark mark(m_applying);
  return runQueuedLocked();
}

void OverlayCommandQueue::stop() {
  std::lock_guard<std::mutex> apply(m_applyMutex);
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_driven.store(false, std::memory_order_release);
  }
  ApplyingMark mark(m_applying);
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
  // A command that posts applies that one at once (post); commands are
  // not meant to post.
  for (Command& command : batch) command();
  return batch.size();
}

}  // namespace veld
