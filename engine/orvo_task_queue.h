// Timed task queues through which work reaches the host's threads when the
// host drives rendering: the map's render device has no threads of its own,
// so its work is posted here and drained by the engine on the host's
// threads.
//
// - OrvoThreadTaskQueue: one per engine, holding task objects; the render
//   device's executor, drained at every `render`.
// - OrvoFunctionTaskQueue: one per engine, holding function objects; the
//   render device's thread proxy, drained at every `render` right after the
//   task queue.
// - OrvoMainThreadTaskQueue: one per process, holding task objects for the
//   host's main thread; drained by `runMainThreadTasks`.
//
// A post stamps each entry with a due time (wall-clock milliseconds); a
// drain takes every entry at once, runs the due ones in posting order and
// puts the others back behind whatever was posted meanwhile. No lock is
// held while an entry runs.
//
// Each queue is bounded: a post to a queue that holds its capacity is
// refused (the entry is not queued; the first refusal of a queue is logged,
// every refusal counted), so that host threads posting faster than the
// host's thread drains cannot grow a queue, and one drain, without end.
// Entries a drain puts back are not refused.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/lock.h"

// Entries one host task queue holds at most: well above what a frame's own
// work posts, and small enough that one drain of a full queue, and the
// messages it hands on, stay within a frame. (Each posted posture write
// carries a whole camera copy of kilobytes: the bound caps those too.)
inline constexpr size_t kOrvoTaskQueueCapacity = 1024;

// The bound of one queue: its capacity, the refusals it counted and whether
// it logged one.
class OrvoTaskQueueBound {
 public:
  OrvoTaskQueueBound(const char* name, size_t capacity) : name_(name), capacity_(capacity) {}
  // Whether a queue holding `queued` entries takes one more; a refusal is
  // counted, and logged when it is the queue's first.
  bool admit(size_t queued);
  size_t capacity() const { return capacity_; }
  uint64_t refused() const { return refused_.load(std::memory_order_relaxed); }

 private:
  const char* name_;
  size_t capacity_;
  std::atomic<uint64_t> refused_{0};
  std::atomic<bool> logged_{false};
};

// Wall-clock milliseconds (gettimeofday) as the queues stamp and compare due
// times.
uint64_t OrvoTaskQueueNowMillis();
// Replaces the queues' clock (null: back to the wall clock) and returns the
// previous replacement. For tests that need exact due times.
using OrvoTaskQueueClockFn = uint64_t (*)();
OrvoTaskQueueClockFn SetOrvoTaskQueueClock(OrvoTaskQueueClockFn clock);

class OrvoAttachable;

// The code that adopts a queue interface (as its executor) and must hear
// when that interface goes away.
class IOrvoAttachOwner {
 public:
  virtual ~IOrvoAttachOwner() {}
  virtual void detach(OrvoAttachable* iface) = 0;
};

// An interface with an owner link. When it is destroyed with the link set,
// it tells the owner (`detach` with itself) and clears the link.
class OrvoAttachable {
 public:
  OrvoAttachable() = default;
  OrvoAttachable(const OrvoAttachable&) = delete;
  OrvoAttachable& operator=(const OrvoAttachable&) = delete;
  virtual ~OrvoAttachable();

  void setOwner(IOrvoAttachOwner* owner) { owner_ = owner; }
  IOrvoAttachOwner* owner() const { return owner_; }

 private:
  IOrvoAttachOwner* owner_ = nullptr;
};

// The executor face of the per-engine task queue.
class IOrvoTaskExecutor : public OrvoAttachable {
 public:
  virtual void post(orvo_app::IWorkHandler* task) = 0;
  virtual void postDelayed(orvo_app::IWorkHandler* task, uint64_t delayMs) = 0;
  virtual void* ownerThread() = 0;
};

// The thread face of the per-engine task queue.
class IOrvoThreadIdentity : public OrvoAttachable {
 public:
  virtual void* ownerThread() = 0;
};

// Task objects belong to the code that posts them: the queues neither copy
// nor delete them. Running a task calls its `run` with no item.
class OrvoThreadTaskQueue : public IOrvoTaskExecutor, public IOrvoThreadIdentity, public orvo_app::ITaskTarget {
 public:
  // `thread` is the thread recorded as the queue's owner.
  explicit OrvoThreadTaskQueue(pthread_t thread, size_t capacity = kOrvoTaskQueueCapacity);
  // Entries still queued are dropped: each task is told with `discard`
  // (never run, never deleted). The thread face detaches from its owner
  // before the executor face.
  ~OrvoThreadTaskQueue() override;

