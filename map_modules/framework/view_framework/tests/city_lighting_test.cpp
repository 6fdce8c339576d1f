// The fixture city with the scene lighting asked for, on OpenGL ES 3: the
// configuration's effect element and the scene effect turn the lit effect
// tables on, the runtime state asks the pipeline for shadows and the
// reflection (the camera is tilted and at rest), and the buildings and
// areas draw through the lit passes. The frame is compared with its
// checked-in reference (channel tolerance 8, at most 1 % of the pixels
// differing, a diff image on failure), no renderer fails its technique,
// and the lit roofs keep the hue of the style's roof colour (the light only
// scales it) while they are darker than the unlit frame draws them.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/buildings/building_plugin.h"
#include "map_modules/framework/view_framework/tests/city_lighting_support.h"
#include "map_modules/framework/view_framework/tests/city_reference_support.h"
#include "qtk/tests/host_log_capture.h"
#include "render/pipeline/pipeline_settings.h"

namespace {

// The pipeline's frame flags for the cascaded shadows and the reflection.
constexpr uint32_t kLitFrameShadowFlag = 0x800;
constexpr uint32_t kLitFrameReflectionFlag = 0x400;
// A pixel has the roof colour's hue when each channel's share of the sum is
// within this of the colour's.
constexpr double kLitChromaTolerance = 0.04;
// At least this share of the frame shows roofs.
constexpr double kLitMinRoofShare = 0.05;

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

  vitrel::RenderPipeline* pipeline = cityview::lighting::MainPipeline(view);
  ASSERT_NE(pipeline, nullptr);
  const uint32_t flags = pipeline->GetSettings().frame_flags;
  EXPECT_NE(flags & kLitFrameShadowFlag, 0u);
  EXPECT_NE(flags & kLitFrameReflectionFlag, 0u);

  cityview::ExpectMatchesReference(image, cityview::pitched_frame::kSide, "city_lighting_pitch60",
                                   cityview::pitched_frame::kChannelTolerance,
                                   cityview::pitched_frame::kMaxDifferingShare);
  EXPECT_FALSE(log.has("Renderer error init"));
  EXPECT_FALSE(log.sinkHas("Renderer error init"));

  // Roof pixels: the style's hue, every one darker than the style colour
  // itself (which the unlit tables draw as it is).
  const uint32_t roof = maco::DefaultBuildingStyleTable().default_record.colors[1].argb;
  const uint8_t roof_rgb[3] = {static_cast<uint8_t>((roof >> 16) & 0xFF), static_cast<uint8_t>((roof >> 8) & 0xFF),
                               static_cast<uint8_t>(roof & 0xFF)};
  size_t roofs = 0;
  size_t brighter = 0;
  for (size_t i = 0; i < image.size(); i += 4) {
    if (!LitSameHue(&image[i], roof)) continue;
    ++roofs;
    if (LitChannelSum(&image[i]) >= LitChannelSum(roof_rgb)) ++brighter;
  }
  EXPECT_GE(static_cast<double>(roofs), kLitMinRoofShare * static_cast<double>(image.size() / 4));
  EXPECT_EQ(brighter, 0u);
}

}  // namespace
