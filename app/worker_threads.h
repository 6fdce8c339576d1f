// Worker threads of the application layer: groups of workers that serve one
// timed work queue, named plain threads, and thread naming.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/work_queue.h"

namespace orvo_app {

// Longest thread name the kernel keeps (bytes, without the terminating 0).
inline constexpr size_t kThreadNameMax = 15;

// Names the calling thread; names longer than kThreadNameMax bytes are cut
// to that length (the kernel refuses longer ones). An empty name does nothing.
void SetCurrentThreadName(const char* name);

// Called by each worker on its own thread when it starts and when it ends.
class IWorkerHook {
 public:
  virtual ~IWorkerHook() {}
  virtual void onWorkerStart(size_t /*index*/) {}
  virtual void onWorkerEnd(size_t /*index*/) {}
};

// The hook record of the thread objects: two values and no-op operations.
struct WorkerHookRecord : public IWorkerHook {
  int32_t first = 64;
  int32_t second = 47;
};

// A handler that holds a value and does nothing with the items it is given
// (the default handler of the named threads holds 2).
class ValueWorkHandler : public IWorkHandler {
 public:
  explicit ValueWorkHandler(int32_t value) : value_(value) {}
  void run(WorkItem*) override {}
  int32_t value() const { return value_; }

 private:
  int32_t value_;
};

enum class WorkerMode {
  kPool,   // items one at a time, first in first out, shared by the workers
  kQueue,  // the whole list at once, due or not
  kTimed,  // every due item at once; waits for the first due time
};

// A set of workers over one queue. Pool workers are named
// "<name>:pool:<index>", the others "<name>".
class WorkerGroup {
 public:
  // `defaultHandler` (not owned) runs items posted without a handler;
  // `hook` (not owned; null for none) is told of each worker's start and end.
  WorkerGroup(const char* name, WorkerMode mode, size_t count, IWorkHandler* defaultHandler, IWorkerHook* hook);
  // Stops the workers when they still run, joins them and clears the queue.
  ~WorkerGroup();
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Creates the threads; a thread that cannot be created ends the process.
  void start();
  // Closes the group and queues one stop sentinel per worker: at the head
  // with the stopping flag set when `immediately` (queued work is
  // discarded), else due now (work already due runs first; work delayed
  // beyond now is discarded).
  void stop(bool immediately);
  // Joins every worker once; later calls return at once.
  void join();

  TimedWorkQueue& queue() { return queue_; }
  const std::string& name() const { return name_; }
  bool started() const { return started_.load(std::memory_order_acquire); }
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }
  // True once stop was called.
  bool closed() const { return closed_.load(std::memory_order_acquire); }
  // Handle of worker `index` once started; 0 otherwise.
  pthread_t threadHandle(size_t index) const;
  // Number of workers whose loop has ended.
  size_t finishedWorkers() const { return finished_.load(std::memory_order_acquire); }

 private:
  struct Worker {
    WorkerGroup* group;
    size_t index;
    pthread_t thread;
  };
  static void* threadMain(void* arg);
  void runPool(size_t index);
  void runBatches(bool dueOnly);
  void runItem(WorkItem* item);

  std::string name_;
  WorkerMode mode_;
  size_t count_;
  IWorkHandler* defaultHandler_;
  IWorkerHook* hook_;
  TimedWorkQueue queue_;
  std::vector<Worker> workers_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> joined_{false};
  std::atomic<size_t> finished_{0};
};

// A named thread that runs one function.
class PlainThread {
 public:
  PlainThread(const char* name, int32_t value);
  // Joins the thread when it was started and not joined.
  ~PlainThread();
  PlainThread(const PlainThread&) = delete;
  PlainThread& operator=(const PlainThread&) = delete;

  // Starts the thread running fn(arg); false when already started. A thread
  // that cannot be created ends the process.
  bool start(void (*fn)(void* arg), void* arg);
  void join();
  const std::string& name() const { return name_; }
  int32_t value() const { return value_; }
  pthread_t threadHandle() const { return started_ ? thread_ : pthread_t(); }

 private:
  static void* threadMain(void* arg);

  std::string name_;
  int32_t value_;
  void (*fn_)(void*) = nullptr;
  void* arg_ = nullptr;
  pthread_t thread_{};
  bool started_ = false;
  bool joined_ = false;
};

}  // namespace orvo_app
