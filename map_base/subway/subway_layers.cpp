/*
 * Creates a layer from its type name and, once it is attached, lets OnConfigured request geometry
 * from the source or prepare the layout node. IsEnabled keeps no result: it combines the layer's
 * own flag with engine booleans on each call. The station-area layer also registers three state
 * observers, whose handlers all end in ApplyDrawOrder. Each handler takes the changed value from
 * its argument and reads the other two from the state machine.
 */
#include "map_base/subway/subway_layers.h"

#include <math.h>
#include <string.h>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/plugins/tile_stencil_node.h"
#include "map_base/subway/subway_layout_nodes.h"
#include "map_base/subway/subway_source.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

// ---------------------------------------------------------------------------
// SubwayLayerBase

SubwayLayerBase::SubwayLayerBase(vitrel::Framework* framework, int32_t code) : MapCoreLayer(framework), code_(code) {}

SubwayLayerBase::~SubwayLayerBase() = default;

// Null both when no source is set and when it is of another type, so callers test the result
// before adding flags.
SubwaySource* SubwayLayerBase::Source() const { return dynamic_cast<SubwaySource*>(GetSource()); }

// Without a framework each state reads as false, which disables all the layers here, since each of
// them requires kSubwayBoolRuntime.
bool SubwayLayerBase::EngineBool(int32_t id) const {
  vitrel::Framework* framework = GetFramework();
  return framework != nullptr && framework->GetStateMachine()->GetBool(id);
}

int32_t SubwayLayerBase::EngineInt(int32_t id) const {
  vitrel::Framework* framework = GetFramework();
  return framework != nullptr ? framework->GetStateMachine()->GetInt(id) : 0;
}

// ---------------------------------------------------------------------------
// SubwayStencilLayer

SubwayStencilLayer::SubwayStencilLayer(vitrel::Framework* framework)
    : SubwayLayerBase(framework, kSubwayLayerStencil) {}

bool SubwayStencilLayer::IsEnabled() const { return IsFlagEnabled() && EngineBool(kSubwayBoolRuntime); }

bool SubwayStencilLayer::OnConfigured(MapCoreScene* scene) {
  (void)scene;
  if (auto* stencil = dynamic_cast<TileStencilNode*>(GetLayoutNode())) stencil->SetDataType(kSubwayDataType);
  return true;
}

// ---------------------------------------------------------------------------
// SubwayLineLayer

SubwayLineLayer::SubwayLineLayer(vitrel::Framework* framework, bool highlight)
    : SubwayLayerBase(framework, highlight ? kSubwayLayerHighlight : kSubwayLayerPlain) {}

bool SubwayLineLayer::IsEnabled() const { return IsFlagEnabled() && EngineBool(kSubwayBoolRuntime); }

bool SubwayLineLayer::OnConfigured(MapCoreScene* scene) {
  (void)scene;
  // The plain and the highlight layer set the same bit; it is ORed in, so configuring the second
  // one changes nothing in the source.
  if (SubwaySource* source = Source()) source->AddFlags(kSubwayFlagLines);
  if (auto* node = dynamic_cast<SubwayLineLayoutNode*>(GetLayoutNode())) {
    // The line layout node copies this word into the style_mode of each layout pass, which is how
    // two layers over the same line batches are told apart.
    node->SetModeWord(GetCode() == kSubwayLayerHighlight ? kSubwayModeHighlight : kSubwayModePlain);
  }
  return true;
}

// ---------------------------------------------------------------------------
// SubwayStationAreaLayer

SubwayStationAreaLayer::SubwayStationAreaLayer(vitrel::Framework* framework)
    : SubwayLayerBase(framework, kSubwayLayerStationArea) {}

// The observers are bound to this object, so they have to go before it does; the base part, which
// supplies the framework, is still alive here.
SubwayStationAreaLayer::~SubwayStationAreaLayer() { RemoveObservers(); }

bool SubwayStationAreaLayer::IsEnabled() const {
  return IsFlagEnabled() && !EngineBool(kSubwayBoolAllClasses) && EngineBool(kSubwayBoolRuntime);
}

bool SubwayStationAreaLayer::OnConfigured(MapCoreScene* scene) {
  (void)scene;
  AddObservers();
  if (SubwaySource* source = Source()) source->AddFlags(kSubwayFlagStationAreas);
  return true;
}

