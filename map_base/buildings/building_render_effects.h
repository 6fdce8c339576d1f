// The render effects of the 3D-building layer (data type 200). The layer
// hands an effect one batch mesh at a time (its BuildingBatchEntry is the
// layout fields' current item); the effect makes a batch renderer for it,
// binds the tile's buffers, the mesh's streams and ranges, the style's
// colours and textures, gives it its draw order and commits it.
// BuildingLightRenderEffectGeneral (lit table) also draws every fading
// building of the mesh on its own, part by part, with the building's alpha;
// BuildingRenderEffectGeneral (unlit table) draws the batch only and
// advances the layout fields' pass kind once per layout.
//
// Threads: the layout pass of the logic thread; an effect keeps only its
// placeholder texture between layouts.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_creators.h"
#include "map_base/buildings/building_render_style.h"
#include "map_base/buildings/chapter/building_geometry.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class IndexBuffer;
class LayoutParameter;
class Parser;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace maco {

class BatchRangeCarrier;
class LitBatchRenderer;

// Fixed strides of the unlit effect.
inline constexpr uint32_t kBuildingStridePosition = 12;
inline constexpr uint32_t kBuildingStrideNormal = 12;
inline constexpr uint32_t kBuildingStridePart = 4;

// Engine parameters the light effect reads.
inline constexpr int32_t kBuildingBoolColorScale = 222;
inline constexpr int32_t kBuildingBoolColorScaleRgb = 223;
inline constexpr int32_t kBuildingBoolLight = 165;
inline constexpr int32_t kBuildingFloatColorFactor = 48;
inline constexpr int32_t kBuildingFloatAlphaFactor = 44;

// Render-state presets.
inline constexpr int32_t kBuildingRasterizerPreset = 1;
inline constexpr int32_t kBuildingDepthDetail = 7;
inline constexpr int32_t kBuildingDepthDetailPass = 6;
inline constexpr int32_t kBuildingBlendOpaque = 0;
inline constexpr int32_t kBuildingBlendPass = 1;
inline constexpr int32_t kBuildingBlendAlpha = 2;

// Renderer flag bits: cleared in a pass or for a nearly transparent style,
// and the wall-light bit.
inline constexpr uint32_t kBuildingFlagsCleared = 0x10710;
inline constexpr uint32_t kBuildingFlagWallLight = 0x40;
// The renderer flag of the depth-normal pre-pass, set on the renderers of a
// pre-z building layer.
inline constexpr uint32_t kBuildingFlagPrePass = 0x10;
// A style below this opacity loses kBuildingFlagsCleared.
inline constexpr float kBuildingOpacityFloor = 0.05f;
// A fading building below this alpha is not drawn.
inline constexpr float kBuildingAlphaFloor = 0.01f;
// Tolerance of the blending test.
inline constexpr float kBuildingBlendTolerance = 0.001f;

// Command tokens.
inline constexpr int32_t kBuildingLightOrder = 104001;
inline constexpr int32_t kBuildingUnlitOrder = 104002;
inline constexpr int32_t kBuildingUnlitLevel = 55555;
inline constexpr int64_t kBuildingUnlitTokenFlags = 0x1000040;

// Placeholder texture the effects bind where the style has none.
inline constexpr int32_t kBuildingPlaceholderTexture = 0;

// What the building layer hands the effects for one batch mesh (the layout
// fields' current item).
class BuildingBatchEntry : public EffectLayoutItem {
 public:
  BuildingBatchEntry();
  ~BuildingBatchEntry() override;

  vitrel::SmartPtr<BuildingTileBatchMesh> mesh;
  // Replaces the mesh's box when set.
  bool has_bounds = false;
  double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  // Replaces the tile's index buffer when set.
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer;
  // Replace the mesh's style ranges when not empty.
  std::vector<std::vector<DrawRange>> ranges;

  // A renderer an effect keeps for one of its draws of the mesh, with what
  // it was made with: its technique key and flag word when new, and the
  // render system that made it.
  struct KeptRenderer {
    vitrel::SmartPtr<EffectRenderer> renderer;
    uint64_t technique = 0;
    uint32_t flags = 0;
    vitrel::RenderSystem* render_system = nullptr;
  };
  // The renderers of one draw: a drawn renderer is still held (by the
  // frame that drew it) through the next two layouts, and one more for a
  // render thread a frame behind.
  static constexpr int kKeptRenderers = 4;
  struct KeptDraw {
    KeptRenderer renderers[kKeptRenderers];
  };
  // The renderers of the effect that laid the entry out last, kept between
  // layouts, one place a draw in the order of its layout (the lit effect:
  // the batch, then each fading building's part), and that effect.
  std::vector<KeptDraw> kept_draws;
  const void* kept_owner = nullptr;
};

// How an effect keeps the renderers of its draws with the batch entries it
// lays out, so that a steady frame makes none: a kept renderer is laid out
// again only once nothing else holds it (the render side has drawn it and
// let it go), after it was set back to a new renderer's state.
class KeptBatchRenderers {
 public:
  // Starts the layout of `entry` by `owner`: renderers another effect kept
  // with it go.
  void Begin(BuildingBatchEntry* entry, const void* owner);
  // A kept renderer for the entry's next draw that nobody else holds, made
  // by `render_system`, with its flag word, pipeline state, technique key
  // and effect words set back to what it was made with; null when every
  // kept one is still held (the caller makes one and keeps it).
  EffectRenderer* TakeFree(BuildingBatchEntry* entry, vitrel::RenderSystem* render_system);
  // Keeps `made`, just made for the draw TakeFree last looked at, in a free
  // place (else in the place of the first; its holders keep their own
  // references until they are done).
  void Keep(BuildingBatchEntry* entry, EffectRenderer* made, vitrel::RenderSystem* render_system);
  // Ends the entry's layout: draws it no longer makes let their renderers go.
  void End(BuildingBatchEntry* entry);

