// The raster plugin: the map-core plugin of the scene type "dom". It shows
// image tiles of data type 4 as textured quads under the vector map: its
// source culls the visible raster keys and makes the texture grids and the
// raster load tasks (raster_tasks.h); the "raster" layout node draws one
// quad per visible tile, borrowing the texture of the nearest ready
// ancestor for a tile without data at the data level.
//
// Threads: scene, source, grids and layout run on the view's logic thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_source.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace maco {

class CZvTextureResource;
class MapCorePluginRegistry;
class TileGroup;

// The scene's state record: enabled byte, two further bytes and an int,
// all 1 at the start.
class RasterSceneState : public vitrel::RefCounted {
 public:
  uint8_t enabled = 1;
  uint8_t second = 1;
  uint8_t third = 1;
  int32_t value = 1;
};

class RasterScene : public MapCoreScene {
 public:
  RasterScene();
  ~RasterScene() override;

  // First call only: keeps the framework and makes the state record. True.
  bool Initialize(vitrel::Framework* framework) override;
  // Show state, key group refresh and pruning, visible-tile reset, key
  // limit (raster_constants.h); others go to the base.
  void UpdateState(int32_t op, void* argument) override;
  RasterSceneState* GetState() const { return state_.Get(); }

 private:
  vitrel::SmartPtr<RasterSceneState> state_;
};

class RasterSource : public TileSource {
 public:
  // Data type 4, request count 50 until the plugin sets its own; raster
  // flag 1.
  RasterSource();
  ~RasterSource() override;

  // Keeps the scene, makes the grid table and hands the data service the
  // request settings of data type 4. True.
  bool Initialize(vitrel::Scene* scene) override;
  // The data-version refresh of type 4, then the base's culling step; with
  // boolean state 51 the key group is sized by the running average times
  // 1.5. Whether the filters ran.
  bool Update(vitrel::VisitorParameter* param) override;
  vitrel::SmartPtr<GridBase> CreateGrid(uint32_t data_type) override;
  // A raster load task of the type; the caller receives the creation
  // reference.
  zrc::AsyncTask* CreateLoadTask(uint32_t data_type) override;
  // The raster flag.
  bool GetFlag() const override { return raster_flag_; }

  void SetRequestCount(uint16_t count) { request_count_ = count; }
  uint16_t GetRequestCount() const { return request_count_; }

 protected:
  void SetFilterInputs(vitrel::VisitorParameter* param) override;

 private:
  uint16_t request_count_;
  bool raster_flag_ = true;
  CullSettings cull_settings_;
};

// What one visible tile is drawn with: the resource whose texture it
// samples and the part of that texture (u0, v0, u1, v1).
struct RasterTileChoice {
  CZvTextureResource* resource = nullptr;
  float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// The texture a visible tile of `key` draws: its own resource, or for a
// tile in state 10 (or whose data was refused) at the data level
// `data_level` the nearest ancestor whose resource is ready, sampling the
// child's part of it. `find` answers the resource of a key in the source
// (null when none). False when the tile is not drawn (no data away from the
// data level).
bool ChooseRasterTexture(uint64_t key, CZvTextureResource* own, int32_t data_level,
                         CZvTextureResource* (*find)(void* context, uint64_t key), void* context,
                         RasterTileChoice* choice);

// "raster": one textured quad per visible tile and world copy.
class RasterLayoutNode : public MapCoreLayoutNode {
 public:
  explicit RasterLayoutNode(vitrel::Framework* framework);
  ~RasterLayoutNode() override;

  void LayoutGrids(vitrel::LayoutParameter* lp) override;

  // One quad of the last layout (one per display key of a tile: its world
  // copies): its corners relative to the camera (x, y pairs, corner order
  // (0,0), (1,0), (0,1), (1,1)), its texture part, the resource whose
  // texture it samples and the display key.
  struct Quad {
    float corners[8];
    float uv[4];
    CZvTextureResource* resource;
    uint64_t key;
  };
  const std::vector<Quad>& GetQuads() const { return quads_; }

 private:
  vitrel::Framework* framework_;
  std::vector<Quad> quads_;
};

class RasterPlugin : public MapCorePlugin {
 public:
  RasterPlugin();
  ~RasterPlugin() override;

  MapCoreScene* CreateScene(const char* type) override;
  // "raster": a plain map-core layer with layer code 37; none otherwise.
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // A raster source with the plugin's request count (20).
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  // Trace id 17, "mapcore.dom".
  void SetupSource(const char* type, TileSource* source) override;
  // For "loader" only: the loader of data type 4 (resource type code 3)
  // with its online and local providers.
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override;
  // "raster": a raster layout node; none otherwise.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) override;
  // A raster component host for any type; its id is the plugin's
  // component id.
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;
};

// The raster plugin's component host: attached to a raster scene (scene
// type code 8) it makes the scene's raster interface.
class RasterComponentHost : public vitrel::ComponentHost {
 public:
  RasterComponentHost() = default;
  ~RasterComponentHost() override;
  void AttachScene(vitrel::Scene* scene) override;
};

// The raster plugin's component id (one per process).
int32_t GetRasterComponentId();

// Registers the raster class names (once) and a raster plugin under "dom"
// (a name keeps its first plugin); false when the name was taken or the
// registry is null.
bool RegisterRasterPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework);

}  // namespace maco
