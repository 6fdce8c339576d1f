/*
 * Runs posted functions on a pool of named threads that share one first-in, first-out queue. The
 * pool is created, then started, and Post also needs the separate started flag, so both must be on
 * before work is accepted. One mutex guards the queue and the quit and running flags, and a
 * condition variable wakes the workers.
 */
#include "map_modules/framework/view_framework/zv_async_task_proxy.h"

#include <stdio.h>

#include <utility>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/message_thread.h"

namespace zrc {

class AsyncTaskProxy::Worker : public qtk::Thread {
 public:
  Worker(AsyncTaskProxy* proxy, int32_t index, const char* name)
      : qtk::Thread(name), m_proxy(proxy), m_index(index) {}
  void Run() override { m_proxy->WorkerLoop(m_index); }

 private:
  AsyncTaskProxy* m_proxy;
  int32_t m_index;
};

AsyncTaskProxy::AsyncTaskProxy(vitrel::Framework* framework) : m_framework(framework) {}

AsyncTaskProxy::~AsyncTaskProxy() { DestroyThreadPool(); }

void AsyncTaskProxy::Start() { m_started.store(true, std::memory_order_release); }

// Drops what is queued but leaves the threads waiting, so a later Start can use the same pool. A
// task already taken by a worker still runs to its end.
void AsyncTaskProxy::RequestStop() {
  m_started.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tasks.clear();
}

bool AsyncTaskProxy::CreateThreadPool(const std::vector<TaskThreadAttr>& attrs, TaskThreadObserver* observer,
                                      vitrel::RefCounted* stackListener, int32_t engineId) {
  if (attrs.empty() || !m_workers.empty()) return false;
  m_attrs = attrs;
  m_observer = vitrel::SmartPtr<TaskThreadObserver>(observer);
  m_stackListener = vitrel::SmartPtr<vitrel::RefCounted>(stackListener);
  for (size_t i = 0; i < attrs.size(); ++i) {
    char name[32];
    snprintf(name, sizeof name, "Map-%d-%d", engineId, static_cast<int32_t>(i));
    m_workers.emplace_back(new Worker(this, static_cast<int32_t>(i), name));
  }
  return true;
}

bool AsyncTaskProxy::StartThreadPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_workers.empty() || m_running) return false;
    // Destroying a pool leaves this flag set; without the reset, new workers would leave at their
    // first wait.
    m_quit = false;
    m_running = true;
  }
  bool all = true;
  // Start stands left of the && so that each worker is started even after an earlier one failed.
  for (auto& worker : m_workers) all = worker->Start() && all;
  return all;
}

void AsyncTaskProxy::DestroyThreadPool() {
  if (m_workers.empty()) return;
  VELD_LOGI("maps", "[this=%p]destroy all tasks and threads", static_cast<void*>(this));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex, so a worker between testing its wait condition and going to sleep can't
    // miss the wake-up.
    m_quit = true;
    m_running = false;
    m_tasks.clear();
  }
  m_wake.notify_all();
  // The joins come before the members are released, because a worker uses its raw proxy pointer
  // and the observer until its loop has returned.
  for (auto& worker : m_workers) worker->Join();
  m_workers.clear();
  m_attrs.clear();
  m_observer = nullptr;
  m_stackListener = nullptr;
}

bool AsyncTaskProxy::Post(std::function<void()> task) {
  if (!task || !IsStarted()) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running || m_quit) return false;
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_one();
  return true;
}

size_t AsyncTaskProxy::GetThreadCount() const { return m_workers.size(); }

std::vector<std::string> AsyncTaskProxy::GetThreadNames() const {
  std::vector<std::string> names;
  for (const auto& worker : m_workers) names.emplace_back(worker->GetName());
  return names;
}

void AsyncTaskProxy::WorkerLoop(int32_t index) {
  TaskThreadObserver* observer = m_observer.Get();
  if (observer != nullptr) observer->OnThreadBegin(index);
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
      // Quit is tested before the queue, so it wins even when tasks are waiting.
      if (m_quit) break;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    // Runs with the mutex released, so other workers can take tasks meanwhile and the task itself
    // may call Post.
    task();
  }
  if (observer != nullptr) observer->OnThreadEnd(index);
}

}  // namespace zrc
