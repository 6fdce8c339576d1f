/*
 * Runs worker threads and routes tasks to the queues they serve. Each CZvThread tells an observer
 * of its start and end and calls ThreadPool::WorkerLoop, which repeats the pool's work callback
 * and sleeps in a wait group once the callback returns 0. TaskPool knows no threads: it chooses a
 * queue by task type on the way in, by thread attribute on the way out, and by type again when a
 * task finishes. Queue key 0, the default queue, means the same in both pools, so the key from
 * TaskPool::addTask names the group for ThreadPool::Wake.
 */
#include "render/framework/tasks/thread_pool.h"

#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "qtk/thread/message_thread.h"
#include "render/base/log.h"
#include "render/framework/tasks/task_log.h"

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
  // Started only after m_thread is assigned, because code on the new thread may call IsCurrent,
  // which reads m_thread.
  const bool started = m_thread->Start();
  ZRC_TASK_LOGI("[this=%p]m_thread=%p, name=%s, observer=%p", LogPtr(this), LogPtr(m_thread.get()), m_name.c_str(),
                LogPtr(observer));
  if (!started) ZRC_TASK_REPORT("[this=%p]thread %s could not be started", LogPtr(this), m_name.c_str());
}

CZvThread::~CZvThread() {
  // The join comes first: Run still uses the name, the observer and the state.
  if (m_thread) m_thread->Join();
  m_thread.reset();
  m_observer = nullptr;
}

