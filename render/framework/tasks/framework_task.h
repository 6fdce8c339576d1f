// Framework tasks: the long-lived objects a render framework keeps by small
// integer keys in its task table. A framework task is started once, gets a
// frame update in every logic frame while it is started, and is shut down
// at the end of the view. Two of them exist per map view:
//  - key 0, the async task proxy (zrc::AsyncTaskProxy): the view's worker
//    threads and task queues;
//  - key 1, the frame task runner (zrc::FrameTaskRunner): calls the view's
//    loaders once per logic frame.
//
// Threads: a framework task is started, updated and shut down on the view's
// logic thread; its state word is read from any thread (AddTask callers
// check it). The table is read-locked for look-ups and shutdown,
// write-locked while tasks come and go; the logic frame's update walks a
// copy of its own, taken again only after the table changed, and takes no
// lock in a steady frame.
#pragma once

#include <limits.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace zrc {
class Task;
}  // namespace zrc

namespace vitrel {

// States of a framework task's state word.
inline constexpr int32_t kTaskStateCreated = 1;
inline constexpr int32_t kTaskStateStarted = 2;

// The base of the framework tasks. Its hooks answer true (start, shut),
// false (add a task) and 0 (frame update).
class Task : public RefCounted {
 public:
  Task() = default;
  ~Task() override;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // Called by AsyncState::Start; the task is started when it answers true.
  virtual bool DoStart() { return true; }
  // Called by Shut, after the state went back to 1.
  virtual bool DoShut() { return true; }
  // Takes a background task; the base refuses it (false) and keeps no
  // reference.
  virtual bool AddTask(zrc::Task* task);
  // Once per logic frame while started (the framework passes 33).
  virtual int32_t Update(int32_t value);

  // State 1, then the shut hook. From then on the task counts as not
  // started: AddTask callers that check the state refuse.
  void Shut();

  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  bool IsStarted() const { return GetState() == kTaskStateStarted; }
  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  int32_t GetPriority() const { return priority_; }

 private:
  friend struct AsyncState;

  int32_t id_ = -1;
  int32_t priority_ = INT_MAX;
  std::atomic<int32_t> state_{kTaskStateCreated};
};

// Starting of framework tasks.
struct AsyncState {
  // A task in state 1 runs its start hook and is in state 2 when the hook
  // answered true. Answers whether the task is started afterwards.
  static bool Start(Task* task);
};

// What an observer is told. A worker thread sends one event with `start` 1
// before its loop and one with `start` 0 after it, naming itself.
struct ObserverEvent {
  int32_t start = 0;
  const void* source = nullptr;  // the thread object
  const char* name = nullptr;    // the thread's name
  int32_t index = 0;             // the thread's index in its pool
};

// A counted observer; the base ignores what it is told.
class BaseObserver : public RefCounted {
 public:
  ~BaseObserver() override;
  // Called on the thread the event is about.
  virtual void Notify(const ObserverEvent& event);
};

}  // namespace vitrel

namespace zrc {

// Keys of the framework task table.
inline constexpr int32_t kTaskProxyPool = 0;
inline constexpr int32_t kTaskProxyLoaders = 1;
// Value the framework's logic frame passes to every frame update.
inline constexpr int32_t kTaskUpdateFrameValue = 33;

// The framework's tasks by key, each held with a reference.
class AsyncTaskProxyTable {
 public:
  AsyncTaskProxyTable();
  // Releases the tasks (without shutting them down).
  ~AsyncTaskProxyTable();
  AsyncTaskProxyTable(const AsyncTaskProxyTable&) = delete;
  AsyncTaskProxyTable& operator=(const AsyncTaskProxyTable&) = delete;

  // Stores `task` under `key` with a reference; false for null or a taken
  // key.
  bool registerProxy(int32_t key, vitrel::Task* task);
  // Releases and forgets the task of `key`; true when there was one.
  bool Remove(int32_t key);
  // A new reference to the task of `key`, null when absent.
  vitrel::SmartPtr<vitrel::Task> getProxy(int32_t key);
  // The task of `key` when it is a T, else null.
  template <class T>
  vitrel::SmartPtr<T> getProxyOf(int32_t key) {
    vitrel::SmartPtr<vitrel::Task> task = getProxy(key);
    return vitrel::SmartPtr<T>(dynamic_cast<T*>(task.Get()));
  }
  size_t Count();

  // The frame update of every started task, in key order (the logic
  // frame's call: one thread at a time).
  void updateAll(int32_t value);
  // Shuts every task down, in key order. The tasks stay in the table.
  void shutAll();

 private:
  // The tasks in key order into `out`, each with a reference of the
  // caller's.
  void Snapshot(std::vector<vitrel::SmartPtr<vitrel::Task>>* out);

  qtk::RWLock m_lock;
  std::map<int32_t, vitrel::SmartPtr<vitrel::Task>> m_tasks;
  // Moves with every change of the table (under the write lock).
  std::atomic<uint64_t> m_version{0};
  // Odd while updateAll walks its copy: a task removed while a walk that
  // may still reach it runs is let go once that walk is over.
  std::atomic<uint64_t> m_walks{0};
  // updateAll's copy of the table, the tasks in key order (the updating
  // thread's alone; no references: the table's keep the tasks, and a
  // removed one outlives every walk that could reach it), and the version
  // it was taken at.
  std::vector<vitrel::Task*> m_updating;
  uint64_t m_updatingVersion = UINT64_MAX;
  // Tasks removed by an update from within the walk, let go at its end.
  std::vector<vitrel::SmartPtr<vitrel::Task>> m_retired;
};

}  // namespace zrc
