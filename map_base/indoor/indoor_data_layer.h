// The indoor data layer as far as the indoor effects need one: it parses
// the indoor sources of a floor resource into indoor building meshes with
// the floor mesh's vertex totals as their bases, merges them into floor
// meshes (a new one when a mesh has no room left), moves them into the
// tile's shared buffers, passes style requests on and lays its floor meshes
// out through an indoor building effect.
//
// Placeholder: a least form that keeps one tile's floors in memory; it
// loads nothing, keeps no tile set and has no scene of its own (the senior
// indoor scene's overview and selection lists are left to the caller, who
// fills the tile batch record).
//
// Logic thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/item/render_item_contract.h"
#include "map_base/indoor/indoor_creators.h"
#include "map_base/indoor/indoor_floor_mesh.h"

namespace vitrel {
class RenderSystem;
}  // namespace vitrel

namespace maco {

class IndoorBuildingRenderEffectGeneral;
class RenderBatchSet;

// One floor resource of a tile: its outlines and how its meshes are made.
struct IndoorFloorResource {
  std::vector<IndoorSource> sources;
  // 1, 2 or 3.
  int32_t level_bucket = 1;
  bool floor_area = false;
  // World origin of the tile (added to the sub-building boxes).
  double origin_x = 0.0;
  double origin_y = 0.0;
  float base_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class IndoorDataLayer {
 public:
  explicit IndoorDataLayer(vitrel::RenderSystem* render_system);
  ~IndoorDataLayer();
  IndoorDataLayer(const IndoorDataLayer&) = delete;
  IndoorDataLayer& operator=(const IndoorDataLayer&) = delete;

  // Parses and merges the floor's sources into floor meshes. Sources that
  // do not parse are skipped; false when none did.
  bool AddFloor(const IndoorFloorResource& floor);
  // Moves every floor mesh into one shared buffer set. False when the
  // buffers cannot be made.
  bool Upload();
  // A style request for every floor mesh; true when one regrouped.
  bool RefreshStyles(const IndoorStyleRequest& request);
  // Binds each floor mesh to `effect` and lays it out with `fields` (its
  // record gets the layer's buffer set).
  void Layout(EffectLayoutFields* fields, IndoorBuildingRenderEffectGeneral* effect);

  const std::vector<std::unique_ptr<IndoorFloorMesh>>& Meshes() const { return meshes_; }
  RenderBatchSet* BufferSet() const { return buffer_set_.get(); }

 private:
  vitrel::RenderSystem* render_system_;
  std::vector<std::unique_ptr<IndoorFloorMesh>> meshes_;
  std::unique_ptr<RenderBatchSet> buffer_set_;
};

}  // namespace maco
