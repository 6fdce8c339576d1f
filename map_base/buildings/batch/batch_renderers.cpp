#include "map_base/buildings/batch/batch_renderers.h"

#include <string.h>

#include "map_base/areas/effect/light_param_block.h"
#include "render/math/math.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

using vitrel::TechniquePass;

constexpr uint32_t kBatchVertexBlock = 0;
constexpr uint32_t kBatchPixelBlock = 1;

vitrel::MaterialKind BatchKind(const uint64_t* family, uint8_t streams) {
  vitrel::MaterialKind kind;
  kind.stream_count = streams;
  kind.technique_id = family;
  kind.lit = true;
  return kind;
}

// Members are bound by name: the member index of `name` in the block's
// table, or nothing when the technique has no such member.
int32_t BatchMemberOf(TechniquePass* pass, uint32_t block, const char* name) {
  vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(block) : nullptr;
  return table != nullptr ? table->FindMember(name) : -1;
}
void BatchBindMat4(TechniquePass* pass, uint32_t block, const char* name, const float* v) {
  const int32_t i = BatchMemberOf(pass, block, name);
  if (i >= 0) vitrel::MaterialSetMatrix4(pass, block, static_cast<uint32_t>(i), v);
}
void BatchBindVec4(TechniquePass* pass, uint32_t block, const char* name, const float* v) {
  const int32_t i = BatchMemberOf(pass, block, name);
  if (i >= 0) vitrel::MaterialSetVector(pass, block, static_cast<uint32_t>(i), v);
}
void BatchBindFloat(TechniquePass* pass, uint32_t block, const char* name, float v) {
  const int32_t i = BatchMemberOf(pass, block, name);
  if (i >= 0) vitrel::MaterialSetFloat(pass, block, static_cast<uint32_t>(i), &v);
}
void BatchBindInt(TechniquePass* pass, uint32_t block, const char* name, int32_t v) {
  const int32_t i = BatchMemberOf(pass, block, name);
  if (i >= 0) vitrel::MaterialSetInt(pass, block, static_cast<uint32_t>(i), &v);
}
void BatchBindArray(TechniquePass* pass, uint32_t block, const char* name, const void* v, uint32_t bytes) {
  const int32_t i = BatchMemberOf(pass, block, name);
  if (i >= 0) vitrel::MaterialSetArray(pass, block, static_cast<uint32_t>(i), v, bytes);
}

vitrel::Matrix4x4f BatchMatrix(const float* m) {
  vitrel::Matrix4x4f r;
  memcpy(r.m, m, sizeof r.m);
  return r;
}
// out = a x b as Matrix4x4f::Multiply takes them (first operand first).
void BatchProduct(float* out, const float* a, const vitrel::Matrix4x4f& b) {
  vitrel::Matrix4x4f r;
  vitrel::Matrix4x4f::Multiply(r, BatchMatrix(a), b);
  memcpy(out, r.m, sizeof r.m);
}

// The light-block values every batch state takes (after its matrices).
void CopyLightValues(const LightParamBlock& block, BatchRendererState* state) {
  state->switch_3d = block.switch_3d;
  memcpy(state->normal_matrix, block.normal_matrix.m, sizeof state->normal_matrix);
  state->build_scale = block.build_scale;
  state->height_2d = block.height_2d;
  memcpy(state->reduce_heights, block.reduce_heights, sizeof state->reduce_heights);
  memcpy(state->reduce_scales, block.reduce_scales, sizeof state->reduce_scales);
  memcpy(state->far_fade_anchor, block.far_fade_anchor, sizeof state->far_fade_anchor);
  memcpy(state->far_fade_vec, block.far_fade_vec, sizeof state->far_fade_vec);
  memcpy(state->far_fade_param, block.far_fade_param, sizeof state->far_fade_param);
  memcpy(state->far_fade_color_param, block.far_fade_color_param, sizeof state->far_fade_color_param);
}

