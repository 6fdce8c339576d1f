/*
 * Keeps waiting tasks, each with a counted reference, and hands them to workers either by category
 * and priority (one TaskStack per category) or in plain arrival order. A pull raises the running
 * count of the task's category and type before the task leaves the queue, and removeRunningTask
 * lowers it again when the task has ended. Waits and status questions read these counts without
 * the queue's lock. A pull may take the running mutex while it holds a queue's mutex, so the two
 * must never be taken in the opposite order.
 */
#include "render/framework/tasks/task_queue.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "qtk/clock.h"
#include "render/framework/tasks/task_log.h"

namespace zrc {

namespace {

// Releases tasks that left a queue unrun, after the queue's lock is gone.
void ReleaseAll(std::vector<Task*>* tasks) {
  // Dropping the last reference runs the destructor of a derived task, which must not happen under
  // a queue's mutex in case it calls back into that queue.
  for (Task* task : *tasks) task->Release();
  tasks->clear();
}

// Compares the whole word, not single bits: category 4 gives index 2, while 0 or a mix such as 3
// gives -1 and is refused by addTask.
int StackIndex(uint32_t category) {
  for (size_t i = 0; i < kTaskCategoryCount; ++i) {
    if (kTaskCategories[i] == category) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// TaskStack

TaskStack::TaskStack(uint32_t category) : m_category(category) {}

TaskStack::~TaskStack() {
  std::vector<Task*> gone;
  {
    qtk::AutoLock lock(m_mutex);
    EachLocked([&gone](Task* task) { gone.push_back(task); });
    m_buckets.clear();
    m_size = 0;
    m_count.store(0, std::memory_order_release);
  }
  ReleaseAll(&gone);
}

bool TaskStack::addTask(Task* task) {
  qtk::AutoLock lock(m_mutex);
  if (task == nullptr || m_state == kTaskQueueClosed) return false;
  // This reference belongs to the stack while the task waits. pullTask passes it on to its caller;
  // removeTask and the destructor release it.
  task->AddRef();
  // Creates the bucket on first use. One of the two inserts below always fills it, so no empty
  // bucket stays in the map.
  std::deque<Task*>& bucket = m_buckets[task->GetPriority()];
  const int64_t time = task->GetCreateTime();
  // Tasks can arrive later than younger ones. With times 10, 20, 30 in the bucket, a new 20 goes
  // between 20 and 30, so equal times keep their order of arrival.
  if (bucket.empty() || bucket.back()->GetCreateTime() <= time) {
    bucket.push_back(task);
  } else {
    // An older task than the last: after every task of its time or older.
    auto at = std::upper_bound(bucket.begin(), bucket.end(), time,
                               [](int64_t t, const Task* other) { return t < other->GetCreateTime(); });
    bucket.insert(at, task);
  }
  ++m_size;
  // Copy of the size that pullTask reads without the lock; every change of m_size has to be stored
  // here too.
  m_count.store(m_size, std::memory_order_release);
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s, size=%zu", LogPtr(this), LogPtr(task),
                task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str(), m_size);
  return true;
}

// Takes the oldest task of the lowest priority value; the priority argument has no influence. The
// caller receives the stack's reference and has to release it. Null means empty, suspended or
// closed.
Task* TaskStack::pullTask(ETaskPriority priority, TaskQueue* queue) {
  (void)priority;
  // Spares idle workers the lock. A task added at this very moment may be missed here and is found
  // by the next pull.
  if (m_count.load(std::memory_order_acquire) == 0) return nullptr;
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueReceiving || m_buckets.empty()) return nullptr;
  auto first = m_buckets.begin();
  // front() needs a non-empty bucket, which holds because addTask fills each one it makes and both
  // pullTask and removeTask erase those that run empty.
  Task* task = first->second.front();
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, time=%ld name=%s", LogPtr(this), LogPtr(task),
                task->GetCategory(), task->GetPriority(), task->GetType(), static_cast<long>(task->GetCreateTime()),
                task->GetName().c_str());
  // Counted while the task is still in the stack and the lock is held. Whoever looks at the
  // waiting tasks first and the running counts second therefore can't miss a task that is changing
  // over.
  if (queue != nullptr) queue->addRunningTask(task->GetCategory(), task->GetType());
  first->second.pop_front();
  if (first->second.empty()) m_buckets.erase(first);
  --m_size;
  m_count.store(m_size, std::memory_order_release);
  return task;
}

// Drops waiting tasks only, and answers true even when none matched. It works in any state, so a
// suspended or closed stack can still be emptied.
bool TaskStack::removeTask(TaskTypeUnion types, int64_t ownerId) {
  std::vector<Task*> gone;
  {
    qtk::AutoLock lock(m_mutex);
    for (auto bucket = m_buckets.begin(); bucket != m_buckets.end();) {
      // Rebuilding the bucket keeps the remaining tasks in their order, on which the time search
      // in addTask depends.
      std::deque<Task*> kept;
      for (Task* task : bucket->second) {
        if (!task->Matches(types, ownerId)) {
          kept.push_back(task);
          continue;
        }
        ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(task),
                      task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str());
        gone.push_back(task);
      }
      if (kept.empty()) {
        bucket = m_buckets.erase(bucket);
      } else {
        bucket->second.swap(kept);
        ++bucket;
      }
    }
    m_size -= gone.size();
    m_count.store(m_size, std::memory_order_release);
  }
  ReleaseAll(&gone);
  return true;
}

