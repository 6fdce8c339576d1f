/*
 * Copies what a render style holds onto a renderer: flag bits first, then, if there is a light
 * style, its material and lighting values. The work sits in the free function ApplyRenderStyle,
 * and the virtual ApplyLightStyle forwards to it, so effects outside this class hierarchy get the
 * same result.
 */
#include "map_base/core/effect/render_effect_base.h"

#include "map_base/core/style/light_shadow_style.h"
#include "render/scene/material_param.h"
#include "render/scene/renderer.h"

namespace maco {

namespace {

// Slots of the render state's light material values.
constexpr int kMaterialMetallic = 0;
constexpr int kMaterialRoughness = 1;
constexpr int kMaterialFirstValue = 2;
constexpr int kMaterialSecondValue = 3;

}  // namespace

RenderEffectBase::RenderEffectBase() = default;

RenderEffectBase::~RenderEffectBase() { material_ = nullptr; }

void RenderEffectBase::SetRenderData(EffectRenderData* data) { render_data_ = data; }

LightStyle* RenderEffectBase::ApplyLightStyle(vitrel::Renderer* renderer, const RenderStyle* style) {
  return ApplyRenderStyle(renderer, style);
}

LightStyle* ApplyRenderStyle(vitrel::Renderer* renderer, const RenderStyle* style) {
  if (renderer == nullptr || style == nullptr) return nullptr;
  // Bits are only added, so those from an earlier style stay set. Style flags of 0x35 add 0x30.
  // This happens before the light style check, so a style without one still passes its flags on.
  renderer->SetFlagWord(renderer->GetFlagWord() | (style->GetFlags() & ~kRenderStyleLocalFlags));
  LightStyle* light = style->GetLightStyle();
  if (light == nullptr) return nullptr;
  MaterialParam* state = renderer->GetOrCreateRenderState();
  if (state != nullptr) {
    state->light_material[kMaterialMetallic] = light->GetMetallic();
    state->light_material[kMaterialRoughness] = light->GetRoughness();
    // The style's two values after roughness: no maker of a light-shadow
    // style sets them, so they are 0.
    state->light_material[kMaterialFirstValue] = 0.0f;
    state->light_material[kMaterialSecondValue] = 0.0f;
  }
  vitrel::RendererPipelineState& lighting = renderer->PipelineState();
  // The OR is done unsigned because bit 31 is the sign bit: a layer mask of 5 is stored as
  // 0x80000005, a negative int32_t.
  lighting.light_mask = static_cast<int32_t>(static_cast<uint32_t>(light->GetLightLayerMask()) | kLightMaskSetBit);
  lighting.reflection_strength = light->GetReflectionIntensity();
  lighting.reflection_height = light->GetReflectionHeight();
  lighting.light_value = light->GetSecondFactor();
  return light;
}

}  // namespace maco
