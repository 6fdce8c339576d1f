// The 3D-building layer: it keeps expanded building tiles
// (building_layer_tile.h), keeps their visibility and fades up to date every
// frame, and hands the building effect one batch mesh at a time.
//
// In a map view the layer is the building scene's map-core layer: its tiles
// are the ready grid resources of its grid group (building_grid.h), whose
// expansion runs ExpandBuildingTile on a pool thread and whose creation on
// the render thread runs BuildBuildingTileBuffers; its layout node
// (building_plugin.h) lays them out with the effect of data type 200 from
// the view's creator tables. Its owner may also hand it tiles itself
// (AddTile), which it keeps until it goes.
//
// Threads: the logic thread (Cull, UpdateFrame, AddTile with a current GL
// context when the buffers are built at once); Layout on the layout pass,
// one call at a time per layer.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/areas/effect/light_param_block.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/batch/building_tile_data.h"
#include "map_base/buildings/building_creators.h"
#include "map_base/buildings/building_hiding_polygons.h"
#include "map_base/buildings/building_layer_tile.h"
#include "map_base/buildings/building_render_effects.h"
#include "map_base/buildings/building_render_style.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class RenderObjectCommiter;
class RenderSystem;
class StateMachine;
}  // namespace vitrel

namespace maco {

class StyleManager;

class RenderBatchSet;

// A node that draws a building layer's tiles and borrows the layer (its
// layout node, its colour-pick nodes): the layer cuts the link when it goes.
class BuildingLayerLink {
 public:
  virtual void DetachLayer() = 0;

 protected:
  ~BuildingLayerLink() = default;
};

class BuildingLayer : public MapCoreLayer {
 public:
  // `allow_32bit_indexes`: the render system draws 32-bit indexes.
  BuildingLayer(vitrel::Framework* framework, vitrel::RenderSystem* render_system, bool allow_32bit_indexes);
  ~BuildingLayer() override;
  BuildingLayer(const BuildingLayer&) = delete;
  BuildingLayer& operator=(const BuildingLayer&) = delete;

  // The owner's tile: ExpandBuildingTile and BuildBuildingTileBuffers, then
  // the layer keeps it. False when the tile gave no record.
  bool AddTile(uint64_t grid_key, double origin_x, double origin_y, const BuildingVectorData& data,
               const BuildingTileParseOptions& options, bool immediate);

  // The layer's render style (a reference is kept).
  void SetStyle(BuildingRenderStyle* style) { style_ = style; }
  BuildingRenderStyle* GetStyle() const { return style_.Get(); }
  // Where the meshes of new grid tiles look their style records up (not
  // owned; null: grid tiles take no style records).
  void SetStyleService(BuildingStyleService* service) { style_service_ = service; }
  // Looks every mesh's style record up; false when some mesh found none.
  bool ApplyStyle(const BuildingStyleParam& param);

  // Hides or shows building `record` of the owner's tile `tile`: hidden
  // flag, fade state (fade: 2, else 0) and both fade times. The app's
  // requests reach every tile of the view through the hiding polygons
  // (GetHidingPolygons).
  bool SetBuildingHidden(size_t tile, size_t record, bool hidden, bool fade, int64_t now_ms);
  // The view's building-hiding service, shared by its building layers and
  // registered in the view's service table (null without a framework).
  BuildingHidingPolygons* GetHidingPolygons() const { return hiding_.Get(); }

  // One logic frame over every tile: the detail flag (boolean 133 when set,
  // else 164), every mesh's target visibility and visibility (`now_ms`,
  // with `fade`; hidden-range writes at once with `immediate`, else queued
  // and committed to the framework), and every tile's light block updated
  // and published.
  void UpdateFrame(int64_t now_ms, const BuildingFadeSettings& fade, bool immediate);

