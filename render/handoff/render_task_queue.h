// Render task queues: any thread posts reference-counted tasks; the owning
// thread runs them at its next dispatch (delay 0) or at the first dispatch
// once their delay has passed, optionally sorted by priority, by calling the
// task's callback or by offering it to the queue's listeners first.
//
// Undelayed posts are lock-free (a tagged-head stack fed from a node pool);
// delayed tasks wait in a mutex-guarded heap ordered by due time.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"

namespace vitrel {

// Kinds of a queued task.
inline constexpr uint8_t kQueuedTaskCallback = 0;   // the callback only
inline constexpr uint8_t kQueuedTaskListeners = 1;  // the listeners, then the callback

class QueuedTask : public RefCounted {
 public:
  using Callback = std::function<void(QueuedTask*)>;

  QueuedTask() = default;
  explicit QueuedTask(Callback cb, uint16_t delay = 0, uint16_t prio = 0)
      : priority(prio), delay_ms(delay), callback(std::move(cb)) {}
  ~QueuedTask() override = default;

  // Any thread: the task is skipped by every later dispatch.
  void Cancel() { cancelled.store(1, std::memory_order_release); }
  bool IsCancelled() const { return cancelled.load(std::memory_order_acquire) != 0; }

  uint16_t priority = 0;
  uint16_t delay_ms = 0;  // 0: run at the next dispatch
  uint8_t kind = kQueuedTaskCallback;
  std::atomic<uint8_t> cancelled{0};
  Callback callback;  // may be empty
};

class TaskQueue : public RefCounted {
 public:
  // Returns whether the next listener is offered the task.
  using Listener = std::function<bool(QueuedTask*)>;

  // `sort`: run the tasks of a dispatch by ascending priority. `pool_nodes`
  // nodes are allocated up front; `pool_limit` > 0 caps the pooled nodes.
  explicit TaskQueue(bool sort, int32_t pool_nodes = 64, int32_t pool_limit = -1);
  // Releases every task still queued (none of them runs).
  ~TaskQueue() override;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Any thread. Takes a reference of its own (null: nothing).
  void Post(QueuedTask* task);
  // Owning thread: runs what is due.
  void Dispatch();

  void AddListener(Listener listener);
  void SetListenersEnabled(bool enabled) { listeners_enabled_.store(enabled ? 1 : 0); }

  uint16_t GetPriority() const { return priority_; }
  void SetPriority(uint16_t priority) { priority_ = priority; }
  int32_t PooledNodeCount() const { return pool_.FreeCount(); }
  size_t DelayedCount();

 private:
  using Node = LockFreeNode<SmartPtr<QueuedTask>>;
  struct DelayedEntry {
    uint64_t due_ms;
    SmartPtr<QueuedTask> task;
  };
  // Heap order: the earliest due time on top.
  static bool LaterDue(const DelayedEntry& a, const DelayedEntry& b) { return a.due_ms > b.due_ms; }

  void Collect();
  void Run(QueuedTask* task);

  uint16_t priority_ = 0;
  uint8_t sort_;
  std::atomic<uint8_t> listeners_enabled_{0};
  qtk::RWLock listener_lock_;
  std::vector<Listener> listeners_;
  std::atomic<uint64_t> head_{0};  // tagged head of the immediate stack
  LockFreeNodePool<SmartPtr<QueuedTask>> pool_;
  qtk::Mutex heap_lock_;
  std::vector<DelayedEntry> heap_;
  std::vector<SmartPtr<QueuedTask>> dispatch_;
};

class TaskDispatcher : public RefCounted {
 public:
  TaskDispatcher();
  ~TaskDispatcher() override;
  TaskDispatcher(const TaskDispatcher&) = delete;
  TaskDispatcher& operator=(const TaskDispatcher&) = delete;

  // Stores the owner when unbound; false once bound.
  bool BindOwner(int32_t id);
  // Owner thread: nothing while unbound; else the own queue, then the
  // group's queues by ascending priority value.
  void Dispatch();

  TaskQueue* GetQueue() const { return queue_.Get(); }
  void Post(QueuedTask* task) { queue_->Post(task); }
  // Owner thread (or before the dispatcher is shared): adds `queue` to the
  // dispatcher's group under `key` (replacing the queue of that key); the
  // group is re-sorted at the next dispatch.
  void AddGroupQueue(int32_t key, TaskQueue* queue);
  int32_t GetOwner() const { return owner_.load(); }

 private:
  struct Group;

  std::atomic<int32_t> owner_{-1};
  SmartPtr<TaskQueue> queue_;
  std::unique_ptr<Group> group_;
};

}  // namespace vitrel
