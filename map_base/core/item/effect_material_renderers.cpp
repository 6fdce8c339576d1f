#include "map_base/core/item/effect_material_renderers.h"

#include <string.h>

#include <algorithm>

#include "render/math/math.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"

namespace maco {

namespace {

using vitrel::TechniquePass;

constexpr uint32_t kVertexStage = 0;
constexpr uint32_t kPixelStage = 1;

// Stream counts of the members.
constexpr uint8_t kOneStream = 1;
constexpr uint8_t kTwoStreams = 2;
constexpr uint8_t kThreeStreams = 3;
constexpr uint8_t kFourStreams = 4;
constexpr uint8_t kFiveStreams = 5;

// `lit`: the member goes through the pipeline's light passes (flag 0x2).
// Every member of a family with a light field must be: such a family's base
// id names no technique, so a member queued as it is would never draw; the
// light pass puts its pass in and falls back to the variant the family has.
vitrel::MaterialKind Kind(const uint64_t* family, uint8_t streams, bool lit, bool far_fade = false) {
  vitrel::MaterialKind kind;
  kind.stream_count = streams;
  kind.technique_id = family;
  kind.lit = lit;
  kind.binds_far_fade = far_fade;
  return kind;
}

// Members are bound by name: the member index of `name` in the stage's
// table, or nothing when the technique has no such member.
int32_t MemberOf(TechniquePass* pass, uint32_t stage, const char* name) {
  vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(stage) : nullptr;
  return table != nullptr ? table->FindMember(name) : -1;
}
void BindMat4(TechniquePass* pass, uint32_t stage, const char* name, const float* v) {
  const int32_t i = MemberOf(pass, stage, name);
  if (i >= 0) vitrel::MaterialSetMatrix4(pass, stage, static_cast<uint32_t>(i), v);
}
void BindVec4(TechniquePass* pass, uint32_t stage, const char* name, const float* v) {
  const int32_t i = MemberOf(pass, stage, name);
  if (i >= 0) vitrel::MaterialSetVector(pass, stage, static_cast<uint32_t>(i), v);
}
void BindVec2(TechniquePass* pass, uint32_t stage, const char* name, const float* v) {
  const int32_t i = MemberOf(pass, stage, name);
  if (i >= 0) vitrel::MaterialSetVector2(pass, stage, static_cast<uint32_t>(i), v);
}
// A scalar, written in the member's own type (switches are floats in some
// techniques and integers in others).
void BindFloat(TechniquePass* pass, uint32_t stage, const char* name, float v) {
  const int32_t i = MemberOf(pass, stage, name);
  if (i < 0) return;
  const vitrel::ShaderParameter* table = pass->GetStageParameter(stage);
  if (table->GetMember(static_cast<uint32_t>(i)).type == vitrel::kShaderParamInt) {
    const int32_t n = static_cast<int32_t>(v);
    vitrel::MaterialSetInt(pass, stage, static_cast<uint32_t>(i), &n);
  } else {
    vitrel::MaterialSetFloat(pass, stage, static_cast<uint32_t>(i), &v);
  }
}
void BindArray(TechniquePass* pass, uint32_t stage, const char* name, const void* v, uint32_t bytes) {
  const int32_t i = MemberOf(pass, stage, name);
  if (i >= 0) vitrel::MaterialSetArray(pass, stage, static_cast<uint32_t>(i), v, bytes);
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

void CopyMatrix(float* out, const vitrel::Matrix4x4f& m) { memcpy(out, m.m, sizeof(m.m)); }
vitrel::Matrix4x4f ToMatrix(const float* m) {
  vitrel::Matrix4x4f r;
  memcpy(r.m, m, sizeof(r.m));
  return r;
}
// out = a x b as Matrix4x4f::Multiply takes them.
void Product(float* out, const float* a, const vitrel::Matrix4x4f& b) {
  vitrel::Matrix4x4f r;
  vitrel::Matrix4x4f::Multiply(r, ToMatrix(a), b);
  CopyMatrix(out, r);
}

void CopyFarFade(MaterialParam* state, const veld::RenderEffectParamBlock& block) {
  memcpy(state->far_fade_anchor, block.far_fade_anchor, sizeof(state->far_fade_anchor));
  memcpy(state->far_fade_vec, block.far_fade_vec, sizeof(state->far_fade_vec));
  memcpy(state->far_fade_param, block.far_fade_param, sizeof(state->far_fade_param));
  memcpy(state->far_fade_color_param, block.far_fade_color_param, sizeof(state->far_fade_color_param));
}

void BindFarFadeVectors(TechniquePass* pass, const MaterialParam* state) {
  BindVec4(pass, kVertexStage, "m_far_fade_anchor", state->far_fade_anchor);
  BindVec4(pass, kVertexStage, "m_far_fade_vec", state->far_fade_vec);
  BindVec4(pass, kVertexStage, "m_far_fade_param", state->far_fade_param);
  BindVec4(pass, kVertexStage, "m_far_fade_color_param", state->far_fade_color_param);
}

// The indoor block, when `block` is one.
const IndoorParamBlock* AsIndoor(const veld::RenderEffectParamBlock& block) {
  return dynamic_cast<const IndoorParamBlock*>(&block);
}

}  // namespace

RendererTransition::RendererTransition() { SetIdentityMatrix(local_transform); }

// --- render states ----------------------------------------------------------------------

LineEffectMaterial::LineEffectMaterial() {}
LineEffectMaterial::~LineEffectMaterial() {}
AreaColorMaterial::AreaColorMaterial() { SetIdentityMatrix(local_transform); }
AreaColorMaterial::~AreaColorMaterial() {}
TextureMaterial::TextureMaterial() {}
TextureMaterial::~TextureMaterial() {}
FlowLineMaterial::FlowLineMaterial() {}
FlowLineMaterial::~FlowLineMaterial() {}
ColorTableMaterial::ColorTableMaterial() {}
ColorTableMaterial::~ColorTableMaterial() {}
IndoorIndexColorMaterial::IndoorIndexColorMaterial() { SetIdentityMatrix(local_transform); }
IndoorIndexColorMaterial::~IndoorIndexColorMaterial() {}

// --- the family base ------------------------------------------------------------------------

namespace {
vitrel::MaterialKind WithRecording(vitrel::MaterialKind kind, MaterialData* material) {
  kind.recording_release = material != nullptr;
  return kind;
}
}  // namespace

EffectRenderer::EffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material)
    : vitrel::MaterialRendererBase(WithRecording(kind, material), material) {
  if (material != nullptr) material->in_use = 1;
}

EffectRenderer::~EffectRenderer() {}

bool EffectRenderer::IsReady(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  EffectParamBufferBase* buffer = buffer_.Get();
  if (buffer == nullptr) return true;
  // The newest published block (nothing new keeps the read block; a frame
  // update list that acquired it earlier in the render pass leaves nothing
  // new here).
  buffer->Acquire();
  if (buffer->ReadBlock() == nullptr) return true;
  return Refresh(*buffer->ReadBlock());
}

void EffectRenderer::SetTextures(vitrel::Texture* const* textures, uint32_t count) {
  if (GetRenderCommand() == nullptr) return;
  GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(textures, count, 0);
}

// --- line members -----------------------------------------------------------------------------

LineEffectRenderer::LineEffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material)
    : EffectRenderer(kind, material) {}
