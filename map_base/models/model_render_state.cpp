/*
 * Builds the state, matrix and values that draw a model mirrored about the horizontal plane at its
 * own height, and chooses a picked model's light style. BeginReflectionState and
 * EndReflectionState bracket the pass by editing a description the caller owns. In between,
 * ComputeReflection and ApplyReflectionStates read its flags, and each does nothing once its flag
 * is clear.
 */
#include "map_base/models/model_render_state.h"

#include "map_base/core/style/light_shadow_style.h"
#include "map_base/models/model_effect_constants.h"
#include "render/scene/renderer.h"

namespace maco {

namespace {
// Element of a column-major 4x4 matrix that holds the z translation.
constexpr int kMatrixTranslationZ = 14;
}  // namespace

void BeginReflectionState(ModelRenderStateDesc* desc) {
  if (desc == nullptr) return;
  desc->reflection_active = 1;
  desc->use_custom_states = 1;
  desc->blend.color_op = 0;
  desc->blend.color_src = kReflectionBlendSrc;
  desc->blend.color_dst = kReflectionBlendDst;
  desc->blend.alpha_op = 0;
  desc->blend.alpha_src = kReflectionBlendSrc;
  desc->blend.alpha_dst = kReflectionBlendDst;
  desc->depth_stencil.depth_test = 1;
  desc->depth_stencil.depth_write = 1;
  desc->depth_stencil.depth_compare = kReflectionDepthCompare;
}

void EndReflectionState(ModelRenderStateDesc* desc) {
  if (desc == nullptr) return;
  desc->reflection_active = 0;
  desc->use_custom_states = 0;
  desc->blend.enable = 0;
  desc->depth_stencil.depth_test = 0;
  desc->depth_stencil.front.enable = 0;
  desc->depth_stencil.back.enable = 0;
}

vitrel::Matrix4x4f ReflectionMatrix(float h) {
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[10] = -1.0f;
  // With h = 5 a point at z = 7 lands at -7 + 10 = 3, as far below the plane as it was above; a
  // point at z = h stays put.
  m.m[kMatrixTranslationZ] = 2.0f * h;
  return m;
}

bool ComputeReflection(const ModelRenderStateDesc& desc, const LightShadowStyle* style, const float world[16],
                       vitrel::Matrix4x4f* model, ReflectionValues* values) {
  // On false neither the model matrix nor the values have been touched.
  if (desc.reflection_active == 0 || style == nullptr || world == nullptr || model == nullptr || values == nullptr) {
    return false;
  }
  // Scales the caller's value in place, so a reused ReflectionValues compounds: from 1 with
  // intensity 0.5, a second call leaves 0.25.
  values->factor *= style->GetReflectionIntensity();
  const float h = world[kMatrixTranslationZ];
  values->pair[0] = h;
  values->pair[1] = style->GetReflectionHeight();
  // Heights of the model are reflected after the model matrix places them.
  vitrel::Matrix4x4f::Multiply(*model, *model, ReflectionMatrix(h));
  return true;
}

uint32_t ApplyReflectionStates(const ModelRenderStateDesc& desc, vitrel::Renderer* renderer) {
  if (renderer == nullptr || desc.use_custom_states == 0) return 0;
  vitrel::RenderStateDescr& state = renderer->GetStateDescr();
  state.SetRasterizerPreset(kReflectionRasterizerPreset);
  state.SetDepthStencilDesc(desc.depth_stencil);
  state.SetDepthStencilPreset(vitrel::RenderStateDescr::kNoDepthStencilPreset);
  state.SetBlendDesc(desc.blend);
  state.SetBlendPreset(vitrel::RenderStateDescr::kNoBlendPreset);
  // Bits 0, 1 and 3 give 11; bit 2 stays clear.
  return kReflectionSetRasterizer | kReflectionSetDepthStencil | kReflectionSetBlend;
}

bool StyleNeedsReflection(const LightShadowStyle* style) {
  return style != nullptr && (style->GetFlags() & kLightStyleReflectionBit) != 0;
}

bool ViewValueAllowsReflection(int32_t view_value) {
  // Excludes rather than lists: a value not named here, such as 1 or 3, allows the reflection.
  return !(view_value == 0 || view_value == 2 || view_value == 7 || view_value == 8);
}

LightShadowStyle* PickStyleRuleA(const PickStyleInputs& inputs, ModelLightStyleSource* source) {
  if (inputs.render_effect == kRenderEffectsOff) return nullptr;
  if (!inputs.has_record || source == nullptr) return nullptr;
  // A view float of 16.9 asks for level 16; it must fit int32_t, as converting a value outside
  // that range is undefined.
  return source->GetPickResult(inputs.record_id, static_cast<int32_t>(inputs.view_float));
}

LightShadowStyle* PickStyleRuleB(const PickStyleInputs& inputs, ModelLightStyleSource* source) {
  // Tests a bit where rule A rejects one exact value, so a render_effect of 0 gets past rule A's
  // check but ends here.
  if ((inputs.render_effect & kRenderEffectLitBit) == 0) return nullptr;
  if (!inputs.has_record || source == nullptr) return nullptr;
  return source->GetPickResult(inputs.record_id, inputs.zoom_level);
}

}  // namespace maco
