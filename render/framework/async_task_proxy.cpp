/*
 * Runs background work and per-frame loader steps behind a common proxy base. Tasks given to a
 * thread pool proxy wait in a mutex-guarded queue until a worker takes them, while a loader proxy
 * calls its registered loaders from FrameStep, on the caller's thread. A table maps integer keys
 * to proxies and passes frame steps and shutdown on to them. The pool accepts work only after
 * CreateThreadPool, StartThreadPool and Start.
 */
#include "render/framework/async_task_proxy.h"

#include <stdio.h>

#include <utility>

#include "qtk/thread/message_thread.h"
#include "render/base/log.h"
#include "render/framework/loader.h"

namespace zrc {

namespace {
constexpr char kLogTagTask[] = "task";
constexpr char kLogTagMaps[] = "maps";
// Fits the longest task name: "default-" has 8 characters, the two numbers up to 11 each and the
// dash one, which makes 31 plus the terminator.
constexpr size_t kTaskNameLength = 32;
}  // namespace

// ---------------------------------------------------------------------------
// AsyncTask

AsyncTask::AsyncTask(void* userData, int32_t a, int32_t b, int32_t c) : m_userData(userData), m_args{a, b, c} {
  char name[kTaskNameLength];
  snprintf(name, sizeof name, "default-%d-%d", a, b);
  m_name = name;
}

AsyncTask::~AsyncTask() = default;

void AsyncTask::SetName(const char* name) {
  if (name != nullptr) m_name = name;
}

// ---------------------------------------------------------------------------
// AsyncTaskProxy

AsyncTaskProxy::AsyncTaskProxy(vitrel::Framework* framework) : m_framework(framework) {}

AsyncTaskProxy::~AsyncTaskProxy() = default;

void AsyncTaskProxy::Start() { m_state.store(kTaskProxyRunning, std::memory_order_release); }

void AsyncTaskProxy::RequestStop() { m_state.store(kTaskProxyStopped, std::memory_order_release); }

bool AsyncTaskProxy::addTaskIfRunning(AsyncTaskProxy* proxy, AsyncTask* task) {
  // The proxy may stop between this check and AddTask, so the caller gets AddTask's own answer.
  if (proxy == nullptr || task == nullptr || !proxy->IsStarted()) return false;
  return proxy->AddTask(task);
}

bool AsyncTaskProxy::AddTask(AsyncTask* task) {
  (void)task;
  return false;
}

bool AsyncTaskProxy::RegisterOwner(int32_t id, vitrel::Loader* owner) {
  if (owner == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_ownerMutex);
  auto it = m_owners.find(id);
  if (it != m_owners.end()) {
    // Registering the same loader again under its id succeeds without a second reference. A
    // different loader is refused and the first keeps the id.
    if (it->second.Get() == owner) return true;
    VITREL_LOGW(kLogTagTask, "[this=%p]owner id %d is taken by %p; %p not registered", static_cast<void*>(this), id,
                static_cast<void*>(it->second.Get()), static_cast<void*>(owner));
    return false;
  }
  m_owners.emplace(id, vitrel::SmartPtr<vitrel::Loader>(owner));
  return true;
}

bool AsyncTaskProxy::UnregisterOwner(int32_t id) {
  // Declared before the lock so that it is destroyed after it: if this was the last reference, the
  // loader's destructor runs without m_ownerMutex held.
  vitrel::SmartPtr<vitrel::Loader> gone;
  std::lock_guard<std::mutex> lock(m_ownerMutex);
  auto it = m_owners.find(id);
  if (it == m_owners.end()) return false;
  gone = std::move(it->second);
  m_owners.erase(it);
  return true;
}

size_t AsyncTaskProxy::GetOwnerCount() const {
  std::lock_guard<std::mutex> lock(m_ownerMutex);
  return m_owners.size();
}

void AsyncTaskProxy::FrameStep() {}

void AsyncTaskProxy::Shutdown() {
  RequestStop();
  std::vector<vitrel::SmartPtr<vitrel::Loader>> owners = TakeOwners();
  // The references go here, outside the owner lock.
}

std::vector<vitrel::SmartPtr<vitrel::Loader>> AsyncTaskProxy::SnapshotOwners() const {
  // The copies hold references, so the caller can use the loaders without the lock even if one is
  // unregistered meanwhile.
  std::vector<vitrel::SmartPtr<vitrel::Loader>> owners;
  std::lock_guard<std::mutex> lock(m_ownerMutex);
  owners.reserve(m_owners.size());
  for (const auto& entry : m_owners) owners.push_back(entry.second);
  return owners;
}

std::vector<vitrel::SmartPtr<vitrel::Loader>> AsyncTaskProxy::TakeOwners() {
  std::vector<vitrel::SmartPtr<vitrel::Loader>> owners;
  std::lock_guard<std::mutex> lock(m_ownerMutex);
  owners.reserve(m_owners.size());
  for (auto& entry : m_owners) owners.push_back(std::move(entry.second));
  m_owners.clear();
  return owners;
}

// ---------------------------------------------------------------------------
// ThreadPoolTaskProxy

class ThreadPoolTaskProxy::Worker : public qtk::Thread {
 public:
  // Holds a plain pointer to the proxy, which works because DestroyThreadPool joins the workers
  // before the proxy's members go away.
  Worker(ThreadPoolTaskProxy* proxy, int32_t index, const char* name)
      : qtk::Thread(name), m_proxy(proxy), m_index(index) {}
  void Run() override { m_proxy->WorkerLoop(m_index); }

