/*
 * Holds tasks that wait to run and counts those that run, in two kinds of queue: one with a stack
 * per category, served in category order, and one that is first in, first out. An accepted task
 * gets a reference, which a pull hands to the caller while raising the running count of the task's
 * category and type; removeRunningTask must follow the run, or waits keep seeing it. Waiting tasks
 * and running counts have separate mutexes, and a pull takes the second while holding the first,
 * so nothing may take them in reverse. A suspended queue accepts but gives nothing; a closed one
 * does neither.
 */
#include "render/framework/task_queue.h"

#include <utility>
#include <vector>

#include "qtk/clock.h"
#include "render/framework/task_log.h"

namespace zrc {

namespace {

// Releases tasks that left a queue unrun, after the queue's lock is gone.
void ReleaseAll(std::vector<Task*>* tasks) {
  for (Task* task : *tasks) task->Release();
  tasks->clear();
}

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
    gone.assign(m_tasks.begin(), m_tasks.end());
    m_tasks.clear();
  }
  ReleaseAll(&gone);
}

bool TaskStack::addTask(Task* task) {
  qtk::AutoLock lock(m_mutex);
  // A suspended stack still takes the task and keeps it until it is resumed.
  if (task == nullptr || m_state == kTaskQueueClosed) return false;
  // The stack's own reference, dropped by ReleaseAll on removal or handed over by pullTask.
  task->AddRef();
  m_tasks.insert(task);
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s, size=%zu", LogPtr(this), LogPtr(task),
                task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str(), m_tasks.size());
  return true;
}

// Takes the first task in the set's order and does not release it: the caller takes over the
// stack's reference. Null means suspended, closed or empty, without telling which.
Task* TaskStack::pullTask(ETaskPriority priority, TaskQueue* queue) {
  (void)priority;
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueReceiving || m_tasks.empty()) return nullptr;
  auto first = m_tasks.begin();
  Task* task = *first;
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, time=%ld name=%s", LogPtr(this), LogPtr(task),
                task->GetCategory(), task->GetPriority(), task->GetType(), static_cast<long>(task->GetCreateTime()),
                task->GetName().c_str());
  // Counted while m_mutex is still held: a search that finds the task gone from the set then finds
  // it in the counts. Counting after the unlock would leave a moment when the task is in neither.
  if (queue != nullptr) queue->addRunningTask(task->GetCategory(), task->GetType());
  m_tasks.erase(first);
  return task;
}

bool TaskStack::removeTask(TaskTypeUnion types, int64_t ownerId) {
  std::vector<Task*> gone;
  {
    qtk::AutoLock lock(m_mutex);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
      Task* task = *it;
      if (!task->Matches(types, ownerId)) {
        ++it;
        continue;
      }
      ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(task),
                    task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str());
      gone.push_back(task);
      it = m_tasks.erase(it);
    }
  }
  ReleaseAll(&gone);
  return true;
}

bool TaskStack::isTaskExist(TaskTypeUnion types, int64_t ownerId) {
  qtk::AutoLock lock(m_mutex);
  if (types == kTaskUnionAll) return !m_tasks.empty();
  for (Task* task : m_tasks) {
    if (!task->Matches(types, ownerId)) continue;
    ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(task),
                  task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str());
    return true;
  }
  return false;
}

bool TaskStack::isTaskExist(const std::string& name) {
  qtk::AutoLock lock(m_mutex);
  for (Task* task : m_tasks) {
    if (task->GetName() != name) continue;
    ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(task),
                  task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str());
    return true;
  }
  return false;
}

void TaskStack::suspend() {
  qtk::AutoLock lock(m_mutex);
  // Closed is final: suspend and resume both leave it alone, so a late resume cannot reopen the
  // stack.
  if (m_state != kTaskQueueClosed) m_state = kTaskQueueSuspended;
}

void TaskStack::resume() {
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueClosed) m_state = kTaskQueueReceiving;
}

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
  return m_tasks.size();
}

// ---------------------------------------------------------------------------
// TaskQueue: running counts

