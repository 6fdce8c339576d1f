/*
 * Holds the expanded batches of a standard map tile and steers the tile from cached data to GPU
 * buffers. During an update a requested tile takes its record from the cache, copies the version
 * data and hands the record to an expansion task on the worker pool. The task fills the batch
 * lists; FinishExpansion then stages their vertices and indexes in one batch set, and Create
 * uploads that set. The state of the resource links these steps, so its changes must keep their
 * order. The grid also decides when its data is outdated and when it may be evicted.
 */
#include "map_base/areas/standard/standard_grid.h"

#include <math.h>

#include "map_base/areas/standard/standard_hooks.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/math/math.h"
#include "render/system/gpu_buffer.h"

namespace {

constexpr char kLogTagTask[] = "task";
constexpr char kLogTagBmd[] = "bmd";

// Gives null without a framework and also when the registered services are of another type, so
// callers have to check the result.
CoreUserParameter* CoreParameterOf(const vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  return dynamic_cast<CoreUserParameter*>(maco::GetCullServices(framework));
}

}  // namespace

// --- StandardGridResource ---

StandardGridResource::StandardGridResource(Clock clock) : CZvCommonGridResource(clock) {}

StandardGridResource::~StandardGridResource() = default;

// Takes ownership in any case: a batch with a bad list number is destroyed on return. Success
// clears the empty mark, on which GetCounts, FinishExpansion and Create depend.
bool StandardGridResource::AddBatch(int32_t list, std::unique_ptr<maco::LayoutRuleBase> batch) {
  if (batch == nullptr || list < 0 || list >= maco::kStandardBatchLists) return false;
  lists_[list].push_back(std::move(batch));
  SetEmpty(false);
  return true;
}

size_t StandardGridResource::GetBatchCount(int32_t list) const {
  if (list < 0 || list >= maco::kStandardBatchLists) return 0;
  return lists_[list].size();
}

maco::LayoutRuleBase* StandardGridResource::GetBatch(int32_t list, size_t index) const {
  if (list < 0 || list >= maco::kStandardBatchLists || index >= lists_[list].size()) return nullptr;
  return lists_[list][index].get();
}

// The results are set to zero before the empty check, so callers never read stale sizes.
void StandardGridResource::GetCounts(int32_t& vertex_bytes, int32_t& index_bytes) const {
  vertex_bytes = 0;
  index_bytes = 0;
  if (IsEmpty()) return;
  for (const auto& list : lists_) {
    for (const auto& batch : list) batch->AddSizes(vertex_bytes, index_bytes);
  }
}

// Drops the staged buffers but keeps the batches in the lists.
bool StandardGridResource::ReleaseBatchSet() {
  batch_set_.reset();
  return true;
}

// The order matters: the sizes of all batches are summed first, because the staging buffers are
// laid out for the total, and only then are the batches merged into them. The result is 1 even
// when there is nothing to stage.
int32_t StandardGridResource::FinishExpansion(maco::ExpansionParameter* parameter) {
  if (IsEmpty() || parameter == nullptr) return 1;
  int32_t vertex_bytes = 0;
  int32_t index_bytes = 0;
  GetCounts(vertex_bytes, index_bytes);
  if (vertex_bytes <= 0) return 1;
  batch_set_ = std::make_unique<maco::RenderBatchSet>(parameter->render_system, maco::kTileBatchSetTraceId);
  maco::StageGridBuffers(this, batch_set_.get(), vertex_bytes, index_bytes, parameter);
  for (auto& list : lists_) {
    for (auto& batch : list) batch->MergeInto(parameter);
  }
  return 1;
}

// An empty tile has nothing to upload and counts as created.
bool StandardGridResource::Create(vitrel::MemoryUsageParameter* parameter) {
  if (IsEmpty()) return true;
  return maco::UploadGridStaging(this, batch_set_.get(), maco::kTileBufferUsage, maco::kTileIndexSize, parameter);
}

// --- StandardGrid ---

StandardGrid::StandardGrid(maco::TileSource* source) : CZvCommonGrid(source) { SetDataType(maco::kStandardDataType); }

StandardGrid::~StandardGrid() = default;

vitrel::SmartPtr<CZvCommonGridResource> StandardGrid::CreateGridResource() {
  vitrel::SmartPtr<StandardGridResource> resource = vitrel::MakeSmart<StandardGridResource>();
  resource->BindGrid(this);
  resource->SetTimingEnabled(true);
  return resource;
}

