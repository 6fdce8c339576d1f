/*
 * Loads tiles of one data source type: the constructor records the view's state and data level,
 * AddGridResource collects resources, and RunTask reads their records and hands the accepted ones
 * to expansion tasks. It does nothing when the task is too old or the view's level has changed.
 * Keys and flags lie in parallel vectors, so the index a provider reports selects the key, and the
 * key finds the resource. The road variant reads road records first and attaches them to the
 * traffic records of the same keys. Resources still listed at destruction are set to be requested
 * again.
 */
#include "map_base/core/load/tile_load_task.h"

#include <inttypes.h>
#include <stdio.h>

#include <algorithm>
#include <utility>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/util/duration_monitor.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace maco {

namespace {

constexpr char kLoadTileCodePoint[] = "map_common_asynctask_loadtile";
constexpr uint64_t kLoadMillisPerSecond = 1000;

vitrel::StateMachine* LoadTaskStatesOf(const vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

// Falls back to kDefaultLoadLanguage when there is no framework or its cull services are not a
// CoreUserParameter.
std::string LoadTaskLanguageOf(const vitrel::Framework* framework) {
  auto* core = framework != nullptr ? dynamic_cast<CoreUserParameter*>(GetCullServices(framework)) : nullptr;
  return core != nullptr ? core->GetViewTexts().GetLanguage() : std::string(kDefaultLoadLanguage);
}

// Cuts the fraction, so 14.9 gives 14. The test comes first because converting a negative float to
// an unsigned type is undefined; zero, negative and NaN zooms all give 0.
uint32_t LoadTaskZoomLevelOf(float zoom) { return zoom > 0.0f ? static_cast<uint32_t>(zoom) : 0u; }

}  // namespace

LoadTaskChannel::~LoadTaskChannel() = default;

// The value is read only after the flag was seen set. On false *zoom is left as it was, so the
// caller must have a zoom of its own.
bool LoadTaskChannel::GetZoom(float* zoom) const {
  if (!has_zoom_.load(std::memory_order_acquire)) return false;
  *zoom = zoom_.load(std::memory_order_acquire);
  return true;
}

// Follows the same rule as GetZoom: false means that no clock was published, and *ms is untouched.
bool LoadTaskChannel::GetFrameClock(uint64_t* ms) const {
  if (!has_clock_.load(std::memory_order_acquire)) return false;
  *ms = frame_clock_.load(std::memory_order_acquire);
  return true;
}

// Keeps the highest version posted, whatever the order of the posting threads. A failed exchange
// reloads seen, so the loop ends as soon as the stored version is high enough: with 7 stored,
// posting 5 changes nothing, and posting 9 stores 9 even if another thread stored 8 in between.
void LoadTaskChannel::PostTrafficVersion(uint32_t version) {
  uint32_t seen = traffic_version_.load(std::memory_order_acquire);
  while (version > seen && !traffic_version_.compare_exchange_weak(seen, version, std::memory_order_acq_rel)) {
  }
}

// Reads engine states, so it must run on the logic thread; the task constructor calls it and the
// worker uses the copy. Without a state machine only the geometry type is filled in.
LoadStateRecord ReadLoadState(const vitrel::Framework* framework, int8_t geometry_type) {
  LoadStateRecord record;
  record.geometry_type = geometry_type;
  vitrel::StateMachine* states = LoadTaskStatesOf(framework);
  if (states == nullptr) return record;
  record.zoom = states->GetFloat(kLoadFloatZoom);
  record.camera_a = states->GetFloat(kLoadFloatCameraA);
  record.camera_b = states->GetFloat(kLoadFloatCameraB);
  record.map_mode = static_cast<int16_t>(states->GetInt(kLoadIntMapMode));
  record.map_time = static_cast<int16_t>(states->GetInt(kLoadIntMapTime));
  record.high_flight = states->GetFloat(kLoadFloatHighFlight) > kLoadHighFlightAbove ? 1 : 0;
  return record;
}

// Uses the frame's clock, or the engine's time without a framework. A time at or below zero
// becomes 0, since a negative one would turn into a huge unsigned number.
uint64_t LoadFrameClock(const vitrel::Framework* framework) {
  const int64_t now = framework != nullptr
                          ? const_cast<vitrel::Framework*>(framework)->GetFrameRecord().logic_begin_ms.load()
                          : vitrel::EngineTimeMillis();
  return now > 0 ? static_cast<uint64_t>(now) : 0u;
}

// ---------------------------------------------------------------------------
// TileLoadTask

TileLoadTask::TileLoadTask(int32_t data_source_type, vitrel::Framework* framework, uint32_t task_type,
                           int8_t geometry_type)
    : TileLoadTaskBase(framework, data_source_type, kLoadTaskCategory, kLoadTaskPriority,
                       static_cast<int32_t>(task_type)),
      task_type_(task_type),
      data_source_type_(data_source_type),
      language_(LoadTaskLanguageOf(framework)) {
  create_time_ = LoadFrameClock(framework);
  load_state_ = ReadLoadState(framework, geometry_type);
  // The level is fixed here and compared with a fresh one in RunTask, which is how a task
  // overtaken by zooming is recognised.
  data_level_ = maco::GetDataLevel(static_cast<uint32_t>(data_source_type), LoadTaskZoomLevelOf(load_state_.zoom));
  char name[kLoadTaskNameSize];
  // Source type 4, task type 1 and level 15 give "Load-4-1-15".
  snprintf(name, sizeof name, "Load-%d-%d-%d", data_source_type, static_cast<int32_t>(task_type), data_level_);
  key_name_ = name;
  SetName(name);
  // The owner id is the data source type, so tasks of the same type share it.
  SetOwnerGuid(static_cast<uint64_t>(static_cast<int64_t>(data_source_type)));
  MACO_LOAD_LOGI(kLoadLogTagTask, "[this=%p]m_szKeyName: %s, m_createTime: %" PRIu64, static_cast<void*>(this),
                 key_name_.c_str(), create_time_);
}

// A finished RunTask has emptied the list, so this only affects tasks that were dropped before
// running or that RunTask turned away.
TileLoadTask::~TileLoadTask() {
  ReturnToNeedsData(&resources_);
  MACO_LOAD_LOGI(kLoadLogTagTask, "[this=%p]m_szKeyName: %s", static_cast<void*>(this), key_name_.c_str());
}

void TileLoadTask::ReturnToNeedsData(std::vector<vitrel::SmartPtr<CZvCommonGridResource>>* list) {
  for (const auto& resource : *list) resource->SetState(vitrel::kTileNeedsData);
  list->clear();
}

// Bits outside kBareGridKeyMask are dropped, so ids that differ only there name the same tile.
// Every key in the lists is made this way.
uint64_t TileLoadTask::ListKey(const CZvCommonGridResource* resource) { return resource->GetGuid() & kBareGridKeyMask; }

// Gives 1 only in high flight and only for tiles on the task's own level: with data_level_ 15, a
// key of level 14 gives 0.
uint32_t TileLoadTask::LevelFlagOf(uint64_t key) const {
  const int32_t level = GridKeyLevel(key);
  return load_state_.high_flight != 0 && level == data_level_ ? 1u : 0u;
}

// A resource that is its grid's pending one is a replacement for what the grid already has. This
// asks the live grid, so the answer is taken when the resource is added and kept in replacements_.
bool TileLoadTask::IsRefresh(const CZvCommonGridResource* resource) {
  CZvCommonGrid* grid = resource->GetGrid();
  return grid != nullptr && grid->GetPendingResource() == resource;
}

bool TileLoadTask::AsksOnline(const CZvCommonGridResource* resource) {
  CZvCommonGrid* grid = resource->GetGrid();
  return grid != nullptr && grid->AsksOnline(resource);
}

// Expects a key made by ListKey; a full id with bits outside the mask would match nothing.
CZvCommonGridResource* TileLoadTask::FindResource(const std::vector<vitrel::SmartPtr<CZvCommonGridResource>>& list,
                                                  uint64_t key) {
  for (const auto& resource : list) {
    if (ListKey(resource.Get()) == key) return resource.Get();
  }
  return nullptr;
}

// The first resource that has a source decides; later ones do not change it.
void TileLoadTask::KeepSource(CZvCommonGridResource* resource) {
  if (source_ == nullptr && resource->GetSource() != nullptr) source_ = resource->GetSource();
}

// Keeps the grid alive until the load is over and lets the worker find it without asking the
// resource. A resource without a grid gets no entry, and SetStateAndCreateTask then ignores its
// record.
void TileLoadTask::HoldGrid(CZvCommonGridResource* resource) {
  if (CZvCommonGrid* grid = resource->GetGrid()) grids_[resource] = vitrel::SmartPtr<CZvCommonGrid>(grid);
}

CZvCommonGrid* TileLoadTask::HeldGrid(const CZvCommonGridResource* resource) const {
  auto found = grids_.find(resource);
  return found != grids_.end() ? found->second.Get() : nullptr;
}

void TileLoadTask::Run() { RunTask(); }

void TileLoadTask::SetProvider(LocalDataProvider* provider) { SetDataProvider(provider); }

void TileLoadTask::SetDataProvider(LocalDataProvider* provider) { TileLoadTaskBase::SetProvider(provider); }

// Resources of another class, and null, are dropped without notice.
void TileLoadTask::AddResource(vitrel::GraphicsResource* resource) {
  if (auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource)) AddGridResource(grid_resource);
}

