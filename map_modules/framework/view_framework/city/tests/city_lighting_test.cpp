// The fixture city with the scene lighting asked for, on OpenGL ES 3: the
// configuration's effect element and the scene effect turn the lit effect
// tables on, the runtime state asks the pipeline for shadows and the
// reflection (the camera is tilted and at rest), and the buildings and
// areas draw through the lit passes. The frame is compared with its
// checked-in reference (channel tolerance 8, at most 1 % of the pixels
// differing, a diff image on failure), no renderer fails its technique,
// and the lit roofs keep the hue of the style's roof colour (the light only
// scales it) while the light changes their brightness (the unlit tables
// draw the style colour as it is).
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/buildings/building_plugin.h"
#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/zv_runtime_state.h"
#include "qtk/tests/host_log_capture.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"

namespace {

// The pipeline's frame flags for the cascaded shadows and the reflection.
constexpr uint32_t kLitFrameShadowFlag = 0x800;
constexpr uint32_t kLitFrameReflectionFlag = 0x400;
// A pixel has the roof colour's hue when each channel's share of the sum is
// within this of the colour's.
constexpr double kLitChromaTolerance = 0.04;
// The built-in configuration's directional lights (one main).
constexpr int kLitDirectionalLights = 3;
// At least this share of the frame shows roofs.
constexpr double kLitMinRoofShare = 0.05;
// At least this share of the roof pixels is lit away from the style colour
// by more than the comparison's channel tolerance (summed over the three
// channels).
constexpr double kLitMinRelitRoofShare = 0.9;

double LitChannelSum(const uint8_t* p) { return static_cast<double>(p[0]) + p[1] + p[2]; }

bool LitSameHue(const uint8_t* pixel, uint32_t argb) {
  const uint8_t colour[3] = {static_cast<uint8_t>((argb >> 16) & 0xFF), static_cast<uint8_t>((argb >> 8) & 0xFF),
                             static_cast<uint8_t>(argb & 0xFF)};
  const double cs = LitChannelSum(colour);
  const double ps = LitChannelSum(pixel);
  if (cs <= 0.0 || ps <= 0.0) return false;
  for (int i = 0; i < 3; ++i) {
    if (fabs(pixel[i] / ps - colour[i] / cs) > kLitChromaTolerance) return false;
  }
  return true;
}

TEST(CityLightingTest, TheLitCityDrawsThroughTheLitTables) {
  qtk_test::HostLogCapture log;
  cityview::CityView view;
  std::vector<uint8_t> image;
  cityview::lighting::OpenLitCity(view, &image);
  if (HasFatalFailure()) return;
  ASSERT_EQ(view.renderSystem()->GetVersion(), vitrel::kRenderSystemGLES3);
  ASSERT_NE(view.view()->GetRuntimeState(), nullptr);
  EXPECT_EQ(view.view()->GetRuntimeState()->GetRenderLevel(), 3u);

  vitrel::RenderPipeline* pipeline = cityview::lighting::MainPipeline(view);
  ASSERT_NE(pipeline, nullptr);
  const uint32_t flags = pipeline->GetSettings().frame_flags;
  EXPECT_NE(flags & kLitFrameShadowFlag, 0u);
  EXPECT_NE(flags & kLitFrameReflectionFlag, 0u);

  // The configuration's directional lights reached the main pipeline: the
  // main one casts (shadow factor 1, so the shadow stage gave it its
  // atlas), the others do not.
  vitrel::PipelineContext* context = pipeline->GetContext();
  vitrel::ShadowData* shadow = nullptr;
  int directional = 0;
  context->GetDirectionalLights()->ForEach([&](vitrel::LightObj* light) {
    auto* sun = dynamic_cast<vitrel::DirectionalLightObj*>(light);
    ASSERT_NE(sun, nullptr);
    ++directional;
    EXPECT_EQ(sun->GetShadowFactor(), sun->IsMain() ? 1.0f : 0.0f) << sun->GetId();
    if (sun->IsMain()) shadow = sun->GetShadowData();
  });
  EXPECT_EQ(directional, kLitDirectionalLights);
  ASSERT_NE(shadow, nullptr);
  // The runtime state reads the casting sun's light camera: a unit
  // direction and a depth range that covers the light distance.
  maco::ShadowLightData light;
  ASSERT_TRUE(view.view()->GetRuntimeState()->GetShadowLight(&light));
  EXPECT_NEAR(light.direction[0] * light.direction[0] + light.direction[1] * light.direction[1] +
                  light.direction[2] * light.direction[2],
              1.0, 1e-5);
  EXPECT_GT(light.depthRange, static_cast<double>(pipeline->GetSettings().shadow->light_distance));
  // The one cascade reaches the far edge of the view's ground: every corner
  // of the view quad lies within its split distance.
  const vitrel::ShadowSettings* settings = pipeline->GetSettings().shadow;
  vitrel::Camera* camera = context->GetCamera();
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(camera, nullptr);
  for (const float* corner : settings->points) {
    const vitrel::Vector3f p{corner[0], corner[1], corner[2]};
    EXPECT_LE(vitrel::Vector3f::Dot(p - camera->GetEyePosition(), camera->GetDirection()), shadow->GetSplits()[0]);
  }

  cityview::ExpectMatchesReference(image, cityview::pitched_frame::kSide, "city_lighting_pitch60",
                                   cityview::pitched_frame::kChannelTolerance,
                                   cityview::pitched_frame::kMaxDifferingShare);
  EXPECT_FALSE(log.has("Renderer error init"));
  EXPECT_FALSE(log.sinkHas("Renderer error init"));

  // Roof pixels: the style's hue, lit away from the style colour itself
  // (which the unlit tables draw as it is).
  const uint32_t roof = maco::DefaultBuildingStyleTable().default_record.colors[1].argb;
  const uint8_t roof_rgb[3] = {static_cast<uint8_t>((roof >> 16) & 0xFF), static_cast<uint8_t>((roof >> 8) & 0xFF),
                               static_cast<uint8_t>(roof & 0xFF)};
  size_t roofs = 0;
  size_t relit = 0;
  for (size_t i = 0; i < image.size(); i += 4) {
    if (!LitSameHue(&image[i], roof)) continue;
    ++roofs;
    if (fabs(LitChannelSum(&image[i]) - LitChannelSum(roof_rgb)) > 3.0 * cityview::pitched_frame::kChannelTolerance) {
      ++relit;
    }
  }
  EXPECT_GE(static_cast<double>(roofs), kLitMinRoofShare * static_cast<double>(image.size() / 4));
  EXPECT_GE(static_cast<double>(relit), kLitMinRelitRoofShare * static_cast<double>(roofs));
}

}  // namespace
