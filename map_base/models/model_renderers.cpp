/*
 * Ties glTF batches and custom models to their shader techniques. Constant tables pair uniform
 * names with material fields or fixed values, and each drawable class picks a table, a stream
 * count and a technique. ModelQuantRenderer and CustomModelLightRenderer share the instanced
 * technique and one uniform table, and SetModelInstanceConstants supplies neutral values for the
 * per-instance streams. A material render effect has to go through Prepare before ResetForLayout,
 * which restores the flag word saved there.
 */
#include "map_base/models/model_renderers.h"

#include <string.h>

#include "map_base/core/item/material_uniforms.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

using vitrel::TechniquePass;

// Constant streams of the instanced layouts.
constexpr uint8_t kModelConstTexcoordStream = 1;
// The four matrix rows take streams 2 to 5 from here; stream 6 gets no constant in this code.
constexpr uint8_t kModelConstFirstRowStream = 2;
constexpr uint8_t kModelConstAlphaStream = 7;
constexpr uint8_t kModelConstColorStream = 8;
// The instanced technique's colour terms the model items leave neutral.
constexpr float kModelTreeScale = 1.0f;
constexpr float kModelVertexColorStrength = 1.0f;
constexpr float kModelIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kModelNoLut[2] = {0.0f, 0.0f};
constexpr float kModelNoDiscard = 0.0f;

// The Vec4 and Scalar rows read ModelQuantMaterial members, so this table may only be bound with a
// parameter object of that type. A field added to the material reaches the shader only if it also
// gets a row here.
constexpr UniformRow kQuantRows[] = {
    Fixed<&kModelTreeScale>(kVertexStage, "m_treeScale", UniformForm::kScalar),
    Fixed<kModelIdentity>(kVertexStage, "m_transformMatrix", UniformForm::kMatrix4),
    Vec4<&ModelQuantMaterial::color>(kPixelStage, "m_g_color"),
    Fixed<kModelIdentity>(kPixelStage, "m_g_uvMatrix", UniformForm::kMatrix4),
    Fixed<kModelNoLut>(kPixelStage, "m_g_lutParam", UniformForm::kVector2),
    Scalar<&ModelQuantMaterial::use_emissive>(kPixelStage, "m_g_useEmissive"),
    Vec4<&ModelQuantMaterial::emissive>(kPixelStage, "m_g_emissiveFactor"),
    Fixed<&kModelVertexColorStrength>(kPixelStage, "m_g_vcStrength", UniformForm::kScalar),
    Scalar<&ModelQuantMaterial::alpha_cutoff>(kPixelStage, "m_g_alphaCutOff"),
};
constexpr UniformRow kTexturedRows[] = {
    Mat4<&ColorMaterialParam::mvp_matrix>(kVertexStage, "g_mvpMatrix"),
    Vec4<&ColorMaterialParam::color>(kPixelStage, "g_color"),
    Fixed<kModelIdentity>(kPixelStage, "g_uvMatrix", UniformForm::kMatrix4),
    Fixed<&kModelNoDiscard>(kPixelStage, "g_discardAlpha", UniformForm::kScalar),
};

constexpr MaterialRow kCustomTexturedRow = {
    EffectKind(&vitrel::renderer_tech::TECH_BASE_MODEL_RENDER, kCustomTexturedStreamCount, false),
    {Uniforms(kTexturedRows)}};
constexpr MaterialRow kCustomLightRow = {
    EffectKind(&vitrel::renderer_tech::TECH_BASE_MODEL_INSTANCE, kModelQuantStreamCount, true), {Uniforms(kQuantRows)}};

}  // namespace