// A resource of another data type is not loaded here, but it can still supply the task's source.
void TileLoadTask::AddGridResource(CZvCommonGridResource* resource) {
  if (resource == nullptr) return;
  if (resource->GetDataType() == data_source_type_) {
    const uint64_t key = ListKey(resource);
    const bool refresh = IsRefresh(resource);
    if (refresh) replacements_.insert(resource);
    // These four vectors must grow together: entry i of each describes the same tile, and the
    // provider answers by that index.
    lookup_keys_.push_back(key);
    request_keys_.push_back(key);
    // A tile loaded for the first time is read from the stores and asked
    // for online only when they lack it; a replacement of an expired grid
    // is asked for online again (until its grid has the answer).
    request_flags_.push_back(AsksOnline(resource));
    level_flags_.push_back(LevelFlagOf(key));
    resources_.emplace_back(resource);
    HoldGrid(resource);
  }
  KeepSource(resource);
}

// Prefers the clock published through the channel; the framework's own is used when there is no
// channel or nothing was published yet.
uint64_t TileLoadTask::NowMs() const {
  uint64_t now = 0;
  if (channel_ != nullptr && channel_->GetFrameClock(&now)) return now;
  return LoadFrameClock(GetFramework());
}

int64_t TileLoadTask::WallSeconds() const { return wall_clock_ ? wall_clock_() : TrafficWallSeconds(); }

