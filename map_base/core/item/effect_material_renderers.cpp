/*
 * Keeps the render state of tile items in step with their parameter blocks and describes how that
 * state reaches the shaders. Constant rows tie a technique to tables that pair uniform names with
 * state fields, and the Refresh methods fill many of those fields from a block and the stored
 * transition. IsReady fetches the newest block and calls Refresh, and BindMaterial sends the state
 * through the member's row. A new shader value therefore needs both a table entry and something
 * that writes its field.
 */
#include "map_base/core/item/effect_material_renderers.h"

#include <string.h>

#include <algorithm>

#include "render/math/math.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"

namespace maco {

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The byte count comes from the matrix type, so the target array must hold a full matrix.
void CopyMatrix(float* out, const vitrel::Matrix4x4f& m) { memcpy(out, m.m, sizeof(m.m)); }
vitrel::Matrix4x4f ToMatrix(const float* m) {
  vitrel::Matrix4x4f r;
  memcpy(r.m, m, sizeof(r.m));
  return r;
}
// The block's model and model-view-projection matrices as they are.
void CopyBlockMatrices(MaterialParam* state, const veld::RenderEffectParamBlock& block) {
  CopyMatrix(state->world_matrix, block.model);
  CopyMatrix(state->mvp_matrix, block.mvp);
}

// The indoor block, when `block` is one.
const IndoorParamBlock* AsIndoor(const veld::RenderEffectParamBlock& block) {
  // The pointer form of dynamic_cast gives null for any other block type instead of throwing, and
  // the callers branch on that.
  return dynamic_cast<const IndoorParamBlock*>(&block);
}

// The fade the block drives: the colour fade in mode 1, the alpha fade in
// mode 0 while the block's state number is the fade's, else none.
int32_t ActiveFade(int32_t mode, uint8_t state_number, const veld::RenderEffectParamBlock& block) {
  // The colour fade does not look at the state number. The alpha fade does: a fade stored for
  // state 3 is ignored while the block reports state 4.
  if (mode == kTransitionColor) return kTransitionColor;
  if (mode == kTransitionAlpha && block.state_number == state_number) return kTransitionAlpha;
  return kTransitionNone;
}

// out = from x (1 - t) + to x t over four channels.
void MixColor(float* out, const float* from, const float* to, float t) {
  // This form returns the end colours exactly at 0 and 1. A channel going from 0.2 to 0.6 at 0.25
  // gives 0.15 + 0.15 = 0.3.
  for (int i = 0; i < 4; ++i) out[i] = from[i] * (1.0f - t) + to[i] * t;
}

// The colour families' frame: matrices under the fade's local transform
// and the block's far fade.
void SetColorFrame(MaterialParam* state, const RendererTransition& transition,
                   const veld::RenderEffectParamBlock& block) {
  SetLocalMatrices(state, transition.local_transform, block.model, block.mvp);
  CopyFarFade(state, block);
}

// The indoor families' matrices: local x (the raised block matrices when
// `raised` and the block is an indoor block, else the plain ones). The
// indoor block, when it is one.
const IndoorParamBlock* SetIndoorMatrices(MaterialParam* state, const float* local,
                                          const veld::RenderEffectParamBlock& block, bool raised) {
  // The indoor block is returned even when the plain matrices were used, so a caller can still
  // read its other values.
  const IndoorParamBlock* indoor = AsIndoor(block);
  if (raised && indoor != nullptr) {
    SetLocalMatrices(state, local, indoor->raised_model, indoor->raised_mvp);
  } else {
    SetLocalMatrices(state, local, block.model, block.mvp);
  }
  return indoor;
}

}  // namespace

// The product is built in a local matrix before it is copied out, so `out` may be the same array
// as `a`.
void MultiplyInto(float* out, const float* a, const vitrel::Matrix4x4f& b) {
  vitrel::Matrix4x4f r;
  vitrel::Matrix4x4f::Multiply(r, ToMatrix(a), b);
  CopyMatrix(out, r);
}

// The sizes come from the state's arrays, so the block's arrays must be at least as large.
void CopyFarFade(MaterialParam* state, const veld::RenderEffectParamBlock& block) {
  memcpy(state->far_fade_anchor, block.far_fade_anchor, sizeof(state->far_fade_anchor));
  memcpy(state->far_fade_vec, block.far_fade_vec, sizeof(state->far_fade_vec));
  memcpy(state->far_fade_param, block.far_fade_param, sizeof(state->far_fade_param));
  memcpy(state->far_fade_color_param, block.far_fade_color_param, sizeof(state->far_fade_color_param));
}

