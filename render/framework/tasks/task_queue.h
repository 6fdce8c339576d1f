// Task queues: where background tasks wait until a worker takes them.
//
//  - TaskStack: the waiting tasks of one category, in ascending priority,
//    then ascending creation time; equal keys leave in the order they came.
//    Each priority has a list of its own, in creation order (a new task
//    almost always goes at its end).
//  - TaskQueuePriority: one task stack per category; a pull asks the stacks
//    in the order 1, 2, 4, 8, 16, so a category-1 task always leaves before
//    a category-2 task that waits at the same time.
//  - TaskQueueTime: one list, first in, first out, whatever the priorities.
//
// Both queue kinds count their running tasks per category and type, from the
// pull that hands a task out until the worker's removeRunningTask after the
// task ran and was released, so an owner can wait until none of its kind
// runs (waitRunningTask) before it goes away.
//
// State of a stack or time queue: 0 suspended (accepts, hands out nothing),
// 1 receiving, 2 closed (refuses, hands out nothing; final). New stacks and
// queues are suspended until the pool resumes them.
//
// Threads: any thread adds, searches and removes; workers pull. Each stack
// and each time queue has its own recursive lock. The running counts are
// atomic; their lock only guards the making of a new (category, type) entry
// and is the one the waits sleep on. The order is stack (or time queue)
// lock, then running-count lock.
// Tasks that leave unrun are released after the lock is dropped, since a
// task's destructor may hand new work to the same queue.
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "qtk/lock.h"
#include "render/framework/tasks/task.h"

namespace zrc {

// States of a task stack and of a time queue.
inline constexpr int32_t kTaskQueueSuspended = 0;
inline constexpr int32_t kTaskQueueReceiving = 1;
inline constexpr int32_t kTaskQueueClosed = 2;

// How long waitRunningTask waits for running tasks by default before it
// gives up (and says so in the log).
inline constexpr int64_t kRunningWaitBoundMs = 30000;
// Polling intervals of waitRunningTask: every millisecond during the first
// second, every 100 ms after it (a task that ends wakes the wait at once).
inline constexpr uint32_t kRunningWaitFastPollMs = 1;
inline constexpr uint32_t kRunningWaitSlowPollMs = 100;
inline constexpr int64_t kRunningWaitFastPhaseMs = 1000;

class TaskQueue;

// The waiting tasks of one category. Holds one reference per task.
class TaskStack {
 public:
  explicit TaskStack(uint32_t category);
  // Releases every task still waiting.
  ~TaskStack();
  TaskStack(const TaskStack&) = delete;
  TaskStack& operator=(const TaskStack&) = delete;

  // False for null or a closed stack (no reference taken); a suspended
  // stack accepts.
  bool addTask(Task* task);
  // Releases every waiting task that matches; always true.
  bool removeTask(TaskTypeUnion types, int64_t ownerId);
  // While receiving, the first task of the order, with its reference,
  // counted as running in `queue`; else null. The priority is not used.
  Task* pullTask(ETaskPriority priority, TaskQueue* queue);
  // A type union of all ones: whether any task waits. Otherwise whether a
  // waiting task matches.
  bool isTaskExist(TaskTypeUnion types, int64_t ownerId);
  bool isTaskExist(const std::string& name);

  // Suspend and resume change nothing once the stack is closed.
  void suspend();
  void resume();
  void close();

  uint32_t getCategory() const { return m_category; }
  int32_t getState();
  size_t size();

 private:
  // Every waiting task, in order, under the lock.
  template <class Fn>
  void EachLocked(Fn fn) const {
    for (const auto& bucket : m_buckets) {
      for (Task* task : bucket.second) fn(task);
    }
  }

  const uint32_t m_category;
  int32_t m_state = kTaskQueueSuspended;
  // Priority -> its waiting tasks by creation time (equal times in arrival
  // order); no list is empty.
  std::map<int32_t, std::deque<Task*>> m_buckets;
  size_t m_size = 0;
  // Kept with the lists under the lock; a pull reads it first and leaves an
  // empty stack without locking it.
  std::atomic<size_t> m_count{0};
  qtk::Mutex m_mutex;
};

// The base of both queue kinds: the operations the pool calls and the
// running counts.
class TaskQueue {
 public:
  TaskQueue() = default;
  virtual ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  virtual bool addTask(Task* task) = 0;
  virtual Task* pullTask(ETaskPriority priority) = 0;
  // Status bit 0: a waiting task of the categories matches (types, owner);
  // status bit 1: a task of the categories and types runs (any owner).
  virtual bool isTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                           int64_t ownerId) = 0;
  virtual bool isTaskExist(const std::string& name) = 0;
  virtual void suspendTasks(TaskCategoryUnion categories) = 0;
  virtual void resumeTasks(TaskCategoryUnion categories) = 0;
  virtual void closeTasks(TaskCategoryUnion categories) = 0;
  // With status bit 1, first waits until no task of the categories and
  // types runs; then, whatever the status, releases the matching waiting
  // tasks. True unless the wait gave up (bound passed or cancelled), in
  // which case the waiting tasks are released all the same.
  virtual bool removeTasks(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                           int64_t ownerId) = 0;