LineEffectRenderer::~LineEffectRenderer() {}

MaterialParam* LineEffectRenderer::CreateRenderState() { return new LineEffectMaterial(); }
LineEffectMaterial* LineEffectRenderer::GetLineState() {
  return static_cast<LineEffectMaterial*>(GetOrCreateRenderState());
}

void LineEffectRenderer::ApplyLineFade(const veld::RenderEffectParamBlock& block, LineEffectMaterial* state) const {
  const float t = block.progress;
  state->width_param[1] = block.width_scale * block.second_scale;
  if (transition.mode == kTransitionColor) {
    state->width_param[0] = Lerp(transition.width_source, transition.width_target, t);
    state->color[3] = state->base_alpha * block.opacity;
  } else if (transition.mode == kTransitionAlpha && block.state_number == transition.state_number) {
    state->color[3] = block.opacity * Lerp(transition.alpha_source, transition.alpha_target, t);
    state->width_param[0] = Lerp(transition.width_source, transition.width_target, t);
  } else {
    state->color[3] = state->base_alpha * block.opacity;
  }
}

bool LineEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  LineEffectMaterial* state = GetLineState();
  CopyMatrix(state->world_matrix, block.model);
  CopyMatrix(state->mvp_matrix, block.mvp);
  ApplyLineFade(block, state);
  return true;
}

PipelineLineRenderer::PipelineLineRenderer(MaterialData* material)
    : LineEffectRenderer(Kind(&vitrel::renderer_tech::TECH_BROADLINE_PIPELINE, kTwoStreams, true), material) {}
PipelineLineRenderer::~PipelineLineRenderer() {}

void PipelineLineRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<LineEffectMaterial*>(param);
  float width[4];
  state->WidthUniform(width);
  BindVec4(pass, kVertexStage, "m_g_widthParam", width);
  BindVec4(pass, kPixelStage, "m_g_orvo_common_color", state->color);
  BindFloat(pass, kPixelStage, "m_g_hdrExponent", state->hdr_exponent);
}

namespace {
// Indoor line matrices: A = (S x local) x M0, B = A x (V x J).
bool RefreshIndoorLine(const veld::RenderEffectParamBlock& block, const float* local, LineEffectMaterial* state) {
  const IndoorParamBlock* indoor = AsIndoor(block);
  if (indoor == nullptr) {
    CopyMatrix(state->world_matrix, block.model);
    CopyMatrix(state->mvp_matrix, block.mvp);
    return false;
  }
  vitrel::Matrix4x4f scaled_local;
  vitrel::Matrix4x4f::Multiply(scaled_local, indoor->height_scale, ToMatrix(local));
  vitrel::Matrix4x4f a;
  vitrel::Matrix4x4f::Multiply(a, scaled_local, indoor->unscaled_model);
  vitrel::Matrix4x4f view_projection;
  vitrel::Matrix4x4f::Multiply(view_projection, indoor->view, indoor->projection);
  vitrel::Matrix4x4f b;
  vitrel::Matrix4x4f::Multiply(b, a, view_projection);
  CopyMatrix(state->world_matrix, a);
  CopyMatrix(state->mvp_matrix, b);
  return true;
}
}  // namespace

IndoorPipelineLineRenderer::IndoorPipelineLineRenderer(MaterialData* material) : PipelineLineRenderer(material) {
  SetIdentityMatrix(local_transform);
}
IndoorPipelineLineRenderer::~IndoorPipelineLineRenderer() {}

bool IndoorPipelineLineRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  LineEffectMaterial* state = GetLineState();
  RefreshIndoorLine(block, local_transform, state);
  ApplyLineFade(block, state);
  return true;
}

LitLineRenderer::LitLineRenderer(MaterialData* material)
    : LineEffectRenderer(Kind(&vitrel::renderer_tech::TECH_BROADLINE_LIGHT, kTwoStreams, true), material) {}
LitLineRenderer::~LitLineRenderer() {}

void LitLineRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<LineEffectMaterial*>(param);
  float width[4];
  state->WidthUniform(width);
  BindVec4(pass, kVertexStage, "m_g_widthParam", width);
  BindVec4(pass, kPixelStage, "m_g_color", state->color);
}

IndoorLitLineRenderer::IndoorLitLineRenderer(MaterialData* material) : LitLineRenderer(material) {
  SetIdentityMatrix(local_transform);
}
IndoorLitLineRenderer::~IndoorLitLineRenderer() {}

bool IndoorLitLineRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  LineEffectMaterial* state = GetLineState();
  RefreshIndoorLine(block, local_transform, state);
  ApplyLineFade(block, state);
  return true;
}

Line3DRenderer::Line3DRenderer(MaterialData* material)
    : LineEffectRenderer(Kind(&vitrel::renderer_tech::TECH_BROADLINE_3D, kThreeStreams, false), material) {}
Line3DRenderer::~Line3DRenderer() {}

void Line3DRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<LineEffectMaterial*>(param);
  float width[4];
  state->WidthUniform(width);
  BindMat4(pass, kVertexStage, "g_mvpMatrix", state->mvp_matrix);
  BindVec4(pass, kVertexStage, "g_widthParam", width);
  BindVec4(pass, kPixelStage, "g_orvo_common_color", state->color);
  BindFloat(pass, kPixelStage, "g_hdrExponent", state->hdr_exponent);
}

FlowLightLineRenderer::FlowLightLineRenderer()
    : EffectRenderer(Kind(&vitrel::renderer_tech::TECH_BROADLINE_3D_FLOW_LIGHT, kFourStreams, false), nullptr) {}
FlowLightLineRenderer::~FlowLightLineRenderer() {}

MaterialParam* FlowLightLineRenderer::CreateRenderState() { return new FlowLineMaterial(); }
FlowLineMaterial* FlowLightLineRenderer::GetFlowState() {
  return static_cast<FlowLineMaterial*>(GetOrCreateRenderState());
}

bool FlowLightLineRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  FlowLineMaterial* state = GetFlowState();
  CopyMatrix(state->world_matrix, block.model);
  CopyMatrix(state->mvp_matrix, block.mvp);
  state->segment_count = block.progress;
  state->width_factor = block.width_scale;
  const float n = static_cast<float>(block.counter);
  state->v_scale = block.second_scale < n ? n - block.second_scale : n;
  return true;
}

void FlowLightLineRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<FlowLineMaterial*>(param);
  const float width[4] = {state->width * state->width_factor, state->v_scale, state->v_offset, state->flow_param};
  BindMat4(pass, kVertexStage, "g_mvpMatrix", state->mvp_matrix);
  BindVec4(pass, kVertexStage, "g_widthParam", width);
  BindFloat(pass, kVertexStage, "g_moveSpeedV", state->move_speed);
  BindFloat(pass, kVertexStage, "g_segmentNums", state->segment_count);
  BindVec4(pass, kPixelStage, "g_tailColor", state->tail_color);
  BindVec4(pass, kPixelStage, "g_headColor", state->head_color);
  BindFloat(pass, kPixelStage, "g_enableTex", static_cast<float>(state->texture_switch));
}

DistanceColorLineRenderer::DistanceColorLineRenderer()
    : EffectRenderer(Kind(&vitrel::renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR, kFiveStreams, false),
                     nullptr) {}
DistanceColorLineRenderer::~DistanceColorLineRenderer() {}

MaterialParam* DistanceColorLineRenderer::CreateRenderState() { return new DistanceLineMaterialParam(); }
DistanceLineMaterialParam* DistanceColorLineRenderer::GetDistanceState() {
  return static_cast<DistanceLineMaterialParam*>(GetOrCreateRenderState());
}

bool DistanceColorLineRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  DistanceLineMaterialParam* state = GetDistanceState();
  CopyMatrix(state->world_matrix, block.model);
  CopyMatrix(state->mvp_matrix, block.mvp);
  state->factor = block.width_scale;
  return true;
}

void DistanceColorLineRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<DistanceLineMaterialParam*>(param);
  float width[4] = {state->width_param[0] * state->factor, state->width_param[1], state->width_param[2],
                    state->width_param[3]};
  BindMat4(pass, kVertexStage, "g_mvpMatrix", state->mvp_matrix);
  BindVec4(pass, kVertexStage, "g_widthParam", width);
  BindFloat(pass, kVertexStage, "g_moveSpeedV", state->move_speed);
  BindFloat(pass, kVertexStage, "g_isBorder", static_cast<float>(state->border_flag));
  BindVec4(pass, kPixelStage, "g_color", state->color);
  BindVec4(pass, kPixelStage, "g_passedcolor", state->passed_color);
  BindFloat(pass, kPixelStage, "g_hdrExponent", state->hdr_exponent);
}

// --- colour members ---------------------------------------------------------------------------

ColorEffectRenderer::ColorEffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material)
    : EffectRenderer(kind, material) {}
ColorEffectRenderer::~ColorEffectRenderer() {}

MaterialParam* ColorEffectRenderer::CreateRenderState() { return new AreaColorMaterial(); }
AreaColorMaterial* ColorEffectRenderer::GetAreaState() {
  return static_cast<AreaColorMaterial*>(GetOrCreateRenderState());
}

bool ColorEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  AreaColorMaterial* state = GetAreaState();
  Product(state->world_matrix, transition.local_transform, block.model);
  Product(state->mvp_matrix, transition.local_transform, block.mvp);
  CopyFarFade(state, block);
  const float t = block.progress;
  if (transition.mode == kTransitionColor) {
    for (int i = 0; i < 4; ++i) state->color[i] = transition.from_color[i] * (1.0f - t) + transition.to_color[i] * t;
  } else if (transition.mode == kTransitionAlpha && block.state_number == transition.state_number) {
    state->color[3] = Lerp(transition.alpha_source, transition.alpha_target, t);
  }
  return true;
}

void ColorEffectRenderer::BindFarFade(TechniquePass* pass, const MaterialParam* state) {
  BindFarFadeVectors(pass, state);
}

LowColorRenderer::LowColorRenderer(MaterialData* material)
    : ColorEffectRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_LOW, kOneStream, true, true), material) {}
LowColorRenderer::~LowColorRenderer() {}

void LowColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<AreaColorMaterial*>(param);
  BindFarFade(pass, state);
  BindVec4(pass, kPixelStage, "m_g_color", state->color);
  BindFloat(pass, kPixelStage, "m_g_hdrExponent", state->hdr_exponent);
  BindVec4(pass, kPixelStage, "m_far_fade_color", state->far_fade_color);
}

LitColorRenderer::LitColorRenderer(MaterialData* material)
    : ColorEffectRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_LIGHT, kOneStream, true, true), material) {}
LitColorRenderer::~LitColorRenderer() {}

void LitColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<AreaColorMaterial*>(param);
  BindFarFade(pass, state);
  BindVec4(pass, kPixelStage, "m_g_color", state->color);
  BindVec4(pass, kPixelStage, "m_g_bloomColor", state->bloom_color);
  BindVec4(pass, kPixelStage, "m_far_fade_color", state->far_fade_color);
}

BlurColorRenderer::BlurColorRenderer(MaterialData* material)
    : ColorEffectRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_LIGHT_BLUR, kTwoStreams, true, true), material) {}
BlurColorRenderer::~BlurColorRenderer() {}

void BlurColorRenderer::SetBlur(const float values[5]) {
  AreaColorMaterial* state = GetAreaState();
  memcpy(state->fading_param, values, 4 * sizeof(float));
  state->offset[0] = values[4];
}

void BlurColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<AreaColorMaterial*>(param);
  BindVec2(pass, kVertexStage, "m_texspeed", state->tex_speed);
  BindFarFade(pass, state);
  BindVec4(pass, kPixelStage, "m_g_color", state->color);
  BindVec4(pass, kPixelStage, "m_g_bloomColor", state->bloom_color);
  BindVec4(pass, kPixelStage, "m_fadingParam", state->fading_param);
  BindVec4(pass, kPixelStage, "m_g_offset", state->offset);
  BindFloat(pass, kPixelStage, "m_g_discardAlpha", state->discard_alpha);
  BindVec4(pass, kPixelStage, "m_far_fade_color", state->far_fade_color);
}

WaterRippleRenderer::WaterRippleRenderer()
    : WaterRippleRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_WATER_RIPPLE, kOneStream, true, true)) {}
WaterRippleRenderer::WaterRippleRenderer(const vitrel::MaterialKind& kind) : ColorEffectRenderer(kind, nullptr) {}
WaterRippleRenderer::~WaterRippleRenderer() {}

bool WaterRippleRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  ColorEffectRenderer::Refresh(block);
  AreaColorMaterial* state = GetAreaState();
  state->rain_intensity = transition.ripple[0];
  state->rain_speed_ratio = transition.ripple[1];
  state->dist_to_uv_ratio = transition.ripple[2] * block.width_scale;
  state->ripple_normal = transition.ripple[3];
  state->wave_time = static_cast<float>(block.counter % kWaterWaveTimeModulus);
  state->origin_base_uv[0] = transition.ripple_offset[0];
  state->origin_base_uv[1] = transition.ripple_offset[1];
  return true;
}

void WaterRippleRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<AreaColorMaterial*>(param);
  BindFloat(pass, kVertexStage, "m_g_distToUVRatio", state->dist_to_uv_ratio);
  BindVec2(pass, kVertexStage, "m_g_originBaseUV", state->origin_base_uv);
  BindFarFade(pass, state);
  BindFloat(pass, kPixelStage, "m_g_rainIntensity", state->rain_intensity);
  BindFloat(pass, kPixelStage, "m_g_rainSpeedRatio", state->rain_speed_ratio);
  BindFloat(pass, kPixelStage, "m_g_waterwavetime", state->wave_time);
  BindFloat(pass, kPixelStage, "m_g_rippleNormal", state->ripple_normal);
  BindVec4(pass, kPixelStage, "m_g_color", state->color);
  BindVec4(pass, kPixelStage, "m_far_fade_color", state->far_fade_color);
}

LitWaterRippleRenderer::LitWaterRippleRenderer()
    : WaterRippleRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_WATER_LIGHT_RIPPLE, kOneStream, true, true)) {}
LitWaterRippleRenderer::~LitWaterRippleRenderer() {}

// --- polygon batches -------------------------------------------------------------------------

namespace {
constexpr uint32_t kPolygonBatchFlagWord = 2;
}  // namespace

PolygonBatchRenderer::PolygonBatchRenderer()
    : PolygonBatchRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_POLYGON_BATCH, kOneStream, false, true)) {}
PolygonBatchRenderer::PolygonBatchRenderer(const vitrel::MaterialKind& kind) : EffectRenderer(kind, nullptr) {
  SetFlagWord(kPolygonBatchFlagWord);
}
PolygonBatchRenderer::~PolygonBatchRenderer() {}

MaterialParam* PolygonBatchRenderer::CreateRenderState() { return new ColorTableMaterial(); }
ColorTableMaterial* PolygonBatchRenderer::GetTableState() {
  return static_cast<ColorTableMaterial*>(GetOrCreateRenderState());
}

