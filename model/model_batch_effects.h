// The batch effects of a glTF entity: each frame one of them walks the
// entity's draw batches and turns every batch into one queued model render
// effect (model_render_effects.h): the right type from the entity's pool,
// the vertex layout of the batch's formats, its streams and index range, its
// parameter block (matrices, joint palette, material values), its render
// states and textures.
//
// Passes of a frame: an override pass (render parameter's first flag), the
// half-resolution step, a depth pre-pass when the entity is translucent, the
// main pass, and the two-step outline passes (render parameter's second
// flag). A pass visits the opaque batches of every accepted scene group,
// then their blend batches.
//
// The family: ModelGLTFRenderEffect (default), ModelGLTFPbrRenderEffect
// (render mode 1), its SH (render mode 4) and image-based-light kinds, and
// ModelGLTFToonRenderEffect (render mode 3). The entity picks one
// (GLTFEntity::GetModelRenderer) and keeps each for its life.
#pragma once

#include <stdint.h>

#include <memory>

#include "model/gltf_entity_batches.h"
#include "model/model_half_resolution_pass.h"
#include "model/model_render_effects.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/system/render_states.h"

namespace md {
class GLTFResource;
struct GLTFRenderBatch;
}  // namespace md

namespace vitrel {
class Camera;
class LayoutParameter;
class RenderSystem;
class Texture;
class TextureResource;
class VertexLayout;
}  // namespace vitrel

namespace renderer {

class GLTFEntity;

// Layout variants (SelectLayoutVariant): joints and weights from the model,
// constant joints and weights, and also constant texture coordinates.
inline constexpr int32_t kLayoutVariantSkinned = 0;
inline constexpr int32_t kLayoutVariantUnskinned = 1;
inline constexpr int32_t kLayoutVariantUntextured = 3;

// Byte lengths of a skin's joint list (4 bytes an entry) above which a batch
// is drawn unskinned: on every device, and on low-class devices.
inline constexpr uint32_t kJointEntryBytes = 4;
inline constexpr uint32_t kJointListLimit = 1003;
inline constexpr uint32_t kLowClassJointListLimit = 135;

// Attribute keys and format codes of the layouts.
inline constexpr uint32_t kAttributeTangent = 0x2000;
inline constexpr uint32_t kAttributeTexcoord1 = 0x110;
inline constexpr uint32_t kAttributeJoints = 0x200000;
inline constexpr uint32_t kAttributeWeights = 0x400000;
inline constexpr uint32_t kFormatFloat4 = 0x100204;
// Index format of one unsigned 32-bit value: refused by low-class devices.
inline constexpr uint32_t kIndexFormatUint32 = 0x400401;

// Draw orders of the layouts.
inline constexpr int64_t kDrawOrderFullLayout = 402021;
inline constexpr int64_t kDrawOrderLowLayout = 402022;
inline constexpr int64_t kDrawOrderPbrLayout = 402018;
inline constexpr int64_t kDrawOrderToonLayout = 402028;

// Depth offset of depth-only passes; alpha differences below this keep
// blending off.
inline constexpr float kDepthOnlyOffset = -0.005f;
inline constexpr float kAlphaTolerance = 1e-8f;

// Cull modes of a batch: the default, and none for double-sided materials.
inline constexpr uint32_t kBatchCullMode = 3;
inline constexpr uint32_t kBatchCullNone = 0;
// Front-face windings of a batch's rasterizer state.
inline constexpr uint16_t kBatchFrontClockwise = 0;
inline constexpr uint16_t kBatchFrontCounterClockwise = 1;

// Render-system versions of low-class devices: the low layout, no 32-bit
// index values, no half-resolution pass.
bool IsLowClassDevice(const vitrel::RenderSystem* render_system);

// What an override pass puts in place of the entity's states.
struct ModelOverrideDesc {
  vitrel::BlendDesc blend;
  vitrel::DepthStencilDesc depth_stencil;
  bool active = false;
  float alpha_factor = 1.0f;
  bool depth_only = false;
  bool name_copy = false;
};

// The vertex layout of one layout kind, kept while the formats of the
// batches it draws stay the same.
struct CachedVertexLayout {
  static constexpr size_t kMaxElements = 7;
  uint32_t formats[kMaxElements] = {};
  size_t count = 0;
  vitrel::SmartPtr<vitrel::VertexLayout> layout;
  // Times the layout was (re)built.
  uint32_t builds = 0;
};

// Whether a batch's front faces (counter-clockwise in the model's frame)
// wind counter-clockwise on screen under `world` seen by `camera`: false
// for a left-handed camera or a mirroring world matrix, not for both (no
// camera counts as right-handed).
bool FrontFacesCounterClockwise(const vitrel::Matrix4x4f& world, const vitrel::Camera* camera);

class ModelGLTFRenderEffect : public vitrel::RefCounted, public HalfResolutionPassOwner {
 public:
  ModelGLTFRenderEffect();
  ~ModelGLTFRenderEffect() override;

