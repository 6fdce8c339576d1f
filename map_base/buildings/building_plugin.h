// The building plugin: the map-core plugin of the scene type "building". It
// makes the building scene, its layers ("BuildingStyleLayer" and
// "BuildingStyleLayerDepth", both building layers), the building source
// with its tile loader (data type 19) and the building tile layout node
// ("BuildingTileLayoutNode"), which lays its layer's tiles out with the
// effect the view's creator tables make for data type 200 (the lit one
// from the advanced table, the unlit one from the basic table).
//
// RegisterBuildingPlugin (building_registration.h) also enters the creators of data type 200 (the
// building effects, the mesh parser, the light parameter buffer and the
// building render style) into the map-core creator tables that the view's
// start-up builds, through map_base/plugins' contributor hook.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_collision_filter.h"
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/building_registration.h"
#include "map_base/buildings/building_render_style.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "render/base/ref_counted.h"
#include "render/framework/frame_update_list.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

struct MapCoreCreatorTables;

// The building scene: it owns the scene state its layers share (the
// building-detail flag, set every frame from engine boolean 133 when that
// is set, else 164) and the update list of its tiles' light parameter
// buffers: after the layout of a frame it publishes them to the render
// thread, which takes them before it draws.
class BuildingScene : public MapCoreScene {
 public:
  BuildingScene();
  // Stops the frame listeners when the scene was started.
  ~BuildingScene() override;

  // First call only: keeps the framework, makes the collision filter and
  // sets the initialised flag. True.
  bool Initialize(vitrel::Framework* framework) override;
  // The scene operations (building_scene_constants.h): show state, key
  // group refresh, visible-tile reset, style change, relayout; others go
  // to the base.
  void UpdateState(int32_t op, void* argument) override;
  // Stores the show flag; hiding also empties the visible tiles at once and
  // asks for one more frame.
  void UpdateShowState(bool enabled);
  // The collision step: with integer state 8 at 2 or more only while the
  // filter is marked changed; the visible tiles go through the filter and
  // the changed mark becomes the negation of the pass result.
  void RunCollision(vitrel::VisitorParameter* param);
  BuildingCollisionFilter* GetCollisionFilter() const { return filter_.get(); }
  // The detail flag, then the base's culling (the layers' frame steps).
  void OnCulling(vitrel::VisitorParameter* param) override;
  // When initialised: adds the commit and render listeners.
  void OnStart() override;
  void OnShut() override;

  // Commit phase (logic thread): the light buffers of the tiles of the
  // source's visible grids go to the update list, which publishes them.
  void CommitLightBuffers();
  // Render phase (render thread): the newest published light blocks.
  void TakeLightBuffers();

  BuildingSceneState* GetState() const { return state_.Get(); }
  vitrel::UpdateList* GetUpdateList() const { return updates_.Get(); }

 private:
  void OnCommit(vitrel::Framework* framework);
  void OnBeginRender(vitrel::Framework* framework);

  void ClearVisibleTiles();
  void RefreshKeyGroup();

  vitrel::SmartPtr<BuildingSceneState> state_;
  vitrel::SmartPtr<vitrel::UpdateList> updates_;
  std::unique_ptr<BuildingCollisionFilter> filter_;
  bool started_ = false;
};

// The building layer of the view: on configuration it takes its scene's
// state, and the built-in building style table's default record as its
// render style.
class BuildingSceneLayer : public BuildingLayer {
 public:
  BuildingSceneLayer(vitrel::Framework* framework, vitrel::RenderSystem* render_system, bool allow_32bit_indexes);
  ~BuildingSceneLayer() override;

  bool OnConfigured(MapCoreScene* scene) override;
};

// "BuildingTileLayoutNode": lays its layer's tiles out with the effect of
// data type 200 (creation kind 2) that the view's style-object creator
// makes; a new effect is made when the creator family (integer state 15)
// changes. Nothing for a depth-only layer or without an effect.
class BuildingTileLayoutNode : public MapCoreLayoutNode {
 public:
  // `layer` is borrowed: the layer holds the node and cuts the link when it
  // goes (DetachLayer).
  BuildingTileLayoutNode(vitrel::Framework* framework, BuildingLayer* layer);
  ~BuildingTileLayoutNode() override;

  void LayoutGrids(vitrel::LayoutParameter* lp) override;
  void DetachLayer() { layer_ = nullptr; }
  BuildingLayer* GetLayer() const { return layer_; }
  RenderEffectBase* GetEffect() const { return effect_.Get(); }

 private:
  vitrel::Framework* framework_;
  BuildingLayer* layer_;
  vitrel::SmartPtr<RenderEffectBase> effect_;
  int32_t effect_family_ = -1;
};

class BuildingPlugin : public MapCorePlugin {
 public:
  BuildingPlugin();
  ~BuildingPlugin() override;

  // A new building scene for any type.
  MapCoreScene* CreateScene(const char* type) override;
  // "BuildingStyleLayer" and "BuildingStyleLayerDepth": a building layer;
  // none otherwise.
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // A new building source for any type.
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  // Trace id 32, "mapcore.building".
  void SetupSource(const char* type, TileSource* source) override;
  // For "loader" only: the loader of data type 19 with its online and
  // local providers and the online provider of the index data (type 20);
  // none otherwise.
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override;
  // A building component host for any type; its id is the plugin's
  // component id.
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;
  // "BuildingTileLayoutNode" or "BuildingColorPickLayoutNode" of a
  // building layer; none otherwise.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) override;
};

// The built-in building style table (a default record: textured walls,
// roofs, trims and edge lines, plain walls and roofs as ARGB words, no
// textures). A building layer starts with it and takes its colours from
// the view's map style (its building colours record) once the style has
// one; a map style without the record leaves these (one log line a style
// load).
const BuildingStyleTable& DefaultBuildingStyleTable();
// A building render style made from `table`'s default record (level 0).
vitrel::SmartPtr<BuildingRenderStyle> MakeBuildingLayerStyle(vitrel::Framework* framework,
                                                             const BuildingStyleTable& table);

// Enters the creators of data type 200 into `tables`: the unlit (table A)
// and lit (table B) building effects and the mesh parser (each for
// creation kind 2 only), the light parameter buffer and the building
// render style.
void AddBuildingCreators(MapCoreCreatorTables* tables, vitrel::Framework* framework);
}  // namespace maco