bool PolygonBatchRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  ColorTableMaterial* state = GetTableState();
  Product(state->world_matrix, transition.local_transform, block.model);
  Product(state->mvp_matrix, transition.local_transform, block.mvp);
  CopyFarFade(state, block);
  const float t = block.progress;
  if (transition.mode == kTransitionColor) {
    const size_t n =
        std::min({transition.from_colors.size(), transition.to_colors.size(), static_cast<size_t>(kColorTableSize)});
    for (size_t i = 0; i < n; ++i) {
      for (int c = 0; c < 4; ++c) {
        state->colors[i][c] = transition.from_colors[i][c] * (1.0f - t) + transition.to_colors[i][c] * t;
      }
    }
  } else if (transition.mode == kTransitionAlpha && block.state_number == transition.state_number) {
    const size_t n = std::min(transition.alpha_pairs.size(), static_cast<size_t>(kColorTableSize));
    for (size_t i = 0; i < n; ++i) {
      state->colors[i][3] = Lerp(transition.alpha_pairs[i].second, transition.alpha_pairs[i].first, t);
    }
  }
  return true;
}

void PolygonBatchRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<ColorTableMaterial*>(param);
  int32_t enables[kColorTableSize];
  for (int i = 0; i < kColorTableSize; ++i) enables[i] = state->far_fade_enables[i] > 0.5f ? 1 : 0;
  BindArray(pass, kVertexStage, "m_colors", state->colors, sizeof(state->colors));
  BindArray(pass, kVertexStage, "m_far_fade_colors", state->far_fade_colors, sizeof(state->far_fade_colors));
  BindArray(pass, kVertexStage, "m_far_fade_color_enables", enables, sizeof(enables));
  BindFarFadeVectors(pass, state);
  BindFloat(pass, kPixelStage, "m_g_hdrExponent", state->hdr_exponent);
}

LitPolygonBatchRenderer::LitPolygonBatchRenderer()
    : PolygonBatchRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_LIGHT_POLYGON_BATCH, kOneStream, true, true)) {}
LitPolygonBatchRenderer::~LitPolygonBatchRenderer() {}

void LitPolygonBatchRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<ColorTableMaterial*>(param);
  int32_t enables[kColorTableSize];
  for (int i = 0; i < kColorTableSize; ++i) enables[i] = state->far_fade_enables[i] > 0.5f ? 1 : 0;
  BindArray(pass, kVertexStage, "m_colors", state->colors, sizeof(state->colors));
  BindArray(pass, kVertexStage, "m_bloomColors", state->bloom_colors, sizeof(state->bloom_colors));
  BindArray(pass, kVertexStage, "m_far_fade_colors", state->far_fade_colors, sizeof(state->far_fade_colors));
  BindArray(pass, kVertexStage, "m_far_fade_color_enables", enables, sizeof(enables));
  BindFarFadeVectors(pass, state);
  BindFloat(pass, kPixelStage, "m_g_useBloom", state->use_bloom != 0 ? 1.0f : 0.0f);
}

// --- texture members ---------------------------------------------------------------------------

TextureEffectRenderer::TextureEffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material)
    : EffectRenderer(kind, material) {}
TextureEffectRenderer::~TextureEffectRenderer() {}

MaterialParam* TextureEffectRenderer::CreateRenderState() { return new TextureMaterial(); }
TextureMaterial* TextureEffectRenderer::GetTextureState() {
  return static_cast<TextureMaterial*>(GetOrCreateRenderState());
}

bool TextureEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  TextureMaterial* state = GetTextureState();
  CopyMatrix(state->world_matrix, block.model);
  CopyMatrix(state->mvp_matrix, block.mvp);
  CopyFarFade(state, block);
  return true;
}

LowTextureRenderer::LowTextureRenderer(MaterialData* material)
    : TextureEffectRenderer(Kind(&vitrel::renderer_tech::TECH_TEX_COMMON_LOW, kTwoStreams, true, true), material) {}
LowTextureRenderer::~LowTextureRenderer() {}

void LowTextureRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<TextureMaterial*>(param);
  BindVec2(pass, kVertexStage, "m_texspeed", state->tex_speed);
  BindVec2(pass, kVertexStage, "m_texscale", state->tex_scale);
  BindFarFadeVectors(pass, state);
  BindVec4(pass, kPixelStage, "m_g_color", state->color);
  BindFloat(pass, kPixelStage, "m_g_discardAlpha", state->discard_alpha);
  BindVec4(pass, kPixelStage, "m_far_fade_color", state->far_fade_color);
}

LitTextureRenderer::LitTextureRenderer(MaterialData* material)
    : TextureEffectRenderer(Kind(&vitrel::renderer_tech::TECH_TEX_COMMON_LIGHT, kTwoStreams, true, true), material) {}
LitTextureRenderer::~LitTextureRenderer() {}

void LitTextureRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<TextureMaterial*>(param);
  BindVec2(pass, kVertexStage, "m_texspeed", state->tex_speed);
  BindFarFadeVectors(pass, state);
  BindVec4(pass, kPixelStage, "m_g_color", state->color);
  BindFloat(pass, kPixelStage, "m_g_discardAlpha", state->discard_alpha);
  BindVec4(pass, kPixelStage, "m_far_fade_color", state->far_fade_color);
}

namespace {
void BindDoubleTexture(TechniquePass* pass, const TextureMaterial* state) {
  BindVec2(pass, kVertexStage, "m_g_bkTextureScale", state->bk_texture_scale);
  BindFarFadeVectors(pass, state);
  BindFloat(pass, kPixelStage, "m_g_gradientAlpha", state->gradient_alpha);
  BindFloat(pass, kPixelStage, "m_g_useExtraCoord", state->use_extra_coord != 0 ? 1.0f : 0.0f);
  BindFloat(pass, kPixelStage, "m_g_useExtraMixFactor", state->use_extra_mix_factor != 0 ? 1.0f : 0.0f);
  BindVec4(pass, kPixelStage, "m_far_fade_color", state->far_fade_color);
}
}  // namespace

DoubleTextureRenderer::DoubleTextureRenderer(MaterialData* material)
    : TextureEffectRenderer(Kind(&vitrel::renderer_tech::TECH_DOUBLE_TEX_COMMON_PIPELINE, kTwoStreams, true, true),
                            material) {}
DoubleTextureRenderer::~DoubleTextureRenderer() {}

void DoubleTextureRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindDoubleTexture(pass, static_cast<TextureMaterial*>(param));
}

LitDoubleTextureRenderer::LitDoubleTextureRenderer(MaterialData* material)
    : TextureEffectRenderer(Kind(&vitrel::renderer_tech::TECH_DOUBLE_TEX_COMMON_LIGHT, kTwoStreams, true, true),
                            material) {}
LitDoubleTextureRenderer::~LitDoubleTextureRenderer() {}

void LitDoubleTextureRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindDoubleTexture(pass, static_cast<TextureMaterial*>(param));
}

// --- indoor members ------------------------------------------------------------------------------

IndoorEffectRenderer::IndoorEffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material, bool scaled,
                                           bool copies_value)
    : EffectRenderer(kind, material), scaled_(scaled), copies_value_(copies_value) {}
IndoorEffectRenderer::~IndoorEffectRenderer() {}

MaterialParam* IndoorEffectRenderer::CreateRenderState() { return new AreaColorMaterial(); }
AreaColorMaterial* IndoorEffectRenderer::GetAreaState() {
  return static_cast<AreaColorMaterial*>(GetOrCreateRenderState());
}

bool IndoorEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  AreaColorMaterial* state = GetAreaState();
  const IndoorParamBlock* indoor = AsIndoor(block);
  const vitrel::Matrix4x4f& m = scaled_ && indoor != nullptr ? indoor->raised_model : block.model;
  const vitrel::Matrix4x4f& p = scaled_ && indoor != nullptr ? indoor->raised_mvp : block.mvp;
  float local[16];
  memcpy(local, state->local_transform, sizeof(local));
  Product(state->world_matrix, local, m);
  Product(state->mvp_matrix, local, p);
  state->color[3] = state->base_alpha * block.opacity;
  if (copies_value_ && indoor != nullptr) state->effect_value = indoor->value2;
  return true;
}

void IndoorEffectRenderer::BindColors(TechniquePass* pass, const AreaColorMaterial* state, bool bloom) {
  BindVec4(pass, kPixelStage, "m_g_color", state->color);
  if (bloom) BindVec4(pass, kPixelStage, "m_g_bloomColor", state->bloom_color);
}

IndoorRoofRenderer::IndoorRoofRenderer(MaterialData* material)
    : IndoorEffectRenderer(Kind(&vitrel::renderer_tech::TECH_BUILD_ROOF_LIGHT, kOneStream, true), material, false,
                           true) {}
IndoorRoofRenderer::~IndoorRoofRenderer() {}
void IndoorRoofRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindColors(pass, static_cast<AreaColorMaterial*>(param), true);
}

IndoorWallColorRenderer::IndoorWallColorRenderer(MaterialData* material)
    : IndoorEffectRenderer(Kind(&vitrel::renderer_tech::TECH_BUILD_WALL_COLOR, kTwoStreams, true), material, false,
                           false) {}
IndoorWallColorRenderer::~IndoorWallColorRenderer() {}
void IndoorWallColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindColors(pass, static_cast<AreaColorMaterial*>(param), false);
}

