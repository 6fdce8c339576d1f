// Material renderers: the renderers that map-feature code creates to draw
// one batch of geometry with one technique of the renderer technique library
// (techniques/renderer_technique_library.h), feeding the technique's
// uniforms from a small per-renderer parameter object (render/scene/material_param.h).
//
// Every kind shares one protocol (MaterialRendererBase):
//  - construction: the optional held object gets a reference; lit kinds set
//    the flag word to 2 (bit 0x2 alone), which sends them through the light
//    passes (render/pipeline/lighting/lit_dispatch.h picks the wrapper by the
//    lighting kind of their group id);
//  - Initialize (logic side, once): a pooled render command from the render
//    system, the kind's number of vertex streams, the kind's technique id
//    from its id variable (stored, with the technique-changed bit 0x100, only
//    when it differs from the descriptor's), then the initialised flag;
//  - BindParameters (render thread, inside Renderer::Render right after
//    IsReady): the pass parameter set is pass 0 of the technique the draw
//    resolved; the kind copies its parameter object's values into it by
//    (block, member index): block 0 is the vertex stage's own table, block 1
//    the pixel stage's. Kinds that bind the far-fade block first force the
//    anchor's z to 0 while the far-fade flag is clear;
//  - the recording release: kinds with a held object record their command
//    token under diagnostic key 4 right before their last release deletes
//    them.
//
// Creation, Initialize and parameter updates happen on the logic side while
// the renderer is not drawn; the frame hand-off keeps them apart from the
// render thread's BindParameters. Nothing here locks; counts are atomic.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/scene/material_param.h"
#include "render/scene/renderer.h"

namespace vitrel {

class RenderSystem;
class TechniquePass;

// What a kind is made of besides its bindings.
struct MaterialKind {
  // Vertex streams of the kind's geometry (1 to 9).
  uint8_t stream_count = 1;
  // The kind's technique id variable; null for kinds whose creator sets
  // the technique.
  const uint64_t* technique_id = nullptr;
  // Lit kinds (group ids) start with flag word 2.
  bool lit = false;
  // Record the command token at the last release (kinds with a held object).
  bool recording_release = false;
  // Apply the far-fade rule before binding.
  bool binds_far_fade = false;
};

// The kind of technique `technique_id` over `stream_count` streams, the
// other fields at their defaults.
inline MaterialKind StreamKind(uint8_t stream_count, const uint64_t* technique_id) {
  MaterialKind kind;
  kind.stream_count = stream_count;
  kind.technique_id = technique_id;
  return kind;
}

class MaterialRendererBase : public Renderer {
 public:
  // Flag word of lit kinds.
  static constexpr uint32_t kLitFlagWord = 2;

  // `held`: an engine object kept for the renderer's life (a reference is
  // taken when not null).
  MaterialRendererBase(const MaterialKind& kind, RefCounted* held);
  // Releases the held object, then the renderer's own references.
  ~MaterialRendererBase() override;

  // The recording release for kinds that ask for it: the last release of a
  // renderer with a held object stores its command token under key 4 before
  // the renderer is deleted. Other kinds release as every render object.
  void Release() override;

  // Once per renderer: false (and nothing changes) without a render system
  // or when it has no command to give; true once initialised.
  bool Initialize(RenderSystem* render_system) override;
  // Binds the parameter object into pass 0 of the resolved technique (nothing
  // without one) and returns true.
  bool BindParameters(RenderDrawParameter* parameter) override;
  bool IsReady(RenderDrawParameter* parameter) override;

  RefCounted* GetHeldObject() const { return held_.Get(); }
  const MaterialKind& GetMaterialKind() const { return kind_info_; }

 protected:
  // The kind's bindings: copies `param`'s values into `pass` with the
  // MaterialSet* helpers, in the kind's order.
  virtual void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) = 0;
  // Replaces the held object (kinds that keep their own).
  void SetHeldObject(RefCounted* held) { held_ = held; }

 private:
  MaterialKind kind_info_;
  SmartPtr<RefCounted> held_;
};

// A kind whose parameter object is a `Param`, built on the kind `Base`
// (MaterialRendererBase or a kind derived from it): CreateRenderState makes
// a `Param`, and TypedParam hands the renderer's object out typed (made on
// first use).
template <typename Param, typename Base = MaterialRendererBase>
class ParamMaterialRenderer : public Base {
 public:
  using Base::Base;

  maco::MaterialParam* CreateRenderState() override { return new Param(); }

 protected:
  Param* TypedParam() { return static_cast<Param*>(this->GetOrCreateRenderState()); }
};

// The pass-parameter setters by (block, member index), as the kinds' tables
// give them. Block 0 is the vertex stage's own table, block 1 the pixel
// stage's. A value is stored, and member and block marked changed, when a
// component differs from the stored one by more than 1e-8 (integers: when it
// differs), when the member is already marked changed, or when the block
// takes every value; an absent block or member index does nothing.
void MaterialSetMatrix4(TechniquePass* pass, uint32_t block, uint32_t member, const float* value);
void MaterialSetVector(TechniquePass* pass, uint32_t block, uint32_t member, const float* value);
void MaterialSetVector2(TechniquePass* pass, uint32_t block, uint32_t member, const float* value);
void MaterialSetFloat(TechniquePass* pass, uint32_t block, uint32_t member, const float* value);
void MaterialSetInt(TechniquePass* pass, uint32_t block, uint32_t member, const int32_t* value);
void MaterialSetArray(TechniquePass* pass, uint32_t block, uint32_t member, const void* value, uint32_t byte_count);

// The TECH_COLOR kind: one stream, colour parameters
// (maco::ColorMaterialParam), a held object and the recording release.
// Bindings: V.0 g_mvpMatrix <- the model-view-projection matrix; P.0 g_color
// <- colour; P.1 g_hdrExponent <- hdr exponent. Kinds built on it call it
// with a null held object.
class MaterialRenderer : public ParamMaterialRenderer<maco::ColorMaterialParam> {
 public:
  explicit MaterialRenderer(RefCounted* held);
  ~MaterialRenderer() override;

  // The parameter object, typed (made on first use). Kinds built on this one
  // that replace CreateRenderState return a maco::ColorMaterialParam subclass.
  maco::ColorMaterialParam* GetColorParam() { return TypedParam(); }

 protected:
  MaterialRenderer(const MaterialKind& kind, RefCounted* held);
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// Line parameters, shared by most line kinds: width parameters (x line
// width, y width scale, z and w two further width terms), a float, the hdr
// exponent, a colour and a further float.
class LineMaterialParam : public maco::MaterialParam {
 public:
  LineMaterialParam();
  ~LineMaterialParam() override;

  float width_param[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float value_a = 0.0f;
  float hdr_exponent = 1.0f;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float value_b = 1.0f;

  // The bound g_widthParam: (width x width scale, z term, w term, 0).
  void WidthUniform(float out[4]) const;
};

// Building colour parameters, shared by the building kinds: the colour
// parameters, then a matrix, a brightness factor and three further terms.
class BuildingColorMaterialParam : public maco::ColorMaterialParam {
 public:
  BuildingColorMaterialParam();
  ~BuildingColorMaterialParam() override;

  float matrix[16];
  float brightness = 1.0f;
  float vector_a[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float vector_b[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float value_a = 1.0f;
  float value_b = 1.0f;
};

}  // namespace vitrel
