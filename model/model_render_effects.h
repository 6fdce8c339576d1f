// The model render effects: the renderers that draw one glTF batch each with
// one technique family. A glTF entity makes them by type (CreateRenderEffect)
// and lends them out per frame (AcquireRenderEffect); the batch effects fill
// one per batch and queue it.
//
// The entity keeps its idle effects in a RenderEffectPool it shares with
// them. When the last reference to an effect is dropped while its pool is
// attached to the entity, the effect is not deleted: the pool takes that
// reference over and lends the effect out again. Once the entity is gone
// (the pool detached), idle effects are deleted and borrowed ones delete
// themselves at their last release.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "model/gltf_entity_batches.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/system/gpu_buffer.h"
#include "techniques/materials/material_renderer.h"

namespace renderer {

// Effect types of CreateRenderEffect.
inline constexpr uint32_t kRenderEffectUnlit = 0;     // full layout
inline constexpr uint32_t kRenderEffectPbr = 1;       // PBR layout
inline constexpr uint32_t kRenderEffectToon = 2;      // toon layout
inline constexpr uint32_t kRenderEffectAnim = 3;      // low layout
inline constexpr uint32_t kRenderEffectMaterial = 4;  // the map core's material renderer
inline constexpr uint32_t kRenderEffectTypeCount = 5;

// Technique variants of the PBR effect (its kind word).
inline constexpr int32_t kPbrVariantPlain = 0;
inline constexpr int32_t kPbrVariantSh = 1;
inline constexpr int32_t kPbrVariantIbl = 2;

// Vertex streams per effect type.
inline constexpr uint8_t kUnlitEffectStreams = 6;
inline constexpr uint8_t kPbrEffectStreams = 7;
inline constexpr uint8_t kToonEffectStreams = 7;
inline constexpr uint8_t kAnimEffectStreams = 5;

// Joint matrices of the bone matrix block (16,000 bytes) and of the low
// layout's plain uniform array.
inline constexpr size_t kBonePaletteMatrices = 250;
inline constexpr size_t kAnimJointMatrices = 33;
inline constexpr size_t kMatrixFloats = 16;

// The toon pixel stage's start values: the light (direction towards it,
// w 1 for a light that is set), its colour, the base and shade steps with
// their feathers (base step, base feather, shade step, shade feather), the
// lit colour and the first and second shade colours.
inline constexpr float kToonLightDirection[4] = {0.4967f, 0.6519f, 0.573f, 1.0f};
inline constexpr float kToonLightColor[4] = {1.0f, 1.0f, 1.0f, 0.0f};
inline constexpr float kToonSteps[4] = {0.534f, 0.04f, 0.237f, 0.02f};
inline constexpr float kToonBaseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr float kToonFirstShadeColor[4] = {0.802f, 0.802f, 0.802f, 1.0f};
inline constexpr float kToonSecondShadeColor[4] = {0.523f, 0.56f, 0.585f, 1.0f};
// The w of a toon light taken from one of the entity's lights, and the type
// value (direction w, rounded) of the lights the toon layout takes.
inline constexpr float kToonLightSet = 1.0f;
inline constexpr int32_t kToonLightType = 0;

// Renderer flag bits a lent-out effect has cleared before reuse.
inline constexpr uint32_t kRenderEffectResetFlags = 0x41480;
// Marks the compare function word of a stencil test that a layout record set.
inline constexpr uint32_t kStencilFunctionSet = 0x80000000u;

// The parameter block of a model render effect. Every type reads the
// matrices of the base, the material values and the joint palette; the PBR
// type also its lights.
class ModelEffectParams : public maco::MaterialParam {
 public:
  ModelEffectParams();
  ~ModelEffectParams() override;

