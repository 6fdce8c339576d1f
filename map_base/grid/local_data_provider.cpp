#include "map_base/grid/local_data_provider.h"

#include <utility>

#include "map_base/grid/load_log_tags.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/loader.h"

namespace maco {

namespace {
// The three arguments of a load task's base.
constexpr int32_t kLoadTaskArgB = 0;
constexpr int32_t kLoadTaskArgC = 0;
}  // namespace

// ---------------------------------------------------------------------------
// TileLoadTaskBase

TileLoadTaskBase::TileLoadTaskBase(vitrel::Framework* framework, int32_t dataType)
    : zrc::AsyncTask(framework, dataType, kLoadTaskArgB, kLoadTaskArgC), m_dataType(dataType) {}

TileLoadTaskBase::~TileLoadTaskBase() {
  if (m_handedOver && m_provider) m_provider->EndTask();
}

void TileLoadTaskBase::SetProvider(LocalDataProvider* provider) { m_provider = provider; }

void TileLoadTaskBase::AddResource(vitrel::GraphicsResource* resource) {
  if (resource != nullptr) m_resources.emplace_back(resource);
}

void TileLoadTaskBase::DropProvider() {
  m_handedOver = false;
  m_provider = nullptr;
}

// ---------------------------------------------------------------------------
// LocalDataProvider

LocalDataProvider::LocalDataProvider(int32_t dataType, TileLoader* loader, vitrel::Framework* framework)
    : DataProviderBase(framework, loader, dataType) {}

LocalDataProvider::~LocalDataProvider() = default;

vitrel::SmartPtr<zrc::AsyncTaskProxy> LocalDataProvider::FindTaskProxy() const {
  if (m_taskProxy) return m_taskProxy;
  vitrel::Framework* framework = GetFramework();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  return proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
}

bool LocalDataProvider::Load(vitrel::LoadParameter* parameter) {
  vitrel::TypedObjectArray<vitrel::GraphicsResource>* requests =
      parameter != nullptr ? parameter->GetRequests() : nullptr;
  if (requests == nullptr || requests->Count() == 0) return false;
  vitrel::GraphicsResource* first = requests->At(0);
  vitrel::SmartPtr<TileLoadTaskBase> task = m_taskFactory ? m_taskFactory(GetDataType(), first) : nullptr;
  if (!task) return false;
  task->SetProvider(this);
  requests->ForEach([&task](vitrel::GraphicsResource* resource) { task->AddResource(resource); });

  // Busy before the hand-over: a pool thread may run and drop the task
  // before addTaskIfRunning returns.
  BeginTask();
  task->MarkHandedOver();
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy = FindTaskProxy();
  if (!zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get())) {
    task->DropProvider();
    AbandonTask();
    VITREL_LOGW(kLogTagLoad, "[this=%p]load task of data type %d refused; %zu resources stay queued",
                static_cast<void*>(this), GetDataType(), requests->Count());
  }
  return true;
}

}  // namespace maco
