// Holds calls of test callbacks on their own threads until the test
// releases them, so that a test can act while a call is known to be running.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qtk_test {

class HoldGate {
 public:
  // Called on the held thread: blocks until release(); after release()
  // every call passes at once.
  void hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    enter(lock);
  }
  // As hold() for the first call only: a later call answers false at once.
  bool holdFirst() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (entered_ > 0) return false;
    enter(lock);
    return true;
  }
  // Waits until a call has entered hold (it stays held until release()).
  void waitInside() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_ > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // True while a call is held.
  bool inside() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_ > 0;
  }

 private:
  void enter(std::unique_lock<std::mutex>& lock) {
    ++entered_;
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    --held_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int held_ = 0;
  bool released_ = false;
};

}  // namespace qtk_test