  // Lays `entity` out for one frame into `parameter`; nothing without a
  // ready model.
  virtual void Layout(vitrel::LayoutParameter* parameter, GLTFEntity* entity);
  // True when the entity names no visible scenes, else when one of them is
  // the group's scene.
  virtual bool AcceptScene(const SceneBatchInfo& group, const GLTFEntity& entity) const;
  // 0, 1 or 3 (kLayoutVariant*).
  virtual int32_t SelectLayoutVariant(const md::GLTFResource& resource, const md::GLTFRenderBatch& batch,
                                      const vitrel::RenderSystem* render_system) const;
  // Once per effect: the 1 x 1 white texture, an empty texture of the
  // render system that the framework's resource queue creates on the render
  // thread at the start of its next render half (committed as immediate).
  // Nothing without a render system or a framework with a queue.
  virtual void PrepareWhiteTexture(vitrel::LayoutParameter* parameter);
  // The main pass of one batch; the default lays it out with the full or the
  // low layout by device.
  virtual void LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                                const SceneBatch& batch);
  // The override passes of one batch: the full or the low layout.
  virtual void LayoutModelBatchForPass(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                       md::GLTFResource* resource, const SceneBatch& batch);
  virtual void BindExtraParameters(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                                   GLTFEntity* entity);
  // Whether the effect draws through the half-resolution pass; false for the
  // whole family (derived effects answer for themselves).
  virtual bool UsesHalfResolutionPass() const { return false; }

  // The pass's call while it records: the main pass of the entity, queued
  // into `pass` (derived effects may draw something else into it).
  void LayoutIntoPass(vitrel::LayoutParameter* parameter, GLTFEntity* entity, ModelHalfResolutionPass* pass) override;
  // Called once when the effect makes its half-resolution pass (its clear
  // colour and composite); nothing by default.
  virtual void PrepareHalfResolutionPass(ModelHalfResolutionPass* pass) { (void)pass; }

  const ModelOverrideDesc& GetOverride() const { return override_; }
  vitrel::Texture* GetWhiteTexture() const { return white_texture_.Get(); }
  ModelHalfResolutionPass* GetHalfResolutionPass() const { return half_pass_.Get(); }
  const CachedVertexLayout& GetFullLayout() const { return full_layout_; }
  const CachedVertexLayout& GetLowLayout() const { return low_layout_; }

 protected:
  // The default layouts (full or low by device) of one batch.
  void LayoutFullOrLow(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                       const SceneBatch& batch);
  // One traversal: every accepted group's opaque batches, then their blend
  // batches, through the main or the override layout.
  void Traverse(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource, bool for_pass);
  // Sets up an override pass with the depth compare function and runs it.
  void RunOverridePass(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                       uint32_t depth_compare);
  // Queues into the recording half-resolution pass, else into the layout.
  void Queue(vitrel::LayoutParameter* parameter, PooledModelRenderEffect* effect);
  // Matrices, palette, material values, states and textures common to the
  // layouts. Returns the alpha the effect drew with.
  struct BatchSetup {
    int32_t variant = kLayoutVariantUnskinned;
    bool pbr_alpha = false;  // alpha multiplied into the material's
  };
  void FillCommon(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                  md::GLTFResource* resource, const SceneBatch& batch, const BatchSetup& setup);
  // Rebuilds `cache` when a format differs; the layout's name is `name`
  // followed by the formats (texture coordinates 1 left out at
  // `skip_index`).
  void UpdateLayout(CachedVertexLayout* cache, vitrel::RenderSystem* render_system, const char* name,
                    const char* const* element_names, const int32_t* usages, const uint32_t* formats, size_t count,
                    size_t skip_index);
  // Streams and draw range of one batch over `stream_count` streams in the
  // order of `semantics` (0 marks a stream of constants for `variant`).
  void BindGeometry(PooledModelRenderEffect* effect, const md::GLTFResource& resource,
                    const md::GLTFRenderBatch& primitive, int32_t variant, const uint32_t* semantics,
                    size_t stream_count);