 private:
  ThreadPoolTaskProxy* m_proxy;
  int32_t m_index;
};

ThreadPoolTaskProxy::ThreadPoolTaskProxy(vitrel::Framework* framework) : AsyncTaskProxy(framework) {}

ThreadPoolTaskProxy::~ThreadPoolTaskProxy() { DestroyThreadPool(); }

void ThreadPoolTaskProxy::RequestStop() {
  // The state changes first so that new work is refused before the queue is emptied. A task
  // already running is not interrupted.
  AsyncTaskProxy::RequestStop();
  std::deque<Queued> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped.swap(m_tasks);
  }
  // The dropped tasks are released here, outside the queue lock: a task's
  // destructor may hand work to this proxy again.
}

// Must be called from outside the pool, because it waits for the workers to end. They are joined
// before the loader references are dropped.
void ThreadPoolTaskProxy::Shutdown() {
  RequestStop();
  DestroyThreadPool();
  AsyncTaskProxy::Shutdown();
}

bool ThreadPoolTaskProxy::CreateThreadPool(const std::vector<TaskThreadAttr>& attrs, TaskThreadObserver* observer,
                                           vitrel::RefCounted* stackListener, int32_t engineId) {
  if (attrs.empty() || !m_workers.empty()) return false;
  m_attrs = attrs;
  m_observer = vitrel::SmartPtr<TaskThreadObserver>(observer);
  m_stackListener = vitrel::SmartPtr<vitrel::RefCounted>(stackListener);
  for (size_t i = 0; i < attrs.size(); ++i) {
    char name[kTaskNameLength];
    // Engine 7 with two attributes gives "Map-7-0" and "Map-7-1".
    snprintf(name, sizeof name, "Map-%d-%d", engineId, static_cast<int32_t>(i));
    m_workers.push_back(std::make_unique<Worker>(this, static_cast<int32_t>(i), name));
  }
  return true;
}

bool ThreadPoolTaskProxy::StartThreadPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_workers.empty() || m_running) return false;
    // A worker that saw m_quit still set would leave at its first wait, so this comes before the
    // threads start.
    m_quit = false;
    m_running = true;
  }
  bool all = true;
  // Start stands left of && so that the remaining workers are started even after one has failed.
  for (auto& worker : m_workers) all = worker->Start() && all;
  return all;
}

void ThreadPoolTaskProxy::DestroyThreadPool() {
  if (m_workers.empty()) return;
  VITREL_LOGI(kLogTagMaps, "[this=%p]destroy all tasks and threads", static_cast<void*>(this));
  std::deque<Queued> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex so that a worker cannot miss it between testing its wait condition and
    // going to sleep.
    m_quit = true;
    m_running = false;
    dropped.swap(m_tasks);
  }
  m_wake.notify_all();
  // Workers use the observer and their own objects until they end, so both are dropped after the
  // joins. The dropped tasks go last, when the function returns.
  for (auto& worker : m_workers) worker->Join();
  m_workers.clear();
  m_attrs.clear();
  m_observer = nullptr;
  m_stackListener = nullptr;
}

bool ThreadPoolTaskProxy::Enqueue(Queued item) {
  if (!IsStarted()) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested under the lock that DestroyThreadPool takes, so nothing enters the queue after it has
    // been emptied there.
    if (!m_running || m_quit) return false;
    m_tasks.push_back(std::move(item));
  }
  m_wake.notify_one();
  return true;
}

bool ThreadPoolTaskProxy::AddTask(AsyncTask* task) {
  if (task == nullptr) return false;
  Queued item;
  item.task = vitrel::SmartPtr<AsyncTask>(task);
  // A refused item gives its reference back when it goes out of scope here.
  return Enqueue(std::move(item));
}

bool ThreadPoolTaskProxy::Post(std::function<void()> task) {
  if (!task) return false;
  Queued item;
  item.function = std::move(task);
  return Enqueue(std::move(item));
}

size_t ThreadPoolTaskProxy::RemoveTasksOfOwner(uint64_t guid) {
  std::vector<vitrel::SmartPtr<AsyncTask>> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
      // Posted functions have no task and so no owner; they stay queued. A task that a worker has
      // already taken is not found here and may still be running on return.
      if (it->task && it->task->GetOwnerGuid() == guid) {
        dropped.push_back(std::move(it->task));
        it = m_tasks.erase(it);
      } else {
        ++it;
      }
    }
  }
  return dropped.size();
}

size_t ThreadPoolTaskProxy::GetThreadCount() const { return m_workers.size(); }