// Each product starts from the block's own matrix and not from the other result, so their order
// does not matter. An identity local matrix leaves both block matrices unchanged.
void SetLocalMatrices(MaterialParam* state, const float* local, const vitrel::Matrix4x4f& model,
                      const vitrel::Matrix4x4f& mvp) {
  MultiplyInto(state->world_matrix, local, model);
  MultiplyInto(state->mvp_matrix, local, mvp);
}

void SetPartZeroTextures(vitrel::Renderer* renderer, vitrel::Texture* const* textures, uint32_t count) {
  // Textures handed over before the command exists are dropped, not kept for later, so this call
  // has to follow the creation of the command.
  if (renderer->GetRenderCommand() == nullptr) return;
  renderer->GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(textures, count, 0);
}

// --- the members' rows --------------------------------------------------------------------

namespace {

namespace tech = vitrel::renderer_tech;

// Values the rows compute from the state.
const void* LineWidth(const MaterialParam& state, UniformScratch* scratch) {
  // The returned pointer leads into the scratch, so the values are good only until the scratch is
  // written again. The same holds for the other computed rows below.
  static_cast<const LineEffectMaterial&>(state).WidthUniform(scratch->floats);
  return scratch->floats;
}
const void* FlowWidth(const MaterialParam& state, UniformScratch* scratch) {
  const auto& flow = static_cast<const FlowLineMaterial&>(state);
  // Only the first component is scaled: a width of 8 with a factor of 1.5 sends 12. The order of
  // the four is what the shader expects in its vector.
  const float width[4] = {flow.width * flow.width_factor, flow.v_scale, flow.v_offset, flow.flow_param};
  memcpy(scratch->floats, width, sizeof(width));
  return scratch->floats;
}
const void* DistanceWidth(const MaterialParam& state, UniformScratch* scratch) {
  const auto& line = static_cast<const DistanceLineMaterialParam&>(state);
  // The factor is applied to the copy. Scaling the state's own width would make the line grow with
  // each bind.
  memcpy(scratch->floats, line.width_param, sizeof(line.width_param));
  scratch->floats[0] *= line.factor;
  return scratch->floats;
}
// The far-fade switches of the colour table as integers.
const void* FarFadeEnables(const MaterialParam& state, UniformScratch* scratch) {
  const auto& table = static_cast<const ColorTableMaterial&>(state);
  // The state holds the switches as floats, and the comparison is strict: 0.5 gives 0 and 0.6
  // gives 1.
  for (int i = 0; i < kColorTableSize; ++i) scratch->ints[i] = table.far_fade_enables[i] > 0.5f ? 1 : 0;
  return scratch->ints;
}
static_assert(kColorTableSize <= static_cast<int>(kUniformScratchWords), "the switches fit the scratch");
// Counts the integers FarFadeEnables writes to the scratch, not the floats they are made from.
constexpr uint32_t kFarFadeEnableBytes = kColorTableSize * sizeof(int32_t);

// Each entry ties a uniform name to a state field, so a rename in the shader must be repeated
// here. This table and the lit one have no matrix entry, while the 3D, flow and distance tables
// send mvp_matrix themselves.
constexpr UniformRow kPipelineLineUniforms[] = {
    Computed(kVertexStage, "m_g_widthParam", UniformForm::kVector4, &LineWidth),
    Vec4<&LineEffectMaterial::color>(kPixelStage, "m_g_orvo_common_color"),
    Scalar<&LineEffectMaterial::hdr_exponent>(kPixelStage, "m_g_hdrExponent"),
};
constexpr UniformRow kLitLineUniforms[] = {
    Computed(kVertexStage, "m_g_widthParam", UniformForm::kVector4, &LineWidth),
    Vec4<&LineEffectMaterial::color>(kPixelStage, "m_g_color"),
};
constexpr UniformRow kLine3DUniforms[] = {
    Mat4<&LineEffectMaterial::mvp_matrix>(kVertexStage, "g_mvpMatrix"),
    Computed(kVertexStage, "g_widthParam", UniformForm::kVector4, &LineWidth),
    Vec4<&LineEffectMaterial::color>(kPixelStage, "g_orvo_common_color"),
    Scalar<&LineEffectMaterial::hdr_exponent>(kPixelStage, "g_hdrExponent"),
};
// The line's raw width is not listed because it reaches the shader only through FlowWidth, already
// scaled. The segment count is the block's progress, written by the refresh.
constexpr UniformRow kFlowLineUniforms[] = {
    Mat4<&FlowLineMaterial::mvp_matrix>(kVertexStage, "g_mvpMatrix"),
    Computed(kVertexStage, "g_widthParam", UniformForm::kVector4, &FlowWidth),
    Scalar<&FlowLineMaterial::move_speed>(kVertexStage, "g_moveSpeedV"),
    Scalar<&FlowLineMaterial::segment_count>(kVertexStage, "g_segmentNums"),
    Vec4<&FlowLineMaterial::tail_color>(kPixelStage, "g_tailColor"),
    Vec4<&FlowLineMaterial::head_color>(kPixelStage, "g_headColor"),
    Scalar<&FlowLineMaterial::texture_switch>(kPixelStage, "g_enableTex"),
};
constexpr UniformRow kDistanceLineUniforms[] = {
    Mat4<&DistanceLineMaterialParam::mvp_matrix>(kVertexStage, "g_mvpMatrix"),
    Computed(kVertexStage, "g_widthParam", UniformForm::kVector4, &DistanceWidth),
    Scalar<&DistanceLineMaterialParam::move_speed>(kVertexStage, "g_moveSpeedV"),
    Scalar<&DistanceLineMaterialParam::border_flag>(kVertexStage, "g_isBorder"),
    Vec4<&DistanceLineMaterialParam::color>(kPixelStage, "g_color"),
    Vec4<&DistanceLineMaterialParam::passed_color>(kPixelStage, "g_passedcolor"),
    Scalar<&DistanceLineMaterialParam::hdr_exponent>(kPixelStage, "g_hdrExponent"),
};

constexpr UniformRow kLowColorUniforms[] = {
    Vec4<&AreaColorMaterial::color>(kPixelStage, "m_g_color"),
    Scalar<&AreaColorMaterial::hdr_exponent>(kPixelStage, "m_g_hdrExponent"),
};
// Colour and bloom colour (the lit colour members, indoor roofs and lit
// indoor colours).
constexpr UniformRow kBloomColorUniforms[] = {
    Vec4<&AreaColorMaterial::color>(kPixelStage, "m_g_color"),
    Vec4<&AreaColorMaterial::bloom_color>(kPixelStage, "m_g_bloomColor"),
};
constexpr UniformRow kBlurColorUniforms[] = {
    Vec2<&AreaColorMaterial::tex_speed>(kVertexStage, "m_texspeed"),
    Vec4<&AreaColorMaterial::color>(kPixelStage, "m_g_color"),
    Vec4<&AreaColorMaterial::bloom_color>(kPixelStage, "m_g_bloomColor"),
    Vec4<&AreaColorMaterial::fading_param>(kPixelStage, "m_fadingParam"),
    Vec4<&AreaColorMaterial::offset>(kPixelStage, "m_g_offset"),
    Scalar<&AreaColorMaterial::discard_alpha>(kPixelStage, "m_g_discardAlpha"),
};
// Everything here except the colour is rewritten at each refresh. The colour changes only while a
// colour or alpha fade is active.
constexpr UniformRow kWaterRippleUniforms[] = {
    Scalar<&AreaColorMaterial::dist_to_uv_ratio>(kVertexStage, "m_g_distToUVRatio"),
    Vec2<&AreaColorMaterial::origin_base_uv>(kVertexStage, "m_g_originBaseUV"),
    Scalar<&AreaColorMaterial::rain_intensity>(kPixelStage, "m_g_rainIntensity"),
    Scalar<&AreaColorMaterial::rain_speed_ratio>(kPixelStage, "m_g_rainSpeedRatio"),
    Scalar<&AreaColorMaterial::wave_time>(kPixelStage, "m_g_waterwavetime"),
    Scalar<&AreaColorMaterial::ripple_normal>(kPixelStage, "m_g_rippleNormal"),
    Vec4<&AreaColorMaterial::color>(kPixelStage, "m_g_color"),
};
// Far-fade colours and switches are sent per table entry here, and the rows using these tables
// share kFarFadeVectors instead of kFarFade.
constexpr UniformRow kPolygonBatchUniforms[] = {
    Array<&ColorTableMaterial::colors>(kVertexStage, "m_colors"),
    Array<&ColorTableMaterial::far_fade_colors>(kVertexStage, "m_far_fade_colors"),
    Computed(kVertexStage, "m_far_fade_color_enables", UniformForm::kArray, &FarFadeEnables, kFarFadeEnableBytes),
    Scalar<&ColorTableMaterial::hdr_exponent>(kPixelStage, "m_g_hdrExponent"),
};
constexpr UniformRow kLitPolygonBatchUniforms[] = {
    Array<&ColorTableMaterial::colors>(kVertexStage, "m_colors"),
    Array<&ColorTableMaterial::bloom_colors>(kVertexStage, "m_bloomColors"),
    Array<&ColorTableMaterial::far_fade_colors>(kVertexStage, "m_far_fade_colors"),
    Computed(kVertexStage, "m_far_fade_color_enables", UniformForm::kArray, &FarFadeEnables, kFarFadeEnableBytes),
    Switch<&ColorTableMaterial::use_bloom>(kPixelStage, "m_g_useBloom"),
};

constexpr UniformRow kLowTextureUniforms[] = {
    Vec2<&TextureMaterial::tex_speed>(kVertexStage, "m_texspeed"),
    Vec2<&TextureMaterial::tex_scale>(kVertexStage, "m_texscale"),
    Vec4<&TextureMaterial::color>(kPixelStage, "m_g_color"),
    Scalar<&TextureMaterial::discard_alpha>(kPixelStage, "m_g_discardAlpha"),
};
// Unlike the low table, this one has no texture scale, so setting tex_scale has no effect through
// it.
constexpr UniformRow kLitTextureUniforms[] = {
    Vec2<&TextureMaterial::tex_speed>(kVertexStage, "m_texspeed"),
    Vec4<&TextureMaterial::color>(kPixelStage, "m_g_color"),
    Scalar<&TextureMaterial::discard_alpha>(kPixelStage, "m_g_discardAlpha"),
};
// No colour is listed, so a colour written to the state of a double-texture member is not sent by
// this table.
constexpr UniformRow kDoubleTextureUniforms[] = {
    Vec2<&TextureMaterial::bk_texture_scale>(kVertexStage, "m_g_bkTextureScale"),
    Scalar<&TextureMaterial::gradient_alpha>(kPixelStage, "m_g_gradientAlpha"),
    Switch<&TextureMaterial::use_extra_coord>(kPixelStage, "m_g_useExtraCoord"),
    Switch<&TextureMaterial::use_extra_mix_factor>(kPixelStage, "m_g_useExtraMixFactor"),
};

constexpr UniformRow kIndoorColorUniforms[] = {Vec4<&AreaColorMaterial::color>(kPixelStage, "m_g_color")};
constexpr UniformRow kIndexColorUniforms[] = {
    Array<&IndoorIndexColorMaterial::sub_key_colors>(kVertexStage, "m_g_subKeycolors"),
    Scalar<&IndoorIndexColorMaterial::top_face>(kVertexStage, "m_g_top_face"),
    Scalar<&IndoorIndexColorMaterial::alpha_ratio>(kPixelStage, "m_g_alphaRatio"),
};
// The index colour table without top_face, so that field has no effect for the member that uses
// this one.
constexpr UniformRow kLitNormalIndexColorUniforms[] = {
    Array<&IndoorIndexColorMaterial::sub_key_colors>(kVertexStage, "m_g_subKeycolors"),
    Scalar<&IndoorIndexColorMaterial::alpha_ratio>(kPixelStage, "m_g_alphaRatio"),
};

// Fills the table slots a row does not use.
constexpr UniformTable kNone = {};

// A member row: technique family, vertex streams, lit, far-fade rule, its
// uniforms, the block it shares with others (bound first) and its family's
// refresh switches.
constexpr MaterialRow MemberRow(const uint64_t* family, uint8_t streams, bool lit, bool far_fade, UniformTable uniforms,
                                UniformTable shared = kNone, uint32_t refresh = 0) {
  // The technique id is passed by address. The address of a namespace-scope variable is a constant
  // expression even when its value is not, which lets the rows be constexpr.
  return MaterialRow{EffectKind(family, streams, lit, far_fade), {uniforms, shared, kNone}, refresh};
}

// The members made here only.
constexpr MaterialRow kFlowLightLineRow =
    MemberRow(&tech::TECH_BROADLINE_3D_FLOW_LIGHT, 4, false, false, Uniforms(kFlowLineUniforms));
constexpr MaterialRow kDistanceColorLineRow =
    MemberRow(&tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR, 5, false, false, Uniforms(kDistanceLineUniforms));
constexpr MaterialRow kBlurColorRow =
    MemberRow(&tech::TECH_COLOR_LIGHT_BLUR, 2, true, true, Uniforms(kBlurColorUniforms), kFarFade);
constexpr MaterialRow kWaterRippleRow =
    MemberRow(&tech::TECH_COLOR_WATER_RIPPLE, 1, true, true, Uniforms(kWaterRippleUniforms), kFarFade);
constexpr MaterialRow kPolygonBatchRow =
    MemberRow(&tech::TECH_COLOR_POLYGON_BATCH, 1, false, true, Uniforms(kPolygonBatchUniforms), kFarFadeVectors);
constexpr MaterialRow kLitPolygonBatchRow = MemberRow(&tech::TECH_COLOR_LIGHT_POLYGON_BATCH, 1, true, true,
                                                      Uniforms(kLitPolygonBatchUniforms), kFarFadeVectors);
constexpr MaterialRow kIndoorIndexColorRow =
    MemberRow(&tech::TECH_COLOR_INDEX, 3, true, false, Uniforms(kIndexColorUniforms));

}  // namespace