// Answers whether the record can be used now. If it has to wait for online data, the resource goes
// to the requested state, from which UpdateImp asks the cache again.
bool StandardGrid::RequestFromCache(CZvCommonGridData* record, vitrel::GraphicsResource* resource) {
  const bool waits = record == nullptr ||
                     (resource == GetPendingResource() && record->GetStatus() == kGridDataStatusNeedsOnline) ||
                     record->NeedsOnlineData();
  if (!waits) return true;
  if (resource != nullptr) resource->SetState(vitrel::kTileRequested);
  return false;
}

void StandardGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource);
  if (grid_resource != nullptr && grid_resource->GetState() == vitrel::kTileRequested) TakeFromCache(grid_resource);
  // Read after the cache step, so the comparison below covers just the base update. A null
  // resource counts as one that needs data.
  const int32_t before = resource != nullptr ? resource->GetState() : vitrel::kTileNeedsData;
  CZvCommonGrid::UpdateImp(param, resource);
  // A committed tile changes the map: the count of frames with an unchanged
  // map starts again. The expansion task leaves this to the logic thread,
  // which owns the state machine. (The task may finish during this update.)
  const int32_t after = resource != nullptr ? resource->GetState() : before;
  const bool was_committed = before == vitrel::kTileQueuedForCreation || before == vitrel::kTileComplete;
  const bool committed = after == vitrel::kTileQueuedForCreation || after == vitrel::kTileComplete;
  // Counts the entry into the committed states once: going from expanded to queued resets the
  // counter, going from queued to complete does not.
  if (committed && !was_committed) {
    vitrel::Framework* framework = GridFramework();
    vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
    if (states != nullptr) states->SetInt(maco::kMapStateChangedInt, 0);
  }
  if (resource != nullptr && resource->GetState() == vitrel::kTileComplete) UpdateRange(GridFramework());
}

void StandardGrid::TakeFromCache(CZvCommonGridResource* resource) {
  // Terrain tiles are stored under their own type, 41, so both variants of a tile can be cached
  // side by side.
  const int32_t type = resource->IsTerrainVariant() ? maco::kTerrainCacheDataType : resource->GetDataType();
  vitrel::SmartPtr<CZvCommonGridData> record;
  // No answer yet: the state is left alone and the next update tries again.
  if (!maco::TakeCachedGridRecord(this, resource, type, &record)) return;
  CoreUserParameter* core = CoreParameterOf(GridFramework());
  const bool wrong_language =
      core != nullptr && record != nullptr && record->GetLanguage() != core->GetViewTexts().GetLanguage();
  // A record in another language than the view's is treated like a missing one, so the tile is
  // requested anew.
  if (record == nullptr || wrong_language) {
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  // These values are copied before the check for missing data, so a tile without data also has a
  // version that IsDataExpired can compare.
  SetAttributeA(record->GetAttribute());
  SetDataTime(record->GetDataTime());
  SetContentHash(static_cast<int32_t>(record->GetContentHash()));
  SetDataVersion(record->GetVersion());
  resource->SetDataVersion(record->GetVersion());
  resource->SetTerrainVariant(record->IsTerrainVariant());
  SetVersionExempt(record->IsVersionExempt());
  if (record->HasNoData()) {
    resource->SetState(vitrel::kTileNoData);
    // Replaces the time of the record by the current one, converted from milliseconds to seconds.
    SetDataTime(static_cast<int32_t>(GetTime() / 1000));
    return;
  }
  // Set before the task is handed over, because the task changes the state itself, and a later
  // write here could cover its result.
  resource->SetState(vitrel::kTileExpansionEntrusted);
  Entrust(resource, record.Get());
}

void StandardGrid::Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record) {
  maco::TileSource* source = GetSource();
  vitrel::Framework* framework = GridFramework();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  auto task = vitrel::SmartPtr<maco::TileExpandTask>::Adopt(
      new maco::TileExpandTask(framework, GetDataType(), source != nullptr && source->GetFlag()));
  task->SetResource(resource);
  task->SetRecord(record);
  // The task already holds resource and record at this point, since it may start as soon as it is
  // accepted.
  if (!zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get())) {
    // Dropping the task sends the resource back to state 0.
    VITREL_LOGE(kLogTagTask, "[this=%p]TileExpandTask, Entrust failed key(%llu)", static_cast<void*>(this),
                static_cast<unsigned long long>(GetKey()));
    return;
  }
  VITREL_LOGI(kLogTagTask, "[this=%p]TileExpandTask, Entrust success key(%llu), dataSize(%d)", static_cast<void*>(this),
              static_cast<unsigned long long>(GetKey()), record->GetDataSize());
}

