/*
 * Builds a layer from its type name through a table and answers whether it shows by combining the
 * layer's own flag with switches in the engine's state machine. The switches are read again on
 * each query, so a change takes effect without touching the layer. Configuring a layer passes its
 * needs on: area and line layers set a bit on their source, the stencil layer changes its render
 * queue.
 */
#include "map_base/areas/standard/standard_layers.h"

#include <string.h>

#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

enum class StandardLayerClass { kBase, kPolygon, kStencil, kOtherLine };

struct StandardLayerRow {
  const char* name;
  StandardLayerClass layer_class;
  int32_t type_code;
  // Starting value of the layer's own flag. For the polygon, stencil and line classes it is
  // necessary but not sufficient, as their IsEnabled also asks the engine switches.
  bool enabled;
};

// Two rows share the polygon class and differ in type code and starting flag, so a layer's class
// alone does not tell which row made it.
constexpr StandardLayerRow kStandardLayers[] = {
    {"background", StandardLayerClass::kBase, kStandardLayerBackground, true},
    {"polygon", StandardLayerClass::kPolygon, kStandardLayerPolygon, true},
    {"stencil", StandardLayerClass::kStencil, kStandardLayerStencil, true},
    {"sprstandardLayer", StandardLayerClass::kPolygon, kStandardLayerSprPolygon, false},
    {"otherLineLayer", StandardLayerClass::kOtherLine, kStandardLayerOtherLine, true},
};

// The layer mode at which areas show even while they are hidden.
constexpr int32_t kAreasShownLayerMode = 1;

}  // namespace

bool StandardLayer::EngineBool(int32_t id) const {
  vitrel::Framework* framework = GetFramework();
  return framework != nullptr && framework->GetStateMachine()->GetBool(id);
}

int32_t StandardLayer::EngineInt(int32_t id) const {
  vitrel::Framework* framework = GetFramework();
  // The fallback 0 differs from the mode that shows hidden areas, so a missing framework cannot
  // pass for that mode.
  return framework != nullptr ? framework->GetStateMachine()->GetInt(id) : 0;
}

bool StandardLayer::AreasEnabled() const {
  // The qualified call is essential: a plain IsEnabled() would dispatch to the polygon or stencil
  // override, which calls this method again without end.
  if (!vitrel::SceneNode::IsEnabled()) return false;
  // With areas on and hidden, layer mode 1 gives true and mode 0 gives false. With areas off the
  // result is false whatever the mode.
  return EngineBool(kStandardBoolAreasOn) &&
         (EngineInt(kStandardIntLayerMode) == kAreasShownLayerMode || !EngineBool(kStandardBoolAreasHidden));
}

bool StandardPolygonLayer::IsEnabled() const { return AreasEnabled(); }

bool StandardPolygonLayer::OnConfigured(MapCoreScene* scene) {
  (void)scene;
  // The cast gives null for a missing source or one of another class; the bit is then left alone
  // and configuring still succeeds.
  if (auto* source = dynamic_cast<StandardSource*>(GetSource())) source->SetFlagBits(kStandardSourceAreas);
  return true;
}

bool StandardStencilLayer::IsEnabled() const { return AreasEnabled(); }

bool StandardStencilLayer::OnConfigured(MapCoreScene* scene) {
  (void)scene;
  // Needs the render queue to exist already: without one this call changes nothing yet still
  // returns true.
  if (LayerRenderQueue* queue = GetRenderQueue()) queue->SetStencil(true);
  return true;
}

bool StandardStencilLayer::UsesStencil() const {
  LayerRenderQueue* queue = GetRenderQueue();
  return queue != nullptr && queue->UsesStencil();
}

bool StandardOtherLineLayer::IsEnabled() const {
  return vitrel::SceneNode::IsEnabled() && EngineBool(kStandardBoolOtherLinesOn);
}

bool StandardOtherLineLayer::OnConfigured(MapCoreScene* scene) {
  (void)scene;
  if (auto* source = dynamic_cast<StandardSource*>(GetSource())) source->SetFlagBits(kStandardSourceOtherLines);
  return true;
}

StandardLayer* CreateStandardLayer(const char* type, vitrel::Framework* framework) {
  if (type == nullptr) return nullptr;
  for (const StandardLayerRow& row : kStandardLayers) {
    if (strcmp(row.name, type) != 0) continue;
    StandardLayer* layer = nullptr;
    switch (row.layer_class) {
      case StandardLayerClass::kBase:
        layer = new StandardLayer(framework, row.type_code);
        break;
      case StandardLayerClass::kPolygon:
        layer = new StandardPolygonLayer(framework, row.type_code);
        break;
      case StandardLayerClass::kStencil:
        layer = new StandardStencilLayer(framework, row.type_code);
        break;
      case StandardLayerClass::kOtherLine:
        layer = new StandardOtherLineLayer(framework, row.type_code);
        break;
    }
    layer->SetEnabled(row.enabled);
    return layer;
  }
  return nullptr;
}

int32_t StandardLayerTypeCode(const MapCoreLayer* layer) {
  // Casting a null layer gives null, so null also yields -1.
  auto* standard = dynamic_cast<const StandardLayer*>(layer);
  return standard != nullptr ? standard->GetTypeCode() : -1;
}

}  // namespace maco
