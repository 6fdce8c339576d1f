/*
 * Lays out the visible indoor buildings and commits their batches, with each layout node handling
 * one content kind such as areas, roads, shops, sides or roofs. DoLayout first collects a list of
 * draws: candidate buildings, then the active one with its floor switch, each split into floors
 * and sub-resources. CommitDraws then turns the list into renderers, with style, material and
 * placement caches kept in each sub-resource's effect holder. The nodes read the floor-switch
 * animation from the shared manager, and only the roof node writes it back. A layer binds its node
 * to the scene's manager and state before each layout.
 */
#include "map_base/indoor/indoor_layers.h"

#include <math.h>

#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_state_queries.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/indoor/meshes/indoor_effects.h"
#include "map_base/indoor/meshes/indoor_shop_batch_renderer.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_scene_state.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/resource_state.h"
#include "render/math/math.h"

namespace maco {

namespace {

// Floor grids are keyed under this data type.
constexpr uint32_t kIndoorLayoutFloorGridType = 6;

// Null covers four cases alike: no grid, no resource yet, a resource in a state that is not ready,
// and a resource of another class. Callers just skip the building for this frame.
SeniorIndoorFloorResource* ReadyFloorResource(SeniorIndoorFloorGrid* grid) {
  if (grid == nullptr) return nullptr;
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  if (resource == nullptr || !IsIndoorStateReady(resource->GetState())) return nullptr;
  return dynamic_cast<SeniorIndoorFloorResource*>(resource);
}

}  // namespace

// Fills all colour entries or none: on false the array is left as it was, so the caller must not
// use it.
bool IndoorDrawColors(const StyleItem& record, uint32_t colors[kIndoorColorEntries]) {
  // A wall's part style carries its five colours; a region or a line its
  // fill (a line without fill its stroke) for every role.
  if (const auto* part = dynamic_cast<const IndoorPartStyle*>(&record)) {
    for (int32_t c = 0; c < kIndoorColorEntries; ++c) colors[c] = part->colors[c];
    return true;
  }
  const auto* level = dynamic_cast<const StyleLevelItem*>(&record);
  if (level == nullptr) return false;
  // A fill of 0 counts as no fill. With fillColor 0 and strokeColor 0xFF112233 every entry becomes
  // 0xFF112233, while any other fill wins over the stroke.
  const uint32_t colour = level->fillColor != 0 ? level->fillColor : level->strokeColor;
  for (int32_t c = 0; c < kIndoorColorEntries; ++c) colors[c] = colour;
  return true;
}

// --- IndoorLayoutNode ---

IndoorLayoutNode::IndoorLayoutNode(vitrel::Framework* framework) : framework_(framework) {}

IndoorLayoutNode::~IndoorLayoutNode() = default;

// The kind decides which branch of EmitFloor the node runs, and the scene type decides which shop
// id the style overrides are matched by. The manager and state are shared with the other nodes
// bound to the same scene.
void IndoorLayoutNode::Bind(IndoorBuildingManager* manager, SeniorIndoorSceneState* state, int32_t kind,
                            int32_t scene_type) {
  manager_ = manager;
  state_ = state;
  kind_ = kind;
  scene_type_ = scene_type;
}

void IndoorLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  // Cleared before the checks, so a hidden scene or a missing manager leaves no draws of an
  // earlier frame in the list.
  draws_.clear();
  if (state_ && state_->IsShown() && manager_) {
    IndoorLayoutContext context;
    LayoutIndoor(&context);
    // Without a layout parameter the draws are collected but not committed. The base class layout
    // below runs in either case.
    if (lp != nullptr) {
      vitrel::RenderObjectCommiter committer(lp);
      CommitDraws(&committer);
    }
  }
  MapCoreLayoutNode::DoLayout(lp);
}

