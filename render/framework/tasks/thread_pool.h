// The worker threads of a view and the task queues they serve.
//
//  - ThreadAttribute: what one worker serves (queue 0, or the queue of one
//    task type);
//  - CZvThread: one named worker thread, told to its observer when it
//    begins and ends;
//  - ThreadPool: the workers with their state word (1 created, 2 running, 8
//    stopping) and, per queue they serve, the lock and condition on which
//    its idle workers wait;
//  - TaskPool: the queues by key: 0 the default priority queue, any other
//    key a task type with a queue of its own.
//
// Wake-ups: the workers that serve one queue form a wait group. A task
// accepted into a queue counts a wake-up of that queue's group and, when a
// worker of the group is idle, wakes one under the group's lock. A worker
// notes the count before it looks for work and, finding none, waits only
// while the count is unchanged, so a task that arrives between its look and
// its wait is never left waiting for the next one. A worker that runs a task
// looks again before it waits, so one wake-up per task keeps every task
// moving. Starting, resuming and destroying wake every idle worker.
//
// Threads: the pool is made, started, stopped and destroyed by the proxy's
// owner (the view's logic thread); workers read the state word without a
// lock. The task pool's queues are made by init before it is marked
// initialised and live as long as the task pool, so adds, pulls and searches
// find them without a lock; destroy closes them and releases their tasks.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qtk/lock.h"
#include "qtk/thread/looper.h"
#include "render/base/ref_counted.h"
#include "render/framework/tasks/framework_task.h"
#include "render/framework/tasks/task_queue.h"

namespace qtk {
class Thread;
}  // namespace qtk

namespace zrc {

// Kinds of workers (ThreadAttribute::kind).
inline constexpr int32_t kThreadServesDefault = 0;   // queue 0, asked with priorities 0, 1, 2
inline constexpr int32_t kThreadServesPriority = 1;  // queue 0, asked once with the priority in key
inline constexpr int32_t kThreadServesQueue = 2;     // the queue of the type in key
// Queue kinds of a kThreadServesQueue worker.
inline constexpr int32_t kQueueKindTime = 1;  // first in, first out; any other value: by priority

// What one worker serves.
struct ThreadAttribute {
  int32_t first = 0;  // not used by the pool
  int32_t kind = kThreadServesDefault;
  int32_t queueKind = 0;
  int32_t key = 0;
};

class CZvThread;

// The work of one pass: runs at most one task for `thread`; nonzero when it
// ran one.
using ThreadWorkFunc = uint32_t (*)(CZvThread* thread, void* userData);
// The loop a worker runs with its user data.
using ThreadEntry = void (*)(CZvThread* thread, void* userData);

// States of a worker.
inline constexpr int32_t kThreadCreated = 0;
inline constexpr int32_t kThreadEnded = 1;
inline constexpr int32_t kThreadRunning = 2;

// One worker thread; it runs from construction on.
class CZvThread : public qtk::Runnable {
 public:
  // Starts the thread named `name`; holds a reference to `observer` (may be
  // null).
  CZvThread(const ThreadAttribute& attribute, ThreadEntry entry, const char* name, void* userData,
            vitrel::BaseObserver* observer, int32_t index);
  // Joins the thread (the caller made it leave its loop) and releases the
  // observer.
  ~CZvThread() override;
  CZvThread(const CZvThread&) = delete;
  CZvThread& operator=(const CZvThread&) = delete;

  // On the new thread: the observer's start event, the entry, the end event.
  void Run() override;

  const ThreadAttribute& GetAttribute() const { return m_attribute; }
  const std::string& GetName() const { return m_name; }
  int32_t GetIndex() const { return m_index; }
  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  // Whether the calling thread is this worker.
  bool IsCurrent() const;