  // Hands `effect` each batch mesh of each tile through the layer's own
  // layout fields (the parameter's fields are restored afterwards, so the
  // pass kind the unlit effect advances stays the layer's). With the pass
  // byte set only the walls mesh is laid out.
  void Layout(vitrel::LayoutParameter* parameter, RenderEffectBase* effect, vitrel::RenderObjectCommiter* committer);
  // The layer's render style takes its own light style record's style (or,
  // without one, the one registered under the layer's style id) for the
  // current zoom when the pipeline level has
  // light styles (integer state 25 bit 0x10), none otherwise; its flags word
  // then carries the style's shadow, reflection and occlusion bits onto the
  // renderers, and the pre-pass bit when the layer is pre-z (none without a
  // light style).
  void TakeLightStyle();
  // The layer's render style takes its colours from the map style's
  // building colours record (kBuildingColorsStyleId) for the current zoom;
  // a change of the map's style (day to night and back) changes them. A
  // map style without the record leaves the style's colours as they were
  // set (the built-in ones after a record's: the map style that had it is
  // gone).
  void TakeBuildingColors();

  // The map-core layer's cull, then one UpdateFrame step (wall clock, the
  // layer's fade settings, queued writes) for the tiles not yet updated in
  // this logic frame.
  void Cull(vitrel::VisitorParameter* param) override;

  // The owner's tiles.
  const std::vector<std::unique_ptr<BuildingLayerTile>>& GetTiles() const { return tiles_; }
  // The owner's tiles, then the tiles of the ready grid resources of the
  // layer's grid group.
  std::vector<BuildingLayerTile*> CollectTiles() const;
  // The same into `tiles` (cleared first; its storage kept).
  void CollectTilesInto(std::vector<BuildingLayerTile*>* tiles) const;

  // The scene's state (the layer's own until the scene hands its own).
  BuildingSceneState* GetSceneState() { return scene_state_.Get(); }
  void SetSceneState(BuildingSceneState* state);
  EffectLayoutFields& GetLayoutFields() { return fields_; }
  BuildingFadeSettings& GetFadeSettings() { return fade_; }
  // The pass byte the layer writes into the tile batch record.
  void SetPass(uint8_t pass) { pass_ = pass; }
  uint8_t GetPass() const { return pass_; }
  bool AllowsWideIndexes() const { return allow_32bit_; }
  vitrel::RenderSystem* GetRenderSystem() const { return render_system_; }

  // The colour-pick nodes that draw the layer's tiles (borrowed; a node
  // adds itself when made and removes itself when it goes, and the layer
  // cuts the links of those left when it goes).
  void AddPickNode(BuildingLayerLink* node);
  void RemovePickNode(BuildingLayerLink* node);

 private:
  // UpdateFrame over `tiles`; `frame` stamps them (kBuildingTileNoFrame:
  // every tile is updated).
  void UpdateTiles(const std::vector<BuildingLayerTile*>& tiles, int64_t now_ms, const BuildingFadeSettings& fade,
                   bool immediate, int64_t frame);
  // The style service's records for a tile that has none yet.
  void StyleNewTile(BuildingLayerTile* tile);

  std::vector<BuildingLayerLink*> pick_nodes_;
  vitrel::Framework* framework_;
  vitrel::RenderSystem* render_system_;
  bool allow_32bit_;
  uint8_t pass_ = 0;
  vitrel::SmartPtr<BuildingRenderStyle> style_;
  // The map style (and its version) TakeBuildingColors last read and the
  // colours it took (none: the built-in ones).
  const StyleManager* colors_style_ = nullptr;
  uint64_t colors_style_version_ = 0;
  int32_t colors_zoom_ = -1;
  bool colors_taken_ = false;
  bool colors_from_style_ = false;
  BuildingStyleService* style_service_ = nullptr;
  vitrel::SmartPtr<BuildingHidingPolygons> hiding_;
  vitrel::SmartPtr<BuildingSceneState> scene_state_;
  BuildingFadeSettings fade_;
  EffectLayoutFields fields_;
  TileBatchRecord record_;
  std::vector<std::unique_ptr<BuildingLayerTile>> tiles_;
  // The tiles of the last cull and of the last layout, kept so that a
  // frame's collection reuses their storage.
  std::vector<BuildingLayerTile*> cull_tiles_;
  std::vector<BuildingLayerTile*> layout_tiles_;
};

}  // namespace maco
