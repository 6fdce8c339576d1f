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
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/building_registration.h"
#include "map_base/buildings/building_render_style.h"
#include "map_base/buildings/building_scene.h"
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
class BuildingTileLayoutNode : public MapCoreLayoutNode, public BuildingLayerLink {
 public:
  // `layer` is borrowed: the layer holds the node and cuts the link when it
  // goes (DetachLayer).
  BuildingTileLayoutNode(vitrel::Framework* framework, BuildingLayer* layer);
  ~BuildingTileLayoutNode() override;

  void LayoutGrids(vitrel::LayoutParameter* lp) override;
  void DetachLayer() override { layer_ = nullptr; }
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

// A building render style made from `table`'s default record (level 0).
vitrel::SmartPtr<BuildingRenderStyle> MakeBuildingLayerStyle(vitrel::Framework* framework,
                                                             const BuildingStyleTable& table);

// Enters the creators of data type 200 into `tables`: the unlit (table A)
// and lit (table B) building effects and the mesh parser (each for
// creation kind 2 only), the light parameter buffer and the building
// render style.
void AddBuildingCreators(MapCoreCreatorTables* tables, vitrel::Framework* framework);
}  // namespace maco
