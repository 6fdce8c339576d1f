/*
 * Runs a fixed set of worker threads and, separately, sorts tasks into queues. ThreadPool starts
 * one CZvThread for each attribute; its Loop calls the work function until that returns 0, then
 * sleeps until Wake raises a counter. No work is done before the first Wake, and Destroy ends and
 * joins the threads. TaskPool keeps a map of queues under a read-write lock: tasks are added by
 * their type and pulled by the attribute of the asking thread, with queue 0 as the common one.
 */
#include "render/framework/thread_pool.h"

#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "qtk/thread/message_thread.h"
#include "render/base/log.h"
#include "render/framework/task_log.h"

namespace zrc {

namespace {

constexpr size_t kThreadNameBytes = 64;

int32_t CurrentThreadId() { return static_cast<int32_t>(syscall(SYS_gettid)); }

}  // namespace

// ---------------------------------------------------------------------------
// CZvThread

CZvThread::CZvThread(const ThreadAttribute& attribute, ThreadEntry entry, const char* name, void* userData,
                     vitrel::BaseObserver* observer, int32_t index)
    : m_attribute(attribute),
      m_entry(entry),
      m_userData(userData),
      m_observer(observer),
      m_name(name != nullptr ? name : ""),
      m_index(index) {
  // Last: the new thread runs this object's Run at once.
  m_thread = std::make_unique<qtk::Thread>(m_name.c_str(), this);
  const bool started = m_thread->Start();
  ZRC_TASK_LOGI("[this=%p]m_thread=%p, name=%s, observer=%p", LogPtr(this), LogPtr(m_thread.get()), m_name.c_str(),
                LogPtr(observer));
  if (!started) ZRC_TASK_REPORT("[this=%p]thread %s could not be started", LogPtr(this), m_name.c_str());
}

// Blocks until Run has returned. The observer is cleared only after the join, because Run reads it
// without a lock.
CZvThread::~CZvThread() {
  if (m_thread) m_thread->Join();
  m_thread.reset();
  m_observer = nullptr;
}

void CZvThread::Run() {
  m_state.store(kThreadRunning, std::memory_order_release);
  vitrel::ObserverEvent event;
  event.source = this;
  // Borrowed from m_name, which stays valid because the destructor joins this thread before the
  // members go.
  event.name = m_name.c_str();
  event.index = m_index;
  if (m_observer) {
    event.start = 1;
    m_observer->Notify(event);
  }
  if (m_entry != nullptr) m_entry(this, m_userData);
  if (m_observer) {
    event.start = 0;
    m_observer->Notify(event);
  }
  m_state.store(kThreadEnded, std::memory_order_release);
}

bool CZvThread::IsCurrent() const { return m_thread != nullptr && m_thread->GetThreadId() == CurrentThreadId(); }

// ---------------------------------------------------------------------------
// ThreadPool

ThreadPool::~ThreadPool() { Destroy(); }

bool ThreadPool::Create(const std::vector<ThreadAttribute>& attributes, vitrel::BaseObserver* observer, int32_t number,
                        ThreadWorkFunc work, void* userData) {
  if (!m_threads.empty()) return false;
  // Set before any thread is started, since Loop reads both without a lock.
  m_work = work;
  m_userData = userData;
  m_threads.reserve(attributes.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    char name[kThreadNameBytes];
    // The longest result takes 28 bytes with its terminator, so it fits the buffer.
    snprintf(name, sizeof name, "Map-%d-%d", number, static_cast<int32_t>(i));
    m_threads.push_back(std::make_unique<CZvThread>(attributes[i], &ThreadPool::WorkerLoop, name, this, observer,
                                                    static_cast<int32_t>(i)));
  }
  return true;
}

void ThreadPool::Wake() {
  int32_t expected = kThreadPoolCreated;
  // Succeeds only from the created state, so a Wake after Stop does not set the pool running
  // again.
  m_state.compare_exchange_strong(expected, kThreadPoolRunning, std::memory_order_acq_rel);
  qtk::AutoLock lock(m_mutex);
  // Raised under the mutex that Loop holds while it compares the counter, so a wake-up cannot slip
  // in between that check and the wait.
  m_wakeups.fetch_add(1, std::memory_order_release);
  if (m_idle > 0) m_mutex.Broadcast();
}

// Only sets the state. A busy worker leaves at its next check, while a sleeping one stays asleep
// until Wake or Destroy.
void ThreadPool::Stop() { m_state.store(kThreadPoolStopping, std::memory_order_release); }

void ThreadPool::Destroy() {
  if (m_threads.empty()) {
    m_state.store(kThreadPoolStopping, std::memory_order_release);
    return;
  }
  // Destroying the threads joins them, and a thread cannot join itself.
  if (IsWorkerThread()) {
    VITREL_FATAL(kTaskLogTag, "[this=%p]thread pool destroyed on its own worker", LogPtr(this));
  }
  m_state.store(kThreadPoolStopping, std::memory_order_release);
  {
    qtk::AutoLock lock(m_mutex);
    // With the flag down no worker waits again, even one that reaches the wait after the
    // broadcast.
    m_waitFlag = false;
    m_mutex.Broadcast();
  }
  // Each thread's destructor joins it.
  m_threads.clear();
}

bool ThreadPool::IsWorkerThread() const {
  for (const auto& thread : m_threads) {
    if (thread->IsCurrent()) return true;
  }
  return false;
}

void ThreadPool::WorkerLoop(CZvThread* thread, void* pool) { static_cast<ThreadPool*>(pool)->Loop(thread); }

void ThreadPool::Loop(CZvThread* thread) {
  for (;;) {
    const int32_t state = m_state.load(std::memory_order_acquire);
    if (state == kThreadPoolStopping) break;
    // Read before the work is tried. If the counter is 4 here and Wake makes it 5 while the work
    // function finds nothing, the wait below sees 5 and goes round again instead of sleeping.
    const uint64_t seen = m_wakeups.load(std::memory_order_acquire);
    // A non-zero result means the worker tries again at once, without sleeping.
    if (state == kThreadPoolRunning && m_work != nullptr && m_work(thread, m_userData) != 0) continue;
    qtk::AutoLock lock(m_mutex);
    // A loop, because a wait can end without a new wake-up.
    while (m_waitFlag && m_wakeups.load(std::memory_order_relaxed) == seen) {
      ++m_idle;
      m_mutex.Wait();
      --m_idle;
    }
  }
}

// ---------------------------------------------------------------------------
// TaskPool

TaskPool::TaskPool() { qtk::RWLockInit(&m_lock); }

TaskPool::~TaskPool() {
  destroy();
  qtk::RWLockDestroy(&m_lock);
}

bool TaskPool::init(const std::vector<ThreadAttribute>& attributes) {
  qtk::RWLockWriteGuard guard(&m_lock);
  if (m_initialised) return false;
  m_queues[0] = std::make_unique<TaskQueuePriority>();
  for (const ThreadAttribute& attribute : attributes) {
    // Queue 0 is made above for every pool. Keys below 1 are skipped, and so are repeated ones: if
    // two threads name key 2, the first attribute decides the kind of queue.
    if (attribute.kind != kThreadServesQueue || attribute.key < 1 || m_queues.count(attribute.key) != 0) continue;
    if (attribute.queueKind == kQueueKindTime) {
      m_queues[attribute.key] = std::make_unique<TaskQueueTime>();
    } else {
      m_queues[attribute.key] = std::make_unique<TaskQueuePriority>();
    }
  }
  m_initialised = true;
  return true;
}

bool TaskPool::stop() {
  qtk::RWLockReadGuard guard(&m_lock);
  bool settled = true;
  for (auto& entry : m_queues) {
    TaskQueue* queue = entry.second.get();
    if (queue == nullptr) {
      ZRC_TASK_REPORT("[this=%p]queue==nullptr, count=%d, init=%d", LogPtr(this), static_cast<int32_t>(m_queues.size()),
                      m_initialised ? 1 : 0);
      continue;
    }
    queue->closeTasks(kTaskUnionAll);
    // The call stands before settled, so short-circuiting cannot skip the remaining queues once
    // one has answered false.
    settled = queue->removeTasks(kTaskUnionAll, kTaskUnionAll, kTaskUnionAll, -1) && settled;
  }
  return settled;
}

void TaskPool::destroy() {
  std::map<int32_t, std::unique_ptr<TaskQueue>> gone;
  {
    qtk::RWLockWriteGuard guard(&m_lock);
    m_initialised = false;
    gone.swap(m_queues);
  }
  // The queues release their tasks here, without the lock: a task's
  // destructor may hand work to this pool, which now refuses it.
  gone.clear();
}

bool TaskPool::isInitialised() {
  qtk::RWLockReadGuard guard(&m_lock);
  return m_initialised;
}

size_t TaskPool::getQueueCount() {
  qtk::RWLockReadGuard guard(&m_lock);
  return m_queues.size();
}

// The caller holds m_lock. Type 0, or a type without its own queue, falls back to queue 0: with
// queues 0 and 3, type 3 gets queue 3 and type 5 gets queue 0. The result is null before init.
TaskQueue* TaskPool::QueueOfTypeLocked(uint32_t type) {
  auto it = m_queues.find(static_cast<int32_t>(type));
  if (type != 0 && it != m_queues.end()) return it->second.get();
  it = m_queues.find(0);
  return it != m_queues.end() ? it->second.get() : nullptr;
}

bool TaskPool::addTask(Task* task) {
  if (task == nullptr) return false;
  // A read lock is enough, as the map itself does not change; it also keeps destroy from taking
  // the queue away during the call.
  qtk::RWLockReadGuard guard(&m_lock);
  TaskQueue* queue = QueueOfTypeLocked(task->GetType());
  return queue != nullptr && queue->addTask(task);
}

Task* TaskPool::pullTask(const ThreadAttribute& attribute) {
  qtk::RWLockReadGuard guard(&m_lock);
  TaskQueue* queue = nullptr;
  // There is no fallback here, unlike for addTask: a thread whose own queue is absent gets null
  // and does not turn to queue 0.
  if (attribute.kind == kThreadServesQueue) {
    auto it = m_queues.find(attribute.key);
    queue = it != m_queues.end() ? it->second.get() : nullptr;
  } else {
    auto it = m_queues.find(0);
    queue = it != m_queues.end() ? it->second.get() : nullptr;
  }
  if (queue == nullptr) return nullptr;
  // For this kind the key is a priority, and only that level of queue 0 is tried. Other threads
  // try high, normal and low in turn.
  if (attribute.kind == kThreadServesPriority) return queue->pullTask(static_cast<ETaskPriority>(attribute.key));
  for (ETaskPriority priority : {kTaskPriorityHigh, kTaskPriorityNormal, kTaskPriorityLow}) {
    if (Task* task = queue->pullTask(priority)) return task;
  }
  return nullptr;
}

void TaskPool::finishTask(uint32_t category, uint32_t type) {
  qtk::RWLockReadGuard guard(&m_lock);
  // Uses the same lookup as addTask, so the task is struck off in the queue that took it.
  if (TaskQueue* queue = QueueOfTypeLocked(type)) queue->removeRunningTask(category, type);
}

}  // namespace zrc
