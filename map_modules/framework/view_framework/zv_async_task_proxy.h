// The task side of a per-view framework: the asynchronous task proxy with
// its pool of worker threads "Map-<engine>-<index>", the observer of those
// threads, the second task runner, and the texture resource manager.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class ResourceQueue;
}  // namespace vitrel

namespace zrc {

// Attributes of one worker thread: four integers whose meaning belongs to
// the host.
struct TaskThreadAttr {
  int32_t values[4] = {0, 0, 0, 0};
};

// Told when a worker thread begins and ends; made for the view's
// task-activity listener.
class TaskThreadObserver : public vitrel::RefCounted {
 public:
  explicit TaskThreadObserver(void* activityListener) : m_activityListener(activityListener) {}
  ~TaskThreadObserver() override {}
  virtual void OnThreadBegin(int32_t index) { (void)index; m_begun.fetch_add(1, std::memory_order_acq_rel); }
  virtual void OnThreadEnd(int32_t index) { (void)index; m_ended.fetch_add(1, std::memory_order_acq_rel); }
  int32_t GetBegunCount() const { return m_begun.load(std::memory_order_acquire); }
  int32_t GetEndedCount() const { return m_ended.load(std::memory_order_acquire); }
  void* GetActivityListener() const { return m_activityListener; }

 private:
  void* m_activityListener;
  std::atomic<int32_t> m_begun{0};
  std::atomic<int32_t> m_ended{0};
};

// Runs the framework's asynchronous tasks on a pool of named worker
// threads. Pool calls come from the view's logic thread; Post from any
// thread.
class AsyncTaskProxy : public vitrel::RefCounted {
 public:
  explicit AsyncTaskProxy(vitrel::Framework* framework);
  // Destroys the pool when it still exists.
  ~AsyncTaskProxy() override;

  // The runner side: Start lets the proxy take tasks, RequestStop ends that.
  void Start();
  void RequestStop();
  bool IsStarted() const { return m_started.load(std::memory_order_acquire); }

  // One worker per attribute, named "Map-<engineId>-<index>"; false when a
  // pool exists or the list is empty. The observer and the listener are
  // retained (both may be null).
  bool CreateThreadPool(const std::vector<TaskThreadAttr>& attrs, TaskThreadObserver* observer,
                        vitrel::RefCounted* stackListener, int32_t engineId);
  // Starts every worker; false without a pool or when a thread fails.
  bool StartThreadPool();
  // Stops and joins every worker; queued tasks are dropped. Nothing without
  // a pool.
  void DestroyThreadPool();

  // Queues a task for the workers; false while stopped or without a
  // running pool.
  bool Post(std::function<void()> task);

  size_t GetThreadCount() const;
  std::vector<std::string> GetThreadNames() const;
  const std::vector<TaskThreadAttr>& GetThreadAttrs() const { return m_attrs; }
  vitrel::Framework* GetFramework() const { return m_framework; }

 private:
  class Worker;
  void WorkerLoop(int32_t index);

  vitrel::Framework* m_framework;
  std::atomic<bool> m_started{false};
  std::vector<TaskThreadAttr> m_attrs;
  std::vector<std::unique_ptr<Worker>> m_workers;
  vitrel::SmartPtr<TaskThreadObserver> m_observer;
  vitrel::SmartPtr<vitrel::RefCounted> m_stackListener;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_tasks;
  bool m_quit = false;
  bool m_running = false;
};

// The framework's second task runner.
// Placeholder: keeps a started flag; runs no tasks yet.
class TaskRunner : public vitrel::RefCounted {
 public:
  void Start() { m_started.store(true, std::memory_order_release); }
  void Stop() { m_started.store(false, std::memory_order_release); }
  bool IsStarted() const { return m_started.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_started{false};
};

// The texture ids of a framework; cleared before the framework goes.
// Placeholder: keeps the registered ids only; holds and releases no textures
// yet.
class MapTextureResourceManager {
 public:
  explicit MapTextureResourceManager(vitrel::ResourceQueue* queue) : m_queue(queue) {}
  void RegisterTexture(int32_t id) { m_textures.insert(id); }
  void ClearAll() { m_textures.clear(); }
  size_t GetTextureCount() const { return m_textures.size(); }
  vitrel::ResourceQueue* GetResourceQueue() const { return m_queue; }

 private:
  vitrel::ResourceQueue* m_queue;
  std::unordered_set<int32_t> m_textures;
};

}  // namespace zrc