// Lines.
constexpr MaterialRow kPipelineLineRow =
    MemberRow(&tech::TECH_BROADLINE_PIPELINE, 2, true, false, Uniforms(kPipelineLineUniforms));
constexpr MaterialRow kLitLineRow = MemberRow(&tech::TECH_BROADLINE_LIGHT, 2, true, false, Uniforms(kLitLineUniforms));
constexpr MaterialRow kLine3DRow = MemberRow(&tech::TECH_BROADLINE_3D, 3, false, false, Uniforms(kLine3DUniforms));
// Colours.
constexpr MaterialRow kLowColorRow =
    MemberRow(&tech::TECH_COLOR_LOW, 1, true, true, Uniforms(kLowColorUniforms), kFarFade);
constexpr MaterialRow kLitColorRow =
    MemberRow(&tech::TECH_COLOR_LIGHT, 1, true, true, Uniforms(kBloomColorUniforms), kFarFade);
constexpr MaterialRow kLitWaterRippleRow =
    MemberRow(&tech::TECH_COLOR_WATER_LIGHT_RIPPLE, 1, true, true, Uniforms(kWaterRippleUniforms), kFarFade);
// Textures.
constexpr MaterialRow kLowTextureRow =
    MemberRow(&tech::TECH_TEX_COMMON_LOW, 2, true, true, Uniforms(kLowTextureUniforms), kFarFade);