IndoorColorRenderer::IndoorColorRenderer(MaterialData* material) : IndoorColorRenderer(material, false) {}
IndoorColorRenderer::IndoorColorRenderer(MaterialData* material, bool scaled)
    : IndoorEffectRenderer(Kind(&vitrel::renderer_tech::TECH_BUILD_COLOR, kOneStream, true), material, scaled, true) {}
IndoorColorRenderer::~IndoorColorRenderer() {}
void IndoorColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindColors(pass, static_cast<AreaColorMaterial*>(param), false);
}

IndoorScaledColorRenderer::IndoorScaledColorRenderer(MaterialData* material) : IndoorColorRenderer(material, true) {}
IndoorScaledColorRenderer::~IndoorScaledColorRenderer() {}

IndoorLitColorRenderer::IndoorLitColorRenderer(MaterialData* material)
    : IndoorEffectRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_LIGHT, kOneStream, true, true), material, true,
                           true) {}
IndoorLitColorRenderer::~IndoorLitColorRenderer() {}
void IndoorLitColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<AreaColorMaterial*>(param);
  BindFarFadeVectors(pass, state);
  BindColors(pass, state, true);
  BindVec4(pass, kPixelStage, "m_far_fade_color", state->far_fade_color);
}

IndoorLitNormalColorRenderer::IndoorLitNormalColorRenderer(MaterialData* material)
    : IndoorEffectRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_LIGHT_NORMAL, kTwoStreams, true), material, false,
                           true) {}
IndoorLitNormalColorRenderer::~IndoorLitNormalColorRenderer() {}
void IndoorLitNormalColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  BindColors(pass, static_cast<AreaColorMaterial*>(param), true);
}

IndoorIndexColorRenderer::IndoorIndexColorRenderer(MaterialData* material)
    : IndoorIndexColorRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_INDEX, kThreeStreams, true), material, false) {}
IndoorIndexColorRenderer::IndoorIndexColorRenderer(const vitrel::MaterialKind& kind, MaterialData* material,
                                                   bool always_unscaled)
    : EffectRenderer(kind, material), always_unscaled_(always_unscaled) {}
IndoorIndexColorRenderer::~IndoorIndexColorRenderer() {}

MaterialParam* IndoorIndexColorRenderer::CreateRenderState() { return new IndoorIndexColorMaterial(); }
IndoorIndexColorMaterial* IndoorIndexColorRenderer::GetIndexState() {
  return static_cast<IndoorIndexColorMaterial*>(GetOrCreateRenderState());
}

bool IndoorIndexColorRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  IndoorIndexColorMaterial* state = GetIndexState();
  const IndoorParamBlock* indoor = AsIndoor(block);
  const bool raised = !always_unscaled_ && state->matrix_selector != 0 && indoor != nullptr;
  float local[16];
  memcpy(local, state->local_transform, sizeof(local));
  Product(state->world_matrix, local, raised ? indoor->raised_model : block.model);
  Product(state->mvp_matrix, local, raised ? indoor->raised_mvp : block.mvp);
  return true;
}

void IndoorIndexColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<IndoorIndexColorMaterial*>(param);
  BindArray(pass, kVertexStage, "m_g_subKeycolors", state->sub_key_colors, sizeof(state->sub_key_colors));
  BindFloat(pass, kVertexStage, "m_g_top_face", state->top_face);
  BindFloat(pass, kPixelStage, "m_g_alphaRatio", state->alpha_ratio);
}

IndoorLitIndexColorRenderer::IndoorLitIndexColorRenderer(MaterialData* material)
    : IndoorIndexColorRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_INDEX_LIGHT, kTwoStreams, true), material,
                               false) {}
IndoorLitIndexColorRenderer::~IndoorLitIndexColorRenderer() {}

IndoorLitNormalIndexColorRenderer::IndoorLitNormalIndexColorRenderer(MaterialData* material)
    : IndoorIndexColorRenderer(Kind(&vitrel::renderer_tech::TECH_COLOR_INDEX_LIGHT_NORMAL, kThreeStreams, true),
                               material, true) {}
IndoorLitNormalIndexColorRenderer::~IndoorLitNormalIndexColorRenderer() {}
void IndoorLitNormalIndexColorRenderer::BindMaterial(TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<IndoorIndexColorMaterial*>(param);
  BindArray(pass, kVertexStage, "m_g_subKeycolors", state->sub_key_colors, sizeof(state->sub_key_colors));
  BindFloat(pass, kPixelStage, "m_g_alphaRatio", state->alpha_ratio);
}

}  // namespace maco
