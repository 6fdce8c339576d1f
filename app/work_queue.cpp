#include "app/work_queue.h"

#include <chrono>

#include "app/app_clock.h"

namespace orvo_app {

namespace {

uint64_t WorkQueueNowMillis() {
  int64_t now = AppMonotonicMillis();
  return now > 0 ? static_cast<uint64_t>(now) : 0;
}

}  // namespace

void WorkItemChainDeleter::operator()(WorkItem* head) const {
  // Iterative, so a long chain cannot exhaust the stack.
  while (head != nullptr) {
    std::unique_ptr<WorkItem> item(head);  // the chain owned it
    head = item->next;
  }
}

std::unique_ptr<WorkItem> PopWorkItem(WorkItemList* list) {
  WorkItem* head = list->release();
  if (head == nullptr) return nullptr;
  list->reset(head->next);
  if (head->next != nullptr) head->next->prev = nullptr;
  head->next = nullptr;
  return std::unique_ptr<WorkItem>(head);  // owned by the chain until now
}

TimedWorkQueue::TimedWorkQueue() : cond_(std::make_unique<std::condition_variable>()) {}

TimedWorkQueue::~TimedWorkQueue() { clear(); }

void TimedWorkQueue::insertByDue(std::unique_ptr<WorkItem> owned) {
  // Before the first item due later: equal due times keep posting order.
  // Nothing due later than the last item: it goes last at once (the common
  // case of a backlog of work due now, which must not cost a walk of the
  // whole queue per post).
  if (tail_ == nullptr || tail_->due <= owned->due) {
    pushTail(std::move(owned));
    return;
  }
  WorkItem* at = head_;
  while (at != nullptr && at->due <= owned->due) at = at->next;
  if (at == nullptr) {
    pushTail(std::move(owned));
    return;
  }
  WorkItem* item = owned.release();  // the list owns its nodes
  item->next = at;
  item->prev = at->prev;
  if (at->prev != nullptr) {
    at->prev->next = item;
  } else {
    head_ = item;
  }
  at->prev = item;
  ++count_;
}

void TimedWorkQueue::pushHead(std::unique_ptr<WorkItem> owned) {
  WorkItem* item = owned.release();  // the list owns its nodes
  item->prev = nullptr;
  item->next = head_;
  if (head_ != nullptr) {
    head_->prev = item;
  } else {
    tail_ = item;
  }
  head_ = item;
  ++count_;
}

void TimedWorkQueue::pushTail(std::unique_ptr<WorkItem> owned) {
  WorkItem* item = owned.release();  // the list owns its nodes
  item->next = nullptr;
  item->prev = tail_;
  if (tail_ != nullptr) {
    tail_->next = item;
  } else {
    head_ = item;
  }
  tail_ = item;
  ++count_;
}

void TimedWorkQueue::post(int32_t kind, IWorkHandler* handler, uint32_t delayMs) {
  auto item = std::make_unique<WorkItem>();
  item->kind = kind;
  item->handler = handler;
  item->due = WorkQueueNowMillis() + delayMs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    insertByDue(std::move(item));
  }
  cond_->notify_one();
}

void TimedWorkQueue::postStop(bool immediate) {
  auto item = std::make_unique<WorkItem>();
  item->sentinel = 1;
  item->due = WorkQueueNowMillis();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (immediate) {
      pushHead(std::move(item));
    } else {
      insertByDue(std::move(item));
    }
  }
  cond_->notify_one();
}

void TimedWorkQueue::postStopAt(bool atHead) {
  auto item = std::make_unique<WorkItem>();
  item->sentinel = 1;
  item->due = 0;  // due at once wherever it stands
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (atHead) {
      pushHead(std::move(item));
    } else {
      pushTail(std::move(item));
    }
  }
  cond_->notify_one();
}

WorkItemList TimedWorkQueue::unlinkUntil(WorkItem* last) {
  WorkItem* first = head_;
  size_t n = 0;
  for (WorkItem* it = first; it != nullptr; it = it->next) {
    ++n;
    if (it == last) break;
  }
  head_ = last->next;
  if (head_ != nullptr) {
    head_->prev = nullptr;
  } else {
    tail_ = nullptr;
  }
  last->next = nullptr;
  count_ -= n;
  return WorkItemList(first);  // the chain's nodes pass from the list to the taker
}

void TimedWorkQueue::waitWhileEmpty(std::unique_lock<std::mutex>& lock) {
  while (head_ == nullptr) {
    ++waits_;
    cond_->wait(lock);
  }
}

WorkItemList TimedWorkQueue::takeAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  waitWhileEmpty(lock);
  return unlinkUntil(tail_);
}

WorkItemList TimedWorkQueue::takeDue() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    waitWhileEmpty(lock);
    uint64_t now = WorkQueueNowMillis();
    if (head_->due <= now) {
      WorkItem* last = head_;
      while (last->next != nullptr && last->next->due <= now) last = last->next;
      return unlinkUntil(last);
    }
    // Nothing due: sleep until the first item is due (or something new
    // arrives) and look again.
    cond_->wait_for(lock, std::chrono::milliseconds(head_->due - now));
  }
}

WorkItemList TimedWorkQueue::takeOne() {
  std::unique_lock<std::mutex> lock(mutex_);
  waitWhileEmpty(lock);
  return unlinkUntil(head_);
}

size_t TimedWorkQueue::pending(uint64_t* untilDueMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ > 0 && untilDueMs != nullptr) {
    uint64_t now = WorkQueueNowMillis();
    *untilDueMs = head_->due > now ? head_->due - now : 0;
  }
  return count_;
}

IWorkHandler* TimedWorkQueue::peekHead(uint64_t* untilDueMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (head_ == nullptr) return nullptr;
  if (untilDueMs != nullptr) {
    uint64_t now = WorkQueueNowMillis();
    *untilDueMs = head_->due > now ? head_->due - now : 0;
  }
  return head_->handler;
}

void TimedWorkQueue::clear() {
  WorkItemList list;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (head_ != nullptr) list = unlinkUntil(tail_);
  }
  // Handlers are told outside the lock: a discard may post again.
  while (std::unique_ptr<WorkItem> item = PopWorkItem(&list)) {
    if (item->handler != nullptr && item->sentinel == 0) item->handler->discard(item.get());
  }
}

uint64_t TimedWorkQueue::waitCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waits_;
}

}  // namespace orvo_app
