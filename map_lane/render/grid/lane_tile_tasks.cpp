/*
 * Carries lane grid resources from request to expanded in two queued tasks. The load task maps
 * grid keys to tile ids, has the provider fetch a record per tile, and sets each resource's state
 * from its record. A record with data gets an expand task, which runs the parser and asks for a
 * frame. A task that stops early puts its resources back to the request state, so that their grids
 * ask again; resources that found no lane store wait in the provider until one appears.
 */
#include "map_lane/render/grid/lane_tile_tasks.h"

#include <stdio.h>

#include <iterator>

#include "map_base/common/common_scene.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_lane/data/lane_tile_data_cache.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/service/lane_service_adapter.h"
#include "qtk/clock.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/framework/tasks/framework_task.h"

namespace lane {

namespace {

constexpr char kLaneTaskTag[] = "LaneRender Task";
// Task names: "lrhd_Load:%d-%d-%d" in 50 bytes, "lrhd_ExpandTile:..." in 49.
constexpr size_t kLoadNameBytes = 50;
constexpr size_t kExpandNameBytes = 49;
// The task proxy of the view's workers.
constexpr int32_t kTaskProxyKey = 0;

// Holds the process-wide lane tile data cache while a task runs.
class CacheHold {
 public:
  // Create and release are paired by scope, so the early returns in both Run methods need no
  // cleanup; a copy would release an instance it never created.
  CacheHold() { LaneTileDataCache::createInstance(); }
  ~CacheHold() { LaneTileDataCache::releaseInstance(); }
  CacheHold(const CacheHold&) = delete;
  CacheHold& operator=(const CacheHold&) = delete;
};

// The zoom is cut to a whole number: 17.9 counts as 17. Without a user parameter, or below 0, it
// is 0; casting -1 or less to unsigned would be undefined.
int32_t CurrentDataLevel(vitrel::Framework* framework, int32_t dataType) {
  CoreUserParameter* user = maco::GetCoreUserParameter(framework);
  const float zoom = user != nullptr ? user->GetCameraZoom() : 0.0f;
  return maco::GetDataLevelRange(static_cast<uint32_t>(dataType), static_cast<uint32_t>(zoom > 0.0f ? zoom : 0.0f));
}

bool IsAbsentStatus(int32_t status) {
  return status == veld::lnds::kLndsStatusAbsent4 || status == veld::lnds::kLndsStatusNoData;
}

// A task can outlast the view it was queued for, so both Run methods ask this before they take the
// cache or touch a grid.
bool OwnerAttached(uint32_t ownerId) {
  if (LaneAttachedScenes::contains(ownerId)) return true;
  LANE_RENDER_LOG(kLaneTaskTag, "detached %u", ownerId);
  return false;
}

}  // namespace

bool IsLaneDataType(int32_t dataType) {
  for (uint32_t type : kLaneDataTypes) {
    if (static_cast<int32_t>(type) == dataType) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// CZvLaneRenderLocalDataProvider

uint32_t LaneTileIdOfKey(uint64_t key) {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  qtk::DecodeGridKey(key, level, x, y);
  // Keys that decode to the same level, x and y share one id, which is why loadTileData groups
  // keys by tile.
  return mortonTileId(x, y, level);
}

CZvLaneRenderGridData::CZvLaneRenderGridData(int32_t dataType, uint32_t tileId, const LaneTileData& tile, bool empty)
    : CZvCommonGridData(dataType), m_tileId(tileId), m_tile(tile) {
  // The bytes are just the tile id, lowest first: 0x01020304 becomes 04 03 02 01. Empty records
  // carry them too, so emptiness has to be read from the no-data flag.
  const uint8_t bytes[4] = {static_cast<uint8_t>(tileId), static_cast<uint8_t>(tileId >> 8),
                            static_cast<uint8_t>(tileId >> 16), static_cast<uint8_t>(tileId >> 24)};
  SetData(bytes, static_cast<int32_t>(sizeof(bytes)));
  SetNoData(empty);
}

CZvLaneRenderGridData::~CZvLaneRenderGridData() = default;

CZvLaneRenderLocalDataProvider::CZvLaneRenderLocalDataProvider(int32_t dataType, vitrel::Framework* framework)
    : maco::LocalDataProvider(dataType, nullptr, framework), m_clock(&qtk::MonotonicMicros) {}

CZvLaneRenderLocalDataProvider::~CZvLaneRenderLocalDataProvider() = default;

// Files one shared record under each grid key of the tile's group. A non-null awaitGeneration
// marks it as waiting for a lane store, with the generation that ParkUntilStore compares later.
void CZvLaneRenderLocalDataProvider::BuildRecord(uint32_t tileId, bool empty, const LaneTileData& tile,
                                                 const std::map<uint32_t, std::vector<int64_t>>& groups, Records* out,
                                                 const uint32_t* awaitGeneration) const {
  auto group = groups.find(tileId);
  if (group == groups.end()) return;
  auto lane = vitrel::MakeSmart<CZvLaneRenderGridData>(GetDataType(), tileId, tile, empty);
  if (awaitGeneration != nullptr) lane->MarkAwaitsStore(*awaitGeneration);
  vitrel::SmartPtr<CZvCommonGridData> record(lane.Get());
  for (int64_t key : group->second) out->emplace(key, record);
}

// loaded is set for tiles the server lacks too; failed tells them apart. A later note for the same
// tile renews its time and so puts off its removal by Expire.
void CZvLaneRenderLocalDataProvider::NoteTile(uint32_t tileId, int64_t now, bool failed) {
  qtk::AutoLock lock(m_statesLock);
  TileState& state = m_tileStates[tileId];
  state.micros = now;
  state.loaded = 1;
  state.failed = failed ? 1 : 0;
}

// The entry is copied out under the lock, because Expire may erase it right afterwards; a null
// state just tests whether the tile is known.
bool CZvLaneRenderLocalDataProvider::GetTileState(uint32_t tileId, TileState* state) {
  qtk::AutoLock lock(m_statesLock);
  auto found = m_tileStates.find(tileId);
  if (found == m_tileStates.end()) return false;
  if (state != nullptr) *state = found->second;
  return true;
}

// True does not promise a record per key: tiles whose request brought nothing are left out, and
// the caller has to send those keys back to the request state. False means no output map or no
// lane data service.
bool CZvLaneRenderLocalDataProvider::loadTileData(const std::set<int64_t>& keys, Records* out, bool flag) {
  (void)flag;
  if (out == nullptr) return false;
  const vitrel::SmartPtr<CZvLaneFrameworkService> laneService = GetFrameworkLaneService(GetFramework());
  ILaneDataService* service = laneService ? laneService->GetDataService() : nullptr;
  if (service == nullptr) return false;
  LaneTileDataLoader loader(service);
  const int64_t now = m_clock();
  // Taken before the store is asked: a store that appears during the load
  // wakes the resources this load leaves waiting.
  const uint32_t generation = GetStoreGeneration();
  // If keys A and B decode to tile 7 and C to tile 9, two tiles are looked up and three entries
  // can be filled.
  std::map<uint32_t, std::vector<int64_t>> groups;
  std::set<uint32_t> tileIds;
  for (int64_t key : keys) {
    const uint32_t tileId = LaneTileIdOfKey(static_cast<uint64_t>(key));
    groups[tileId].push_back(key);
    tileIds.insert(tileId);
  }
  std::vector<uint32_t> missing;
  for (uint32_t tileId : tileIds) {
    // The loader cache and the stored tiles only: the store is asked once
    // per missing tile below.
    LaneTileData tile = loader.cache().getTileData(tileId);
    if (!tile.empty()) {
      LANE_RENDER_LOG(kLaneTaskTag, "existed tileID : %u", tileId);
      // A tile kept with status 4 or 6 stands for one the server lacks.
      BuildRecord(tileId, IsAbsentStatus(tile.status()), tile, groups, out);
    } else {
      missing.push_back(tileId);
    }
  }
  if (missing.empty()) return true;
  if (service->getLndsDBManager(std::set<uint32_t>(missing.begin(), missing.end()), false) == nullptr) {
    // No lane store to ask yet: empty records that wait for one, so that
    // the grids do not ask again every frame.
    LANE_RENDER_LOG(kLaneTaskTag, "no lane store, %d tiles wait", static_cast<int32_t>(missing.size()));
    for (uint32_t tileId : missing) BuildRecord(tileId, true, LaneTileData(), groups, out, &generation);
    return true;
  }
  // One request per missing tile, so that one tile does not hold up the
  // others' records.
  for (uint32_t tileId : missing) {
    // Present with data gives a full record. The two absent statuses give an empty record and a
    // note marked failed. Present with an empty tile gives no record, so the load task returns its
    // resources to the request state.
    const LndsReadStatus status = loader.getTileDatas({tileId}, false);
    LANE_RENDER_LOG(kLaneTaskTag, "buildGridData : %u, status %d", tileId, status);
    const bool answered = status == veld::lnds::kLndsStatusPresent || status == veld::lnds::kLndsStatusAbsent4 ||
                          status == veld::lnds::kLndsStatusNoData;
    LaneTileData tile = loader.cache().getTileData(tileId);
    if (answered) {
      if (status == veld::lnds::kLndsStatusPresent && !tile.empty()) {
        BuildRecord(tileId, false, tile, groups, out);
        continue;
      }
      // The server has no such tile: an empty record, so that its grid stops
      // asking.
      if (status != veld::lnds::kLndsStatusPresent) BuildRecord(tileId, true, LaneTileData(), groups, out);
      LANE_RENDER_LOG(kLaneTaskTag, "curTileID : %u, status : %d", tileId, status);
      NoteTile(tileId, now, status != veld::lnds::kLndsStatusPresent);
      continue;
    }
    // The request was not answered, but the cache may hold the tile by now. Otherwise the tile
    // gets neither record nor note and is asked for again.
    if (!tile.empty()) {
      LANE_RENDER_LOG(kLaneTaskTag, "curTileID : %u", tileId);
      BuildRecord(tileId, false, tile, groups, out);
      NoteTile(tileId, now, false);
    }
  }
  return true;
}

void CZvLaneRenderLocalDataProvider::Expire(int64_t nowMicros) {
  auto expire = [nowMicros](qtk::Mutex& lock, std::unordered_map<uint32_t, TileState>& table) {
    qtk::AutoLock guard(lock);
    for (auto it = table.begin(); it != table.end();) {
      // The comparison is strict: with a stamp of 1000 and a lifetime of 500, an entry is kept at
      // 1500 and goes at 1501.
      it = it->second.micros + kLaneTileStateLifetimeMicros < nowMicros ? table.erase(it) : std::next(it);
    }
  };
  expire(m_statesLock, m_tileStates);
  expire(m_otherStatesLock, m_otherTileStates);
  qtk::AutoLock guard(m_parkedLock);
  // A waiting resource only this list holds belongs to no grid any more.
  for (auto it = m_parked.begin(); it != m_parked.end();) {
    it = (*it)->GetRefCount() == vitrel::kRefCountBias ? m_parked.erase(it) : std::next(it);
  }
}

void CZvLaneRenderLocalDataProvider::ParkUntilStore(CZvCommonGridResource* resource, uint32_t generation) {
  if (resource == nullptr) return;
  {
    qtk::AutoLock lock(m_parkedLock);
    // LaneStoreAppeared raises the generation and empties the list under this same lock, so a
    // store that came earlier is noticed here and a later one finds the resource parked. If the
    // load began at generation 3 and a store has made it 4, parking would mean waiting for yet
    // another store, so the resource asks again at once.
    if (generation == GetStoreGeneration()) {
      m_parked.emplace_back(resource);
      return;
    }
  }
  if (resource->GetState() == kLaneResourceNoFile) resource->SetState(kLaneResourceRequest);
}

void CZvLaneRenderLocalDataProvider::LaneStoreAppeared() {
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> parked;
  {
    qtk::AutoLock lock(m_parkedLock);
    m_storeGeneration.fetch_add(1, std::memory_order_acq_rel);
    // Swapped out so that the state changes below run without the lock.
    parked.swap(m_parked);
  }
  LANE_RENDER_LOG(kLaneTaskTag, "lane store appeared, %d tiles ask again", static_cast<int32_t>(parked.size()));
  if (parked.empty()) return;
  for (const vitrel::SmartPtr<CZvCommonGridResource>& resource : parked) {
    if (resource->GetState() == kLaneResourceNoFile) resource->SetState(kLaneResourceRequest);
  }
  // The grids ask on the next frame.
  CoreFrameRequests::RequireRender(GetFramework(), kLaneExpandRenderReason);
}

size_t CZvLaneRenderLocalDataProvider::ParkedCount() {
  qtk::AutoLock lock(m_parkedLock);
  return m_parked.size();
}

// ---------------------------------------------------------------------------
// CZvLoadLaneRenderTileTask

CZvLoadLaneRenderTileTask::CZvLoadLaneRenderTileTask(vitrel::Framework* framework, int32_t dataType, uint32_t ownerId,
                                                     MillisClock clock)
    : maco::TileLoadTaskBase(framework, dataType, kLaneLoadTaskCategory, kLaneTaskPriority, 0),
      m_ownerId(ownerId),
      m_clock(clock ? std::move(clock) : MillisClock(&qtk::WallClockMillis)),
      m_createTime(m_clock()),
      m_dataLevel(CurrentDataLevel(framework, dataType)) {
  // Run compares the creation time and data level fixed here with the current ones. m_createTime
  // is read through m_clock, which therefore has to be declared before it in the class.
  SetKind(kLaneLoadTaskKind);
  SetOwnerGuid(dataType);
  // Room for the longest name: 10 characters of prefix, three numbers of up to 11, two dashes and
  // the terminator make 46.
  char name[kLoadNameBytes];
  snprintf(name, sizeof(name), "lrhd_Load:%d-%d-%d", dataType, kLaneTaskPriority, m_dataLevel);
  SetName(name);
}

// Covers a task dropped before it ran, whose resources would otherwise keep the state they were
// added in. Once Run has taken the items there is nothing left to reset.
CZvLoadLaneRenderTileTask::~CZvLoadLaneRenderTileTask() {
  GiveBackAll();
  m_provider = nullptr;
}

void CZvLoadLaneRenderTileTask::SetProvider(maco::LocalDataProvider* provider) {
  maco::TileLoadTaskBase::SetProvider(provider);
  if (auto* lane = dynamic_cast<CZvLaneRenderLocalDataProvider*>(provider)) SetDataProvider(lane);
}

void CZvLoadLaneRenderTileTask::AddItem(vitrel::GraphicsResource* resource) {
  auto* common = dynamic_cast<CZvCommonGridResource*>(resource);
  if (common == nullptr) return;
  qtk::AutoLock lock(m_itemsLock);
  m_lrGroup.emplace_back(common);
  LANE_RENDER_LOG(kLaneTaskTag, "task->AddItem=%llu", static_cast<unsigned long long>(common->GetFullKey()));
}

size_t CZvLoadLaneRenderTileTask::ItemCount() const {
  qtk::AutoLock lock(m_itemsLock);
  return m_lrGroup.size();
}

// Swapping under the lock hands each resource to one caller. An item added after Run has taken the
// list stays until the destructor gives it back.
std::vector<vitrel::SmartPtr<CZvCommonGridResource>> CZvLoadLaneRenderTileTask::TakeItems() {
  qtk::AutoLock lock(m_itemsLock);
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> items;
  items.swap(m_lrGroup);
  return items;
}

void CZvLoadLaneRenderTileTask::GiveBackAll() {
  for (vitrel::SmartPtr<CZvCommonGridResource>& resource : TakeItems()) resource->SetState(kLaneResourceRequest);
}

bool CZvLoadLaneRenderTileTask::IsValid() const {
  const int64_t now = m_clock();
  // The age limit is strict: created at 10000 with a limit of 5000, a task would be valid at 14999
  // and no longer at 15000.
  const bool valid = IsLaneDataType(GetDataType()) && now - m_createTime < kLaneLoadTaskLifetimeMs;
  LANE_RENDER_LOG(kLaneTaskTag, "curTime:%lld, m_createTime:%lld, IsValid():%d", static_cast<long long>(now),
                  static_cast<long long>(m_createTime), valid ? 1 : 0);
  return valid;
}

void CZvLoadLaneRenderTileTask::Run() {
  // Every way out before the records are handed over gives the resources
  // back to the request path, so that their grids ask again.
  if (!IsValid()) {
    LANE_RENDER_LOG(kLaneTaskTag, "error IsValid():%d, pFrameWork:%p", 0, static_cast<void*>(GetFramework()));
    GiveBackAll();
    return;
  }
  if (!OwnerAttached(m_ownerId)) {
    GiveBackAll();
    return;
  }
  CacheHold cache;
  const int32_t level = CurrentDataLevel(GetFramework(), GetDataType());
  // The zoom can change while the task waits in its queue; resources asked for at the former data
  // level are returned instead of loaded.
  if (level != m_dataLevel) {
    LANE_RENDER_LOG(kLaneTaskTag, "error m_styleLevel:%d, nStyleLevel:%d", m_dataLevel, level);
    GiveBackAll();
    return;
  }
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> items = TakeItems();
  LANE_RENDER_LOG(kLaneTaskTag, " m_lrGroup.Size():%d", static_cast<int32_t>(items.size()));
  if (m_provider) m_provider->Expire(qtk::MonotonicMicros());
  if (items.empty()) return;

  std::set<int64_t> keys;
  for (const vitrel::SmartPtr<CZvCommonGridResource>& resource : items) {
    keys.insert(static_cast<int64_t>(resource->GetFullKey()));
  }
  CZvLaneRenderLocalDataProvider::Records records;
  // The result is not needed: a failed load leaves records empty, and the lookup below then sends
  // each resource back.
  if (m_provider) m_provider->loadTileData(keys, &records, false);
  for (const vitrel::SmartPtr<CZvCommonGridResource>& resource : items) {
    const int64_t key = static_cast<int64_t>(resource->GetFullKey());
    auto found = records.find(key);
    if (found == records.end() || !found->second) {
      resource->SetState(kLaneResourceRequest);
      continue;
    }
    CZvCommonGrid* grid = resource->GetGrid();
    LANE_RENDER_LOG(kLaneTaskTag, " SetDisplayLevel findKey:%lld parent->GetGuid():%lld, res GetState:%d",
                    static_cast<long long>(static_cast<uint64_t>(key) & qtk::kGridKeyStyleFreeMask),
                    static_cast<long long>(grid != nullptr ? grid->GetGuid() : 0), resource->GetState());
    SetStateAndCreateTask(found->second.Get(), resource.Get());
    auto* lane = dynamic_cast<CZvLaneRenderGridData*>(found->second.Get());
    // Has to follow SetStateAndCreateTask, which gives a resource with an empty record the no-file
    // state. The state is tested because a resource refused by its grid is already back in the
    // request state and needs no parking.
    if (m_provider && lane != nullptr && lane->AwaitsStore() && resource->GetState() == kLaneResourceNoFile) {
      m_provider->ParkUntilStore(resource.Get(), lane->GetStoreGeneration());
    }
  }
}

// Picks the resource's next state: request when there is no record, no accepting grid or no worker
// proxy; no-file for an empty record; otherwise loaded and, once the expand task has attached it,
// expanding.
void CZvLoadLaneRenderTileTask::SetStateAndCreateTask(CZvCommonGridData* record, CZvCommonGridResource* resource) {
  if (resource == nullptr) return;
  LANE_RENDER_LOG(kLaneTaskTag, "tileData=%p", static_cast<void*>(record));
  CZvCommonGrid* grid = resource->GetGrid();
  if (record == nullptr) {
    resource->SetDataVersion(0);
    if (grid != nullptr) {
      grid->SetDataVersion(0);
      grid->SetCacheVersion(0);
    }
    resource->SetState(kLaneResourceRequest);
    return;
  }
  resource->SetDataVersion(record->GetVersion());
  if (grid != nullptr) grid->SetDataVersion(record->GetVersion());
  if (grid == nullptr || !grid->AcceptData(record, resource, false)) {
    // A resource nobody takes data for is asked for again.
    resource->SetState(kLaneResourceRequest);
    return;
  }
  // Unlike the request state, the no-file state keeps the grid from asking every frame.
  if (record->GetDataSize() <= 0 || record->HasNoData()) {
    LANE_RENDER_LOG(kLaneTaskTag, "GetIsDataEmpty:true(错误，未找到文件)");
    resource->SetState(kLaneResourceNoFile);
    return;
  }
  resource->SetState(kLaneResourceLoaded);
  vitrel::Framework* framework = GetFramework();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(kTaskProxyKey) : nullptr;
  LANE_RENDER_LOG(kLaneTaskTag, "state loaded:gridKey=%llu, GetGuid:%llu, proxy_ptr.get():%p",
                  static_cast<unsigned long long>(resource->GetFullKey()),
                  static_cast<unsigned long long>(grid->GetGuid()), static_cast<void*>(proxy.Get()));
  if (!proxy) {
    // Nobody would expand it: back to the request path.
    resource->SetState(kLaneResourceRequest);
    return;
  }
  auto task = vitrel::MakeSmart<CZvExpandLRTileTask>(framework, grid->GetDataType(), m_ownerId);
  task->AttachResource(resource);
  task->AttachGridData(record);
  // A refused task gives the resource back when it goes.
  proxy->AddTask(task.Get());
}

// ---------------------------------------------------------------------------
// CZvExpandLRTileTask

CZvExpandLRTileTask::CZvExpandLRTileTask(vitrel::Framework* framework, int32_t dataType, uint32_t ownerId)
    : maco::TileLoadTaskBase(framework, dataType, kLaneExpandTaskCategory, kLaneTaskPriority, 0), m_ownerId(ownerId) {
  SetKind(kLaneExpandTaskKind);
}

CZvExpandLRTileTask::~CZvExpandLRTileTask() {
  // A resource still attached means that Run left early or never ran, so it is asked for again.
  // Run clears the pointer at its end, which keeps a finished resource from being reset here.
  if (m_resource) m_resource->SetState(kLaneResourceRequest);
  m_record = nullptr;
  m_resource = nullptr;
}

// Takes a resource in the loaded state and moves it to expanding, so a later attach of the same
// one is refused. After false the task holds no resource and Run has nothing to expand.
bool CZvExpandLRTileTask::AttachResource(CZvCommonGridResource* resource) {
  if (resource == nullptr || resource->GetState() != kLaneResourceLoaded) return false;
  resource->SetState(kLaneResourceExpanding);
  m_resource = resource;
  char name[kExpandNameBytes];
  snprintf(name, sizeof(name), "lrhd_ExpandTile:%d-%d-%llx-%x", GetDataType(), kLaneTaskPriority,
           static_cast<unsigned long long>(resource->GetFullKey()), static_cast<unsigned>(resource->GetKeyHash()));
  SetName(name);
  CZvCommonGrid* grid = resource->GetGrid();
  SetOwnerGuid(static_cast<int64_t>(grid != nullptr ? grid->GetGuid() : 0));
  return true;
}

void CZvExpandLRTileTask::Run() {
  if (!IsLaneDataType(GetDataType())) {
    LANE_RENDER_LOG(kLaneTaskTag, "error IsValid=%d", GetDataType());
    return;
  }
  if (!OwnerAttached(m_ownerId)) return;
  CacheHold cache;
  if (!m_resource) return;
  CZvCommonGrid* grid = m_resource->GetGrid();
  maco::TileSource* source = grid != nullptr ? grid->GetSource() : nullptr;
  // A missing grid leads to a null source and a null parser, so the return below also protects the
  // uses of grid after it.
  vitrel::SmartPtr<vitrel::Parser> parser =
      source != nullptr ? source->CreateParser(static_cast<uint32_t>(GetDataType())) : nullptr;
  if (!parser) {
    LANE_RENDER_LOG(kLaneTaskTag, "error baseParser=%p", static_cast<void*>(parser.Get()));
    return;
  }
  vitrel::ParserParameter param;
  param.framework = GetFramework();
  param.resource = m_resource.Get();
  param.data = m_record.Get();
  const unsigned long long key = static_cast<unsigned long long>(m_resource->GetFullKey());
  const unsigned long long guid = static_cast<unsigned long long>(grid->GetGuid());
  LANE_RENDER_LOG(kLaneTaskTag, "start expanded:gridKey=%llu, GetGuid():%llu", key, guid);
  void* result = parser->Parse(&param);
  LANE_RENDER_LOG(kLaneTaskTag, "state expanded:gridKey=%llu, GetGuid():%llu", key, guid);
  if (result != nullptr) {
    m_resource->SetState(kLaneResourceExpanded);
  } else {
    LANE_RENDER_LOG(kLaneTaskTag, "expand fail:gridKey=%llu, GetGuid():%llu", key, guid);
    m_resource->SetState(kLaneResourceRequest);
  }
  // The parser goes first, since it was given raw pointers to the record and the resource.
  // Clearing m_resource tells the destructor that the state is settled; left in place, an expanded
  // tile would fall back to the request state.
  parser = nullptr;
  m_record = nullptr;
  m_resource = nullptr;
  // The map's state tables take no lock and belong to the logic thread, so
  // the worker does not mark the map changed there: it asks for a frame, and
  // the grid hands the expanded tile over on the logic thread.
  vitrel::Framework* framework = GetFramework();
  CoreFrameRequests::RequireRender(framework, kLaneExpandRenderReason);
}

}  // namespace lane
