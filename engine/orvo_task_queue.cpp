#include "engine/orvo_task_queue.h"

#include <sys/time.h>

#include <utility>

#include "platform/log.h"

namespace {

std::atomic<OrvoTaskQueueClockFn> gTaskQueueClock{nullptr};

// Runs the due entries of a moved-out array; the others go back into the
// queue, one lock each, behind whatever was posted meanwhile.
template <class Entry, class RunFn>
size_t TaskQueueRunDue(std::vector<Entry>& taken, qtk::Mutex& mutex, std::vector<Entry>& entries, RunFn run) {
  if (taken.empty()) return 0;
  const uint64_t now = OrvoTaskQueueNowMillis();
  size_t ran = 0;
  for (Entry& entry : taken) {
    if (now < entry.due) {
      qtk::AutoLock lock(mutex);
      entries.push_back(std::move(entry));
      continue;
    }
    run(entry);
    ++ran;
  }
  return ran;
}

// A drain: takes the queued entries out, runs the due ones and puts the
// others back. The queue goes on in the storage of `spare` (the array of
// the drain before), and the drained array becomes the next spare: a
// steady flow of posts reuses the two arrays instead of growing a new one
// at every drain. A drain from inside a running entry finds the spare
// taken and grows one of its own.
template <class Entry, class RunFn>
size_t TaskQueueDrain(qtk::Mutex& mutex, std::vector<Entry>& entries, std::vector<Entry>& spare, RunFn run) {
  std::vector<Entry> taken;
  {
    qtk::AutoLock lock(mutex);
    taken.swap(entries);
    entries.swap(spare);
  }
  const size_t ran = TaskQueueRunDue(taken, mutex, entries, run);
  taken.clear();
  qtk::AutoLock lock(mutex);
  if (taken.capacity() > spare.capacity()) spare.swap(taken);
  return ran;
}

// The cancelable entry of the function queue: cancelling before the entry
// runs keeps it from running.
class TaskQueueCancelable : public veld::ICancelable {
 public:
  bool cancel() override {
    int32_t expected = 0;
    return state_.compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
  }
  // True when the entry may run (it was not cancelled first).
  bool start() {
    int32_t expected = 0;
    return state_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
  }

 private:
  // 0 waiting, 1 started, 2 cancelled.
  std::atomic<int32_t> state_{0};
};

}  // namespace

bool OrvoTaskQueueBound::admit(size_t queued) {
  if (queued < capacity_) return true;
  refused_.fetch_add(1, std::memory_order_relaxed);
  if (!logged_.exchange(true, std::memory_order_relaxed)) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "%s is full (%zu entries): further posts are refused while it stays full", name_, capacity_);
  }
  return false;
}

uint64_t OrvoTaskQueueNowMillis() {
  OrvoTaskQueueClockFn clock = gTaskQueueClock.load(std::memory_order_acquire);
  if (clock != nullptr) return clock();
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
}

