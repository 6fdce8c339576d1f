#include "overlay/core/base_overlay/overlay_command_queue.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace veld {

OverlayCommandQueue::~OverlayCommandQueue() {
  // What never ran is dropped with the queue (the view is gone).
  Node* node = m_head.exchange(nullptr, std::memory_order_acquire);
  while (node != nullptr) {
    std::unique_ptr<Node> owned(node);
    node = owned->next;
  }
}

bool OverlayCommandQueue::drivenBy(std::thread::id self) const {
  return m_driven.load(std::memory_order_acquire) && m_frameThread.load(std::memory_order_acquire) == self;
}

void OverlayCommandQueue::push(std::unique_ptr<Node> node) {
  // Counted first, so the count never falls below what is listed.
  m_pendingCount.fetch_add(1, std::memory_order_relaxed);
  Node* raw = node.release();
  raw->next = m_head.load(std::memory_order_relaxed);
  // Sequentially consistent: a host's push and its next read of the driven
  // flag pair with stop's clearing of the flag and its take of the list.
  while (!m_head.compare_exchange_weak(raw->next, raw, std::memory_order_seq_cst, std::memory_order_relaxed)) {
  }
}

size_t OverlayCommandQueue::runQueued() {
  Node* newestFirst = m_head.exchange(nullptr, std::memory_order_seq_cst);
  if (newestFirst == nullptr) return 0;
  // Reversed to arrival order.
  Node* oldestFirst = nullptr;
  size_t count = 0;
  while (newestFirst != nullptr) {
    Node* next = newestFirst->next;
    newestFirst->next = oldestFirst;
    oldestFirst = newestFirst;
    newestFirst = next;
    ++count;
  }
  m_pendingCount.fetch_sub(count, std::memory_order_relaxed);
  // A command that posts applies that one at once (post); commands are
  // not meant to post.
  while (oldestFirst != nullptr) {
    std::unique_ptr<Node> node(oldestFirst);
    oldestFirst = node->next;
    node->command();
  }
  return count;
}

bool OverlayCommandQueue::tryClaimRun(std::thread::id self) {
  std::thread::id none;
  return m_applying.compare_exchange_strong(none, self, std::memory_order_acq_rel, std::memory_order_relaxed);
}

void OverlayCommandQueue::claimRun(std::thread::id self) {
  // Under m_applyMutex the only other run is a frame of the driving thread,
  // which never waits: this wait ends with that run.
  while (!tryClaimRun(self)) std::this_thread::yield();
}

void OverlayCommandQueue::releaseRun() { m_applying.store(std::thread::id(), std::memory_order_release); }

bool OverlayCommandQueue::post(Command command) {
  if (!command) return false;
  const std::thread::id self = std::this_thread::get_id();
  // Posted from inside a command this thread runs (it holds the run
  // claim): applies now.
  if (m_applying.load(std::memory_order_acquire) == self) {
    command();
    return false;
  }
  auto node = std::make_unique<Node>();
  node->command = std::move(command);
  // The common case of a running view: a host thread queues and returns
  // (no lock, no wait on the frame).
  if (m_driven.load(std::memory_order_seq_cst) && m_frameThread.load(std::memory_order_acquire) != self) {
    push(std::move(node));
    if (m_driven.load(std::memory_order_seq_cst)) return true;
    // The view stopped meanwhile: stop has run the command, or it runs here
    // with what else waits.
    std::lock_guard<std::mutex> apply(m_applyMutex);
    if (!m_driven.load(std::memory_order_acquire)) {
      claimRun(self);
      runQueued();
      releaseRun();
      return false;
    }
    // A new frame drives the queue again: the command waits for it.
    return true;
  }
  return applyInline(self, std::move(node));
}

namespace {

// The caller's side of a query: finished once the command that carries it
// is gone (run, or dropped unrun).
struct QueryWait {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool ran = false;
};

// Shared by the copies of the query's command: the end of the last copy
// (after the run, or with the queue that drops it) ends the caller's wait.
class QueryEnd {
 public:
  explicit QueryEnd(std::shared_ptr<QueryWait> wait) : m_wait(std::move(wait)) {}
  ~QueryEnd() {
    std::lock_guard<std::mutex> lock(m_wait->mutex);
    m_wait->done = true;
    m_wait->ran = m_ran;
    m_wait->finished.notify_all();
  }
  QueryEnd(const QueryEnd&) = delete;
  QueryEnd& operator=(const QueryEnd&) = delete;
  void markRan() { m_ran = true; }

 private:
  std::shared_ptr<QueryWait> m_wait;
  // Written by the run; read by the last owner (after the counted
  // reference's release).
  bool m_ran = false;
};

}  // namespace

bool OverlayCommandQueue::ask(Command query) {
  if (!query) return false;
  auto wait = std::make_shared<QueryWait>();
  auto end = std::make_shared<QueryEnd>(wait);
  post([end, query = std::move(query)] {
    query();
    end->markRan();
  });
  // Only the command's copies hold the QueryEnd now.
  end.reset();
  std::unique_lock<std::mutex> lock(wait->mutex);
  wait->finished.wait(lock, [&wait] { return wait->done; });
  return wait->ran;
}

bool OverlayCommandQueue::applyInline(std::thread::id self, std::unique_ptr<Node> node) {
  std::lock_guard<std::mutex> apply(m_applyMutex);
  if (m_driven.load(std::memory_order_acquire) && m_frameThread.load(std::memory_order_acquire) != self) {
    // A frame started driving the queue meanwhile: queue behind it (stop
    // needs m_applyMutex to clear the flag, and takes the list after).
    push(std::move(node));
    return true;
  }
  claimRun(self);
  runQueued();
  node->command();
  releaseRun();
  return false;
}

size_t OverlayCommandQueue::applyPending() {
  const std::thread::id self = std::this_thread::get_id();
  // The per-frame path of a running view: no lock, and nothing allocated.
  if (drivenBy(self)) {
    if (m_head.load(std::memory_order_acquire) == nullptr) return 0;
    if (tryClaimRun(self)) {
      const size_t applied = runQueued();
      releaseRun();
      return applied;
    }
    // A caller-thread run (the view stopping) holds the claim.
  }
  return applyPendingLocked(self);
}

size_t OverlayCommandQueue::applyPendingLocked(std::thread::id self) {
  std::lock_guard<std::mutex> apply(m_applyMutex);
  m_frameThread.store(self, std::memory_order_release);
  m_driven.store(true, std::memory_order_seq_cst);
  claimRun(self);
  const size_t applied = runQueued();
  releaseRun();
  return applied;
}

void OverlayCommandQueue::stop() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> apply(m_applyMutex);
  m_driven.store(false, std::memory_order_seq_cst);
  claimRun(self);
  runQueued();
  releaseRun();
  m_frameThread.store(std::thread::id(), std::memory_order_release);
}

}  // namespace veld
