#include "map_base/subway/subway_layout_nodes.h"

#include <string.h>

#include <algorithm>

#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/subway/subway_grid.h"
#include "qtk/stable_sort.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

namespace {

// The subway grid resource of a grid when it is ready (state 9), else null.
SubwayGridResource* ReadySubwayResource(GridBase* grid) {
  return grid != nullptr ? dynamic_cast<SubwayGridResource*>(grid->GetCompleteResource()) : nullptr;
}

// Lays `sub` out with its render state's rule for one entry.
void ApplySubwayRule(LayoutRuleBase* sub, void* entry, int32_t index, SubwayLayoutParameter* parameter) {
  auto* batch = dynamic_cast<RuleBatch*>(sub);
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  LayoutRule* rule = state != nullptr ? state->GetLayoutRule() : nullptr;
  if (rule == nullptr) return;
  parameter->current_batch = batch;
  parameter->LayoutState().current_entry = entry;
  parameter->LayoutState().entry_index = index;
  rule->Apply(parameter);
}

// Stable: batches of one order value keep the order they were collected in
// (by tile key, then the tile's list order).
void SortSubwayByOrder(std::vector<LayoutRuleBase*>* list) {
  thread_local std::vector<LayoutRuleBase*> scratch;
  qtk::StableSort(list, &scratch,
                  [](LayoutRuleBase* a, LayoutRuleBase* b) { return SubwayOrderValue(a) < SubwayOrderValue(b); });
}

}  // namespace

float SubwayOrderValue(LayoutRuleBase* sub) {
  if (auto* line = dynamic_cast<LineBatchLayoutNode*>(sub)) return static_cast<float>(line->SortValue());
  if (auto* area = dynamic_cast<BmdPolygonSubResource*>(sub)) return area->Order();
  return 0.0f;
}

// ---------------------------------------------------------------------------
// SubwayLayoutParameter

SubwayLayoutParameter::SubwayLayoutParameter(vitrel::LayoutParameter* base)
    : MapLayoutParameter(base != nullptr ? base->GetFramework() : nullptr) {
  AdoptBase(base, &layout_state_);
}

SubwayLayoutParameter::~SubwayLayoutParameter() = default;

// ---------------------------------------------------------------------------
// SubwayLayoutNodeBase

SubwayLayoutNodeBase::SubwayLayoutNodeBase(vitrel::Framework* framework) : framework_(framework) {}

SubwayLayoutNodeBase::~SubwayLayoutNodeBase() = default;

bool SubwayLayoutNodeBase::EngineBool(int32_t id) const {
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

void SubwayLayoutNodeBase::LayoutGrids(vitrel::LayoutParameter* lp) {
  SubwayLayoutParameter parameter(lp);
  SubwayLayout(&parameter);
}

// ---------------------------------------------------------------------------
// SubwayLineLayoutNode

SubwayLineLayoutNode::SubwayLineLayoutNode(vitrel::Framework* framework) : SubwayLayoutNodeBase(framework) {}

SubwayLineLayoutNode::~SubwayLineLayoutNode() = default;

void SubwayLineLayoutNode::SubwayLayout(SubwayLayoutParameter* parameter) {
  parameter->pass = kSubwayLinePass;
  parameter->style_mode = mode_word_;
  TileGroup* group = GetLayerInput().group.Get();
  // The ready tiles by key, so that lines of one order value in two tiles
  // are drawn in the same order whatever the order of the tiles in the group.
  // Kept from frame to frame (cleared, with their capacity).
  std::vector<std::pair<uint64_t, SubwayGridResource*>>& tiles = tiles_;
  tiles.clear();
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    SubwayGridResource* resource = ReadySubwayResource(grid.Get());
    if (resource != nullptr) tiles.emplace_back(resource->GetGuid(), resource);
  }
  thread_local std::vector<std::pair<uint64_t, SubwayGridResource*>> tile_scratch;
  qtk::StableSort(&tiles, &tile_scratch, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LayoutRuleBase*>& batches = batches_;
  batches.clear();
  for (const auto& tile : tiles) {
    for (const auto& sub : *tile.second->GetList(kSubwayLineList)) batches.push_back(sub.get());
  }
  if (batches.empty()) return;
  SortSubwayByOrder(&batches);
  for (LayoutRuleBase* sub : batches) {
    // A render state carries one style entry: the state itself, index 0.
    auto* batch = dynamic_cast<RuleBatch*>(sub);
    ApplySubwayRule(sub, batch != nullptr ? batch->GetRenderState() : nullptr, 0, parameter);
  }
  parameter->current_batch = nullptr;
}

// ---------------------------------------------------------------------------
// SubwayPolygonLayoutNode

SubwayPolygonLayoutNode::SubwayPolygonLayoutNode(vitrel::Framework* framework) : SubwayLayoutNodeBase(framework) {}

SubwayPolygonLayoutNode::~SubwayPolygonLayoutNode() = default;

void SubwayPolygonLayoutNode::SubwayLayout(SubwayLayoutParameter* parameter) {
  if (EngineBool(kSubwayBoolSkipAreaLayout)) return;
  parameter->pass = kSubwayPolygonPass;
  TileGroup* group = GetLayerInput().group.Get();
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    SubwayGridResource* resource = ReadySubwayResource(grid.Get());
    if (resource == nullptr) continue;
    SubwayGridResource::SubResourceList* list = resource->GetList(kSubwayPolygonList);
    if (list->empty()) continue;
    // Sorted in place, so the resource keeps the order; a list the
    // expansion left sorted is not touched.
    const auto before = [](const std::unique_ptr<LayoutRuleBase>& a, const std::unique_ptr<LayoutRuleBase>& b) {
      return SubwayOrderValue(a.get()) < SubwayOrderValue(b.get());
    };
    if (!std::is_sorted(list->begin(), list->end(), before)) std::sort(list->begin(), list->end(), before);
    // The draw instances of the grid: its published display keys (the
    // copies of the world it is drawn in), else the grid's own key.
    auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
    vitrel::SmartPtr<const DisplayKeyList> copies =
        common != nullptr ? common->DisplayKeys().Published() : vitrel::SmartPtr<const DisplayKeyList>();
    uint64_t own_key = grid->GetGuid();
    for (const auto& sub : *list) {
      auto* batch = dynamic_cast<RuleBatch*>(sub.get());
      vitrel::SmartPtr<BatchRenderState> hold(batch != nullptr ? batch->GetRenderState() : nullptr);
      // The draw data: the tile's batch set holds the area's geometry.
      if (auto* area = dynamic_cast<BmdPolygonSubResource*>(sub.get())) area->SetBatchSet(resource->GetBatchSet());
      if (copies == nullptr || copies->Keys().empty()) {
        ApplySubwayRule(sub.get(), &own_key, 0, parameter);
        continue;
      }
      const std::vector<uint64_t>& keys = copies->Keys();
      for (size_t copy = 0; copy < keys.size(); ++copy) {
        ApplySubwayRule(sub.get(), const_cast<uint64_t*>(&keys[copy]), static_cast<int32_t>(copy), parameter);
      }
    }
  }
  parameter->current_batch = nullptr;
}

// ---------------------------------------------------------------------------

SubwayLayoutNodeBase* CreateSubwayLayoutNode(const char* type, vitrel::Framework* framework) {
  if (type == nullptr) return nullptr;
  if (strcmp(type, "subwayLine") == 0) return new SubwayLineLayoutNode(framework);
  if (strcmp(type, "subwayPolygon") == 0) return new SubwayPolygonLayoutNode(framework);
  return nullptr;
}

}  // namespace maco
