// The plugin of the scene type "common": it makes the common scene, its
// screen source, the three common layers with their layout nodes, the cull
// filters the document may name and the common component.
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_plugin.h"

namespace maco {
class SceneComponent;

class CommonPlugin : public MapCorePlugin {
 public:
  CommonPlugin() = default;
  ~CommonPlugin() override;

  // A new common scene, whatever the type.
  MapCoreScene* CreateScene(const char* type) override;
  // "mask" -> mask layer id 0, "dynamic_mask" -> dynamic mask layer id 1,
  // "back" -> back layer id 2, else null. The document's id is not used.
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // A new screen source, whatever the type.
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  // Trace id 27, "mapcore.common".
  void SetupSource(const char* type, TileSource* source) override;
  // "screen_cull", "lonlat_cull", "world_cull", "quad_cull", "preload_cull",
  // "fill_cull" and "sort_cull", compared in this order; else null.
  vitrel::Visitor* CreateFilter(const char* type) override;
  // "mask" -> mask node, "back" -> back node, else null.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) override;
  // The common component with the collision dispatch under
  // GetCommonCollisionKey(); its static id goes to `componentId`.
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;
};

// The static id under which the view keeps the common component host, drawn
// once per process from the engine's unique id counter.
int32_t GetCommonComponentId();

// The view's occlusion tester: the depth read-back of the common component
// host in the view's component table (as the core user parameters keep
// it); null without one. Valid for the frame it was asked in.
SceneComponent* FindOcclusionTester(const vitrel::Framework* framework);

// Registers a new common plugin under "common" (a name already taken keeps
// its plugin). Register it before the built-in plugins so that it serves the
// scene type. False when the registry refuses it.
bool RegisterCommonPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework);

}  // namespace maco
