// The thread service of the application layer: the factory through which
// modules obtain message threads, fast message threads, thread pools, plain
// threads and executors, and the owner of the five named worker threads.
// The named workers are the engine application's, one set per process: made
// with the service before the first map, used by every map and reused by
// the next one after a map goes (a destroyed map leaves none of its own);
// they end with the process.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>

#include "app/work_queue.h"
#include "app/worker_threads.h"

namespace orvo_app {

// Something that runs posted tasks on its own thread. A task is accepted
// (true: it will be run or discarded exactly once) or refused (false: the
// caller keeps it).
class ITaskTarget {
 public:
  virtual ~ITaskTarget() {}
  virtual bool post(IWorkHandler* task, uint32_t delayMs) = 0;
  // The thread that runs the tasks, or null when unknown.
  virtual void* ownerThread() = 0;
};

// Told when a thread object's worker starts and ends (on that thread).
class IThreadCallback {
 public:
  virtual ~IThreadCallback() {}
  virtual void onThreadStart() = 0;
  virtual void onThreadEnd() = 0;
};

// Stopping and joining, as every thread object offers them.
class IFastMessageThread {
 public:
  virtual ~IFastMessageThread() {}
  virtual void stop(bool immediately) = 0;
  virtual void join() = 0;
};

// What every thread object has: its owner record, its worker hook and its
// workers over one queue.
class ThreadObject : public IFastMessageThread {
 public:
  ~ThreadObject() override;
  ThreadObject(const ThreadObject&) = delete;
  ThreadObject& operator=(const ThreadObject&) = delete;

  // Stops the workers: a stop sentinel at the head when `immediately`
  // (queued work is dropped), else behind the work that is due (it runs
  // first; delayed work is dropped). Posts are refused from then on.
  void stop(bool immediately) override;
  // Joins every worker once.
  void join() override;
  // The first worker's thread handle once started, else null.
  void* threadId() const;

  int32_t priority() const { return priority_; }
  const WorkerHookRecord& hookRecord() const { return hookRecord_; }
  const std::string& name() const { return workers_.name(); }

 protected:
  ThreadObject(const char* name, WorkerMode mode, size_t count, int32_t priority, IThreadCallback* callback,
               IWorkHandler* defaultHandler);
  TimedWorkQueue& queue() { return workers_.queue(); }
  bool stopped() const { return workers_.closed(); }

 private:
  // Tells the hook record and the owner's callback of a worker's start and
  // end; a member of its own so that workers never touch this object's
  // virtual table while a derived class is built or destroyed.
  struct OwnerHook : public IWorkerHook {
    ThreadObject* owner = nullptr;
    void onWorkerStart(size_t index) override;
    void onWorkerEnd(size_t index) override;
  };

  int32_t priority_;
  IThreadCallback* callback_;
  WorkerHookRecord hookRecord_;
  OwnerHook ownerHook_;
  WorkerGroup workers_;
};

// One worker taking items one at a time, first in first out.
class FastMessageThread : public ThreadObject {
 public:
  FastMessageThread(const char* name, int32_t priority, IThreadCallback* callback);
  // Appends `task`; false (task not taken) once the thread was stopped.
  bool post(IWorkHandler* task);
};

// One worker over a timed queue taking every due item at once.
class MessageThread : public ThreadObject, public ITaskTarget {
 public:
  MessageThread(const char* name, int32_t priority, IThreadCallback* callback, IWorkHandler* defaultHandler = nullptr);
  // Due now; false (task not taken) once the thread was stopped.
  bool post(IWorkHandler* task);
  bool postDelayed(IWorkHandler* task, uint32_t delayMs);

  // ITaskTarget
  bool post(IWorkHandler* task, uint32_t delayMs) override { return postDelayed(task, delayMs); }
  void* ownerThread() override { return threadId(); }
};

// A message thread whose queue can be inspected.
class PollableMessageThread : public MessageThread {
 public:
  PollableMessageThread(const char* name, int32_t priority, IThreadCallback* callback);
  // Handler of the first queued item and its remaining delay in ms; null
  // when the queue is empty (the delay is then left untouched).
  IWorkHandler* nextDue(uint64_t* delayMs);
};

// `count` workers sharing one first-in-first-out queue; worker i is named
// "<name>:pool:<i>".
class ThreadPool : public ThreadObject {
 public:
  ThreadPool(const char* name, size_t count);
  bool post(IWorkHandler* task);
};

// Forwards tasks to a target.
class Executor {
 public:
  explicit Executor(ITaskTarget* target) : target_(target) {}
  bool execute(IWorkHandler* task) { return target_ != nullptr && target_->post(task, 0); }
  bool execute(IWorkHandler* task, uint32_t delayMs) { return target_ != nullptr && target_->post(task, delayMs); }
  ITaskTarget* target() const { return target_; }

 private:
  ITaskTarget* target_;
};

class ThreadService {
 public:
  static constexpr int32_t kNamedThreadCount = 5;
  // "orvo_io_thread", "orvo_file_thread", "orvo_wyx_file_thread",
  // "orvo_db_thread", "orvo_cache_thread".
  static const char* const kNamedThreadNames[kNamedThreadCount];

  // The process-wide service, made on the first call from `mainTarget`
  // (the application context's main-thread forwarder); later calls return
  // it and ignore the argument.
  static ThreadService* instance(ITaskTarget* mainTarget);
  // The process-wide service, or null before it was made.
  static ThreadService* current();

  // A service of its own (tests; the process uses instance()).
  explicit ThreadService(ITaskTarget* mainTarget);
  // Stops and joins the five named threads.
  virtual ~ThreadService();
  ThreadService(const ThreadService&) = delete;
  ThreadService& operator=(const ThreadService&) = delete;

  // The caller owns each returned object (destroying it stops and joins it).
  virtual std::unique_ptr<PollableMessageThread> createMessageThread(const char* name, int32_t priority,
                                                                     IThreadCallback* callback);
  virtual std::unique_ptr<FastMessageThread> createFastMessageThread(const char* name, int32_t priority,
                                                                     IThreadCallback* callback);
  // Not started; a null name gives an empty one.
  virtual std::unique_ptr<PlainThread> createThread(const char* name, int32_t value);
  virtual std::unique_ptr<ThreadPool> createThreadPool(const char* name, size_t count);
  virtual std::unique_ptr<Executor> createExecutor(ITaskTarget* target);
  // The calling thread's handle.
  virtual pthread_t currentThread();
  virtual Executor* mainExecutor();
  // Named thread 0-4 in the order of kNamedThreadNames; null otherwise.
  virtual MessageThread* namedThread(int32_t index);

 private:
  Executor mainExecutor_;
  ValueWorkHandler namedDefaultHandler_{2};
  std::unique_ptr<MessageThread> named_[kNamedThreadCount];
};

}  // namespace orvo_app