TaskQueue::~TaskQueue() = default;

void TaskQueue::addRunningTask(uint32_t category, uint32_t type) {
  qtk::AutoLock lock(m_runningMutex);
  // A missing entry starts at 0. Entries stay in the map after falling back to 0, so later runs of
  // the same kind reuse them.
  ++m_running[category][type];
}

void TaskQueue::removeRunningTask(uint32_t category, uint32_t type) {
  qtk::AutoLock lock(m_runningMutex);
  auto byCategory = m_running.find(category);
  if (byCategory == m_running.end()) return;
  auto byType = byCategory->second.find(type);
  if (byType == byCategory->second.end()) return;
  // A count never goes below 0: an unmatched end would hide a running task
  // from the waits.
  if (byType->second < 1) {
    ZRC_TASK_LOGE("[this=%p]category=0x%x, type=0x%x ended without running", LogPtr(this), category, type);
    return;
  }
  // With two tasks of one category and type running, the first end takes 2 to 1 and wakes nobody;
  // the second reaches 0 and wakes the waiters. Each recounts for itself, since its unions may
  // cover other kinds that still run.
  if (--byType->second == 0) m_runningMutex.Broadcast();
}

// The caller must hold m_runningMutex. If category A has 2 running of type x and 1 of type y, and
// B has 1 of x, unions that select both categories but only x give 2 + 1 = 3.
int32_t TaskQueue::CountLocked(TaskCategoryUnion categories, TaskTypeUnion types) const {
  int32_t count = 0;
  for (const auto& byCategory : m_running) {
    if (!UnionSelects(categories, byCategory.first)) continue;
    for (const auto& byType : byCategory.second) {
      if (UnionSelects(types, byType.first)) count += byType.second;
    }
  }
  return count;
}

int32_t TaskQueue::getRunningTaskCount(TaskCategoryUnion categories, TaskTypeUnion types) {
  qtk::AutoLock lock(m_runningMutex);
  return CountLocked(categories, types);
}

bool TaskQueue::waitRunningTask(TaskCategoryUnion categories, TaskTypeUnion types) {
  return waitRunningTask(categories, types, m_waitBoundMs.load(std::memory_order_acquire), &m_cancelWaits);
}

// True once no running task matches, even if cancelled or out of time by then, because the count
// is looked at first. False means a matching task was still running at the last count. A boundMs
// of 0 makes this a check that does not sleep. The tasks themselves are not stopped.
bool TaskQueue::waitRunningTask(TaskCategoryUnion categories, TaskTypeUnion types, int64_t boundMs,
                                const std::atomic<bool>* cancel) {
  const int64_t start = qtk::MonotonicMillis();
  m_runningMutex.Lock();
  for (;;) {
    const int32_t count = CountLocked(categories, types);
    if (count < 1) break;
    const int64_t waited = qtk::MonotonicMillis() - start;
    const bool cancelled = cancel != nullptr && cancel->load(std::memory_order_acquire);
    if (cancelled || waited >= boundMs) {
      m_runningMutex.Unlock();
      ZRC_TASK_REPORT("[this=%p]category=0x%x, typeUnion=0x%x, %d running after %ld ms: wait %s", LogPtr(this),
                      categories, types, count, static_cast<long>(waited), cancelled ? "cancelled" : "expired");
      return false;
    }
    // The log line goes out without the lock; a task that ends meanwhile is
    // seen by the count below before the wait.
    m_runningMutex.Unlock();
    ZRC_TASK_LOGI("[this=%p]category=0x%x, typeUnion=0x%x, getRunningTaskCount > 0", LogPtr(this), categories, types);
    m_runningMutex.Lock();
    if (CountLocked(categories, types) < 1) break;
    // The poll limit matters besides the broadcast: a cancel sent while the lock was free for the
    // log line, or a caller's own flag set without a broadcast, is noticed after about one poll.
    // The bound is also tested only between sleeps, so a wait may outlast it by about that much.
    m_runningMutex.TimedWait(waited < kRunningWaitFastPhaseMs ? kRunningWaitFastPollMs : kRunningWaitSlowPollMs);
  }
  m_runningMutex.Unlock();
  return true;
}

