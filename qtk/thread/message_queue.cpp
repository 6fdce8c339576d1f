#include "qtk/thread/message_queue.h"

#include <stdio.h>
#include <stdlib.h>

#include <map>

#include "qtk/clock.h"
#include "qtk/cpu_relax.h"
#include "qtk/lock.h"
#include "qtk/thread/message_lanes.h"
#include "qtk/thread/message_ring.h"
#include "qtk/thread/timer_heap.h"

namespace qtk {

// Slots of each posting thread's lane of normal messages (at most the
// queue's ring capacity); a lane's overflow list takes the rest.
constexpr uint32_t kQueueLaneSlots = 256;

struct MessageQueue::Store {
  explicit Store(uint32_t ring_capacity) : normal(ring_capacity < kQueueLaneSlots ? ring_capacity : kQueueLaneSlots) {}
  MessageLanes normal;
  MessageRing high;
  MessageRing urgent;
  Mutex wait_lock;  // the consumer sleeps on its condition
  TimerHeap heap;
  Mutex heap_lock;
  // Number of delayed messages, written under the heap lock, so that the
  // consumer skips the lock and the clock while there are none.
  std::atomic<uint32_t> delayed{0};
  volatile int32_t barrier_lock = 0;
  // Message id -> first sequence number that is not removed.
  std::map<int32_t, int32_t> barriers;
  // Set (under the barrier lock) once the first barrier exists; barriers are
  // never taken away, so while it is clear no message needs the lookup.
  std::atomic<bool> has_barriers{false};
};

MessageQueue::MessageQueue(uint32_t ring_capacity) : store_(std::make_unique<Store>(ring_capacity)) {
  if (!store_->high.Init(ring_capacity) || !store_->urgent.Init(ring_capacity) || !store_->heap.Init()) {
    fprintf(stderr, "qtk: out of memory creating a message queue (ring capacity %u)\n", ring_capacity);
    abort();
  }
}

MessageQueue::~MessageQueue() { Flush(nullptr); }

bool MessageQueue::IsDue(uint64_t now, uint64_t due, uint32_t* wait_ms) {
  int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(now - due));
  if (diff >= 0) return true;
  if (wait_ms != nullptr) *wait_ms = static_cast<uint32_t>(due - now);
  return false;
}

// Sequence numbers are the normal lanes' tickets plus this base (the first
// message gets 1). A normal message draws its number as it enters its
// poster's lane; every other message draws one on its own.
constexpr uint32_t kQueueSequenceBase = 1;

// A consumer that runs out of immediate messages (no delayed one pending)
// looks at the queue again this many times, pausing between looks, before
// it announces a sleep: a producer that is running posts again within a
// microsecond or two, and a sleep costs both sides a system call (the
// producer's signal and the consumer's wait).
constexpr uint32_t kQueueIdleLooks = 32;

// Called after the message was published (slot stamp, overflow count or
// heap count, all sequentially consistent). The consumer stores kSleeping
// (sequentially consistent too) before it looks at the queue a last time, so
// either this load sees kSleeping or the consumer sees the message. A busy
// consumer costs the producer this one load of a line nobody writes.
void MessageQueue::Wake() {
  if (wake_.load(std::memory_order_seq_cst) != kConsumerSleeping) return;
  int32_t expected = kConsumerSleeping;
  if (!wake_.compare_exchange_strong(expected, kConsumerWoken, std::memory_order_seq_cst)) return;
  // The consumer checks the flag under the lock and waits without letting
  // go of it in between: passing through the lock here puts the signal after
  // that check. The signal comes after the unlock, so that the woken consumer
  // does not run only to find the lock still held.
  { AutoLock lock(store_->wait_lock); }
  store_->wait_lock.Signal();
}

bool MessageQueue::Enqueue(Message* msg, uint64_t due_time) {
  msg->due_time = due_time;
  bool stored = true;
  if (due_time == 0 && msg->priority != kPriorityHigh && msg->priority != kPriorityUrgent) {
    store_->normal.AppendNumbered(msg, kQueueSequenceBase);
  } else {
    msg->sequence = static_cast<int32_t>(store_->normal.TakeTicket() + kQueueSequenceBase);
    if (due_time != 0) {
      AutoLock lock(store_->heap_lock);
      stored = store_->heap.Insert(static_cast<int64_t>(due_time), msg);
      store_->delayed.store(store_->heap.Count(), std::memory_order_seq_cst);
    } else if (msg->priority == kPriorityHigh) {
      store_->high.Append(msg);
    } else {
      store_->urgent.Append(msg);
    }
  }
  if (stored) Wake();
  return stored;
}

