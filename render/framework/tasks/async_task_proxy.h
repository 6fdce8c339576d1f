// The async task proxy of a map view: framework task 0, owner of the view's
// worker threads (ThreadPool) and task queues (TaskPool).
//
// Engine code looks the proxy up under key 0 of the framework's task table
// and hands it tasks with addTaskIfRunning; owners delete their waiting
// tasks, wait for their running ones, and suspend or resume whole
// categories through it.
//
// Life: construct; register under key 0 and start (vitrel::AsyncState);
// CreateThreadPool; StartThreadPool; any number of AddTask, SetReceiveTask,
// DeleteTasks and IsTaskExist from any thread; the framework task's Shut
// (state 1, then DoShut: every queue closed and drained); DestroyThreadPool
// (the workers joined, no queue found any more, the tasks they still hold
// released); the last release (the queues go with the proxy).
//
// Threads: the pool calls come from the owner's thread; AddTask and the
// searches and deletions from any thread. DeleteTasks and DoShut with the
// running status wait until the matching running tasks end, so they must
// not be called from a task of the kinds they wait for.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "render/framework/tasks/framework_task.h"
#include "render/framework/tasks/task.h"
#include "render/framework/tasks/thread_pool.h"

namespace zrc {

class AsyncTaskProxy : public vitrel::Task {
 public:
  // `owner` is kept for the owner's use (not by the task machinery).
  explicit AsyncTaskProxy(void* owner = nullptr);
  // DestroyThreadPool.
  ~AsyncTaskProxy() override;

  // Hands `task` to `proxy`'s AddTask only while the proxy is started;
  // false otherwise, without touching the task. The caller keeps its
  // reference either way.
  static bool addTaskIfRunning(vitrel::Task* proxy, zrc::Task* task);

  // One worker per attribute named "Map-<number>-<index>" (the framework
  // passes the engine id), and the queues the attributes name. Once per
  // proxy: false for an empty list or when a pool was made before.
  // `controller` is kept for the owner.
  bool CreateThreadPool(const std::vector<ThreadAttribute>& attributes, vitrel::BaseObserver* observer,
                        void* controller, int32_t number);
  // The pool runs and every category of every queue is received; the idle
  // workers are woken for the tasks that came before.
  void StartThreadPool();

  // To the queue of the task's type (else queue 0), with a reference; on
  // acceptance an idle worker of that queue is woken. False for null, a closed category or
  // queue, or no queue at all; the caller keeps its reference.
  bool AddTask(zrc::Task* task) override;
  // Resumes (true) or suspends (false) the categories in every queue; a
  // suspended category keeps accepting. A resume wakes the workers.
  void SetReceiveTask(TaskCategoryUnion categories, bool bReceiveTask);
  // removeTasks on every queue in turn: with the running status it returns
  // only when no matching task runs in any queue. False when a wait gave up
  // (see TaskQueue::waitRunningTask); the waiting tasks go all the same.
  bool DeleteTasks(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status, int64_t guid);
  bool IsTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status, int64_t guid);
  // The pool stops (state 8, nobody woken) and every queue is closed, its
  // running tasks waited for and its waiting tasks released. True.
  bool DoShut() override;
  // The workers are woken, leave their loops and are joined; the queues are
  // closed and let their tasks go, and no task is accepted from then on.
  // Nothing without a pool. Must not run on a worker.
  void DestroyThreadPool();

  // One pass of a worker: pulls a task for the worker's attribute, runs it,
  // releases it and ends its running count. 1 when a task ran, else 0.
  static uint32_t DoThreadWorkFunc(CZvThread* thread, void* proxy);

  // Makes the running-task waits under way and to come give up (true), or
  // wait again (false); for an owner that must not block any longer.
  void CancelWaits(bool cancel);

  int64_t GetAcceptedCount() const { return m_accepted.load(std::memory_order_acquire); }
  void* GetOwner() const { return m_owner; }
  void* GetController() const { return m_controller; }
  ThreadPool* GetThreadPool() { return &m_threadPool; }
  TaskPool* GetTaskPool() { return &m_taskPool; }

 private:
  std::atomic<int64_t> m_accepted{0};
  void* const m_owner;
  void* m_controller = nullptr;
  ThreadPool m_threadPool;
  TaskPool m_taskPool;
};

}  // namespace zrc
