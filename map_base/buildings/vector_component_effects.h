// The render effects of a tile's vector components (kind 1100): 3D vector
// models laid out one batch at a time (the batch is the layout fields'
// current item), each into at most one render item. The unlit table gives
// the plain effect and the focus-highlight effect; the lit table the light,
// focus-light, window-light and multi-colour effects; the layer's style
// subtype picks the member (CreateVectorComponentEffect,
// CreateVectorComponentLightEffect).
//
// Threads: the layout pass of the logic thread; an effect keeps only its
// placeholder texture between layouts. The focus renderers refresh their
// matrices from the light buffer's read block on the render thread.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_base/areas/effect/vector_component_render_style.h"
#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"
#include "render/system/render_states.h"

namespace vitrel {
class LayoutParameter;
class RenderSystem;
}  // namespace vitrel

namespace maco {

// Attribute codes of the vector-component meshes.
inline constexpr uint32_t kVectorAttrPosition = 1;
inline constexpr uint32_t kVectorAttrNormal = 0x1000;
inline constexpr uint32_t kVectorAttrColorIndex = 0x100000;
inline constexpr uint32_t kVectorAttrTexcoord = 0x100;
inline constexpr uint32_t kVectorAttrTangent = 0x2000;
// Strides the effects bind with.
inline constexpr uint32_t kVectorStridePosition = 12;
inline constexpr uint32_t kVectorStrideNormal = 12;
inline constexpr uint32_t kVectorStridePackedNormal = 8;
inline constexpr uint32_t kVectorStrideColorIndex = 4;
inline constexpr uint32_t kVectorStrideTexcoord = 8;
inline constexpr uint32_t kVectorStrideTangent = 12;
// Mesh kinds.
inline constexpr int32_t kVectorMeshPlain = 0;
inline constexpr int32_t kVectorMeshTextured = 1;
// Index regions of a batch and the bytes of one triangle of 32-bit
// indexes.
inline constexpr int32_t kVectorIndexRegions = 4;
inline constexpr int32_t kVectorTriangleBytes = 12;

// Order constants of the items.
inline constexpr int32_t kVectorOrderPlain = 132002;
inline constexpr int32_t kVectorOrderLight = 132001;
inline constexpr int32_t kVectorOrderMultiColor = 132003;
inline constexpr int32_t kVectorOrderFocusHighlight = 124001;
inline constexpr int32_t kVectorOrderFocusLight = 124002;
inline constexpr int32_t kVectorOrderWindow = 123002;
inline constexpr int32_t kVectorOrderWindowWall = 123001;

// Renderer flag bits: the emissive switch, and the two bits the
// multi-colour effect clears for a see-through material while boolean 226
// is on.
inline constexpr uint32_t kVectorFlagEmissive = 0x80;
inline constexpr uint32_t kVectorFlagsSeeThrough = 0x100 | 0x10000;
inline constexpr int32_t kVectorBoolSeeThrough = 226;
inline constexpr float kVectorSeeThroughOpacity = 0.5f;

// The window wall's parameter values.
inline constexpr float kWindowVecParamX = 2.5f;
inline constexpr float kWindowVecParamZ = 20.0f;
inline constexpr float kWindowEmission = 1.0f;

// World units per metre (stripe heights are given in metres).
inline constexpr float kVectorWorldUnitsPerMetre = 6.698324f;

// The material of a vector-component batch (made by its data parser).
class VectorComponentMaterial : public vitrel::RefCounted {
 public:
  VectorComponentMaterial();
  ~VectorComponentMaterial() override;

  float opacity = 1.0f;
  // The window colour, when the material has one.
  bool has_window_color = false;
  RgbaColor window_color;
  // The model matrix, when the material has one.
  bool has_model_matrix = false;
  float model_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint8_t unlit = 0;
  BlendSource blend;
  vitrel::DepthStencilDesc depth_stencil;
};

// One batch of a tile's vector components (read by the effects).
class VectorComponentBatch : public EffectLayoutItem {
 public:
  VectorComponentBatch();
  ~VectorComponentBatch() override;

  // min x, y, z, max x, y, z.
  double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  vitrel::SmartPtr<VectorComponentMaterial> material;
  // The stream records (offset and stride in the tile's vertex buffer) and
  // the draw ranges (the first is the whole batch).
  vitrel::SmartPtr<RenderBatch> batch;
  // Attribute code -> index of its stream record. A code the effects look
  // up that is missing is entered with index 0.
  std::unordered_map<uint32_t, uint32_t> attributes;
  // Byte sizes of the four index regions.
  int32_t index_sizes[kVectorIndexRegions] = {0, 0, 0, 0};
  int32_t mesh_kind = kVectorMeshPlain;
  uint8_t emissive = 0;
};

// --- focus renderers ------------------------------------------------------------------------

// The unlit batch renderer's state with the focus stripe.
class FocusRendererState : public RangedBatchRendererState {
 public:
  FocusRendererState();
  ~FocusRendererState() override;