// Returns the number of renderers the committer took, which can differ from the number of draws,
// since one batch may have several renderers and unready ones have none.
int32_t IndoorLayoutNode::CommitDraws(vitrel::RenderObjectCommiter* committer) {
  if (committer == nullptr || framework_ == nullptr) return 0;
  // The counters are reset in a loop of their own because one sub-resource can appear in several
  // draws. Resetting them while committing would give a later draw the placement of an earlier one
  // and overwrite its matrices.
  for (const IndoorLayoutDraw& draw : draws_) {
    if (draw.sub_resource != nullptr && draw.sub_resource->Holder() != nullptr) {
      draw.sub_resource->Holder()->placements_used = 0;
    }
  }
  int32_t committed = 0;
  for (const IndoorLayoutDraw& draw : draws_) {
    if (draw.sub_resource == nullptr) continue;
    // This test also backs the static_cast in CommitShopBatch, which is reached only from here.
    if (draw.sub_resource->IsBatch()) {
      committed += CommitShopBatch(draw, committer);
    } else if (draw.kind != kIndoorContentRoads || draw.pass == kIndoorRoadPassFirst) {
      // A road's two passes draw its one batch once.
      committed += CommitDrawBatch(draw, committer);
    }
  }
  return committed;
}

namespace {

// Only a floor the render side has created draws: before that its
// batches may still be uploading.
bool IndoorDrawCreated(const IndoorSubResource& sub) {
  const CZvCommonGridResource* resource = sub.GetGridResource();
  return resource != nullptr && resource->GetState() == vitrel::kTileComplete;
}

}  // namespace

// Commits a batch coloured from the holder's style record. Two caches are checked in turn: the
// material, redone when the record changes, and the renderers, redone when the material version
// moves. Anything not ready gives 0 and is tried again in the next frame.
int32_t IndoorLayoutNode::CommitDrawBatch(const IndoorLayoutDraw& draw, vitrel::RenderObjectCommiter* committer) {
  IndoorSubResource* sub = draw.sub_resource;
  IndoorEffectHolder* holder = sub->Holder();
  if (!IndoorDrawCreated(*sub) || holder == nullptr || !holder->record) return 0;
  IndoorShopBatch* batch = holder->draw_batch.get();
  if (batch == nullptr || !batch->IsUploaded()) return 0;
  // The record is compared by address, so the colours are read again when the holder has got
  // another record object.
  if (!holder->draw_material || holder->draw_record != holder->record.Get()) {
    uint32_t colors[kIndoorColorEntries];
    if (!IndoorDrawColors(*holder->record, colors)) return 0;
    if (!holder->draw_material) holder->draw_material = vitrel::MakeSmart<IndoorShopBatchMaterial>();
    holder->draw_material->SetSlotColors(kIndoorDrawBatchSlot, colors);
    holder->draw_record = holder->record.Get();
    // Marks the renderers as out of date: if they were built at version 3 and the material is now
    // at 4, the next test rebuilds them.
    ++holder->material_version;
  }
  if (holder->renderers.empty() || holder->renderer_version != holder->material_version) {
    holder->renderers.clear();
    MakeIndoorShopBatchRenderers(framework_, *batch, *holder->draw_material, &holder->material_data,
                                 &holder->renderers);
    holder->renderer_version = holder->material_version;
    // Counts the builds so that the extra placements, which hold renderers of their own, can tell
    // that theirs belong to an older build.
    ++holder->renderer_builds;
  }
  return PlaceAndCommit(holder, *batch, *holder->draw_material, draw, committer);
}

// Unlike CommitDrawBatch this makes no material: it uses the one in the holder, which
// ApplyShopOverrides drops when the overrides change. Until there is a material again, the batch
// commits nothing.
int32_t IndoorLayoutNode::CommitShopBatch(const IndoorLayoutDraw& draw, vitrel::RenderObjectCommiter* committer) {
  auto* sub = static_cast<IndoorShopBatchSubResource*>(draw.sub_resource);
  if (!IndoorDrawCreated(*sub)) return 0;
  IndoorShopBatch* batch = sub->BatchIfMade();
  IndoorEffectHolder* holder = sub->Holder();
  auto* material = holder != nullptr ? dynamic_cast<IndoorShopBatchMaterial*>(holder->material.Get()) : nullptr;
  if (batch == nullptr || !batch->IsUploaded() || material == nullptr) return 0;
  if (holder->renderers.empty() || holder->renderer_version != holder->material_version) {
    holder->renderers.clear();
    MakeIndoorShopBatchRenderers(framework_, *batch, *material, &holder->material_data, &holder->renderers);
    holder->renderer_version = holder->material_version;
    ++holder->renderer_builds;
  }
  return PlaceAndCommit(holder, *batch, *material, draw, committer);
}

