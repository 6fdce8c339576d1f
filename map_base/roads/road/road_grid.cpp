/*
 * Decides when a road tile is stale, takes its loaded record from the data cache into an
 * expansion, and keeps the line batches that come out of it. UpdateImp acts on a resource in the
 * requested state: the record is either entrusted for expansion or dropped so that the tile is
 * fetched again. The expander fills the plain and z-level lists, FinishExpansion sizes and merges
 * them into one staging area, and Create uploads that. HandOverBuffers, ApplyStyle and the expiry
 * tests work on the grid's current resource, and the first two wait until the expansion has let go
 * of it.
 */
#include "map_base/roads/road/road_grid.h"

#include <inttypes.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/system/gpu_buffer.h"

namespace {

// Null without a framework, or when the framework's cull services are not a CoreUserParameter;
// callers need a fallback for both.
CoreUserParameter* RoadGridCoreParameterOf(const vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  return dynamic_cast<CoreUserParameter*>(maco::GetCullServices(framework));
}

vitrel::StateMachine* RoadGridStatesOf(const vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

// The road expansion task (the source's scene flag picks its pool
// arguments) for a source that makes none.
vitrel::SmartPtr<maco::TileExpandTask> MakeRoadExpandTask(CZvCommonGrid* grid, vitrel::Framework* framework) {
  // A grid without a source still gets a task, with the flag taken as false.
  maco::TileSource* source = grid->GetSource();
  return vitrel::SmartPtr<maco::TileExpandTask>::Adopt(
      new maco::TileExpandTask(framework, grid->GetDataType(), source != nullptr && source->GetFlag()));
}

}  // namespace

// --- RoadGridResource ---

RoadGridResource::RoadGridResource(Clock clock) : CZvCommonGridResource(clock) {}

// Defaulted here because the header only declares LayoutRuleBase and RenderBatchSet, and
// unique_ptr needs their full types to delete them.
RoadGridResource::~RoadGridResource() = default;

bool RoadGridResource::AddBatch(std::unique_ptr<maco::LayoutRuleBase> batch, int32_t road_class, uint8_t direction) {
  if (batch == nullptr) return false;
  plain_.push_back(ClassedBatch{std::move(batch), road_class, direction});
  // The first batch lifts the no-data flag. While that flag is set, CountVertices, FillBuffers and
  // Create skip the tile, so a batch added without this would never reach the GPU.
  SetEmpty(false);
  return true;
}

bool RoadGridResource::AddZLevelBatch(int32_t z_level, std::unique_ptr<maco::LayoutRuleBase> batch) {
  // The level indexes a fixed array, so it is tested first: 15 is the last one taken, 16 and -1
  // are refused. The batch was passed by value, so a refusal also deletes it.
  if (batch == nullptr || z_level < 0 || z_level >= maco::kRoadZLevelCount) return false;
  z_levels_[z_level].push_back(std::move(batch));
  SetEmpty(false);
  return true;
}

RoadGridResource::BatchList* RoadGridResource::GetZLevelList(int32_t z) {
  if (z < 0 || z >= maco::kRoadZLevelCount) return nullptr;
  return &z_levels_[z];
}

namespace {

// 1 when the batch has a style record and a line in the render queues, 0
// when it has the record only, -1 without a record.
int32_t StyledBatchQueued(maco::LayoutRuleBase* batch) {
  // The cast gives null for a null batch and for a batch of another kind, and both end as -1
  // below.
  auto* rule_batch = dynamic_cast<maco::RuleBatch*>(batch);
  maco::BatchRenderState* state = rule_batch != nullptr ? rule_batch->GetRenderState() : nullptr;
  if (state == nullptr || state->GetStyleRecord() == nullptr) return -1;
  return state->GetQueueSet().Count() != 0 ? 1 : 0;
}

}  // namespace

// The search ends at the first queued batch, since one is enough to make the answer false. Results
// of -1, 0, 0 over the batches give true, -1, 0, 1 gives false, and a tile with no styled batch at
// all gives false too.
bool RoadGridResource::StyledLinesUnqueued() {
  bool styled = false;
  const auto visit = [&styled](maco::LayoutRuleBase* batch) {
    const int32_t queued = StyledBatchQueued(batch);
    styled = styled || queued >= 0;
    return queued > 0;
  };
  for (const ClassedBatch& entry : plain_) {
    if (visit(entry.batch.get())) return false;
  }
  for (const BatchList& list : z_levels_) {
    for (const auto& batch : list) {
      if (visit(batch.get())) return false;
    }
  }
  return styled;
}

// Appends without clearing, so one list can gather several tiles. The pointers are borrowed: they
// hold only as long as this resource keeps its batches.
void RoadGridResource::CollectByClassSet(std::vector<maco::LayoutRuleBase*>* out, const uint8_t* class_flags,
                                         size_t flag_count) const {
  if (out == nullptr || class_flags == nullptr) return;
  for (const ClassedBatch& entry : plain_) {
    // The sign is tested before the cast to size_t, then the upper end: with 12 flags, class 11 is
    // looked up and class 12 is skipped without reading past the array.
    if (entry.road_class < 0 || static_cast<size_t>(entry.road_class) >= flag_count) continue;
    if (class_flags[entry.road_class] != 0) out->push_back(entry.batch.get());
  }
}

void RoadGridResource::CollectByClass(std::vector<maco::LayoutRuleBase*>* out, int32_t road_class) const {
  if (out == nullptr) return;
  for (const ClassedBatch& entry : plain_) {
    if (entry.road_class == road_class) out->push_back(entry.batch.get());
  }
}

void RoadGridResource::CollectOneWayByClassSet(std::vector<OneWayBatch>* out, const uint8_t* class_flags,
                                               size_t flag_count) const {
  if (out == nullptr || class_flags == nullptr) return;
  for (const ClassedBatch& entry : plain_) {
    // Batches for both ways are left out here, so a caller gets only kRoadForward or kRoadBackward
    // as the direction.
    if (entry.direction != bmd::kRoadForward && entry.direction != bmd::kRoadBackward) continue;
    if (entry.road_class < 0 || static_cast<size_t>(entry.road_class) >= flag_count) continue;
    if (class_flags[entry.road_class] != 0) out->push_back(OneWayBatch{entry.batch.get(), entry.direction});
  }
}

void RoadGridResource::CountVertices(int32_t& vertex_bytes, int32_t& index_bytes) const {
  // Both counts restart at zero because AddSizes adds to what it is given; a second count of the
  // same tile would otherwise double the sizes.
  vertex_bytes = 0;
  index_bytes = 0;
  if (IsEmpty()) return;
  for (const ClassedBatch& entry : plain_) entry.batch->AddSizes(vertex_bytes, index_bytes);
  for (const BatchList& list : z_levels_) {
    for (const auto& batch : list) batch->AddSizes(vertex_bytes, index_bytes);
  }
}

// Counting, staging and merging must keep this order: the counts size the CPU arrays, and the
// batches then write into those arrays. True also covers the cases where there is nothing to do.
bool RoadGridResource::FillBuffers(maco::ExpansionParameter* parameter) {
  if (IsEmpty() || parameter == nullptr) return true;
  CountVertices(vertex_bytes_, index_bytes_);
  total_bytes_ = vertex_bytes_ + index_bytes_;
  batch_set_ = std::make_unique<maco::RenderBatchSet>(parameter->render_system, maco::kRoadBatchSetRenderId);
  // A tile whose batches have no vertices ends up with a batch set but no staged arrays, so a
  // non-null GetBatchSet does not mean there is something to draw.
  if (vertex_bytes_ <= 0) return true;
  maco::StageGridBuffers(this, batch_set_.get(), vertex_bytes_, index_bytes_, parameter);
  // Walks the same lists in the same order as CountVertices. A list added to one walk must be
  // added to the other, or the arrays no longer fit what is written.
  for (ClassedBatch& entry : plain_) entry.batch->MergeInto(parameter);
  for (BatchList& list : z_levels_) {
    for (auto& batch : list) batch->MergeInto(parameter);
  }
  return true;
}

int32_t RoadGridResource::FinishExpansion(maco::ExpansionParameter* parameter) {
  // The result can be ignored, as each path of FillBuffers returns true.
  FillBuffers(parameter);
  return 1;
}

bool RoadGridResource::ReleaseBuffers() {
  // Only the batch set goes; the batches and the stored byte counts stay as they were.
  batch_set_.reset();
  return true;
}

bool RoadGridResource::Create(vitrel::MemoryUsageParameter* parameter) {
  // An empty tile counts as uploaded. False would send the resource back to be tried again, with
  // nothing to upload the next time either.
  if (IsEmpty()) return true;
  return maco::UploadGridStaging(this, batch_set_.get(), maco::kRoadBufferKind, maco::kRoadIndexElementSize, parameter);
}

// --- RoadGrid ---

RoadGrid::RoadGrid(maco::TileSource* source) : CZvCommonGrid(source) { SetDataType(maco::kRoadDataType); }

RoadGrid::~RoadGrid() = default;

vitrel::SmartPtr<CZvCommonGridResource> RoadGrid::CreateGridResource() {
  vitrel::SmartPtr<RoadGridResource> resource = vitrel::MakeSmart<RoadGridResource>();
  resource->BindGrid(this);
  return resource;
}

bool RoadGrid::AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) {
  // Adds no road rule of its own; the check is the common grid's.
  return CZvCommonGrid::AcceptData(record, resource, replacement);
}