constexpr MaterialRow kLitTextureRow =
    MemberRow(&tech::TECH_TEX_COMMON_LIGHT, 2, true, true, Uniforms(kLitTextureUniforms), kFarFade);
constexpr MaterialRow kDoubleTextureRow =
    MemberRow(&tech::TECH_DOUBLE_TEX_COMMON_PIPELINE, 2, true, true, Uniforms(kDoubleTextureUniforms), kFarFade);
constexpr MaterialRow kLitDoubleTextureRow =
    MemberRow(&tech::TECH_DOUBLE_TEX_COMMON_LIGHT, 2, true, true, Uniforms(kDoubleTextureUniforms), kFarFade);
// Indoor colours.
constexpr MaterialRow kIndoorRoofRow =
    MemberRow(&tech::TECH_BUILD_ROOF_LIGHT, 1, true, false, Uniforms(kBloomColorUniforms), kNone, kRefreshCopiesValue);
constexpr MaterialRow kIndoorWallColorRow =
    MemberRow(&tech::TECH_BUILD_WALL_COLOR, 2, true, false, Uniforms(kIndoorColorUniforms));
constexpr MaterialRow kIndoorColorRow =
    MemberRow(&tech::TECH_BUILD_COLOR, 1, true, false, Uniforms(kIndoorColorUniforms), kNone, kRefreshCopiesValue);