// Gives the draw a set of renderers and a parameter buffer of its own, writes its place into the
// buffer and commits. The buffer is shared by the renderers of one draw but not between draws of
// the same batch.
int32_t IndoorLayoutNode::PlaceAndCommit(IndoorEffectHolder* holder, const IndoorShopBatch& batch,
                                         const IndoorShopBatchMaterial& material, const IndoorLayoutDraw& draw,
                                         vitrel::RenderObjectCommiter* committer) {
  if (holder->renderers.empty()) return 0;
  // The first draw of the pass places the holder's own renderers; a later
  // one (the same batch at another height or alpha) its own set, so that
  // each draw keeps its place.
  const size_t place = holder->placements_used++;
  std::vector<vitrel::SmartPtr<EffectRenderer>>* renderers = &holder->renderers;
  vitrel::SmartPtr<EffectParamBufferBase>* param_buffer = &holder->param_buffer;
  if (place > 0) {
    // Place 0 is the holder's own set, so extra placements are counted from place 1. The third
    // draw of a batch has place 2, grows the vector to 2 and uses index 1.
    if (holder->extra_placements.size() < place) holder->extra_placements.resize(place);
    IndoorEffectHolder::Placement& extra = holder->extra_placements[place - 1];
    // An extra set is kept from frame to frame and built again only when it is empty or the
    // holder's own renderers have been rebuilt since.
    if (extra.renderers.empty() || extra.renderer_builds != holder->renderer_builds) {
      extra.renderers.clear();
      MakeIndoorShopBatchRenderers(framework_, batch, material, &holder->material_data, &extra.renderers);
      extra.renderer_builds = holder->renderer_builds;
    }
    if (extra.renderers.empty()) return 0;
    renderers = &extra.renderers;
    param_buffer = &extra.param_buffer;
  }
  // The batch's place this frame: its building's origin, raised to the
  // draw's height, at the draw's alpha.
  if (!*param_buffer) *param_buffer = vitrel::MakeSmart<IndoorParamBuffer>();
  // The update takes only the x and y of the origin and the opacity. The height is added to the
  // block afterwards.
  EffectUpdaterParam update;
  update.framework = framework_;
  update.origin_x = static_cast<double>(draw.origin[0]);
  update.origin_y = static_cast<double>(draw.origin[1]);
  update.opacity = draw.alpha;
  EffectParamBufferBase* buffer = param_buffer->Get();
  buffer->UpdateWriteBlock(&update);
  if (veld::RenderEffectParamBlock* block = buffer->WriteBlock()) {
    // The lift along z has to go into both matrices, or the model and the projected position would
    // disagree. It is applied after UpdateWriteBlock has filled them and before Publish.
    const vitrel::Matrix4x4f raise = vitrel::Matrix4x4f::Translation(0.0, 0.0, draw.height);
    vitrel::Matrix4x4f::Multiply(block->model, block->model, raise);
    vitrel::Matrix4x4f::Multiply(block->mvp, raise, block->mvp);
  }
  buffer->Publish();

  int32_t committed = 0;
  for (const vitrel::SmartPtr<EffectRenderer>& renderer : *renderers) {
    // Set on each commit because the renderers may have been rebuilt since the last frame and the
    // buffer is not passed when they are made.
    renderer->SetParamBuffer(buffer);
    if (committer->Commit(renderer.Get())) ++committed;
  }
  return committed;
}

// Puts the context back to its neutral state. LayoutIndoor calls it before the candidates and
// again before the active building, so that the last candidate's floor, alpha and roof setting do
// not carry over. Without a state machine the map time counts as 0.
void IndoorLayoutNode::ResetContext(IndoorLayoutContext* context) const {
  IndoorSceneLinks* links = manager_->Scene();
  vitrel::StateMachine* states = links != nullptr ? links->States() : nullptr;
  context->map_time_zero = states == nullptr || states->GetInt(kIndoorParamMapTime) == 0;
  context->is_active = false;
  context->alpha = 1.0f;
  context->height = 0.0f;
  context->chosen_floor = kIndoorNoFloor;
  context->is_chosen = true;
  context->no_roofs = true;
  context->is_side = false;
}

