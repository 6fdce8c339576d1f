/*
 * Keeps a view's building tiles up to date at each cull and hands them to the building effect at
 * layout. Tiles come from AddTile and from the complete resources of the grid group, and
 * CollectTilesInto joins both into one list. Cull passes that list to UpdateTiles, which styles,
 * hides, fades and lights each tile; Layout refreshes the render style's colours and light style,
 * then lays out one batch entry at a time. The two share the scene state and the render style, and
 * a tile's frame stamp stops a second update in the same logic frame.
 */
#include "map_base/buildings/building_layer.h"

#include <algorithm>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_render_effects.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace maco {

namespace {

constexpr char kLayerLogTag[] = "building";
constexpr uint32_t kLayerLogInfo = 8;
// Wall clock of the visibility step in a view.
constexpr int64_t kLayerWallClock = -1;

// The layer's render system, else its framework's (a view's layer is made
// before the render system may be known).
vitrel::RenderSystem* LayerRenderSystem(vitrel::RenderSystem* own, vitrel::Framework* framework) {
  if (own != nullptr) return own;
  return framework != nullptr ? framework->GetRenderSystem() : nullptr;
}

}  // namespace

BuildingLayer::BuildingLayer(vitrel::Framework* framework, vitrel::RenderSystem* render_system,
                             bool allow_32bit_indexes)
    : MapCoreLayer(framework),
      framework_(framework),
      render_system_(render_system),
      allow_32bit_(allow_32bit_indexes),
      scene_state_(vitrel::MakeSmart<BuildingSceneState>()) {
  // The view's layers share one service; the first makes and registers it.
  if (framework_ != nullptr) {
    vitrel::SmartPtr<veld::BuildingHidingService> service =
        vitrel::ServiceTable(framework_).FindOrAdd(veld::kBuildingHidingService, [this]() {
          return vitrel::MakeSmart<BuildingHidingPolygons>(framework_);
        });
    // Null when the service under this key is of another class; the steps below test hiding_, so
    // the layer then runs without hiding polygons.
    hiding_ = vitrel::SmartPtr<BuildingHidingPolygons>(dynamic_cast<BuildingHidingPolygons*>(service.Get()));
  }
  if (hiding_) {
    // The lambda captures nothing and gets the layer back through the owner pointer, which is also
    // what the destructor passes to RemoveTileSource.
    hiding_->AddTileSource([](void* owner) { return static_cast<BuildingLayer*>(owner)->CollectTiles(); }, this);
  }
}

BuildingLayer::~BuildingLayer() {
  // Another layer of the view may keep the service: it counts no tiles of
  // this one any more.
  if (hiding_) hiding_->RemoveTileSource(this);
  // The layout tree may keep the node beyond the layer.
  if (auto* node = dynamic_cast<BuildingLayerLink*>(GetLayoutNode())) node->DetachLayer();
  for (BuildingLayerLink* node : pick_nodes_) node->DetachLayer();
}

void BuildingLayer::AddPickNode(BuildingLayerLink* node) {
  if (node != nullptr && std::find(pick_nodes_.begin(), pick_nodes_.end(), node) == pick_nodes_.end()) {
    pick_nodes_.push_back(node);
  }
}

void BuildingLayer::RemovePickNode(BuildingLayerLink* node) {
  pick_nodes_.erase(std::remove(pick_nodes_.begin(), pick_nodes_.end(), node), pick_nodes_.end());
}

// Null is ignored because UpdateTiles uses scene_state_ without a test; the constructor's state,
// or the last one handed over, stays.
void BuildingLayer::SetSceneState(BuildingSceneState* state) {
  if (state != nullptr) scene_state_ = state;
}

// The tile joins tiles_ after both expansion and buffers succeed; on either failure the unique_ptr
// frees it and the layer is unchanged. New tiles go to the end, so the indexes SetBuildingHidden
// takes stay valid.
bool BuildingLayer::AddTile(uint64_t grid_key, double origin_x, double origin_y, const BuildingVectorData& data,
                            const BuildingTileParseOptions& options, bool immediate) {
  auto tile = std::make_unique<BuildingLayerTile>();
  const auto* user = dynamic_cast<const CoreUserParameter*>(GetCullServices(framework_));
  if (!ExpandBuildingTile(user, FrameworkStates(framework_), grid_key, origin_x, origin_y, data, options, allow_32bit_,
                          tile.get())) {
    return false;
  }
  if (!BuildBuildingTileBuffers(LayerRenderSystem(render_system_, framework_), tile.get(), immediate)) return false;
  tiles_.push_back(std::move(tile));
  return true;
}

