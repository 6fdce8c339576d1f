/*
 * Checks what the effect base stores and what it passes on to a renderer. The first test covers
 * the plain pointers and the counted material reference. The other two apply a render style
 * without and with a light style, and read the result back from the renderer's flag word, render
 * state and pipeline state. Reference counts are compared with kRefCountBias, which is the count
 * of an object with a single owner.
 */
#include "map_base/core/effect/render_effect_base.h"

#include <gtest/gtest.h>

#include "map_base/core/style/light_shadow_style.h"
#include "render/scene/material_param.h"
#include "render/scene/renderer.h"

namespace maco {
namespace {

// Concrete effect for the tests; its Layout ignores the parameter and counts the call.
class CountingEffect : public RenderEffectBase {
 public:
  void Layout(vitrel::LayoutParameter* /*parameter*/) override { ++layouts; }
  int layouts = 0;
};

// The renderer is reference counted, so the unique_ptr gives its reference back through Release
// instead of deleting the object.
struct RendererDeleter {
  void operator()(vitrel::Renderer* r) const { r->Release(); }
};
using RendererPtr = std::unique_ptr<vitrel::Renderer, RendererDeleter>;

TEST(RenderEffectBaseTest, ConstructionAndRenderData) {
  auto effect = vitrel::MakeSmart<CountingEffect>();
  EXPECT_EQ(effect->GetId(), -1);
  EXPECT_EQ(effect->GetRenderData(), nullptr);
  EXPECT_EQ(effect->GetMaterial(), nullptr);
  // A made-up address: the effect may store and return it but must not read through it.
  auto* data = reinterpret_cast<EffectRenderData*>(0x1000);
  effect->SetStyle(data);
  EXPECT_EQ(effect->GetRenderData(), data);
  effect->SetRenderData(nullptr);
  EXPECT_EQ(effect->GetRenderData(), nullptr);
  // The material reference is released with the effect.
  auto material = vitrel::MakeSmart<vitrel::RefCounted>();
  effect->SetMaterial(material.Get());
  // One count belongs to the local pointer, and the one above it to the effect.
  EXPECT_EQ(material->GetRefCount(), vitrel::kRefCountBias + 1);
  effect = nullptr;
  EXPECT_EQ(material->GetRefCount(), vitrel::kRefCountBias);
}

TEST(RenderEffectBaseTest, StyleWithoutLightStyleOnlyOrsTheFlags) {
  auto effect = vitrel::MakeSmart<CountingEffect>();
  RendererPtr renderer(new vitrel::Renderer());
  renderer->SetFlagWord(0x1);
  auto style = vitrel::MakeSmart<RenderStyle>();
  // 0x30F without its low four bits is 0x300; joined with the renderer's own 0x1 that makes 0x301.
  style->SetFlags(0x30Fu);
  EXPECT_EQ(effect->ApplyStyle(renderer.get(), style.Get()), nullptr);
  // The style's low four bits stay out.
  EXPECT_EQ(renderer->GetFlagWord(), 0x301u);
  // With no light style to apply, the lighting state reads mask -1 and value 1.0.
  EXPECT_EQ(renderer->PipelineState().light_mask, -1);
  EXPECT_FLOAT_EQ(renderer->PipelineState().light_value, 1.0f);
  EXPECT_EQ(effect->ApplyLightStyle(nullptr, style.Get()), nullptr);
  EXPECT_EQ(effect->ApplyLightStyle(renderer.get(), nullptr), nullptr);
}

TEST(RenderEffectBaseTest, LightStyleValuesReachTheRenderer) {
  auto effect = vitrel::MakeSmart<CountingEffect>();
  RendererPtr renderer(new vitrel::Renderer());
  auto light = vitrel::MakeSmart<LightShadowStyle>();
  // Each value differs from the others, so a value that lands in the wrong renderer field fails
  // its check.
  light->SetMetallic(0.3f);
  light->SetRoughness(0.6f);
  light->SetReflectionIntensity(0.25f);
  light->SetReflectionHeight(40.0f);
  light->SetSecondFactor(0.5f);
  light->SetLightLayerMask(0x5);
  light->SetShadowReceive(true);
  auto style = vitrel::MakeSmart<RenderStyle>();
  style->SetLightStyle(light.Get());
  style->SetFlags(light->GetFlags());
  EXPECT_EQ(effect->ApplyLightStyle(renderer.get(), style.Get()), light.Get());
  EXPECT_EQ(renderer->GetFlagWord() & 0x200u, 0x200u);
  const MaterialParam* state = renderer->GetOrCreateRenderState();
  ASSERT_NE(state, nullptr);
  EXPECT_FLOAT_EQ(state->light_material[0], 0.3f);
  EXPECT_FLOAT_EQ(state->light_material[1], 0.6f);
  EXPECT_FLOAT_EQ(state->light_material[2], 0.0f);
  const vitrel::RendererPipelineState& lighting = renderer->PipelineState();
  // The layer mask 0x5 arrives with the top bit set as well, hence the unsigned comparison.
  EXPECT_EQ(static_cast<uint32_t>(lighting.light_mask), 0x80000005u);
  EXPECT_FLOAT_EQ(lighting.reflection_strength, 0.25f);
  EXPECT_FLOAT_EQ(lighting.reflection_height, 40.0f);
  EXPECT_FLOAT_EQ(lighting.light_value, 0.5f);
  // The render style keeps its own reference to the light style.
  style->SetLightStyle(nullptr);
  // Back to the single local owner, so neither the effect nor the renderer kept a reference
  // either.
  EXPECT_EQ(light->GetRefCount(), vitrel::kRefCountBias);
}

}  // namespace
}  // namespace maco
