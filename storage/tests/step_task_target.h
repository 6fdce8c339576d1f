// A task target that queues posted work (delays ignored) until the test
// runs it, one task at a time or all; it can be told to refuse work.
#pragma once

#include <deque>
#include <mutex>

#include "app/thread_service.h"

namespace orvo_app {
namespace testing {

// Queues posted work (delays ignored) until the test runs it one by one.
class StepTarget : public ITaskTarget {
 public:
  ~StepTarget() override {
    for (IWorkHandler* task : tasks_) task->discard(nullptr);
  }
  bool post(IWorkHandler* task, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refuse) return false;
    tasks_.push_back(task);
    return true;
  }
  void* ownerThread() override { return nullptr; }
  bool runOne() {
    IWorkHandler* task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) return false;
      task = tasks_.front();
      tasks_.pop_front();
    }
    task->run(nullptr);
    return true;
  }
  void runAll() {
    while (runOne()) {
    }
  }
  bool refuse = false;

 private:
  std::mutex mutex_;
  std::deque<IWorkHandler*> tasks_;
};

}  // namespace testing
}  // namespace orvo_app