std::vector<BuildingLayerTile*> BuildingLayer::CollectTiles() const {
  std::vector<BuildingLayerTile*> tiles;
  CollectTilesInto(&tiles);
  return tiles;
}

void BuildingLayer::CollectTilesInto(std::vector<BuildingLayerTile*>* tiles) const {
  tiles->clear();
  TileGroup* group = GetGridGroup();
  // At most one allocation: room for every tile of the layer and of its
  // grids (none once `tiles` has held as many).
  tiles->reserve(tiles_.size() + (group != nullptr ? group->Count() : 0u));
  for (const auto& tile : tiles_) tiles->push_back(tile.get());
  if (group == nullptr) return;
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    auto* resource = grid != nullptr ? dynamic_cast<BuildingGridResource*>(grid->GetCompleteResource()) : nullptr;
    BuildingLayerTile* tile = resource != nullptr ? resource->GetTile() : nullptr;
    // Leaves out a grid tile that is expanded but has no buffers, as Layout gives tile->buffers to
    // the effect. The owner's tiles need no such test: AddTile builds before it keeps.
    if (tile != nullptr && tile->buffers != nullptr) tiles->push_back(tile);
  }
}

bool BuildingLayer::ApplyStyle(const BuildingStyleParam& param) {
  bool all = true;
  for (BuildingLayerTile* tile : CollectTiles()) {
    // The call stands left of && so that it runs for each mesh; with `all` first, one failed
    // lookup would leave the remaining meshes unstyled.
    for (const auto& mesh : tile->meshes) all = mesh->ApplyStyle(param) && all;
    tile->styled = true;
  }
  return all;
}

// Styles a tile once. Without a service the mark stays unset, so a tile that came before
// SetStyleService is styled on a later update. The mark is set whatever ApplyStyle returns, so a
// failed lookup is not repeated each frame.
void BuildingLayer::StyleNewTile(BuildingLayerTile* tile) {
  if (tile->styled || style_service_ == nullptr) return;
  BuildingStyleParam param;
  param.styles = style_service_;
  param.states = FrameworkStates(framework_);
  for (const auto& mesh : tile->meshes) mesh->ApplyStyle(param);
  tile->styled = true;
}

// `tile` counts within the owner's tiles, not within CollectTiles, and `record` within the tile's
// parsed records. A record that grouping left out, for instance as too big for the index size, is
// in no mesh and gives false.
bool BuildingLayer::SetBuildingHidden(size_t tile, size_t record, bool hidden, bool fade, int64_t now_ms) {
  if (tile >= tiles_.size() || record >= tiles_[tile]->records.size()) return false;
  const BuildingLayerTile& layer_tile = *tiles_[tile];
  const BuildingTileRecord* wanted = layer_tile.records[record].Get();
  bool found = false;
  // The record's model in each mesh of its group: models follow the
  // group's records in order.
  for (size_t m = 0; m < layer_tile.meshes.size(); ++m) {
    const std::vector<BuildingTileRecord*>& group = layer_tile.mesh_records[m];
    const auto at = std::find(group.begin(), group.end(), wanted);
    const std::vector<BuildingBatchModel*>& models = layer_tile.meshes[m]->GetModels();
    // Example: in the group {r3, r4, r5} the wanted r5 gives index 2, so models[2] changes in each
    // mesh made from that group.
    const size_t index = static_cast<size_t>(at - group.begin());
    if (at == group.end() || index >= models.size() || models[index] == nullptr) continue;
    BuildingBatchModel* model = models[index];
    model->hidden = hidden;
    model->fade_state = fade ? kBuildingFadeStateFade : 0;
    model->change_time_ms = now_ms;
    model->fade_start_ms = now_ms;
    layer_tile.meshes[m]->NoteModelsChanged();
    found = true;
  }
  return found;
}

// kBuildingTileNoFrame turns the frame test off, so tiles already culled in this logic frame are
// updated too. It also overwrites their stamps, so a later cull in the same frame updates them
// again.
void BuildingLayer::UpdateFrame(int64_t now_ms, const BuildingFadeSettings& fade, bool immediate) {
  UpdateTiles(CollectTiles(), now_ms, fade, immediate, kBuildingTileNoFrame);
}

