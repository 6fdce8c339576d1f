// The building scene type's start-up step, for the view's map-core start:
// its plugin and the creators of data type 200. Kept apart from the plugin's
// header so that the view need not include the building geometry.
#pragma once

namespace vitrel {
class Framework;
}

namespace maco {

class MapCorePluginRegistry;

// Installs AddBuildingCreators (building_plugin.h) as a map-core creator
// contributor (once).
void InstallBuildingCreators();

// Registers the building class names (once), the building creators and a
// building plugin under "building" (a name keeps its first plugin); false
// when the name was taken or the registry is null.
bool RegisterBuildingPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework);

}  // namespace maco