// The limit itself already counts as stale: a task aged kLoadTaskStaleMs - 1 runs, one aged
// kLoadTaskStaleMs does not.
bool TileLoadTask::IsValid() const {
  const uint64_t now = NowMs();
  if (now - create_time_ < kLoadTaskStaleMs) return true;
  MACO_LOAD_LOGI(kLoadLogTagTask,
                 "[this=%p]Not RunTask  m_szKeyName: %s, uRunTime: %" PRIu64 ", m_createTime: %" PRIu64 " \n",
                 static_cast<const void*>(this), key_name_.c_str(), now, create_time_);
  return false;
}

void TileLoadTask::RunTask() {
  // Returning here or at the level check leaves the resources listed, so that the destructor gives
  // them back and their tiles can be requested by a newer task.
  if (!IsValid()) {
    MACO_LOAD_LOGI(kLoadLogTagTask, "[this=%p]Not RunTask m_szKeyName: %s, GetUserData: %p ", static_cast<void*>(this),
                   key_name_.c_str(), GetUserData());
    return;
  }
  // The view's zoom now, as its source publishes it for the pool; the
  // engine states belong to the logic thread and are not read here. A task
  // without a channel keeps the zoom it was made at.
  float zoom = load_state_.zoom;
  if (channel_ != nullptr && !channel_->GetZoom(&zoom)) zoom = load_state_.zoom;
  // The zoom's fraction is cut before the level is looked up, so moving from 15.2 to 15.9 does not
  // cancel the task.
  const int32_t level = maco::GetDataLevel(static_cast<uint32_t>(data_source_type_), LoadTaskZoomLevelOf(zoom));
  if (level != data_level_) {
    MACO_LOAD_LOGI(kLoadLogTagTask, "[this=%p]Not RunTask m_name: %s,m_dataLevel: %d, dataLevel: %d",
                   static_cast<void*>(this), key_name_.c_str(), data_level_, level);
    return;
  }
  // The provider's loader comes first, the source's is the fallback. Without a loader or a cache
  // for this type the version is 0.
  TileLoader* loader = GetProvider() != nullptr ? GetProvider()->GetLoader() : nullptr;
  if (loader == nullptr && source_ != nullptr) loader = source_->GetLoader();
  HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(data_source_type_) : nullptr;
  // Read before the load, so the grids are stamped with the version from before it even if the
  // cache moves on meanwhile.
  cache_version_ = cache != nullptr ? cache->GetVersion() : 0;
  {
    // The braces end the monitor's life with the load and keep the log and the clean-up out of it.
    DurationMonitor monitor(kLoadTileCodePoint, kLoadTileMonitorLine, key_name_.c_str());
    LoadTileData();
  }
  MACO_LOAD_LOGI(kLoadLogTagTask, "[this=%p]RunTask m_name: %s, m_dataLevel: %d, dataLevel: %d, count: %u",
                 static_cast<void*>(this), key_name_.c_str(), data_level_, level,
                 static_cast<uint32_t>(lookup_keys_.size()));
  // Only the references are dropped. The states were settled while answering, and a resource left
  // in the list would be reset by the destructor although its expansion may be under way.
  resources_.clear();
  lookup_keys_.clear();
  grids_.clear();
}

