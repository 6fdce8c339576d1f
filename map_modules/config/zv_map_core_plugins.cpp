/*
 * Fills a view's plugin registry with a new instance of each built-in scene-type plugin. One
 * overload works on a registry directly; the other takes the registry and the framework from a
 * config builder and forwards to the first. The plugin class names are registered before any
 * plugin is made, and the sequence of calls is the registration order.
 */
#include "map_modules/config/zv_map_core_plugins.h"

#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/buildings/building_registration.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/custom/custom_plugin.h"
#include "map_base/indoor/indoor_plugins.h"
#include "map_base/plugins/builtin_plugin_registration.h"
#include "map_base/poi/poi_plugin.h"
#include "map_base/raster/raster_plugin.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/subway/subway_plugin.h"
#include "render/base/ref_counted.h"

namespace maco {

void RegisterMapCorePlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework, IndoorViewLinks* indoor) {
  if (registry == nullptr) return;
  RegisterBuiltinPluginClasses();
  // In the order of kBuiltinSceneTypes. Each registration makes its own
  // instance; a name already taken keeps its plugin.
  RegisterCommonPlugin(registry, framework);
  RegisterRoadPlugin(registry, framework);
  RegisterSubwayPlugin(registry, framework);
  // The smart pointer is a temporary that drops its reference when the statement ends, so the
  // plugin lives on only through a reference the registry takes.
  registry->Register(framework, "standard", vitrel::MakeSmart<StandardPlugin>().Get());
  RegisterPoiPlugin(registry, framework);
  RegisterIndoorPlugins(registry, framework, indoor);
  RegisterRasterPlugin(registry, framework);
  RegisterBuildingPlugin(registry, framework);
  registry->Register(framework, "custom", vitrel::MakeSmart<CustomModelPlugin>().Get());
}

void RegisterMapCorePlugins(MapConfigBuilder* builder, IndoorViewLinks* indoor) {
  if (builder == nullptr) return;
  RegisterMapCorePlugins(builder->GetPluginRegistry(), builder->GetFramework(), indoor);
}

}  // namespace maco