 private:
  // Draws of the entry being laid out so far.
  size_t next_ = 0;
};

// True when the style's opacity, or the alpha of one of its five first
// colours, differs from 1 by more than 0.001.
bool StyleNeedsBlending(const BuildingRenderStyle& style);

// The placeholder texture `n` of the framework's texture component, kept by
// an effect from its first layout on. Where the view has no texture
// component (or it hands out none) the effect makes its own: one
// transparent texel, so that a wall-colour strip adds nothing and walls
// show their palette colours; a draw whose technique samples a texture
// needs one in every slot. Nothing changes once `placeholder` holds one.
void EffectAcquirePlaceholder(vitrel::Framework* framework, vitrel::RenderSystem* render_system, int32_t n,
                              vitrel::SmartPtr<vitrel::RefCounted>* placeholder);

// The material binding both effects share: streams 3 and 4, the three
// textures of draw part 0 and the normal-map and wall-colour-texture
// switches by the style's texture mode, and normal z (0 for the walls
// mesh, else 1).
void BindBuildingMaterial(const EffectLayoutFields& fields, bool walls, EffectRenderer* renderer,
                          vitrel::RefCounted* placeholder);

class BuildingLightRenderEffectGeneral : public RenderEffectBase {
 public:
  BuildingLightRenderEffectGeneral();
  // Releases the placeholder texture, then the base.
  ~BuildingLightRenderEffectGeneral() override;

  // The batch, then each hide state of the mesh for parts 0 to 4.
  void Layout(vitrel::LayoutParameter* parameter) override;
  // Layout on the fields themselves (what Layout does with the
  // parameter's).
  void LayoutFields(EffectLayoutFields* fields);

  vitrel::RefCounted* GetPlaceholder() const { return placeholder_.Get(); }
  // Calls to LayoutBatchInner in the last layout (for inspection).
  int32_t GetLastAttemptCount() const { return attempts_; }

 protected:
  virtual void LayoutBatchInner(EffectLayoutFields* fields, const BuildingHideState* hide, int32_t part);
  virtual vitrel::SmartPtr<LitBatchRenderer> CreateBatchRenderer(vitrel::RenderSystem* render_system);
  virtual void BindMaterial(const EffectLayoutFields& fields, bool walls, EffectRenderer* renderer);

 private:
  // The renderer of the entry's next draw: the one kept for it, set back to
  // what a new renderer holds, once nobody else holds it (the render side
  // has drawn it); else a new one, kept from now on.
  vitrel::SmartPtr<LitBatchRenderer> TakeBatchRenderer(BuildingBatchEntry* entry, vitrel::RenderSystem* render_system);

  vitrel::SmartPtr<vitrel::RefCounted> placeholder_;
  int32_t attempts_ = 0;
  KeptBatchRenderers kept_;
  // The mesh's hide-state keys of the entry being laid out.
  std::vector<uint32_t> models_;
};

class BuildingRenderEffectGeneral : public RenderEffectBase {
 public:
  BuildingRenderEffectGeneral();
  ~BuildingRenderEffectGeneral() override;

  // The batch; then the pass kind of the fields this layout was given
  // advances by one (the fields belong to the building layer's call).
  void Layout(vitrel::LayoutParameter* parameter) override;
  void LayoutFields(EffectLayoutFields* fields);

  vitrel::RefCounted* GetPlaceholder() const { return placeholder_.Get(); }

 protected:
  virtual void LayoutBatch(EffectLayoutFields* fields);
  virtual void BindMaterial(const EffectLayoutFields& fields, bool walls, EffectRenderer* renderer);

 private:
  vitrel::SmartPtr<vitrel::RefCounted> placeholder_;
  KeptBatchRenderers kept_;
};

// Creators of data type 200: the effects and the parser answer only
// creation kind 2 (else null); the caller owns the result. The render
// style's and the light buffer's creators are CreateBuildingRenderStyle
// and CreateLightParamBuffer.
RenderEffectBase* CreateBuildingRenderEffect(int32_t kind);
RenderEffectBase* CreateBuildingLightRenderEffect(int32_t kind);
// The parser's creator is in building_creators.h.

}  // namespace maco