// Passes the global batch version on to the source's attributes and returns it; without data
// access the version is 0.
uint32_t TileLoadTask::RaiseGlobalVersion(int32_t data_type) {
  DataAccessMgr* access = GetDataAccessMgr(GetFramework());
  const uint32_t version =
      access != nullptr ? access->GetGlobalBatchVersion(static_cast<uint32_t>(data_type), 0, 0) : 0u;
  if (TileSourceAttr* attributes = source_ != nullptr ? source_->GetSourceAttr() : nullptr) {
    attributes->RaiseDataVersion(data_type, version);
  }
  return version;
}

// Describes the view as it was when the task was made, not as the channel has it now; RunTask has
// checked that both give the same data level.
LocalDataParameter TileLoadTask::MakeParameter(int32_t data_type) const {
  LocalDataParameter parameter;
  parameter.dataType = data_type;
  parameter.geoType = load_state_.geometry_type;
  parameter.zoom = static_cast<int32_t>(LoadTaskZoomLevelOf(load_state_.zoom));
  parameter.value1 = load_state_.map_mode;
  parameter.value2 = load_state_.map_time;
  parameter.language = language_;
  return parameter;
}

// The global version is raised even when there are no keys to load.
void TileLoadTask::LoadTileData() {
  const uint32_t version = RaiseGlobalVersion(data_source_type_);
  MACO_LOAD_LOGI(kLoadLogTagLoadData, "[this=%p]global batch version(%d, %d)", static_cast<void*>(this),
                 data_source_type_, static_cast<int32_t>(version));
  if (lookup_keys_.empty()) return;
  LocalDataParameter parameter = MakeParameter(data_source_type_);
  LoadKeysAnsweringEach(parameter, [this](int32_t index, CZvCommonGridData* record) { OnTileData(index, record); });
}

