/*
 * Runs posted tasks on a fixed set of threads that share one queue. A single mutex guards the
 * queue and the stop flag, and the condition variable wakes threads when either changes.
 */
#include "OrvoCommon/core/gl_overlay_worker.h"

#include <pthread.h>

#include <utility>

namespace {

// The longest thread name the system takes, without its terminator.
constexpr size_t kThreadNameChars = 15;

}  // namespace

OverlayWorker::OverlayWorker(size_t threads, const std::string& name) {
  const size_t count = threads > 0 ? threads : 1;
  threads_.reserve(count);
  // The name is captured by value because the threads outlive the constructor's argument.
  for (size_t i = 0; i < count; ++i) threads_.emplace_back([this, name] { Run(name); });
}

OverlayWorker::~OverlayWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  // Joining waits for running tasks, so the destructor must not run on one of these threads.
  for (std::thread& thread : threads_) thread.join();
}

void OverlayWorker::Post(Task task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void OverlayWorker::Run(const std::string& name) {
  if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, kThreadNameChars).c_str());
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Outside the lock: a task may post another.
    task();
  }
}
