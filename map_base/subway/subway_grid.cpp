/*
 * Carries subway tiles from cached data to drawable buffers. A requested resource first tries the
 * cache; a usable record is adopted and entrusted to an expansion task. Expansion fills the
 * resource's sub-resource lists and labels, FillBuffers then merges the lists into staging memory,
 * and Create uploads the result. Style updates run separately, walking the finished batches of the
 * current resource and asking each batch's layout rule to refresh its style.
 */
#include "map_base/subway/subway_grid.h"

#include <inttypes.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/subway/subway_scene_state.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene.h"
#include "render/system/gpu_buffer.h"

namespace maco {

namespace {

// Gives null without a framework or when its cull services are of another type, so callers need a
// fallback.
CoreUserParameter* SubwayGridUserParameter(const vitrel::Framework* framework) {
  return framework != nullptr ? dynamic_cast<CoreUserParameter*>(GetCullServices(framework)) : nullptr;
}

}  // namespace

// --- SubwayGridResource ---

SubwayGridResource::SubwayGridResource(Clock clock) : CZvCommonGridResource(clock) {}

SubwayGridResource::~SubwayGridResource() {
  for (SubResourceList& list : lists_) list.clear();
  batch_set_.reset();
}

SubwayGridResource::SubResourceList* SubwayGridResource::GetList(size_t index) {
  return index < lists_.size() ? &lists_[index] : nullptr;
}

const SubwayGridResource::SubResourceList* SubwayGridResource::GetList(size_t index) const {
  return index < lists_.size() ? &lists_[index] : nullptr;
}

// Takes ownership even on refusal: a sub-resource with a bad index is destroyed with the argument.
// The first one accepted ends the resource's empty state.
bool SubwayGridResource::AddSubResource(size_t index, std::unique_ptr<LayoutRuleBase> sub) {
  if (sub == nullptr || index >= lists_.size()) return false;
  lists_[index].push_back(std::move(sub));
  SetEmpty(false);
  return true;
}

// Failure discards geometry and labels gathered so far, so a half-read tile is never shown.
// Passing false resets the flag alone and brings nothing back.
void SubwayGridResource::SetParseFailed(bool failed) {
  parse_failed_ = failed;
  if (!failed) return;
  for (SubResourceList& list : lists_) list.clear();
  labels_.items.clear();
  labels_.records.clear();
  SetEmpty(true);
}

// Items and records are parallel lists matched by index, so a null item must add to neither.
void SubwayGridResource::AddLabel(veld::BaseLabelItem* item, const LabelRecord& record) {
  if (item == nullptr) return;
  labels_.items.emplace_back(item);
  labels_.records.push_back(record);
}

void SubwayGridResource::CountVertices(int32_t& vertex_bytes, int32_t& index_bytes) const {
  vertex_bytes = 0;
  index_bytes = 0;
  for (const SubResourceList& list : lists_) {
    for (const auto& sub : list) sub->AddSizes(vertex_bytes, index_bytes);
  }
}

// The order matters: sizes are counted first, staging room is made from them, and then each
// sub-resource merges into that room. The batch set is created even when there are no vertices, so
// a tile without geometry still has one when Create runs.
void SubwayGridResource::FillBuffers(ExpansionParameter* parameter) {
  if (parse_failed_ || parameter == nullptr) return;
  CountVertices(vertex_bytes_, index_bytes_);
  batch_set_ = std::make_unique<RenderBatchSet>(parameter->render_system, kSubwayBatchSetRenderId);
  if (vertex_bytes_ <= 0) return;
  StageGridBuffers(this, batch_set_.get(), vertex_bytes_, index_bytes_, parameter);
  for (SubResourceList& list : lists_) {
    for (auto& sub : list) sub->MergeInto(parameter);
  }
}

int32_t SubwayGridResource::FinishExpansion(ExpansionParameter* parameter) {
  FillBuffers(parameter);
  return 1;
}

void SubwayGridResource::ReleaseBuffers() { batch_set_.reset(); }

bool SubwayGridResource::Create(vitrel::MemoryUsageParameter* parameter) {
  // A failed parse leaves nothing to upload, so it reports success and does not look like a failed
  // upload.
  if (parse_failed_) return true;
  return UploadGridStaging(this, batch_set_.get(), kSubwayBufferKind, kSubwayIndexElementSize, parameter);
}

// --- SubwayGrid ---

SubwayGrid::SubwayGrid(TileSource* source) : CZvCommonGrid(source) { SetDataType(kSubwayDataType); }

SubwayGrid::~SubwayGrid() = default;

vitrel::SmartPtr<CZvCommonGridResource> SubwayGrid::CreateGridResource() {
  vitrel::SmartPtr<SubwayGridResource> resource = vitrel::MakeSmart<SubwayGridResource>();
  resource->BindGrid(this);
  return resource;
}

bool SubwayGrid::AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) {
  return CZvCommonGrid::AcceptData(record, resource, replacement);
}

