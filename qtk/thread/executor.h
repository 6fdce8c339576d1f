// Executors: objects that accept closures to run later on their own thread,
// registered process-wide under numeric ids (Scheduler) so that code can
// address a thread by id. A posted closure yields a task handle through
// which the poster can cancel it or wait for it.
#pragma once

#include <stdint.h>

#include <functional>
#include <utility>

#include "qtk/refcount.h"
#include "qtk/thread/message.h"
#include "qtk/thread/message_thread.h"

namespace qtk {

// A callable posted to an executor. Exactly one of Run and Abandon is called;
// both end by deleting the closure.
class Closure {
 public:
  Closure() = default;
  virtual ~Closure() {}
  Closure(const Closure&) = delete;
  Closure& operator=(const Closure&) = delete;

  virtual void Run() = 0;
  // The closure will never run.
  virtual void Abandon() = 0;
};

// A closure made from a function: Run calls it once; Abandon calls the
// optional `abandoned` function instead. Either way it deletes itself.
class FunctionClosure final : public Closure {
 public:
  explicit FunctionClosure(std::function<void()> run, std::function<void()> abandoned = nullptr)
      : run_(std::move(run)), abandoned_(std::move(abandoned)) {}
  void Run() override {
    if (run_) run_();
    delete this;
  }
  void Abandon() override {
    if (abandoned_) abandoned_();
    delete this;
  }

 private:
  std::function<void()> run_;
  std::function<void()> abandoned_;
};

// Handle of a posted task (biased count). Every query answers false when
// the handle has no task state.
class TaskHandle : public BiasedCount {
 public:
  // Adopts one reference to `state` (may be null).
  explicit TaskHandle(TaskState* state) : state_(state) {}
  virtual ~TaskHandle();
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;

  // Cancels the task with notice (its closure is abandoned instead of run).
  // False only when the task is running at that moment.
  virtual bool Cancel();
  // Waits up to `timeout_ms` (kWaitForever: no limit); true when the task
  // finished.
  virtual bool Wait(uint32_t timeout_ms);
  virtual bool IsDone();
  // True for a quiet cancellation only; a cancellation through Cancel is the
  // kind with notice and does not count here.
  virtual bool IsCancelled();

  TaskState* GetTaskState() const { return state_; }

 private:
  TaskState* state_;
};

// What a post returns: the task handle (null when no executor took the
// closure) and whether the closure was queued (or run at once).
class TaskResult {
 public:
  TaskResult() = default;
  // Takes its own reference to `handle` (may be null), so a new handle can
  // be passed directly.
  TaskResult(TaskHandle* handle, bool posted) : handle_(handle), posted_(posted) {
    if (handle_ != nullptr) BiasedAddRef(handle_);
  }
  TaskResult(const TaskResult& other) : handle_(other.handle_), posted_(other.posted_) {
    if (handle_ != nullptr) BiasedAddRef(handle_);
  }
  TaskResult(TaskResult&& other) noexcept : handle_(other.handle_), posted_(other.posted_) { other.handle_ = nullptr; }
  TaskResult& operator=(TaskResult other) noexcept {
    TaskHandle* h = handle_;
    handle_ = other.handle_;
    other.handle_ = h;
    posted_ = other.posted_;
    return *this;
  }
  ~TaskResult() { BiasedRelease(handle_); }

  TaskHandle* handle() const { return handle_; }
  bool posted() const { return posted_; }

 private:
  TaskHandle* handle_ = nullptr;
  bool posted_ = false;
};

class IExecutor {
 public:
  virtual ~IExecutor() {}
  // Name of the executor, or null.
  virtual const char* GetName() { return nullptr; }
  // Posts `closure` (ownership passes: it is run or abandoned) to run after
  // `delay_ms`.
  virtual TaskResult Post(Closure* closure, uint32_t delay_ms) = 0;
  // These forms drop the tag, respectively the priority, unless overridden.
  virtual TaskResult Post(Closure* closure, uint32_t delay_ms, uintptr_t tag) {
    (void)tag;
    return Post(closure, delay_ms);
  }
  virtual TaskResult Post(Closure* closure, uint32_t delay_ms, uintptr_t tag, int32_t priority) {
    (void)priority;
    return Post(closure, delay_ms, tag);
  }
};

// A message thread that runs closures as an executor.
class ExecutorThread : public MessageThread, public IExecutor {
 public:
  static constexpr uint32_t kRingCapacity = 2048;

  explicit ExecutorThread(const char* name) : MessageThread(name, kRingCapacity) {}

  // The thread's name.
  const char* GetName() override { return Thread::GetName(); }
  // Tag 0.
  TaskResult Post(Closure* closure, uint32_t delay_ms) override;
  // Priority kPriorityNormal.
  TaskResult Post(Closure* closure, uint32_t delay_ms, uintptr_t tag) override;
  // A null closure is refused (null handle, not posted).
  TaskResult Post(Closure* closure, uint32_t delay_ms, uintptr_t tag, int32_t priority) override;
};

// Process-wide registry of executors by id. Ids 0 to 1023 live in a table,
// larger ones in a map; 0xFFFFFFFF is never an id.
class Scheduler {
 public:
  static constexpr uint32_t kTableSize = 1024;
  static constexpr uint32_t kInvalidId = 0xFFFFFFFFu;

  // Registers `executor` under `id` and returns the executor that had the id
  // before (null when none, when it was the same one, or when the call was
  // refused: invalid id or null executor). Afterwards the executor's thread
  // learns its id. Replacing another executor is logged unless `quiet`.
  static IExecutor* Attach(uint32_t id, IExecutor* executor, bool quiet);
  // Removes `executor` from `id` (nothing when another executor has the id).
  // An executor that is going away detaches itself first.
  static void Detach(uint32_t id, IExecutor* executor);
  // The executor registered under `id`, or null.
  static IExecutor* GetExecutor(uint32_t id);
};

}  // namespace qtk