  // Due at once. A null task is ignored; a refused task is told with
  // `discard` (it will never run).
  void post(orvo_app::IWorkHandler* task) override;
  void postDelayed(orvo_app::IWorkHandler* task, uint64_t delayMs) override;
  // ITaskTarget: true when the task was queued; false for null and for a
  // refused task, which stays its poster's (as with a stopped thread).
  bool post(orvo_app::IWorkHandler* task, uint32_t delayMs) override;
  // The recorded thread (a pthread_t).
  void* ownerThread() override;

  pthread_t recordedThread() const { return thread_; }
  // Runs the entries that are due now (see the file comment); how many ran.
  size_t drain();
  // Entries queued at this moment.
  size_t size();
  const OrvoTaskQueueBound& bound() const { return bound_; }

 private:
  struct Entry {
    orvo_app::IWorkHandler* task;
    uint64_t due;
  };
  // Queues a non-null task; false when refused.
  bool enqueue(orvo_app::IWorkHandler* task, uint64_t delayMs);

  pthread_t thread_;
  qtk::Mutex mutex_;
  std::vector<Entry> entries_;
  // The storage of the array drained last, which the queue takes over at
  // its next drain: steady posts and drains grow no new array.
  std::vector<Entry> spare_;
  OrvoTaskQueueBound bound_;
};

// Function objects are copied into the queue; ones still queued when the
// queue dies are destroyed without being called.
class OrvoFunctionTaskQueue : public veld::IThreadExecutorProxy {
 public:
  using Function = std::function<void()>;

  explicit OrvoFunctionTaskQueue(size_t capacity = kOrvoTaskQueueCapacity);
  ~OrvoFunctionTaskQueue() override = default;
  OrvoFunctionTaskQueue(const OrvoFunctionTaskQueue&) = delete;
  OrvoFunctionTaskQueue& operator=(const OrvoFunctionTaskQueue&) = delete;

  // Due at once. True when the function was queued: an empty function is
  // ignored, a refused one dropped uncalled.
  bool post(const Function& function);
  bool postDelayed(const Function& function, uint64_t delayMs);

  // The render device's proxy: the executor type does not matter, every
  // function runs on the draining thread.
  void post(veld::EMsgExecutorThreadType type, const veld::ExcectorFunc& func) override;
  void postDelayed(veld::EMsgExecutorThreadType type, const veld::ExcectorFunc& func,
                   unsigned long delayMillis) override;
  // Queued like the plain posts; the holder calls the entry off (it is then
  // dropped uncalled at its drain). A refused post gives no holder, as a
  // post the device's own threads refuse.
  veld::CancelableHolderPtr cancelablePost(veld::EMsgExecutorThreadType type, const veld::ExcectorFunc& func) override;
  veld::CancelableHolderPtr cancelablePostDelayed(veld::EMsgExecutorThreadType type, const veld::ExcectorFunc& func,
                                                  unsigned long delayMillis) override;

  // How many entries ran.
  size_t drain();
  size_t size();
  const OrvoTaskQueueBound& bound() const { return bound_; }

 private:
  struct Entry {
    Function function;
    uint64_t due;
  };

  qtk::Mutex mutex_;
  std::vector<Entry> entries_;
  // The storage of the array drained last, which the queue takes over at
  // its next drain: steady posts and drains grow no new array.
  std::vector<Entry> spare_;
  OrvoTaskQueueBound bound_;
};

// The process-wide queue of the host's main thread, handed to the
// application context as its main-thread target.
class OrvoMainThreadTaskQueue : public orvo_app::ITaskTarget {
 public:
  // The process-wide queue, made on the first call (which records the
  // calling thread).
  static OrvoMainThreadTaskQueue* instance();

  bool isAvailable() const { return true; }
  // The recorded thread (a pthread_t): the creating thread, then the thread
  // of the latest drain.
  void* ownerThread() override;
  // True when the task was queued; false for null and for a refused task,
  // which stays its poster's.
  bool post(orvo_app::IWorkHandler* task, uint32_t delayMs) override;

  // Records the calling thread, then runs the due entries; how many ran.
  size_t drain();
  size_t size();
  const OrvoTaskQueueBound& bound() const { return bound_; }

  // Public for the process-wide instance (and tests of the queue's own).
  explicit OrvoMainThreadTaskQueue(size_t capacity = kOrvoTaskQueueCapacity);
  ~OrvoMainThreadTaskQueue() override;

 private:
  struct Entry {
    orvo_app::IWorkHandler* task;
    uint64_t due;
  };

  std::atomic<pthread_t> thread_;
  qtk::Mutex mutex_;
  std::vector<Entry> entries_;
  // The storage of the array drained last, which the queue takes over at
  // its next drain: steady posts and drains grow no new array.
  std::vector<Entry> spare_;
  OrvoTaskQueueBound bound_;
};
