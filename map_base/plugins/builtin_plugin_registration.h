// Registration of the built-in map-core plugins of a view: each scene type
// of the base map gets its plugin in the registry, in a fixed order. Scene
// types with a plugin of their own (common, road, standard) get it; the
// others get the framework's stand-in plugin of their type.
#pragma once

#include <stddef.h>

namespace vitrel {
class Framework;
}

namespace maco {

class MapConfigBuilder;
class MapCorePluginRegistry;

// The registration order of the built-in scene types: "common", "road",
// "subway", "standard", "poi", "indoor_parking", "senior_indoor", "dom",
// "building", "custom".
inline constexpr const char* kBuiltinSceneTypes[] = {"common",         "road",          "subway", "standard", "poi",
                                                     "indoor_parking", "senior_indoor", "dom",    "building", "custom"};
inline constexpr size_t kBuiltinSceneTypeCount = sizeof(kBuiltinSceneTypes) / sizeof(kBuiltinSceneTypes[0]);

// Registers the plugin of every built-in scene type in the order above (a
// name already taken keeps its plugin), after the shared filter classes,
// the class names and the road scene's factories that the plugins need. The registry keeps the only
// reference to each plugin. A null registry does nothing.
void RegisterBuiltinMapCorePlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework);
void RegisterBuiltinMapCorePlugins(MapConfigBuilder* builder);

}  // namespace maco
