/*
 * Turns queued grid resources into pool tasks and reads their tiles from the data service as grid
 * data records. Load asks the source of the first resource for a task and hands it to a task
 * proxy; the task's LoadLocalTiles then builds a provider of its own, whose LoadDataByListener
 * passes the reported blobs through OnGetTileBlob to a listener. Render data goes the same way, by
 * keys or by texts, or is collected into an output list when no listener is given. A provider has
 * room for one listener, so a load holds the load mutex from installing it until it is cleared.
 */
#include "map_base/core/grid/local_data_provider.h"

#include <inttypes.h>

#include <limits>
#include <string>
#include <utility>

#include "glyph/text/string_hash_key.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_source_links.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "map_base/core/util/hash_std_string.h"
#include "map_base/core/util/load_log_tags.h"
#include "map_data/online_data/online_data_constants.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/loader.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace maco {

// These numbers are compared with blob.status as the data service delivers it, so they must equal
// the service's own; a renumbering there stops the build here.
static_assert(kBlobStatusStored == veld::mapdata::kBlobStatusCurrent, "the data service's current blob");
static_assert(kBlobStatusStoredRefreshing == veld::mapdata::kBlobStatusRefreshing, "the data service's refreshed blob");
static_assert(kBlobStatusNoTile == veld::mapdata::kBlobStatusNoTile, "the data service's answer of no tile");