bool TaskStack::isTaskExist(TaskTypeUnion types, int64_t ownerId) {
  qtk::AutoLock lock(m_mutex);
  if (types == kTaskUnionAll) return m_size != 0;
  Task* found = nullptr;
  EachLocked([&](Task* task) {
    if (found == nullptr && task->Matches(types, ownerId)) found = task;
  });
  if (found == nullptr) return false;
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(found),
                found->GetCategory(), found->GetPriority(), found->GetType(), found->GetName().c_str());
  return true;
}

// Finds waiting tasks only; one that was pulled is no longer seen here, even while it runs.
bool TaskStack::isTaskExist(const std::string& name) {
  qtk::AutoLock lock(m_mutex);
  Task* found = nullptr;
  EachLocked([&](Task* task) {
    if (found == nullptr && task->GetName() == name) found = task;
  });
  if (found == nullptr) return false;
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(found),
                found->GetCategory(), found->GetPriority(), found->GetType(), found->GetName().c_str());
  return true;
}

// A suspended stack still accepts tasks but gives none out until resume. Closed is final: neither
// suspend nor resume leaves it.
void TaskStack::suspend() {
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueClosed) m_state = kTaskQueueSuspended;
}

void TaskStack::resume() {
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueClosed) m_state = kTaskQueueReceiving;
}

// Tasks already waiting stay in the stack with their references, but are not pulled any more;
// removeTask or the destructor releases them.
void TaskStack::close() {
  qtk::AutoLock lock(m_mutex);
  m_state = kTaskQueueClosed;
}

int32_t TaskStack::getState() {
  qtk::AutoLock lock(m_mutex);
  return m_state;
}

size_t TaskStack::size() {
  qtk::AutoLock lock(m_mutex);
  return m_size;
}

// ---------------------------------------------------------------------------
// TaskQueue: running counts

TaskQueue::~TaskQueue() = default;

// Finds the count of a category and type pair. Entries are only ever appended and their pair never
// changes afterwards, so this first search needs no lock. With `make` the answer is never null.
TaskQueue::RunningEntry* TaskQueue::EntryOf(uint32_t category, uint32_t type, bool make) {
  size_t count = m_entryCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; ++i) {
    if (m_entries[i].category == category && m_entries[i].type == type) return &m_entries[i];
  }
  // Once the table is full, a pair without an entry of its own can only have been counted in the
  // shared last one.
  if (!make) return count == kRunningEntries ? &m_entries[kRunningEntries - 1] : nullptr;
  qtk::AutoLock lock(m_runningMutex);
  // Another thread may have added the same pair since the first search. Without this second look
  // the pair could get two entries, and ends would be taken off the wrong one.
  count = m_entryCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; ++i) {
    if (m_entries[i].category == category && m_entries[i].type == type) return &m_entries[i];
  }
  if (count == kRunningEntries - 1) {
    // The last entry takes every further pair and is selected by every union.
    ZRC_TASK_LOGE("[this=%p]category=0x%x, type=0x%x: running counts shared from here on", LogPtr(this), category,
                  type);
    m_entries[count].category = kTaskUnionAll;
    m_entries[count].type = kTaskUnionAll;
    m_entryCount.store(kRunningEntries, std::memory_order_release);
    return &m_entries[count];
  }
  if (count == kRunningEntries) return &m_entries[kRunningEntries - 1];
  // The pair is written before the new entry count is published, so a reader that sees the count
  // also sees a complete entry.
  m_entries[count].category = category;
  m_entries[count].type = type;
  m_entryCount.store(count + 1, std::memory_order_release);
  return &m_entries[count];
}

