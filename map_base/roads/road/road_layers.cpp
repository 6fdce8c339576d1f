/*
 * Turns a layer type name into a row of a fixed table, builds the layer class for that row's kind,
 * and passes visible tiles to the layer's layout node. OnConfigured copies the row's class mask to
 * the source and its mode word to the node; later, SubmitLayout sends a tile group through
 * HandOver. The scene state shared through the parent chooses between plain and traffic drawing.
 * TrafficBaseLayer collects the traffic tiles in Cull, and the class layers that refer to it give
 * their nodes the same group, so its cull has to run before their nodes use the tiles.
 */
#include "map_base/roads/road/road_layers.h"

#include <string.h>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/roads/road/road_layout_items.h"
#include "map_base/roads/road/road_layout_nodes.h"
#include "map_base/roads/road/road_scene_state.h"
#include "map_base/roads/road/road_source.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

// Rows with this mask register no road class with their source.
constexpr uint32_t kNoClasses = 0;
// Classes 0 to 8 plus 11, which is 0x1FF | 0x800 = 0x9FF. Class 10 is missing because the
// after-line layer draws it.
constexpr uint32_t kRoadClasses = RoadClassRange(0, 8) | RoadClassBit(11);
constexpr uint32_t kZLevelClasses = RoadClassRange(0, 8);
// Class 8 and classes 0 to 4: 0x100 | 0x1F = 0x11F, so 5, 6 and 7 are left out.
constexpr uint32_t kTrafficBaseClasses = RoadClassBit(8) | RoadClassRange(0, 4);
constexpr uint32_t kTrafficClasses = RoadClassRange(0, 7);

using K = RoadLayerKind;

// The layer types in the plugin's order.
constexpr RoadLayerType kRoadLayerTypes[] = {
    {"stencil", kRoadLayerStencil, K::kStencil, kNoClasses, kRoadModeStencil, true},
    {"normal", kRoadLayerNormal, K::kRoad, kRoadClasses, kRoadModeRoad, true},
    {"zlevel", kRoadLayerZLevel, K::kZLevelRoad, kZLevelClasses, kRoadModeNone, true},
    {"all_after", kRoadLayerAllAfter, K::kAfterLine, RoadClassBit(kRoadClassAfterLine), kRoadModeNone, true},
    {"tmc_no", kRoadLayerTmcNo, K::kTrafficBase, kTrafficBaseClasses, kRoadModeTrafficBase, true},
    {"tmc_base", kRoadLayerTmcBase, K::kTrafficClass, kTrafficClasses, kRoadModeTrafficClasses, true},
    {"tmc_GGHOther", kRoadLayerTmcGghOther, K::kTrafficClassZoomLimited, RoadClassBit(1), kRoadModeGghOther, true},
    {"tmc_erJiLu", kRoadLayerTmcErJiLu, K::kTrafficClassZoomLimited, RoadClassBit(2), kRoadModeErJiLu, true},
    {"tmc_shengDao", kRoadLayerTmcShengDao, K::kTrafficClassZoomLimited, RoadClassBit(3), kRoadModeShengDao, true},
    {"tmc_GGHSuiDao", kRoadLayerTmcGghSuiDao, K::kTrafficClassZoomLimited, RoadClassBit(4), kRoadModeGghSuiDao, true},
    {"tmc_guoDao", kRoadLayerTmcGuoDao, K::kTrafficClass, RoadClassBit(6), kRoadModeGuoDao, true},
    {"tmc_huanXian", kRoadLayerTmcHuanXian, K::kTrafficClass, RoadClassBit(5), kRoadModeHuanXian, true},
    {"tmc_gaoSu", kRoadLayerTmcGaoSu, K::kTrafficClass, RoadClassBit(7), kRoadModeGaoSu, true},
    {"tmc_last", kRoadLayerTmcLast, K::kTrafficClass, kNoClasses, kRoadModeLast, true},
    {"tmc_zlevel", kRoadLayerTmcZLevel, K::kTrafficZLevel, kNoClasses, kRoadModeNone, true},
    {"arrow", kRoadLayerArrow, K::kArrow, kNoClasses, kRoadModeNone, true},
    {"spr_road", kRoadLayerSprRoad, K::kRoad, kRoadClasses, kRoadModeRoad, false},
    {"spr_tmc_no", kRoadLayerSprTmcNo, K::kTrafficBase, kTrafficBaseClasses, kRoadModeTrafficBase, false},
    {"spr_tmc_base", kRoadLayerSprTmcBase, K::kTrafficClass, kTrafficClasses, kRoadModeTrafficClasses, false},
    {"spr_tmc_shengDao", kRoadLayerSprTmcShengDao, K::kTrafficClassZoomLimited, RoadClassBit(3), kRoadModeShengDao,
     false},
    {"spr_tmc_guoDao", kRoadLayerSprTmcGuoDao, K::kTrafficClass, RoadClassBit(6), kRoadModeGuoDao, false},
    {"spr_tmc_huanXian", kRoadLayerSprTmcHuanXian, K::kTrafficClass, RoadClassBit(5), kRoadModeHuanXian, false},
    {"spr_tmc_gaoSu", kRoadLayerSprTmcGaoSu, K::kTrafficClass, RoadClassBit(7), kRoadModeGaoSu, false},
    {"spr_tmc_last", kRoadLayerSprTmcLast, K::kTrafficClass, kNoClasses, kRoadModeLast, false},
    {"spr_tmc_zlevel", kRoadLayerSprTmcZLevel, K::kTrafficZLevel, kNoClasses, kRoadModeNone, false},
};

}  // namespace