OrvoTaskQueueClockFn SetOrvoTaskQueueClock(OrvoTaskQueueClockFn clock) {
  return gTaskQueueClock.exchange(clock, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------

OrvoAttachable::~OrvoAttachable() {
  IOrvoAttachOwner* owner = owner_;
  if (owner != nullptr) {
    owner->detach(this);
    owner_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// OrvoThreadTaskQueue

OrvoThreadTaskQueue::OrvoThreadTaskQueue(pthread_t thread, size_t capacity)
    : thread_(thread), bound_("the engine's task queue", capacity) {}

OrvoThreadTaskQueue::~OrvoThreadTaskQueue() {
  std::vector<Entry> left;
  {
    qtk::AutoLock lock(mutex_);
    left.swap(entries_);
  }
  // The tasks belong to their posters: tell each that it will never run.
  for (Entry& entry : left) entry.task->discard(nullptr);
}

bool OrvoThreadTaskQueue::enqueue(orvo_app::IWorkHandler* task, uint64_t delayMs) {
  const uint64_t now = OrvoTaskQueueNowMillis();
  qtk::AutoLock lock(mutex_);
  if (!bound_.admit(entries_.size())) return false;
  entries_.push_back(Entry{task, now + delayMs});
  return true;
}

void OrvoThreadTaskQueue::post(orvo_app::IWorkHandler* task) { postDelayed(task, 0); }

void OrvoThreadTaskQueue::postDelayed(orvo_app::IWorkHandler* task, uint64_t delayMs) {
  if (task == nullptr) return;
  // This face cannot answer: a refused task hears it as a dropped one does.
  if (!enqueue(task, delayMs)) task->discard(nullptr);
}

bool OrvoThreadTaskQueue::post(orvo_app::IWorkHandler* task, uint32_t delayMs) {
  if (task == nullptr) return false;
  return enqueue(task, delayMs);
}

void* OrvoThreadTaskQueue::ownerThread() { return reinterpret_cast<void*>(thread_); }

size_t OrvoThreadTaskQueue::drain() {
  return TaskQueueDrain(mutex_, entries_, spare_, [](Entry& entry) { entry.task->run(nullptr); });
}

size_t OrvoThreadTaskQueue::size() {
  qtk::AutoLock lock(mutex_);
  return entries_.size();
}

// ---------------------------------------------------------------------------
// OrvoFunctionTaskQueue

OrvoFunctionTaskQueue::OrvoFunctionTaskQueue(size_t capacity) : bound_("the engine's function queue", capacity) {}

bool OrvoFunctionTaskQueue::post(const Function& function) { return postDelayed(function, 0); }

bool OrvoFunctionTaskQueue::postDelayed(const Function& function, uint64_t delayMs) {
  const uint64_t now = OrvoTaskQueueNowMillis();
  if (!function) return false;
  qtk::AutoLock lock(mutex_);
  if (!bound_.admit(entries_.size())) return false;
  entries_.push_back(Entry{function, now + delayMs});
  return true;
}

void OrvoFunctionTaskQueue::post(veld::EMsgExecutorThreadType /*type*/, const veld::ExcectorFunc& func) {
  postDelayed(func, 0);
}

void OrvoFunctionTaskQueue::postDelayed(veld::EMsgExecutorThreadType /*type*/, const veld::ExcectorFunc& func,
                                        unsigned long delayMillis) {
  postDelayed(func, static_cast<uint64_t>(delayMillis));
}

veld::CancelableHolderPtr OrvoFunctionTaskQueue::cancelablePost(veld::EMsgExecutorThreadType type,
                                                                const veld::ExcectorFunc& func) {
  return cancelablePostDelayed(type, func, 0);
}

veld::CancelableHolderPtr OrvoFunctionTaskQueue::cancelablePostDelayed(veld::EMsgExecutorThreadType /*type*/,
                                                                       const veld::ExcectorFunc& func,
                                                                       unsigned long delayMillis) {
  if (!func) return veld::CancelableHolderPtr();
  auto item = std::make_shared<TaskQueueCancelable>();
  veld::ExcectorFunc call = func;
  const bool queued = postDelayed(
      [item, call] {
        if (item->start()) call();
      },
      static_cast<uint64_t>(delayMillis));
  if (!queued) return veld::CancelableHolderPtr();
  return std::make_shared<veld::CancelableHolder>(item);
}

size_t OrvoFunctionTaskQueue::drain() {
  return TaskQueueDrain(mutex_, entries_, spare_, [](Entry& entry) { entry.function(); });
}

size_t OrvoFunctionTaskQueue::size() {
  qtk::AutoLock lock(mutex_);
  return entries_.size();
}

// ---------------------------------------------------------------------------
// OrvoMainThreadTaskQueue

OrvoMainThreadTaskQueue* OrvoMainThreadTaskQueue::instance() {
  // Made once, destroyed at process exit; queued entries are then dropped
  // without notice (their posters may already be gone).
  static OrvoMainThreadTaskQueue queue;
  return &queue;
}

OrvoMainThreadTaskQueue::OrvoMainThreadTaskQueue(size_t capacity)
    : thread_(pthread_self()), bound_("the main-thread task queue", capacity) {}

OrvoMainThreadTaskQueue::~OrvoMainThreadTaskQueue() = default;

void* OrvoMainThreadTaskQueue::ownerThread() {
  return reinterpret_cast<void*>(thread_.load(std::memory_order_acquire));
}

bool OrvoMainThreadTaskQueue::post(orvo_app::IWorkHandler* task, uint32_t delayMs) {
  const uint64_t now = OrvoTaskQueueNowMillis();
  if (task == nullptr) return false;
  qtk::AutoLock lock(mutex_);
  if (!bound_.admit(entries_.size())) return false;
  entries_.push_back(Entry{task, now + delayMs});
  return true;
}

size_t OrvoMainThreadTaskQueue::drain() {
  thread_.store(pthread_self(), std::memory_order_release);
  return TaskQueueDrain(mutex_, entries_, spare_, [](Entry& entry) { entry.task->run(nullptr); });
}

size_t OrvoMainThreadTaskQueue::size() {
  qtk::AutoLock lock(mutex_);
  return entries_.size();
}
