/*
 * Provides threads with work queues, and a process-wide service that owns a fixed set of named
 * ones. ThreadObject runs the worker group and reports its start and end; the derived classes
 * choose the worker mode and add posting. ThreadService starts its named threads on construction
 * and creates further threads, pools and executors on request.
 */
#include "app/thread_service.h"

#include <atomic>
#include <mutex>

namespace orvo_app {

namespace {

// Null until instance() has built the service. The release store paired with acquire loads lets a
// thread that sees the pointer also see the finished object.
std::atomic<ThreadService*> g_threadService{nullptr};

}  // namespace

// --- thread objects ---------------------------------------------------------

ThreadObject::ThreadObject(const char* name, WorkerMode mode, size_t count, int32_t priority, IThreadCallback* callback,
                           IWorkHandler* defaultHandler)
    : priority_(priority), callback_(callback), workers_(name, mode, count, defaultHandler, &ownerHook_) {
  // Must precede start(): a worker may call the hook at once, and the hook goes through owner.
  ownerHook_.owner = this;
  workers_.start();
}

ThreadObject::~ThreadObject() {
  // Stop a worker that still runs (queued work is discarded), join it and
  // free the queue; the group's destructor does the rest.
  if (!workers_.closed()) workers_.stop(true);
  // After the join no worker can reach this object through the hook any more. The callback must
  // live until then, since onThreadEnd may still run during the wait.
  workers_.join();
}

void ThreadObject::stop(bool immediately) {
  // Once the group is closed a further call changes nothing, whatever its argument.
  if (workers_.closed()) return;
  workers_.stop(immediately);
}

void ThreadObject::join() { workers_.join(); }

// Gives the handle of the first worker only, also for a pool with several. Null until the group
// has started.
void* ThreadObject::threadId() const {
  if (!workers_.started()) return nullptr;
  return reinterpret_cast<void*>(workers_.threadHandle(0));
}

void ThreadObject::OwnerHook::onWorkerStart(size_t index) {
  // The record is updated before onThreadStart and, in onWorkerEnd, after onThreadEnd, so both
  // callbacks fall inside the recorded span.
  owner->hookRecord_.onWorkerStart(index);
  if (owner->callback_ != nullptr) owner->callback_->onThreadStart();
}

void ThreadObject::OwnerHook::onWorkerEnd(size_t index) {
  if (owner->callback_ != nullptr) owner->callback_->onThreadEnd();
  owner->hookRecord_.onWorkerEnd(index);
}

FastMessageThread::FastMessageThread(const char* name, int32_t priority, IThreadCallback* callback)
    : ThreadObject(name, WorkerMode::kPool, 1, priority, callback, nullptr) {}

bool FastMessageThread::post(IWorkHandler* task) {
  // On false the task was not queued and nothing was done with it, so it remains the caller's
  // concern. The other post methods follow the same rule.
  if (task == nullptr || stopped()) return false;
  queue().post(0, task);
  return true;
}

MessageThread::MessageThread(const char* name, int32_t priority, IThreadCallback* callback,
                             IWorkHandler* defaultHandler)
    : ThreadObject(name, WorkerMode::kTimed, 1, priority, callback, defaultHandler) {}

bool MessageThread::post(IWorkHandler* task) { return postDelayed(task, 0); }

bool MessageThread::postDelayed(IWorkHandler* task, uint32_t delayMs) {
  if (task == nullptr || stopped()) return false;
  queue().post(0, task, delayMs);
  return true;
}

PollableMessageThread::PollableMessageThread(const char* name, int32_t priority, IThreadCallback* callback)
    : MessageThread(name, priority, callback) {}

IWorkHandler* PollableMessageThread::nextDue(uint64_t* delayMs) { return queue().peekHead(delayMs); }

ThreadPool::ThreadPool(const char* name, size_t count)
    : ThreadObject(name, WorkerMode::kPool, count, 0, nullptr, nullptr) {}

bool ThreadPool::post(IWorkHandler* task) {
  if (task == nullptr || stopped()) return false;
  queue().post(0, task);
  return true;
}

// --- the service ------------------------------------------------------------

const char* const ThreadService::kNamedThreadNames[ThreadService::kNamedThreadCount] = {
    "orvo_io_thread", "orvo_file_thread", "orvo_wyx_file_thread", "orvo_db_thread", "orvo_cache_thread",
};

// Only the first call's mainTarget is used; later calls ignore theirs. Threads that arrive during
// construction wait in call_once, so none of them gets null.
ThreadService* ThreadService::instance(ITaskTarget* mainTarget) {
  static std::once_flag once;
  std::call_once(once, [mainTarget] {
    g_threadService.store(new ThreadService(mainTarget), std::memory_order_release);  // lives with the process
  });
  return g_threadService.load(std::memory_order_acquire);
}

// Never creates the service, so callers must expect null before the first instance().
ThreadService* ThreadService::current() { return g_threadService.load(std::memory_order_acquire); }

ThreadService::ThreadService(ITaskTarget* mainTarget) : mainExecutor_(mainTarget) {
  for (int32_t i = 0; i < kNamedThreadCount; ++i) {
    // Each thread starts running here. All share one default handler, which must therefore cope
    // with calls from several threads at once.
    named_[i] = std::make_unique<MessageThread>(kNamedThreadNames[i], 2, nullptr, &namedDefaultHandler_);
  }
}

ThreadService::~ThreadService() {
  // Each reset stops and joins its thread, in reverse order of creation, while the shared default
  // handler still exists.
  for (int32_t i = kNamedThreadCount - 1; i >= 0; --i) named_[i].reset();
}

// The service keeps no reference to what its create methods return. Destroying the returned thread
// stops it, discards queued work and blocks until it has ended.
std::unique_ptr<PollableMessageThread> ThreadService::createMessageThread(const char* name, int32_t priority,
                                                                          IThreadCallback* callback) {
  return std::make_unique<PollableMessageThread>(name, priority, callback);
}

std::unique_ptr<FastMessageThread> ThreadService::createFastMessageThread(const char* name, int32_t priority,
                                                                          IThreadCallback* callback) {
  return std::make_unique<FastMessageThread>(name, priority, callback);
}

std::unique_ptr<PlainThread> ThreadService::createThread(const char* name, int32_t value) {
  return std::make_unique<PlainThread>(name != nullptr ? name : "", value);
}

std::unique_ptr<ThreadPool> ThreadService::createThreadPool(const char* name, size_t count) {
  return std::make_unique<ThreadPool>(name, count);
}

std::unique_ptr<Executor> ThreadService::createExecutor(ITaskTarget* target) {
  return std::make_unique<Executor>(target);
}

pthread_t ThreadService::currentThread() { return pthread_self(); }

Executor* ThreadService::mainExecutor() { return &mainExecutor_; }

// Indexes follow kNamedThreadNames, so 3 gives "orvo_db_thread"; one out of range gives null. The
// service keeps ownership of the thread.
MessageThread* ThreadService::namedThread(int32_t index) {
  if (index < 0 || index >= kNamedThreadCount) return nullptr;
  return named_[index].get();
}

}  // namespace orvo_app