// Collects the frame's draws: first each ready candidate at its shown floor, then the active
// building and, during a floor switch, the previous one. When indoor display is off it returns
// early, and the switch animation does not advance.
void IndoorLayoutNode::LayoutIndoor(IndoorLayoutContext* context) {
  draws_.clear();
  if (!manager_ || !manager_->IsIndoorShowEnabled()) return;
  ResetContext(context);
  const std::string& current_id = manager_->CurrentPoiId();
  const bool has_record = !current_id.empty();
  const int16_t current_floor = manager_->CurrentFloor();

  // The candidate buildings at the floors they show.
  for (const IndoorBuildingManager::FloorGridRef& grid : manager_->Candidates()) {
    SeniorIndoorFloorResource* resource = ReadyFloorResource(grid.Get());
    if (resource == nullptr) continue;
    context->alpha = 1.0f;
    // Candidates may show roofs. The reset before the active building sets no_roofs to true again,
    // so the active building is drawn open.
    context->no_roofs = false;
    context->chosen_floor = kIndoorNoFloor;
    // The building of the current record shows the recorded floor. For others the manager is
    // asked, and the floor stays kIndoorNoFloor if it fills in none.
    if (has_record && grid->building_id == current_id) {
      context->chosen_floor = current_floor;
      context->is_chosen = true;
    } else {
      context->is_chosen = false;
      int16_t floor = kIndoorNoFloor;
      manager_->GetShowFloorIndex(resource, grid->building_id, &floor);
      context->chosen_floor = floor;
    }
    LayoutBuilding(grid.Get(), context);
  }

  // The active building with the floor switch.
  ResetContext(context);
  IndoorSceneLinks* links = manager_->Scene();
  const float zoom = links != nullptr ? links->CameraZoom() : 0.0f;
  // The switch works with whole zoom levels: a camera zoom of 17.8 gives 17.
  const int32_t z = static_cast<int32_t>(floorf(zoom));
  // The references keep both grids alive until the end of the method, even when DropPreviousGrid
  // below releases the manager's own.
  vitrel::SmartPtr<SeniorIndoorFloorGrid> active(manager_->ActiveGrid());
  vitrel::SmartPtr<SeniorIndoorFloorGrid> previous(manager_->PreviousGrid());
  // Works out this frame of the switch from the stored animation: which of the two grids is drawn,
  // at what height and alpha, and the state for the next frame.
  const IndoorSwitchFrame frame =
      StepIndoorFloorSwitch(manager_->animation, has_record, active.Get() != nullptr, previous.Get() != nullptr, z);
  // The previous grid can go before or after the active one, and the order matters because
  // CommitDraws commits the draws in list order.
  if (frame.previous_first.drawn) LayoutPrevious(previous.Get(), frame.previous_first, context);
  if (frame.active.drawn) {
    context->is_active = true;
    context->height = frame.active.height;
    context->alpha = frame.active.alpha;
    if (has_record) context->chosen_floor = current_floor;
    LayoutBuilding(active.Get(), context);
    context->is_active = false;
  }
  if (frame.previous_last.drawn) LayoutPrevious(previous.Get(), frame.previous_last, context);
  // A switch moves only if frames keep coming, so more are requested while it still runs.
  if (frame.more_frames && links != nullptr) links->RequireRenderFrames(kParkingStatusFrames);

  // One node stores the state: the roof layer's, which lays out last.
  if (kind_ != kIndoorContentRoofs) return;
  // The other nodes have worked from the same starting state by now. If each of them stored the
  // next state, the switch would advance several steps in one frame.
  if (frame.drop_previous) manager_->DropPreviousGrid();
  manager_->animation = frame.next;
}

