// The built-in map-core plugins of a view: the base map's ten scene types,
// each served by its own plugin, registered in a fixed order into the view's
// plugin registry just before the view's document is read. The scene types
// of the view's own modules ("vmcross", "label", "overlay", "dynamic",
// "env") and the lane scene are registered by those modules.
#pragma once

#include <stddef.h>

namespace vitrel {
class Framework;
}

namespace maco {

class IndoorViewLinks;
class MapConfigBuilder;
class MapCorePluginRegistry;

// The registration order of the built-in scene types.
inline constexpr const char* kBuiltinSceneTypes[] = {"common",         "road",          "subway", "standard", "poi",
                                                     "indoor_parking", "senior_indoor", "dom",    "building", "custom"};
inline constexpr size_t kBuiltinSceneTypeCount = sizeof(kBuiltinSceneTypes) / sizeof(kBuiltinSceneTypes[0]);

// Registers the class names the plugins need (RegisterBuiltinPluginClasses),
// then a fresh instance of each built-in plugin under its scene type, in the
// order above; the registry keeps the only reference (a name already taken
// keeps its plugin and the fresh one goes). The indoor plugins reach the
// view through `indoor` (null: they work without the view's links). A null
// registry does nothing.
void RegisterMapCorePlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework,
                            IndoorViewLinks* indoor = nullptr);
void RegisterMapCorePlugins(MapConfigBuilder* builder, IndoorViewLinks* indoor = nullptr);

}  // namespace maco