// The vertex block and the short pixel block of both batch renderers.
void BindBatchCommon(TechniquePass* pass, const BatchRendererState* state) {
  BatchBindArray(pass, kBatchVertexBlock, "m_uSubKeycolors", state->sub_key_colors, sizeof state->sub_key_colors);
  BatchBindArray(pass, kBatchVertexBlock, "m_uSubKeyBloomcolors", state->sub_key_bloom_colors,
                 sizeof state->sub_key_bloom_colors);
  BatchBindInt(pass, kBatchVertexBlock, "m_is3dView", state->switch_3d);
  BatchBindMat4(pass, kBatchVertexBlock, "m_g_normalRTS", state->normal_matrix);
  BatchBindFloat(pass, kBatchVertexBlock, "m_g_build_scale", state->build_scale);
  BatchBindFloat(pass, kBatchVertexBlock, "m_g_2d_height", state->height_2d);
  BatchBindFloat(pass, kBatchVertexBlock, "m_g_normalZ", state->normal_z);
  BatchBindVec4(pass, kBatchVertexBlock, "m_reduce_heights", state->reduce_heights);
  BatchBindVec4(pass, kBatchVertexBlock, "m_reduce_scales", state->reduce_scales);
  BatchBindVec4(pass, kBatchVertexBlock, "m_far_fade_anchor", state->far_fade_anchor);
  BatchBindVec4(pass, kBatchVertexBlock, "m_far_fade_vec", state->far_fade_vec);
  BatchBindVec4(pass, kBatchVertexBlock, "m_far_fade_param", state->far_fade_param);
  BatchBindVec4(pass, kBatchVertexBlock, "m_far_fade_color_param", state->far_fade_color_param);
  BatchBindFloat(pass, kBatchPixelBlock, "m_g_alphaRatio", state->alpha_ratio);
  BatchBindFloat(pass, kBatchPixelBlock, "m_g_useEmissiveChannel", state->emissive_switch);
  BatchBindFloat(pass, kBatchPixelBlock, "m_g_useWallColorTex", state->wall_color_texture_switch);
  BatchBindFloat(pass, kBatchPixelBlock, "m_g_useNormalMap", state->normal_map_switch);
  BatchBindFloat(pass, kBatchPixelBlock, "m_g_normalIntersity", state->normal_intensity);
  BatchBindVec4(pass, kBatchPixelBlock, "m_far_fade_color", state->far_fade_color);
}

// Sets draw part 0 of `renderer` to the range; false (nothing set) when it
// holds no whole primitive.
bool DrawSelectedRange(const DrawRange* range, vitrel::Renderer* renderer) {
  if (range == nullptr) return false;
  const uint32_t per_primitive = range->primitive == vitrel::kPrimitiveLines ? 2 : 3;
  const uint32_t primitives = range->count / per_primitive;
  if (primitives == 0) return false;
  if (renderer->GetRenderCommand() != nullptr) {
    SetSinglePartRange(renderer->GetRenderCommand()->GetOrCreateRenderGeometry(), range->primitive, range->first,
                       primitives);
  }
  return true;
}

}  // namespace

void SetSinglePartRange(vitrel::RenderGeometry* geometry, int32_t primitive, uint32_t first, uint32_t primitives) {
  if (geometry == nullptr) return;
  if (geometry->PartCount() != 1) {
    const std::vector<vitrel::SmartPtr<vitrel::Texture>> kept = geometry->Part(0).textures;
    geometry->SetPartCount(1);
    geometry->Part(0).textures = kept;
  }
  geometry->SetIndexRange(primitive, 0, first, primitives, 0);
}

uint32_t SelectionIndex(uint32_t word, uint32_t group_mask, uint32_t second_bit, uint32_t third_bit) {
  if ((word & group_mask) == 0) return 0;
  if ((word & second_bit) != 0) return 1;
  if ((word & third_bit) != 0) return 2;
  return 0;
}