// The tests run from strongest to weakest: offline terrain data is kept whatever else holds, then
// a change of terrain mode expires the tile, and only then are data versions compared.
bool RoadGrid::IsDataExpired() {
  vitrel::StateMachine* states = RoadGridStatesOf(GridFramework());
  const bool dem = states != nullptr && states->GetBool(maco::kRoadBoolDem);
  if (dem && states->GetBool(maco::kRoadBoolOfflineRenderData)) {
    MACO_LOAD_LOGI(maco::kLoadLogTagBmd, "[this=%p]RenderData Offline Always Not Expired", static_cast<void*>(this));
    return false;
  }
  CZvCommonGridResource* resource = GetCurrentResource();
  // The tile was built for the other terrain mode, so it is stale even if its version is current.
  // Without a current resource there is nothing to compare and the version decides.
  if (resource != nullptr && resource->IsTerrainVariant() != dem) {
    MACO_LOAD_LOGI(maco::kLoadLogTagBmd, "[this=%p]enableDem\xEF\xBC\x9A%d, m_isSpr = %d", static_cast<void*>(this),
                   dem ? 1 : 0, resource->IsTerrainVariant() ? 1 : 0);
    return true;
  }
  maco::TileSource* source = GetSource();
  maco::TileSourceAttr* attributes = source != nullptr ? source->GetSourceAttr() : nullptr;
  const int64_t global = attributes != nullptr ? attributes->GetDataVersion(maco::kRoadDataType) : 0;
  // The exemption stands after the terrain test, so it spares a grid from the version check only.
  if (IsVersionExempt()) return false;
  const int64_t own = GetDataVersion();
  // Any difference expires the tile, not just an older version: own 5 against global 7 does, and
  // so does own 9 against 7. A global version below 1 or an own version of 0 means there is
  // nothing to compare, and the tile stays.
  if (global == own || global < 1 || own == 0) return false;
  MACO_LOAD_LOGI(maco::kLoadLogTagBmd,
                 "[this=%p]BmdVersion Expired\xEF\xBC\x9A%" PRIu64 ", m_uBmdVersion=%d, globalBmdVersion=%d ",
                 static_cast<void*>(this), static_cast<uint64_t>(GetKey()), static_cast<int32_t>(own),
                 static_cast<int32_t>(global));
  return true;
}

