// Stopping the repeating timer from another thread while a tick is inside
// OnTimer on a real message thread: stop returns only after that tick left
// OnTimer, and no tick follows.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/thread_service.h"
#include "map_data/profile/collect_timer.h"

namespace {

class BlockingListener : public data_profiler::ICollectTimerListener {
 public:
  void OnTimer() override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++ticks_;
    inside_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    inside_ = false;
  }
  void waitInside() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return inside_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool inside() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inside_;
  }
  int ticks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ticks_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool released_ = false;
  int ticks_ = 0;
};

TEST(CollectTimerMtTest, StopFromAnotherThreadWaitsForTheRunningTickAndEndsTheTimer) {
  orvo_app::MessageThread thread("collect_timer_mt", 0, nullptr);
  BlockingListener listener;
  data_profiler::CollectTimer timer(&thread);
  ASSERT_TRUE(timer.start(&listener, 1, data_profiler::kCollectTimerKind, data_profiler::kCollectTimerProfilerId));
  listener.waitInside();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    timer.stop();
    stopped.store(true);
  });
  // Whenever the stopper got to stop, it cannot return while the tick is
  // inside OnTimer.
  EXPECT_TRUE(listener.inside());
  EXPECT_FALSE(stopped.load());
  listener.release();
  stopper.join();
  EXPECT_TRUE(stopped.load());
  const int ticks = listener.ticks();
  // A tick posted before the stop finds the task cancelled: flush the
  // thread with a task of its own and count again.
  std::mutex mutex;
  std::condition_variable done;
  bool flushed = false;
  auto* flush = new orvo_app::FunctionTask([&] {
    std::lock_guard<std::mutex> lock(mutex);
    flushed = true;
    done.notify_all();
  });
  ASSERT_TRUE(thread.postDelayed(flush, 5));
  {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return flushed; });
  }
  EXPECT_EQ(listener.ticks(), ticks);
  thread.stop(true);
  thread.join();
}

}  // namespace
