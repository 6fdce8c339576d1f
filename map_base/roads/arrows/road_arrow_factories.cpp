/*
 * Plugs the road arrows into the road plugin through two lambdas without captures, one making
 * layers and one making layout nodes. Each hands a type other than "arrow", null included, on to
 * CreateRoadLayer or CreateRoadLayoutNode. An arrow layer and its node are made apart from each
 * other and share nothing until RoadArrowLayer::OnConfigured gives the node its manager.
 */
#include "map_base/roads/arrows/road_arrow_factories.h"

#include <string.h>

#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/roads/arrows/road_arrow_layout.h"
#include "map_base/roads/road/road_layers.h"
#include "map_base/roads/road/road_layout_nodes.h"
#include "map_base/roads/road/road_plugin.h"

namespace maco {

namespace {

constexpr char kArrowTypeName[] = "arrow";

}  // namespace

void InstallRoadArrowFactories() {
  RoadPlugin::SetLayerFactory(
      [](const char* type, const char* layer_info, const char* id, MapCoreScene* scene) -> MapCoreLayerBase* {
        (void)layer_info;
        vitrel::Framework* framework = scene != nullptr ? scene->GetFramework() : nullptr;
        if (type != nullptr && strcmp(type, kArrowTypeName) == 0) {
          // A null scene does not stop the layer from being made, it only leaves it with a null
          // framework.
          auto* layer = new RoadArrowLayer(framework);
          layer->SetId(ConfigTextToInt(id));
          return layer;
        }
        return CreateRoadLayer(type, framework, ConfigTextToInt(id));
      });
  RoadPlugin::SetLayoutNodeFactory(
      [](const char* type, const char* id, MapCoreLayerBase* layer) -> vitrel::LayoutNode* {
        (void)id;
        // The cast gives null for a null or foreign layer, and the road node is then made with a
        // null framework.
        auto* map_layer = dynamic_cast<MapCoreLayer*>(layer);
        vitrel::Framework* framework = map_layer != nullptr ? map_layer->GetFramework() : nullptr;
        // The arrow node draws with image 20 of the view's image component.
        if (type != nullptr && strcmp(type, kArrowTypeName) == 0) return new RoadArrowLayoutNode();
        return CreateRoadLayoutNode(type, framework);
      });
}

}  // namespace maco
