// The subway plugin: the map-core plugin of the scene type "subway". It makes
// the subway scene, its four layer types, the subway source with its tile
// loader (subway tiles, data type 38, and their index, data type 39), the two
// subway layout node types and the subway scene component.
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/grid/grid_table.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

class SubwaySource;

// The subway scene's interface to other controllers.
class SubwaySceneInterface : public vitrel::Component {
 public:
  static constexpr uint32_t kKey = 0x4D430201u;

  explicit SubwaySceneInterface(SubwaySource* source);
  ~SubwaySceneInterface() override;

  // The capacity of the key group of data type 38; false without one.
  bool SetCacheCapacity(int32_t count);
  // Replaces the key group's trim callback; false without a key group.
  bool SetSortCallback(GridTable::FrameFilter callback);
  // The number of grids of the source's tile group.
  bool GetGridCount(uint32_t* count) const;
  // The number of grids held by the key group of `data_type`; `other`
  // receives 0.
  bool GetCacheCount(uint32_t* count, uint32_t* other, int32_t data_type) const;

 private:
  vitrel::SmartPtr<SubwaySource> source_;
};

// The subway scene's component host: on the subway scene (type code 30) it
// adds the subway scene interface.
class SubwaySceneComponent : public vitrel::ComponentHost {
 public:
  SubwaySceneComponent();
  ~SubwaySceneComponent() override;
  void AttachScene(vitrel::Scene* scene) override;
};

class SubwayPlugin : public MapCorePlugin {
 public:
  SubwayPlugin();
  ~SubwayPlugin() override;

  // A new subway scene for any type.
  MapCoreScene* CreateScene(const char* type) override;
  // "stencil", "no_highlight", "highlight", "subwayPolygon"; none otherwise.
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // A new subway source for any type.
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  // Trace id 15, "mapcore.subway".
  void SetupSource(const char* type, TileSource* source) override;
  // For "loader" only: the loader of data type 38 (loader key 23, pending
  // resources grouped by their own data type) with the online and local
  // providers of 38 and the online provider of 39; none otherwise.
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override;
  // "subwayLine" and "subwayPolygon"; none otherwise.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) override;
  // A new subway scene component; `componentId` receives the component type
  // id of the subway component kind.
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;

  // The component type id of the subway component kind (drawn once).
  static int32_t ComponentTypeId();
};

// Registers the subway class names in the class registry (a name keeps its
// first creator): "subway" (a subway scene) and "subway_source_attr" (the
// source attributes). Runs once; RegisterSubwayPlugin calls it.
void RegisterSubwayClasses();

// Registers the subway classes and a subway plugin under "subway" (a name
// keeps its first plugin); false when the name was taken or the registry is
// null.
bool RegisterSubwayPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework);

}  // namespace maco
