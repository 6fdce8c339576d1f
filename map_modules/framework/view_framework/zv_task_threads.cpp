#include "map_modules/framework/view_framework/zv_task_threads.h"

#include <vector>

#include "render/framework/framework.h"

namespace {

// Attributes of the last worker thread of a view's pool.
constexpr int32_t kTaskLastThreadAttr[4] = {0, 2, 1, 8388608};

}  // namespace

int32_t CZvTaskThreads::ClampThreadCount(int32_t count) {
  if (count < kMinThreads) return kMinThreads;
  if (count > kMaxThreads) return kMaxThreads;
  return count;
}

void CZvTaskThreads::Start(vitrel::Framework* framework) {
  m_taskProxy = vitrel::MakeSmart<zrc::ThreadPoolTaskProxy>(framework);
  m_taskProxy->Start();
  m_loaderProxy = vitrel::MakeSmart<zrc::LoaderTaskProxy>(framework);
  m_loaderProxy->Start();
  if (zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr) {
    proxies->Add(zrc::kTaskProxyPool, m_taskProxy.Get());
    proxies->Add(zrc::kTaskProxyLoaders, m_loaderProxy.Get());
  }
}

void CZvTaskThreads::CreateThreads(vitrel::Framework* framework, int32_t engineId) {
  // n zeroed attributes and the final one.
  m_taskObserver = vitrel::MakeSmart<zrc::TaskThreadObserver>(m_activityListener);
  int32_t count = framework != nullptr ? ClampThreadCount(framework->GetFrameRecord().settings[0]) : kMinThreads;
  std::vector<zrc::TaskThreadAttr> attrs(static_cast<size_t>(count) + 1);
  for (int32_t i = 0; i < 4; ++i) attrs.back().values[i] = kTaskLastThreadAttr[i];
  if (m_taskProxy && m_taskProxy->CreateThreadPool(attrs, m_taskObserver.Get(), m_stackListener.Get(), engineId)) {
    m_taskProxy->StartThreadPool();
  }
}

void CZvTaskThreads::RequestStop() {
  if (m_taskProxy) m_taskProxy->RequestStop();
  if (m_loaderProxy) m_loaderProxy->RequestStop();
}

void CZvTaskThreads::DestroyThreadPool() {
  if (m_taskProxy) m_taskProxy->DestroyThreadPool();
}

void CZvTaskThreads::DropProxies() {
  m_taskProxy = nullptr;
  m_loaderProxy = nullptr;
}

void CZvTaskThreads::DropObservers() {
  m_taskObserver = nullptr;
  m_stackListener = nullptr;
}