void StandardGrid::CommitBatchBuffers(vitrel::Framework* framework) {
  auto* resource = dynamic_cast<StandardGridResource*>(GetCurrentResource());
  // A tile that is not yet expanded has no finished batch set to release.
  if (resource == nullptr || resource->GetState() < vitrel::kTileExpanded) return;
  if (resource->GetBatchSet() != nullptr) maco::GridResourceRelease(resource->GetBatchSet(), framework);
}

void StandardGrid::UpdateRange(vitrel::Framework* framework) {
  CoreUserParameter* core = CoreParameterOf(framework);
  if (core == nullptr) return;
  const maco::GridRect& bounds = GetBounds();
  const vitrel::AABBox3d box(
      vitrel::Vector3d{static_cast<double>(bounds.left), static_cast<double>(bounds.top), 0.0},
      vitrel::Vector3d{static_cast<double>(bounds.right), static_cast<double>(bounds.bottom), 0.0});
  const bool beyond = core->GetRegionFades().IsBoxBeyondRegion(box, maco::kStandardRegionFadeId, false);
  // Compared before the stored answer is overwritten. The mark is true just for the update in
  // which the answer flips and makes NeedsCopyLayout ask for a new layout.
  region_changed_ = beyond != beyond_region_;
  beyond_region_ = beyond;
}

void StandardGrid::ApplyStyle(maco::MapStyleParameter& style) {
  auto* resource = dynamic_cast<StandardGridResource*>(GetCurrentResource());
  if (resource != nullptr && resource->GetState() == vitrel::kTileComplete)
    maco::ApplyStandardStyleHook(resource, style);
}

bool StandardGrid::NeedsCopyLayout() const { return region_changed_ || CZvCommonGrid::NeedsCopyLayout(); }

// The checks run in order of rank: offline terrain data never expires, then a mismatch between the
// tile and the terrain switch always does, and the versions are compared last.
bool StandardGrid::IsDataExpired() {
  vitrel::Framework* framework = GridFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  const bool terrain = states != nullptr && states->GetBool(maco::kBoolStateTerrainEnabled);
  // terrain can be true only if states is not null, so the pointer can be used here without
  // another check.
  if (terrain && states->GetBool(maco::kBoolStateOfflineRenderData)) {
    VITREL_LOGI(kLogTagBmd, "[this=%p]RenderData Offline Always Not Expired", static_cast<void*>(this));
    return false;
  }
  CZvCommonGridResource* resource = GetCurrentResource();
  if (resource != nullptr && resource->IsTerrainVariant() != terrain) {
    VITREL_LOGI(kLogTagBmd, "[this=%p]enableDem\xEF\xBC\x9A%d, m_isSpr = %d", static_cast<void*>(this), terrain ? 1 : 0,
                resource->IsTerrainVariant() ? 1 : 0);
    return true;
  }
  maco::TileSource* source = GetSource();
  maco::TileSourceAttr* attributes = source != nullptr ? source->GetSourceAttr() : nullptr;
  const int64_t global = attributes != nullptr ? attributes->GetDataVersion(GetDataType()) : 0;
  // Any difference counts, not just a newer version: with 7 known to the source, a tile of version
  // 5 or 9 is expired. A tile of version 0 or a source value below 1 means the version is unknown,
  // and the tile is kept.
  if (IsVersionExempt() || global == GetDataVersion() || global < 1 || GetDataVersion() == 0) return false;
  VITREL_LOGI(kLogTagBmd, "[this=%p]BmdVersion Expired\xEF\xBC\x9A%llu, m_uBmdVersion=%d, globalBmdVersion=%lld ",
              static_cast<void*>(this), static_cast<unsigned long long>(GetKey()), GetDataVersion(),
              static_cast<long long>(global));
  return true;
}

bool StandardGrid::IsExpired(int64_t now_ms, float factor) {
  vitrel::Framework* framework = GridFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // Without a state machine, base-level tiles get no special protection.
  const bool evicts_base = states == nullptr || states->GetBool(maco::kBoolStateEvictBaseLevel) ||
                           states->GetInt(maco::kIntStateViewKind) == maco::kViewKindEvictsBaseLevel;
  if (!evicts_base) {
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    maco::DecodeGridKey(GetKey(), level, x, y);
    // Base-level tiles are kept regardless of their age; the other levels fall through to the
    // common rule.
    if (level == maco::GetBaseDataLevel(static_cast<uint32_t>(GetDataType()))) return false;
  }
  return CZvCommonGrid::IsExpired(now_ms, factor);
}
