// Callbacks bound to an executor id: a plain function, or a member function
// with its target object, guarded against the target's death by a
// LifetimeGuard. Invoking a callback posts a closure to the executor
// registered under the callback's id (or runs it at once on the calling
// thread when the record asks for that and no such executor exists).
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <memory>

#include "qtk/lock.h"
#include "qtk/thread/executor.h"

namespace qtk {

// Guards calls into an object that may die: callers enter and leave; the
// object's owner closes the guard before the object goes, after which no new
// call starts. Shared by a plain atomic count (deleted when it drops to 0).
class LifetimeGuard {
 public:
  static constexpr uint32_t kClosedBit = 0x80000000u;
  static constexpr uint32_t kInsideMask = 0x7FFFFFFFu;

  // The creator holds the first reference.
  LifetimeGuard() = default;
  static void AddRef(LifetimeGuard* guard);
  static void Release(LifetimeGuard* guard);

  // True when the guard was open: the caller is inside and must Leave(true).
  virtual bool TryEnter();
  // Leaves after TryEnter; nothing happens when `entered` is false.
  virtual void Leave(bool entered);
  // Closes the guard; calls already inside go on. Returns true.
  virtual bool Close();
  // Closes the guard and waits up to 300 ms for the calls inside to leave.
  // Returns true (also when it gave up; the guard stays closed).
  virtual bool CloseAndWait();

  bool IsClosed();
  uint32_t InsideCount();

 protected:
  virtual ~LifetimeGuard() {}

 private:
  std::atomic<int32_t> refs_{1};
  Mutex lock_;
  uint32_t state_ = 0;  // under lock_: closed bit and inside count
};

// Notified after each run of the callback it is attached to.
class CallbackCompletion {
 public:
  virtual ~CallbackCompletion() {}
  virtual void OnCallbackRun() = 0;
};

struct CallbackRecord;

// Optional follow-ups of a record.
struct CallbackFollowUps {
  // Invoked together with the record (same argument, no delay); the record
  // holds a reference to it.
  CallbackRecord* chained = nullptr;
  // Notified after each run; not owned.
  CallbackCompletion* completion = nullptr;
};

// A callback shared by counting (plain atomic count starting at 1 for the
// creator).
struct CallbackRecord {
  // Executor id meaning "none".
  static constexpr uint32_t kNoExecutor = 0xFFFFFFFFu;
  // Bit of the executor id asking to run on the calling thread when no
  // executor has the id (bits 0-30).
  static constexpr uint32_t kRunHereBit = 0x80000000u;

  enum Kind : int32_t { kFunction = 0, kMember = 1 };

  using DestroyFn = void (*)(CallbackRecord* record);
  using InvokeFn = void (*)(CallbackRecord* record, int32_t arg);
  using EqualFn = bool (*)(const CallbackRecord* record, const CallbackRecord* other);

  std::atomic<int32_t> ref_count{1};
  std::atomic<int32_t> released{0};  // 1 once the count dropped to 0
  DestroyFn destroy = nullptr;
  InvokeFn invoke = nullptr;
  uint32_t executor_id = kNoExecutor;
  EqualFn equal = nullptr;
  LifetimeGuard* guard = nullptr;  // counted reference
  std::unique_ptr<CallbackFollowUps> follow_ups;
  int32_t kind = kFunction;
  // Plain function, or the two words of a member-function pointer.
  uintptr_t function = 0;
  uintptr_t this_adjustment = 0;
  void* target = nullptr;

  // A record calling `fn` (null: refused, returns null).
  static CallbackRecord* MakeFunction(void (*fn)(int32_t), uint32_t executor_id = kNoExecutor);
  // A record calling `target->*fn` (null target or function: refused).
  template <class T>
  static CallbackRecord* MakeMember(T* target, void (T::*fn)(int32_t), uint32_t executor_id = kNoExecutor);

  static void AddRef(CallbackRecord* record);
  // Drops a reference; the last one destroys the record.
  static void Release(CallbackRecord* record);
  // Same callback: equal plain functions, or equal member functions on the
  // same target.
  static bool Equals(const CallbackRecord* a, const CallbackRecord* b);
  // Sets the follow-ups (adds a reference to `chained`; replaces older ones).
  static void SetFollowUps(CallbackRecord* record, CallbackRecord* chained, CallbackCompletion* completion);

  // Posts a call of the record with `arg` to its executor; see the .cpp.
  static TaskResult Invoke(CallbackRecord* record, int32_t arg, uint32_t delay_ms = 0, uintptr_t tag = 0,
                           int32_t priority = kPriorityNormal);
  // Runs the record with `arg` on the calling thread, unless its guard is
  // closed.
  static void RunWith(CallbackRecord* record, int32_t arg);

  // Shared parts of the record makers.
  static CallbackRecord* NewRecord(int32_t kind, uint32_t executor_id);
  static void DefaultDestroy(CallbackRecord* record);
  // Member-function records: same function words and the same target.
  static bool MemberEqual(const CallbackRecord* a, const CallbackRecord* b);
};

template <class T>
CallbackRecord* CallbackRecord::MakeMember(T* target, void (T::*fn)(int32_t), uint32_t executor_id) {
  using Method = void (T::*)(int32_t);
  static_assert(sizeof(Method) == 2 * sizeof(uintptr_t), "member-function pointers are two words");
  if (target == nullptr || fn == nullptr) return nullptr;
  CallbackRecord* record = NewRecord(kMember, executor_id);
  uintptr_t words[2];
  memcpy(words, &fn, sizeof(words));
  record->function = words[0];
  record->this_adjustment = words[1];
  record->target = target;
  // The call goes through the typed pointer, so the compiler applies the
  // this-adjustment and the virtual lookup.
  record->invoke = [](CallbackRecord* r, int32_t arg) {
    Method method;
    uintptr_t w[2] = {r->function, r->this_adjustment};
    memcpy(&method, w, sizeof(method));
    (static_cast<T*>(r->target)->*method)(arg);
  };
  record->equal = &MemberEqual;
  return record;
}

}  // namespace qtk