// Draws the previous grid as an active building, then puts height and alpha back to 0 and 1 so
// that its place in the switch does not reach a later draw.
void IndoorLayoutNode::LayoutPrevious(SeniorIndoorFloorGrid* previous, const IndoorSwitchDraw& draw,
                                      IndoorLayoutContext* context) {
  context->is_active = true;
  context->height = draw.height;
  context->alpha = draw.alpha;
  LayoutBuilding(previous, context);
  context->is_active = false;
  context->height = 0.0f;
  context->alpha = 1.0f;
}

// Plans which floors of one building to draw and at what height, and emits them. Nothing is
// emitted for a building that is switched off or whose resource is not ready.
void IndoorLayoutNode::LayoutBuilding(SeniorIndoorFloorGrid* grid, IndoorLayoutContext* context) {
  if (grid == nullptr) return;
  context->animating = manager_->animation.direction != kIndoorSwitchNone;
  if (!manager_->IsBuildingShowEnabled(grid->building_id)) return;
  context->grid_key = qtk::GridKeyWithDataType(grid->GetKey(), kIndoorLayoutFloorGridType);
  SeniorIndoorFloorResource* resource = ReadyFloorResource(grid);
  if (resource == nullptr) return;

  // Both lists run parallel to the resource's floors. A null floor still gets an entry, because
  // the plan answers with an index that is used in all of them; leaving it out would shift the
  // floors after it.
  numbers_.clear();
  orders_.clear();
  for (const auto& floor : resource->Floors()) {
    numbers_.push_back(floor ? floor->Number() : kIndoorNoFloor);
    orders_.push_back(floor ? floor->Storey() : 0);
  }
  IndoorFloorPlan plan;
  plan.numbers = &numbers_;
  plan.orders = &orders_;
  plan.kind = kind_;
  plan.active = context->is_active;
  plan.chosen_floor = context->chosen_floor;
  plan.no_roofs = context->no_roofs;
  plan.low_device = CoreStateQueries(framework_).IsLowDeviceMode();
  plan.context_height = context->height;
  IndoorSceneLinks* links = manager_->Scene();
  vitrel::StateMachine* states = links != nullptr ? links->States() : nullptr;
  plan.slab = states != nullptr && states->GetBool(kIndoorParamStoreySlab);

  // The plan already includes the context height, so each planned height replaces it instead of
  // being added. The saved value is put back for the caller.
  const float saved_height = context->height;
  context->origin[0] = resource->origin_x;
  context->origin[1] = resource->origin_y;
  for (const IndoorFloorDraw& draw : PlanIndoorFloors(plan)) {
    context->height = draw.height;
    EmitFloor(static_cast<int16_t>(numbers_[draw.floor]), draw.floor, resource->Floors()[draw.floor].get(), context);
  }
  context->height = saved_height;
}

// Emits the sub-resources of one floor for this node's kind. Shops and roofs change the context
// height for each item, so the floor's height is restored at the end.
void IndoorLayoutNode::EmitFloor(int16_t number, size_t index, void* floor_pointer, IndoorLayoutContext* context) {
  (void)index;
  auto* floor = static_cast<IndoorFloor*>(floor_pointer);
  if (floor == nullptr) return;
  const float floor_height = context->height;
  switch (kind_) {
    case kIndoorContentAreas:
      context->SetKindBits(kIndoorKindBitsAreas);
      for (const auto& sub : floor->Floors()) EmitSubResource(sub.Get(), number, context);
      break;
    case kIndoorContentRoads:
      context->SetKindBits(kIndoorKindBitsRoads);
      // All roads go through the first pass before any goes through the second: roads A and B give
      // A1, B1, A2, B2. CommitDraws commits only the entries of the first pass.
      for (int32_t pass : {kIndoorRoadPassFirst, kIndoorRoadPassSecond}) {
        context->pass = pass;
        for (const auto& sub : floor->Roads()) EmitSubResource(sub.Get(), number, context);
      }
      context->pass = 0;
      break;
    case kIndoorContentShops: {
      // Has to run before the batches are emitted: a changed override drops the material, and the
      // effect's Prepare step in EmitSubResource comes after it in the same frame.
      ApplyShopOverrides(floor);
      context->SetKindBits(kIndoorKindBitsShops);
      context->is_side = false;
      int32_t k = 0;
      for (const auto& sub : floor->ShopBatches()) {
        // The counter is raised before use, so the first batch gets step 1, the second step 2, and
        // each has a height of its own above the floor.
        context->height = IndoorStackedHeight(kind_, floor_height, ++k);
        EmitSubResource(sub.Get(), number, context);
      }
      break;
    }
    case kIndoorContentSides:
      context->SetKindBits(kIndoorKindBitsSides);
      context->is_side = true;
      for (const auto& sub : floor->Sides()) EmitSubResource(sub.Get(), number, context);
      context->is_side = false;
      break;
    case kIndoorContentRoofs: {
      // The chosen floor stays without a roof so that its inside can be seen; the building's other
      // planned floors keep theirs.
      if (context->no_roofs || number == context->chosen_floor) break;
      int32_t k = 0;
      for (const auto& sub : floor->Roofs()) {
        context->height = IndoorStackedHeight(kind_, floor_height, ++k);
        EmitSubResource(sub.Get(), number, context);
      }
      break;
    }
    default:
      break;
  }
  context->height = floor_height;
}