  float wall_tex_height = 1.0f;
  float stripe_index = 0.0f;
  float stripe_height = 0.0f;
  float stripe_ratio = 0.0f;
  float top_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float bottom_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float stripe_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float bottom_ratio = 0.0f;
};

// Textured focus meshes (five streams). With a light buffer the ready test
// sets matrix A = model x block M and matrix B = model x block P (the
// height-scale matrix is the model matrix); colours and stripe stay as the
// effect set them. Always ready.
class FocusRendererBase : public StateRenderer<FocusRendererState> {
 public:
  ~FocusRendererBase() override;

  FocusRendererState* GetFocusState() { return GetState(); }

 protected:
  explicit FocusRendererBase(const MaterialRow& row);
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  // Vertex block: sub-key colours, bloom colours, wall texture height;
  // pixel block: opacity, stripe index, height, ratio, top, bottom and
  // stripe colours, bottom ratio.
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// TECH_BUILD_WALL_TEXTURE_FOCUS.
class FocusHighlightRenderer : public FocusRendererBase {
 public:
  FocusHighlightRenderer();
  ~FocusHighlightRenderer() override;
};

// TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS.
class FocusLightRenderer : public FocusRendererBase {
 public:
  FocusLightRenderer();
  ~FocusLightRenderer() override;
};

// The window-light effect's wall renderer: the window-wall renderer with
// the window values it binds besides the matrices.
class VectorWindowWallRenderer : public WindowWallRenderer {
 public:
  VectorWindowWallRenderer();
  ~VectorWindowWallRenderer() override;

  // "m_u_vecParam": (2.5, window scale, 20, colour-texture switch).
  float vec_param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // "m_u_color".
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // "m_u_emissionIntersity".
  float emission = 0.0f;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// --- effects ----------------------------------------------------------------------------

// What the members share: the placeholder texture and the per-batch steps.
class VectorComponentEffectBase : public RenderEffectBase {
 public:
  ~VectorComponentEffectBase() override;

  void Layout(vitrel::LayoutParameter* parameter) override;
  // Layout with the fields themselves.
  virtual void LayoutFields(EffectLayoutFields* fields);

  vitrel::RefCounted* GetPlaceholder() const { return placeholder_.Get(); }

 protected:
  VectorComponentEffectBase();
  // Asks the texture component for its placeholder while the effect has
  // none; where the view hands out none, the effect makes its own (one
  // transparent texel), so that no texture slot of a member's technique is
  // left empty.
  void AcquirePlaceholderTexture(const EffectLayoutFields& fields);
  // The member's batch layout.
  virtual void LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) = 0;
  // Whether the member does nothing at all without a batch (focus
  // members: not even the placeholder).
  virtual bool NeedsBatchFirst() const { return false; }

  vitrel::SmartPtr<vitrel::RefCounted> placeholder_;
};

class VectorComponentRenderEffect : public VectorComponentEffectBase {
 public:
  VectorComponentRenderEffect();
  ~VectorComponentRenderEffect() override;

 protected:
  void LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) override;
};

class VectorComponentFocusHLRenderEffect : public VectorComponentEffectBase {
 public:
  VectorComponentFocusHLRenderEffect();
  ~VectorComponentFocusHLRenderEffect() override;

 protected:
  void LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) override;
  bool NeedsBatchFirst() const override { return true; }
  // The focus procedure with the member's renderers and order.
  void LayoutFocus(EffectLayoutFields* fields, VectorComponentBatch* batch, bool lit);
};

class VectorComponentFocusLightRenderEffect : public VectorComponentFocusHLRenderEffect {
 public:
  VectorComponentFocusLightRenderEffect();
  ~VectorComponentFocusLightRenderEffect() override;

 protected:
  void LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) override;
};

class VectorComponentLightRenderEffect : public VectorComponentEffectBase {
 public:
  VectorComponentLightRenderEffect();
  ~VectorComponentLightRenderEffect() override;

 protected:
  void LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) override;
};

class VectorComponentWindowLightRenderEffect : public VectorComponentEffectBase {
 public:
  VectorComponentWindowLightRenderEffect();
  ~VectorComponentWindowLightRenderEffect() override;

 protected:
  void LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) override;
  void LayoutBatchInner(EffectLayoutFields* fields, VectorComponentBatch* batch);
  void LayoutWallBatch(EffectLayoutFields* fields, VectorComponentBatch* batch);
};

class VectorComponentMultiColorLightRenderEffect : public VectorComponentEffectBase {
 public:
  VectorComponentMultiColorLightRenderEffect();
  ~VectorComponentMultiColorLightRenderEffect() override;

 protected:
  void LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) override;
  virtual void LayoutBatchInner(EffectLayoutFields* fields, VectorComponentBatch* batch);
  virtual void LayoutWallBatch(EffectLayoutFields* fields, VectorComponentBatch* batch);
  virtual vitrel::SmartPtr<EffectRenderer> CreateInnerRenderer();
  // None: the member lays no wall item out.
  virtual vitrel::SmartPtr<EffectRenderer> CreateWallRenderer();
  virtual void BindInner(EffectLayoutFields* fields, VectorComponentBatch* batch, EffectRenderer* renderer);
};

// Creators of kind 1100 by style subtype (the caller owns the reference):
// the unlit table's and the lit table's.
RenderEffectBase* CreateVectorComponentEffect(int32_t subtype);
RenderEffectBase* CreateVectorComponentLightEffect(int32_t subtype);

}  // namespace maco
