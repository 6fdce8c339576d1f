#include "qtk/thread/executor.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <unordered_map>

#include "platform/log.h"
#include "qtk/lock.h"
#include "qtk/thread/message_ring.h"

namespace qtk {

namespace {

constexpr uint32_t kExecutorTaskPoolSize = 1024;
// Times the replacement of an executor is logged.
constexpr int kExecutorReplaceLogLines = 10;
// Bit 31 of an executor id: outside what a callback record addresses.
constexpr uint32_t kCallbackAddressBit = 0x80000000u;

}  // namespace

// The runnable through which an executor thread runs one closure. Tasks are
// pooled so that a post allocates only the closure.
class PooledTask : public Runnable {
 public:
  // A task from the pool (or a new one) holding `closure`.
  static PooledTask* Take(Closure* closure);

  void Run() override {
    Closure* closure = closure_;
    closure_ = nullptr;
    if (closure != nullptr) closure->Run();
    GiveBack(this);
  }
  void Abandon() override {
    Closure* closure = closure_;
    closure_ = nullptr;
    if (closure != nullptr) closure->Abandon();
    GiveBack(this);
  }

 private:
  // Drops the task-state reference and returns the task to the pool, or
  // deletes it when the pool is full.
  static void GiveBack(PooledTask* task);

  Closure* closure_ = nullptr;
};

namespace {

// Process-wide bounded pool of tasks; lock-free push and pop.
struct ExecutorTaskPool {
  ExecutorTaskPool() {
    if (!ring.Init(kExecutorTaskPoolSize)) {
      fprintf(stderr, "qtk: out of memory creating the executor task pool\n");
      abort();
    }
    alive.store(true, std::memory_order_release);
  }
  ~ExecutorTaskPool() {
    alive.store(false, std::memory_order_release);
    void* item = nullptr;
    while (ring.Pop(&item)) delete static_cast<PooledTask*>(item);
  }
  PointerRing ring;
  std::atomic<bool> alive{false};
};

ExecutorTaskPool& ExecutorTaskPoolGet() {
  static ExecutorTaskPool pool;
  return pool;
}

// Registry of executors.
struct ExecutorRegistry {
  ExecutorRegistry() {
    RWLockInit(&lock);
    by_large_id.max_load_factor(1.0f);
  }
  ~ExecutorRegistry() { RWLockDestroy(&lock); }
  RWLock lock;
  IExecutor* table[Scheduler::kTableSize] = {};
  std::unordered_map<uint32_t, IExecutor*> by_large_id;
};

ExecutorRegistry& ExecutorRegistryGet() {
  static ExecutorRegistry registry;
  return registry;
}

// Adopt step, run on the attached executor's thread: tells its looper the id.
void ExecutorAdoptId(int32_t id) {
  Looper* looper = Looper::Current();
  if (looper != nullptr) looper->SetExecutorId(id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tasks

PooledTask* PooledTask::Take(Closure* closure) {
  ExecutorTaskPool& pool = ExecutorTaskPoolGet();
  void* item = nullptr;
  PooledTask* task = nullptr;
  if (pool.alive.load(std::memory_order_acquire) && pool.ring.Pop(&item)) {
    task = static_cast<PooledTask*>(item);
  } else {
    task = new PooledTask;
  }
  task->closure_ = closure;
  return task;
}

void PooledTask::GiveBack(PooledTask* task) {
  task->SetTaskState(nullptr);
  ExecutorTaskPool& pool = ExecutorTaskPoolGet();
  if (!pool.alive.load(std::memory_order_acquire) || !pool.ring.Push(task)) delete task;
}

TaskHandle::~TaskHandle() { BiasedAssign<TaskState>(&state_, nullptr); }

bool TaskHandle::Cancel() {
  if (state_ == nullptr) return false;
  return state_->Cancel(true) != -1;
}

bool TaskHandle::Wait(uint32_t timeout_ms) { return state_ != nullptr && state_->Wait(timeout_ms); }

bool TaskHandle::IsDone() { return state_ != nullptr && state_->state() == TaskState::kDone; }

bool TaskHandle::IsCancelled() { return state_ != nullptr && state_->state() == TaskState::kCancelled; }

// ---------------------------------------------------------------------------
// ExecutorThread

TaskResult ExecutorThread::Post(Closure* closure, uint32_t delay_ms) { return Post(closure, delay_ms, 0); }

TaskResult ExecutorThread::Post(Closure* closure, uint32_t delay_ms, uintptr_t tag) {
  return Post(closure, delay_ms, tag, kPriorityNormal);
}

TaskResult ExecutorThread::Post(Closure* closure, uint32_t delay_ms, uintptr_t tag, int32_t priority) {
  if (closure == nullptr) return TaskResult();
  PooledTask* task = PooledTask::Take(closure);
  TaskState* state = nullptr;
  const bool posted = GetHandler()->PostRunnable(task, delay_ms, tag, priority, &state);
  return TaskResult(new TaskHandle(state), posted);
}

// ---------------------------------------------------------------------------
// Scheduler

IExecutor* Scheduler::Attach(uint32_t id, IExecutor* executor, bool quiet) {
  if (id == kInvalidId || executor == nullptr) return nullptr;
  ExecutorRegistry& registry = ExecutorRegistryGet();
  IExecutor* previous = nullptr;
  RWLockWriteLock(&registry.lock);
  IExecutor*& slot = id < kTableSize ? registry.table[id] : registry.by_large_id[id];
  if (slot != executor) {
    previous = slot;
    slot = executor;
  }
  RWLockUnlock(&registry.lock);

  // Adopt step: a closure posted to the executor tells its thread its id.
  // Callback records address executors by the low 31 bits only, so an id
  // with bit 31 set is never one a record reaches: it adopts nothing.
  if ((id & kCallbackAddressBit) == 0) {
    const int32_t adopted = static_cast<int32_t>(id);
    executor->Post(new FunctionClosure([adopted] { ExecutorAdoptId(adopted); }), 0);
  }

  if (previous != nullptr && !quiet) {
    for (int i = 0; i < kExecutorReplaceLogLines; ++i) {
      platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                         "Scheduler attach ERROR when replacing an existing executor !!! id:%d\n",
                         static_cast<int>(id));
    }
  }
  return previous;
}

void Scheduler::Detach(uint32_t id, IExecutor* executor) {
  if (id == kInvalidId || executor == nullptr) return;
  ExecutorRegistry& registry = ExecutorRegistryGet();
  RWLockWriteLock(&registry.lock);
  if (id < kTableSize) {
    if (registry.table[id] == executor) registry.table[id] = nullptr;
  } else {
    auto it = registry.by_large_id.find(id);
    if (it != registry.by_large_id.end() && it->second == executor) registry.by_large_id.erase(it);
  }
  RWLockUnlock(&registry.lock);
}

IExecutor* Scheduler::GetExecutor(uint32_t id) {
  if (id == kInvalidId) return nullptr;
  ExecutorRegistry& registry = ExecutorRegistryGet();
  IExecutor* executor = nullptr;
  RWLockReadLock(&registry.lock);
  if (id < kTableSize) {
    executor = registry.table[id];
  } else {
    auto it = registry.by_large_id.find(id);
    if (it != registry.by_large_id.end()) executor = it->second;
  }
  RWLockUnlock(&registry.lock);
  return executor;
}

}  // namespace qtk