// Calls answer exactly once for each key, with null for those the provider passed over. With three
// keys and reports for 0, 2 and 2 again, the calls are 0, 2 and then 1 with null. The listener
// holds references to locals, so this relies on the provider making its calls before
// LoadDataByListener returns.
void TileLoadTask::LoadKeysAnsweringEach(LocalDataParameter& parameter,
                                         const std::function<void(int32_t, CZvCommonGridData*)>& answer) {
  const size_t count = lookup_keys_.size();
  std::vector<bool> reported(count, false);
  auto provider = vitrel::MakeSmart<LocalDataProvider>(data_source_type_, nullptr, GetFramework());
  provider->LoadDataByListener(parameter, request_keys_, request_flags_, level_flags_,
                               [&answer, &reported](int32_t index, CZvCommonGridData* record) {
                                 if (index < 0 || static_cast<size_t>(index) >= reported.size()) return;
                                 if (reported[index]) return;
                                 reported[index] = true;
                                 answer(index, record);
                               });
  for (size_t i = 0; i < count; ++i) {
    if (!reported[i]) answer(static_cast<int32_t>(i), nullptr);
  }
}

// Sets the 3D flag for the two Spr types and otherwise leaves it alone, whereas OnRoadData also
// clears it.
void TileLoadTask::OnTileData(int32_t index, CZvCommonGridData* record) {
  if (index < 0 || static_cast<size_t>(index) >= lookup_keys_.size()) return;
  CZvCommonGridResource* resource = FindResource(resources_, lookup_keys_[index]);
  if (resource == nullptr) return;
  if (record != nullptr &&
      (record->GetDataType() == kLoadDataTypeRoadSpr || record->GetDataType() == kLoadDataTypeStandardSpr)) {
    resource->Set3DRoad(true);
  }
  SetStateAndCreateTask(record, resource);
}