void SetModelInstanceConstants(vitrel::RenderGeometry* geometry, bool texcoords_too) {
  if (geometry == nullptr) return;
  auto set = [geometry](uint8_t stream, const float value[4]) {
    // Streams the geometry lacks are skipped, not an error: with a count of 2 only stream 1 can be
    // written, and the rows, alpha and colour are dropped.
    if (stream >= geometry->Streams().Count()) return;
    // ClearStream is given raw words, so the float bits are copied unchanged: 1.0f goes in as
    // 0x3F800000, not as the integer 1.
    uint32_t words[4];
    memcpy(words, value, sizeof words);
    geometry->Streams().ClearStream(words, stream);
  };
  if (texcoords_too) {
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    set(kModelConstTexcoordStream, zero);
  }
  for (uint8_t row = 0; row < 4; ++row) {
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Row n is the n-th unit vector, for example (0, 0, 1, 0) on stream 4 for row 2, so the
    // instance matrix leaves positions as they are.
    value[row] = 1.0f;
    set(static_cast<uint8_t>(kModelConstFirstRowStream + row), value);
  }
  const float alpha[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  set(kModelConstAlphaStream, alpha);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  set(kModelConstColorStream, white);
}

// --- glTF batches ---------------------------------------------------------------------

ModelQuantMaterial::ModelQuantMaterial() { SetIdentityMatrix(material_block); }
ModelQuantMaterial::~ModelQuantMaterial() {}

MaterialRenderEffectBase::MaterialRenderEffectBase(uint8_t streams, uint64_t family, bool lit)
    : renderer::PooledModelRenderEffect(renderer::kRenderEffectMaterial, streams, family) {
  if (lit) SetFlagWord(kLitFlagWord);
}
MaterialRenderEffectBase::~MaterialRenderEffectBase() {}

MaterialParam* MaterialRenderEffectBase::CreateRenderState() { return new ModelQuantMaterial(); }
ModelQuantMaterial* MaterialRenderEffectBase::GetQuantState() {
  // The cast relies on CreateRenderState; a subclass that overrides it must still return a
  // ModelQuantMaterial.
  return static_cast<ModelQuantMaterial*>(GetOrCreateRenderState());
}

bool MaterialRenderEffectBase::Prepare(vitrel::RenderSystem* render_system) {
  if (IsInitialized()) return true;
  if (!PrepareTechnique(render_system)) return false;
  // Read after preparation, so the saved word includes the lit flag set in the constructor. If
  // PrepareTechnique fails, this is not reached and initial_flags_ stays 0.
  initial_flags_ = GetFlagWord();
  return true;
}

// Before a successful Prepare this would write a flag word of 0 and drop the lit flag.
void MaterialRenderEffectBase::ResetForLayout() {
  ClearStencilTest();
  SetFlagWord(initial_flags_);
  // Whole objects are assigned rather than single fields, so nothing from the previous batch, such
  // as its reflection factor, carries over, and fields added later are reset too. The material is
  // overwritten in place, not replaced.
  PipelineState() = vitrel::RendererPipelineState();
  *GetQuantState() = ModelQuantMaterial();
}

void MaterialRenderEffectBase::SetTextures(vitrel::Texture* const* textures, uint32_t count) {
  SetPartZeroTextures(this, textures, count);
}

ModelQuantRenderer::ModelQuantRenderer()
    : MaterialRenderEffectBase(kModelQuantStreamCount, vitrel::renderer_tech::TECH_BASE_MODEL_INSTANCE, true) {}
ModelQuantRenderer::~ModelQuantRenderer() {}

void ModelQuantRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  if (param != nullptr) BindUniforms(pass, *param, Uniforms(kQuantRows));
}

// --- the custom-model chain ---------------------------------------------------------------

CustomModelTexturedRenderer::CustomModelTexturedRenderer() : CustomModelTexturedRenderer(kCustomTexturedRow) {}
CustomModelTexturedRenderer::CustomModelTexturedRenderer(const MaterialRow& row) : StateRenderer(row, nullptr) {}
CustomModelTexturedRenderer::~CustomModelTexturedRenderer() {}

// Takes nothing from the block, so values written through GetColorState or GetQuantState are not
// overwritten here.
bool CustomModelTexturedRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  (void)block;
  return true;
}

CustomModelSecondRenderer::CustomModelSecondRenderer() { kind_word_ = 2; }
CustomModelSecondRenderer::CustomModelSecondRenderer(const MaterialRow& row) : CustomModelTexturedRenderer(row) {
  kind_word_ = 2;
}
CustomModelSecondRenderer::~CustomModelSecondRenderer() {}

// Handing its own row down the chain swaps the base's 2 streams and technique for the 9-stream
// instanced ones, while the kind word still becomes 2.
CustomModelLightRenderer::CustomModelLightRenderer() : CustomModelSecondRenderer(kCustomLightRow) {}
CustomModelLightRenderer::~CustomModelLightRenderer() {}

// Replaces the colour parameter of the textured base class, because kQuantRows reads the fields of
// this type.
MaterialParam* CustomModelLightRenderer::CreateRenderState() { return new ModelQuantMaterial(); }
ModelQuantMaterial* CustomModelLightRenderer::GetQuantState() {
  return static_cast<ModelQuantMaterial*>(GetOrCreateRenderState());
}

}  // namespace maco
