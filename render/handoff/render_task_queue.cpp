/*
 * Carries tasks from posting threads to one dispatching thread. Undelayed tasks go onto an atomic
 * stack and delayed ones into a mutex-guarded heap; a dispatch gathers both into one list, sorts
 * it if asked, runs each task and then drops the references. The dispatcher at the end owns one
 * such queue plus an optional keyed group of further queues, and runs nothing until an owner id is
 * bound. The gathered list has no lock of its own, so dispatches of one queue must not overlap.
 */
#include "render/handoff/render_task_queue.h"

#include <algorithm>
#include <map>

#include "qtk/clock.h"

namespace vitrel {

// --- TaskQueue -----------------------------------------------------------------------

TaskQueue::TaskQueue(bool sort, int32_t pool_nodes, int32_t pool_limit) : sort_(sort ? 1 : 0), pool_(pool_limit) {
  qtk::RWLockInit(&listener_lock_);
  std::vector<Node*> nodes;
  nodes.reserve(pool_nodes > 0 ? static_cast<size_t>(pool_nodes) : 0);
  for (int32_t i = 0; i < pool_nodes; ++i) nodes.push_back(new Node());
  for (Node* node : nodes) {
    LockFreeCheckAddress(node);
    pool_.Put(node);
  }
}

TaskQueue::~TaskQueue() {
  Node* node = LockFreeAddress<Node>(head_.exchange(0));
  while (node != nullptr) {
    Node* next = node->next.load(std::memory_order_relaxed);
    delete node;  // with its task's reference
    node = next;
  }
  heap_.clear();
  dispatch_.clear();
  qtk::RWLockDestroy(&listener_lock_);
}

void TaskQueue::Post(QueuedTask* task) {
  if (task == nullptr) return;
  if (task->delay_ms == 0) {
    Node* node = pool_.Get();
    node->value = task;  // the node's reference
    uint64_t old_word = head_.load(std::memory_order_relaxed);
    do {
      // A failed exchange reloads old_word with the current head, so the link is stored again on
      // each try. Release order on success makes the task and link visible to the acquire in
      // Collect.
      node->next.store(LockFreeAddress<Node>(old_word), std::memory_order_relaxed);
    } while (!head_.compare_exchange_weak(old_word, LockFreeTag(node, old_word, false), std::memory_order_release,
                                          std::memory_order_relaxed));
    return;
  }
  // Due times are absolute: a delay of 50 posted at 1000 gives 1050, and the first collection that
  // reads 1050 or later takes the task.
  const uint64_t due = static_cast<uint64_t>(qtk::WallClockMillis()) + task->delay_ms;
  SmartPtr<QueuedTask> held(task);
  qtk::AutoLock lock(heap_lock_);
  heap_.push_back(DelayedEntry{due, std::move(held)});
  std::push_heap(heap_.begin(), heap_.end(), LaterDue);
}

void TaskQueue::Collect() {
  // The whole stack at once; the counter changes so a stale head never
  // compares equal.
  uint64_t old_word = head_.load(std::memory_order_relaxed);
  while (!head_.compare_exchange_weak(old_word, LockFreeTag(nullptr, old_word, true), std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
  }
  Node* node = LockFreeAddress<Node>(old_word);
  Node* reversed = nullptr;
  // The stack yields the newest task first, so the links are turned round: posts A, B, C arrive as
  // C, B, A and leave as A, B, C.
  while (node != nullptr) {
    Node* next = node->next.load(std::memory_order_relaxed);
    node->next.store(reversed, std::memory_order_relaxed);
    reversed = node;
    node = next;
  }
  while (reversed != nullptr) {
    Node* next = reversed->next.load(std::memory_order_relaxed);
    dispatch_.push_back(std::move(reversed->value));  // the node's reference moves over
    // The node goes back only after its link was read and its task moved out, because a poster may
    // reuse it at once.
    pool_.Put(reversed);
    reversed = next;
  }

  qtk::AutoLock lock(heap_lock_);
  if (heap_.empty()) return;
  const uint64_t now = static_cast<uint64_t>(qtk::WallClockMillis());
  while (!heap_.empty() && heap_.front().due_ms <= now) {
    // pop_heap moves the earliest entry to the back, where its task can be moved out before the
    // entry is dropped.
    std::pop_heap(heap_.begin(), heap_.end(), LaterDue);
    dispatch_.push_back(std::move(heap_.back().task));
    heap_.pop_back();
  }
}

void TaskQueue::Run(QueuedTask* task) {
  if (task->IsCancelled()) return;
  if (task->kind == kQueuedTaskListeners) {
    // With listeners disabled, a listener task ends here and its callback does not run either.
    if (listeners_enabled_.load() == 0) return;
    qtk::RWLockReadLock(&listener_lock_);
    for (const Listener& listener : listeners_) {
      // A listener returning false stops the offering, but the callback below still runs, after
      // the read lock is released.
      if (!listener(task)) break;
    }
    qtk::RWLockUnlock(&listener_lock_);
    if (task->callback) task->callback(task);
    return;
  }
  if (task->kind == kQueuedTaskCallback && task->callback) task->callback(task);
}

void TaskQueue::Dispatch() {
  Collect();
  if (dispatch_.empty()) return;
  if (sort_ != 0) {
    std::sort(dispatch_.begin(), dispatch_.end(),
              [](const SmartPtr<QueuedTask>& a, const SmartPtr<QueuedTask>& b) { return a->priority < b->priority; });
  }
  // A task posted from a callback lands in the stack or heap, not in this list, so it waits for a
  // later dispatch.
  for (const SmartPtr<QueuedTask>& task : dispatch_) Run(task.Get());
  dispatch_.clear();
}

void TaskQueue::AddListener(Listener listener) {
  if (!listener) return;
  qtk::RWLockWriteLock(&listener_lock_);
  listeners_.push_back(std::move(listener));
  qtk::RWLockUnlock(&listener_lock_);
}

size_t TaskQueue::DelayedCount() {
  qtk::AutoLock lock(heap_lock_);
  return heap_.size();
}

// --- TaskDispatcher ---------------------------------------------------------------------

struct TaskDispatcher::Group {
  Group() { qtk::RWLockInit(&lock); }
  ~Group() { qtk::RWLockDestroy(&lock); }

  qtk::RWLock lock;
  qtk::Mutex map_lock;
  std::map<int32_t, SmartPtr<TaskQueue>> queues;
  // Raw pointers kept alive by the references in queues, so it has to be rebuilt whenever the map
  // changes.
  std::vector<TaskQueue*> order;
  bool resort = false;
};

TaskDispatcher::TaskDispatcher() : queue_(MakeSmart<TaskQueue>(false, 64, -1)) {}

TaskDispatcher::~TaskDispatcher() = default;

bool TaskDispatcher::BindOwner(int32_t id) {
  int32_t expected = -1;
  return owner_.compare_exchange_strong(expected, id);
}

void TaskDispatcher::Dispatch() {
  if (owner_.load() == -1) return;
  queue_->Dispatch();
  if (!group_) return;
  qtk::RWLockReadLock(&group_->lock);
  if (group_->resort) {
    std::sort(group_->order.begin(), group_->order.end(),
              [](const TaskQueue* a, const TaskQueue* b) { return a->GetPriority() < b->GetPriority(); });
    group_->resort = false;
  }
  for (TaskQueue* queue : group_->order) queue->Dispatch();
  qtk::RWLockUnlock(&group_->lock);
}

void TaskDispatcher::AddGroupQueue(int32_t key, TaskQueue* queue) {
  if (queue == nullptr) return;
  if (!group_) group_ = std::make_unique<Group>();
  qtk::RWLockWriteLock(&group_->lock);
  {
    qtk::AutoLock lock(group_->map_lock);
    group_->queues[key] = queue;
    // Replacing a key can release the old queue, so its pointer must leave the list under the same
    // write lock.
    group_->order.clear();
    for (auto& entry : group_->queues) group_->order.push_back(entry.second.Get());
  }
  // The map lists queues by key, not by priority, so the next dispatch must sort them.
  group_->resort = true;
  qtk::RWLockUnlock(&group_->lock);
}

}  // namespace vitrel