bool SubwayGrid::IsDataExpired() {
  int64_t own = 0;
  int64_t global = 0;
  if (!GridDataVersionDiffers(this, &own, &global)) return false;
  MACO_LOAD_LOGI(kLoadLogTagBmd,
                 "[this=%p]BmdVersion Expired\xEF\xBC\x9A%" PRIu64 ", m_uBmdVersion=%d, globalBmdVersion=%d ",
                 static_cast<void*>(this), static_cast<uint64_t>(GetKey()), static_cast<int32_t>(own),
                 static_cast<int32_t>(global));
  return true;
}

// The list belongs to the current resource, so the pointer must not be kept beyond that resource's
// life.
const PointLabelList* SubwayGrid::GetLabels() const {
  auto* resource = dynamic_cast<SubwayGridResource*>(GetCurrentResource());
  return resource != nullptr ? &resource->GetLabels() : nullptr;
}

void SubwayGrid::UpdateStyle(vitrel::Framework* framework) {
  MapStyleParameter style;
  style.framework = framework;
  TileSource* source = GetSource();
  auto* scene = source != nullptr ? dynamic_cast<SubwayStateSource*>(source->GetScene()) : nullptr;
  SubwaySceneState* state = scene != nullptr ? scene->GetState() : nullptr;
  if (state != nullptr) {
    // A pending state counts as a style change for this pass but does not by itself set
    // style_refresh_ below. Without a scene state both flags keep their defaults.
    style.style_changed = state->IsStyleChanged() || state->IsPending();
    style.state_changed = state->IsDirty();
  }
  UpdateStyleData(style);
  if (state != nullptr && (state->IsDirty() || state->IsStyleChanged())) style_refresh_ = true;
}

void SubwayGrid::ApplyStyle(MapStyleParameter& style) { RefreshRenderStyles(style); }

void SubwayGrid::RefreshRenderStyles(MapStyleParameter& style) {
  auto* resource = dynamic_cast<SubwayGridResource*>(GetCurrentResource());
  if (resource == nullptr) return;
  style_refresh_ = true;
  // The rules pick the record of the style level the grid's style pass
  // chose (the level the parameter is read at).
  style.level = style.style_level;
  for (size_t list_index = 0; list_index < kSubwayListCount; ++list_index) {
    // The list is used without a null test, so lists_ must hold at least kSubwayListCount lists.
    SubwayGridResource::SubResourceList* list = resource->GetList(list_index);
    for (auto& sub : *list) {
      auto* batch = dynamic_cast<RuleBatch*>(sub.get());
      BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
      LayoutRule* rule = state != nullptr ? state->GetLayoutRule() : nullptr;
      if (rule == nullptr) continue;
      style.batch = batch;
      // The rule takes the style parameter itself; a style it cannot take
      // is released so that nothing is drawn with a stale one.
      if (!rule->UpdateStyleData(style)) rule->ReleaseStyle(batch, style.copy_flag);
    }
  }
  // The parameter belongs to the caller, so it must not leave here pointing at the last batch.
  style.batch = nullptr;
}

void SubwayGrid::HandOverBuffers(vitrel::Framework* framework) {
  auto* resource = dynamic_cast<SubwayGridResource*>(GetCurrentResource());
  // A resource that has not passed the expansion stage keeps its batch set, since the expansion
  // may still be filling it.
  if (resource == nullptr || resource->GetState() <= vitrel::kTileHeldByExpansion) return;
  if (resource->GetBatchSet() != nullptr) GridResourceRelease(resource->GetBatchSet(), framework);
}

void SubwayGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource);
  // The cache is tried before the base update, so that update already sees the state the attempt
  // left behind.
  if (grid_resource != nullptr && grid_resource->GetState() == vitrel::kTileRequested) TakeFromCache(grid_resource);
  CZvCommonGrid::UpdateImp(param, resource);
}

void SubwayGrid::TakeFromCache(CZvCommonGridResource* resource) {
  vitrel::SmartPtr<CZvCommonGridData> record;
  if (!TakeCachedGridRecord(this, resource, kSubwayDataType, &record)) return;
  CoreUserParameter* core = SubwayGridUserParameter(GridFramework());
  const std::string language =
      core != nullptr ? core->GetViewTexts().GetLanguage() : std::string(CoreUserParameter::kDefaultLanguage);
  // Labels depend on the language, so a cached record in another one is not used: with the view in
  // "en", a "zh" record sends the resource back to kTileNeedsData. Without a user parameter the
  // default language is compared.
  if (record == nullptr || record->GetLanguage() != language) {
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  // The record is adopted into the resource before the expansion task is started, and a refused
  // adoption starts no task.
  if (AdoptCachedGridRecord(this, resource, *record)) Entrust(resource, record.Get());
}

// The record must not be null, as its size is logged after the hand-over; TakeFromCache has tested
// it by then.
bool SubwayGrid::Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record) {
  if (!EntrustGridExpansion(this, GridFramework(), resource, record, static_cast<uint32_t>(kSubwayDataType))) {
    return false;
  }
  MACO_LOAD_LOGI(kLoadLogTagTask, "[this=%p]TileExpandTask, Entrust success key(%" PRIu64 "), dataSize(%d)",
                 static_cast<void*>(this), static_cast<uint64_t>(GetKey()), record->GetDataSize());
  return true;
}

}  // namespace maco
