/*
 * Sets up and takes down a view's worker threads and frame task runner. Start has to come before
 * CreateThreads, which builds its pool on the proxy made there and does nothing with the pool
 * otherwise. The teardown steps test their pointers, so they do nothing once DropProxies has
 * cleared them.
 */
#include "map_modules/framework/view_framework/zv_task_threads.h"

#include <vector>

#include "render/framework/framework.h"

CZvTaskThreadObserver::~CZvTaskThreadObserver() = default;

void CZvTaskThreadObserver::Notify(const vitrel::ObserverEvent& event) {
  // A nonzero start counts as a thread beginning, zero as one ending. The counters are atomic, so
  // concurrent notifications lose no count.
  if (event.start != 0) {
    m_begun.fetch_add(1, std::memory_order_acq_rel);
  } else {
    m_ended.fetch_add(1, std::memory_order_acq_rel);
  }
}

int32_t CZvTaskThreads::ClampThreadCount(int32_t count) {
  if (count < kMinThreads) return kMinThreads;
  if (count > kMaxThreads) return kMaxThreads;
  return count;
}

zrc::ThreadAttribute CZvTaskThreads::CollisionThreadAttribute() {
  zrc::ThreadAttribute attribute;
  attribute.kind = zrc::kThreadServesQueue;
  attribute.queueKind = zrc::kQueueKindTime;
  attribute.key = static_cast<int32_t>(zrc::kTaskTypeCollision);
  return attribute;
}

void CZvTaskThreads::Start(vitrel::Framework* framework) {
  m_taskProxy = vitrel::MakeSmart<zrc::AsyncTaskProxy>(framework);
  m_frameRunner = vitrel::MakeSmart<zrc::FrameTaskRunner>();
  if (zrc::AsyncTaskProxyTable* table = framework != nullptr ? framework->GetTaskProxyTable() : nullptr) {
    table->registerProxy(zrc::kTaskProxyPool, m_taskProxy.Get());
    table->registerProxy(zrc::kTaskProxyLoaders, m_frameRunner.Get());
  }
  vitrel::AsyncState::Start(m_taskProxy.Get());
  vitrel::AsyncState::Start(m_frameRunner.Get());
}

void CZvTaskThreads::CreateThreads(vitrel::Framework* framework, int32_t engineId, void* controller) {
  // The observer copies the listener pointer here, so a listener set later does not reach it.
  m_taskObserver = vitrel::MakeSmart<CZvTaskThreadObserver>(m_activityListener);
  const int32_t count = framework != nullptr ? ClampThreadCount(framework->GetFrameRecord().settings[0]) : kMinThreads;
  std::vector<zrc::ThreadAttribute> attributes(static_cast<size_t>(count));
  // The collision worker is added after clamping, so it comes on top of the limit: a setting of 50
  // gives 20 general workers and 21 attributes, a setting of 0 gives 2.
  attributes.push_back(CollisionThreadAttribute());
  if (m_taskProxy && m_taskProxy->CreateThreadPool(attributes, m_taskObserver.Get(), controller, engineId)) {
    m_taskProxy->StartThreadPool();
  }
}

void CZvTaskThreads::ShutTasks() {
  if (m_taskProxy) m_taskProxy->Shut();
  if (m_frameRunner) m_frameRunner->Shut();
}

void CZvTaskThreads::DestroyThreadPool() {
  if (m_taskProxy) m_taskProxy->DestroyThreadPool();
}

void CZvTaskThreads::DropProxies() {
  m_taskProxy = nullptr;
  m_frameRunner = nullptr;
}

void CZvTaskThreads::DropObservers() { m_taskObserver = nullptr; }