// Same technique and uniforms as kIndoorColorRow. Only the raised switch differs, and it makes the
// refresh take the raised matrices from an indoor block.
constexpr MaterialRow kIndoorScaledColorRow =
    MemberRow(&tech::TECH_BUILD_COLOR, 1, true, false, Uniforms(kIndoorColorUniforms), kNone,
              kRefreshRaised | kRefreshCopiesValue);
constexpr MaterialRow kIndoorLitColorRow =
    MemberRow(&tech::TECH_COLOR_LIGHT, 1, true, true, Uniforms(kBloomColorUniforms), kFarFade,
              kRefreshRaised | kRefreshCopiesValue);
constexpr MaterialRow kIndoorLitNormalColorRow = MemberRow(&tech::TECH_COLOR_LIGHT_NORMAL, 2, true, false,
                                                           Uniforms(kBloomColorUniforms), kNone, kRefreshCopiesValue);
// No refresh switches here, so the state's matrix_selector decides between raised and plain
// matrices.
constexpr MaterialRow kIndoorLitIndexColorRow =
    MemberRow(&tech::TECH_COLOR_INDEX_LIGHT, 2, true, false, Uniforms(kIndexColorUniforms));
// The switch makes the refresh ignore matrix_selector, so this member uses the plain block
// matrices even when the selector is set.
constexpr MaterialRow kIndoorLitNormalIndexColorRow =
    MemberRow(&tech::TECH_COLOR_INDEX_LIGHT_NORMAL, 3, true, false, Uniforms(kLitNormalIndexColorUniforms), kNone,
              kRefreshAlwaysUnscaled);

