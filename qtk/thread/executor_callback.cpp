/*
 * Runs counted callback records through executors or on the calling thread, and stops calls once a
 * record's guard is closed. Invoke posts a closure that holds a reference to the record; when run,
 * the closure enters the guard and hands over to RunWith, which makes the call and then notifies
 * the completion. A guard keeps its closed bit and inside count in one word under its lock, and
 * nothing here reopens it.
 */
#include "qtk/thread/executor_callback.h"

#include "qtk/clock.h"

namespace qtk {

namespace {

// Closure that runs a callback record with one argument on the executor.
class ExecutorCallbackClosure final : public Closure {
 public:
  ExecutorCallbackClosure(CallbackRecord* record, int32_t arg) : record_(record), arg_(arg) {
    CallbackRecord::AddRef(record_);
  }
  ~ExecutorCallbackClosure() override { CallbackRecord::Release(record_); }

  // RunWith enters the same guard again, so the inside count is 2 during the call. If the guard
  // closes between the two entries, the inner one fails and the function is not called.
  void Run() override {
    LifetimeGuard* guard = record_->guard;
    const bool entered = guard->TryEnter();
    if (entered) CallbackRecord::RunWith(record_, arg_);
    // Must come before the delete, whose Release may free the record and, with it, the guard.
    guard->Leave(entered);
    delete this;
  }
  void Abandon() override { delete this; }