void BuildingLayer::UpdateTiles(const std::vector<BuildingLayerTile*>& tiles, int64_t now_ms,
                                const BuildingFadeSettings& fade, bool immediate, int64_t frame) {
  vitrel::StateMachine* states = FrameworkStates(framework_);
  const bool forced = states != nullptr && states->GetBool(kBuildingBoolDetailForced);
  scene_state_->SetDetailFlag(forced || (states != nullptr && states->GetBool(kBuildingBoolDetail)));
  BuildingVisibilityParam param;
  param.states = states;
  param.render_system = LayerRenderSystem(render_system_, framework_);
  param.fade = fade;
  param.scene_state = scene_state_.Get();
  param.now_ms = now_ms;
  param.immediate = immediate;
  for (BuildingLayerTile* tile : tiles) {
    // Example: the first cull of logic frame 57 stamps the tile 57; a second cull in frame 57
    // skips it, and frame 58 updates it again.
    if (frame != kBuildingTileNoFrame && tile->frame == frame) continue;
    tile->frame = frame;
    StyleNewTile(tile);
    // Comes before the visibility calls, so what it changes on the tile counts in this step and
    // not one frame later.
    if (hiding_) hiding_->Apply(tile);
    for (const auto& mesh : tile->meshes) {
      mesh->RefreshTargetVisibility();
      mesh->UpdateVisibility(param);
      if (!immediate) mesh->CommitHideBuffer(framework_);
    }
    if (!tile->light) continue;
    EffectUpdaterParam update;
    update.framework = framework_;
    update.origin_x = tile->origin[0];
    update.origin_y = tile->origin[1];
    update.height_scale = style_ ? style_->height_scale : 1.0f;
    // The block is filled with this tile's origin and the current height scale before it is
    // published, so the order of the two calls matters.
    tile->light->UpdateWriteBlock(&update);
    tile->light->Publish();
  }
}

// The base cull runs first, so the tiles are collected from the grid group as that cull left it.
void BuildingLayer::Cull(vitrel::VisitorParameter* param) {
  MapCoreLayer::Cull(param);
  const int64_t frame = framework_ != nullptr ? framework_->GetFrameRecord().logic_frame_count : 0;
  CollectTilesInto(&cull_tiles_);
  UpdateTiles(cull_tiles_, kLayerWallClock, fade_, false, frame);
}

void BuildingLayer::TakeLightStyle() {
  if (!style_) return;
  LightShadowStyle* light = nullptr;
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  if (states != nullptr && (states->GetInt(kIntStateRenderEffect) & kPipelineLevelAdvancedBit) != 0) {
    const int32_t zoom = static_cast<int32_t>(states->GetFloat(kFloatStateZoom));
    auto* user = dynamic_cast<CoreUserParameter*>(GetCullServices(framework_));
    LightStyleControler* lights = user != nullptr ? user->GetRenderEffects().GetLightStyleControler() : nullptr;
    // An own record decides alone: if it has no light style for this zoom, the result is null and
    // the style id is not tried.
    if (StyleObject* own = GetLightStyleRecord()) {
      light = dynamic_cast<LightShadowStyle*>(own->LookupSubStyle(zoom));
    } else if (lights != nullptr) {
      light = dynamic_cast<LightShadowStyle*>(lights->LookupById(GetStyleId(), zoom));
    }
  }
  // Setting the light style sets the style's flags word to the light
  // style's, so set it only when it changes.
  if (style_->GetLightStyle() != light) style_->SetLightStyle(light);
  // With light styles in use, a pre-z layer's renderers are drawn into the
  // pipeline's depth-normal pre-pass (the effects clear the bit again for a
  // second pass and for a style faded out). Without them nothing of the
  // frame reads the pre-pass, and the buildings do not make it run.
  const uint32_t flags = style_->GetFlags();
  // The flags are read after SetLightStyle, which may just have replaced the word; writing back an
  // earlier copy would undo that. The bit is set for a pre-z layer with a light style and cleared
  // in the other cases.
  const uint32_t wanted = IsPreZ() && light != nullptr ? flags | kBuildingFlagPrePass : flags & ~kBuildingFlagPrePass;
  if (wanted != flags) style_->SetFlags(wanted);
}