// Files a record in the resource's grid and chooses the resource's next state: no data, entrusted
// to an expansion task, or back to be requested. The grid comes from the references taken when the
// resource was added, not from the resource itself.
void TileLoadTask::SetStateAndCreateTask(CZvCommonGridData* record, CZvCommonGridResource* resource) {
  if (resource == nullptr) return;
  CZvCommonGrid* grid = HeldGrid(resource);
  if (grid == nullptr) return;
  grid->SetCacheVersion(cache_version_);
  const bool replacement = replacements_.count(resource) != 0;
  // A traffic record is filed on the engine's clock before the grid checks
  // its age: from here on its age and the grid's stamp are engine seconds.
  const int64_t engine_now_s = static_cast<int64_t>(NowMs() / kLoadMillisPerSecond);
  auto* traffic = dynamic_cast<TMCGridData*>(record);
  if (traffic != nullptr) traffic->StampReceipt(engine_now_s, WallSeconds());
  // Called for a null record too, so that the grid learns of the missing answer. In that case no
  // state is set below; only the versions, the hash and the attribute are zeroed.
  const bool accepted = grid->AcceptData(record, resource, replacement);
  if (record == nullptr) {
    resource->SetDataVersion(0);
    grid->SetDataVersion(0);
    grid->SetContentHash(0);
    grid->SetAttributeA(0);
    return;
  }
  grid->SetDataVersion(record->GetVersion());
  resource->SetDataVersion(record->GetVersion());
  grid->SetContentHash(static_cast<int32_t>(record->GetContentHash()));
  grid->SetAttributeA(record->GetAttribute());
  grid->SetVersionExempt(record->IsVersionExempt());
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  DecodeGridKey(record->GetGuid(), level, x, y);
  MACO_LOAD_LOGI(kLoadLogTagLoadData, "[this=%p](%d-%d-%d), %p, %d, type(%d), %d, %d", static_cast<void*>(this), x, y,
                 level, static_cast<void*>(record), accepted ? 1 : 0, resource->GetDataType(),
                 record->HasNoData() ? 1 : 0, record->GetVersion());
  // A refused record that still needs online data marks the resource as consumed; otherwise the
  // state stays as AcceptData left it.
  if (!accepted) {
    if (record->NeedsOnlineData()) resource->SetState(vitrel::kTileConsumed);
    return;
  }
  if (record->HasNoData()) {
    resource->SetState(vitrel::kTileNoData);
    // An empty tile is stamped with the time of this load, not with a time from the record: 4500
    // ms on the engine's clock gives 4.
    grid->SetDataTime(static_cast<int32_t>(engine_now_s));
    MACO_LOAD_LOGI(kLoadLogTagTask, "[this=%p]RESOURCE_STATE_NOFILE m_szKeyName: %s ", static_cast<void*>(this),
                   key_name_.c_str());
    return;
  }
  // Must come before SetResource below, which accepts a resource in this state only. From here on
  // each failing path has to lead out of the state again, or the tile would wait for an expansion
  // that never comes.
  resource->SetState(vitrel::kTileExpansionEntrusted);
  if (traffic != nullptr) {
    // The traffic grid's stamp is the record's receipt on the engine's
    // clock; a receipt at or before the clock's start still reads as set
    // (and old), never as no stamp.
    const int64_t received = traffic->GetReceiptStamp();
    grid->SetDataTime(static_cast<int32_t>(std::max<int64_t>(received, CZvCommonGrid::kStaleDataTime)));
  } else {
    grid->SetDataTime(record->GetDataTime());
  }
  vitrel::Framework* framework = GetFramework();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  if (proxy == nullptr) {
    MACO_LOAD_LOGE(kLoadLogTagTask, "[this=%p]NULL == proxy_ptr.get()", static_cast<void*>(this));
    // Nobody will expand the tile: its grid asks again.
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  // The resource's own source is preferred to the one the task kept from its first resources.
  TileSource* source = resource->GetSource() != nullptr ? resource->GetSource() : source_.Get();
  vitrel::SmartPtr<zrc::AsyncTask> made;
  if (source != nullptr) {
    // AdoptRef takes over the reference that came with the new task instead of adding one.
    made = vitrel::SmartPtr<zrc::AsyncTask>(source->CreateExpandTask(static_cast<uint32_t>(resource->GetDataType())),
                                            vitrel::AdoptRef());
  }
  // When the source makes no task, or one that is not a TileExpandTask, the cast gives null and a
  // plain one is made instead.
  vitrel::SmartPtr<TileExpandTask> task(dynamic_cast<TileExpandTask*>(made.Get()));
  if (task == nullptr) {
    task = vitrel::SmartPtr<TileExpandTask>::Adopt(
        new TileExpandTask(framework, resource->GetDataType(), source != nullptr && source->GetFlag()));
  }
  // Moves the resource on to the held state. The grid is passed along because this runs on a
  // worker.
  task->SetResource(resource, grid);
  // The record has to be in place before the proxy gets the task, which may then start on another
  // thread at once.
  task->SetRecord(record);
  const bool entrusted = zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get());
  // A task the proxy refused goes with its last reference here and sends
  // the resource back to state 0.
  task.Reset();
  // A resource the task claimed is no longer in this state and is left to the task's destructor;
  // this catches one that was never claimed.
  if (!entrusted && resource->GetState() == vitrel::kTileExpansionEntrusted) {
    resource->SetState(vitrel::kTileNeedsData);
  }
  MACO_LOAD_LOGI(kLoadLogTagTask, "[this=%p]TileExpandTask, Entrust=%d m_szKeyName: %s", static_cast<void*>(this),
                 entrusted ? 1 : 0, key_name_.c_str());
}

// ---------------------------------------------------------------------------
// RoadTileLoadTask

