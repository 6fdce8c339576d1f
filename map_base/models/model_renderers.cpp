#include "map_base/models/model_renderers.h"

#include <string.h>

#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

using vitrel::TechniquePass;

constexpr uint32_t kModelVertexStage = 0;
constexpr uint32_t kModelPixelStage = 1;
// Constant streams of the instanced layouts.
constexpr uint8_t kModelConstTexcoordStream = 1;
constexpr uint8_t kModelConstFirstRowStream = 2;
constexpr uint8_t kModelConstAlphaStream = 7;
constexpr uint8_t kModelConstColorStream = 8;
// The instanced technique's colour terms the model items leave neutral.
constexpr float kModelTreeScale = 1.0f;
constexpr float kModelVertexColorStrength = 1.0f;
constexpr float kModelIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kModelNoLut[2] = {0.0f, 0.0f};

vitrel::MaterialKind ModelKind(const uint64_t* family, uint8_t streams, bool lit) {
  vitrel::MaterialKind kind;
  kind.stream_count = streams;
  kind.technique_id = family;
  kind.lit = lit;
  return kind;
}

int32_t ModelMemberOf(TechniquePass* pass, uint32_t stage, const char* name) {
  vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(stage) : nullptr;
  return table != nullptr ? table->FindMember(name) : -1;
}
void ModelBindMat4(TechniquePass* pass, uint32_t stage, const char* name, const float* v) {
  const int32_t i = ModelMemberOf(pass, stage, name);
  if (i >= 0) vitrel::MaterialSetMatrix4(pass, stage, static_cast<uint32_t>(i), v);
}
void ModelBindVec4(TechniquePass* pass, uint32_t stage, const char* name, const float* v) {
  const int32_t i = ModelMemberOf(pass, stage, name);
  if (i >= 0) vitrel::MaterialSetVector(pass, stage, static_cast<uint32_t>(i), v);
}
void ModelBindVec2(TechniquePass* pass, uint32_t stage, const char* name, const float* v) {
  const int32_t i = ModelMemberOf(pass, stage, name);
  if (i >= 0) vitrel::MaterialSetVector2(pass, stage, static_cast<uint32_t>(i), v);
}
void ModelBindFloat(TechniquePass* pass, uint32_t stage, const char* name, float v) {
  const int32_t i = ModelMemberOf(pass, stage, name);
  if (i >= 0) vitrel::MaterialSetFloat(pass, stage, static_cast<uint32_t>(i), &v);
}

void BindQuantMaterial(TechniquePass* pass, const ModelQuantMaterial* state) {
  ModelBindFloat(pass, kModelVertexStage, "m_treeScale", kModelTreeScale);
  ModelBindMat4(pass, kModelVertexStage, "m_transformMatrix", kModelIdentity);
  ModelBindVec4(pass, kModelPixelStage, "m_g_color", state->color);
  ModelBindMat4(pass, kModelPixelStage, "m_g_uvMatrix", kModelIdentity);
  ModelBindVec2(pass, kModelPixelStage, "m_g_lutParam", kModelNoLut);
  ModelBindFloat(pass, kModelPixelStage, "m_g_useEmissive", state->use_emissive);
  ModelBindVec4(pass, kModelPixelStage, "m_g_emissiveFactor", state->emissive);
  ModelBindFloat(pass, kModelPixelStage, "m_g_vcStrength", kModelVertexColorStrength);
  ModelBindFloat(pass, kModelPixelStage, "m_g_alphaCutOff", state->alpha_cutoff);
}

}  // namespace

void SetModelInstanceConstants(vitrel::RenderGeometry* geometry, bool texcoords_too) {
  if (geometry == nullptr) return;
  auto set = [geometry](uint8_t stream, const float value[4]) {
    if (stream >= geometry->Streams().Count()) return;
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
  return static_cast<ModelQuantMaterial*>(GetOrCreateRenderState());
}

bool MaterialRenderEffectBase::Prepare(vitrel::RenderSystem* render_system) {
  if (IsInitialized()) return true;
  if (!PrepareTechnique(render_system)) return false;
  initial_flags_ = GetFlagWord();
  return true;
}

void MaterialRenderEffectBase::ResetForLayout() {
  ClearStencilTest();
  SetFlagWord(initial_flags_);
  PipelineState() = vitrel::RendererPipelineState();
  *GetQuantState() = ModelQuantMaterial();
}

void MaterialRenderEffectBase::SetTextures(vitrel::Texture* const* textures, uint32_t count) {
  if (GetRenderCommand() == nullptr) return;
  GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(textures, count, 0);
}

ModelQuantRenderer::ModelQuantRenderer()
    : MaterialRenderEffectBase(kModelQuantStreamCount, vitrel::renderer_tech::TECH_BASE_MODEL_INSTANCE, true) {}
ModelQuantRenderer::~ModelQuantRenderer() {}

void ModelQuantRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindQuantMaterial(pass, static_cast<ModelQuantMaterial*>(param));
}

// --- the custom-model chain ---------------------------------------------------------------

CustomModelTexturedRenderer::CustomModelTexturedRenderer()
    : CustomModelTexturedRenderer(
          ModelKind(&vitrel::renderer_tech::TECH_BASE_MODEL_RENDER, kCustomTexturedStreamCount, false)) {}
CustomModelTexturedRenderer::CustomModelTexturedRenderer(const vitrel::MaterialKind& kind)
    : EffectRenderer(kind, nullptr) {}
CustomModelTexturedRenderer::~CustomModelTexturedRenderer() {}

MaterialParam* CustomModelTexturedRenderer::CreateRenderState() { return new ColorMaterialParam(); }
ColorMaterialParam* CustomModelTexturedRenderer::GetColorState() {
  return static_cast<ColorMaterialParam*>(GetOrCreateRenderState());
}

bool CustomModelTexturedRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  (void)block;
  return true;
}

void CustomModelTexturedRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<ColorMaterialParam*>(param);
  ModelBindMat4(pass, kModelVertexStage, "g_mvpMatrix", state->mvp_matrix);
  ModelBindVec4(pass, kModelPixelStage, "g_color", state->color);
  ModelBindMat4(pass, kModelPixelStage, "g_uvMatrix", kModelIdentity);
  ModelBindFloat(pass, kModelPixelStage, "g_discardAlpha", 0.0f);
}

CustomModelSecondRenderer::CustomModelSecondRenderer() { kind_word_ = 2; }
CustomModelSecondRenderer::CustomModelSecondRenderer(const vitrel::MaterialKind& kind)
    : CustomModelTexturedRenderer(kind) {
  kind_word_ = 2;
}
CustomModelSecondRenderer::~CustomModelSecondRenderer() {}

CustomModelLightRenderer::CustomModelLightRenderer()
    : CustomModelSecondRenderer(
          ModelKind(&vitrel::renderer_tech::TECH_BASE_MODEL_INSTANCE, kModelQuantStreamCount, true)) {}
CustomModelLightRenderer::~CustomModelLightRenderer() {}

MaterialParam* CustomModelLightRenderer::CreateRenderState() { return new ModelQuantMaterial(); }
ModelQuantMaterial* CustomModelLightRenderer::GetQuantState() {
  return static_cast<ModelQuantMaterial*>(GetOrCreateRenderState());
}

void CustomModelLightRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindQuantMaterial(pass, static_cast<ModelQuantMaterial*>(param));
}

}  // namespace maco