void SubwayStationAreaLayer::AddObservers() {
  vitrel::Framework* framework = GetFramework();
  // The flag keeps a repeated OnConfigured from registering twice. Without a framework it stays
  // false, so a later call can still register.
  if (observing_ || framework == nullptr) return;
  vitrel::StateMachine* states = framework->GetStateMachine();
  states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapMode,
                      vitrel::StateObserver::Bind(this, &SubwayStationAreaLayer::OnMapMode), this);
  states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapTime,
                      vitrel::StateObserver::Bind(this, &SubwayStationAreaLayer::OnMapTime), this);
  states->AddObserver(vitrel::kStateTableBool, kSubwayBoolCameraTilted,
                      vitrel::StateObserver::Bind(this, &SubwayStationAreaLayer::OnTilt), this);
  observing_ = true;
}

void SubwayStationAreaLayer::RemoveObservers() {
  vitrel::Framework* framework = GetFramework();
  if (!observing_ || framework == nullptr) return;
  vitrel::StateMachine* states = framework->GetStateMachine();
  // Table, state id and method mirror AddObservers; an observer added there needs its counterpart
  // here.
  states->RemoveObserver(vitrel::kStateTableInt, vitrel::kIntStateMapMode,
                         vitrel::StateObserver::Bind(this, &SubwayStationAreaLayer::OnMapMode), this);
  states->RemoveObserver(vitrel::kStateTableInt, vitrel::kIntStateMapTime,
                         vitrel::StateObserver::Bind(this, &SubwayStationAreaLayer::OnMapTime), this);
  states->RemoveObserver(vitrel::kStateTableBool, kSubwayBoolCameraTilted,
                         vitrel::StateObserver::Bind(this, &SubwayStationAreaLayer::OnTilt), this);
  observing_ = false;
}

// Tilt takes precedence: an untilted map in kSubwayDarkMapMode gets the late order at any map
// time, but the same map tilted gets the early one. Otherwise one match in kSubwayNightTimes is
// enough for the late order.
float SubwayStationAreaLayer::TargetOrder(int32_t map_mode, int32_t map_time, bool tilted) {
  bool night = false;
  for (int32_t time : kSubwayNightTimes) night = night || map_time == time;
  return !tilted && (map_mode == kSubwayDarkMapMode || night) ? kSubwayStationOrderLate : kSubwayStationOrderEarly;
}

bool SubwayStationAreaLayer::ApplyDrawOrder(int32_t map_mode, int32_t map_time, bool tilted) {
  MapCoreLayoutNode* node = GetLayoutNode();
  if (node == nullptr) return false;
  const float target = TargetOrder(map_mode, map_time, tilted);
  // Many state changes leave the target as it was, for example going from one night time to
  // another; returning here spares the parent a sort.
  if (fabsf(target - node->GetOrder()) <= kSubwayOrderEpsilon) return false;
  node->SetOrder(target);
  // The sort has to follow SetOrder, or the children would be arranged by the old value. A node
  // without a parent just keeps its new order.
  if (vitrel::SceneNode* parent = node->GetParent()) parent->SortChildren(true);
  return true;
}

void SubwayStationAreaLayer::OnMapMode(int32_t* value) {
  if (value == nullptr) return;
  // Using the passed value means the result does not depend on whether the state machine already
  // returns the new one.
  ApplyDrawOrder(*value, EngineInt(vitrel::kIntStateMapTime), EngineBool(kSubwayBoolCameraTilted));
}

void SubwayStationAreaLayer::OnMapTime(int32_t* value) {
  if (value == nullptr) return;
  ApplyDrawOrder(EngineInt(vitrel::kIntStateMapMode), *value, EngineBool(kSubwayBoolCameraTilted));
}

void SubwayStationAreaLayer::OnTilt(bool* value) {
  if (value == nullptr) return;
  ApplyDrawOrder(EngineInt(vitrel::kIntStateMapMode), EngineInt(vitrel::kIntStateMapTime), *value);
}

// ---------------------------------------------------------------------------

SubwayLayerBase* CreateSubwayLayer(const char* type, vitrel::Framework* framework, int32_t id) {
  // Has to come first, because strcmp must not be given a null pointer.
  if (type == nullptr) return nullptr;
  SubwayLayerBase* layer = nullptr;
  if (strcmp(type, "stencil") == 0) {
    layer = new SubwayStencilLayer(framework);
  } else if (strcmp(type, "no_highlight") == 0) {
    layer = new SubwayLineLayer(framework, false);
  } else if (strcmp(type, "highlight") == 0) {
    layer = new SubwayLineLayer(framework, true);
  } else if (strcmp(type, "subwayPolygon") == 0) {
    layer = new SubwayStationAreaLayer(framework);
  }
  // Names match exactly, including case: "Highlight" would leave the layer null and skip the id.
  // The caller gets a plain pointer from new.
  if (layer != nullptr) layer->SetId(id);
  return layer;
}

}  // namespace maco