  ModelOverrideDesc override_;
  CachedVertexLayout full_layout_;
  CachedVertexLayout low_layout_;
  vitrel::SmartPtr<vitrel::Texture> white_texture_;
  vitrel::SmartPtr<vitrel::TextureResource> white_resource_;
  vitrel::SmartPtr<ModelHalfResolutionPass> half_pass_;
  // Textures of draw part 0 of the batch being laid out, one per sampler of
  // the layout's pixel stage in its order: base colour and UV (full and low
  // layouts); normal, emissive, occlusion, base colour and metallic-
  // roughness (PBR); base colour, normal and emissive (toon).
  static constexpr size_t kMaxPartTextures = 5;
  vitrel::Texture* part_textures_[kMaxPartTextures] = {};
  uint32_t part_texture_count_ = 2;
  // The PBR and the toon layouts' sampler lists from the base colour
  // texture FillCommon chose and the batch's material (white for a slot
  // without a texture).
  void UsePbrTextures(const md::GLTFRenderBatch& primitive, const SceneBatch& batch);
  void UseToonTextures(const md::GLTFRenderBatch& primitive, const SceneBatch& batch);
  // The pass being recorded, or null.
  ModelHalfResolutionPass* recording_ = nullptr;
};

class ModelGLTFPbrRenderEffect : public ModelGLTFRenderEffect {
 public:
  explicit ModelGLTFPbrRenderEffect(int32_t kind = kPbrVariantPlain);
  ~ModelGLTFPbrRenderEffect() override;

  int32_t SelectLayoutVariant(const md::GLTFResource& resource, const md::GLTFRenderBatch& batch,
                              const vitrel::RenderSystem* render_system) const override;
  // The PBR layout: seven streams, render effect type 1 of the kind's
  // variant, the material's alpha times the part or entity alpha. A batch of
  // an unlit material goes to the default layout, except in the SH kind.
  void LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                        const SceneBatch& batch) override;
  // The plain kind: the layout's stencil record, when it has one, adds its
  // flag bits (all but its own low four) to the effect and, while its switch
  // is on, puts its four values into the parameter block and its stencil
  // test on the effect.
  void BindExtraParameters(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                           GLTFEntity* entity) override;
  int32_t GetKind() const { return kind_; }
  const CachedVertexLayout& GetPbrLayout() const { return pbr_layout_; }

 protected:
  int32_t kind_;
  CachedVertexLayout pbr_layout_;
};

// Render mode 4: the SH kind.
class ModelGLTFPbrShRenderEffect : public ModelGLTFPbrRenderEffect {
 public:
  ModelGLTFPbrShRenderEffect();
  ~ModelGLTFPbrShRenderEffect() override;
  // Binds the entity's image-based-light object and sets flag 0x1000.
  void BindExtraParameters(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                           GLTFEntity* entity) override;
};

// An image-based light in the entity's settings (render mode 0).
class ModelGLTFPbrIblRenderEffect : public ModelGLTFPbrRenderEffect {
 public:
  ModelGLTFPbrIblRenderEffect();
  ~ModelGLTFPbrIblRenderEffect() override;
  void BindExtraParameters(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                           GLTFEntity* entity) override;
};

class ModelGLTFToonRenderEffect : public ModelGLTFRenderEffect {
 public:
  ModelGLTFToonRenderEffect();
  ~ModelGLTFToonRenderEffect() override;

  // Every scene.
  bool AcceptScene(const SceneBatchInfo& group, const GLTFEntity& entity) const override;
  int32_t SelectLayoutVariant(const md::GLTFResource& resource, const md::GLTFRenderBatch& batch,
                              const vitrel::RenderSystem* render_system) const override;
  // The toon layout (render effect type 2); low-class devices are refused
  // with a log line.
  void LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                        const SceneBatch& batch) override;
  const CachedVertexLayout& GetToonLayout() const { return toon_layout_; }

 private:
  CachedVertexLayout toon_layout_;
};

}  // namespace renderer