std::vector<std::string> ThreadPoolTaskProxy::GetThreadNames() const {
  std::vector<std::string> names;
  for (const auto& worker : m_workers) names.emplace_back(worker->GetName());
  return names;
}

size_t ThreadPoolTaskProxy::GetQueuedCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_tasks.size();
}

void ThreadPoolTaskProxy::WorkerLoop(int32_t index) {
  // Read without the lock: it is set before the threads start and reset after they are joined.
  TaskThreadObserver* observer = m_observer.Get();
  if (observer != nullptr) observer->OnThreadBegin(index);
  for (;;) {
    // Declared inside the loop so that a finished task is released before the worker waits again.
    Queued item;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
      // Quitting is tested before the queue, so tasks still waiting are not run.
      if (m_quit) break;
      item = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    if (item.task) {
      item.task->SetThreadIndex(index);
      item.task->Run();
    } else {
      item.function();
    }
    // The task's last reference usually goes here, on this worker.
  }
  if (observer != nullptr) observer->OnThreadEnd(index);
}

// ---------------------------------------------------------------------------
// LoaderTaskProxy

LoaderTaskProxy::~LoaderTaskProxy() = default;

void LoaderTaskProxy::FrameStep() {
  if (!IsStarted()) return;
  // Works on a snapshot without holding the owner lock, so owners may be registered or removed
  // during a step. A stop midway takes effect at the next frame.
  for (const vitrel::SmartPtr<vitrel::Loader>& loader : SnapshotOwners()) {
    vitrel::LoadParameter parameter;
    loader->LoadRequests(&parameter);
  }
}

void LoaderTaskProxy::Shutdown() {
  RequestStop();
  // Taking the loaders out of the map means that a repeated Shutdown does not release their
  // providers again.
  for (const vitrel::SmartPtr<vitrel::Loader>& loader : TakeOwners()) loader->ReleaseProviders();
}

// ---------------------------------------------------------------------------
// AsyncTaskProxyTable

namespace {

class TableGuard {
 public:
  TableGuard(qtk::RWLock* lock, bool write) : m_lock(lock) {
    if (write) {
      qtk::RWLockWriteLock(m_lock);
    } else {
      qtk::RWLockReadLock(m_lock);
    }
  }
  ~TableGuard() { qtk::RWLockUnlock(m_lock); }
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;

 private:
  qtk::RWLock* m_lock;
};

}  // namespace

AsyncTaskProxyTable::AsyncTaskProxyTable() { qtk::RWLockInit(&m_lock); }

AsyncTaskProxyTable::~AsyncTaskProxyTable() {
  // The proxies are released while the lock still exists.
  m_proxies.clear();
  qtk::RWLockDestroy(&m_lock);
}

bool AsyncTaskProxyTable::Add(int32_t key, AsyncTaskProxy* proxy) {
  if (proxy == nullptr) return false;
  TableGuard guard(&m_lock, true);
  // Inserts an empty pointer only when the key is free, so a proxy already there stays and a
  // refused one gains no reference.
  auto entry = m_proxies.try_emplace(key);
  if (entry.second) entry.first->second = proxy;
  return entry.second;
}

bool AsyncTaskProxyTable::Remove(int32_t key) {
  // Released after the lock is dropped.
  vitrel::SmartPtr<AsyncTaskProxy> gone;
  {
    TableGuard guard(&m_lock, true);
    auto it = m_proxies.find(key);
    if (it == m_proxies.end()) return false;
    // If this is a pool's last reference, its destructor joins the workers. With the lock held,
    // that could wait forever for a task that needs this table.
    gone = std::move(it->second);
    m_proxies.erase(it);
  }
  return true;
}

vitrel::SmartPtr<AsyncTaskProxy> AsyncTaskProxyTable::getProxy(int32_t key) {
  TableGuard guard(&m_lock, false);
  auto it = m_proxies.find(key);
  // Copied under the lock, so the caller's reference keeps the proxy alive through a later Remove.
  return it == m_proxies.end() ? vitrel::SmartPtr<AsyncTaskProxy>() : it->second;
}

size_t AsyncTaskProxyTable::Count() {
  TableGuard guard(&m_lock, false);
  return m_proxies.size();
}

void AsyncTaskProxyTable::FrameStepAll() {
  // Read locks nest: a loader stepped here may look up proxy 0 again.
  TableGuard guard(&m_lock, false);
  // The read lock is held for the whole round, so FrameStep must not call Add, Remove or
  // ShutdownAll: their write lock would wait for this thread's own read lock.
  for (auto& entry : m_proxies) entry.second->FrameStep();
}

void AsyncTaskProxyTable::ShutdownAll() {
  std::map<int32_t, vitrel::SmartPtr<AsyncTaskProxy>> proxies;
  {
    TableGuard guard(&m_lock, true);
    // Emptying the table first lets Shutdown run without the lock; a task still finishing can call
    // getProxy and gets an empty pointer.
    proxies.swap(m_proxies);
  }
  for (auto& entry : proxies) {
    entry.second->Shutdown();
    entry.second.Reset();
  }
}

}  // namespace zrc
