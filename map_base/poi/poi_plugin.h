// The POI plugin: the factory of the scene type "poi" (scene, source,
// loader, layer and component). Its tiles (data type 3) are loaded by the
// generic tile loading and expanded into label items by the POI grid
// (poi_grid.h); its layer draws nothing itself. Logic thread only.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/config/scene_state_base.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_source.h"
#include "render/framework/scenes/component_table.h"

namespace vitrel {
class Framework;
}

namespace maco {

class MapConfigBuilder;

class PoiSceneState : public SceneStateBase {
 public:
  PoiSceneState() = default;
  ~PoiSceneState() override {}
  bool flag_a = true;
  bool flag_b = true;
  int32_t value = 1;
  // Spr mode switch (scene operation 46).
  bool pending = false;
};

class PoiScene : public MapCoreScene {
 public:
  PoiScene() = default;
  ~PoiScene() override;
  // Once: keeps the framework and creates the state; true.
  bool Initialize(vitrel::Framework* framework) override;
  // The operation table, then the base.
  void UpdateState(int32_t op, void* argument) override;
  PoiSceneState* GetState() const { return state_.Get(); }
  int32_t GetTypeCode() const;

 private:
  vitrel::Framework* framework_ = nullptr;
  vitrel::SmartPtr<PoiSceneState> state_;
};

class PoiSource : public TileSource {
 public:
  PoiSource();
  ~PoiSource() override;
  // Keeps the scene, makes the key group, the POI grids and parsers, and
  // asks the data access manager to start the requests of data type 3.
  bool Initialize(vitrel::Scene* scene) override;
  // Culls data type 3; re-estimates the key group's capacity when asked.
  bool Update(vitrel::VisitorParameter* param) override;
  // A TileLoadTask of data type 3 and task type 0x400000.
  zrc::AsyncTask* CreateLoadTask(uint32_t data_type) override;
  // A TileExpandTask of data type 3, category 4, task type 0x400000.
  zrc::AsyncTask* CreateExpandTask(uint32_t data_type) override;
  // True as soon as one key's bounds meet the common scene's view
  // (IsKeyInCommonView, data type 3); false for an empty list.
  bool IsAnyKeyVisible(const std::vector<uint64_t>& keys) const;
  // Whether the grid's key meets the common scene's view: a grid outside it
  // is neither requested nor expanded.
  bool IsWanted(GridBase* grid) override;

 protected:
  // The data level of the POI type at the zoom of the parameter's visible
  // area, as the filter's fixed level.
  void SetFilterInputs(vitrel::VisitorParameter* param) override;

 private:
  CullSettings settings_;
};

// The layer "poi": culls the POI grids for the labels; no layout node.
class PoiLayer : public MapCoreLayer {
 public:
  explicit PoiLayer(vitrel::Framework* framework) : MapCoreLayer(framework) {}
  ~PoiLayer() override {}
  int32_t GetTypeCode() const;
};

// The interface of a POI scene in the component host.
class PoiSceneInterface : public vitrel::Component {
 public:
  static constexpr uint32_t kKey = 0x4D430203u;
  explicit PoiSceneInterface(PoiScene* scene);
  ~PoiSceneInterface() override;
  void SetCacheCapacity(int32_t capacity);
  int32_t GetGridCount() const;
  // The key group's count, and 0.
  void GetCacheCount(int32_t* count, int32_t* other) const;

 private:
  vitrel::SmartPtr<PoiScene> scene_;
};

class PoiSceneComponent : public vitrel::ComponentHost {
 public:
  PoiSceneComponent() = default;
  ~PoiSceneComponent() override {}
  // For a POI scene (type code 3) only: adds the scene's interface.
  void AttachScene(vitrel::Scene* scene) override;
};

class PoiPlugin : public MapCorePlugin {
 public:
  static int32_t ComponentTypeId();
  PoiPlugin() = default;
  ~PoiPlugin() override;
  MapCoreScene* CreateScene(const char* type) override;
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  void SetupSource(const char* type, TileSource* source) override;
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override;
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;
};

// Registers "poi" (a new POI scene) and "poi_source_attr" (a new tile
// source attribute record).
void RegisterPoiClasses();
// The POI classes, and a POI plugin under "poi" in the registry (or the
// builder's). False when the name was taken already (or without registry).
bool RegisterPoiPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework);
bool RegisterPoiPlugin(MapConfigBuilder* builder);

}  // namespace maco
