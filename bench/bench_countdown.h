// Lets a benchmark thread wait until the threads it feeds have counted a
// target number of items (messages handled, tasks run).
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace bench {

class BenchCountdown {
 public:
  void Reset(int64_t target) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_.store(target, std::memory_order_relaxed);
    count_.store(0, std::memory_order_relaxed);
    done_ = false;
  }
  // Counts one item; the item that reaches the target wakes the waiter.
  void Count() {
    if (count_.fetch_add(1, std::memory_order_acq_rel) + 1 == target_.load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      cond_.notify_all();
    }
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::atomic<int64_t> target_{0};
  std::atomic<int64_t> count_{0};
  bool done_ = false;
};

}  // namespace bench