// Identity and not zeros, because a refresh multiplies the block's matrices by this one and a zero
// matrix would collapse the geometry.
RendererTransition::RendererTransition() { SetIdentityMatrix(local_transform); }

// --- render states ----------------------------------------------------------------------

AreaColorMaterial::AreaColorMaterial() { SetIdentityMatrix(local_transform); }
IndoorIndexColorMaterial::IndoorIndexColorMaterial() { SetIdentityMatrix(local_transform); }

// --- the family base ------------------------------------------------------------------------

namespace {
vitrel::MaterialKind WithRecording(vitrel::MaterialKind kind, MaterialData* material) {
  // The kind is a copy, so the flag does not touch the constant row it came from. Only renderers
  // with material data get it.
  kind.recording_release = material != nullptr;
  return kind;
}
}  // namespace

EffectRenderer::EffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material)
    : vitrel::MaterialRendererBase(WithRecording(kind, material), material) {
  if (material != nullptr) material->in_use = 1;
}

EffectRenderer::EffectRenderer(const MaterialRow& row, MaterialData* material) : EffectRenderer(row.kind, material) {
  // Only the address is kept, so the row must outlive the renderer. The constant rows of this
  // namespace do, whereas a temporary row would leave a dangling pointer.
  row_ = &row;
}

EffectRenderer::~EffectRenderer() {}

bool EffectRenderer::IsReady(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  EffectParamBufferBase* buffer = buffer_.Get();
  // Without a buffer the item counts as ready and is drawn with the state the layout left in it.
  if (buffer == nullptr) return true;
  // The newest published block (nothing new keeps the read block; a frame
  // update list that acquired it earlier in the render pass leaves nothing
  // new here).
  buffer->Acquire();
  // Nothing has been published yet, so the layout's values are used here as well.
  if (buffer->ReadBlock() == nullptr) return true;
  // Refresh runs on each call, even when the block is the same as before. It must therefore give
  // the same result when repeated, and not build on its own earlier output.
  return Refresh(*buffer->ReadBlock());
}

void EffectRenderer::BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) {
  if (row_ != nullptr && param != nullptr) BindMaterialRow(pass, *param, *row_);
}

void EffectRenderer::SetTextures(vitrel::Texture* const* textures, uint32_t count) {
  SetPartZeroTextures(this, textures, count);
}

// --- line members -----------------------------------------------------------------------------

void LineEffectRenderer::ApplyLineFade(const veld::RenderEffectParamBlock& block, LineEffectMaterial* state) const {
  const float t = block.progress;
  // A product of two block scales, written with or without a fade: 2 and 1.5 give 3.
  state->width_param[1] = block.width_scale * block.second_scale;
  const int32_t fade = ActiveFade(transition.mode, transition.state_number, block);
  // Both kinds of fade move the width, and with neither it stays as it was. From 4 to 10 at
  // progress 0.5 it is 7. The line's red, green and blue are not mixed in any mode.
  if (fade != kTransitionNone) state->width_param[0] = Lerp(transition.width_source, transition.width_target, t);
  // The fade's own alpha stands in for the base alpha and is still multiplied by the block's
  // opacity: 0 to 1 at progress 0.5 with opacity 0.5 gives 0.25.
  if (fade == kTransitionAlpha) {
    state->color[3] = block.opacity * Lerp(transition.alpha_source, transition.alpha_target, t);
  } else {
    // Starts from the stored base alpha and not from the current one. With base 0.8 and opacity
    // 0.5 each refresh gives 0.4, where reusing the colour would fade it further each time.
    state->color[3] = state->base_alpha * block.opacity;
  }
}

bool LineEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  LineEffectMaterial* state = GetLineState();
  CopyBlockMatrices(state, block);
  ApplyLineFade(block, state);
  return true;
}

IndoorLineEffectRenderer::IndoorLineEffectRenderer(const MaterialRow& row, MaterialData* material)
    : LineEffectRenderer(row, material) {
  // Neutral until an effect sets it, since the refresh multiplies by it for an indoor block.
  SetIdentityMatrix(local_transform);
}

