/*
 * Runs the registration steps of the common, road, standard and tile-stencil classes one after
 * another, so that a single call prepares the built-in plugins.
 */
#include "map_base/plugins/builtin_plugin_registration.h"

#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/common/common_class_names.h"
#include "map_base/plugins/tile_stencil_node.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/roads/road/road_scene_factories.h"

namespace maco {

void RegisterBuiltinPluginClasses() {
  RegisterCommonClassNames();
  RegisterRoadClasses();
  InstallRoadSceneFactories();
  RegisterStandardClasses();
  RegisterTileStencilNodeClass();
}

}  // namespace maco