bool RoadGrid::IsExpired(int64_t now_ms, float factor) {
  vitrel::StateMachine* states = RoadGridStatesOf(GridFramework());
  // Without a state machine the base level gets no protection and the common test decides for it
  // as for other levels.
  const bool evicts_base = states == nullptr || states->GetBool(maco::kRoadBoolEvictBaseLevel) ||
                           states->GetInt(maco::kRoadIntViewKind) == maco::kRoadViewKindEvicts;
  if (!evicts_base) {
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    maco::DecodeGridKey(GetKey(), level, x, y);
    if (level == maco::kRoadBaseDataLevel) return false;
  }
  return CZvCommonGrid::IsExpired(now_ms, factor);
}

namespace {

// One batch of a road tile takes the style of `style`'s level through its
// layout rule; nothing for a batch without a render state or rule.
void ApplyRoadBatchStyle(maco::LayoutRuleBase* batch, maco::MapStyleParameter& style) {
  auto* rule_batch = dynamic_cast<maco::RuleBatch*>(batch);
  maco::BatchRenderState* state = rule_batch != nullptr ? rule_batch->GetRenderState() : nullptr;
  maco::LayoutRule* rule = state != nullptr ? state->GetLayoutRule() : nullptr;
  if (rule == nullptr) return;
  // One style parameter serves every batch of the pass, so the batch and the level are set afresh
  // before each call into a rule.
  style.batch = rule_batch;
  style.level = style.style_level;
  // When the style does not apply, the batch gives up the one it had and does not go on drawing
  // with it.
  if (!rule->UpdateStyleData(style)) rule->ReleaseStyle(rule_batch, false);
}

}  // namespace

