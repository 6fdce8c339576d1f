/*
 * Runs queued work on groups of threads that share one timed queue, and single functions on plain
 * threads. Each worker names itself, tells the hook, then takes items until it meets a stop
 * sentinel or sees the stopping flag. Stopping a group queues one sentinel per worker and joining
 * waits for the threads; the destructor does both if still needed before it clears the queue.
 */
#include "app/worker_threads.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/log.h"

namespace orvo_app {

namespace {

[[noreturn]] void WorkerThreadCreateFailed(const char* name, int err) {
  platform::LogPrint(platform::kLogError, "orvo_app", "cannot create thread %s: %s", name, strerror(err));
  fprintf(stderr, "cannot create thread %s: %s\n", name, strerror(err));
  abort();
}

// Hands the items of a batch that will not run to their handlers' discard
// and frees them.
void WorkerDiscardRest(WorkItemList* batch) {
  while (std::unique_ptr<WorkItem> item = PopWorkItem(batch)) {
    if (item->handler != nullptr && item->sentinel == 0) item->handler->discard(item.get());
  }
}

}  // namespace

void SetCurrentThreadName(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  // "orvo_wyx_file_thread" has 20 bytes, for example, and is set as "orvo_wyx_file_t".
  char cut[kThreadNameMax + 1];
  snprintf(cut, sizeof(cut), "%s", name);
  pthread_setname_np(pthread_self(), cut);
}

WorkerGroup::WorkerGroup(const char* name, WorkerMode mode, size_t count, IWorkHandler* defaultHandler,
                         IWorkerHook* hook)
    : name_(name != nullptr ? name : ""),
      mode_(mode),
      count_(count == 0 ? 1 : count),
      defaultHandler_(defaultHandler),
      hook_(hook) {}

WorkerGroup::~WorkerGroup() {
  if (started() && !joined_.load(std::memory_order_acquire)) {
    if (!closed()) stop(true);
    join();
  }
  // After the join no worker takes items any more, so whatever was left behind the sentinels, or
  // posted to a group never started, is discarded here.
  queue_.clear();
}

void WorkerGroup::start() {
  if (started_.exchange(true, std::memory_order_acq_rel)) return;
  // Sized once, before the first thread exists: each thread keeps a pointer to its element, which
  // a later reallocation would leave dangling.
  workers_.resize(count_);
  for (size_t i = 0; i < count_; ++i) {
    workers_[i].group = this;
    workers_[i].index = i;
  }
  for (size_t i = 0; i < count_; ++i) {
    int err = pthread_create(&workers_[i].thread, nullptr, &WorkerGroup::threadMain, &workers_[i]);
    if (err != 0) WorkerThreadCreateFailed(name_.c_str(), err);
  }
}

void WorkerGroup::stop(bool immediately) {
  closed_.store(true, std::memory_order_release);
  // Set before the sentinels are queued, because a sentinel at the head cannot overtake items a
  // worker has already taken; the flag stops those.
  if (immediately) stopping_.store(true, std::memory_order_release);
  // Not immediate: the sentinel is due now, so work that is due runs first
  // while delayed work behind it does not hold the worker (and whoever
  // joins it) until its due time.
  for (size_t i = 0; i < count_; ++i) queue_.postStop(immediately);
}

void WorkerGroup::join() {
  if (!started()) return;
  // The exchange lets one caller join, since joining a pthread twice is undefined; a second caller
  // returns without waiting.
  if (joined_.exchange(true, std::memory_order_acq_rel)) return;
  for (Worker& w : workers_) pthread_join(w.thread, nullptr);
}

pthread_t WorkerGroup::threadHandle(size_t index) const {
  if (!started() || index >= workers_.size()) return pthread_t();
  return workers_[index].thread;
}

void* WorkerGroup::threadMain(void* arg) {
  Worker* worker = static_cast<Worker*>(arg);
  WorkerGroup* group = worker->group;
  if (group->mode_ == WorkerMode::kPool) {
    char name[192];
    snprintf(name, sizeof(name), "%s:pool:%zu", group->name_.c_str(), worker->index);
    SetCurrentThreadName(name);
  } else {
    SetCurrentThreadName(group->name_.c_str());
  }
  if (group->hook_ != nullptr) group->hook_->onWorkerStart(worker->index);
  if (group->mode_ == WorkerMode::kPool) {
    group->runPool(worker->index);
  } else {
    group->runBatches(group->mode_ == WorkerMode::kTimed);
  }
  group->finished_.fetch_add(1, std::memory_order_acq_rel);
  if (group->hook_ != nullptr) group->hook_->onWorkerEnd(worker->index);
  return nullptr;
}

void WorkerGroup::runItem(WorkItem* item) {
  IWorkHandler* handler = item->handler != nullptr ? item->handler : defaultHandler_;
  if (handler != nullptr) handler->run(item);
}

void WorkerGroup::runPool(size_t /*index*/) {
  while (!stopping()) {
    WorkItemList taken = queue_.takeOne();
    if (taken->sentinel == 1) return;
    // An immediate stop may come between the loop test and the take; the item is then discarded,
    // not run.
    if (stopping()) {
      WorkerDiscardRest(&taken);
      return;
    }
    runItem(taken.get());
  }
}

void WorkerGroup::runBatches(bool dueOnly) {
  bool done = false;
  while (!done) {
    WorkItemList batch = dueOnly ? queue_.takeDue() : queue_.takeAll();
    while (batch != nullptr) {
      // Tested before each item: a batch of A, stop, B runs A and discards B.
      if (batch->sentinel == 1 || stopping()) {
        done = true;
        break;
      }
      std::unique_ptr<WorkItem> item = PopWorkItem(&batch);
      runItem(item.get());
    }
    // Whatever followed a stop in this batch never runs.
    WorkerDiscardRest(&batch);
  }
}

PlainThread::PlainThread(const char* name, int32_t value) : name_(name != nullptr ? name : ""), value_(value) {}

PlainThread::~PlainThread() { join(); }

bool PlainThread::start(void (*fn)(void* arg), void* arg) {
  if (started_ || fn == nullptr) return false;
  // Stored before the thread is created, because it reads both through `this`.
  fn_ = fn;
  arg_ = arg;
  int err = pthread_create(&thread_, nullptr, &PlainThread::threadMain, this);
  if (err != 0) WorkerThreadCreateFailed(name_.c_str(), err);
  // Stays true after the join, so an object runs at most one function.
  started_ = true;
  return true;
}

void PlainThread::join() {
  if (!started_ || joined_) return;
  joined_ = true;
  pthread_join(thread_, nullptr);
}

void* PlainThread::threadMain(void* arg) {
  PlainThread* self = static_cast<PlainThread*>(arg);
  SetCurrentThreadName(self->name_.c_str());
  self->fn_(self->arg_);
  return nullptr;
}

}  // namespace orvo_app
