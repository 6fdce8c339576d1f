// The task threads of a per-view framework: task proxy 0 (the view's
// worker threads "Map-<engine>-<index>") and task proxy 1 (the loader
// runner), both in the render framework's task-proxy table while it lives,
// with the observer of the worker threads and the view's task-activity
// listener it reports to.
//
// Threads: made and taken down on the view's logic thread.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/framework/async_task_proxy.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

class CZvTaskThreads {
 public:
  // Worker threads per view.
  static constexpr int32_t kMinThreads = 1;
  static constexpr int32_t kMaxThreads = 20;
  static int32_t ClampThreadCount(int32_t count);

  // Both proxies are made and started and enter the framework's table.
  void Start(vitrel::Framework* framework);
  // The worker threads: the framework's thread count (clamped) and a last
  // one with its own attributes, observed for the task-activity listener.
  void CreateThreads(vitrel::Framework* framework, int32_t engineId);
  // Both proxies stop taking tasks.
  void RequestStop();
  void DestroyThreadPool();
  // Lets both proxies go.
  void DropProxies();
  // Lets the thread observer and the stack listener go.
  void DropObservers();

  // The view's task-activity listener, stored just before the threads are
  // made.
  void SetTaskActivityListener(void* listener) { m_activityListener = listener; }
  zrc::ThreadPoolTaskProxy* GetTaskProxy() { return m_taskProxy.Get(); }
  zrc::LoaderTaskProxy* GetLoaderTaskProxy() { return m_loaderProxy.Get(); }
  zrc::TaskThreadObserver* GetTaskObserver() { return m_taskObserver.Get(); }

 private:
  vitrel::SmartPtr<vitrel::RefCounted> m_stackListener;
  vitrel::SmartPtr<zrc::TaskThreadObserver> m_taskObserver;
  void* m_activityListener = nullptr;  // not owned
  vitrel::SmartPtr<zrc::ThreadPoolTaskProxy> m_taskProxy;
  vitrel::SmartPtr<zrc::LoaderTaskProxy> m_loaderProxy;
};