  // Texture transform (identity at creation) and the six UV vectors.
  float texture_transform[kMatrixFloats];
  float uv_vectors[6][4] = {};
  float base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float alpha = 1.0f;
  float uv_transform[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t uv_texture_set = 0;
  float alpha_cutoff = 0.01f;
  float zero_vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float depth_offset = 0.0f;
  // The camera's view-projection matrix (the toon stages take it apart from
  // the model matrix).
  float view_projection[kMatrixFloats];
  // The glTF alpha mode (0 opaque, 1 mask, 2 blend), the emissive factor and
  // the metallic and roughness factors of the batch's material.
  int32_t alpha_mode = 0;
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float metallic = 1.0f;
  float roughness = 1.0f;
  // The toon stages' camera and light: the eye position (w 0) and the view
  // matrix of the camera, the light and the shade values (the kToon
  // defaults until the toon layout sets them).
  float camera_position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float view_matrix[kMatrixFloats];
  float toon_light_direction[4];
  float toon_light_color[4];
  float toon_steps[4];
  float toon_base_color[4];
  float toon_first_shade[4];
  float toon_second_shade[4];
  // Joint palette: identity at creation; the batch effects write the
  // matrices of skinned batches (at most kBonePaletteMatrices).
  float palette[kBonePaletteMatrices][kMatrixFloats];
  uint32_t palette_count = 1;
  // The four values of the layout's stencil record while its test is on
  // (zeros otherwise).
  float stencil_values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  UniLight lights[kModelUniLightCount];
};

class PooledModelRenderEffect;

// The idle effects of one entity by type. Shared (counted) by the entity and
// its effects; the entity detaches it when it goes away.
class RenderEffectPool : public vitrel::RefCounted {
 public:
  RenderEffectPool();
  ~RenderEffectPool() override;

  // The first idle effect of `type` with the pool's reference, reset for
  // reuse (flags kRenderEffectResetFlags cleared, the light objects
  // dropped); null when none is idle.
  vitrel::SmartPtr<PooledModelRenderEffect> Take(uint32_t type);
  // Called by an effect whose last reference is being dropped: while
  // attached the pool takes that reference over (true); detached: false,
  // the effect deletes itself.
  bool Recycle(PooledModelRenderEffect* effect);
  // The entity is gone: nothing is recycled any more, idle effects are
  // deleted.
  void Detach();
  bool IsAttached() const;
  size_t IdleCount(uint32_t type) const;

 private:
  mutable qtk::Mutex lock_;
  bool attached_ = true;
  std::vector<vitrel::SmartPtr<PooledModelRenderEffect>> idle_[kRenderEffectTypeCount];
};

// The base of the effect types 0 to 3: one batch, one technique family, the
// pooled release.
class PooledModelRenderEffect : public vitrel::MaterialRendererBase {
 public:
  ~PooledModelRenderEffect() override;

  // The last release hands the effect back to its pool while the pool is
  // attached; otherwise the effect is deleted.
  void Release() override;
  maco::MaterialParam* CreateRenderState() override;
  ModelEffectParams* GetParams() { return static_cast<ModelEffectParams*>(GetOrCreateRenderState()); }

  // Once until a reset: the render command with the type's streams and the
  // technique key of the type (the technique-changed mark when it differs).
  // False without a render system.
  bool PrepareTechnique(vitrel::RenderSystem* render_system);
  uint32_t GetEffectType() const { return type_; }
  uint64_t GetTechniqueKey() const { return technique_key_; }
  void SetPool(RenderEffectPool* pool) { pool_ = pool; }

  // A stencil test asked by the layout: `flag_bits` join the flag word, and
  // both faces of the depth-stencil description test against `reference`
  // through `mask` with `function` (CompareFunction), keeping the buffer.
  // The words stay until ClearStencilTest (the pool's reset on reuse), which
  // also takes the flag bits away again.
  void SetStencilTest(uint32_t flag_bits, uint16_t reference, uint16_t mask, uint32_t function);
  // Only the record's flag bits, no test.
  void AddStencilFlagBits(uint32_t flag_bits);
  void ClearStencilTest();
  // The test's words: the function carries kStencilFunctionSet while a
  // test is set, 0 otherwise.
  uint16_t GetStencilReference() const { return stencil_reference_; }
  uint16_t GetStencilMask() const { return stencil_mask_; }
  uint32_t GetStencilFunctionWord() const { return stencil_function_; }
  uint32_t GetStencilFlagBits() const { return stencil_flag_bits_; }
  RenderEffectPool* GetPool() const { return pool_.Get(); }