namespace {

// The task words of a load task that names none: category 1 (the loads),
// priority 0, no type of its own (queue 0).
constexpr uint32_t kDefaultLoadTaskCategory = 1;
constexpr int32_t kDefaultLoadTaskPriority = 0;
constexpr uint32_t kDefaultLoadTaskType = 0;

// The request kind of a load.
int32_t RequestKind(const LocalDataParameter& parameter) {
  // The fallback of ReadKind, for a provider whose read mode forces neither kind.
  return parameter.kindFlag ? veld::mapdata::kReadKindLocalAndOnline : veld::mapdata::kReadKindProvider;
}

// Only render-data queries take this word; the tile query carries forceRequest in its
// extra.forceBits.
uint32_t RequestFlags(const LocalDataParameter& parameter) {
  return parameter.forceRequest ? veld::mapdata::kReadFlagForceRequest : 0u;
}

// The data-service type of a map-core type.
int32_t ServiceType(int32_t dataType) { return DataAccessMgr::ToSDDataType(static_cast<uint32_t>(dataType)); }

// A record's signed size of a blob's unsigned size; 0 (no data) for a
// payload larger than a record can describe or without bytes.
int32_t RecordSize(const uint8_t* bytes, uint32_t size) {
  // The limit is 2147483647: a size of 2147483648 would come out of the cast below as a negative
  // number, so it counts as no data.
  if (bytes == nullptr || size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(size);
}

bool IsTerrainType(int32_t dataType) {
  return dataType == static_cast<int32_t>(kMapDataRoadTerrain) ||
         dataType == static_cast<int32_t>(kMapDataStandardTerrain);
}

// Sends every resource of `resources` that is still queued for the local
// provider back to state 0.
void ReturnToNeedsData(vitrel::TypedObjectArray<vitrel::GraphicsResource>* resources) {
  resources->ForEach([](vitrel::GraphicsResource* resource) {
    // The state is tested for each resource, because one that has already left the queued state
    // must keep its newer state.
    if (resource->GetState() == vitrel::kTileQueuedLocal) resource->SetState(vitrel::kTileNeedsData);
  });
}

// The fields that the builders of render-data records share.
vitrel::SmartPtr<CZvCommonGridData> MakeRenderRecord(int32_t dataType, vitrel::Framework* framework, uint64_t guid,
                                                     const veld::sd::RenderDataBlob& blob) {
  // An unusable blob gives null instead of an empty record, and that null is what the listener or
  // the output list receives for it.
  if (!IsUsableBlobStatus(blob.status, blob.status6Flag)) return nullptr;
  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(dataType);
  record->SetGuid(guid);
  record->SetDataAccessMgr(GetDataAccessMgr(framework));
  record->SetStatus(DataAccessMgr::MapBlobStatusToCode(blob.status));
  record->SetData(blob.data, RecordSize(blob.data, blob.size));
  // Render records take the second version as their hash directly; tile records prefer the etag.
  record->SetContentHash(blob.secondVersion);
  record->SetDataTime(static_cast<int32_t>(blob.time));
  record->SetVersion(static_cast<int32_t>(blob.firstVersion));
  record->SetDataSourceFlag(blob.online == 0);
  record->SetVersionExempt(false);
  record->SetNeedsOnlineData(blob.status == kBlobStatusStandIn && blob.status6Flag != 0);
  return record;
}

// "a;b;c;" texts of the render-data logs.
struct RenderKeyTexts {
  std::string dataKeys;
  std::string tileIds;
  std::string forceFlags;
  std::string forceIds;
};

RenderKeyTexts MakeRenderKeyTexts(const std::vector<uint64_t>& keys, const std::vector<bool>& forceFlags,
                                  const std::vector<uint32_t>& forceIds) {
  // Every entry ends with its semicolon: flags {true, false} give "1;0;", ids {7, 9} give "7;9;",
  // and an empty vector gives an empty text.
  RenderKeyTexts texts;
  // Three int32 numbers take at most 11 characters each; with two dashes, the semicolon and the
  // terminator that is 37 bytes, so the text is not cut off.
  char buffer[64];
  for (uint64_t key : keys) {
    texts.dataKeys += std::to_string(key);
    texts.dataKeys += ';';
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    DecodeGridKey(key, level, x, y);
    // The level is decoded first but printed last: x 3, y 4 at level 15 reads "3-4-15;".
    snprintf(buffer, sizeof buffer, "%d-%d-%d;", x, y, level);
    texts.tileIds += buffer;
  }
  for (bool flag : forceFlags) texts.forceFlags += flag ? "1;" : "0;";
  for (uint32_t id : forceIds) {
    texts.forceIds += std::to_string(id);
    texts.forceIds += ';';
  }
  return texts;
}

// The SD data manager of the framework's data access manager, or null.
SDDataManagerLink* RenderDataService(vitrel::Framework* framework) {
  // Each link of the chain may be absent; the null that results makes the render loads fail
  // without a query.
  DataAccessMgr* access = GetDataAccessMgr(framework);
  DataServiceLinks* links = access != nullptr ? access->GetDataService() : nullptr;
  return links != nullptr ? links->getSDDataManager() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TileLoadTaskBase

TileLoadTaskBase::TileLoadTaskBase(vitrel::Framework* framework, int32_t dataType)
    : zrc::AsyncTask(framework, kDefaultLoadTaskCategory, kDefaultLoadTaskPriority, kDefaultLoadTaskType),
      m_framework(framework),
      m_dataType(dataType) {}

TileLoadTaskBase::TileLoadTaskBase(vitrel::Framework* framework, int32_t dataType, int32_t category, int32_t priority,
                                   int32_t type)
    : zrc::AsyncTask(framework, static_cast<uint32_t>(category), priority, static_cast<uint32_t>(type)),
      m_framework(framework),
      m_dataType(dataType) {}

TileLoadTaskBase::~TileLoadTaskBase() {
  // A task that no worker took (refused, or dropped with the pool's queue)
  // sends its resources back to 0, so that their grids request them again.
  // A task that ran leaves them to its run.
  if (!WasRun()) {
    for (const auto& resource : m_resources) {
      if (resource->GetState() == vitrel::kTileQueuedLocal) resource->SetState(vitrel::kTileNeedsData);
    }
  }
  // Balances the BeginTask of Load. This runs when the last reference to the task goes, so the
  // provider stays busy until the task is really gone, not just until its run ends.
  if (m_handedOver && m_provider) m_provider->EndTask();
}

void TileLoadTaskBase::SetProvider(LocalDataProvider* provider) { m_provider = provider; }

void TileLoadTaskBase::AddResource(vitrel::GraphicsResource* resource) {
  // Null is left out here because the loops over m_resources dereference their entries without a
  // test.
  if (resource != nullptr) m_resources.emplace_back(resource);
}

// For a refused hand-over: with both fields cleared, the destructor no longer calls EndTask on the
// provider.
void TileLoadTaskBase::DropProvider() {
  m_handedOver = false;
  m_provider = nullptr;
}

// Reads the tiles of all resources in one query and calls onTile exactly once per resource: during
// the query for the reported keys, afterwards with null for the rest. The calls also come when the
// load fails, so a caller can settle every resource in onTile and needs the result only to learn
// how the query as a whole went.
bool TileLoadTaskBase::LoadLocalTiles(LocalDataParameter& parameter, const TileCallback& onTile) {
  const size_t count = m_resources.size();
  std::vector<uint64_t> keys;
  keys.reserve(count);
  // The keys keep the order of the resources, so a reported index n leads back to m_resources[n].
  for (const auto& resource : m_resources) keys.push_back(resource->GetKey());
  // Flags and versions stay empty, so the query carries no per-key words.
  std::vector<bool> forceFlags;
  std::vector<uint32_t> versions;
  std::vector<bool> reported(count, false);

  parameter.dataType = m_dataType;
  // A provider for this one load: its listener and load mutex are not shared with the provider
  // that queued the task, so tasks of the same provider do not wait for each other on them.
  vitrel::SmartPtr<LocalDataProvider> provider = vitrel::MakeSmart<LocalDataProvider>(m_dataType, nullptr, m_framework);
  // The lambda refers to locals of this method. They outlast it because LoadDataByListener clears
  // the listener before it returns, and clearing waits for a report in progress.
  const bool result =
      provider->LoadDataByListener(parameter, keys, forceFlags, versions, [&](int32_t index, CZvCommonGridData* data) {
        // With 3 resources, index 3 or a second report of index 1 is dropped; the first report of
        // an index wins.
        if (index < 0 || static_cast<size_t>(index) >= count || reported[index]) return;
        reported[index] = true;
        onTile(m_resources[index].Get(), data);
      });
  // If only indexes 0 and 2 of 3 were reported, index 1 gets its null here; without a data access
  // manager all three do.
  for (size_t i = 0; i < count; ++i) {
    if (!reported[i]) onTile(m_resources[i].Get(), nullptr);
  }
  return result;
}

// ---------------------------------------------------------------------------
// LocalDataProvider

LocalDataProvider::LocalDataProvider(int32_t dataType, TileLoader* loader, vitrel::Framework* framework)
    : DataProviderBase(framework, loader, dataType) {}

LocalDataProvider::~LocalDataProvider() = default;

// A proxy set on the provider wins over the pool proxy of the framework's table; without a
// framework or a table the result is null.
vitrel::SmartPtr<vitrel::Task> LocalDataProvider::FindTaskProxy() const {
  if (m_taskProxy) return m_taskProxy;
  vitrel::Framework* framework = GetFramework();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  return proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
}

// The first resource speaks for the whole batch: its source and data type determine the task that
// later carries all requests. A task that is not a TileLoadTaskBase counts as none, since it could
// not take the provider and the resources.
vitrel::SmartPtr<TileLoadTaskBase> LocalDataProvider::MakeLoadTask(vitrel::GraphicsResource* first) const {
  // Only a resource whose grid still exists has a source to ask.
  auto* resource = dynamic_cast<CZvCommonGridResource*>(first);
  if (resource == nullptr || resource->GetGrid() == nullptr || resource->GetSource() == nullptr) return nullptr;
  // AdoptRef takes over the reference the raw pointer arrives with. The pointer returned below
  // holds one of its own, so the task survives the end of `made`; when the cast fails, `made`
  // releases the task.
  vitrel::SmartPtr<zrc::AsyncTask> made(
      SourceLoadTask(resource->GetSource(), static_cast<uint32_t>(resource->GetDataType())), vitrel::AdoptRef());
  return vitrel::SmartPtr<TileLoadTaskBase>(dynamic_cast<TileLoadTaskBase*>(made.Get()));
}

// True means that the task was handed over, not that tiles are loaded. When no task can be made or
// the hand-over is refused, the resources still queued go back to state 0 so that they are
// requested again; a null or empty request list just answers false.
bool LocalDataProvider::Load(vitrel::LoadParameter* parameter) {
  vitrel::TypedObjectArray<vitrel::GraphicsResource>* requests =
      parameter != nullptr ? parameter->GetRequests() : nullptr;
  if (requests == nullptr || requests->Count() == 0) return false;
  vitrel::SmartPtr<TileLoadTaskBase> task = MakeLoadTask(requests->At(0));
  if (!task) {
    ReturnToNeedsData(requests);
    VITREL_LOGW(kLogTagLoad, "[this=%p]no load task for data type %d; %zu resources requested again",
                static_cast<void*>(this), GetDataType(), requests->Count());
    return false;
  }
  task->SetProvider(this);
  requests->ForEach([&task](vitrel::GraphicsResource* resource) { task->AddResource(resource); });

  // Busy before the hand-over: a pool thread may run and drop the task
  // before addTaskIfRunning returns.
  BeginTask();
  // Set before the hand-over for the same reason: a task destroyed on a pool thread calls EndTask
  // only when it finds this mark.
  task->MarkHandedOver();
  vitrel::SmartPtr<vitrel::Task> proxy = FindTaskProxy();
  if (!zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get())) {
    // The provider is detached first, so that the task's destructor stays silent and AbandonTask
    // alone undoes the BeginTask above.
    task->DropProvider();
    AbandonTask();
    ReturnToNeedsData(requests);
    VITREL_LOGW(kLogTagLoad, "[this=%p]load task of data type %d refused; %zu resources requested again",
                static_cast<void*>(this), GetDataType(), requests->Count());
    return false;
  }
  return true;
}

// Tries one or two hooks until one gives a record. With preferKeyHook the key hook goes first and
// the level hook follows only if kindFlag is set; with kindFlag alone the level hook goes first
// and the key hook second; with neither, only the key hook is asked. Null when none of the hooks
// asked has a record.
vitrel::SmartPtr<CZvCommonGridData> LocalDataProvider::LoadSingle(LocalDataParameter& parameter) {
  const uint64_t key = parameter.key;
  const int32_t level = GridKeyLevel(key);
  vitrel::SmartPtr<CZvCommonGridData> record;
  if (parameter.preferKeyHook) {
    record = LoadSingleByKey(key, parameter);
    if (!record && parameter.kindFlag) record = LoadSingleByKeyAndLevel(key, level, parameter);
  } else if (parameter.kindFlag) {
    record = LoadSingleByKeyAndLevel(key, level, parameter);
    if (!record) record = LoadSingleByKey(key, parameter);
  } else {
    record = LoadSingleByKey(key, parameter);
  }
  // Replaces whatever guid a hook has set, so the record always carries the requested key.
  if (record) record->SetGuid(key);
  return record;
}

// Null means "no record here" and lets LoadSingle go on to the other hook where its flags allow
// that.
vitrel::SmartPtr<CZvCommonGridData> LocalDataProvider::LoadSingleByKey(uint64_t key, LocalDataParameter& parameter) {
  (void)key;
  (void)parameter;
  return nullptr;
}

vitrel::SmartPtr<CZvCommonGridData> LocalDataProvider::LoadSingleByKeyAndLevel(uint64_t key, int32_t level,
                                                                               LocalDataParameter& parameter) {
  (void)key;
  (void)level;
  (void)parameter;
  return nullptr;
}

// Replaces the previous listener. An empty one is allowed: NotifyListener then returns without
// building a record. The loads call this with the load mutex held, or one load could take away the
// listener of another.
void LocalDataProvider::InstallListener(OnDataListener listener) {
  std::lock_guard<std::mutex> lock(m_listenerMutex);
  m_listener = std::move(listener);
}

// Waits for a report in progress, because NotifyListener holds the same mutex while it calls the
// listener; reports that come later find none and are dropped.
void LocalDataProvider::ClearListener() {
  OnDataListener gone;
  {
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    // The listener is moved to a local that outlives the lock, so the destructors of its captures
    // run without the mutex held.
    gone.swap(m_listener);
  }
}

// Builds the record only when a listener is there to take it, and runs both `make` and the
// listener under the listener mutex. That mutex is not recursive, so a listener must not install,
// clear or notify on the same provider. It receives a bare pointer, null for an unusable blob, and
// must take its own reference to keep the record beyond the call.
void LocalDataProvider::NotifyListener(int32_t index,
                                       const std::function<vitrel::SmartPtr<CZvCommonGridData>()>& make) {
  std::lock_guard<std::mutex> lock(m_listenerMutex);
  if (!m_listener) return;
  vitrel::SmartPtr<CZvCommonGridData> record = make();
  m_listener(index, record.Get());
}

// Moves the keys, flags and versions into the query; the caller's vectors come back empty, also
// after a failure. The result is the data service's answer for the whole query, so single tiles
// may still arrive as null. Without a data access manager it is false and the listener is not
// called.
bool LocalDataProvider::LoadDataByListener(LocalDataParameter& parameter, std::vector<uint64_t>& keys,
                                           std::vector<bool>& forceFlags, std::vector<uint32_t>& versions,
                                           OnDataListener listener) {
  // Held for the whole load: a second load on this provider would otherwise replace the listener
  // and receive the blobs of the first under its own indexes. A listener must therefore not start
  // another load on the same provider.
  std::lock_guard<std::mutex> load(m_loadMutex);
  InstallListener(std::move(listener));

  veld::mapdata::MapDataReadParam query;
  query.dataType = ServiceType(parameter.dataType);
  query.requestKind = ReadKind(parameter);
  // The data service reports the keys in order: the n-th report is key n.
  query.blobCallback = [this, next = int32_t{0}](const veld::mapdata::MapDataBlob& blob) mutable {
    // The counter lives inside the callback, hence `mutable`: it starts at 0 for each query, and a
    // copy of the callback would count on its own.
    OnGetTileBlob(next++, blob);
  };
  // Only the low byte is passed on: a zoom of 271 (0x10F) becomes 15.
  query.extra.zoom = static_cast<float>(parameter.zoom & kLoadZoomMask);
  query.priority = parameter.value2;
  query.extra.levelHint = parameter.value1;
  query.extra.forceBits = parameter.forceRequest ? veld::mapdata::kDataQueryForceRead : 0;
  query.extra.theme = parameter.secondText;
  query.extI18n = parameter.language;
  query.keyFlags.reserve(forceFlags.size());
  // Flag n belongs to key n; empty forceFlags leave keyFlags empty.
  for (bool force : forceFlags) query.keyFlags.push_back(force ? veld::mapdata::kDataQueryKeyNotLocal : 0);
  query.datakeys = std::move(keys);
  query.keyVersions = std::move(versions);
  // A moved-from vector may hold anything, so it is cleared explicitly. From here on the number of
  // keys must be read from the query, as the log line below does.
  forceFlags.clear();
  keys.clear();
  versions.clear();

  bool result = false;
  if (DataAccessMgr* access = GetDataAccessMgr(GetFramework())) {
    std::vector<veld::mapdata::MapDataBlob> unused;
    result = access->GetMapDataBlobs(query, unused);
    // Blobs returned as a list are not made into records, since the callback does that work; they
    // are only handed back to the manager.
    if (!unused.empty()) access->ReleaseMapDataBlobs(unused);
  }
  // Has to come before the return, because the listener may refer to locals of the caller, as the
  // one of LoadLocalTiles does.
  ClearListener();
  VITREL_LOGI(kLogTagLoad, "[this=%p]load sd tile data result=%d, datatype=%d, m_geoType=%d, keys=%d, forcerequest=%d",
              static_cast<void*>(this), result ? 1 : 0, parameter.dataType, parameter.geoType,
              static_cast<int32_t>(query.datakeys.size()), parameter.forceRequest ? 1 : 0);
  return result;
}

// A read mode set on the provider overrides the parameter; only with another mode does kindFlag
// decide.
int32_t LocalDataProvider::ReadKind(const LocalDataParameter& parameter) const {
  switch (GetReadMode()) {
    case kLocalReadLocalAndOnline:
      return veld::mapdata::kReadKindLocalAndOnline;
    case kLocalReadLocalOnly:
      return veld::mapdata::kReadKindProvider;
    default:
      return RequestKind(parameter);
  }
}

// Called from the query's callback with a borrowed blob, which is logged whatever its status and
// then offered to the listener.
void LocalDataProvider::OnGetTileBlob(int32_t index, const veld::mapdata::MapDataBlob& blob) {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  DecodeGridKey(blob.key, level, x, y);
  VITREL_LOGI(kLogTagLoadData,
              "[this=%p]%d, id(%" PRIu64
              "[%d-%d-%d]), type(%d), status(%d), version(%d,%d), time(%d), online(%d), "
              "data(%p, %d), %u, time=%d, etag=%s",
              static_cast<void*>(this), index, blob.key, x, y, level, GetDataType(), blob.status,
              static_cast<int32_t>(blob.firstVersion), static_cast<int32_t>(blob.secondVersion),
              static_cast<int32_t>(blob.time), blob.online, static_cast<const void*>(blob.data),
              static_cast<int32_t>(blob.size), static_cast<unsigned>(blob.status6Flag), static_cast<int32_t>(blob.time),
              blob.etag.c_str());
  // The blob is captured by reference, which holds because NotifyListener runs this function
  // before it returns or not at all.
  NotifyListener(index, [this, &blob]() -> vitrel::SmartPtr<CZvCommonGridData> {
    // "No tile" is an answer of its own: status 3 gives a record marked as having no data, whereas
    // another unusable status, such as 2, or 6 without its flag, gives null. The test must come
    // first, since status 3 is not usable either.
    if (blob.status == kBlobStatusNoTile) return MakeNoDataRecord(GetDataType(), GetFramework(), blob);
    if (!IsUsableBlobStatus(blob.status, blob.status6Flag)) return nullptr;
    vitrel::SmartPtr<CZvCommonGridData> record = MakeGridDataFromBlob(GetDataType(), GetFramework(), blob, false);
    // Set here because MakeGridDataFromBlob does not touch this mark.
    record->SetNeedsOnlineData(blob.status == kBlobStatusStandIn && blob.status6Flag != 0);
    return record;
  });
}

namespace {

// What every render-data query takes from the load parameter besides its keys.
void FillRenderQuery(RenderDataQuery* query, const LocalDataParameter& parameter) {
  query->flags = RequestFlags(parameter);
  query->groupId = parameter.groupId;
  query->businessId = parameter.businessId;
  query->language = parameter.language;
  // A null theme leaves the query's default in place.
  if (parameter.theme != nullptr) query->theme = parameter.theme;
}

// The records of a query's blobs appended to `out` (`make` turns a blob
// into its record); no blobs leave `key_count` empty records.
template <class Make>
void CollectRenderBlobs(const std::vector<veld::sd::RenderDataBlob>& blobs, size_t key_count,
                        std::vector<vitrel::SmartPtr<CZvCommonGridData>>* out, Make make) {
  // For 3 keys and an empty `out` this gives 3 null records, so the list still has one entry per
  // key.
  if (blobs.empty()) {
    out->resize(key_count);
    return;
  }
  out->reserve(out->size() + blobs.size());
  // An unusable blob is appended as null, not skipped, so the order and number of the blobs are
  // kept.
  for (const veld::sd::RenderDataBlob& blob : blobs) out->push_back(make(blob));
}

}  // namespace

// ---------------------------------------------------------------------------
// LocalRenderDataProvider

LocalRenderDataProvider::LocalRenderDataProvider(int32_t dataType, TileLoader* loader, vitrel::Framework* framework)
    : LocalDataProvider(dataType, loader, framework) {}

LocalRenderDataProvider::~LocalRenderDataProvider() = default;

// Delivers in one of two ways: with a listener, blob by blob during the query; without one, into
// `out` after it. If both are given, the listener wins and `out` stays as it was, as it does after
// a failed query. The three input vectors come back empty in every case.
bool LocalRenderDataProvider::LoadMultiRenderData(LocalDataParameter& parameter, std::vector<uint64_t>& keys,
                                                  std::vector<bool>& forceFlags, std::vector<uint32_t>& forceIds,
                                                  OnDataListener listener,
                                                  std::vector<vitrel::SmartPtr<CZvCommonGridData>>* out) {
  std::lock_guard<std::mutex> load(LoadMutex());
  // Must be read before the move below, which leaves `listener` in an unspecified state.
  const bool withListener = static_cast<bool>(listener);
  InstallListener(std::move(listener));

  RenderDataQuery query;
  query.requestCode = kRenderDataRequestByKeys;
  query.dataType = ServiceType(parameter.dataType);
  query.requestKind = ReadKind(parameter);
  // Installed even without a listener: the blobs are then still logged, but NotifyListener builds
  // no records for them.
  query.blobCallback = [this, next = int32_t{0}](const veld::sd::RenderDataBlob& blob) mutable {
    OnGetRenderBlob(next++, blob);
  };
  FillRenderQuery(&query, parameter);
  // The log texts and the key count are taken now because the vectors are moved into the query and
  // cleared next.
  const RenderKeyTexts texts = MakeRenderKeyTexts(keys, forceFlags, forceIds);
  const size_t keyCount = keys.size();
  query.keys = std::move(keys);
  query.forceFlags = std::move(forceFlags);
  query.forceIds = std::move(forceIds);
  keys.clear();
  forceFlags.clear();
  forceIds.clear();

  VITREL_LOGI(kLogTagLoadRenderData,
              "[this=%p]type(%d), dataType(%d), hasForceRequest(%u), groupId(%u), businessId(%u), dataKeys(%s), "
              "tileIds(%s), forceIOIDs(%s), forceFlags(%s)",
              static_cast<void*>(this), query.dataType, parameter.dataType, parameter.forceRequest ? 1u : 0u,
              query.groupId, query.businessId, texts.dataKeys.c_str(), texts.tileIds.c_str(), texts.forceIds.c_str(),
              texts.forceFlags.c_str());

  std::vector<veld::sd::RenderDataBlob> blobs;
  SDDataManagerLink* service = RenderDataService(GetFramework());
  // A missing service counts as a failed query and takes the error report below.
  const bool result = service != nullptr && service->queryRenderData(query, &blobs);
  if (result) {
    if (out != nullptr && !withListener) {
      CollectRenderBlobs(blobs, keyCount, out, [this](const veld::sd::RenderDataBlob& blob) {
        return MakeGridDataFromRenderBlob(this, blob);
      });
    }
  } else {
    VITREL_REPORT(kLogTagLoadRenderData,
                  "[this=%p]load renderdata error! type(%d), dataType(%d), hasForceRequest(%u), groupId(%u), "
                  "businessId(%u), dataKeys(%s), tileIds(%s), forceIOIDs(%s)",
                  static_cast<void*>(this), query.dataType, parameter.dataType, parameter.forceRequest ? 1u : 0u,
                  query.groupId, query.businessId, texts.dataKeys.c_str(), texts.tileIds.c_str(),
                  texts.forceIds.c_str());
  }
  ClearListener();
  return result;
}

// The variant for text keys, with the same choice between listener and `out`. A listener also
// needs parameter.listenForTextKeys: without it the query gets no callback, and a given listener
// keeps `out` from being filled.
bool LocalRenderDataProvider::LoadMultiRenderDataEx(LocalDataParameter& parameter, std::vector<std::string>& dataKeys,
                                                    std::vector<std::string>& tileIds, OnDataListener listener,
                                                    std::vector<vitrel::SmartPtr<CZvCommonGridData>>* out) {
  std::lock_guard<std::mutex> load(LoadMutex());
  const bool withListener = static_cast<bool>(listener);
  InstallListener(std::move(listener));

  RenderDataQuery query;
  query.requestCode = kRenderDataRequestByText;
  // This word and the callback below depend on the same flag, so the service is told of a callback
  // exactly when one is set.
  query.withCallback = parameter.listenForTextKeys ? 1 : 0;
  query.dataType = ServiceType(parameter.dataType);
  query.requestKind = ReadKind(parameter);
  if (parameter.listenForTextKeys) {
    query.blobCallback = [this, next = int32_t{0}](const veld::sd::RenderDataBlob& blob) mutable {
      OnGetRenderBlobEx(next++, blob);
    };
  }
  FillRenderQuery(&query, parameter);
  const size_t keyCount = dataKeys.size();
  query.dataKeys = std::move(dataKeys);
  query.tileIds = std::move(tileIds);
  dataKeys.clear();
  tileIds.clear();

  VITREL_LOGI(kLogTagLoadRenderData, "[this=%p]type(%d), dataType(%d), groupId(%u), businessId(%u)",
              static_cast<void*>(this), query.dataType, parameter.dataType, query.groupId, query.businessId);

  std::vector<veld::sd::RenderDataBlob> blobs;
  SDDataManagerLink* service = RenderDataService(GetFramework());
  const bool result = service != nullptr && service->queryRenderDataByText(query, &blobs);
  if (result) {
    if (out != nullptr && !withListener) {
      CollectRenderBlobs(blobs, keyCount, out, [this](const veld::sd::RenderDataBlob& blob) {
        return MakeGridDataFromRenderBlobEx(GetFramework(), blob, GetDataType(), false);
      });
    }
  } else {
    VITREL_REPORT(kLogTagLoadRenderData,
                  "[this=%p]load renderdata error! type(%d), dataType(%d), groupId(%u), businessId(%u)",
                  static_cast<void*>(this), query.dataType, parameter.dataType, query.groupId, query.businessId);
  }
  // Reached after success and failure alike, so no listener outlives its load.
  ClearListener();
  return result;
}

void LocalRenderDataProvider::OnGetRenderBlob(int32_t index, const veld::sd::RenderDataBlob& blob) {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  DecodeGridKey(blob.key, level, x, y);
  VITREL_LOGI(kLogTagLoadRenderData,
              "[this=%p]%d, dataKey(%" PRId64
              "), tileId(%d-%d-%d), type(%d), dataType(%d), status(%d), "
              "version(%u,%u), time(%u), isOnline(%d), groupId(%u), businessId(%u), data(%p, %d), exdata(%p, %d)",
              static_cast<void*>(this), index, static_cast<int64_t>(blob.key), x, y, level, blob.dataType,
              GetDataType(), blob.status, blob.firstVersion, blob.secondVersion, blob.time, blob.online, blob.groupId,
              blob.businessId, static_cast<const void*>(blob.data), static_cast<int32_t>(blob.size),
              static_cast<const void*>(blob.extraData), static_cast<int32_t>(blob.extraSize));
  // Unlike the tile path, there is no record for "no tile" here: status 3 reaches the listener as
  // null.
  NotifyListener(index, [this, &blob] { return MakeGridDataFromRenderBlob(this, blob); });
}

void LocalRenderDataProvider::OnGetRenderBlobEx(int32_t index, const veld::sd::RenderDataBlob& blob) {
  VITREL_LOGI(kLogTagLoadRenderData,
              "[this=%p]%d, strDataKey(%s), type(%d), dataType(%d), status(%d), version(%u,%u), time(%u), "
              "isOnline(%d), groupId(%u), businessId(%u), data(%p, %d), exdata(%p, %d)",
              static_cast<void*>(this), index, blob.textKey.c_str(), blob.dataType, GetDataType(), blob.status,
              blob.firstVersion, blob.secondVersion, blob.time, blob.online, blob.groupId, blob.businessId,
              static_cast<const void*>(blob.data), static_cast<int32_t>(blob.size),
              static_cast<const void*>(blob.extraData), static_cast<int32_t>(blob.extraSize));
  NotifyListener(index,
                 [this, &blob] { return MakeGridDataFromRenderBlobEx(GetFramework(), blob, GetDataType(), false); });
}

// ---------------------------------------------------------------------------
// Record builders

bool IsUsableBlobStatus(int32_t status, uint8_t status6Flag) {
  // Status 0 and 1 are usable whatever the flag says; status 6 is usable with flag 1 but not with
  // flag 0; status 3 is not usable.
  return status == kBlobStatusStored || status == kBlobStatusStoredRefreshing ||
         (status == kBlobStatusStandIn && status6Flag != 0);
}

// Builds a record whatever the blob's status is, so callers must test the status first, as
// OnGetTileBlob does.
vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromBlob(int32_t dataType, vitrel::Framework* framework,
                                                         const veld::mapdata::MapDataBlob& blob, bool copy) {
  // The blob's buffers stay the data service's: the record always copies.
  (void)copy;
  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(dataType);
  record->SetGuid(blob.key);
  record->SetDataAccessMgr(GetDataAccessMgr(framework));
  // Both words must be 0 for the source flag. With online 0 and secondFlag 1 the record gets no
  // source flag but is exempt from version checks instead.
  record->SetDataSourceFlag(blob.online == 0 && blob.secondFlag == 0);
  record->SetVersionExempt(blob.secondFlag != 0);
  record->SetStatus(DataAccessMgr::MapBlobStatusToCode(blob.status));
  record->SetData(blob.data, RecordSize(blob.data, blob.size));
  // Runs right after the data is set, so it sees a record whose extra data, version and hash have
  // not been filled in yet.
  record->OnDataSet();
  record->SetExtraData(blob.extraData, RecordSize(blob.extraData, blob.extraSize));
  record->SetVersion(static_cast<int32_t>(blob.firstVersion));
  // A blob with an etag is identified by it alone: two blobs with equal etags get the same hash
  // even if their second versions differ.
  record->SetContentHash(blob.etag.empty() ? blob.secondVersion : veld::HashStdString(blob.etag));
  record->SetDataTime(static_cast<int32_t>(blob.time));
  record->SetTerrainVariant(IsTerrainType(dataType));
  record->SetBlobWord(blob.blobWord);
  record->SetLanguage(blob.language);
  return record;
}

// Sets only the key, the access manager, the language and the no-data mark; status, data and
// version stay as Create leaves them.
vitrel::SmartPtr<CZvCommonGridData> MakeNoDataRecord(int32_t dataType, vitrel::Framework* framework,
                                                     const veld::mapdata::MapDataBlob& blob) {
  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(dataType);
  record->SetGuid(blob.key);
  record->SetDataAccessMgr(GetDataAccessMgr(framework));
  record->SetNoData(true);
  record->SetLanguage(blob.language);
  return record;
}

vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromRenderBlob(const DataProviderBase* provider,
                                                               const veld::sd::RenderDataBlob& blob) {
  if (provider == nullptr) return nullptr;
  // The data type comes from the provider, not from blob.dataType, which is in the data service's
  // numbering.
  return MakeRenderRecord(provider->GetDataType(), provider->GetFramework(), blob.key, blob);
}

vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromRenderBlobEx(vitrel::Framework* framework,
                                                                 const veld::sd::RenderDataBlob& blob, int32_t dataType,
                                                                 bool copy) {
  // The blob's buffers stay the data service's: the record always copies.
  (void)copy;
  // These blobs are identified by text, so the guid is a hash of textKey and not a grid key: no
  // level or tile position can be decoded from it.
  return MakeRenderRecord(dataType, framework, veld::StringToHashKey(blob.textKey), blob);
}

}  // namespace maco