void TaskQueue::addRunningTask(uint32_t category, uint32_t type) {
  EntryOf(category, type, true)->count.fetch_add(1, std::memory_order_seq_cst);
}

void TaskQueue::removeRunningTask(uint32_t category, uint32_t type) {
  RunningEntry* entry = EntryOf(category, type, false);
  if (entry == nullptr) return;
  // A count never goes below 0: an unmatched end would hide a running task
  // from the waits.
  int32_t count = entry->count.load(std::memory_order_seq_cst);
  // A failed exchange reloads `count`, so the check against 1 is repeated on the current value
  // before each new try.
  do {
    if (count < 1) {
      ZRC_TASK_LOGE("[this=%p]category=0x%x, type=0x%x ended without running", LogPtr(this), category, type);
      return;
    }
  } while (!entry->count.compare_exchange_weak(count, count - 1, std::memory_order_seq_cst));
  // `count` still holds the value before the decrement, so 1 means that this entry has just
  // reached 0. Going from 3 to 2 can't finish a wait and wakes nobody.
  if (count == 1 && m_waiters.load(std::memory_order_seq_cst) > 0) {
    // A waiter checks the counts again under this mutex before it sleeps, so the broadcast can't
    // fall between its check and its sleep.
    qtk::AutoLock lock(m_runningMutex);
    m_runningMutex.Broadcast();
  }
}

// Adds up the entries one after the other while they may change, so the sum is not a snapshot of a
// single moment.
int32_t TaskQueue::Count(TaskCategoryUnion categories, TaskTypeUnion types) const {
  const size_t entries = m_entryCount.load(std::memory_order_acquire);
  int32_t count = 0;
  for (size_t i = 0; i < entries; ++i) {
    const RunningEntry& entry = m_entries[i];
    if (UnionSelects(categories, entry.category) && UnionSelects(types, entry.type)) {
      count += entry.count.load(std::memory_order_seq_cst);
    }
  }
  return count;
}

int32_t TaskQueue::getRunningTaskCount(TaskCategoryUnion categories, TaskTypeUnion types) {
  return Count(categories, types);
}

bool TaskQueue::waitRunningTask(TaskCategoryUnion categories, TaskTypeUnion types) {
  return waitRunningTask(categories, types, m_waitBoundMs.load(std::memory_order_acquire), &m_cancelWaits);
}

// Answers true once no selected task is counted as running, false when the bound passed or the
// wait was cancelled. A bound of 0 gives up at the first count above 0. The counts know no owner,
// so tasks of every owner are waited for.
bool TaskQueue::waitRunningTask(TaskCategoryUnion categories, TaskTypeUnion types, int64_t boundMs,
                                const std::atomic<bool>* cancel) {
  const int64_t start = qtk::MonotonicMillis();
  // Counted before the counts are read; a task that ends reads it after its
  // count went down, so one of the two sees the other.
  m_waiters.fetch_add(1, std::memory_order_seq_cst);
  bool settled = true;
  for (;;) {
    const int32_t count = Count(categories, types);
    if (count < 1) break;
    const int64_t waited = qtk::MonotonicMillis() - start;
    const bool cancelled = cancel != nullptr && cancel->load(std::memory_order_acquire);
    if (cancelled || waited >= boundMs) {
      ZRC_TASK_REPORT("[this=%p]category=0x%x, typeUnion=0x%x, %d running after %ld ms: wait %s", LogPtr(this),
                      categories, types, count, static_cast<long>(waited), cancelled ? "cancelled" : "expired");
      settled = false;
      break;
    }
    ZRC_TASK_LOGI("[this=%p]category=0x%x, typeUnion=0x%x, getRunningTaskCount > 0", LogPtr(this), categories, types);
    qtk::AutoLock lock(m_runningMutex);
    // The last task may have ended after the count above was read; its broadcast would then be
    // over and the sleep would last a full poll.
    if (Count(categories, types) < 1) break;
    // The sleep is timed because a caller's own cancel flag need not come with a broadcast, and
    // the bound has to be noticed too. A wait can therefore outlast its bound by about one poll.
    m_runningMutex.TimedWait(waited < kRunningWaitFastPhaseMs ? kRunningWaitFastPollMs : kRunningWaitSlowPollMs);
  }
  m_waiters.fetch_sub(1, std::memory_order_seq_cst);
  return settled;
}

