// The fixture city's renderers take the light-shadow styles of the map
// configuration's layers: with the light configuration and the effect
// element on and the scene effect switched on, a settled frame of the city
// at a pitch of 60 degrees lays out renderers that cast shadows and are
// reflected (the building layer's style: shadow and reflection produce) and
// renderers that receive both (the polygon layer's style), so the pipeline's
// evaluation of the frame's renderers finds all four kinds; with the light
// configuration off the same frame finds none.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <string>
#include <thread>

#include "map_base/core/config/default_map_config.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/framework/render_view.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace {

using cityview::CityView;

constexpr int32_t kLightStylesSide = 128;
constexpr auto kLightStylesBound = std::chrono::seconds(240);
constexpr auto kLightStylesPause = std::chrono::milliseconds(1);
constexpr float kLightStylesZoom = 16.5f;
constexpr float kLightStylesPitch = 60.0f;
constexpr int32_t kLightStylesLevel = 15;
// The pipeline's renderer features: casters, shadow receivers, reflected
// renderers, reflecting surfaces.
constexpr int kLightStylesCasters = 1;
constexpr int kLightStylesShadowReceivers = 2;
constexpr int kLightStylesReflected = 3;
constexpr int kLightStylesReflecting = 4;

// The built-in document with the light configuration and the effect
// element switched on.
std::string LightStylesDocument(bool lights) {
  std::string text(maco::GetDefaultMapConfigDocument(), maco::GetDefaultMapConfigDocumentLength());
  if (!lights) return text;
  const std::string off = "enable_light_config=\"false\"";
  const std::string effect_off = "<effect enable=\"false\"";
  size_t at = text.find(off);
  if (at != std::string::npos) text.replace(at, off.size(), "enable_light_config=\"true\"");
  at = text.find(effect_off);
  if (at != std::string::npos) text.replace(at, effect_off.size(), "<effect enable=\"true\"");
  return text;
}

class CityLightStylesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_NE(std::string::npos, LightStylesDocument(true).find("enable_light_config=\"true\""));
    ASSERT_NE(std::string::npos, LightStylesDocument(true).find("<effect enable=\"true\""));
    view_.SetMaxTileLevel(kLightStylesLevel);
    view_.SetMapConfig(LightStylesDocument(GetParam()));
    ASSERT_TRUE(view_.Open(kLightStylesSide, kLightStylesSide, 2, true)) << view_.error();
    view_.states()->SetBool(maco::kBoolStateShowBuilding, true);
    // A device's camera table: without it the pitch stays flat and the
    // runtime state asks for no shadow or reflection.
    ASSERT_TRUE(cityview::SetDeviceCameraTable(view_));
  }
  void TearDown() override { view_.Close(); }

  // The scene effect on, as the map view switches it once its main
  // pipeline exists (forced, so that the pipeline's frame flags take it).
  void SwitchSceneEffectOn() {
    auto* core = dynamic_cast<CoreUserParameter*>(maco::GetCullServices(view_.render()));
    ASSERT_NE(core, nullptr);
    core->GetRenderEffects().SetSceneRenderEffect(view_.render(), true, false, true);
  }
  vitrel::PipelineContext* Context() {
    vitrel::RenderView* render_view = view_.render()->GetRenderView();
    auto* pipeline =
        dynamic_cast<vitrel::RenderPipeline*>(render_view != nullptr ? render_view->GetMainPipeline() : nullptr);
    return pipeline != nullptr ? pipeline->GetContext() : nullptr;
  }

  template <typename Predicate>
  bool RunUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kLightStylesBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.DrawFrame();
      if (done()) return true;
      std::this_thread::sleep_for(kLightStylesPause);
    }
    return done();
  }

  CityView view_;
};

TEST_P(CityLightStylesTest, TheCitysRenderersCarryTheirLayersShadowAndReflectionRoles) {
  const bool lights = GetParam();
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, kLightStylesZoom);
  CZvMapCameraControl* camera = view_.camera();
  camera->setPitch(kLightStylesPitch);
  camera->recalculate();
  view_.Frame(true);
  view_.DrawFrame();
  ASSERT_NE(Context(), nullptr);
  SwitchSceneEffectOn();
  ASSERT_TRUE(RunUntil([this] { return cityview::BuildingsSettled(view_); }));
  view_.Frame(false);
  view_.DrawFrame();
  vitrel::PipelineContext* context = Context();
  ASSERT_NE(context, nullptr);

  const int32_t effect = view_.states()->GetInt(maco::kIntStateRenderEffect);
  EXPECT_EQ(lights, (effect & maco::kRenderEffectLighting) != 0) << effect;
  const struct {
    const char* name;
    int feature;
  } roles[] = {
      {"shadow casters (buildings)", kLightStylesCasters},
      {"shadow receivers (areas)", kLightStylesShadowReceivers},
      {"reflected renderers (buildings)", kLightStylesReflected},
      {"reflecting surfaces (areas)", kLightStylesReflecting},
  };
  for (const auto& role : roles) {
    SCOPED_TRACE(role.name);
    EXPECT_EQ(lights, context->GetFeature(role.feature));
  }
}

INSTANTIATE_TEST_SUITE_P(LightConfiguration, CityLightStylesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

}  // namespace
