/*
 * Gathers the batches of a layer's ready tiles into one entry list, sorts it and runs the layout
 * rule found in each batch's render state. LayoutGrids comes first: it readies a parameter
 * carrying the layer's light style and calls the node's LayoutGroup, which collects entries under
 * the tile group's lock and applies the rules after the lock is released. Pass code, current batch
 * and drawn count reach the rules through that shared parameter. Separately, ApplyStandardStyle
 * walks the batch lists of one resource to update styles, and CreateStandardLayoutNode builds a
 * node from its type name.
 */
#include "map_base/areas/polygon/standard_layout_nodes.h"

#include <string.h>

#include <algorithm>

#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/areas/polygon/standard_tile_expansion.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "qtk/stable_sort.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/math/camera.h"

namespace maco {

namespace {

// CreateStandardLayoutNode matches these names exactly, including case, so a changed spelling here
// makes it return null for the old name.
constexpr char kPolygonNodeName[] = "polygon";
constexpr char kOtherLineNodeName[] = "otherline";
constexpr char kOtherLineBoundaryNodeName[] = "otherline_boundary";

}  // namespace

// ---------------------------------------------------------------------------
// StandardLayoutNodeBase

StandardLayoutNodeBase::StandardLayoutNodeBase(vitrel::Framework* framework) : framework_(framework) {}

StandardLayoutNodeBase::~StandardLayoutNodeBase() = default;

// A missing framework or state machine reads as false. LayoutGroup of the polygon node then
// neither skips its work nor uses merge mode.
bool StandardLayoutNodeBase::GetBool(int32_t id) const {
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

void StandardLayoutNodeBase::LayoutGrids(vitrel::LayoutParameter* lp) {
  TileGroup* group = GetLayerInput().group.Get();
  if (group == nullptr) return;
  // The rules look the layer's light style up by the layer's style id (the
  // configuration registers a layer's light-shadow style under it).
  const int32_t light_style_id = GetLayerInput().style_id;
  StyleObject* light_style_record = GetLayerInput().light_style.Get();
  // A parameter that is already a map layout parameter is passed on as it is. Without a state
  // there is nowhere to put the light style, so the group is laid out without one.
  if (auto* parameter = dynamic_cast<MapLayoutParameter*>(lp)) {
    MapLayoutState* outer = parameter->state;
    if (outer == nullptr) {
      LayoutGroup(group, parameter);
      return;
    }
    // The state belongs to the caller and may already carry a light style, so both fields are
    // saved here and put back after the layout.
    const int32_t previous_id = outer->light_style_id;
    StyleObject* previous_record = outer->light_style_record;
    outer->light_style_id = light_style_id;
    outer->light_style_record = light_style_record;
    LayoutGroup(group, parameter);
    outer->light_style_id = previous_id;
    outer->light_style_record = previous_record;
    return;
  }
  // A plain layout parameter: the rules' fields live here for this call and
  // the items go to the collection queues of the node being laid out (or,
  // without them, to the framework's default queues).
  MapLayoutParameter parameter(framework_);
  if (lp != nullptr) parameter.SetQueues(lp->GetQueue(0), lp->GetQueue(1));
  // The state lives on this stack frame and the parameter only points to it, so both are valid
  // just until LayoutGroup returns.
  MapLayoutState state;
  state.light_style_id = light_style_id;
  state.light_style_record = light_style_record;
  parameter.state = &state;
  LayoutGroup(group, &parameter);
}

// Gives null for a null grid, a grid whose Touch fails, one without a complete resource, or one
// whose resource is of another type. Callers need only the one null test.
StandardGridResource* StandardLayoutNodeBase::ReadyResource(GridBase* grid) {
  if (grid == nullptr || !grid->Touch()) return nullptr;
  return dynamic_cast<StandardGridResource*>(grid->GetCompleteResource());
}

// Adds to the end of the output without clearing it, so several tiles or lists can share one
// vector. Sub-resources that are not rule batches are skipped, and a null resource adds nothing.
// The distance stays 0 here; the polygon node fills it in afterwards.
void StandardLayoutNodeBase::CollectList(StandardGridResource* resource, int32_t list,
                                         std::vector<StandardLayoutEntry>* out) {
  if (resource == nullptr) return;
  for (size_t i = 0; i < resource->GetBatchCount(list); ++i) {
    LayoutRuleBase* sub = resource->GetBatch(list, i);
    auto* batch = dynamic_cast<RuleBatch*>(sub);
    if (batch == nullptr) continue;
    StandardLayoutEntry entry;
    entry.sub = sub;
    entry.batch = batch;
    entry.resource = resource;
    // Areas and line batches supply their sort value in different ways. A batch of neither type
    // keeps order 0.
    if (auto* polygon = dynamic_cast<BmdPolygonSubResource*>(sub)) {
      entry.order = polygon->Order();
    } else if (auto* line = dynamic_cast<LineBatchLayoutNode*>(sub)) {
      entry.order = static_cast<float>(line->SortValue());
    }
    out->push_back(entry);
  }
}

bool StandardLayoutNodeBase::LayoutEntries(const std::vector<StandardLayoutEntry>& entries, int32_t pass,
                                           MapLayoutParameter* parameter) {
  bool reported = false;
  // The previous pass code is restored at the end, while the current batch is reset to null, so no
  // pointer to the last batch remains in the parameter.
  const int32_t previous_pass = parameter->pass;
  parameter->pass = pass;
  for (const StandardLayoutEntry& entry : entries) {
    BatchRenderState* state = entry.batch->GetRenderState();
    LayoutRule* rule = state != nullptr ? state->GetLayoutRule() : nullptr;
    if (rule == nullptr) continue;
    parameter->current_batch = entry.batch;
    // Cleared before each Apply so that a count left by one batch is not credited to the next.
    // Without a state nothing can be counted and the method answers false.
    if (parameter->state != nullptr) parameter->state->drawn = 0;
    rule->Apply(parameter);
    if (parameter->state != nullptr && parameter->state->drawn != 0) reported = true;
  }
  parameter->current_batch = nullptr;
  parameter->pass = previous_pass;
  return reported;
}

// ---------------------------------------------------------------------------
// StandardPolygonLayoutNode

StandardPolygonLayoutNode::StandardPolygonLayoutNode(vitrel::Framework* framework)
    : StandardLayoutNodeBase(framework), rule_(vitrel::MakeSmart<BmdPolygonLayoutRule>()) {}

StandardPolygonLayoutNode::~StandardPolygonLayoutNode() = default;

namespace {

// Ties of both orders go by the key of the entry's tile, then keep the
// order they were collected in (a tile's list order), so that the drawing
// never depends on the order of the tiles in the group.
uint64_t StandardEntryTileKey(const StandardLayoutEntry& entry) {
  // An entry without a resource takes key 0 and so goes ahead of nonzero keys in a tie.
  return entry.resource != nullptr ? entry.resource->GetGuid() : 0;
}

}  // namespace

void StandardPolygonLayoutNode::SortFarthestFirst(std::vector<StandardLayoutEntry>* entries) {
  // The scratch buffer is the thread's own: no allocation per frame.
  thread_local std::vector<StandardLayoutEntry> scratch;
  qtk::StableSort(entries, &scratch, [](const StandardLayoutEntry& a, const StandardLayoutEntry& b) {
    // The distances are squared, which keeps their order without a square root: tiles at 10 and 5
    // units compare as 100 and 25, and the tile with 100 comes first.
    if (a.distance != b.distance) return a.distance > b.distance;
    return StandardEntryTileKey(a) < StandardEntryTileKey(b);
  });
}

void StandardPolygonLayoutNode::SortByOrder(std::vector<StandardLayoutEntry>* entries) {
  thread_local std::vector<StandardLayoutEntry> scratch;
  qtk::StableSort(entries, &scratch, [](const StandardLayoutEntry& a, const StandardLayoutEntry& b) {
    if (a.order != b.order) return a.order < b.order;
    return StandardEntryTileKey(a) < StandardEntryTileKey(b);
  });
}

void StandardPolygonLayoutNode::LayoutGroup(TileGroup* group, MapLayoutParameter* parameter) {
  // This return comes before kBoolAreasDrawn is written, so the flag keeps its earlier value while
  // area layout is skipped.
  if (GetBool(kBoolSkipAreaLayout)) return;
  const bool merge = GetBool(kBoolAreaMergeMode);
  struct {
    int32_t list;
    double centre_x = 0.0;
    double centre_y = 0.0;
  } walk;
  walk.list = merge ? kListMergedAreas : kListAreas;
  // Without a camera the distances are measured from the point (0, 0).
  if (framework_ != nullptr && framework_->GetCamera() != nullptr) {
    const vitrel::Vector3d origin = framework_->GetCamera()->GetOrigin();
    walk.centre_x = origin.x;
    walk.centre_y = origin.y;
  }
  std::vector<StandardGridResource*>& ready = ready_;
  ready.clear();
  entries_.clear();
  // Two references: the walk fits the function object's own storage, so a
  // frame's layout takes nothing from the heap.
  group->WithLock([this, &walk](TileGroup::Grids& grids) {
    const double centre_x = walk.centre_x;
    const double centre_y = walk.centre_y;
    for (auto& grid : grids) {
      StandardGridResource* resource = ReadyResource(grid.Get());
      if (resource == nullptr) continue;
      ready_.push_back(resource);
      // Remembers where this tile's entries begin, so that the loop below gives the tile's
      // distance to them alone. If 7 entries exist and the tile adds 3, only indexes 7 to 9 are
      // written.
      const size_t first = entries_.size();
      CollectList(resource, walk.list, &entries_);
      double distance = 0.0;
      if (auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get())) {
        // One edge is widened to 64 bits before the addition, so edges of 2000000000 and
        // 2000000010 add up to 4000000010 without overflowing 32 bits. Integer division drops the
        // half towards zero: edges -10 and 5 give -2.
        const GridRect& bounds = common->GetBounds();
        // The tile centre in whole world units.
        const double tile_x = static_cast<double>((static_cast<int64_t>(bounds.left) + bounds.right) / 2);
        const double tile_y = static_cast<double>((static_cast<int64_t>(bounds.top) + bounds.bottom) / 2);
        const double dx = tile_x - centre_x;
        const double dy = tile_y - centre_y;
        distance = dx * dx + dy * dy;
      }
      for (size_t i = first; i < entries_.size(); ++i) entries_[i].distance = distance;
    }
  });
  // Either sort runs over the entries of all tiles together, so batches of different tiles can
  // interleave in the plain order. In merge mode a tile's batches share one distance and one key,
  // so they stay together.
  if (merge) {
    SortFarthestFirst(&entries_);
  } else {
    SortByOrder(&entries_);
  }
  const bool reported = LayoutEntries(entries_, kStandardPassAreas, parameter);
  // Only the main pass decides this flag; the results of the further passes below are ignored.
  if (framework_ != nullptr && framework_->GetStateMachine() != nullptr) {
    framework_->GetStateMachine()->SetBool(kBoolAreasDrawn, reported);
  }
  // The list is the outer loop, so with tiles A and B the order is other areas of A, other areas
  // of B, outlines of A, outlines of B. Sorting happens within one tile here, never across tiles.
  for (int32_t further : {kListOtherAreas, kListOutlines}) {
    const int32_t pass = further == kListOutlines ? kStandardPassOutlines : kStandardPassAreas;
    for (StandardGridResource* resource : ready) {
      entries_.clear();
      CollectList(resource, further, &entries_);
      SortByOrder(&entries_);
      LayoutEntries(entries_, pass, parameter);
    }
  }
  // Both vectors hold raw pointers, so they are emptied once the layout is done. Clearing keeps
  // their capacity for the next frame.
  entries_.clear();
  ready.clear();
}

// ---------------------------------------------------------------------------
// Other lines

StandardOtherLineLayoutNode::StandardOtherLineLayoutNode(vitrel::Framework* framework)
    : StandardLayoutNodeBase(framework), lists_{kListOtherLinesFirst} {}

StandardOtherLineLayoutNode::~StandardOtherLineLayoutNode() = default;

void StandardOtherLineLayoutNode::LayoutGroup(TileGroup* group, MapLayoutParameter* parameter) {
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  const float zoom = states != nullptr ? states->GetFloat(kFloatStateZoom) : 0.0f;
  // The zoom is raised to at least 0 because converting a negative float to unsigned is undefined.
  // The conversion drops the fraction, so 12.7 asks for the data level of zoom 12.
  const int32_t data_level =
      GetDataLevel(static_cast<uint32_t>(kStandardDataType), static_cast<uint32_t>(std::max(zoom, 0.0f)));
  entries_.clear();
  group->WithLock([&](TileGroup::Grids& grids) {
    for (auto& grid : grids) {
      auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
      // The level test comes before ReadyResource, so grids of other data levels are not touched
      // by this node.
      if (common == nullptr || GridKeyLevel(common->GetGuid()) != data_level) continue;
      StandardGridResource* resource = ReadyResource(grid.Get());
      for (int32_t list : lists_) CollectList(resource, list, &entries_);
    }
  });
  StandardPolygonLayoutNode::SortByOrder(&entries_);
  // The same sorted entries run twice, so every batch has had its line pass before the first
  // outline pass starts.
  LayoutEntries(entries_, kStandardPassLines, parameter);
  LayoutEntries(entries_, kStandardPassOutlines, parameter);
  entries_.clear();
}

StandardOtherLineBoundaryLayoutNode::StandardOtherLineBoundaryLayoutNode(vitrel::Framework* framework)
    : StandardOtherLineLayoutNode(framework) {
  // Replaces the list set by the base constructor. The entries are sorted by order afterwards, so
  // this sequence shows only in ties: with equal order in one tile, the batch of the last list
  // comes first.
  lists_ = {kListOtherLinesLast, kListOtherLinesLast - 1};
}

StandardOtherLineBoundaryLayoutNode::~StandardOtherLineBoundaryLayoutNode() = default;

namespace {

// After a style switch a batch still holds the style table of the style it
// was expanded with: it takes the table its style pair has in the style the
// view shows now (areas only a polygon style). A pair the shown style lacks
// keeps its table.
void TakeShownStyleTable(StandardStyleLookup* lookup, RuleBatch* batch, BatchRenderState* state, int32_t level) {
  StandardStyle shown;
  const bool area = dynamic_cast<BmdPolygonSubResource*>(batch) != nullptr;
  // A shared batch holds several style pairs, so each pair's table is replaced separately. This
  // happens before the batch's own style key is examined, and so also when that key leads to an
  // early return.
  if (auto* shared = dynamic_cast<BmdPolygonBatchSubResource*>(batch)) {
    for (const auto& entry : shared->StylePairs()) {
      StandardStyle pairStyle;
      if (lookup->FindStyle(entry.first, &pairStyle) && pairStyle.kind == kPolygonStyleKind && pairStyle.table) {
        shared->ReplacePairTable(entry.first, pairStyle.table.Get());
      }
    }
  }
  // Key 0 means the batch has no style pair to look up.
  const uint64_t pair = batch->GetStyleKey();
  if (pair == 0 || !lookup->FindStyle(pair, &shown) || !shown.table) return;
  if (area && shown.kind != kPolygonStyleKind) return;
  // A negative level selects no record, but the table is still replaced.
  const LayoutStyleRecord* record = level >= 0 ? shown.table->GetRecord(level) : nullptr;
  state->SetStyle(shown.table.Get(), record);
  if (auto* sub = dynamic_cast<BmdPolygonSubResource*>(batch)) sub->SetStyleTable(shown.table.Get());
}

}  // namespace

void ApplyStandardStyle(StandardGridResource* resource, MapStyleParameter& style) {
  if (resource == nullptr) return;
  // The lookup is fetched only after a style change. Otherwise, or when none is found, the batches
  // keep their tables and only the rules' update runs.
  vitrel::SmartPtr<StandardStyleLookup> lookup =
      style.style_changed ? StandardStyleLookup::Find(style.framework) : vitrel::SmartPtr<StandardStyleLookup>();
  for (int32_t list = 0; list < kStandardBatchLists; ++list) {
    for (size_t i = 0; i < resource->GetBatchCount(list); ++i) {
      auto* batch = dynamic_cast<RuleBatch*>(resource->GetBatch(list, i));
      BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
      LayoutRule* rule = state != nullptr ? state->GetLayoutRule() : nullptr;
      if (rule == nullptr) continue;
      // The table is exchanged before UpdateStyleData, so the rule's update already finds the
      // shown style's table in the render state.
      if (lookup) TakeShownStyleTable(lookup.Get(), batch, state, style.style_level);
      style.batch = batch;
      style.level = style.style_level;
      if (!rule->UpdateStyleData(style)) rule->ReleaseStyle(batch, false);
    }
  }
  // The parameter belongs to the caller and outlives this loop, so it must not keep pointing at
  // the last batch.
  style.batch = nullptr;
}

vitrel::LayoutNode* CreateStandardLayoutNode(const char* type, vitrel::Framework* framework) {
  // Tested first because strcmp must not be given a null pointer.
  if (type == nullptr) return nullptr;
  vitrel::LayoutNode* node = nullptr;
  if (strcmp(type, kPolygonNodeName) == 0) {
    node = new StandardPolygonLayoutNode(framework);
  } else if (strcmp(type, kOtherLineNodeName) == 0) {
    node = new StandardOtherLineLayoutNode(framework);
  } else if (strcmp(type, kOtherLineBoundaryNodeName) == 0) {
    node = new StandardOtherLineBoundaryLayoutNode(framework);
  }
  // The caller receives the creation reference.
  return node;
}

}  // namespace maco
