/*
 * Connects the road plugin to the concrete road classes through three stateless lambdas, so the
 * plugin can create a scene, its layers and their layout nodes by type name. A layer takes its
 * framework from the scene, and a layout node takes it from its layer.
 */
#include "map_base/roads/road/road_scene_factories.h"

#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/roads/road/road_layers.h"
#include "map_base/roads/road/road_layout_nodes.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/roads/road/road_scene.h"

namespace maco {

void InstallRoadSceneFactories() {
  RoadPlugin::SetSceneFactory([](const char* type) -> MapCoreScene* {
    (void)type;
    return new RoadScene();
  });
  RoadPlugin::SetLayerFactory(
      [](const char* type, const char* layer_info, const char* id, MapCoreScene* scene) -> MapCoreLayerBase* {
        (void)layer_info;
        return CreateRoadLayer(type, scene != nullptr ? scene->GetFramework() : nullptr, ConfigTextToInt(id));
      });
  RoadPlugin::SetLayoutNodeFactory(
      [](const char* type, const char* id, MapCoreLayerBase* layer) -> vitrel::LayoutNode* {
        (void)id;
        // The cast gives null for a null layer as well as for one of another class, and the node
        // is then created with a null framework.
        auto* map_layer = dynamic_cast<MapCoreLayer*>(layer);
        return CreateRoadLayoutNode(type, map_layer != nullptr ? map_layer->GetFramework() : nullptr);
      });
}

}  // namespace maco