 private:
  CallbackRecord* record_;
  int32_t arg_;
};

void ExecutorCallbackCallFunction(CallbackRecord* record, int32_t arg) {
  reinterpret_cast<void (*)(int32_t)>(record->function)(arg);
}

bool ExecutorCallbackFunctionEqual(const CallbackRecord* record, const CallbackRecord* other) {
  return other->kind == CallbackRecord::kFunction && other->function == record->function;
}

}  // namespace

// ---------------------------------------------------------------------------
// LifetimeGuard

void LifetimeGuard::AddRef(LifetimeGuard* guard) {
  if (guard != nullptr) guard->refs_.fetch_add(1, std::memory_order_acq_rel);
}

void LifetimeGuard::Release(LifetimeGuard* guard) {
  if (guard != nullptr && guard->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete guard;
}

// The test and the increment share one lock hold, so a close cannot slip between them.
bool LifetimeGuard::TryEnter() {
  AutoLock lock(lock_);
  if ((state_ & kClosedBit) != 0) return false;
  ++state_;
  return true;
}

void LifetimeGuard::Leave(bool entered) {
  if (!entered) return;
  AutoLock lock(lock_);
  const uint32_t inside = state_ & kInsideMask;
  if (inside == 0) return;  // unbalanced Leave: keep the count at 0
  // With two callers inside a closed guard, 0x80000002 becomes 0x80000001; the next Leave gives
  // 0x80000000 and wakes the waiters.
  state_ = (state_ & kClosedBit) | (inside - 1);
  if ((state_ & kClosedBit) != 0 && inside == 1) lock_.Broadcast();
}

bool LifetimeGuard::Close() {
  AutoLock lock(lock_);
  state_ |= kClosedBit;
  return true;
}

bool LifetimeGuard::CloseAndWait() {
  AutoLock lock(lock_);
  state_ |= kClosedBit;
  // Waits until the last caller has left: once this returns, no call
  // through the guard is running and none can start. Giving up while a call
  // is still inside would let the owner free what that call is using.
  while ((state_ & kInsideMask) != 0) {
    lock_.Wait();
  }
  return true;
}

// A false answer may be outdated on return; only TryEnter secures entry.
bool LifetimeGuard::IsClosed() {
  AutoLock lock(lock_);
  return (state_ & kClosedBit) != 0;
}

uint32_t LifetimeGuard::InsideCount() {
  AutoLock lock(lock_);
  return state_ & kInsideMask;
}

// ---------------------------------------------------------------------------
// CallbackRecord

CallbackRecord* CallbackRecord::NewRecord(int32_t kind, uint32_t executor_id) {
  CallbackRecord* record = new CallbackRecord;
  record->destroy = &DefaultDestroy;
  record->executor_id = executor_id;
  // The record takes over the guard's first reference, so no AddRef is needed; DefaultDestroy
  // drops it.
  record->guard = new LifetimeGuard;
  record->kind = kind;
  return record;
}

CallbackRecord* CallbackRecord::MakeFunction(void (*fn)(int32_t), uint32_t executor_id) {
  if (fn == nullptr) return nullptr;
  CallbackRecord* record = NewRecord(kFunction, executor_id);
  record->function = reinterpret_cast<uintptr_t>(fn);
  record->invoke = &ExecutorCallbackCallFunction;
  record->equal = &ExecutorCallbackFunctionEqual;
  return record;
}

void CallbackRecord::DefaultDestroy(CallbackRecord* record) {
  LifetimeGuard::Release(record->guard);
  record->guard = nullptr;
  if (record->follow_ups != nullptr) {
    Release(record->follow_ups->chained);
    record->follow_ups.reset();
  }
  delete record;  // the count reached zero: the record's last holder frees it
}

bool CallbackRecord::MemberEqual(const CallbackRecord* a, const CallbackRecord* b) {
  // The kind of `a` is not checked here: Equals has already found both kinds equal.
  return b->kind == kMember && a->function == b->function && a->this_adjustment == b->this_adjustment &&
         a->target == b->target;
}

void CallbackRecord::AddRef(CallbackRecord* record) {
  if (record != nullptr) record->ref_count.fetch_add(1, std::memory_order_acq_rel);
}

void CallbackRecord::Release(CallbackRecord* record) {
  if (record == nullptr) return;
  if (record->ref_count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  record->released.store(1, std::memory_order_release);
  record->destroy(record);
}

bool CallbackRecord::Equals(const CallbackRecord* a, const CallbackRecord* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->kind != b->kind || a->equal == nullptr) return false;
  return a->equal(a, b);
}

void CallbackRecord::SetFollowUps(CallbackRecord* record, CallbackRecord* chained, CallbackCompletion* completion) {
  if (record == nullptr) return;
  // The old follow-ups are released last, so setting the same chained record again cannot drop its
  // count to zero midway. Passing null for both just clears them.
  std::unique_ptr<CallbackFollowUps> old = std::move(record->follow_ups);
  if (chained != nullptr || completion != nullptr) {
    AddRef(chained);
    record->follow_ups = std::make_unique<CallbackFollowUps>();
    record->follow_ups->chained = chained;
    record->follow_ups->completion = completion;
  }
  if (old != nullptr) Release(old->chained);
}

void CallbackRecord::RunWith(CallbackRecord* record, int32_t arg) {
  if (record == nullptr) return;
  // The callback may drop the caller's reference, yet the guard and follow-ups are still read
  // after it returns.
  AddRef(record);
  LifetimeGuard* guard = record->guard;
  const bool entered = guard->TryEnter();
  if (entered) {
    record->invoke(record, arg);
    if (record->follow_ups != nullptr && record->follow_ups->completion != nullptr) {
      record->follow_ups->completion->OnCallbackRun();
    }
  }
  guard->Leave(entered);
  Release(record);
}

TaskResult CallbackRecord::Invoke(CallbackRecord* record, int32_t arg, uint32_t delay_ms, uintptr_t tag,
                                  int32_t priority) {
  if (record == nullptr) return TaskResult();
  TaskResult result;
  // The run-here bit is not part of the id: 0x80000005 looks up executor 5 and runs here only if
  // there is none.
  IExecutor* executor = Scheduler::GetExecutor(record->executor_id & ~kRunHereBit);
  if (executor != nullptr) {
    Closure* closure = new ExecutorCallbackClosure(record, arg);
    if (priority != kPriorityNormal) {
      result = executor->Post(closure, delay_ms, tag, priority);
    } else if (tag != 0) {
      result = executor->Post(closure, delay_ms, tag);
    } else {
      result = executor->Post(closure, delay_ms);
    }
  } else if ((record->executor_id & kRunHereBit) != 0) {
    // Runs before Invoke returns; delay, tag and priority have no effect. The result is the same
    // even if the guard refuses the call.
    RunWith(record, arg);
    result = TaskResult(nullptr, true);
  }
  // Does not depend on the record having been posted or run. The chained record gets no delay, so
  // it may run before a delayed parent, and its result is dropped. The chain must end, since each
  // link recurses.
  if (record->follow_ups != nullptr && record->follow_ups->chained != nullptr) {
    Invoke(record->follow_ups->chained, arg, 0, 0, kPriorityNormal);
  }
  return result;
}

}  // namespace qtk
