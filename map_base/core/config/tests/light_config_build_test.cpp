// The light configuration of a map configuration document built into a
// view: the render settings of its main pipeline, its state machine, its
// core user parameters and the light-shadow styles of its layers.
#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <string>

#include "map_base/core/config/default_map_config.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/core/style/light_style_controler.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace maco {
namespace {

// A plugin whose scenes and layers are the bare map-core ones (the new
// objects carry their one creation reference).
class LayerPlugin : public MapCorePlugin {
 public:
  MapCoreScene* CreateScene(const char*) override { return new MapCoreScene(); }
  MapCoreLayerBase* CreateLayer(const char*, const char*, const char* id, MapCoreScene*) override {
    auto* layer = new MapCoreLayer(GetFramework());
    layer->SetId(atoi(id));
    return layer;
  }
};

class LightConfigBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.GetStateMachine()->SetupEntries();
    ASSERT_TRUE(framework_.Init());
    pipeline_ = std::make_unique<vitrel::RenderPipeline>(&framework_, false);
    framework_.GetRenderView()->SetMainPipeline(pipeline_.get());
    core_ = std::make_unique<CoreUserParameter>(&framework_);
    ASSERT_TRUE(core_->InstallCullServices());
    core_->GetRenderEffects().SetLightStyleControler(&controler_);
  }
  void TearDown() override {
    controler_.Clear();
    core_.reset();
    framework_.GetRenderView()->SetMainPipeline(nullptr);
    pipeline_.reset();
    framework_.Uninit();
  }

  void Build(const std::string& document) {
    MapConfigBuilder builder(&framework_, false, &registry_);
    registry_.Register(builder.GetFramework(), "fake", plugin_.Get());
    MapConfigParser::Parse(&builder, document);
  }
  // The default document with its light configuration switched on and its
  // scenes made by the layer plugin.
  static std::string DefaultDocumentWithLights() {
    std::string text(GetDefaultMapConfigDocument(), GetDefaultMapConfigDocumentLength());
    const std::string off = "enable_light_config=\"false\"";
    size_t at = text.find(off);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, off.size(), "enable_light_config=\"true\"");
    for (size_t pos = text.find("<scene type=\""); pos != std::string::npos;
         pos = text.find("<scene type=\"", pos + 1)) {
      size_t begin = pos + 13;
      size_t end = text.find('"', begin);
      text.replace(begin, end - begin, "fake");
    }
    return text;
  }

  vitrel::PipelineContext* Context() { return pipeline_->GetContext(); }
  vitrel::StateMachine* States() { return framework_.GetStateMachine(); }

  vitrel::Framework framework_;
  std::unique_ptr<vitrel::RenderPipeline> pipeline_;
  std::unique_ptr<CoreUserParameter> core_;
  LightStyleControler controler_;
  MapCorePluginRegistry registry_;
  vitrel::SmartPtr<LayerPlugin> plugin_ = vitrel::MakeSmart<LayerPlugin>();
};