void CZvThread::Run() {
  m_state.store(kThreadRunning, std::memory_order_release);
  vitrel::ObserverEvent event;
  event.source = this;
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

int32_t ServedQueueKey(const ThreadAttribute& attribute) {
  // For other kinds the key is no queue key: a kThreadServesPriority thread with key 2 pulls
  // priority 2 from the default queue, hence 0.
  return attribute.kind == kThreadServesQueue ? attribute.key : 0;
}

ThreadPool::~ThreadPool() { Destroy(); }

bool ThreadPool::Create(const std::vector<ThreadAttribute>& attributes, vitrel::BaseObserver* observer, int32_t number,
                        ThreadWorkFunc work, void* userData) {
  if (!m_threads.empty()) return false;
  // Set before any thread exists, since Loop reads both without a lock.
  m_work = work;
  m_userData = userData;
  // The groups first: a worker looks its group up as soon as it runs.
  for (const ThreadAttribute& attribute : attributes) {
    // One group per distinct queue: two priority threads and two threads for queue 0x1000 give the
    // groups 0 and 0x1000.
    if (GroupOf(ServedQueueKey(attribute)) != nullptr) continue;
    m_groups.push_back(std::make_unique<WaitGroup>());
    m_groups.back()->queueKey = ServedQueueKey(attribute);
  }
  m_threads.reserve(attributes.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    char name[kThreadNameBytes];
    snprintf(name, sizeof name, "Map-%d-%d", number, static_cast<int32_t>(i));
    m_threads.push_back(std::make_unique<CZvThread>(attributes[i], &ThreadPool::WorkerLoop, name, this, observer,
                                                    static_cast<int32_t>(i)));
  }
  return true;
}

ThreadPool::WaitGroup* ThreadPool::GroupOf(int32_t queueKey) {
  for (const auto& group : m_groups) {
    if (group->queueKey == queueKey) return group.get();
  }
  return nullptr;
}

void ThreadPool::Running() {
  // The plain load spares later wakes a write. The exchange starts only from kThreadPoolCreated,
  // so a wake that races with Stop cannot turn stopping back into running.
  if (m_state.load(std::memory_order_acquire) != kThreadPoolCreated) return;
  int32_t expected = kThreadPoolCreated;
  m_state.compare_exchange_strong(expected, kThreadPoolRunning, std::memory_order_acq_rel);
}

void ThreadPool::WakeGroup(WaitGroup* group, bool all) {
  // Counted before the idle workers are looked at; a worker counts itself
  // idle before it looks at the wake-ups (both sequentially consistent), so
  // one of the two sees the other.
  group->wakeups.fetch_add(1, std::memory_order_seq_cst);
  if (group->idle.load(std::memory_order_seq_cst) == 0) return;
  // A worker checks the counter under this mutex, so it is either already in Wait and gets the
  // signal, or has yet to check and sees the new count.
  qtk::AutoLock lock(group->mutex);
  if (all) {
    group->mutex.Broadcast();
  } else {
    group->mutex.Signal();
  }
}

void ThreadPool::Wake(int32_t queueKey) {
  Running();
  if (WaitGroup* group = GroupOf(queueKey)) WakeGroup(group, false);
}

void ThreadPool::WakeAll() {
  Running();
  for (const auto& group : m_groups) WakeGroup(group.get(), true);
}

// Wakes nobody: a busy worker leaves after its current callback, a sleeping one stays asleep until
// a later wake or Destroy.
void ThreadPool::Stop() { m_state.store(kThreadPoolStopping, std::memory_order_release); }

void ThreadPool::Destroy() {
  if (m_threads.empty()) {
    m_state.store(kThreadPoolStopping, std::memory_order_release);
    return;
  }
  // A worker that destroyed the pool would join itself and never return.
  if (IsWorkerThread()) {
    VITREL_FATAL(kTaskLogTag, "[this=%p]thread pool destroyed on its own worker", LogPtr(this));
  }
  m_state.store(kThreadPoolStopping, std::memory_order_release);
  // Cleared before the broadcast under each group's mutex, so a worker about to sleep sees the
  // flag and one already asleep gets the broadcast.
  m_waitFlag.store(false, std::memory_order_release);
  for (const auto& group : m_groups) {
    qtk::AutoLock lock(group->mutex);
    group->mutex.Broadcast();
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
  WaitGroup* group = GroupOf(ServedQueueKey(thread->GetAttribute()));
  if (group == nullptr) return;
  for (;;) {
    const int32_t state = m_state.load(std::memory_order_acquire);
    if (state == kThreadPoolStopping) break;
    // Read before the work is tried. If seen is 5, the callback finds nothing and a wake then
    // makes the counter 6, the wait below is skipped and the worker tries again.
    const uint64_t seen = group->wakeups.load(std::memory_order_seq_cst);
    if (state == kThreadPoolRunning && m_work != nullptr && m_work(thread, m_userData) != 0) continue;
    group->idle.fetch_add(1, std::memory_order_seq_cst);
    {
      qtk::AutoLock lock(group->mutex);
      while (m_waitFlag.load(std::memory_order_acquire) && group->wakeups.load(std::memory_order_seq_cst) == seen) {
        group->mutex.Wait();
      }
    }
    group->idle.fetch_sub(1, std::memory_order_seq_cst);
  }
}

// ---------------------------------------------------------------------------
// TaskPool

TaskPool::TaskPool() = default;

TaskPool::~TaskPool() { destroy(); }

bool TaskPool::init(const std::vector<ThreadAttribute>& attributes) {
  std::lock_guard<std::mutex> lock(m_adminMutex);
  // One init per object, even after destroy. m_queues is filled before m_initialised is published
  // and keeps its entries from then on, which lets the lookups read it without the mutex.
  if (m_everInitialised) return false;
  m_queues[0] = std::make_unique<TaskQueuePriority>();
  for (const ThreadAttribute& attribute : attributes) {
    // Key 0 is taken by the default queue. When attributes share a key, the first decides the
    // queue's kind.
    if (attribute.kind != kThreadServesQueue || attribute.key < 1 || m_queues.count(attribute.key) != 0) continue;
    if (attribute.queueKind == kQueueKindTime) {
      m_queues[attribute.key] = std::make_unique<TaskQueueTime>();
    } else {
      m_queues[attribute.key] = std::make_unique<TaskQueuePriority>();
    }
  }
  m_defaultQueue = m_queues[0].get();
  m_everInitialised = true;
  m_initialised.store(true, std::memory_order_release);
  return true;
}

bool TaskPool::wasInitialised() {
  std::lock_guard<std::mutex> lock(m_adminMutex);
  return m_everInitialised;
}

bool TaskPool::stop() {
  std::lock_guard<std::mutex> lock(m_adminMutex);
  if (!isInitialised()) return true;
  bool settled = true;
  for (auto& entry : m_queues) {
    TaskQueue* queue = entry.second.get();
    if (queue == nullptr) {
      ZRC_TASK_REPORT("[this=%p]queue==nullptr, count=%d, init=%d", LogPtr(this), static_cast<int32_t>(m_queues.size()),
                      isInitialised() ? 1 : 0);
      continue;
    }
    queue->closeTasks(kTaskUnionAll);
    // The call stands left of && so that every queue is emptied even after one has failed to
    // settle. The pool stays initialised meanwhile, because finishTask must still find the queues
    // for the running counts to fall.
    settled = queue->removeTasks(kTaskUnionAll, kTaskUnionAll, kTaskUnionAll, -1) && settled;
  }
  return settled;
}

void TaskPool::destroy() {
  std::lock_guard<std::mutex> lock(m_adminMutex);
  if (!isInitialised()) return;
  m_initialised.store(false, std::memory_order_release);
  // The tasks go without a lock of the pool held: a task's destructor may
  // hand work to this pool, which now refuses it.
  for (auto& entry : m_queues) {
    if (entry.second == nullptr) continue;
    entry.second->closeTasks(kTaskUnionAll);
    // Waiting tasks only: with m_initialised false, finishTask no longer reaches a queue, so a
    // wait for running tasks would not see their counts drop.
    entry.second->removeTasks(kTaskUnionAll, kTaskUnionAll, kTaskStatusWaiting, -1);
  }
}

TaskQueue* TaskPool::QueueOfKey(int32_t key) {
  // Unlike QueueOfType, an unknown key gives null here, not the default queue.
  if (!isInitialised()) return nullptr;
  if (key == 0) return m_defaultQueue;
  auto it = m_queues.find(key);
  return it != m_queues.end() ? it->second.get() : nullptr;
}

TaskQueue* TaskPool::QueueOfType(uint32_t type, int32_t* key) {
  if (!isInitialised()) return nullptr;
  const int32_t own = static_cast<int32_t>(type);
  // The whole type is the key, not its single bits: with a queue 0x1000, type 0x1000 goes there
  // but 0x1040 goes to the default queue.
  if (own != 0) {
    auto it = m_queues.find(own);
    if (it != m_queues.end()) {
      *key = own;
      return it->second.get();
    }
  }
  *key = 0;
  return m_defaultQueue;
}

bool TaskPool::addTask(Task* task, int32_t* queueKey) {
  if (task == nullptr) return false;
  int32_t key = 0;
  TaskQueue* queue = QueueOfType(task->GetType(), &key);
  if (queue == nullptr || !queue->addTask(task)) return false;
  // Written only once the queue has accepted the task; on failure the caller's value stays
  // untouched.
  if (queueKey != nullptr) *queueKey = key;
  return true;
}

Task* TaskPool::pullTask(const ThreadAttribute& attribute) {
  TaskQueue* queue = QueueOfKey(ServedQueueKey(attribute));
  if (queue == nullptr) return nullptr;
  // A priority thread asks for its own level alone; a queue thread tries high, normal, then low
  // and takes the first task.
  if (attribute.kind == kThreadServesPriority) return queue->pullTask(static_cast<ETaskPriority>(attribute.key));
  for (ETaskPriority priority : {kTaskPriorityHigh, kTaskPriorityNormal, kTaskPriorityLow}) {
    if (Task* task = queue->pullTask(priority)) return task;
  }
  return nullptr;
}

void TaskPool::finishTask(uint32_t category, uint32_t type) {
  int32_t key = 0;
  // Needs the category and type the task had when pulled, as they select the queue and the running
  // count to lower. Passing values lets the task be released beforehand.
  if (TaskQueue* queue = QueueOfType(type, &key)) queue->removeRunningTask(category, type);
}

}  // namespace zrc
