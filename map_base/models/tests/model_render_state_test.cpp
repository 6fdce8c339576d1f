/*
 * Checks the values that steer a model's reflection pass: the state description switched by
 * BeginReflectionState and EndReflectionState, the mirrored matrix, the presets handed to the
 * renderer and the choice of light style. The tests work on plain descriptions and fakes, and read
 * results back from the description, the renderer's state or the calls a fake recorded. Order
 * matters within a test, since later checks build on what earlier calls left in the same object.
 * The last test takes a separate path, in which a style state resolves a texture name through a
 * component registered in the framework's service table.
 */
#include "map_base/models/model_render_state.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_style_state.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/scene/renderer.h"

namespace maco {
namespace {

// Gives the same style for any id and level, so a null from a pick rule means that the rule itself
// refused. The recorded pairs show what the rule asked for.
class RenderStateStyleSource : public ModelLightStyleSource {
 public:
  LightShadowStyle* GetPickResult(int32_t id, int32_t level) override {
    calls.emplace_back(id, level);
    return style;
  }
  // A plain pointer: the test's own smart pointer keeps the style alive while the source is in
  // use.
  LightShadowStyle* style = nullptr;
  std::vector<std::pair<int32_t, int32_t>> calls;
};

TEST(ModelRenderStateTest, DefaultsAndTheReflectionStateRoundTrip) {
  ModelRenderStateDesc desc;
  EXPECT_EQ(desc.blend.color_src, 1u);
  EXPECT_EQ(desc.depth_stencil.depth_compare, 1u);
  EXPECT_EQ(desc.depth_stencil.front.compare, 7u);
  EXPECT_FLOAT_EQ(desc.intensity_factor, 1.0f);
  EXPECT_EQ(desc.use_custom_states, 0);

  // Switched on before the pass, so the zeros expected after EndReflectionState come from the two
  // calls, whatever the defaults are.
  desc.depth_stencil.front.enable = 1;
  desc.blend.enable = 1;
  BeginReflectionState(&desc);
  EXPECT_EQ(desc.reflection_active, 1);
  EXPECT_EQ(desc.use_custom_states, 1);
  EXPECT_EQ(desc.blend.color_src, 4u);
  EXPECT_EQ(desc.blend.alpha_dst, 5u);
  EXPECT_EQ(desc.depth_stencil.depth_test, 1u);
  EXPECT_EQ(desc.depth_stencil.depth_compare, 2u);

  EndReflectionState(&desc);
  EXPECT_EQ(desc.reflection_active, 0);
  EXPECT_EQ(desc.use_custom_states, 0);
  EXPECT_EQ(desc.blend.enable, 0u);
  EXPECT_EQ(desc.depth_stencil.depth_test, 0u);
  EXPECT_EQ(desc.depth_stencil.front.enable, 0);
  // Kept in the description, applied only while custom states are on.
  EXPECT_EQ(desc.blend.color_src, 4u);
  EXPECT_EQ(desc.depth_stencil.depth_write, 1u);
}

TEST(ModelRenderStateTest, ReflectionMirrorsHeightsAboutTheModelsHeight) {
  ModelRenderStateDesc desc;
  vitrel::SmartPtr<LightShadowStyle> style = vitrel::MakeSmart<LightShadowStyle>();
  style->SetReflectionIntensity(0.5f);
  style->SetReflectionHeight(7.0f);
  // The translation sits in elements 12 to 14, so the model's height is world[14] = 10. `placed`
  // holds the same placement and is the matrix that gets mirrored.
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 10, 1};
  vitrel::Matrix4x4f placed = vitrel::Matrix4x4f::Translation(3, 4, 10);
  ReflectionValues values;
  values.factor = 0.8f;

  // Not in the reflection pass: nothing changes.
  EXPECT_FALSE(ComputeReflection(desc, style.Get(), world, &placed, &values));
  EXPECT_FLOAT_EQ(values.factor, 0.8f);