void RoadGrid::ApplyStyle(maco::MapStyleParameter& style) {
  auto* resource = dynamic_cast<RoadGridResource*>(GetCurrentResource());
  // Until the tile is complete, its batch lists may still belong to the expansion worker, so they
  // are not read here.
  if (resource == nullptr || resource->GetState() != vitrel::kTileComplete) return;
  // The mark is only raised here. A later pass without a changed style leaves it up, and
  // SetStyleRefresh has to clear it.
  if (style.style_changed) style_refresh_ = true;
  for (const RoadGridResource::ClassedBatch& entry : resource->GetPlainList()) {
    ApplyRoadBatchStyle(entry.batch.get(), style);
  }
  for (int32_t z = 0; z < maco::kRoadZLevelCount; ++z) {
    if (RoadGridResource::BatchList* list = resource->GetZLevelList(z)) {
      for (const auto& batch : *list) ApplyRoadBatchStyle(batch.get(), style);
    }
  }
  // The last batch belongs to this tile, so its pointer must not travel on with the parameter.
  style.batch = nullptr;
}

void RoadGrid::HandOverBuffers(vitrel::Framework* framework) {
  auto* resource = dynamic_cast<RoadGridResource*>(GetCurrentResource());
  // This relies on the numeric order of the states: up to and including the held one, a worker may
  // still be writing the batch set and the names.
  if (resource == nullptr || resource->GetState() <= vitrel::kTileHeldByExpansion) return;
  if (resource->GetBatchSet() != nullptr) maco::GridResourceRelease(resource->GetBatchSet(), framework);
  // Runs even without a batch set, since names are kept apart from the buffers.
  HandOverRoadNames(framework, resource);
}

void HandOverRoadNames(vitrel::Framework* framework, RoadGridResource* resource) {
  if (resource == nullptr || !resource->HasRoadNames()) return;
  // The lines are taken before the callback is looked up, so they are gone whether or not there is
  // one. A second call then stops at the test above and does not make the labels again.
  const maco::RoadNameLines names = resource->TakeRoadNames();
  vitrel::SmartPtr<maco::RoadNameLineCallback> callback = maco::FindRoadNameLineCallback(framework);
  if (!callback) return;
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> labels;
  callback->OnRoadNameLines(framework, names, &labels);
  resource->AttachRoadNameLabels(std::move(labels));
}

maco::RoadNameLines RoadGridResource::TakeRoadNames() {
  maco::RoadNameLines taken = std::move(road_names_);
  // A moved-from object has no guaranteed content. The fresh value makes HasRoadNames reliably
  // false afterwards.
  road_names_ = maco::RoadNameLines();
  return taken;
}

void RoadGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource);
  // Goes before the common step, which then sees the state that taking the record has left.
  if (grid_resource != nullptr && grid_resource->GetState() == vitrel::kTileRequested) TakeFromCache(grid_resource);
  CZvCommonGrid::UpdateImp(param, resource);
}

void RoadGrid::TakeFromCache(CZvCommonGridResource* resource) {
  // The cache is searched by data type, and the terrain form of a road tile is filed under a type
  // of its own.
  const int32_t type = resource->IsTerrainVariant() ? maco::kRoadSprDataType : resource->GetDataType();
  vitrel::SmartPtr<CZvCommonGridData> record;
  if (!maco::TakeCachedGridRecord(this, resource, type, &record)) return;
  CoreUserParameter* core = RoadGridCoreParameterOf(GridFramework());
  const std::string language =
      core != nullptr ? core->GetViewTexts().GetLanguage() : std::string(CoreUserParameter::kDefaultLanguage);
  // A successful take may still bring no record, and a record in another language is useless
  // because its names would be wrong for the view. Both send the resource back for new data.
  // Without core parameters the default language is expected.
  if (record == nullptr || record->GetLanguage() != language) {
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  // The record has the last word on the terrain form; IsDataExpired later compares this flag with
  // the current mode.
  resource->SetTerrainVariant(record->IsTerrainVariant());
  // Has to be set before Entrust, because from then on the worker owns the resource.
  if (auto* road_resource = dynamic_cast<RoadGridResource*>(resource)) road_resource->SetDataLanguage(language);
  if (!maco::AdoptCachedGridRecord(this, resource, *record)) return;
  Entrust(resource, record.Get());
}

bool RoadGrid::Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record) {
  // Nobody will expand a refused tile: it is requested again.
  if (!maco::EntrustGridExpansion(this, GridFramework(), resource, record, static_cast<uint32_t>(GetDataType()),
                                  MakeRoadExpandTask)) {
    return false;
  }
  MACO_LOAD_LOGI(maco::kLoadLogTagTask, "[this=%p]TileExpandTask, Entrust success key(%" PRIu64 "), dataSize(%d)",
                 static_cast<void*>(this), static_cast<uint64_t>(GetKey()), record->GetDataSize());
  return true;
}