 private:
  const ThreadAttribute m_attribute;
  const ThreadEntry m_entry;
  void* const m_userData;
  vitrel::SmartPtr<vitrel::BaseObserver> m_observer;
  const std::string m_name;
  const int32_t m_index;
  std::atomic<int32_t> m_state{kThreadCreated};
  std::unique_ptr<qtk::Thread> m_thread;
};

// The wait group of the workers of `attribute`: the key of the queue they
// serve (0 for queue 0).
int32_t ServedQueueKey(const ThreadAttribute& attribute);

// States of a thread pool.
inline constexpr int32_t kThreadPoolCreated = 1;
inline constexpr int32_t kThreadPoolRunning = 2;
inline constexpr int32_t kThreadPoolStopping = 8;

class ThreadPool {
 public:
  ThreadPool() = default;
  // Destroy.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // One worker per attribute, named "Map-<number>-<index>", each calling
  // `work` with `userData`. False when the pool has workers already.
  bool Create(const std::vector<ThreadAttribute>& attributes, vitrel::BaseObserver* observer, int32_t number,
              ThreadWorkFunc work, void* userData);
  // State 2 (unless stopping), and a wake-up for one idle worker of the
  // queue `queueKey` (a task came into it).
  void Wake(int32_t queueKey);
  // State 2 (unless stopping), and every idle worker woken.
  void WakeAll();
  // State 8 without a wake-up: a worker leaves its loop after its current
  // task, idle workers keep waiting.
  void Stop();
  // State 8, then every worker is woken, leaves its loop and is joined, and
  // the list is emptied. Must not run on one of the pool's workers.
  void Destroy();

  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  size_t GetThreadCount() const { return m_threads.size(); }
  const CZvThread* GetThread(size_t index) const { return index < m_threads.size() ? m_threads[index].get() : nullptr; }
  // Whether the calling thread is one of the workers.
  bool IsWorkerThread() const;

 private:
  // The idle workers of one served queue wait on its lock's condition.
  struct WaitGroup {
    int32_t queueKey = 0;
    qtk::Mutex mutex;
    // Wake-ups so far; read by a worker before it looks for work, counted
    // by the wakers before they look at `idle`.
    std::atomic<uint64_t> wakeups{0};
    // Workers of the group that are about to wait or waiting.
    std::atomic<int32_t> idle{0};
  };

  static void WorkerLoop(CZvThread* thread, void* pool);
  void Loop(CZvThread* thread);
  void Running();
  void WakeGroup(WaitGroup* group, bool all);
  WaitGroup* GroupOf(int32_t queueKey);

  ThreadWorkFunc m_work = nullptr;
  void* m_userData = nullptr;
  std::vector<std::unique_ptr<CZvThread>> m_threads;
  // Made with the workers, before any of them runs; kept until destruction.
  std::vector<std::unique_ptr<WaitGroup>> m_groups;
  std::atomic<int32_t> m_state{kThreadPoolCreated};
  // Cleared (and every group woken) once the pool is being destroyed; read
  // by the workers under their group's lock.
  std::atomic<bool> m_waitFlag{true};
};

// The queues of a view by key.
class TaskPool {
 public:
  TaskPool();
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queue 0 (by priority), and for every kThreadServesQueue attribute whose
  // key is at least 1 a queue under that key (first in, first out for
  // queue kind 1, else by priority). Once per task pool: false when it was
  // initialised before.
  bool init(const std::vector<ThreadAttribute>& attributes);
  // Closes every queue, waits for its running tasks and releases its
  // waiting ones. False when a wait gave up.
  bool stop();
  // No queue is found any more; every queue is closed and releases the
  // tasks it holds. The queue objects stay until the task pool goes, so a
  // caller that found one just before uses a closed queue.
  void destroy();

  bool isInitialised() const { return m_initialised.load(std::memory_order_acquire); }
  bool wasInitialised();
  size_t getQueueCount() const { return isInitialised() ? m_queues.size() : 0; }

  // To the queue of the task's type, else queue 0; false when refused. The
  // key of the queue that took it goes to `queueKey` (may be null).
  bool addTask(Task* task, int32_t* queueKey);
  // A task for a worker of `attribute`, counted as running; null when none.
  Task* pullTask(const ThreadAttribute& attribute);
  // The task of `category` and `type` ran and was released.
  void finishTask(uint32_t category, uint32_t type);

  // Calls `op` for every queue in key order; stops at the first queue for
  // which it answers true and answers whether one did.
  template <class Op>
  bool anyQueue(Op op) {
    if (!isInitialised()) return false;
    for (auto& entry : m_queues) {
      if (entry.second != nullptr && op(entry.second.get())) return true;
    }
    return false;
  }
  // Calls `op` for every queue in key order.
  template <class Op>
  void eachQueue(Op op) {
    anyQueue([&op](TaskQueue* queue) {
      op(queue);
      return false;
    });
  }

 private:
  // The key of the queue of a task type (its own, else 0); null when none.
  TaskQueue* QueueOfType(uint32_t type, int32_t* key);
  TaskQueue* QueueOfKey(int32_t key);

  // Serialises init, stop and destroy.
  std::mutex m_adminMutex;
  // Written by init only, before m_initialised is set.
  std::map<int32_t, std::unique_ptr<TaskQueue>> m_queues;
  TaskQueue* m_defaultQueue = nullptr;
  std::atomic<bool> m_initialised{false};
  bool m_everInitialised = false;
};

}  // namespace zrc
