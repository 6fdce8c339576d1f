#include "map_base/plugins/builtin_plugin_registration.h"

#include <string.h>

#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/custom/custom_plugin.h"
#include "map_base/plugins/tile_stencil_node.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/roads/road/road_scene_factories.h"
#include "render/base/ref_counted.h"

namespace maco {

namespace {

// The plugin of a scene type: its own plugin where this library has one,
// else the framework's stand-in.
vitrel::SmartPtr<MapCorePlugin> MakePlugin(const char* name) {
  if (strcmp(name, "common") == 0) return vitrel::MakeSmart<CommonPlugin>();
  if (strcmp(name, "road") == 0) return vitrel::MakeSmart<RoadPlugin>();
  if (strcmp(name, "standard") == 0) return vitrel::MakeSmart<StandardPlugin>();
  if (strcmp(name, "custom") == 0) return vitrel::MakeSmart<CustomModelPlugin>();
  return MakeBuiltinMapCorePlugin(name);
}

}  // namespace

void RegisterBuiltinMapCorePlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  if (registry == nullptr) return;
  RegisterSharedFilterClasses();
  RegisterRoadClasses();
  InstallRoadSceneFactories();
  RegisterStandardClasses();
  RegisterTileStencilNodeClass();
  for (const char* name : kBuiltinSceneTypes) {
    // The registry keeps its own reference; a name already taken keeps its
    // plugin and this one goes with the local reference.
    vitrel::SmartPtr<MapCorePlugin> plugin = MakePlugin(name);
    if (plugin) registry->Register(framework, name, plugin.Get());
  }
}

void RegisterBuiltinMapCorePlugins(MapConfigBuilder* builder) {
  if (builder == nullptr) return;
  RegisterBuiltinMapCorePlugins(builder->GetPluginRegistry(), builder->GetFramework());
}

}  // namespace maco