// Turns the state's raw override words into a style set and keeps it until the version changes.
// Null means that there are no overrides. The pointer refers to a member, so the next rebuild
// changes what it shows.
const IndoorStyleSet* IndoorLayoutNode::OverrideSet() {
  if (!state_ || state_->shop_styles.empty()) return nullptr;
  // Versions start at 1 for the batches (0 is "no overrides").
  const uint32_t version = state_->shop_style_version + 1;
  // A state version of 0 becomes 1 here. The separate flag is needed because a matching number
  // alone does not prove that the set has been built.
  if (override_set_built_ && override_set_.version == version) return &override_set_;
  override_set_.version = version;
  override_set_.shop_styles.clear();
  for (const auto& entry : state_->shop_styles) {
    const IndoorShopStyleOverride& words = entry.second;
    IndoorShopStyle style;
    style.style_key = words.words[0];
    // Tells a building style from a region style: one non-zero word other than the region word is
    // enough to make it a building style. Word 0 is the style key and is not looked at.
    bool building_style = false;
    for (size_t w = 1; w <= kIndoorBuildingStyleValues; ++w) {
      if (w != kIndoorOverrideRegionWord && words.words[w] != 0) building_style = true;
    }
    for (size_t w = 1; w <= kIndoorBuildingStyleValues; ++w) {
      // A region style carries one colour (its fill) for every role.
      const uint64_t value = building_style ? words.words[w] : words.words[kIndoorOverrideRegionWord];
      // The words are counted from 1 and the slot table from 0, hence w - 1. The cast keeps the
      // low 32 bits of the word as the colour. In a region style whose region word is 0xFF00FF00,
      // every slot gets 0xFF00FF00.
      style.colors[kIndoorOverrideValueOf[w - 1]].argb = static_cast<uint32_t>(value);
      style.colors[kIndoorOverrideValueOf[w - 1]].intensity = 1.0f;
    }
    override_set_.shop_styles[static_cast<int64_t>(entry.first)] = style;
  }
  override_set_built_ = true;
  return &override_set_;
}

// Parking scenes match the overrides by the second id, other scenes by the shop id. The set may be
// null and is still passed on, so that a batch also hears when there are no overrides.
void IndoorLayoutNode::ApplyShopOverrides(void* floor_pointer) {
  auto* floor = static_cast<IndoorFloor*>(floor_pointer);
  const IndoorStyleSet* set = OverrideSet();
  const int32_t mode = scene_type_ == kIndoorParkingSceneType ? kIndoorOverrideBySecondId : kIndoorOverrideByShopId;
  for (const auto& sub : floor->ShopBatches()) {
    auto* batch_sub = dynamic_cast<IndoorShopBatchSubResource*>(sub.Get());
    IndoorShopBatch* batch = batch_sub != nullptr ? batch_sub->BatchIfMade() : nullptr;
    if (batch == nullptr) continue;
    // A batch whose floor waits in the resource queue is being uploaded:
    // the overrides reach it once the floor is created.
    CZvCommonGridResource* resource = batch_sub->GetGridResource();
    if (resource != nullptr && resource->GetState() == vitrel::kTileQueuedForCreation) continue;
    const bool changed = batch->ApplyOverrides(mode, set);
    if (changed) {
      // The batch styles again: its queue, material and renderers are made
      // anew.
      if (IndoorEffectHolder* holder = batch_sub->Holder()) {
        // Emptying the renderers is enough to have CommitShopBatch build them again, whatever the
        // version numbers say. The build count raised there then renews the extra placements too.
        holder->ClearQueues();
        holder->queue_built = false;
        holder->material = nullptr;
        holder->renderers.clear();
      }
    }
    // Written for false as well, so the flag tells of the latest pass only. A batch skipped above
    // keeps its earlier flag.
    batch_sub->SetOverridesChanged(changed);
  }
}

