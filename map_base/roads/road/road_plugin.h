// The road plugin: the map-core plugin of the scene type "road". It makes
// the road source with its tile loader, the road line styles and the road
// scene component; the road scene, layers and layout nodes come from their
// own factories (SetSceneFactory, SetLayerFactory, SetLayoutNodeFactory),
// which the road scene's code installs.
#pragma once

#include <stdint.h>

#include <functional>

#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/roads/road/road_constants.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

class RoadSource;

// The style record of "RoadNormalStyleLayer" and "RoadZLevelStyleLayer".
class RoadLineStyle : public vitrel::RefCounted {
 public:
  RoadLineStyle();
  ~RoadLineStyle() override;

  // Reads the (name, value) pairs in order; a later value overwrites an
  // earlier one. "innerWidth" and "outerWidth" are floats, "innerColor" and
  // "outerColor" hexadecimal ARGB numbers (optional 0x prefix); other names
  // are ignored, and so are values that do not parse.
  void Parse(const MapConfigStylePairs& pairs);

  // Leading fields, read by the road render effects.
  uint32_t word0 = 0;
  uint8_t bytes0[4] = {0, 1, 2, 2};
  float float0 = kRoadLineDefaultWidth;
  float float1 = kRoadLineDefaultWidth;
  uint8_t bytes1[3] = {1, 2, 0};
  // Own fields.
  float inner_width = kRoadLineDefaultWidth;
  float outer_width = kRoadLineDefaultWidth;
  float inner_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float outer_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The road scene's interface to other controllers.
class RoadSceneInterface : public vitrel::Component {
 public:
  static constexpr uint32_t kKey = 0x4D430202u;

  explicit RoadSceneInterface(RoadSource* source);
  ~RoadSceneInterface() override;

  bool SetCacheCapacity(uint32_t count);
  bool SetTrafficCacheCapacity(uint32_t count);
  // Replaces the trim callback of the key group of `data_type`.
  bool SetSortCallback(int32_t data_type, GridTable::FrameFilter callback);
  // The number of grids of the source's current tile group.
  bool GetGridCount(uint32_t* count) const;
  // The number of grids cached in the key group of `data_type`; `other`
  // receives 0.
  bool GetCacheCount(uint32_t* count, uint32_t* other, int32_t data_type) const;
  // False without grids; else true when every grid's resource is ready or
  // has no data.
  bool AreAllGridsReady() const;
  // The data version the source holds for `data_type` (0 without one).
  uint32_t GetDataVersion(int32_t data_type) const;

 private:
  vitrel::SmartPtr<RoadSource> source_;
};

// The road scene's component host.
class RoadSceneComponent : public vitrel::ComponentHost {
 public:
  // The component id the plugin reports, drawn once from the engine's one
  // id counter (a fixed number took another kind's slot in the view's
  // component table).
  static int32_t ComponentId();

  RoadSceneComponent();
  ~RoadSceneComponent() override;
  // On the road scene (scene id word 2) with a road source: adds the road
  // scene interface.
  void AttachScene(vitrel::Scene* scene) override;
};

class RoadPlugin : public MapCorePlugin {
 public:
  using SceneFactory = std::function<MapCoreScene*(const char* type)>;
  using LayerFactory =
      std::function<MapCoreLayerBase*(const char* type, const char* layer_info, const char* id, MapCoreScene* scene)>;
  using LayoutNodeFactory =
      std::function<vitrel::LayoutNode*(const char* type, const char* id, MapCoreLayerBase* layer)>;

  RoadPlugin();
  ~RoadPlugin() override;

  // The scene factory's scene for any type (its id word 2).
  MapCoreScene* CreateScene(const char* type) override;
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // A road source for any type.
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  // Trace id 13, "mapcore.road".
  void SetupSource(const char* type, TileSource* source) override;
  // The road tile loader for "loader" (data type 2, loader key 1, with its
  // four providers); none otherwise.
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override;
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) override;
  // A road scene component for any type.
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;
  // The base's style when it answers; else a road line style for
  // "RoadNormalStyleLayer" and "RoadZLevelStyleLayer"; else none.
  vitrel::RefCounted* CreateStyle(const char* name, const MapConfigStylePairs& pairs) override;

  // Process-wide factories of the road scene's code (set once, before views
  // are made).
  static void SetSceneFactory(SceneFactory factory);
  static void SetLayerFactory(LayerFactory factory);
  static void SetLayoutNodeFactory(LayoutNodeFactory factory);
};

// Registers the road classes by name in the class registry (the first
// creator of a name stays): "road_source_attr", the source attributes of the
// road source. Runs once; RegisterRoadPlugin calls it.
void RegisterRoadClasses();

// Registers the road classes and a road plugin under "road" (the registry
// keeps a name's first plugin); false when the name was taken.
bool RegisterRoadPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework);

}  // namespace maco