const DrawRange* BatchRangeCarrier::SelectRange(uint32_t selection_word) const {
  if (range_lists_.empty()) return nullptr;
  uint32_t list = SelectionIndex(selection_word, kSelectListMask, kSelectListSecond, kSelectListThird);
  if (list >= range_lists_.size()) list = static_cast<uint32_t>(range_lists_.size() - 1);
  const std::vector<DrawRange>& ranges = range_lists_[list];
  if (ranges.empty()) return nullptr;
  uint32_t index = SelectionIndex(selection_word, kSelectRangeMask, kSelectRangeSecond, kSelectRangeThird);
  if (index >= ranges.size()) index = static_cast<uint32_t>(ranges.size() - 1);
  return &ranges[index];
}

// --- render states ---------------------------------------------------------------------

BatchRendererState::BatchRendererState() { SetIdentityMatrix(normal_matrix); }
BatchRendererState::~BatchRendererState() {}

RangedBatchRendererState::RangedBatchRendererState() {
  SetIdentityMatrix(height_scale_matrix);
  SetIdentityMatrix(scaled_model_view);
}
RangedBatchRendererState::~RangedBatchRendererState() {}

LitBatchRendererState::LitBatchRendererState() { SetIdentityMatrix(height_scale_matrix); }
LitBatchRendererState::~LitBatchRendererState() {}

WindowWallRendererState::WindowWallRendererState() {
  SetIdentityMatrix(matrix);
  SetIdentityMatrix(model_view);
  SetIdentityMatrix(normal_matrix);
}
WindowWallRendererState::~WindowWallRendererState() {}

// --- lit batch renderer ------------------------------------------------------------------

LitBatchRenderer::LitBatchRenderer()
    : EffectRenderer(BatchKind(&vitrel::renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH, kBatchRendererStreams),
                     nullptr) {}
LitBatchRenderer::~LitBatchRenderer() {}

MaterialParam* LitBatchRenderer::CreateRenderState() { return new LitBatchRendererState(); }

LitBatchRendererState* LitBatchRenderer::GetBatchState() {
  return static_cast<LitBatchRendererState*>(GetOrCreateRenderState());
}

bool LitBatchRenderer::IsReady(vitrel::RenderDrawParameter* parameter) {
  EffectRenderer::IsReady(parameter);
  return DrawSelectedRange(SelectRange(GetSelectionWord()), this);
}

bool LitBatchRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  const auto* light = dynamic_cast<const LightParamBlock*>(&block);
  if (light == nullptr) return true;
  LitBatchRendererState* state = GetBatchState();
  BatchProduct(state->world_matrix, state->height_scale_matrix, light->model);
  BatchProduct(state->mvp_matrix, state->height_scale_matrix, light->mvp);
  CopyLightValues(*light, state);
  return true;
}

void LitBatchRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<LitBatchRendererState*>(param);
  BindBatchCommon(pass, state);
  BatchBindVec4(pass, kBatchPixelBlock, "m_u_rimColor", state->rim_color);
  BatchBindFloat(pass, kBatchPixelBlock, "m_u_rimPower", state->rim_power);
  BatchBindFloat(pass, kBatchPixelBlock, "m_u_rimStrength", state->rim_strength);
  BatchBindVec4(pass, kBatchPixelBlock, "m_u_specColor", state->spec_color);
  BatchBindFloat(pass, kBatchPixelBlock, "m_u_specStrength", state->spec_strength);
}

// --- unlit batch renderers ---------------------------------------------------------------

RangedBatchRendererBase::RangedBatchRendererBase(const vitrel::MaterialKind& kind) : EffectRenderer(kind, nullptr) {}
RangedBatchRendererBase::~RangedBatchRendererBase() {}

MaterialParam* RangedBatchRendererBase::CreateRenderState() { return new RangedBatchRendererState(); }

