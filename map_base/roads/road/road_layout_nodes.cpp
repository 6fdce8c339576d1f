/*
 * Turns the tiles a road layer hands over into layout-rule calls. After a submit, DoLayout builds
 * one RoadLayoutParameter on the stack and calls the node's RoadLayout, which collects batches
 * from the ready tiles, sorts them and applies each batch's rule per pass and style entry. Pass,
 * direction, batch and style entry stay in that parameter until overwritten, so a step must set
 * what it depends on before it draws. Batches of plain grid resources are wrapped in pooled
 * adapters that are reused after DoLayout, so batch lists must be empty by then.
 */
#include "map_base/roads/road/road_layout_nodes.h"

#include <string.h>

#include <algorithm>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/roads/road/road_expand_constants.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_grid_batches.h"
#include "map_base/roads/road/road_scene_state.h"
#include "qtk/stable_sort.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

// Null has two causes here: the grid has no complete resource, or it has one that does not
// implement RoadLayoutTile. The collecting code treats the second case separately, through
// CollectTileClasses and CollectTileZLevel.
RoadLayoutTile* ReadyRoadTile(GridBase* grid) {
  if (grid == nullptr) return nullptr;
  return dynamic_cast<RoadLayoutTile*>(grid->GetCompleteResource());
}

// A line batch of a road grid resource as the road nodes draw it: one
// style entry per style record its render state holds (ordered by the
// roads' sort values; a batch made without entries has its render state as
// its one entry); its order and priority are the road's sort value that the
// expander recorded.
class LineBatchDraw final : public RoadDrawBatch {
 public:
  // Points a pooled adapter at its batch for the current layout. The other methods dereference
  // batch_ unchecked, so an adapter must be bound to a non-null batch before it goes into a list.
  void Bind(LineBatchLayoutNode* batch, uint64_t tile_key, uint32_t tile_index) {
    batch_ = batch;
    tile_key_ = tile_key;
    tile_index_ = tile_index;
  }

  // Reads the same sort value as GetPriority, so after SortByOrder batches of equal priority lie
  // side by side. The priority-first node relies on this to form its groups.
  float GetOrderValue() const override { return static_cast<float>(batch_->SortValue()); }
  int32_t GetStyleEntryCount() const override {
    BatchRenderState* state = batch_->GetRenderState();
    const size_t count = state != nullptr ? state->GetStyleEntryCount() : 0;
    // The count is at least 1 even without a render state, so the drawing loop still reaches
    // Apply; Apply then finds no rule and does nothing.
    return count > 0 ? static_cast<int32_t>(count) : 1;
  }
  RoadStyleEntry GetStyleEntry(int32_t index) const override {
    RoadStyleEntry entry;
    BatchRenderState* state = batch_->GetRenderState();
    const BatchRenderState::StyleEntry* own =
        state != nullptr && index >= 0 ? state->GetStyleEntry(static_cast<size_t>(index)) : nullptr;
    // The const is cast away because RoadStyleEntry carries an untyped mutable pointer. The
    // fallback puts the render state itself in that pointer, so what it points to depends on
    // whether the batch has entries of its own.
    entry.entry = own != nullptr ? const_cast<BatchRenderState::StyleEntry*>(own) : static_cast<void*>(state);
    entry.index = index;
    return entry;
  }
  bool HasStyleRecord() const override {
    BatchRenderState* state = batch_->GetRenderState();
    return state != nullptr && state->GetStyleRecord() != nullptr;
  }
  uint16_t GetPriority() const override { return batch_->SortValue(); }
  void Apply(RoadLayoutParameter* parameter) override {
    BatchRenderState* state = batch_->GetRenderState();
    LayoutRule* rule = state != nullptr ? state->GetLayoutRule() : nullptr;
    if (rule != nullptr) rule->Apply(parameter);
  }
  RuleBatch* GetRuleBatch() override { return batch_; }
  uint64_t GetTileKey() const override { return tile_key_; }
  uint32_t GetTileIndex() const override { return tile_index_; }
  bool CarriesTraffic() const override { return (batch_->BatchKey() & kBatchKeyTrafficBit) != 0; }

