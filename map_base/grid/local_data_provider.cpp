#include "map_base/grid/local_data_provider.h"

#include <utility>

#include "map_base/grid/data_access_mgr.h"
#include "map_base/grid/load_log_tags.h"
#include "map_base/grid/load_services.h"
#include "map_base/grid/map_data_source_type.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/loader.h"

namespace maco {

namespace {
// The three arguments of a load task's base.
constexpr int32_t kLoadTaskArgB = 0;
constexpr int32_t kLoadTaskArgC = 0;
// A blob of this status is usable when its status-6 flag is set.
constexpr int32_t kBlobStatusUsableWithFlag = 6;
// The largest payload a record can describe.
constexpr uint32_t kMaxRecordBytes = 0x7FFFFFFFu;

const uint8_t* RecordBytes(const uint8_t* bytes, uint32_t size) { return size <= kMaxRecordBytes ? bytes : nullptr; }
int32_t RecordSize(uint32_t size) { return size <= kMaxRecordBytes ? static_cast<int32_t>(size) : 0; }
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

// ---------------------------------------------------------------------------
// Grid data of blobs

vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromBlob(int32_t dataType, vitrel::Framework* framework,
                                                         const veld::mapdata::MapDataBlob& blob, bool copy) {
  (void)copy;
  vitrel::SmartPtr<CZvCommonGridData> data = CZvCommonGridData::Create(dataType);
  if (!data) return data;
  data->SetGuid(blob.key);
  data->SetDataAccessMgr(GetDataAccessMgr(framework));
  data->SetDataSourceFlag(blob.online == 0 && blob.secondFlag == 0);
  data->SetVersionExempt(blob.secondFlag != 0);
  data->SetStatus(DataAccessMgr::MapBlobStatusToCode(blob.status));
  data->SetData(RecordBytes(blob.data, blob.size), RecordSize(blob.size));
  data->OnDataSet();
  data->SetExtraData(RecordBytes(blob.extraData, blob.extraSize), RecordSize(blob.extraSize));
  data->SetVersion(static_cast<int32_t>(blob.firstVersion));
  data->SetContentHash(blob.secondVersion);
  data->SetDataTime(static_cast<int32_t>(blob.time));
  data->SetTerrainVariant(dataType == kMapDataRoadTerrain || dataType == kMapDataStandardTerrain);
  data->SetBlobWord(blob.blobWord);
  data->SetLanguage(blob.language);
  return data;
}

vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromRenderBlobEx(vitrel::Framework* framework,
                                                                 const veld::sd::RenderDataBlob& blob,
                                                                 int32_t dataType, bool copy) {
  (void)copy;
  const bool needsOnline = blob.status == kBlobStatusUsableWithFlag && blob.status6Flag != 0;
  const bool usable = blob.status == veld::mapdata::kBlobStatusCurrent ||
                      blob.status == veld::mapdata::kBlobStatusRefreshing || needsOnline;
  if (!usable) return nullptr;
  vitrel::SmartPtr<CZvCommonGridData> data = CZvCommonGridData::Create(dataType);
  if (!data) return data;
  data->SetDataAccessMgr(GetDataAccessMgr(framework));
  data->SetStatus(DataAccessMgr::MapBlobStatusToCode(blob.status));
  data->SetData(RecordBytes(blob.data, blob.size), RecordSize(blob.size));
  data->SetContentHash(blob.secondVersion);
  data->SetDataTime(static_cast<int32_t>(blob.time));
  data->SetVersion(static_cast<int32_t>(blob.firstVersion));
  data->SetDataSourceFlag(blob.online == 0);
  data->SetVersionExempt(false);
  data->SetNeedsOnlineData(needsOnline);
  return data;
}

}  // namespace maco