// The flag stays set until this is called with false, and until then later waits that use it give
// up at their first count above 0. Waits with a flag of their own are merely woken and go on.
void TaskQueue::cancelRunningWaits(bool cancel) {
  m_cancelWaits.store(cancel, std::memory_order_release);
  qtk::AutoLock lock(m_runningMutex);
  m_runningMutex.Broadcast();
}

// ---------------------------------------------------------------------------
// TaskQueuePriority

TaskQueuePriority::TaskQueuePriority() {
  // Stack i serves category i of the table; StackIndex and the serving order in pullTask both rely
  // on this.
  for (size_t i = 0; i < kTaskCategoryCount; ++i) m_stacks[i] = std::make_unique<TaskStack>(kTaskCategories[i]);
}

TaskQueuePriority::~TaskQueuePriority() = default;

TaskStack* TaskQueuePriority::getStack(uint32_t category) {
  const int index = StackIndex(category);
  return index < 0 ? nullptr : m_stacks[index].get();
}

bool TaskQueuePriority::addTask(Task* task) {
  TaskStack* stack = task != nullptr ? getStack(task->GetCategory()) : nullptr;
  return stack != nullptr && stack->addTask(task);
}

// A category gets its turn only when all stacks before it gave nothing, so a steady flow in
// category 1 holds back category 2. A suspended or closed stack is passed over like an empty one.
Task* TaskQueuePriority::pullTask(ETaskPriority priority) {
  for (const auto& stack : m_stacks) {
    if (Task* task = stack->pullTask(priority, this)) return task;
  }
  return nullptr;
}

// The running part compares category and type only, so it also answers true for a running task of
// another owner. A status without either bit gives false.
bool TaskQueuePriority::isTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                                    int64_t ownerId) {
  if ((status & kTaskStatusWaiting) != 0) {
    for (const auto& stack : m_stacks) {
      if (UnionSelects(categories, stack->getCategory()) && stack->isTaskExist(types, ownerId)) return true;
    }
  }
  if ((status & kTaskStatusRunning) != 0) return getRunningTaskCount(categories, types) != 0;
  return false;
}

bool TaskQueuePriority::isTaskExist(const std::string& name) {
  for (const auto& stack : m_stacks) {
    if (stack->isTaskExist(name)) return true;
  }
  return false;
}

// The union is tested against each stack: 5 suspends categories 1 and 4 and leaves the others
// running.
void TaskQueuePriority::suspendTasks(TaskCategoryUnion categories) {
  for (const auto& stack : m_stacks) {
    if (UnionSelects(categories, stack->getCategory())) stack->suspend();
  }
}

void TaskQueuePriority::resumeTasks(TaskCategoryUnion categories) {
  for (const auto& stack : m_stacks) {
    if (UnionSelects(categories, stack->getCategory())) stack->resume();
  }
}

void TaskQueuePriority::closeTasks(TaskCategoryUnion categories) {
  for (const auto& stack : m_stacks) {
    if (UnionSelects(categories, stack->getCategory())) stack->close();
  }
}

bool TaskQueuePriority::removeTasks(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                                    int64_t ownerId) {
  ZRC_TASK_LOGI("[this=%p]category=0x%x, typeUnion=0x%x, status=0x%x guid=%ld begin", LogPtr(this), categories, types,
                status, static_cast<long>(ownerId));
  bool settled = true;
  // Waits before any waiting task is dropped. When the wait fails the removal still takes place;
  // the answer tells only whether the running tasks had ended.
  if ((status & kTaskStatusRunning) != 0) settled = waitRunningTask(categories, types);
  for (const auto& stack : m_stacks) {
    if (UnionSelects(categories, stack->getCategory())) stack->removeTask(types, ownerId);
  }
  ZRC_TASK_LOGI("[this=%p]category=0x%x, typeUnion=0x%x, guid=%ld end", LogPtr(this), categories, types,
                static_cast<long>(ownerId));
  return settled;
}