RangedBatchRendererState* RangedBatchRendererBase::GetBatchState() {
  return static_cast<RangedBatchRendererState*>(GetOrCreateRenderState());
}

bool RangedBatchRendererBase::IsReady(vitrel::RenderDrawParameter* parameter) {
  EffectRenderer::IsReady(parameter);
  return DrawSelectedRange(SelectRange(GetSelectionWord()), this);
}

bool RangedBatchRendererBase::Refresh(const veld::RenderEffectParamBlock& block) {
  const auto* light = dynamic_cast<const LightParamBlock*>(&block);
  if (light == nullptr) return true;
  RangedBatchRendererState* state = GetBatchState();
  BatchProduct(state->world_matrix, state->height_scale_matrix, light->model);
  BatchProduct(state->mvp_matrix, state->height_scale_matrix, light->mvp);
  BatchProduct(state->scaled_model_view, state->height_scale_matrix, light->model_view);
  CopyLightValues(*light, state);
  return true;
}

void RangedBatchRendererBase::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindBatchCommon(pass, static_cast<BatchRendererState*>(param));
}

BatchRenderer::BatchRenderer()
    : RangedBatchRendererBase(BatchKind(&vitrel::renderer_tech::TECH_COLOR_TEXTURE_BATCH, kBatchRendererStreams)) {}
BatchRenderer::~BatchRenderer() {}

// --- window-wall renderer ----------------------------------------------------------------

WindowWallRenderer::WindowWallRenderer()
    : EffectRenderer(BatchKind(&vitrel::renderer_tech::TECH_WALL_WINDOW_LIGHT, kWindowWallStreams), nullptr) {}
WindowWallRenderer::~WindowWallRenderer() {}

MaterialParam* WindowWallRenderer::CreateRenderState() { return new WindowWallRendererState(); }

WindowWallRendererState* WindowWallRenderer::GetWallState() {
  return static_cast<WindowWallRendererState*>(GetOrCreateRenderState());
}

bool WindowWallRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  const auto* light = dynamic_cast<const LightParamBlock*>(&block);
  if (light == nullptr) return true;
  WindowWallRendererState* state = GetWallState();
  memcpy(state->world_matrix, light->model.m, sizeof state->world_matrix);
  memcpy(state->mvp_matrix, light->mvp.m, sizeof state->mvp_matrix);
  memcpy(state->model_view, light->model_view.m, sizeof state->model_view);
  vitrel::Matrix4x4f normal = BatchMatrix(state->normal_matrix);
  LightNormalMatrix(light->model_view, &normal);
  memcpy(state->normal_matrix, normal.m, sizeof state->normal_matrix);
  return true;
}

// The window terms: a and b, then c, d, e and the emission intensity (as
// float bits), the matrices, then the colour (as float bits).
void WindowWallRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<WindowWallRendererState*>(param);
  float terms[4];
  float colour[4];
  static_assert(sizeof terms == sizeof state->words_a && sizeof colour == sizeof state->words_b, "window words");
  memcpy(terms, state->words_a, sizeof terms);
  memcpy(colour, state->words_b, sizeof colour);
  const float params[4] = {state->window_pair[0], terms[0], terms[1], terms[2]};
  const float params2[4] = {state->window_pair[1], 0.0f, 0.0f, 0.0f};
  BatchBindMat4(pass, kBatchVertexBlock, "m_u_modelviewMatrix", state->model_view);
  BatchBindMat4(pass, kBatchVertexBlock, "m_u_normalMatrix", state->normal_matrix);
  BatchBindVec4(pass, kBatchVertexBlock, "m_u_vecParam", params);
  BatchBindVec4(pass, kBatchVertexBlock, "m_u_vecParam2", params2);
  BatchBindVec4(pass, kBatchPixelBlock, "m_u_color", colour);
  BatchBindFloat(pass, kBatchPixelBlock, "m_u_emissionIntersity", terms[3]);
}

}  // namespace maco
