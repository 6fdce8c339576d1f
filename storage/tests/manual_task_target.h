// A task target that queues posted tasks until the test runs them on its own
// thread.
#pragma once

#include <deque>
#include <mutex>

#include "app/thread_service.h"

namespace orvo_app {

class ManualTaskTarget : public ITaskTarget {
 public:
  ~ManualTaskTarget() override {
    for (IWorkHandler* task : tasks_) task->discard(nullptr);
  }
  bool post(IWorkHandler* task, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(task);
    return true;
  }
  void* ownerThread() override { return nullptr; }

  // Runs tasks (also those they post) until none is left; returns how many ran.
  int runAll() {
    int ran = 0;
    for (;;) {
      IWorkHandler* task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return ran;
        task = tasks_.front();
        tasks_.pop_front();
      }
      task->run(nullptr);
      ++ran;
    }
  }
  size_t pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::deque<IWorkHandler*> tasks_;
};

}  // namespace orvo_app
