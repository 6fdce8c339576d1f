// Drawing the road arrows: the road arrow renderer (the arrow technique over
// three streams of one vertex buffer, the view-projection matrix and the two
// colour tables of the rows) and the arrow layout node, which builds the
// quads of every row each frame and queues one renderer for all of them.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/roads/arrows/arrow_constants.h"
#include "map_base/roads/arrows/road_arrow_manager.h"
#include "map_base/roads/road/road_scene.h"
#include "render/base/ref_counted.h"
#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {
class Camera;
class Framework;
class LayoutParameter;
class RenderSystem;
class Texture;
class RenderTexture;
}  // namespace vitrel

namespace maco {

// The arrow renderer's values: the view-projection matrix (mvp_matrix of
// the base) and the colours of the rows as four floats each.
// Both colours of an arrow row (ARGB words) as the arrow technique's table
// holds them: per channel r, g, b, a, the first colour's value times 256 plus
// the second's.
void PackArrowColors(uint32_t first, uint32_t second, float out[4]);

class RoadArrowMaterial : public MaterialParam {
 public:
  RoadArrowMaterial();
  ~RoadArrowMaterial() override;

  // Both colours of a row in one vector: per channel, the first colour's
  // 8-bit value times 256 plus the second's (the arrow technique's table).
  float colors[kArrowMaxColorRows][4];
};

class RoadArrowRenderer : public vitrel::MaterialRendererBase {
 public:
  RoadArrowRenderer();
  ~RoadArrowRenderer() override;

  MaterialParam* CreateRenderState() override;
  RoadArrowMaterial* GetArrowState();
  // Fills the colour tables from ARGB colours (at most kArrowMaxColorRows;
  // the rest stay transparent black).
  void SetColors(const std::vector<uint32_t>& first, const std::vector<uint32_t>& second);

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// The sort key of the arrow renderer: the frame's order word with its low 11
// bits cleared, the road mode's low 4 bits in bits 5-8, bit 3, the style
// index's low 2 bits in bits 1-2.
int64_t RoadArrowSortKey(int32_t order_word, int32_t road_mode, int32_t style_index);

// Builds the quads of every row of `manager` visible in `visible` (relative
// to `reference`) and one renderer for all of them: one vertex buffer
// (positions, then texture coordinates, then colour indexes), one index
// buffer, the matrix `view_projection`, the rows' colours and `texture` on
// draw part 0. Null without a render system, texture or visible arrow.
vitrel::SmartPtr<RoadArrowRenderer> BuildRoadArrowRenderer(RoadArrowManager* manager,
                                                           vitrel::RenderSystem* render_system,
                                                           const float view_projection[16], vitrel::Texture* texture,
                                                           const double visible[4], const double reference[2],
                                                           float units_per_pixel);

// The "arrow" layout node: each frame, when the manager has rows and the
// camera's integer zoom is not below the prepared zoom's, builds the arrow
// renderer over the camera's view (the camera's origin as reference) and
// queues it. Without a texture source the node draws with image 20 of the
// view's map-core image component once that is on the GPU; a view without
// the image draws no arrows.
class RoadArrowLayoutNode : public MapCoreLayoutNode {
 public:
  // The arrow texture (image 20 of the view's image component), or null.
  using TextureSource = std::function<vitrel::Texture*()>;

  RoadArrowLayoutNode();
  ~RoadArrowLayoutNode() override;

  void SetManager(RoadArrowManager* manager) { manager_ = manager; }
  RoadArrowManager* GetManager() const { return manager_.Get(); }
  void SetTraceId(int32_t trace_id) { trace_id_ = trace_id; }
  void SetTextureSource(TextureSource source) { textures_ = std::move(source); }
  // The frame values of the sort key.
  void SetFrameValues(int32_t order_word, int32_t road_mode, int32_t style_index);

  // Queues the arrow renderer (at most one per frame); answers whether it
  // queued one.
  bool Layout(vitrel::LayoutParameter* parameter);
  void LayoutGrids(vitrel::LayoutParameter* parameter) override { Layout(parameter); }

 private:
  // Image 20 of the view's image component, kept once it is on the GPU;
  // null while it loads and when the view has none.
  vitrel::Texture* ArrowImage(vitrel::Framework* framework);

  vitrel::SmartPtr<RoadArrowManager> manager_;
  vitrel::SmartPtr<vitrel::RenderTexture> image_;
  int32_t trace_id_ = kArrowTraceId;
  TextureSource textures_;
  int32_t order_word_ = 0;
  int32_t road_mode_ = 0;
  int32_t style_index_ = 0;
};

// The "arrow" layer (layer code 26): owns the arrow manager, hands it to its
// layout node when configured, and prepares the arrows of its source's
// visible road tiles when the road scene refreshes them.
class RoadArrowLayer : public MapCoreLayer, public RoadArrowHooks {
 public:
  explicit RoadArrowLayer(vitrel::Framework* framework);
  ~RoadArrowLayer() override;

  // Gives an arrow layout node the manager and the road source's trace id.
  bool OnConfigured(MapCoreScene* scene) override;
  // False in low-device mode, else the runtime state "RoadArrow" (b144).
  bool ArrowsAllowed() const;
  // The layer's flag, the road runtime state (b134) and ArrowsAllowed.
  bool ArrowsEnabled() const;

  // The base's culling; then, when arrows are on and a visible road tile
  // became ready that has no arrows yet, marks the road scene's arrows as
  // to be prepared again (scene operation 30), so that this frame's arrow
  // refresh places them: the refresh itself runs only when the integer zoom
  // changed or the arrows are marked, and the tiles of a new zoom arrive
  // frames after the zoom changed.
  void Cull(vitrel::VisitorParameter* param) override;
  // Whether the manager would place arrows for a tile of the source's
  // visible grids at the current zoom (f57).
  bool ArrowsPending() const;

  void ResetArrows() override;
  // The manager's step with the zoom (f57), the reset flag (b9), the tile
  // limit (the fifth word of value 23), the source's visible grids and the
  // camera's world units per pixel; asks for a frame when arrows exist.
  void UpdateArrows() override;

  RoadArrowManager* GetManager() const { return manager_.Get(); }

 private:
  vitrel::SmartPtr<RoadArrowManager> manager_;
};

}  // namespace maco
