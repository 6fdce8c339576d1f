#include "render/framework/tasks/framework_task.h"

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

AsyncTaskProxyTable::~AsyncTaskProxyTable() {
  m_tasks.clear();
  qtk::RWLockDestroy(&m_lock);
}

bool AsyncTaskProxyTable::registerProxy(int32_t key, vitrel::Task* task) {
  if (task == nullptr) return false;
  qtk::RWLockWriteGuard guard(&m_lock);
  auto entry = m_tasks.try_emplace(key);
  if (entry.second) entry.first->second = task;
  return entry.second;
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
  Snapshot(&m_updating);
  for (const vitrel::SmartPtr<vitrel::Task>& task : m_updating) {
    if (task->IsStarted()) task->Update(value);
  }
  m_updating.clear();
}

void AsyncTaskProxyTable::shutAll() {
  std::vector<vitrel::SmartPtr<vitrel::Task>> tasks;
  Snapshot(&tasks);
  for (const vitrel::SmartPtr<vitrel::Task>& task : tasks) task->Shut();
}

}  // namespace zrc