Message* MessageQueue::TryDequeue(uint32_t* wait_ms, uint64_t* due_time) {
  Message* msg = nullptr;
  if (store_->urgent.Take(&msg)) return msg;
  if (store_->high.Take(&msg)) return msg;
  if (store_->delayed.load(std::memory_order_seq_cst) != 0) {
    AutoLock lock(store_->heap_lock);
    const uint64_t now = static_cast<uint64_t>(MonotonicMillis());
    while (store_->heap.Count() != 0) {
      int64_t due = 0;
      store_->heap.Peek(&due);
      uint32_t wait = 0;
      if (!IsDue(now, static_cast<uint64_t>(due), &wait)) {
        if (wait_ms != nullptr) *wait_ms = wait;
        break;
      }
      msg = store_->heap.Pop(&due);
      store_->delayed.store(store_->heap.Count(), std::memory_order_seq_cst);
      if (msg != nullptr) {
        if (due_time != nullptr) *due_time = static_cast<uint64_t>(due);
        return msg;
      }
    }
  }
  if (store_->normal.Take(&msg)) return msg;
  return nullptr;
}

bool MessageQueue::IsRemoved(const Message* msg) {
  if (IsSystemMessage(msg->what)) return false;
  if (!store_->has_barriers.load(std::memory_order_acquire)) return false;
  SpinLockGuard guard(&store_->barrier_lock);
  auto it = store_->barriers.find(msg->what);
  if (it == store_->barriers.end()) return false;
  // Sequence numbers are compared as a 32-bit difference so that removal
  // keeps working after the counter wraps.
  return static_cast<int32_t>(static_cast<uint32_t>(msg->sequence) - static_cast<uint32_t>(it->second)) < 0;
}

Message* MessageQueue::Next(uint64_t* due_time) {
  for (;;) {
    uint64_t due = 0;
    Message* msg = nullptr;
    for (uint32_t looks = 0;; ++looks) {
      uint32_t wait = kWaitForever;
      due = 0;
      msg = TryDequeue(&wait, &due);
      if (msg != nullptr) break;
      if (looks < kQueueIdleLooks && wait == kWaitForever) {
        LockCpuRelax();
        continue;
      }
      // Announce the sleep, then look a last time: a producer that stored
      // its message before this announcement is seen now, any later one
      // sees the announcement and signals.
      wake_.store(kConsumerSleeping, std::memory_order_seq_cst);
      wait = kWaitForever;
      due = 0;
      msg = TryDequeue(&wait, &due);
      if (msg == nullptr) {
        if (observer_ != nullptr) observer_->OnQueueIdle(DelayedCount(nullptr));
        AutoLock lock(store_->wait_lock);
        if (wake_.load(std::memory_order_acquire) == kConsumerSleeping) store_->wait_lock.TimedWait(wait);
      }
      // Awake again (signalled, timed out, or work found): producers go back
      // to reading the flag only.
      wake_.store(kConsumerAwake, std::memory_order_seq_cst);
      if (msg != nullptr) break;
    }
    if (IsRemoved(msg)) {
      if (observer_ != nullptr) observer_->OnMessageDiscarded(msg, due);
      Message::Recycle(msg);
      continue;
    }
    if (due_time != nullptr) *due_time = due;
    return msg;
  }
}

void MessageQueue::RemoveMessages(int32_t what) {
  if (IsSystemMessage(what)) return;
  SpinLockGuard guard(&store_->barrier_lock);
  store_->barriers[what] = static_cast<int32_t>(store_->normal.PeekTicket() + kQueueSequenceBase);
  store_->has_barriers.store(true, std::memory_order_release);
}

void MessageQueue::DiscardForFlush(IMessageDisposer* disposer, Message* msg, bool delayed, uint64_t due) {
  if (disposer != nullptr) disposer->Dispose(msg, msg->what == kRunnableMessage, delayed);
  if (observer_ != nullptr) observer_->OnMessageDiscarded(msg, due);
  Message::Recycle(msg);
}

void MessageQueue::Flush(IMessageDisposer* disposer) {
  // One delayed message at a time; the heap lock is not held while the
  // disposer and the observer run.
  for (;;) {
    int64_t due = 0;
    Message* msg = nullptr;
    {
      AutoLock lock(store_->heap_lock);
      if (store_->heap.Count() == 0) break;
      msg = store_->heap.Pop(&due);
      store_->delayed.store(store_->heap.Count(), std::memory_order_seq_cst);
    }
    if (msg != nullptr) DiscardForFlush(disposer, msg, true, static_cast<uint64_t>(due));
  }
  MessageRing* rings[] = {&store_->urgent, &store_->high};
  for (MessageRing* ring : rings) {
    Message* msg = nullptr;
    while (ring->Take(&msg)) DiscardForFlush(disposer, msg, false, 0);
  }
  Message* msg = nullptr;
  while (store_->normal.Take(&msg)) DiscardForFlush(disposer, msg, false, 0);
}

uint32_t MessageQueue::PendingNormal() const { return store_->normal.Count(); }
uint32_t MessageQueue::PendingHigh() const { return store_->high.Count(); }
uint32_t MessageQueue::PendingUrgent() const { return store_->urgent.Count(); }

uint32_t MessageQueue::DelayedCount(uint64_t* earliest_due) const {
  AutoLock lock(store_->heap_lock);
  uint32_t count = store_->heap.Count();
  if (earliest_due != nullptr && count != 0) {
    int64_t due = 0;
    store_->heap.Peek(&due);
    *earliest_due = static_cast<uint64_t>(due);
  }
  return count;
}

}  // namespace qtk
