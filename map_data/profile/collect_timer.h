// The data layer's repeating timer: runs a listener's OnTimer every
// `interval` milliseconds on a message thread. Each tick is a task that posts
// itself again before it calls the listener, so the timer runs until it is
// stopped. Stopping is safe at any moment, also while a tick is queued or
// running: a stopped timer's queued tick calls nothing and frees itself on
// its next run, and stop returns only once a tick running on another thread
// has left OnTimer (a tick may stop or restart its own timer).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "app/thread_service.h"

namespace data_profiler {

// Kind of the timer tasks on the message thread, and the owners' ids.
constexpr int32_t kCollectTimerKind = 7;
constexpr int32_t kCollectTimerProfilerId = 42;

class ICollectTimerListener {
 public:
  virtual ~ICollectTimerListener() {}
  virtual void OnTimer() = 0;
};

class CollectTimerTask;

class CollectTimer {
 public:
  // `thread` (not owned) runs the ticks and outlives the timer's tasks.
  explicit CollectTimer(orvo_app::ITaskTarget* thread) : thread_(thread) {}
  // stop; a queued tick outlives the timer and frees itself.
  ~CollectTimer();
  CollectTimer(const CollectTimer&) = delete;
  CollectTimer& operator=(const CollectTimer&) = delete;

  // False (nothing changes) for a null listener, an interval of 0 or a
  // timer without a thread; otherwise replaces the running task with a new
  // one whose first tick comes `interval` ms from now.
  bool start(ICollectTimerListener* listener, uint64_t interval, int32_t kind, int32_t sourceId);
  void stop();
  bool isRunning() const;

 private:
  orvo_app::ITaskTarget* const thread_;
  mutable std::mutex lock_;
  bool stopped_ = true;
  std::shared_ptr<CollectTimerTask> current_;
};

// One start's tick: posted to the thread with the interval as delay; keeps
// itself alive while queued.
class CollectTimerTask : public orvo_app::IWorkHandler, public std::enable_shared_from_this<CollectTimerTask> {
 public:
  static std::shared_ptr<CollectTimerTask> create(orvo_app::ITaskTarget* thread, ICollectTimerListener* listener,
                                                  uint64_t interval, int32_t kind, int32_t sourceId);
  ~CollectTimerTask() override = default;

  // No tick calls the listener after this returns (unless called from
  // within the tick itself); the queued task ends on its next run.
  bool cancel();
  bool cancelled() const { return cancelled_.load(); }
  // What the owner passed for the message thread.
  int32_t kind() const { return kind_; }
  int32_t sourceId() const { return sourceId_; }
  void run(orvo_app::WorkItem* item) override;
  void discard(orvo_app::WorkItem* item) override;

 private:
  CollectTimerTask(orvo_app::ITaskTarget* thread, ICollectTimerListener* listener, uint64_t interval, int32_t kind,
                   int32_t sourceId)
      : thread_(thread), listener_(listener), interval_(interval), kind_(kind), sourceId_(sourceId) {}
  // Posts the task with the interval; false when the thread refused it.
  bool post();
  // Drops the queued task's reference to itself (it may go now).
  void release();

  orvo_app::ITaskTarget* const thread_;
  ICollectTimerListener* const listener_;
  const uint64_t interval_;
  const int32_t kind_;
  const int32_t sourceId_;
  std::atomic<bool> cancelled_{false};
  // Held while a tick runs; cancel takes it after setting the flag.
  std::recursive_mutex tickMutex_;
  std::mutex selfMutex_;
  std::shared_ptr<CollectTimerTask> self_;
};

}  // namespace data_profiler