 protected:
  PooledModelRenderEffect(uint32_t type, uint8_t streams, uint64_t technique_key);
  // Keeps the drawing render system for the palette block of BindMaterial.
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
  // Types 0 to 2: the material values by member name into the pass's own
  // stage tables (a member the stage lacks is skipped), and the joint
  // palette as the family's bone matrix block (a uniform buffer the effect
  // owns, written at every draw). Their stages read uniform blocks (GLSL ES
  // 3.00 only): ES 2 devices are low-class and draw with type 3, which
  // binds plain uniforms. Without uniform buffers the palette is left
  // unbound (logged by the program).
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;
  // The bone matrix block of the type's family.
  vitrel::PipelineUniformBlock PaletteBlock() const;
  // A new key for the next preparation: the render command is dropped and
  // prepared again.
  void ChangeTechniqueKey(uint64_t key);

 private:
  // Writes the palette into the type's bone matrix block and binds it to
  // member `index` of `table`; false without a render system that makes
  // uniform buffers.
  bool BindPaletteBlock(vitrel::ShaderParameter* table, int32_t index, const ModelEffectParams& params);

  uint32_t type_;
  uint64_t technique_key_;
  vitrel::SmartPtr<RenderEffectPool> pool_;
  vitrel::RenderSystem* draw_system_ = nullptr;
  vitrel::SmartPtr<vitrel::UniformBuffer> palette_buffer_;
  bool palette_refused_ = false;
  uint32_t stencil_flag_bits_ = 0;
  uint16_t stencil_reference_ = 0;
  uint16_t stencil_mask_ = 0;
  uint32_t stencil_function_ = 0;
};

// Type 0: the skinned unlit family, full layout.
class ModelSkeletonUnlitRenderEffect : public PooledModelRenderEffect {
 public:
  ModelSkeletonUnlitRenderEffect();
  ~ModelSkeletonUnlitRenderEffect() override;
};

// Type 1: the skinned PBR families by technique variant (0 plain, 1 SH, 2
// image-based light).
class ModelSkeletonPbrRenderEffect : public PooledModelRenderEffect {
 public:
  ModelSkeletonPbrRenderEffect();
  ~ModelSkeletonPbrRenderEffect() override;
  // Another variant is prepared with its family at the next preparation; an
  // unknown variant is refused (false, nothing changes).
  bool SetTechniqueVariant(int32_t variant);
  int32_t GetTechniqueVariant() const { return variant_; }

 private:
  int32_t variant_ = kPbrVariantPlain;
};

// Type 2: the skinned toon family.
class ModelSkeletonToonRenderEffect : public PooledModelRenderEffect {
 public:
  ModelSkeletonToonRenderEffect();
  ~ModelSkeletonToonRenderEffect() override;
};

// Type 3: the low layout's family (33 joint matrices), with a border variant.
class ModelSkeletonAnimRenderEffect : public PooledModelRenderEffect {
 public:
  ModelSkeletonAnimRenderEffect();
  ~ModelSkeletonAnimRenderEffect() override;
  // Either border flag selects the border technique at the next preparation.
  void SetBorderFlags(bool first, bool second);
  // How far the vertex stage pushes vertices along their normals (0 at
  // creation; outlines set their width).
  void SetInflation(float inflation) { inflation_ = inflation; }

 protected:
  // Vertex stage: the model-view-projection matrix, the inflation along the
  // normal (SetInflation) and the first 33 palette matrices; pixel stage: the base
  // colour with the alpha.
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;

 private:
  bool border_[2] = {false, false};
  float inflation_ = 0.0f;
};

}  // namespace renderer
