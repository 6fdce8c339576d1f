#include "render/framework/tasks/framework_task.h"

#include <thread>
#include <utility>

namespace vitrel {

// ---------------------------------------------------------------------------
// Task

Task::~Task() = default;

bool Task::AddTask(zrc::Task* task) {
  (void)task;
  return false;
}

int32_t Task::Update(int32_t value) {
  (void)value;
  return 0;
}

void Task::Shut() {
  state_.store(kTaskStateCreated, std::memory_order_release);
  DoShut();
}

bool AsyncState::Start(Task* task) {
  if (task == nullptr) return false;
  if (task->GetState() == kTaskStateCreated && task->DoStart()) {
    task->state_.store(kTaskStateStarted, std::memory_order_release);
  }
  return task->IsStarted();
}

// ---------------------------------------------------------------------------
// BaseObserver

BaseObserver::~BaseObserver() = default;

void BaseObserver::Notify(const ObserverEvent& event) { (void)event; }

}  // namespace vitrel

namespace zrc {

AsyncTaskProxyTable::AsyncTaskProxyTable() { qtk::RWLockInit(&m_lock); }

namespace {

// The table whose update walk runs on this thread.
thread_local const AsyncTaskProxyTable* tls_walking_table = nullptr;

}  // namespace

AsyncTaskProxyTable::~AsyncTaskProxyTable() {
  m_updating.clear();
  m_tasks.clear();
  qtk::RWLockDestroy(&m_lock);
}

bool AsyncTaskProxyTable::registerProxy(int32_t key, vitrel::Task* task) {
  if (task == nullptr) return false;
  qtk::RWLockWriteGuard guard(&m_lock);
  auto entry = m_tasks.try_emplace(key);
  if (!entry.second) return false;
  entry.first->second = task;
  m_version.fetch_add(1, std::memory_order_seq_cst);
  return true;
}

bool AsyncTaskProxyTable::Remove(int32_t key) {
  // Released after the lock is dropped: a task's destructor may look the
  // table up again.
  vitrel::SmartPtr<vitrel::Task> gone;
  {
    qtk::RWLockWriteGuard guard(&m_lock);
    auto it = m_tasks.find(key);
    if (it == m_tasks.end()) return false;
    gone = std::move(it->second);
    m_tasks.erase(it);
    m_version.fetch_add(1, std::memory_order_seq_cst);
  }
  if (tls_walking_table == this) {
    // An update of this very walk removed it: the walk still holds it.
    m_retired.push_back(std::move(gone));
    return true;
  }
  // The change is ordered before this load and a walk's start before its
  // version load: a walk that did not see the change has begun and is
  // seen here (odd), and the task goes once it is over.
  const uint64_t walk = m_walks.load(std::memory_order_seq_cst);
  if ((walk & 1u) != 0) {
    while (m_walks.load(std::memory_order_acquire) == walk) std::this_thread::yield();
  }
  return true;
}

vitrel::SmartPtr<vitrel::Task> AsyncTaskProxyTable::getProxy(int32_t key) {
  qtk::RWLockReadGuard guard(&m_lock);
  auto it = m_tasks.find(key);
  return it == m_tasks.end() ? vitrel::SmartPtr<vitrel::Task>() : it->second;
}

size_t AsyncTaskProxyTable::Count() {
  qtk::RWLockReadGuard guard(&m_lock);
  return m_tasks.size();
}

void AsyncTaskProxyTable::Snapshot(std::vector<vitrel::SmartPtr<vitrel::Task>>* out) {
  out->clear();
  qtk::RWLockReadGuard guard(&m_lock);
  out->reserve(m_tasks.size());
  for (const auto& entry : m_tasks) out->push_back(entry.second);
}

// Both walks call out without the table's lock: an update may look the
// table up, and a shutdown waits for running tasks that may do the same.
void AsyncTaskProxyTable::updateAll(int32_t value) {
  m_walks.fetch_add(1, std::memory_order_seq_cst);
  if (m_version.load(std::memory_order_seq_cst) != m_updatingVersion) {
    // The table changed: the copy is taken again (its storage kept).
    qtk::RWLockReadGuard guard(&m_lock);
    m_updating.clear();
    for (const auto& entry : m_tasks) m_updating.push_back(entry.second.Get());
    m_updatingVersion = m_version.load(std::memory_order_relaxed);
  }
  tls_walking_table = this;
  for (vitrel::Task* task : m_updating) {
    if (task->IsStarted()) task->Update(value);
  }
  tls_walking_table = nullptr;
  m_walks.fetch_add(1, std::memory_order_release);
  m_retired.clear();
}

void AsyncTaskProxyTable::shutAll() {
  std::vector<vitrel::SmartPtr<vitrel::Task>> tasks;
  Snapshot(&tasks);
  for (const vitrel::SmartPtr<vitrel::Task>& task : tasks) task->Shut();
}

}  // namespace zrc