RoadTileLoadTask::RoadTileLoadTask(int32_t data_source_type, vitrel::Framework* framework, int8_t geometry_type)
    : TileLoadTask(data_source_type, framework, kTaskTypeRoad, geometry_type) {
  // Both values are read here, on the logic thread, for LoadTileData to use on the worker. Without
  // a state machine they keep their initial values.
  if (vitrel::StateMachine* states = LoadTaskStatesOf(framework)) {
    traffic_version_mark_ = static_cast<uint32_t>(states->GetInt(kIntTrafficVersionMark));
    force_traffic_ = states->GetBool(kBoolForceTrafficRequest);
  }
}

// Returns the traffic resources only; the base destructor runs next and does the same for the road
// resources.
RoadTileLoadTask::~RoadTileLoadTask() {
  ReturnToNeedsData(&traffic_resources_);
  road_data_.clear();
}

// Unlike the base version this takes resources of every data type. Traffic ones go into lists of
// their own, all others into resources_, while lookup_keys_ collects the keys of both, because a
// traffic tile cannot be built without its road record.
void RoadTileLoadTask::AddGridResource(CZvCommonGridResource* resource) {
  if (resource == nullptr) return;
  const uint64_t key = ListKey(resource);
  const uint32_t level_flag = LevelFlagOf(key);
  const bool refresh = IsRefresh(resource);
  const bool online = AsksOnline(resource);
  if (refresh) replacements_.insert(resource);
  HoldGrid(resource);
  if (resource->GetDataType() != kLoadDataTypeTraffic) {
    resources_.emplace_back(resource);
  } else {
    traffic_lookup_keys_.push_back(key);
    traffic_request_keys_.push_back(key);
    // A traffic refresh asks online once: after its answer arrived the
    // grid reads it from the stores (CZvCommonGrid::AsksOnline).
    traffic_request_flags_.push_back(online);
    traffic_resources_.emplace_back(resource);
    traffic_level_flags_.push_back(level_flag);
  }
  // The road tile of every key is read too. Only a replacement road grid
  // asks for its road tile online again: traffic refreshes often, the road
  // tile under it does not change with it.
  const bool road_refresh = online && resource->GetDataType() != kLoadDataTypeTraffic;
  // A road and a traffic resource of the same tile share one entry, so the road record is read
  // once.
  auto found = std::find(lookup_keys_.begin(), lookup_keys_.end(), key);
  if (found != lookup_keys_.end()) {
    const size_t index = static_cast<size_t>(found - lookup_keys_.begin());
    // The flag can be raised but not lowered: if traffic added the key with false and a road
    // refresh follows with true, the entry asks online, and the reverse order gives the same.
    request_flags_[index] = request_flags_[index] || road_refresh;
  } else {
    lookup_keys_.push_back(key);
    request_keys_.push_back(key);
    request_flags_.push_back(road_refresh);
    level_flags_.push_back(level_flag);
  }
  KeepSource(resource);
}