TEST_F(LightConfigBuildTest, DefaultDocumentWithLightsFillsTheRenderSettings) {
  Build(DefaultDocumentWithLights());
  vitrel::PipelineContext* context = Context();

  // Reflection: 2000 m and 300 m in world units, in the reflection stage's
  // settings and the light stages' copies.
  const vitrel::PipelineSettings& settings = context->Settings();
  ASSERT_NE(settings.reflection, nullptr);
  EXPECT_FLOAT_EQ(settings.reflection->distance, 13396.648f);
  EXPECT_FLOAT_EQ(settings.reflection->height_range, 2009.4972f);
  EXPECT_FLOAT_EQ(settings.reflection->strength, 0.0f);
  EXPECT_FLOAT_EQ(settings.light_stage.reflection_distance, 13396.648f);
  ASSERT_NE(settings.shadow, nullptr);
  EXPECT_EQ(settings.shadow->map_size, 2048);
  EXPECT_FLOAT_EQ(settings.shadow->light_distance, 3349.162f);
  EXPECT_FLOAT_EQ(settings.light_stage.fragment_light_distance, 3000.0f * 6.698324f);
  EXPECT_FLOAT_EQ(context->GetDefaultIbl()->GetValues().ambient_contribution, 0.0f);
  EXPECT_FLOAT_EQ(States()->GetFloat(76), 1.0f);
  EXPECT_TRUE(States()->GetBool(59));
  EXPECT_TRUE(States()->GetBool(61));
  EXPECT_FALSE(States()->GetBool(62));

  const vitrel::EnvParamBlockData& env = context->GetEnvironmentRegistry()->GetOwn()->GetValues();
  EXPECT_FLOAT_EQ(env.ambient_light_color[0], 180 * 0.00392f);
  EXPECT_FLOAT_EQ(env.bg_color[2], 220 * 0.00392f);
  EXPECT_FLOAT_EQ(env.ambient_energy[1], 0.9f);
  EXPECT_FLOAT_EQ(env.ambient_energy[3], 1.0f);
  EXPECT_FLOAT_EQ(env.reflection_multiplier, 1.0f);
  EXPECT_FLOAT_EQ(env.use_radiance_map, 1.0f);

  const vitrel::FogBlockData& fog = context->GetFogParameters()->Values();
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[0], 171 / 255.0f);
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[3], 1.0f);  // depth fog on
  EXPECT_FLOAT_EQ(fog.fog_sun_color_amount[1], 185 / 255.0f);
  EXPECT_FLOAT_EQ(fog.fog_sun_color_amount[3], 0.0f);
  EXPECT_FLOAT_EQ(fog.fog_depth_begin, 16000.0f);  // not scaled
  EXPECT_FLOAT_EQ(fog.fog_height_min, 30 * 6.698324f);

  // Lights: three directional, six point and spot lights.
  EXPECT_EQ(context->GetDirectionalLights()->Size(), 3u);
  EXPECT_EQ(context->GetConfiguredLights()->Size(), 6u);
  auto* main = dynamic_cast<vitrel::DirectionalLightObj*>(context->GetDirectionalLights()->FindById(0));
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->IsMain());
  EXPECT_FLOAT_EQ(main->GetShadowColor()[0], 70 / 255.0f);
  vitrel::LightObj* spot = context->GetConfiguredLights()->FindById(3);
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->GetKind(), vitrel::kLightSpot);
  EXPECT_NEAR(spot->GetConeCosine(), 0.7071f, 1e-4f);
  EXPECT_FLOAT_EQ(spot->GetInvRange(), 1.0f / (1000 * 6.698324f));
  EXPECT_GT(spot->GetWorldPosition()[0], 0.0);

  // The effect (type 4, prez 1, no bloom) applies with the light
  // configuration on although it is not enabled itself.
  EXPECT_EQ(States()->GetInt(kIntStateInitRenderEffect), 3088);
  EXPECT_TRUE(States()->GetBool(vitrel::kBoolStatePreZ));
  EXPECT_FALSE(States()->GetBool(69));
  EXPECT_EQ(context->Settings().frame_flags & (1u << 9), 0u);

  // Layer id 1 has a style in three scenes, in document order: the custom
  // scene's (lights 0, 1, 3), the standard scene's background layer and the
  // road scene's stencil layer. The background's lights 0 and 9 are
  // directional.
  std::vector<vitrel::SmartPtr<StyleRecord>> records = controler_.GetRecordsForKind(1);
  ASSERT_EQ(records.size(), 3u);
  auto* custom = dynamic_cast<LightShadowStyle*>(controler_.FindRecord(1, 12).Get());
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->GetFlags(), 0x1u | 0x1000u | 0x2000u | 0x4000u | 0x8000u);
  auto* style = dynamic_cast<LightShadowStyle*>(records[1]->GetStyle(12));
  ASSERT_NE(style, nullptr);
  // Environment, directional lights, shadow and reflection receive, and
  // (following the shadow switches) occlusion produce and receive.
  EXPECT_EQ(style->GetFlags(), 14849u | 0x30000u);
  EXPECT_FLOAT_EQ(style->GetReflectionIntensity(), 0.25f);
  EXPECT_FLOAT_EQ(style->GetMetallic(), 0.0f);
  EXPECT_FLOAT_EQ(style->GetRoughness(), 1.0f);
  EXPECT_EQ(records[1]->GetStyle(21), nullptr);
  EXPECT_EQ(records[1]->GetStyle(2), nullptr);
  EXPECT_EQ(records[1]->GetStyle(3), style);
  EXPECT_NE(records[1]->GetId(), records[2]->GetId());
}