 private:
  LineBatchLayoutNode* batch_ = nullptr;
  uint64_t tile_key_ = 0;
  uint32_t tile_index_ = 0;
};

namespace {

constexpr uint32_t kClasses0To8 = RoadClassRange(0, 8);
constexpr uint32_t kClasses0To4 = RoadClassRange(0, 4);
constexpr uint32_t kClasses5To7 = RoadClassRange(5, 7);

// Both ends belong to the window: a zoom equal to either limit selects the per-class drawing in
// LayoutTrafficModes.
bool ZoomInTrafficClassWindow(float zoom) { return zoom >= kTrafficClassZoomMin && zoom <= kTrafficClassZoomMax; }

// The batches of `list` that the fill pass of a traffic layer draws: those
// without traffic (a road with traffic shows its band there).
void DropTrafficBatches(std::vector<RoadDrawBatch*>* list) {
  // Keeps the relative order of the remaining batches, so a sorted list needs no second sort. The
  // adapters themselves stay in the pool; only their pointers leave the list.
  list->erase(std::remove_if(list->begin(), list->end(), [](RoadDrawBatch* batch) { return batch->CarriesTraffic(); }),
              list->end());
}

// Calls `fn` with the ready road tile of every grid of `group`.
template <class Fn>
void ForEachReadyTile(TileGroup* group, Fn fn) {
  if (group == nullptr) return;
  for (size_t i = 0; i < group->Count(); ++i) {
    // The local smart pointer holds the grid while fn works on the tile that belongs to it.
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    if (RoadLayoutTile* tile = ReadyRoadTile(grid.Get())) fn(tile);
  }
}

// Calls `fn` with the complete (ready) resource of every grid of `group`.
template <class Fn>
void ForEachReadyResource(TileGroup* group, Fn fn) {
  // Unlike ForEachReadyTile, this also passes on resources that are not a RoadLayoutTile, which
  // the collecting methods read through the grid batch functions.
  if (group == nullptr) return;
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    if (vitrel::GraphicsResource* resource = grid != nullptr ? grid->GetCompleteResource() : nullptr) fn(resource);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// RoadLayoutParameter

RoadLayoutParameter::RoadLayoutParameter(vitrel::LayoutParameter* base)
    : MapLayoutParameter(base != nullptr ? base->GetFramework() : nullptr), base_(base) {
  // The layout state is passed by address, so what SetStyleEntry writes into the member is what
  // the rules read through the map-core parameter.
  AdoptBase(base, &layout_state_);
}

RoadLayoutParameter::~RoadLayoutParameter() {}

// Both views of the batch must change together: the road batch for road code and the rule batch
// for the layout rules. A batch without a rule batch leaves current_batch null.
void RoadLayoutParameter::SetCurrentBatch(RoadDrawBatch* batch) {
  current_road_batch_ = batch;
  current_batch = batch != nullptr ? batch->GetRuleBatch() : nullptr;
}

RoadStyleEntry RoadLayoutParameter::GetStyleEntry() const {
  RoadStyleEntry entry;
  entry.entry = layout_state_.current_entry;
  entry.index = layout_state_.entry_index;
  return entry;
}

void RoadLayoutParameter::SetStyleEntry(const RoadStyleEntry& entry) {
  layout_state_.current_entry = entry.entry;
  layout_state_.entry_index = entry.index;
}

// ---------------------------------------------------------------------------
// RoadLayoutNodeBase

RoadLayoutNodeBase::RoadLayoutNodeBase(vitrel::Framework* framework, size_t batch_room, size_t traffic_room)
    : framework_(framework) {
  // Reserves room to avoid growth during layout; the sizes are not limits, and a node that keeps
  // its batches elsewhere passes 0.
  batches_.reserve(batch_room);
  traffic_lines_.reserve(traffic_room);
}

RoadLayoutNodeBase::~RoadLayoutNodeBase() {}

// Stores the hand-over twice: the group and scene state for this class's own layout, and the same
// group with the layer fields as the base node's input. The traffic group is not part of this call
// and keeps its value.
void RoadLayoutNodeBase::Submit(TileGroup* group, int32_t layer_code, int32_t order_word, uint8_t flag_a,
                                uint8_t flag_b, RoadSceneState* state) {
  tile_group_ = group;
  scene_state_ = state;
  LayerLayoutInput input;
  input.group = group;
  input.layer_id = layer_code;
  input.style_id = order_word;
  input.flag_a = flag_a;
  input.flag_b = flag_b;
  SetLayerInput(input);
}

// Dropping the tile group is enough to stop the road drawing, since DoLayout tests it first. The
// scene state and traffic group are left in place, so a traffic group alone draws nothing.
void RoadLayoutNodeBase::DropHandOver() {
  tile_group_ = nullptr;
  ResetLayerInput();
}

// The road part is skipped for a missing or empty group, but the cleanup and the base layout run
// regardless. The base receives the framework's parameter, not the road one, whose life ends with
// the block above.
void RoadLayoutNodeBase::DoLayout(vitrel::LayoutParameter* lp) {
  if (tile_group_ != nullptr && tile_group_->Count() > 0) {
    RoadLayoutParameter parameter(lp);
    parameter.SetSceneState(scene_state_.Get());
    RoadLayout(&parameter);
    // Comes after RoadLayout so that a tile is noted only once this node has had its turn at
    // drawing it.
    NoteLaidOutTiles();
  }
  batches_.clear();
  traffic_lines_.clear();
  // Hands every adapter back for reuse. The next Wrap rebinds the first one, so a batch pointer
  // kept in a list beyond this point would silently refer to another batch.
  pool_used_ = 0;
  vitrel::LayoutNode::DoLayout(lp);
}

// Records on each tile resource the first frame in which it was laid out, together with whether
// its grid has a style level applied.
void RoadLayoutNodeBase::NoteLaidOutTiles() {
  if (framework_ == nullptr) return;
  const int64_t frame = framework_->GetFrameRecord().logic_frame_count;
  const auto note = [frame](TileGroup* group) {
    for (size_t i = 0; i < group->Count(); ++i) {
      vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
      auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
      CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
      // A resource that already has a laid-out frame is skipped, so later frames do not overwrite
      // the first one.
      if (resource == nullptr || !resource->IsComplete() || resource->GetLaidOutFrame() != 0) continue;
      // A styled tile's lines may queue some frames after its style: its
      // line effects are made first. Until one of them is queued the frame
      // does not show the tile.
      auto* road = dynamic_cast<RoadGridResource*>(resource);
      // Skipping leaves the laid-out frame at 0, so the same tile is tested again at the next
      // layout.
      if (road != nullptr && road->StyledLinesUnqueued()) continue;
      resource->NoteReadyInLayout(frame, common->GetAppliedStyleLevel() != 0);
    }
  };
  note(tile_group_.Get());
  // The traffic tiles this node drew over its roads count as laid out too.
  if (traffic_group_ != nullptr && GetBool(kBoolRuntimeTmc)) note(traffic_group_.Get());
}

// The three state readers answer false or 0 without a framework or state machine, so a node in
// that condition treats traffic as not shown.
bool RoadLayoutNodeBase::GetBool(int32_t id) const {
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

int32_t RoadLayoutNodeBase::GetInt(int32_t id) const {
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetInt(id) : 0;
}

float RoadLayoutNodeBase::GetFloat(int32_t id) const {
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

void RoadLayoutNodeBase::SortByOrder(std::vector<RoadDrawBatch*>* list) {
  // Batches of one order value go by tile key and their place in the tile,
  // never by the order the tiles lie in the group; the stable sort keeps
  // the collection order of batches that agree on all three. The scratch
  // buffer is the thread's own, so the layout allocates nothing per frame.
  thread_local std::vector<RoadDrawBatch*> scratch;
  qtk::StableSort(list, &scratch, [](const RoadDrawBatch* a, const RoadDrawBatch* b) {
    // Example: keys (order, tile, index) of (5,1,0), (3,2,1), (3,2,0) and (3,1,4) end as (3,1,4),
    // (3,2,0), (3,2,1), (5,1,0).
    if (a->GetOrderValue() != b->GetOrderValue()) return a->GetOrderValue() < b->GetOrderValue();
    if (a->GetTileKey() != b->GetTileKey()) return a->GetTileKey() < b->GetTileKey();
    return a->GetTileIndex() < b->GetTileIndex();
  });
}

// Returns null for a batch that is not a line batch; callers leave it out of the list. The index
// still counts it, so tile indices may have gaps but keep their order.
RoadDrawBatch* RoadLayoutNodeBase::Wrap(LayoutRuleBase* batch, uint64_t tile_key, uint32_t tile_index) {
  auto* line = dynamic_cast<LineBatchLayoutNode*>(batch);
  if (line == nullptr) return nullptr;
  // The pool holds pointers to adapters rather than the adapters themselves, so growing it does
  // not move those already placed in a list.
  if (pool_used_ == draw_pool_.size()) draw_pool_.push_back(std::make_unique<LineBatchDraw>());
  LineBatchDraw* draw = draw_pool_[pool_used_++].get();
  draw->Bind(line, tile_key, tile_index);
  return draw;
}

void RoadLayoutNodeBase::CollectTileClasses(vitrel::GraphicsResource* resource, uint32_t class_mask,
                                            std::vector<RoadDrawBatch*>* list) {
  // A resource that is a RoadLayoutTile appends batches of its own and needs no adapters. For
  // others the mask becomes one flag byte per class: with the mask of class 5 alone, flags[5] is 1
  // and the rest are 0.
  if (auto* tile = dynamic_cast<RoadLayoutTile*>(resource)) {
    tile->CollectByClassSet(class_mask, list);
    return;
  }
  uint8_t flags[kRoadClassCount];
  for (int32_t c = 0; c < kRoadClassCount; ++c) flags[c] = (class_mask & RoadClassBit(c)) != 0 ? 1 : 0;
  scratch_.clear();
  CollectRoadGridBatches(resource, flags, kRoadClassCount, &scratch_);
  const uint64_t tile_key = resource->GetKey();
  for (size_t i = 0; i < scratch_.size(); ++i) {
    if (RoadDrawBatch* draw = Wrap(scratch_[i], tile_key, static_cast<uint32_t>(i))) list->push_back(draw);
  }
  scratch_.clear();
}

// Same two routes as CollectTileClasses, with the z-level in place of the class mask. The list is
// left unsorted; the z-level nodes sort it once the tiles are in.
void RoadLayoutNodeBase::CollectTileZLevel(vitrel::GraphicsResource* resource, int32_t z,
                                           std::vector<RoadDrawBatch*>* list) {
  if (auto* tile = dynamic_cast<RoadLayoutTile*>(resource)) {
    tile->CollectZLevel(z, list);
    return;
  }
  scratch_.clear();
  CollectRoadGridZLevel(resource, z, &scratch_);
  const uint64_t tile_key = resource->GetKey();
  for (size_t i = 0; i < scratch_.size(); ++i) {
    if (RoadDrawBatch* draw = Wrap(scratch_[i], tile_key, static_cast<uint32_t>(i))) list->push_back(draw);
  }
  scratch_.clear();
}

// Appends to the list and then sorts all of it, including what it held before. Callers that want a
// single class must therefore start with an empty list.
void RoadLayoutNodeBase::Collect(uint32_t class_mask, std::vector<RoadDrawBatch*>* list) {
  ForEachReadyResource(tile_group_.Get(), [this, class_mask, list](vitrel::GraphicsResource* resource) {
    CollectTileClasses(resource, class_mask, list);
  });
  SortByOrder(list);
}

// Uses the pass and direction the parameter already has. Nodes that call this directly and never
// set a direction draw with the initial 0.
void RoadLayoutNodeBase::DrawPlain(const std::vector<RoadDrawBatch*>& list, RoadLayoutParameter* parameter) {
  for (RoadDrawBatch* batch : list) {
    // Set before the entries, because a rule reads the current batch and the style entry together
    // from the parameter.
    parameter->SetCurrentBatch(batch);
    const int32_t entries = batch->GetStyleEntryCount();
    for (int32_t i = 0; i < entries; ++i) {
      parameter->SetStyleEntry(batch->GetStyleEntry(i));
      batch->Apply(parameter);
    }
  }
  parameter->SetCurrentBatch(nullptr);
}

void RoadLayoutNodeBase::Draw(const std::vector<RoadDrawBatch*>& list, int32_t direction,
                              RoadLayoutParameter* parameter) {
  parameter->SetDrawDirection(direction);
  DrawPlain(list, parameter);
}

// Lays out the traffic lines tile by tile in the tile's own order, each with every style entry of
// its tile. Nothing happens without a traffic group or while runtime traffic is off.
void RoadLayoutNodeBase::DrawTraffic(int32_t traffic_class, bool all, RoadLayoutParameter* parameter) {
  if (traffic_group_ == nullptr || !GetBool(kBoolRuntimeTmc)) return;
  // The wish for all lines counts only with class 0; any other class is drawn alone whatever `all`
  // says.
  const bool take_all = traffic_class == 0 && all;
  ForEachReadyTile(traffic_group_.Get(), [&](RoadLayoutTile* tile) {
    traffic_lines_.clear();
    // Leaves the lambda only, so a tile without lines of the class is skipped and the next one is
    // still visited.
    if (!tile->CollectTrafficLines(traffic_class, take_all, &traffic_lines_)) return;
    // Replaces the pass the caller set: a single class is laid out with its own number, so class 6
    // uses pass 6. The pass stays changed afterwards, and drawing that follows must set it again.
    parameter->SetPass(take_all ? kRoadPassTraffic : traffic_class);
    const int32_t entries = tile->GetStyleEntryCount();
    for (RoadTrafficLine* line : traffic_lines_) {
      for (int32_t i = 0; i < entries; ++i) {
        parameter->SetStyleEntry(tile->GetStyleEntry(i));
        line->Layout(parameter);
      }
    }
  });
  traffic_lines_.clear();
}

// ---------------------------------------------------------------------------
// RoadNormalLayoutNode

RoadNormalLayoutNode::RoadNormalLayoutNode(vitrel::Framework* framework)
    : RoadLayoutNodeBase(framework, kBatchRoom, kTrafficRoom) {
  second_batches_.reserve(kBatchRoom);
  SetModeWord(kRoadModeRoad);
}

RoadNormalLayoutNode::~RoadNormalLayoutNode() {}

// Fills batches_ for one of the two base modes and returns the direction its lines are to be
// walked in. A mode other than kRoadModeRoad is taken as the traffic base.
int32_t RoadNormalLayoutNode::CollectRoadMode(int32_t mode) {
  if (mode == kRoadModeRoad) {
    Collect(kClasses0To8, &batches_);
    return kRoadDrawBackward;
  }
  Collect(RoadClassBit(8), &batches_);
  // This second call sorts both sets together, so class 8 does not stay in front; it mixes with
  // classes 0 to 4 by order value. On a full tie class 8 comes first, because the sort is stable
  // and it was collected first.
  Collect(kClasses0To4, &batches_);
  return kRoadDrawNone;
}

void RoadNormalLayoutNode::RoadLayout(RoadLayoutParameter* parameter) {
  const int32_t mode = GetModeWord();
  // Rules see the mode counted from the base of 20, so mode word 23 becomes road mode 3.
  parameter->SetRoadMode(mode - kRoadModeBase);
  if (mode == kRoadModeRoad || mode == kRoadModeTrafficBase) {
    const int32_t direction = CollectRoadMode(mode);
    // The casing pass covers the whole list before the fill pass begins, so within this node no
    // casing is laid out after a fill.
    parameter->SetPass(kRoadPassCasing);
    Draw(batches_, direction, parameter);
    parameter->SetPass(kRoadPassFill);
    Draw(batches_, direction, parameter);
  } else {
    LayoutTrafficModes(mode, parameter);
  }
  batches_.clear();
  second_batches_.clear();
}

// Expects batches_ to be empty on entry. One node with kRoadModeTrafficClasses lays out the
// casings of classes 0 to 7; the nodes with the single-class modes add only fill and traffic, so
// they rely on that node for their casings.
void RoadNormalLayoutNode::LayoutTrafficModes(int32_t mode, RoadLayoutParameter* parameter) {
  if (mode < kRoadModeTrafficClasses || mode > kRoadModeLast) return;
  // Pass 4 of one class after its traffic, or before it.
  auto fill = [this, parameter](int32_t road_class, int32_t direction) {
    // Sets the pass itself because a preceding DrawTraffic may have left a class number there.
    parameter->SetPass(kRoadPassFill);
    Collect(RoadClassBit(road_class), &batches_);
    DropTrafficBatches(&batches_);
    Draw(batches_, direction, parameter);
    batches_.clear();
  };
  auto traffic = [this, parameter](int32_t traffic_class, bool all) {
    parameter->SetPass(kRoadPassTraffic);
    DrawTraffic(traffic_class, all, parameter);
  };
  // Inside the window each class has its own traffic step next to its fill. Outside it, the
  // kRoadModeTrafficClasses node draws the traffic of all classes at once.
  if (ZoomInTrafficClassWindow(GetFloat(kFloatStateStyleZoom))) {
    switch (mode) {
      case kRoadModeTrafficClasses:
        parameter->SetPass(kRoadPassCasing);
        Collect(kClasses0To4, &batches_);
        Draw(batches_, kRoadDrawForward, parameter);
        // Without this clear the next Collect would merge both class sets, and classes 0 to 4
        // would get a second casing in the other direction.
        batches_.clear();
        Collect(kClasses5To7, &batches_);
        Draw(batches_, kRoadDrawBackward, parameter);
        batches_.clear();
        traffic(0, false);
        fill(0, kRoadDrawForward);
        return;
      case kRoadModeGghOther:
        fill(1, kRoadDrawForward);
        traffic(1, false);
        return;
      case kRoadModeErJiLu:
        traffic(2, false);
        fill(2, kRoadDrawForward);
        return;
      case kRoadModeShengDao:
        traffic(3, false);
        fill(3, kRoadDrawForward);
        return;
      case kRoadModeGghSuiDao:
        fill(4, kRoadDrawForward);
        traffic(4, false);
        return;
      case kRoadModeGuoDao:
        fill(6, kRoadDrawBackward);
        traffic(6, false);
        return;
      case kRoadModeHuanXian:
        fill(5, kRoadDrawBackward);
        traffic(5, false);
        return;
      case kRoadModeGaoSu:
        fill(7, kRoadDrawBackward);
        traffic(7, false);
        return;
      default:
        // The range check at the top has removed foreign modes, so what arrives here is
        // kRoadModeLast or a mode in range without a case above; it draws traffic without any
        // fill.
        traffic(kTrafficClassLast, false);
        return;
    }
  }
  switch (mode) {
    case kRoadModeTrafficClasses:
      Collect(kClasses0To4, &batches_);
      parameter->SetPass(kRoadPassCasing);
      Draw(batches_, kRoadDrawForward, parameter);
      // Goes to a second list because batches_ is needed again below: the same classes 0 to 4 get
      // their fill after the traffic, without being collected twice.
      Collect(kClasses5To7, &second_batches_);
      Draw(second_batches_, kRoadDrawBackward, parameter);
      traffic(0, true);
      parameter->SetPass(kRoadPassFill);
      DropTrafficBatches(&batches_);
      Draw(batches_, kRoadDrawForward, parameter);
      return;
    case kRoadModeGuoDao:
      // Traffic comes before the fill here, the reverse of the order this mode uses inside the
      // zoom window; the same holds for the next two cases.
      traffic(6, false);
      fill(6, kRoadDrawBackward);
      return;
    case kRoadModeHuanXian:
      traffic(5, false);
      fill(5, kRoadDrawBackward);
      return;
    case kRoadModeGaoSu:
      traffic(7, false);
      fill(7, kRoadDrawBackward);
      return;
    case kRoadModeLast:
      traffic(kTrafficClassLast, false);
      return;
    default:
      // 23 to 26 draw nothing outside the zoom window.
      return;
  }
}

// ---------------------------------------------------------------------------
// RoadPriorityFirstLayoutNode

RoadPriorityFirstLayoutNode::RoadPriorityFirstLayoutNode(vitrel::Framework* framework)
    : RoadNormalLayoutNode(framework) {
  group_.reserve(kBatchRoom);
}

RoadPriorityFirstLayoutNode::~RoadPriorityFirstLayoutNode() {}

// Draws casing and fill per priority instead of casing for the whole list first, so a higher
// group's casing comes after a lower group's fill. The traffic modes keep the plain node's
// behaviour.
void RoadPriorityFirstLayoutNode::RoadLayout(RoadLayoutParameter* parameter) {
  const int32_t mode = GetModeWord();
  if (mode != kRoadModeRoad && mode != kRoadModeTrafficBase) {
    RoadNormalLayoutNode::RoadLayout(parameter);
    return;
  }
  parameter->SetRoadMode(mode - kRoadModeBase);
  const int32_t direction = CollectRoadMode(mode);
  auto draw_group = [this, direction, parameter]() {
    if (group_.empty()) return;
    parameter->SetPass(kRoadPassCasing);
    Draw(group_, direction, parameter);
    parameter->SetPass(kRoadPassFill);
    Draw(group_, direction, parameter);
    group_.clear();
  };
  bool have_priority = false;
  uint16_t priority = 0;
  for (RoadDrawBatch* batch : batches_) {
    // A batch without a style record is not drawn at all in these modes and does not break up a
    // group.
    if (!batch->HasStyleRecord()) continue;
    const uint16_t value = batch->GetPriority();
    // Draws the finished group before the new batch joins. With priorities 3, 3, 7 the third batch
    // triggers casing and fill for both 3s, and the group then holds just the 7.
    if (have_priority && value != priority) draw_group();
    priority = value;
    have_priority = true;
    group_.push_back(batch);
  }
  // The loop draws a group only when the priority changes, so the last one is still waiting here.
  draw_group();
  batches_.clear();
}

// ---------------------------------------------------------------------------
// RoadZLevelLayoutNode

RoadZLevelLayoutNode::RoadZLevelLayoutNode(vitrel::Framework* framework) : RoadLayoutNodeBase(framework, 0, 0) {
  // The levels have lists of their own, which is why the base is given no room for batches or
  // traffic lines.
  for (auto& level : levels_) level.reserve(kBatchRoom);
}

RoadZLevelLayoutNode::~RoadZLevelLayoutNode() {}

// Collects every level in one walk over the tiles, then draws them upwards from 0, so a higher
// level's casing follows the fill of the levels below it.
void RoadZLevelLayoutNode::RoadLayout(RoadLayoutParameter* parameter) {
  if (GetBool(kBoolSkipZLevelLayout) || GetInt(kIntStateCurrentZoom) < kRoadZLevelMinZoom) return;
  bool added = false;
  ForEachReadyResource(GetTileGroup(), [this, &added](vitrel::GraphicsResource* resource) {
    for (int32_t z = 0; z < kRoadZLevelCount; ++z) {
      const size_t before = levels_[z].size();
      CollectTileZLevel(resource, z, &levels_[z]);
      added = added || levels_[z].size() != before;
    }
  });
  // Returning here leaves nothing behind: no level gained a batch, and the loop below empties each
  // level it draws.
  if (!added) return;
  for (auto& level : levels_) {
    if (level.empty()) continue;
    SortByOrder(&level);
    parameter->SetPass(kRoadPassCasing);
    DrawPlain(level, parameter);
    parameter->SetPass(kRoadPassFill);
    DrawPlain(level, parameter);
    level.clear();
  }
}

// ---------------------------------------------------------------------------
// RoadAfterLineLayoutNode

RoadAfterLineLayoutNode::RoadAfterLineLayoutNode(vitrel::Framework* framework)
    : RoadLayoutNodeBase(framework, kBatchRoom, 0) {}

RoadAfterLineLayoutNode::~RoadAfterLineLayoutNode() {}

// Draws one road class in the fill pass alone, with no casing.
void RoadAfterLineLayoutNode::RoadLayout(RoadLayoutParameter* parameter) {
  batches_.clear();
  parameter->SetPass(kRoadPassFill);
  Collect(RoadClassBit(kRoadClassAfterLine), &batches_);
  DrawPlain(batches_, parameter);
  batches_.clear();
}

// ---------------------------------------------------------------------------
// TmcZLevelLayoutNode

TmcZLevelLayoutNode::TmcZLevelLayoutNode(vitrel::Framework* framework)
    : RoadLayoutNodeBase(framework, kBatchRoom, kTrafficRoom) {}

TmcZLevelLayoutNode::~TmcZLevelLayoutNode() {}

void TmcZLevelLayoutNode::RoadLayout(RoadLayoutParameter* parameter) {
  const RoadSceneState* state = GetSceneState();
  const bool low_device = state != nullptr && state->low_device != 0;
  // A low device counts as having no traffic, which also lifts the stricter zoom limit below and
  // lets the roads be drawn from kRoadZLevelMinZoom on.
  const bool traffic = GetBool(kBoolRuntimeTmc) && !low_device;
  const int32_t zoom = GetInt(kIntStateCurrentZoom);
  if ((traffic && zoom < kTrafficZLevelMinZoom) || zoom < kRoadZLevelMinZoom || GetBool(kBoolSkipZLevelLayout)) return;
  // Completes one level before collecting the next, so both lists must be empty at the end of each
  // round; otherwise a level's lines would be drawn again with the next.
  for (int32_t z = 0; z < kRoadZLevelCount; ++z) {
    ForEachReadyResource(GetTileGroup(),
                         [this, z](vitrel::GraphicsResource* resource) { CollectTileZLevel(resource, z, &batches_); });
    if (traffic) {
      ForEachReadyTile(GetTrafficTileGroup(),
                       [this, z](RoadLayoutTile* tile) { tile->CollectTrafficZLevel(z, &traffic_lines_); });
    }
    SortByOrder(&batches_);
    parameter->SetPass(kRoadPassCasing);
    DrawPlain(batches_, parameter);
    parameter->SetPass(kRoadPassTraffic);
    // Clears the entry the last road batch left in the parameter, so that the traffic lines do not
    // pick up a road's style. Here they are laid out once each, not per style entry of their tile
    // as in DrawTraffic.
    parameter->SetStyleEntry(RoadStyleEntry());
    for (RoadTrafficLine* line : traffic_lines_) line->Layout(parameter);
    parameter->SetPass(kRoadPassFill);
    DrawPlain(batches_, parameter);
    batches_.clear();
    traffic_lines_.clear();
  }
}

// ---------------------------------------------------------------------------

RoadLayoutNodeBase* CreateRoadLayoutNode(const char* type, vitrel::Framework* framework) {
  // A null or unknown name gives null, so callers must test the result. Names are compared whole
  // and case-sensitively; "tmc_zlevel" does not match "zlevel".
  if (type == nullptr) return nullptr;
  if (strcmp(type, "normal") == 0) return new RoadNormalLayoutNode(framework);
  if (strcmp(type, "priority_first") == 0) return new RoadPriorityFirstLayoutNode(framework);
  if (strcmp(type, "zlevel") == 0) return new RoadZLevelLayoutNode(framework);
  if (strcmp(type, "after_line") == 0) return new RoadAfterLineLayoutNode(framework);
  if (strcmp(type, "tmc_zlevel") == 0) return new TmcZLevelLayoutNode(framework);
  return nullptr;
}

}  // namespace maco
