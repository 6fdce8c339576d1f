/*
 * Drives a repeating callback by keeping one self-posting task per start. The timer holds a
 * reference only to its current task, while a queued task also owns itself through self_, so it
 * lives until the message thread runs or discards it. Control passes from start to create and
 * post, then from run to post and OnTimer, until cancel sets the flag.
 */
#include "map_data/profile/collect_timer.h"

#include <limits>
#include <utility>

namespace data_profiler {

CollectTimer::~CollectTimer() { stop(); }

bool CollectTimer::start(ICollectTimerListener* listener, uint64_t interval, int32_t kind, int32_t sourceId) {
  if (listener == nullptr || interval == 0 || thread_ == nullptr) return false;
  std::shared_ptr<CollectTimerTask> previous;
  std::shared_ptr<CollectTimerTask> task = CollectTimerTask::create(thread_, listener, interval, kind, sourceId);
  {
    std::lock_guard<std::mutex> lock(lock_);
    previous = std::move(current_);
    current_ = task;
    // A refused first post leaves the timer stopped, and the earlier task is still cancelled
    // below.
    stopped_ = task == nullptr;
  }
  // Cancelled outside the timer's lock: waiting for a tick under it could
  // deadlock with a tick that stops or restarts this timer.
  if (previous != nullptr) previous->cancel();
  return task != nullptr;
}

void CollectTimer::stop() {
  std::shared_ptr<CollectTimerTask> task;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (stopped_) return;
    stopped_ = true;
    task = std::move(current_);
  }
  if (task != nullptr) task->cancel();
}

bool CollectTimer::isRunning() const {
  std::lock_guard<std::mutex> lock(lock_);
  return !stopped_;
}

std::shared_ptr<CollectTimerTask> CollectTimerTask::create(orvo_app::ITaskTarget* thread,
                                                           ICollectTimerListener* listener, uint64_t interval,
                                                           int32_t kind, int32_t sourceId) {
  std::shared_ptr<CollectTimerTask> task(new CollectTimerTask(thread, listener, interval, kind, sourceId));
  {
    std::lock_guard<std::mutex> lock(task->selfMutex_);
    // Set before post, because the tick may run on the thread before create returns.
    task->self_ = task;
  }
  if (!task->post()) {
    task->release();
    return nullptr;
  }
  return task;
}

bool CollectTimerTask::post() {
  const uint64_t limit = std::numeric_limits<uint32_t>::max();
  // Intervals above 4294967295 ms are capped, as the delay is passed in 32 bits.
  const uint32_t delay = static_cast<uint32_t>(interval_ > limit ? limit : interval_);
  return thread_->post(this, delay);
}

void CollectTimerTask::release() {
  std::shared_ptr<CollectTimerTask> self;
  {
    std::lock_guard<std::mutex> lock(selfMutex_);
    self.swap(self_);
  }
  // This object may end with `self`: nothing of it is touched afterwards.
}

bool CollectTimerTask::cancel() {
  cancelled_.store(true);
  // Waits for a tick running on another thread (the flag stops the next).
  std::lock_guard<std::recursive_mutex> tick(tickMutex_);
  return true;
}

void CollectTimerTask::run(orvo_app::WorkItem*) {
  // Keeps the object alive until run returns, since release drops self_.
  std::shared_ptr<CollectTimerTask> keep = shared_from_this();
  {
    std::lock_guard<std::recursive_mutex> tick(tickMutex_);
    if (!cancelled_.load()) {
      // With the next tick queued first, a listener that stops the timer cancels that tick, which
      // then ends through release.
      if (post()) {
        listener_->OnTimer();
        return;
      }
    }
  }
  release();
}

void CollectTimerTask::discard(orvo_app::WorkItem*) { release(); }

}  // namespace data_profiler