// Matrices A = (S x local) x M0 and B = A x (V x J); the plain ones for a
// block that is no indoor block.
bool IndoorLineEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  LineEffectMaterial* state = GetLineState();
  const IndoorParamBlock* indoor = AsIndoor(block);
  if (indoor == nullptr) {
    CopyBlockMatrices(state, block);
  } else {
    // The factors run from local space on the left to the projection on the right. Matrix products
    // do not commute, so swapping two of them changes the result.
    vitrel::Matrix4x4f scaled_local;
    vitrel::Matrix4x4f::Multiply(scaled_local, indoor->height_scale, ToMatrix(local_transform));
    vitrel::Matrix4x4f a;
    vitrel::Matrix4x4f::Multiply(a, scaled_local, indoor->unscaled_model);
    vitrel::Matrix4x4f view_projection;
    // View and projection are combined here because the block's finished mvp already contains its
    // own model matrix and could not take the scaled one.
    vitrel::Matrix4x4f::Multiply(view_projection, indoor->view, indoor->projection);
    vitrel::Matrix4x4f b;
    vitrel::Matrix4x4f::Multiply(b, a, view_projection);
    CopyMatrix(state->world_matrix, a);
    CopyMatrix(state->mvp_matrix, b);
  }
  // Shared by both branches, as it touches only width and alpha and does not depend on the
  // matrices chosen.
  ApplyLineFade(block, state);
  return true;
}

FlowLightLineRenderer::FlowLightLineRenderer() : StateRenderer(kFlowLightLineRow, nullptr) {}

bool FlowLightLineRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  FlowLineMaterial* state = GetFlowState();
  CopyBlockMatrices(state, block);
  // For this member the block's progress is a segment count, not a fade factor, so no transition
  // is read.
  state->segment_count = block.progress;
  state->width_factor = block.width_scale;
  const float n = static_cast<float>(block.counter);
  // Subtracts only when the scale is below the counter, so a positive counter cannot give zero or
  // less. Counter 10 with scale 4 gives 6, while scales 10 and 12 both leave 10.
  state->v_scale = block.second_scale < n ? n - block.second_scale : n;
  return true;
}

DistanceColorLineRenderer::DistanceColorLineRenderer() : StateRenderer(kDistanceColorLineRow, nullptr) {}

bool DistanceColorLineRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  DistanceLineMaterialParam* state = GetDistanceState();
  CopyBlockMatrices(state, block);
  // Kept apart from the width, which DistanceWidth multiplies by it when the uniform is bound.
  state->factor = block.width_scale;
  return true;
}

// --- colour members ---------------------------------------------------------------------------

bool ColorEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  AreaColorMaterial* state = GetAreaState();
  SetColorFrame(state, transition, block);
  const float t = block.progress;
  const int32_t fade = ActiveFade(transition.mode, transition.state_number, block);
  if (fade == kTransitionColor) {
    // Replaces all four channels, so the fill colour set by the layout does not show while a
    // colour fade is on.
    MixColor(state->color, transition.from_color, transition.to_color, t);
  } else if (fade == kTransitionAlpha) {
    // Only the alpha moves here. With no fade at all, the whole colour is left as it is.
    state->color[3] = Lerp(transition.alpha_source, transition.alpha_target, t);
  }
  return true;
}

BlurColorRenderer::BlurColorRenderer(MaterialData* material) : ColorEffectRenderer(kBlurColorRow, material) {}

// The caller's array must hold five values. The first four fill fading_param and the fifth goes to
// offset[0], so 1, 2, 3, 4, 5 gives (1, 2, 3, 4) and 5. The rest of offset is not touched.
void BlurColorRenderer::SetBlur(const float values[5]) {
  AreaColorMaterial* state = GetAreaState();
  memcpy(state->fading_param, values, 4 * sizeof(float));
  state->offset[0] = values[4];
}

WaterRippleRenderer::WaterRippleRenderer() : WaterRippleRenderer(kWaterRippleRow, nullptr) {}
// Lets another ripple member bring its own row and still use this refresh.
WaterRippleRenderer::WaterRippleRenderer(const MaterialRow& row, MaterialData* material)
    : ColorEffectRenderer(row, material) {}

