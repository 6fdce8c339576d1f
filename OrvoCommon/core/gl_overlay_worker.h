// The one-thread worker an overlay container may own (when its owner's map
// was created with the worker flag): work that must not hold up the render
// thread is posted to it as function objects, run in the order posted on
// the worker's own threads. The worker is held by shared reference; when
// the last one goes, the threads finish the task they are running and stop,
// and tasks not started are dropped.
#pragma once

#include <stddef.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Threads of an overlay container's worker.
inline constexpr size_t kOverlayContainerWorkerThreads = 1;

class OverlayWorker {
 public:
  using Task = std::function<void()>;

  // Starts `threads` threads (at least one), named `name` when given (the
  // system keeps 15 characters).
  explicit OverlayWorker(size_t threads, const std::string& name = std::string());
  ~OverlayWorker();
  OverlayWorker(const OverlayWorker&) = delete;
  OverlayWorker& operator=(const OverlayWorker&) = delete;

  // Appends the task and wakes a thread; nothing for an empty task. The
  // caller does not wait for it.
  void Post(Task task);
  size_t ThreadCount() const { return threads_.size(); }

 private:
  void Run(const std::string& name);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