void TaskQueue::cancelRunningWaits(bool cancel) {
  qtk::AutoLock lock(m_runningMutex);
  // Set under the lock and followed by a broadcast, so sleeping waits wake and read it. It stays
  // set until a call with false; until then new waits on m_cancelWaits give up as soon as they
  // count a running task.
  m_cancelWaits.store(cancel, std::memory_order_release);
  m_runningMutex.Broadcast();
}

// ---------------------------------------------------------------------------
// TaskQueuePriority

TaskQueuePriority::TaskQueuePriority() {
  // Fills the stacks in the order of kTaskCategories, which lets getStack use the position found
  // by StackIndex directly.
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

Task* TaskQueuePriority::pullTask(ETaskPriority priority) {
  // An earlier category is served first; a later one gets its turn only when those before it are
  // empty, suspended or closed. The priority argument does not change that, as the stacks ignore
  // it.
  for (const auto& stack : m_stacks) {
    if (Task* task = stack->pullTask(priority, this)) return task;
  }
  return nullptr;
}

bool TaskQueuePriority::isTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                                    int64_t ownerId) {
  // Waiting is searched before running because tasks move in that direction: one pulled before its
  // stack was searched is already counted. In reverse order it could slip through between the two
  // looks.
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
  // Waits for all running tasks of these kinds, whoever owns them, because the counts hold no
  // owner. A wait that gives up makes the result false but does not stop the removal below.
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

bool TaskQueueTime::addTask(Task* task) {
  qtk::AutoLock lock(m_mutex);
  if (task == nullptr || m_state == kTaskQueueClosed) return false;
  task->AddRef();
  m_tasks.push_back(task);
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(task),
                task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str());
  return true;
}

Task* TaskQueueTime::pullTask(ETaskPriority priority) {
  (void)priority;
  qtk::AutoLock lock(m_mutex);
  if (m_state != kTaskQueueReceiving || m_tasks.empty()) return nullptr;
  // The front is the task that arrived first; neither priority nor category reorders tasks here,
  // unlike in the stacks.
  Task* task = m_tasks.front();
  ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, time=%ld name=%s", LogPtr(this), LogPtr(task),
                task->GetCategory(), task->GetPriority(), task->GetType(), static_cast<long>(task->GetCreateTime()),
                task->GetName().c_str());
  addRunningTask(task->GetCategory(), task->GetType());
  m_tasks.pop_front();
  return task;
}

bool TaskQueueTime::isTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                                int64_t ownerId) {
  if ((status & kTaskStatusWaiting) != 0) {
    qtk::AutoLock lock(m_mutex);
    for (Task* task : m_tasks) {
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

void TaskQueueTime::suspendTasks(TaskCategoryUnion categories) {
  (void)categories;
  qtk::AutoLock lock(m_mutex);
  // One state covers the whole deque, so naming a single category holds back the tasks of the
  // others too.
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
  if ((status & kTaskStatusRunning) != 0) settled = waitRunningTask(categories, types);
  std::vector<Task*> gone;
  {
    qtk::AutoLock lock(m_mutex);
    // Tasks that stay are gathered in their old order and swapped in: with a, b, c waiting and
    // only b matching, kept becomes a, c and b goes to gone.
    std::deque<Task*> kept;
    for (Task* task : m_tasks) {
      if (!UnionSelects(categories, task->GetCategory()) || !task->Matches(types, ownerId)) {
        kept.push_back(task);
        continue;
      }
      ZRC_TASK_LOGI("[this=%p]task=%p, category=0x%x, prio=%d, type=0x%x, name=%s", LogPtr(this), LogPtr(task),
                    task->GetCategory(), task->GetPriority(), task->GetType(), task->GetName().c_str());
      gone.push_back(task);
    }
    m_tasks.swap(kept);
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