bool WaterRippleRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  // The base refresh supplies the matrices, the far fade and the colour. The lines below add only
  // the ripple fields.
  ColorEffectRenderer::Refresh(block);
  AreaColorMaterial* state = GetAreaState();
  state->rain_intensity = transition.ripple[0];
  state->rain_speed_ratio = transition.ripple[1];
  // The ratio follows the block's width scale: 0.5 with a scale of 4 gives 2. The product goes to
  // the state, so the stored value stays unscaled for the next refresh.
  state->dist_to_uv_ratio = transition.ripple[2] * block.width_scale;
  state->ripple_normal = transition.ripple[3];
  // Wrapped while still an integer, so the float stays small and exact however far the counter
  // runs. A counter equal to the modulus gives 0.
  state->wave_time = static_cast<float>(block.counter % kWaterWaveTimeModulus);
  state->origin_base_uv[0] = transition.ripple_offset[0];
  state->origin_base_uv[1] = transition.ripple_offset[1];
  return true;
}

// --- polygon batches -------------------------------------------------------------------------

namespace {
constexpr uint32_t kPolygonBatchFlagWord = 2;
}  // namespace

PolygonBatchRenderer::PolygonBatchRenderer() : PolygonBatchRenderer(kPolygonBatchRow) {}
PolygonBatchRenderer::PolygonBatchRenderer(const MaterialRow& row) : StateRenderer(row, nullptr) {
  // FinishRenderItem changes only bits 0x20 and 0x100 of this word, so the value set here survives
  // it.
  SetFlagWord(kPolygonBatchFlagWord);
}

bool PolygonBatchRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  ColorTableMaterial* state = GetTableState();
  SetColorFrame(state, transition, block);
  const float t = block.progress;
  const int32_t fade = ActiveFade(transition.mode, transition.state_number, block);
  if (fade == kTransitionColor) {
    // The shortest of the two lists and the table sets the limit, which keeps the loop inside all
    // three. With 5 start colours and 3 end colours only the first 3 entries are mixed, and the
    // rest keep their colour.
    const size_t n =
        std::min({transition.from_colors.size(), transition.to_colors.size(), static_cast<size_t>(kColorTableSize)});
    for (size_t i = 0; i < n; ++i) {
      MixColor(state->colors[i], transition.from_colors[i].data(), transition.to_colors[i].data(), t);
    }
  } else if (fade == kTransitionAlpha) {
    const size_t n = std::min(transition.alpha_pairs.size(), static_cast<size_t>(kColorTableSize));
    for (size_t i = 0; i < n; ++i) {
      // The pairs are stored end value first, so `second` is where the fade starts. The pair (1.0,
      // 0.2) at progress 0.25 gives 0.4.
      state->colors[i][3] = Lerp(transition.alpha_pairs[i].second, transition.alpha_pairs[i].first, t);
    }
  }
  return true;
}

// Shares the refresh of the unlit member and differs here only in its row, which adds the bloom
// colours and their switch.
LitPolygonBatchRenderer::LitPolygonBatchRenderer() : PolygonBatchRenderer(kLitPolygonBatchRow) {}

// --- texture members ---------------------------------------------------------------------------

bool TextureEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  TextureMaterial* state = GetTextureState();
  // No local transform and no fade apply to textures, so the block's matrices go in unchanged and
  // the colour stays as the layout set it.
  CopyBlockMatrices(state, block);
  CopyFarFade(state, block);
  return true;
}

// --- indoor members ------------------------------------------------------------------------------

bool IndoorEffectRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  AreaColorMaterial* state = GetAreaState();
  const IndoorParamBlock* indoor =
      SetIndoorMatrices(state, state->local_transform, block, (RefreshSwitches() & kRefreshRaised) != 0);
  // Worked out from base_alpha for the same reason as the line alpha: repeated refreshes must not
  // darken the item step by step.
  state->color[3] = state->base_alpha * block.opacity;
  // value2 exists only in an indoor block. For any other block the state keeps its earlier value.
  if ((RefreshSwitches() & kRefreshCopiesValue) != 0 && indoor != nullptr) state->effect_value = indoor->value2;
  return true;
}

IndoorIndexColorRenderer::IndoorIndexColorRenderer(MaterialData* material)
    : IndoorIndexColorRenderer(kIndoorIndexColorRow, material) {}
IndoorIndexColorRenderer::IndoorIndexColorRenderer(const MaterialRow& row, MaterialData* material)
    : StateRenderer(row, material) {}

bool IndoorIndexColorRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  IndoorIndexColorMaterial* state = GetIndexState();
  // The row's switch overrules the state: with it set, a non-zero selector is ignored. Even when
  // this is true, a block that is not an indoor one still gets the plain matrices.
  const bool raised = (RefreshSwitches() & kRefreshAlwaysUnscaled) == 0 && state->matrix_selector != 0;
  // Only matrices change in this refresh. The key colours and the alpha ratio stay as they were
  // set.
  SetIndoorMatrices(state, state->local_transform, block, raised);
  return true;
}

}  // namespace maco
