/*
 * Recycles messages through a linked free list and tracks the life of a task from pending to
 * running, done or cancelled. Obtain takes from the pool or the heap, and Recycle strips a message
 * and gives it back. TaskState moves between states by compare-and-swap, so racing threads agree
 * on one winner. Its waiter pointer goes from null either to a TaskWaiter or to the finished
 * marker and then stays, which lets Finish and Wait meet in either order.
 */
#include "qtk/message.h"

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <new>

#include "qtk/clock.h"

namespace qtk {

namespace {

// Process-wide pool of free messages, guarded by its spin lock.
volatile int32_t g_message_pool_lock = 0;
Message* g_message_pool_head = nullptr;
uint32_t g_message_pool_count = 0;

// An all-ones address that no real waiter has. It must be compared against before the pointer is
// used or deleted.
TaskWaiter* const kTaskFinishedMarker = reinterpret_cast<TaskWaiter*>(~static_cast<uintptr_t>(0));

Message* MessagePoolTake() {
  SpinLockGuard guard(&g_message_pool_lock);
  Message* msg = g_message_pool_head;
  if (msg != nullptr) {
    g_message_pool_head = msg->link;
    --g_message_pool_count;
  }
  return msg;
}

// False means the pool is full and the caller still owns the message.
bool MessagePoolReturn(Message* msg) {
  SpinLockGuard guard(&g_message_pool_lock);
  if (g_message_pool_count >= kMessagePoolLimit) return false;
  msg->link = g_message_pool_head;
  g_message_pool_head = msg;
  ++g_message_pool_count;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TaskState

TaskState::~TaskState() {
  TaskWaiter* waiter = waiter_.load(std::memory_order_acquire);
  if (waiter != nullptr && waiter != kTaskFinishedMarker) delete waiter;
}

// Returns 1 when this call started the task, 0 when it is already running, -2 when done and -1
// when cancelled. A failed swap leaves the state it found in `expected`.
int TaskState::TryStart() {
  int32_t expected = kPending;
  if (state_.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) return 1;
  switch (expected) {
    case kRunning:
      return 0;
    case kDone:
      return -2;
    default:
      return -1;
  }
}

int TaskState::Finish() {
  int32_t expected = kRunning;
  if (state_.load(std::memory_order_acquire) == kDone) return 0;
  state_.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel);
  // Runs whichever state the swap found, so finishing a cancelled task releases its waiters too.
  WakeWaiter();
  if (expected == kRunning) return 1;
  if (expected == kPending) return -2;
  return -1;
}

// Only a pending task can be cancelled; a running one gives -1 and a done one -2. No waiter is
// woken here: that is left to Finish.
int TaskState::Cancel(bool with_notice) {
  const int32_t target = with_notice ? kCancelledWithNotice : kCancelled;
  int32_t expected = state_.load(std::memory_order_acquire);
  if (expected == target) return 0;
  expected = kPending;
  state_.compare_exchange_strong(expected, target, std::memory_order_acq_rel);
  if (expected == kRunning) return -1;
  if (expected == kDone) return -2;
  return 1;
}

void TaskState::WakeWaiter() {
  TaskWaiter* expected = nullptr;
  if (waiter_.compare_exchange_strong(expected, kTaskFinishedMarker, std::memory_order_acq_rel)) {
    return;  // nobody waits yet; a later Wait sees the marker
  }
  if (expected == kTaskFinishedMarker) return;
  // Setting the flag under the waiter's lock keeps the broadcast from falling between a waiting
  // thread's check of `finished` and its sleep.
  AutoLock lock(expected->lock);
  expected->finished = true;
  expected->lock.Broadcast();
}

bool TaskState::Wait(uint32_t timeout_ms) {
  TaskWaiter* waiter = waiter_.load(std::memory_order_acquire);
  if (waiter == nullptr) {
    // The state takes the waiter only when this thread installs it first;
    // a losing candidate is freed here.
    auto fresh = std::make_unique<TaskWaiter>();
    TaskWaiter* expected = nullptr;
    if (waiter_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
      waiter = fresh.release();
    } else {
      // The winner may be another thread's waiter or the finished marker, hence the marker test
      // after this block.
      waiter = expected;
    }
  }
  if (waiter == kTaskFinishedMarker) return true;

  // Waits until finished or until the time-out has passed; spurious wake-ups
  // do not end the wait early.
  AutoLock lock(waiter->lock);
  if (timeout_ms == kWaitForever) {
    while (!waiter->finished) {
      if (waiter->lock.Wait() != kWaitSignaled) break;
    }
  } else {
    const int64_t deadline = MonotonicMillis() + timeout_ms;
    while (!waiter->finished) {
      // Recomputed on each pass: with a time-out of 100 ms and a wake-up after 30, the next sleep
      // is 70. A time-out of 0 only reads the flag.
      int64_t left = deadline - MonotonicMillis();
      if (left <= 0) break;
      int rc = waiter->lock.TimedWait(static_cast<uint32_t>(left));
      if (rc == kWaitError) break;
    }
  }
  return waiter->finished;
}

// ---------------------------------------------------------------------------
// Message

Message* Message::Obtain() {
  // A pooled message still carries its old link; the reset below clears it, so pooled and new
  // messages start alike.
  Message* msg = MessagePoolTake();
  if (msg == nullptr) {
    msg = new (std::nothrow) Message;
    if (msg == nullptr) {
      fprintf(stderr, "qtk: out of memory allocating a message\n");
      abort();
    }
  }
  *msg = Message{};
  msg->priority = kPriorityNormal;
  return msg;
}

Message* Message::ObtainRunnable(Runnable* runnable) {
  if (runnable == nullptr) return nullptr;
  Message* msg = Obtain();
  msg->what = kRunnableMessage;
  msg->runnable = runnable;
  return msg;
}

// The caller must not touch the message afterwards: it is deleted or may already be in use by
// another thread. The attachment is owned and deleted; the runnable and target are only forgotten.
void Message::Recycle(Message* msg) {
  if (msg == nullptr) return;
  BiasedAssign<TaskState>(&msg->task_state, nullptr);
  MessageAttachment* attachment = msg->attachment;
  msg->attachment = nullptr;
  delete attachment;
  msg->runnable = nullptr;
  msg->target = nullptr;
  if (!MessagePoolReturn(msg)) delete msg;
}

void Message::DrainPool() {
  Message* list;
  {
    // Detaches the whole list in a few steps and deletes outside the lock, so other threads do not
    // spin while memory is freed.
    SpinLockGuard guard(&g_message_pool_lock);
    list = g_message_pool_head;
    g_message_pool_head = nullptr;
    g_message_pool_count = 0;
  }
  while (list != nullptr) {
    Message* next = list->link;
    delete list;
    list = next;
  }
}

uint32_t Message::PooledCount() {
  SpinLockGuard guard(&g_message_pool_lock);
  return g_message_pool_count;
}

TaskState** Message::EnsureTaskState() {
  if (task_state == nullptr) BiasedAssign<TaskState>(&task_state, new TaskState());
  return &task_state;
}

void Message::SetPostStamp(uint64_t now_ms, uint32_t delay_ms) {
  // Packs the time into bits 0 to 39 and the delay into bits 40 to 63; higher bits of either are
  // dropped. A time of 5 and a delay of 2 give 0x20000000005, and the largest delay kept is
  // 16777215 ms.
  post_stamp = (now_ms & 0xFFFFFFFFFFull) | (static_cast<uint64_t>(delay_ms & 0xFFFFFFu) << 40);
}

}  // namespace qtk