// Brings the sub-resource's style up to date and appends one draw. The draw is added even when no
// style was found; the commit step leaves it out if it has no record or material.
void IndoorLayoutNode::EmitSubResource(IndoorSubResource* sub, int16_t number, IndoorLayoutContext* context) {
  if (sub == nullptr) return;
  if (kind_ != kIndoorContentRoads) {
    context->position[0] = static_cast<double>(sub->TileX());
    context->position[1] = static_cast<double>(sub->TileY());
  }
  // The render effect of the sub-resource's kind styles it at the zoom's
  // level and rebuilds its queue when needed.
  IndoorSceneLinks* links = manager_->Scene();
  if (IndoorSubResourceEffect* effect = IndoorEffectFor(*sub)) {
    IndoorEffectFrame frame;
    frame.style_manager = links != nullptr ? links->Styles() : nullptr;
    frame.zoom = links != nullptr ? links->CameraZoom() : 0.0f;
    frame.level = static_cast<int32_t>(floorf(frame.zoom));
    IndoorEffectHolder* holder = sub->Holder();
    // A style is looked up again only when there is none or the whole zoom level changes: going
    // from 17.2 to 17.9 keeps it, going on to 18.0 does not.
    if (holder != nullptr && frame.style_manager != nullptr && (!holder->record || holder->level != frame.level)) {
      effect->ApplyStyle(sub, frame.style_manager, frame.level);
    }
    if (holder != nullptr && holder->record) effect->Prepare(sub, frame);
  }
  // The context is copied by value because the next floor or item changes it, while the draws are
  // used only after the whole layout is done.
  IndoorLayoutDraw draw;
  draw.sub_resource = sub;
  draw.kind = kind_;
  draw.kind_bits = context->KindBits();
  draw.floor = number;
  draw.height = context->height;
  draw.alpha = context->alpha;
  draw.is_active = context->is_active;
  draw.is_side = context->is_side;
  draw.pass = context->pass;
  draw.grid_key = context->grid_key;
  draw.origin[0] = context->origin[0];
  draw.origin[1] = context->origin[1];
  draws_.push_back(draw);
}

// --- IndoorLayerBase ---

IndoorLayerBase::~IndoorLayerBase() = default;

// A scene of another class leaves scene_ null. BindNode then does nothing, and the layer still
// counts as configured.
bool IndoorLayerBase::OnConfigured(MapCoreScene* scene) {
  scene_ = dynamic_cast<SeniorIndoorScene*>(scene);
  BindNode();
  return true;
}

// Binds only when the scene's manager is not the one the node already has, so calling it in every
// frame costs little. The state, kind and scene type are renewed together with the manager.
void IndoorLayerBase::BindNode() {
  auto* node = dynamic_cast<IndoorLayoutNode*>(GetLayoutNode());
  if (node == nullptr || scene_ == nullptr || node->Manager() == scene_->GetManager()) return;
  node->Bind(scene_->GetManager(), scene_->IndoorState(), ContentKind(), scene_->SceneTypeCode());
}

// Binds again before each layout, because the scene may get or change its manager after the layer
// was configured.
void IndoorLayerBase::SubmitLayout(vitrel::VisitorParameter* param) {
  BindNode();
  MapCoreLayer::SubmitLayout(param);
}

}  // namespace maco