  void addRunningTask(uint32_t category, uint32_t type);
  // Nothing for an entry that does not exist or is at 0 (logged).
  void removeRunningTask(uint32_t category, uint32_t type);
  // The sum of the running counts whose category and type meet the unions.
  int32_t getRunningTaskCount(TaskCategoryUnion categories, TaskTypeUnion types);
  // Waits, holding no queue lock, until no task of the categories and types
  // runs; true then. Gives up with false, logged, once the queue's wait
  // bound has passed or its waits are cancelled.
  bool waitRunningTask(TaskCategoryUnion categories, TaskTypeUnion types);
  // The same with an explicit bound (milliseconds) and cancel flag (may be
  // null).
  bool waitRunningTask(TaskCategoryUnion categories, TaskTypeUnion types, int64_t boundMs,
                       const std::atomic<bool>* cancel);

  // The bound of this queue's waits (kRunningWaitBoundMs unless set).
  void setRunningWaitBound(int64_t boundMs) { m_waitBoundMs.store(boundMs, std::memory_order_release); }
  // Makes the waits under way and to come give up (true) or wait again
  // (false).
  void cancelRunningWaits(bool cancel);

 private:
  // One running count; made at the first start of its category and type,
  // kept after.
  struct RunningEntry {
    uint32_t category = 0;
    uint32_t type = 0;
    std::atomic<int32_t> count{0};
  };
  // Distinct (category, type) entries; more share the last one, which every
  // union selects (so a wait never misses a running task).
  static constexpr size_t kRunningEntries = 128;

  RunningEntry* EntryOf(uint32_t category, uint32_t type, bool make);
  int32_t Count(TaskCategoryUnion categories, TaskTypeUnion types) const;

  RunningEntry m_entries[kRunningEntries];
  std::atomic<size_t> m_entryCount{0};
  // Guards the making of entries; its condition is broadcast when a count
  // drops to 0 while a wait is under way.
  qtk::Mutex m_runningMutex;
  std::atomic<int32_t> m_waiters{0};
  std::atomic<int64_t> m_waitBoundMs{kRunningWaitBoundMs};
  std::atomic<bool> m_cancelWaits{false};
};

// One task stack per category.
class TaskQueuePriority : public TaskQueue {
 public:
  TaskQueuePriority();
  ~TaskQueuePriority() override;

  // To the stack of the task's category; false for a category without one.
  bool addTask(Task* task) override;
  Task* pullTask(ETaskPriority priority) override;
  bool isTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status, int64_t ownerId) override;
  bool isTaskExist(const std::string& name) override;
  void suspendTasks(TaskCategoryUnion categories) override;
  void resumeTasks(TaskCategoryUnion categories) override;
  void closeTasks(TaskCategoryUnion categories) override;
  bool removeTasks(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status, int64_t ownerId) override;

  // The stack of one category bit, null for anything else.
  TaskStack* getStack(uint32_t category);

 private:
  // In service order (categories 1, 2, 4, 8, 16).
  std::unique_ptr<TaskStack> m_stacks[kTaskCategoryCount];
};

// One list, first in, first out. Suspend, resume and close apply to the
// whole queue whatever categories they name.
class TaskQueueTime : public TaskQueue {
 public:
  TaskQueueTime() = default;
  // Releases every task still listed.
  ~TaskQueueTime() override;

  bool addTask(Task* task) override;
  Task* pullTask(ETaskPriority priority) override;
  bool isTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status, int64_t ownerId) override;
  bool isTaskExist(const std::string& name) override;
  void suspendTasks(TaskCategoryUnion categories) override;
  void resumeTasks(TaskCategoryUnion categories) override;
  void closeTasks(TaskCategoryUnion categories) override;
  bool removeTasks(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status, int64_t ownerId) override;

  int32_t getState();
  size_t size();

 private:
  // Kept with the list under the lock, as a stack's.
  std::atomic<size_t> m_count{0};
  int32_t m_state = kTaskQueueSuspended;
  std::deque<Task*> m_tasks;
  qtk::Mutex m_mutex;
};

}  // namespace zrc
