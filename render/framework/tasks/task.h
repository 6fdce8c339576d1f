// Background tasks: the units of work that a view's worker threads run.
//
// A task has a category (one of five bits, served in the order 1, 2, 4, 8,
// 16), a priority (lower first within its category), a type (one bit; it
// selects the task's queue and lets owners find their tasks), an owner id
// and a name. It is reference counted: a queue holds one reference while
// the task waits, the worker that pulled it holds it while it runs and
// drops it afterwards.
//
// Threads: a task is made and filled (name, owner id, user data) by its
// creator before it is handed over, then Run once on a worker thread. The
// queues read its words under their locks from any thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "render/base/ref_counted.h"

namespace zrc {

// Bit sets that select tasks; all ones (-1) selects all.
using TaskCategoryUnion = uint32_t;
using TaskTypeUnion = uint32_t;
using TaskStatusUnion = uint32_t;

inline constexpr uint32_t kTaskUnionAll = 0xFFFFFFFFu;

// Whether a union selects `bits`: a common bit, or a union of all ones,
// which selects everything (also a task whose word is 0).
inline constexpr bool UnionSelects(uint32_t unionBits, uint32_t bits) {
  return unionBits == kTaskUnionAll || (unionBits & bits) != 0;
}

// The categories, in the order they are served.
inline constexpr uint32_t kTaskCategories[] = {1u, 2u, 4u, 8u, 16u};
inline constexpr size_t kTaskCategoryCount = sizeof(kTaskCategories) / sizeof(kTaskCategories[0]);

// Status bits: tasks waiting in a queue, tasks running on a worker.
inline constexpr uint32_t kTaskStatusWaiting = 1u;
inline constexpr uint32_t kTaskStatusRunning = 2u;

// Collision changes: the type served by the last worker of a view, first
// in, first out.
inline constexpr uint32_t kTaskTypeCollision = 0x800000u;

// Priorities in use; lower values run first within a category.
enum ETaskPriority : int32_t {
  kTaskPriorityHigh = 0,
  kTaskPriorityNormal = 1,
  kTaskPriorityLow = 2,
};

// The abstract task.
class Task : public vitrel::RefCounted {
 public:
  // Reads the creation time; the name is "default-<category>-<priority>".
  Task(uint32_t category, int32_t priority, uint32_t type);
  ~Task() override;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // The work; called once, on a worker thread.
  virtual void Run() = 0;

  uint32_t GetCategory() const { return m_category; }
  int32_t GetPriority() const { return m_priority; }
  uint32_t GetType() const { return m_type; }
  // Monotonic microseconds at construction; orders tasks of equal priority.
  int64_t GetCreateTime() const { return m_createTime; }

  // Owners find and delete their tasks by this id; 0 until set.
  void SetOwnerGuid(int64_t guid) { m_ownerGuid.store(guid, std::memory_order_release); }
  int64_t GetOwnerGuid() const { return m_ownerGuid.load(std::memory_order_acquire); }

  // Replaces the name; null keeps it.
  void SetName(const char* name);
  const std::string& GetName() const { return m_name; }

  // Whether the task matches a type union and an owner id: the union
  // selects the type (UnionSelects), and the owner id is below 1 (any
  // owner) or equal to the task's.
  bool Matches(TaskTypeUnion types, int64_t ownerId) const;

  // Set by the worker just before Run: the worker's index in its pool.
  void MarkRunning(int32_t workerIndex);
  // The index of the worker that runs or ran the task; 0 before.
  int32_t GetWorkerIndex() const { return m_workerIndex.load(std::memory_order_acquire); }
  // Whether a worker took the task (false for a task dropped unrun).
  bool WasRun() const { return m_ran.load(std::memory_order_acquire); }

 private:
  std::atomic<int64_t> m_ownerGuid{0};
  const int64_t m_createTime;
  const uint32_t m_category;
  const int32_t m_priority;
  const uint32_t m_type;
  std::string m_name;
  std::atomic<int32_t> m_workerIndex{0};
  std::atomic<bool> m_ran{false};
};

// The task that engine code derives from: a task with a user-data pointer
// (not owned) and a kind word by which a task's class is recognised.
class AsyncTask : public Task {
 public:
  AsyncTask(void* userData, uint32_t category, int32_t priority, uint32_t type);
  ~AsyncTask() override;

  void* GetUserData() const { return m_userData; }
  int32_t GetKind() const { return m_kind; }

 protected:
  void SetKind(int32_t kind) { m_kind = kind; }

 private:
  void* m_userData;
  int32_t m_kind = 0;
};

}  // namespace zrc