// ---------------------------------------------------------------------------
// TaskQueueTime

TaskQueueTime::~TaskQueueTime() {
  std::vector<Task*> gone;
  {
    qtk::AutoLock lock(m_mutex);
    gone.assign(m_tasks.begin(), m_tasks.end());
    m_tasks.clear();
  }
  ReleaseAll(&gone);
}

// Tasks are kept strictly in the order of these calls; priority, category and creation time play
// no part.
bool TaskQueueTime::addTask(Task* task) {
  qtk::AutoLock lock(m_mutex);
  if (task == nullptr || m_state == kTaskQueueClosed) return false;
  task->AddRef();
  m_tasks.push_back(task);
  m_count.store(m_tasks.size(), std::memory_order_release);
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(task),
                task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str());
  return true;
}

Task* TaskQueueTime::pullTask(ETaskPriority priority) {
  (void)priority;
  if (m_count.load(std::memory_order_acquire) == 0) return nullptr;
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueReceiving || m_tasks.empty()) return nullptr;
  Task* task = m_tasks.front();
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, time=%ld name=%s", LogPtr(this), LogPtr(task),
                task->GetCategory(), task->GetPriority(), task->GetType(), static_cast<long>(task->GetCreateTime()),
                task->GetName().c_str());
  // Counted before the pop and under the lock, as in TaskStack, so that the task is at all times
  // seen as waiting or running.
  addRunningTask(task->GetCategory(), task->GetType());
  m_tasks.pop_front();
  m_count.store(m_tasks.size(), std::memory_order_release);
  return task;
}

bool TaskQueueTime::isTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                                int64_t ownerId) {
  if ((status & kTaskStatusWaiting) != 0) {
    qtk::AutoLock lock(m_mutex);
    for (Task* task : m_tasks) {
      // All categories share this one list, so the category has to be tested per task.
      if (UnionSelects(categories, task->GetCategory()) && task->Matches(types, ownerId)) return true;
    }
  }
  if ((status & kTaskStatusRunning) != 0) return getRunningTaskCount(categories, types) != 0;
  return false;
}

bool TaskQueueTime::isTaskExist(const std::string& name) {
  qtk::AutoLock lock(m_mutex);
  for (Task* task : m_tasks) {
    if (task->GetName() == name) return true;
  }
  return false;
}

// The queue has a single state for its one list, so any union, even 0, suspends all of it.
// Resuming and closing work on the whole queue in the same way.
void TaskQueueTime::suspendTasks(TaskCategoryUnion categories) {
  (void)categories;
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueClosed) m_state = kTaskQueueSuspended;
}

void TaskQueueTime::resumeTasks(TaskCategoryUnion categories) {
  (void)categories;
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueClosed) m_state = kTaskQueueReceiving;
}

void TaskQueueTime::closeTasks(TaskCategoryUnion categories) {
  (void)categories;
  qtk::AutoLock lock(m_mutex);
  m_state = kTaskQueueClosed;
}

bool TaskQueueTime::removeTasks(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                                int64_t ownerId) {
  bool settled = true;
  // Has to come before the lock is taken: waiting with m_mutex held would block every add and pull
  // until the running tasks end or the bound passes.
  if ((status & kTaskStatusRunning) != 0) settled = waitRunningTask(categories, types);
  std::vector<Task*> gone;
  {
    qtk::AutoLock lock(m_mutex);
    std::deque<Task*> kept;
    for (Task* task : m_tasks) {
      // Both tests must pass for a task to go; the others are collected in their old order, which
      // keeps the queue first in, first out.
      if (!UnionSelects(categories, task->GetCategory()) || !task->Matches(types, ownerId)) {
        kept.push_back(task);
        continue;
      }
      ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(task),
                    task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str());
      gone.push_back(task);
    }
    m_tasks.swap(kept);
    m_count.store(m_tasks.size(), std::memory_order_release);
  }
  ReleaseAll(&gone);
  return settled;
}

int32_t TaskQueueTime::getState() {
  qtk::AutoLock lock(m_mutex);
  return m_state;
}

size_t TaskQueueTime::size() {
  qtk::AutoLock lock(m_mutex);
  return m_tasks.size();
}

}  // namespace zrc
