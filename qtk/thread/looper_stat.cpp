/*
 * Keeps live dispatch figures for looper threads and lets other threads read them by kernel thread
 * id. Register, run on the looper's own thread, creates an observer, attaches it to the looper and
 * enters it in a process-wide map. From then on the looper's callbacks update the observer's
 * relaxed atomic counters without taking a lock. The map's read-write lock guards the lookup and
 * the observer's lifetime: ReadStats copies under the read lock, and the destructor needs the
 * write lock to leave the map. The looper's destruction callback ends the observer.
 */
#include "qtk/thread/looper_stat.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>

#include "qtk/clock.h"
#include "qtk/lock.h"
#include "qtk/thread/thread_name.h"

namespace qtk {

namespace {

// `lock` guards `by_thread` only; `enabled` is atomic, so the switch is read and set without it.
// The map does not own its observers.
struct LooperStatRegistry {
  LooperStatRegistry() { RWLockInit(&lock); }
  RWLock lock;
  std::map<int32_t, LooperStatObj*> by_thread;
  std::atomic<bool> enabled{false};
};

// Never destroyed: observers may leave it while the process exits.
LooperStatRegistry& LooperStatRegistryGet() {
  static LooperStatRegistry* registry = new LooperStatRegistry;
  return *registry;
}

// Lowers a pending counter unless it is already 0.
void LooperStatLowerPending(std::atomic<int64_t>* counter) {
  // A failed exchange reloads `value`, so the test against 0 is repeated on the fresh count and a
  // racing update cannot drive it negative.
  int64_t value = counter->load(std::memory_order_relaxed);
  while (value > 0 && !counter->compare_exchange_weak(value, value - 1, std::memory_order_relaxed)) {
  }
}

}  // namespace

void LooperStatObj::SetEnabled(bool enabled) {
  LooperStatRegistryGet().enabled.store(enabled, std::memory_order_release);
}

bool LooperStatObj::IsEnabled() { return LooperStatRegistryGet().enabled.load(std::memory_order_acquire); }

void LooperStatObj::Register(IMessageLooper* looper) {
  LooperStatRegistry& registry = LooperStatRegistryGet();
  // The switch is tested only here: turning it off later stops new registrations, while observers
  // already attached go on counting.
  if (looper == nullptr || !registry.enabled.load(std::memory_order_acquire)) return;
  const int32_t tid = static_cast<int32_t>(syscall(SYS_gettid));
  LooperStatObj* stat = new LooperStatObj(tid);
  looper->AddObserver(stat);
  ReadCurrentThreadKernelName(stat->thread_name_, sizeof(stat->thread_name_));
  // The name is filled in before the observer enters the map, so a reader that finds it never
  // copies a half-written name.
  RWLockWriteLock(&registry.lock);
  // An older entry is overwritten, not deleted; that observer still goes with its own looper.
  registry.by_thread[tid] = stat;
  RWLockUnlock(&registry.lock);
}

bool LooperStatObj::ReadStats(int32_t thread_id, LooperStats* out) {
  if (out == nullptr) return false;
  LooperStatRegistry& registry = LooperStatRegistryGet();
  RWLockReadLock(&registry.lock);
  auto it = registry.by_thread.find(thread_id);
  const bool found = it != registry.by_thread.end();
  // Copying has to happen before the unlock: until then the destructor waits for the write lock,
  // so the observer cannot be freed midway.
  if (found) it->second->CopyTo(out);
  RWLockUnlock(&registry.lock);
  return found;
}

LooperStatObj::~LooperStatObj() {
  LooperStatRegistry& registry = LooperStatRegistryGet();
  RWLockWriteLock(&registry.lock);
  // A newer observer of a thread with the same id may have replaced this one.
  auto it = registry.by_thread.find(thread_id_);
  if (it != registry.by_thread.end() && it->second == this) registry.by_thread.erase(it);
  RWLockUnlock(&registry.lock);
}

// Each field is loaded separately, so the copy is not one consistent snapshot: during a dispatch
// change, the start time and the tag may belong to different messages.
void LooperStatObj::CopyTo(LooperStats* out) const {
  out->thread_id = thread_id_;
  memcpy(out->thread_name, thread_name_, sizeof(out->thread_name));
  out->dispatch_start = dispatch_start_.load(std::memory_order_relaxed);
  out->dispatch_tag = dispatch_tag_.load(std::memory_order_relaxed);
  out->loop_start = loop_start_.load(std::memory_order_relaxed);
  out->dispatched_immediate = dispatched_immediate_.load(std::memory_order_relaxed);
  out->dispatched_delayed = dispatched_delayed_.load(std::memory_order_relaxed);
  out->pending_immediate = pending_immediate_.load(std::memory_order_relaxed);
  out->pending_delayed = pending_delayed_.load(std::memory_order_relaxed);
  out->longest_dispatch = longest_dispatch_.load(std::memory_order_relaxed);
  out->total_dispatch = total_dispatch_.load(std::memory_order_relaxed);
  out->late_count = late_count_.load(std::memory_order_relaxed);
  out->late_total = late_total_.load(std::memory_order_relaxed);
  out->discarded = discarded_.load(std::memory_order_relaxed);
}

// Pending counts are overwritten with the queue's own figures, which include messages posted
// before this observer was attached.
void LooperStatObj::OnLoopStart(IMessageLooper* /*looper*/, uint32_t pending_normal, uint32_t delayed_count) {
  loop_start_.store(MonotonicMillis(), std::memory_order_relaxed);
  pending_immediate_.store(pending_normal, std::memory_order_relaxed);
  pending_delayed_.store(delayed_count, std::memory_order_relaxed);
}

void LooperStatObj::OnPost(IMessageLooper* /*looper*/, Message* /*msg*/, uint32_t delay_ms) {
  (delay_ms != 0 ? pending_delayed_ : pending_immediate_).fetch_add(1, std::memory_order_relaxed);
}

void LooperStatObj::OnBeforeDispatch(IMessageLooper* /*looper*/, Message* msg, int64_t scheduled, int64_t now) {
  dispatch_start_.store(now, std::memory_order_relaxed);
  dispatch_tag_.store(msg->tag, std::memory_order_relaxed);
  const bool delayed = msg->PostStampDelay() != 0;
  LooperStatLowerPending(delayed ? &pending_delayed_ : &pending_immediate_);
  // Messages posted before the observer was added carry no post time.
  const int64_t due = delayed ? scheduled : static_cast<int64_t>(msg->PostStampTime());
  // With a limit of 6, a message due at 1000 and started at 1006 is late and adds 6 to the total;
  // one started at 1005 is not counted.
  if (due != 0 && now - due >= kLateMillis) {
    late_count_.fetch_add(1, std::memory_order_relaxed);
    late_total_.fetch_add(now - due, std::memory_order_relaxed);
  }
}

void LooperStatObj::OnAfterDispatch(IMessageLooper* /*looper*/, Message* msg, int64_t /*scheduled*/, int64_t /*end*/,
                                    int64_t elapsed_ms) {
  dispatch_start_.store(0, std::memory_order_relaxed);
  dispatch_tag_.store(0, std::memory_order_relaxed);
  // A plain load and store is enough for the maximum, since only the looper's thread writes it.
  if (elapsed_ms > longest_dispatch_.load(std::memory_order_relaxed)) {
    longest_dispatch_.store(elapsed_ms, std::memory_order_relaxed);
  }
  total_dispatch_.fetch_add(elapsed_ms, std::memory_order_relaxed);
  (msg->PostStampDelay() != 0 ? dispatched_delayed_ : dispatched_immediate_).fetch_add(1, std::memory_order_relaxed);
}

void LooperStatObj::OnDiscarded(IMessageLooper* /*looper*/, Message* /*msg*/, int64_t /*scheduled*/, int64_t /*now*/) {
  discarded_.fetch_add(1, std::memory_order_relaxed);
}

// Requires an observer made with `new`, as Register does; the looper must not use the pointer
// after this call.
void LooperStatObj::OnLooperDestroyed(IMessageLooper* /*looper*/) { delete this; }

}  // namespace qtk
