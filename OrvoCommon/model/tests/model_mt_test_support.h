// What the model concurrency tests share: a gate a task waits at until the
// test opens it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace model_mt_test {

struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;
  void Enter() {
    std::unique_lock<std::mutex> hold(lock);
    entered = true;
    changed.notify_all();
    changed.wait(hold, [this] { return open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

}  // namespace model_mt_test