// The table is static, so the rows can be kept by pointer and are not to be freed; a null count is
// allowed.
const RoadLayerType* RoadLayerTypes(size_t* count) {
  if (count != nullptr) *count = sizeof(kRoadLayerTypes) / sizeof(kRoadLayerTypes[0]);
  return kRoadLayerTypes;
}

const RoadLayerType* FindRoadLayerType(const char* name) {
  if (name == nullptr) return nullptr;
  for (const RoadLayerType& row : kRoadLayerTypes) {
    // The match is exact, including case: "tmc_guoDao" is found and "tmc_guodao" is not.
    if (strcmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// RoadLayerBase

RoadLayerBase::RoadLayerBase(vitrel::Framework* framework, const RoadLayerType& type)
    : MapCoreLayer(framework), type_(&type) {
  // The table gives only the starting value. The spr rows start switched off and need a later
  // SetEnabled to show.
  SetEnabled(type.enabled);
}

RoadLayerBase::~RoadLayerBase() {}

// Null when the layer has no node or one of another family, so each caller tests it.
RoadLayoutNodeBase* RoadLayerBase::RoadNode() const { return dynamic_cast<RoadLayoutNodeBase*>(GetLayoutNode()); }

// The state is reached through the parent, so a layer outside a road scene has none; the enabled
// rules then take traffic as off.
RoadSceneState* RoadLayerBase::SceneState() const {
  auto* scene = dynamic_cast<RoadSceneStateHolder*>(GetParent());
  return scene != nullptr ? scene->GetState() : nullptr;
}

bool RoadLayerBase::EngineBool(int32_t id) const {
  vitrel::Framework* framework = GetFramework();
  return framework != nullptr && framework->GetStateMachine()->GetBool(id);
}

float RoadLayerBase::EngineFloat(int32_t id) const {
  vitrel::Framework* framework = GetFramework();
  return framework != nullptr ? framework->GetStateMachine()->GetFloat(id) : 0.0f;
}

bool RoadLayerBase::OnConfigured(MapCoreScene* scene) {
  (void)scene;
  if (auto* source = dynamic_cast<RoadSource*>(GetSource())) {
    for (int32_t road_class = 0; road_class < kRoadClassCount; ++road_class) {
      // Registers each class whose bit is set. For tmc_guoDao the mask is 0x40, so only class 6 is
      // registered.
      if ((type_->class_mask & RoadClassBit(road_class)) != 0) source->SetRoadClass(static_cast<uint32_t>(road_class));
    }
  }
  if (RoadLayoutNodeBase* node = RoadNode()) {
    // kRoadModeNone is a marker and not a mode, so such a node keeps the mode word it has.
    if (type_->mode_word != kRoadModeNone) node->SetModeWord(type_->mode_word);
  }
  return true;
}

void RoadLayerBase::HandOver(TileGroup* group) {
  RoadLayoutNodeBase* node = RoadNode();
  // An empty group is not submitted at all, and the node is not told about it.
  if (node == nullptr || group == nullptr || group->Count() == 0) return;
  node->Submit(group, type_->code, GetStyleId(), IsPreZ() ? 1 : 0, IsDepthOnly() ? 1 : 0, SceneState());
}

void RoadLayerBase::DropHandOver() {
  if (RoadLayoutNodeBase* node = RoadNode()) node->DropHandOver();
}

void RoadLayerBase::SubmitLayout(vitrel::VisitorParameter* param) {
  // A node of another family cannot take the road hand-over, so the common layer's way is used.
  if (RoadNode() == nullptr) {
    MapCoreLayer::SubmitLayout(param);
    return;
  }
  HandOver(GetGridGroup());
}

// ---------------------------------------------------------------------------
// Enabled rules

bool RoadStencilLayer::IsEnabled() const { return IsFlagEnabled() && EngineBool(kBoolRuntimeRoad); }

bool RoadLayer::IsEnabled() const {
  const RoadSceneState* state = SceneState();
  // A missing state counts as no traffic. The plain roads then remain visible while
  // TrafficBaseLayer, with the opposite test, stays off, so the two are not drawn together.
  const bool traffic = state != nullptr && state->traffic != 0;
  return IsFlagEnabled() && EngineBool(kBoolRuntimeRoad) && !traffic;
}

// ---------------------------------------------------------------------------
// TrafficBaseLayer

bool TrafficBaseLayer::IsEnabled() const {
  const RoadSceneState* state = SceneState();
  const bool traffic = state != nullptr && state->traffic != 0;
  return IsFlagEnabled() && EngineBool(kBoolRuntimeRoad) && traffic;
}

TrafficBaseLayer::TrafficBaseLayer(vitrel::Framework* framework, const RoadLayerType& type)
    : RoadLayerBase(framework, type), traffic_tiles_(vitrel::MakeSmart<TileGroup>()) {}

TrafficBaseLayer::~TrafficBaseLayer() {}

bool TrafficBaseLayer::OnConfigured(MapCoreScene* scene) {
  RoadLayerBase::OnConfigured(scene);
  // The node gets the group object itself, not a list of tiles. That is why later culls clear and
  // refill this group and do not make a new one.
  if (RoadLayoutNodeBase* node = RoadNode()) node->SetTrafficTileGroup(traffic_tiles_.Get());
  return true;
}

void TrafficBaseLayer::ResetTrafficTiles() { traffic_tiles_->Clear(); }

void TrafficBaseLayer::Cull(vitrel::VisitorParameter* param) {
  const RoadSceneState* state = SceneState();
  vitrel::Visitor* filter = GetFilter();
  // Leaving here does not touch the group, so it still holds the tiles of the last cull until
  // ResetTrafficTiles or the next full run.
  if (param == nullptr || state == nullptr || state->traffic == 0 || filter == nullptr) return;
  TileSource* source = GetSource();
  // The fraction is cut off, so zoom 15.7 uses the data level of 15.
  const int32_t zoom = static_cast<int32_t>(EngineFloat(kFloatStateStyleZoom));
  // The traffic tiles are the visible road tiles' keys at the traffic data
  // level of this zoom.
  CullSettings settings;
  // A negative zoom becomes 0 before the cast; -1 as an unsigned value would be 4294967295.
  settings.dataLevel =
      GetDataLevel(static_cast<uint32_t>(kRoadTrafficDataType), static_cast<uint32_t>(zoom < 0 ? 0 : zoom));
  const int32_t depth = param->GetStateDepth();
  param->PushState(vitrel::VisitorParameter::kSlotA | vitrel::VisitorParameter::kSlotB |
                   vitrel::VisitorParameter::kSlotF);
  // The depth shows whether the push really took place. Popping after a push that saved nothing
  // would remove a state belonging to the caller.
  const bool saved = param->GetStateDepth() > depth;
  // Emptied before the visit so that tiles of the previous view do not remain among the new ones.
  traffic_tiles_->Clear();
  SetInputGroup(param, VisibleGridsOf(source));
  // Slot A takes the result, while the visible road tiles set above are the input.
  param->SetSlotA(traffic_tiles_.Get());
  param->SetSlotF(source);
  SetCullInputs(param, static_cast<uint32_t>(kRoadTrafficDataType), &settings);
  // These two references keep the group and the filter alive until the visit ends, even if the
  // layer lets go of them meanwhile.
  vitrel::SmartPtr<TileGroup> keep = traffic_tiles_;
  vitrel::SmartPtr<vitrel::Visitor> run(filter);
  run->Visit(param);
  if (saved) param->PopState();
}

void TrafficBaseLayer::SubmitLayout(vitrel::VisitorParameter* param) {
  (void)param;
  // The node is handed the visible road tiles, not the traffic tiles; those it already has through
  // SetTrafficTileGroup.
  HandOver(VisibleGridsOf(GetSource()));
}

// ---------------------------------------------------------------------------
// TrafficClassLayer

bool TrafficClassLayer::IsEnabled() const {
  // Follows the layer it refers to, so all class layers of one base layer switch with it. Without
  // a reference the layer stays off.
  MapCoreLayer* reference = GetReferenceLayer();
  return IsFlagEnabled() && reference != nullptr && reference->IsEnabled();
}

bool TrafficClassLayer::OnConfigured(MapCoreScene* scene) {
  RoadLayerBase::OnConfigured(scene);
  RoadLayoutNodeBase* node = RoadNode();
  // The reference must be set before this call, but need not be configured yet, since its group
  // exists from construction on.
  auto* reference = dynamic_cast<TrafficBaseLayer*>(GetReferenceLayer());
  if (node != nullptr && reference != nullptr) {
    node->SetTrafficTileGroup(reference->GetTrafficTiles());
  }
  return true;
}

// Does nothing, because the base layer's cull already fills the shared group.
void TrafficClassLayer::Cull(vitrel::VisitorParameter* param) { (void)param; }

void TrafficClassLayer::SubmitLayout(vitrel::VisitorParameter* param) {
  (void)param;
  if (GetType().kind == RoadLayerKind::kTrafficClassZoomLimited) {
    const float zoom = EngineFloat(kFloatStateStyleZoom);
    // Both ends belong to the window: 15.0 and 16.0 draw, 14.9 and 16.1 do not.
    if (zoom < kTrafficClassZoomMin || zoom > kTrafficClassZoomMax) return;
  }
  HandOver(VisibleGridsOf(GetSource()));
}

// ---------------------------------------------------------------------------

RoadLayerBase* CreateRoadLayer(const char* type, vitrel::Framework* framework, int32_t id) {
  const RoadLayerType* row = FindRoadLayerType(type);
  // An unknown or null name gives null, so the caller has to test the result.
  if (row == nullptr) return nullptr;
  RoadLayerBase* layer = nullptr;
  switch (row->kind) {
    case RoadLayerKind::kStencil:
    case RoadLayerKind::kAfterLine:
      layer = new RoadStencilLayer(framework, *row);
      break;
    case RoadLayerKind::kRoad:
    case RoadLayerKind::kZLevelRoad:
      layer = new RoadLayer(framework, *row);
      break;
    case RoadLayerKind::kTrafficBase:
      layer = new TrafficBaseLayer(framework, *row);
      break;
    case RoadLayerKind::kTrafficClass:
    case RoadLayerKind::kTrafficClassZoomLimited:
    case RoadLayerKind::kTrafficZLevel:
      layer = new TrafficClassLayer(framework, *row);
      break;
    case RoadLayerKind::kArrow:
      // The arrow row is in the table, but no layer is made for it here; the caller sees the same
      // null as for an unknown name.
      return nullptr;
  }
  // The layer keeps a pointer to its table row, which is valid for the whole run because the table
  // is static.
  if (layer != nullptr) layer->SetId(id);
  return layer;
}

}  // namespace maco
