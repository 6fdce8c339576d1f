// Timed work queues of the application layer's worker threads: items
// ordered by due time (monotonic milliseconds of the application clock),
// stop sentinels, and the hand-over to the worker loops.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvo_app {

struct WorkItem;

// Runs work items. A posted task is a handler too: it is called exactly
// once, with run when its item is taken by a worker, or with discard when
// the queue is cleared before that.
class IWorkHandler {
 public:
  virtual ~IWorkHandler() {}
  virtual void run(WorkItem* item) = 0;
  virtual void discard(WorkItem* /*item*/) {}
};

// Owned by its queue until a worker takes it (as a WorkItemList).
struct WorkItem {
  int32_t kind = 0;
  IWorkHandler* handler = nullptr;  // null: the worker's default handler
  uint64_t due = 0;                 // monotonic milliseconds
  int32_t sentinel = 0;             // 1: stop sentinel
  WorkItem* prev = nullptr;
  WorkItem* next = nullptr;
};

// Frees a chain of items linked by `next` (handlers are not called).
struct WorkItemChainDeleter {
  void operator()(WorkItem* head) const;
};

// A chain of items taken off a queue, linked by `next`; it owns every item
// in the chain.
using WorkItemList = std::unique_ptr<WorkItem, WorkItemChainDeleter>;

// Detaches the first item of `list` and hands it over; the rest stays in
// `list`. Null when the list is empty.
std::unique_ptr<WorkItem> PopWorkItem(WorkItemList* list);

// A task over a callable that deletes itself after it ran or was discarded.
// It owns itself: the queue calls exactly one of run and discard, once, and
// that call ends its life.
class FunctionTask : public IWorkHandler {
 public:
  explicit FunctionTask(std::function<void()> fn) : fn_(std::move(fn)) {}
  void run(WorkItem*) override {
    fn_();
    delete this;  // self-owned one-shot task (see above)
  }
  void discard(WorkItem*) override { delete this; }  // self-owned one-shot task

 private:
  std::function<void()> fn_;
};

class TimedWorkQueue {
 public:
  TimedWorkQueue();
  // Clears the queue (see clear).
  ~TimedWorkQueue();
  TimedWorkQueue(const TimedWorkQueue&) = delete;
  TimedWorkQueue& operator=(const TimedWorkQueue&) = delete;

  // Queues an item due at now + delay, after every item due at the same
  // time or earlier, and wakes a worker.
  void post(int32_t kind, IWorkHandler* handler, uint32_t delayMs);
  void post(int32_t kind, IWorkHandler* handler) { post(kind, handler, 0); }
  // A stop sentinel: `immediate` puts it at the head, otherwise it is due
  // now and queued by due time.
  void postStop(bool immediate);
  // A stop sentinel at the head or at the tail of the list.
  void postStopAt(bool atHead);

  // Worker side. Each waits while the list is empty (counting the wait) and
  // hands the taken items to the caller.
  // The whole list at once, due or not.
  WorkItemList takeAll();
  // Every item whose due time has come, in order; waits until the first
  // one is due when none is.
  WorkItemList takeDue();
  // The head item (a list of one).
  WorkItemList takeOne();

  // Number of queued items; when there are any and `untilDueMs` is not
  // null, the milliseconds until the first is due (0 when it is due).
  size_t pending(uint64_t* untilDueMs);
  // Handler of the head item and, in `untilDueMs`, its remaining delay;
  // null (delay untouched) when the queue is empty.
  IWorkHandler* peekHead(uint64_t* untilDueMs);
  // Hands every queued item to its handler's discard and frees it.
  void clear();
  // Number of times a worker waited on an empty list.
  uint64_t waitCount();

 private:
  void insertByDue(std::unique_ptr<WorkItem> item);
  void pushHead(std::unique_ptr<WorkItem> item);
  void pushTail(std::unique_ptr<WorkItem> item);
  WorkItemList unlinkUntil(WorkItem* last);
  void waitWhileEmpty(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  // The condition variable lives in its own block.
  std::unique_ptr<std::condition_variable> cond_;
  // The intrusive list owns its nodes: each is adopted from a unique_ptr
  // when queued and handed back inside a WorkItemList when taken.
  WorkItem* head_ = nullptr;
  WorkItem* tail_ = nullptr;
  size_t count_ = 0;
  uint64_t waits_ = 0;
};

}  // namespace orvo_app