TEST_F(LightConfigBuildTest, DefaultDocumentAsShippedMakesNoStyles) {
  std::string text = DefaultDocumentWithLights();
  size_t at = text.find("enable_light_config=\"true\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 26, "enable_light_config=\"false\"");
  Build(text);
  EXPECT_EQ(controler_.FindRecord(1, 12), nullptr);
  EXPECT_EQ(Context()->GetDirectionalLights()->Size(), 0u);
  EXPECT_EQ(Context()->Settings().reflection->distance, FLT_MAX);  // never written
  // The effect is not enabled: nothing of it is applied.
  EXPECT_NE(States()->GetInt(kIntStateInitRenderEffect), 3088);
}

TEST_F(LightConfigBuildTest, LayerStyleRecordsKeepTheLayerIdAsStyleId) {
  Build(R"(<mapconfig enable_light_config="true">
    <light type="point" id="4" light_layer_mask="2"/>
    <light type="spot" id="5"/>
    <scene type="fake" id="1">
      <layer type="x" id="40">
        <style><light env="false" id="4,5,77"/><reflection produce="true" receive="false"/></style>
      </layer>
    </scene>
  </mapconfig>)");
  auto* style = dynamic_cast<LightShadowStyle*>(controler_.FindRecord(40, 3).Get());
  ASSERT_NE(style, nullptr);
  // Point and spot kinds; reflection produce; "intensity" absent gives 0.
  EXPECT_EQ(style->GetFlags(), 0x1u | 0x4000u | 0x8000u | 0x400u);
  EXPECT_FLOAT_EQ(style->GetReflectionIntensity(), 0.0f);
}

// The document's style has no occlusion child: the occlusion switches
// follow the shadow switches (whatever casts or takes a shadow gives the
// occlusion its depth; whatever takes one takes the occlusion); a style
// without shadow switches gets no occlusion switches either.
TEST_F(LightConfigBuildTest, OcclusionSwitchesFollowTheShadowSwitches) {
  Build(R"(<mapconfig enable_light_config="true">
    <scene type="fake" id="1">
      <layer type="walls" id="41"><style><shadow produce="true" receive="false"/></style></layer>
      <layer type="ground" id="42"><style><shadow produce="false" receive="true"/></style></layer>
      <layer type="none" id="43"><style><shadow produce="false" receive="false"/></style></layer>
      <layer type="unshadowed" id="44"><style><light env="true" id="1"/></style></layer>
    </scene>
  </mapconfig>)");
  constexpr uint32_t kShadowBits = 0x300u;
  constexpr uint32_t kOcclusionBits = 0x30000u;
  const struct {
    int32_t layer;
    uint32_t shadow;
    uint32_t occlusion;
  } cases[] = {
      {41, 0x100u, 0x10000u},
      {42, 0x200u, 0x30000u},
      {43, 0u, 0u},
      {44, 0u, 0u},
  };
  for (const auto& c : cases) {
    auto* style = dynamic_cast<LightShadowStyle*>(controler_.FindRecord(c.layer, 3).Get());
    ASSERT_NE(style, nullptr) << c.layer;
    EXPECT_EQ(style->GetFlags() & kShadowBits, c.shadow) << c.layer;
    EXPECT_EQ(style->GetFlags() & kOcclusionBits, c.occlusion) << c.layer;
  }
}

}  // namespace
}  // namespace maco