  BeginReflectionState(&desc);
  // A null style is refused even during the pass. The 0.4 below also shows that this call left the
  // factor at 0.8.
  EXPECT_FALSE(ComputeReflection(desc, nullptr, world, &placed, &values));
  ASSERT_TRUE(ComputeReflection(desc, style.Get(), world, &placed, &values));
  // 0.8 scaled by the style's intensity of 0.5.
  EXPECT_FLOAT_EQ(values.factor, 0.4f);
  // The pair carries the model's height first, then the style's reflection height.
  EXPECT_FLOAT_EQ(values.pair[0], 10.0f);
  EXPECT_FLOAT_EQ(values.pair[1], 7.0f);
  // A point 2 above the model's origin (z 12) lands 2 below it (z 8).
  vitrel::Vector4f out;
  vitrel::Matrix4x4f::MultiplyVector4f(out, placed, vitrel::Vector4f{1.0f, 1.0f, 2.0f, 1.0f});
  // x and y are only translated: 1 + 3 and 1 + 4.
  EXPECT_NEAR(out.x, 4.0f, 1e-5f);
  EXPECT_NEAR(out.y, 5.0f, 1e-5f);
  // The mirror plane is the model's height, not the style's 7: 2 * 10 - 12 = 8, where a plane at 7
  // would give 2.
  EXPECT_NEAR(out.z, 8.0f, 1e-5f);
}

TEST(ModelRenderStateTest, CustomStatesReachTheRendererOnlyWhileSet) {
  ModelRenderStateDesc desc;
  vitrel::SmartPtr<vitrel::Renderer> renderer = vitrel::MakeSmart<vitrel::Renderer>();
  // With custom states off the call returns 0 and the renderer keeps having no rasterizer preset.
  EXPECT_EQ(ApplyReflectionStates(desc, renderer.Get()), 0u);
  EXPECT_EQ(renderer->GetStateDescr().GetRasterizerPreset(), vitrel::RenderStateDescr::kNoRasterizerPreset);

  BeginReflectionState(&desc);
  desc.blend.enable = 1;
  EXPECT_EQ(ApplyReflectionStates(desc, renderer.Get()), 0xBu);
  const vitrel::RenderStateDescr& state = renderer->GetStateDescr();
  EXPECT_EQ(state.GetRasterizerPreset(), 1);
  EXPECT_EQ(state.GetDepthStencilPreset(), 18);
  EXPECT_EQ(state.GetBlendPreset(), 13);
  EXPECT_EQ(state.GetBlendDesc().enable, 1u);
  EXPECT_EQ(state.GetBlendDesc().color_dst, 5u);
  // The default is 1, so a 2 here shows that the description's own values reach the renderer along
  // with the preset numbers.
  EXPECT_EQ(state.GetDepthStencilDesc().depth_compare, 2u);
}

TEST(ModelRenderStateTest, PickRulesDecideWhichModelsHoldALightStyle) {
  vitrel::SmartPtr<LightShadowStyle> style = vitrel::MakeSmart<LightShadowStyle>();
  style->SetFlags(1, kLightStyleReflectionBit);
  RenderStateStyleSource source;
  source.style = style.Get();

  PickStyleInputs in;
  in.has_record = true;
  in.record_id = 42;
  // The two levels differ so that the recorded call tells which one a rule reads. Rule A cuts 16.7
  // down to 16, where rounding would give 17; rule B passes the 15 on.
  in.view_float = 16.7f;
  in.zoom_level = 15;

  // Rule A: effects switched off (state 25 = 1) never hold a style, so no
  // reflection is drawn.
  in.render_effect = kRenderEffectsOff;
  EXPECT_EQ(PickStyleRuleA(in, &source), nullptr);
  // A null style counts as needing no reflection, so a pick's result can be passed straight in.
  EXPECT_FALSE(StyleNeedsReflection(PickStyleRuleA(in, &source)));
  in.render_effect = 0;
  EXPECT_EQ(PickStyleRuleA(in, &source), style.Get());
  // back() on an empty vector is undefined, so the test stops here if the source was not asked.
  ASSERT_FALSE(source.calls.empty());
  EXPECT_EQ(source.calls.back(), std::make_pair(42, 16));
  EXPECT_TRUE(StyleNeedsReflection(style.Get()));
  in.has_record = false;
  // The source still has a style to give; the missing record alone makes the rule refuse.
  EXPECT_EQ(PickStyleRuleA(in, &source), nullptr);

  // Rule B: only under the lit effects, at integer state 39.
  in.has_record = true;
  in.render_effect = 0;
  // Effect value 0 is enough for rule A but not for rule B.
  EXPECT_EQ(PickStyleRuleB(in, &source), nullptr);
  in.render_effect = kRenderEffectLitBit;
  EXPECT_EQ(PickStyleRuleB(in, &source), style.Get());
  EXPECT_EQ(source.calls.back(), std::make_pair(42, 15));

  // A style without the reflection bit gives light values but no pass.
  style->SetFlags(1, 0);
  EXPECT_FALSE(StyleNeedsReflection(style.Get()));
  for (int32_t view : {0, 2, 7, 8}) EXPECT_FALSE(ViewValueAllowsReflection(view)) << view;
  for (int32_t view : {1, 3, 9}) EXPECT_TRUE(ViewValueAllowsReflection(view)) << view;
}

}  // namespace
}  // namespace maco

