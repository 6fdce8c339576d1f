// Messages, their process-wide pool, and the task state through which a
// poster can wait for or cancel a posted message.
#pragma once

#include <stdint.h>

#include <atomic>

#include "qtk/lock.h"
#include "qtk/refcount.h"

namespace qtk {

class Runnable;
class MessageHandler;

// Reserved message ids. Every id below kLowestUserMessage is a system id and
// is never discarded by MessageQueue::RemoveMessages.
constexpr int32_t kQuitMessage = -4097;
constexpr int32_t kRunnableMessage = -4099;
constexpr int32_t kLowestUserMessage = -4095;

inline bool IsSystemMessage(int32_t what) { return what < kLowestUserMessage; }

// Message priorities. Any other value is served as normal.
constexpr int32_t kPriorityUrgent = 0;
constexpr int32_t kPriorityHigh = 1;
constexpr int32_t kPriorityNormal = 2;

// Most messages the pool keeps for reuse.
constexpr uint32_t kMessagePoolLimit = 1024;

// Object a poster may hang on a message; deleted when the message is
// recycled.
class MessageAttachment {
 public:
  virtual ~MessageAttachment() {}
};

// What a thread waiting for a task sleeps on.
struct TaskWaiter {
  Mutex lock;
  bool finished = false;
};

// Shared state of a posted task (biased count; create with `new`, share with
// BiasedAssign / BiasedAddRef, drop with BiasedRelease).
class TaskState : public BiasedCount {
 public:
  enum : int32_t {
    kPending = 0,
    kRunning = 1,
    kDone = 2,
    kCancelled = 3,            // cancelled quietly
    kCancelledWithNotice = 4,  // cancelled; the runnable is to be abandoned
  };

  TaskState() = default;
  ~TaskState();
  TaskState(const TaskState&) = delete;
  TaskState& operator=(const TaskState&) = delete;

  int32_t state() const { return state_.load(std::memory_order_acquire); }

  // 0: already running; 1: pending -> running; -2: done; -1: cancelled.
  // 0 and 1 mean the task may run.
  int TryStart();
  // 0: already done (nothing happens). Otherwise running -> done, wakes the
  // waiter, and returns 1 (was running), -2 (still pending) or -1.
  int Finish();
  // Cancels a pending task (state kCancelledWithNotice or kCancelled).
  // 0: already in that state; -1: running; -2: done; 1 otherwise.
  int Cancel(bool with_notice);
  // Waits up to `timeout_ms` (kWaitForever: no limit) for Finish. True when
  // the task finished.
  bool Wait(uint32_t timeout_ms);

 private:
  void WakeWaiter();

  std::atomic<int32_t> state_{kPending};
  // Null, a waiter, or kFinishedMarker when the task finished before anybody
  // waited.
  std::atomic<TaskWaiter*> waiter_{nullptr};
};

// A message. Obtain it with Message::Obtain and hand it back with
// Message::Recycle (or to a queue, which recycles it after dispatch).
struct Message {
  // Message id (kQuitMessage, kRunnableMessage or the handler's own ids).
  int32_t what;
  // Arguments for the poster and the handler; zeroed by Obtain.
  union Args {
    uint8_t bytes[28];
    int32_t ints[7];
  } args;
  // Runnable of a kRunnableMessage (not owned).
  Runnable* runnable;
  // Handler that receives an ordinary message.
  MessageHandler* target;
  // Monotonic milliseconds; 0 for an immediate message. Set by the queue.
  uint64_t due_time;
  // Next message in the pool or in a ring's overflow list.
  Message* link;
  // Counted reference (biased count), created on demand.
  TaskState* task_state;
  // Deleted when the message is recycled.
  MessageAttachment* attachment;
  // Given by the queue when the message is enqueued.
  int32_t sequence;
  // Bits 0-39: monotonic ms of posting; bits 40-63: requested delay in ms.
  uint64_t post_stamp;
  // Poster's tag (reported to observers).
  uintptr_t tag;
  // kPriorityUrgent, kPriorityHigh or kPriorityNormal (the default).
  int32_t priority;

  // A cleared message (id 0, priority normal) from the pool, or a new one.
  static Message* Obtain();
  // Null for a null runnable; otherwise a kRunnableMessage holding it.
  static Message* ObtainRunnable(Runnable* runnable);
  // Releases the task state and the attachment, then pools or frees the
  // message. Null is ignored.
  static void Recycle(Message* msg);
  // Frees every pooled message.
  static void DrainPool();
  // Number of messages in the pool.
  static uint32_t PooledCount();

  // Creates the task state (pending, no waiter) when there is none; returns
  // the slot holding the message's reference.
  TaskState** EnsureTaskState();

  // Post stamp helpers (the delay is cut to 24 bits, the time to 40 bits).
  void SetPostStamp(uint64_t now_ms, uint32_t delay_ms);
  uint64_t PostStampTime() const { return post_stamp & 0xFFFFFFFFFFull; }
  uint32_t PostStampDelay() const { return static_cast<uint32_t>(post_stamp >> 40); }
};

}  // namespace qtk
