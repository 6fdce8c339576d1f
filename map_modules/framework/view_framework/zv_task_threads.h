// The task threads of a per-view framework: framework task 0, the async task
// proxy (the view's worker threads "Map-<engine>-<index>" and task queues),
// and framework task 1, the frame task runner (the view's loaders), both in
// the render framework's task table while it lives, with the observer of the
// worker threads and the view's task-activity listener it reports to.
//
// Threads: made and taken down on the view's logic thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/frame_task_runner.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

// Told when a worker thread begins and ends; made for the view's
// task-activity listener.
class CZvTaskThreadObserver : public vitrel::BaseObserver {
 public:
  explicit CZvTaskThreadObserver(void* activityListener) : m_activityListener(activityListener) {}
  ~CZvTaskThreadObserver() override;
  void Notify(const vitrel::ObserverEvent& event) override;
  int32_t GetBegunCount() const { return m_begun.load(std::memory_order_acquire); }
  int32_t GetEndedCount() const { return m_ended.load(std::memory_order_acquire); }
  void* GetActivityListener() const { return m_activityListener; }

 private:
  void* m_activityListener;
  std::atomic<int32_t> m_begun{0};
  std::atomic<int32_t> m_ended{0};
};

class CZvTaskThreads {
 public:
  // General worker threads per view: below 1 gives 1, above 20 gives 20.
  static constexpr int32_t kMinThreads = 1;
  static constexpr int32_t kMaxThreads = 20;
  static int32_t ClampThreadCount(int32_t count);
  // Attributes of the last worker: it serves the type-0x800000 tasks
  // (collision changes) first in, first out.
  static zrc::ThreadAttribute CollisionThreadAttribute();

  // Both framework tasks are made, enter the framework's table under keys 0
  // and 1, and are started.
  void Start(vitrel::Framework* framework);
  // The worker threads: the framework's thread count (clamped) serving the
  // default queue and the collision worker, observed for the task-activity
  // listener; then the pool starts. `controller` is kept by the proxy.
  void CreateThreads(vitrel::Framework* framework, int32_t engineId, void* controller);
  // Shuts both framework tasks down: no task is taken from then on, the
  // waiting ones are dropped, the running ones waited for, and the loaders
  // let their providers go.
  void ShutTasks();
  void DestroyThreadPool();
  // Lets both framework tasks go.
  void DropProxies();
  // Lets the thread observer go.
  void DropObservers();

  // The view's task-activity listener, stored just before the threads are
  // made.
  void SetTaskActivityListener(void* listener) { m_activityListener = listener; }
  zrc::AsyncTaskProxy* GetTaskProxy() { return m_taskProxy.Get(); }
  zrc::FrameTaskRunner* GetFrameTaskRunner() { return m_frameRunner.Get(); }
  CZvTaskThreadObserver* GetTaskObserver() { return m_taskObserver.Get(); }

 private:
  vitrel::SmartPtr<CZvTaskThreadObserver> m_taskObserver;
  void* m_activityListener = nullptr;  // not owned
  vitrel::SmartPtr<zrc::AsyncTaskProxy> m_taskProxy;
  vitrel::SmartPtr<zrc::FrameTaskRunner> m_frameRunner;
};