// The road pass must come first, since it fills road_data_, from which OnTrafficData takes the
// road part of each traffic tile.
void RoadTileLoadTask::LoadTileData() {
  const uint32_t road_version = RaiseGlobalVersion(data_source_type_);
  DataAccessMgr* access = GetDataAccessMgr(GetFramework());
  const uint32_t traffic_version =
      access != nullptr ? access->GetGlobalBatchVersion(static_cast<uint32_t>(kLoadDataTypeTraffic), 0, 0) : 0u;
  // Engine states belong to the logic thread: the new mark goes back
  // through the channel.
  if (traffic_version != 0 && traffic_version > traffic_version_mark_ && channel_ != nullptr) {
    // The mark dates from the task's creation: with a mark of 12, version 15 is posted and version
    // 12 is not.
    channel_->PostTrafficVersion(traffic_version);
  }
  LocalDataParameter parameter = MakeParameter(data_source_type_);

  if (!lookup_keys_.empty()) {
    LoadKeysAnsweringEach(parameter, [this](int32_t index, CZvCommonGridData* record) { OnRoadData(index, record); });
  }
  // The road resources are settled and can go. The grids stay until RunTask ends, because the
  // traffic pass still looks up its own there.
  resources_.clear();

  if (!traffic_lookup_keys_.empty()) {
    parameter.dataType = kLoadDataTypeTraffic;
    // Set only after the road pass, so forcing applies to the traffic request alone; zoom,
    // language and the other values carry over.
    parameter.forceRequest = force_traffic_;
    const size_t count = traffic_lookup_keys_.size();
    std::vector<bool> reported(count, false);
    auto provider = vitrel::MakeSmart<LocalDataProvider>(kLoadDataTypeTraffic, nullptr, GetFramework());
    // LoadKeysAnsweringEach works on the road vectors, so its rule of one answer for each key is
    // repeated here for the traffic ones.
    provider->LoadDataByListener(parameter, traffic_request_keys_, traffic_request_flags_, traffic_level_flags_,
                                 [this, &reported](int32_t index, CZvCommonGridData* record) {
                                   if (index < 0 || static_cast<size_t>(index) >= reported.size()) return;
                                   if (reported[index]) return;
                                   reported[index] = true;
                                   OnTrafficData(index, record);
                                 });
    for (size_t i = 0; i < count; ++i) {
      if (!reported[i]) OnTrafficData(static_cast<int32_t>(i), nullptr);
    }
    // Reported only when traffic keys were requested; a task with road resources alone does not
    // use up the forced request.
    if (force_traffic_ && channel_ != nullptr) channel_->PostForceTrafficUsed();
  }
  traffic_resources_.clear();
  road_data_.clear();
  MACO_LOAD_LOGI(kLoadLogTagLoadData, "[this=%p]global road(%d, %u)", static_cast<void*>(this), data_source_type_,
                 road_version);
  MACO_LOAD_LOGI(kLoadLogTagLoadData, "[this=%p]global tmc(%d, %u)", static_cast<void*>(this), kLoadDataTypeTraffic,
                 traffic_version);
}

// One record can serve two resources: the road tile is built from it, and for a traffic tile of
// the same key it is stored until the traffic pass. A null record reaches the road resource as a
// missing answer and leaves no entry in road_data_.
void RoadTileLoadTask::OnRoadData(int32_t index, CZvCommonGridData* record) {
  if (index < 0 || static_cast<size_t>(index) >= lookup_keys_.size()) return;
  const uint64_t key = lookup_keys_[index];
  const bool three_d = record != nullptr && (record->GetDataType() == kLoadDataTypeRoadSpr ||
                                             record->GetDataType() == kLoadDataTypeStandardSpr);
  if (CZvCommonGridResource* road = FindResource(resources_, key)) {
    road->Set3DRoad(three_d);
    SetStateAndCreateTask(record, road);
  }
  CZvCommonGridResource* traffic = FindResource(traffic_resources_, key);
  if (traffic != nullptr && record != nullptr) {
    traffic->Set3DRoad(three_d);
    road_data_.emplace(key, vitrel::SmartPtr<CZvCommonGridData>(record));
  }
}

// Builds a traffic tile only when both its own record and a fitting road record are there;
// otherwise it just sets a state and leaves the grid untouched.
void RoadTileLoadTask::OnTrafficData(int32_t index, CZvCommonGridData* record) {
  if (index < 0 || static_cast<size_t>(index) >= traffic_lookup_keys_.size()) return;
  const uint64_t key = traffic_lookup_keys_[index];
  CZvCommonGridResource* resource = FindResource(traffic_resources_, key);
  if (resource == nullptr) return;
  if (record == nullptr) {
    // No traffic answer yet: the tile counts as requested, not as needing data.
    resource->SetState(vitrel::kTileRequested);
    return;
  }
  auto road = road_data_.find(key);
  // Sends the tile back when its road record is missing, or when the road still needs online data
  // while the traffic does not. If both still need it, the pair goes on to the grid.
  if (road == road_data_.end() || (road->second->NeedsOnlineData() && !record->NeedsOnlineData())) {
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  // Attached before the call below, which may hand the record to a task on another thread.
  record->SetExtraData(road->second->GetData(), road->second->GetDataSize());
  SetStateAndCreateTask(record, resource);
}

}  // namespace maco