void BuildingLayer::TakeBuildingColors() {
  if (!style_) return;
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  const int32_t zoom = states != nullptr ? static_cast<int32_t>(states->GetFloat(kFloatStateZoom)) : 0;
  auto* user = dynamic_cast<CoreUserParameter*>(GetCullServices(framework_));
  StyleProvider* provider = user != nullptr ? user->GetZoomColorStore().GetStyleProvider() : nullptr;
  StyleManager* map_style = provider != nullptr ? provider->GetCurrentStyle() : nullptr;
  const uint64_t version = map_style != nullptr ? map_style->GetVersion() : 0;
  const bool new_style = !colors_taken_ || map_style != colors_style_ || version != colors_style_version_;
  // Layout calls this each time, so work stops here unless something changed: zoom 16.2 to 16.8
  // still truncates to 16 and returns, while 17.0 reads the record again.
  if (!new_style && zoom == colors_zoom_) return;
  // Remembered before the lookup, so a style without the record is not searched on each layout. A
  // zoom step does search again, but new_style is then false and nothing is logged.
  colors_taken_ = true;
  colors_style_ = map_style;
  colors_style_version_ = version;
  colors_zoom_ = zoom;
  vitrel::SmartPtr<StyleFileRecord> record =
      map_style != nullptr ? FindStyleFileRecord(map_style, kBuildingColorsStyleId, 0, kStyleKindBuilding)
                           : vitrel::SmartPtr<StyleFileRecord>();
  const auto* part = record ? dynamic_cast<const IndoorPartStyle*>(record->GetRecord(zoom)) : nullptr;
  if (new_style && map_style != nullptr && !record) {
    // Once per style load: the built-in colours answer for this style.
    AreaEffectLog(kLayerLogInfo, kLayerLogTag, __func__, __LINE__,
                  "[this=%p]map style %p (version %llu) has no building colours record %d: built-in colours",
                  static_cast<void*>(this), static_cast<const void*>(map_style),
                  static_cast<unsigned long long>(version), kBuildingColorsStyleId);
  }
  // Without the record the style keeps what it was given (the built-in
  // colours, or the owner's), unless it holds colours of an earlier map
  // style.
  if (part == nullptr && !colors_from_style_) return;
  // A null part gets here only when the present colours came from an earlier record. The table
  // then keeps its defaults, which brings the built-in colours back, and the cleared flag makes
  // later calls without a record leave them alone.
  colors_from_style_ = part != nullptr;
  BuildingStyleTable table = DefaultBuildingStyleTable();
  if (part != nullptr) {
    for (size_t i = 0; i < std::size(table.default_record.colors); ++i) {
      table.default_record.colors[i].argb = part->colors[i];
    }
  }
  // The layer's height scale and opacity (its owner's animations) stay.
  style_->UpdateFromTable(framework_, table);
}

// Colours and light style are taken before the first entry, so the whole call draws with one state
// of the style. The early return comes before the fields are swapped and has nothing to restore.
void BuildingLayer::Layout(vitrel::LayoutParameter* parameter, RenderEffectBase* effect,
                           vitrel::RenderObjectCommiter* committer) {
  if (parameter == nullptr || effect == nullptr) return;
  TakeBuildingColors();
  TakeLightStyle();
  fields_.framework = framework_;
  fields_.render_system = LayerRenderSystem(render_system_, framework_);
  if (fields_.render_system == nullptr) fields_.render_system = parameter->GetRenderSystem();
  fields_.committer = committer;
  fields_.pass_kind = 0;
  EffectLayoutFields* previous = SetEffectLayoutFields(parameter, &fields_);
  CollectTilesInto(&layout_tiles_);
  for (BuildingLayerTile* tile : layout_tiles_) {
    // Starts from an empty record for each tile, so nothing set for the tile before is carried
    // over.
    record_ = TileBatchRecord();
    record_.origin_x = tile->origin[0];
    record_.origin_y = tile->origin[1];
    record_.buffer_set = tile->buffers.get();
    record_.grid_key = tile->grid_key;
    record_.scene_state = scene_state_.Get();
    record_.render_style = style_.Get();
    record_.pass = pass_;
    fields_.record = &record_;
    fields_.param_buffer = tile->light.Get();
    for (const auto& entry : tile->entries) {
      fields_.current_item = entry.get();
      effect->Layout(parameter);
    }
  }
  // fields_ outlives the call, so its pointers into the last tile are dropped; that tile may be
  // gone before the next layout.
  fields_.current_item = nullptr;
  fields_.record = nullptr;
  fields_.param_buffer = nullptr;
  SetEffectLayoutFields(parameter, previous);
}

}  // namespace maco