namespace maco {
namespace {

// The view's image resources: textures by name.
class NamedImages : public TextureManagerComponent {
 public:
  // The kind is logged before the lookup, so `kinds` holds misses as well as hits. An unknown name
  // gives null, which the style state answers with the default texture.
  vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const TextureRequest& request) override {
    kinds.push_back(kind);
    auto it = images.find(request.name);
    return it != images.end() ? it->second : nullptr;
  }
  bool HasSourceData(const vitrel::RefCounted*) override { return true; }
  std::map<std::string, vitrel::SmartPtr<vitrel::RefCounted>> images;
  std::vector<int32_t> kinds;
};

TEST(ModelStyleStateTest, TheStyleTextureIsTheViewsImageOfItsNameElseTheDefault) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto images = vitrel::MakeSmart<NamedImages>();
  auto brick = vitrel::MakeSmart<vitrel::RefCounted>();
  auto fallback = vitrel::MakeSmart<vitrel::RefCounted>();
  images->images["brick"] = brick;
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(kTextureManagerComponentKey, images.Get()));

  ModelStyleState style;
  RenderStyleUpdateContext context;
  context.framework = &framework;
  context.default_texture = fallback.Get();
  context.texture_name = "brick";
  style.Update(context);
  EXPECT_EQ(style.texture.Get(), brick.Get());
  // Comparing the whole list also proves that one update made exactly one request.
  EXPECT_EQ(images->kinds, std::vector<int32_t>{kModelStyleTextureKind});
  // A name the view has no image for, no name, or no view: the default.
  for (const char* name : {"marble", "marble", ""}) {
    // The style still holds the brick texture on the first pass, so this shows that a miss
    // replaces the old texture. The repeated name shows that a second miss in a row gives the
    // default too.
    context.texture_name = name;
    style.Update(context);
    EXPECT_EQ(style.texture.Get(), fallback.Get()) << name;
  }
  // The name has an image again, so only the null framework can account for the default.
  context.framework = nullptr;
  context.texture_name = "brick";
  style.Update(context);
  EXPECT_EQ(style.texture.Get(), fallback.Get());
  // With no default either, the texture becomes null; the earlier fallback is not kept.
  context.default_texture = nullptr;
  style.Update(context);
  EXPECT_EQ(style.texture.Get(), nullptr);
  // `images` is declared after the framework and so is released before it; removing the key first
  // leaves no entry for it in the table.
  vitrel::ServiceTable(&framework).Remove(kTextureManagerComponentKey);
  framework.Uninit();
}

}  // namespace
}  // namespace maco
