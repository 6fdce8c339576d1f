// The lit fixture city on a true OpenGL ES 2.0 context (run with
// MESA_GLES_VERSION_OVERRIDE=2.0): the render system is at shading level 2,
// where the pipeline keeps its lighting stages off (their techniques have
// level-3 texts only) and the map-core effects draw with their fake-light
// tables. The frame is compared with its own checked-in reference (channel
// tolerance 8, at most 1 % of the pixels differing, a diff image on
// failure), every renderer found its technique (no "Renderer error init"
// line), one log line names the effects left out, and the buildings stand
// in the frame in the hue of their style.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "map_base/buildings/building_plugin.h"
#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/zv_runtime_state.h"
#include "qtk/tests/host_log_capture.h"
#include "render/base/engine_types.h"

namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kLitEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// A pixel counts as roof-coloured when each channel's share of the sum is
// within this of the style roof colour's.
constexpr double kLitEs2ChromaTolerance = 0.04;
// The frame shows the city's roofs: at least this share of its pixels has
// the roof colour's hue.
constexpr double kLitEs2MinRoofShare = 0.05;

bool LitEs2RoofHue(const uint8_t* pixel, uint32_t argb) {
  const double c[3] = {static_cast<double>((argb >> 16) & 0xFF), static_cast<double>((argb >> 8) & 0xFF),
                       static_cast<double>(argb & 0xFF)};
  const double cs = c[0] + c[1] + c[2];
  const double ps = static_cast<double>(pixel[0]) + pixel[1] + pixel[2];
  if (cs <= 0.0 || ps <= 0.0) return false;
  for (int i = 0; i < 3; ++i) {
    if (fabs(pixel[i] / ps - c[i] / cs) > kLitEs2ChromaTolerance) return false;
  }
  return true;
}

TEST(CityLightingEs2Test, TheLitCityFallsBackToItsLevelTwoFrame) {
  ASSERT_EQ(kLitEs2Override, 0);
  qtk_test::HostLogCapture log;
  // The render engine's lines go to its own logger: the capture's too.
  struct EngineLogTo {
    explicit EngineLogTo(vitrel::EngineLogger* logger) : previous(vitrel::GetLogger()) { vitrel::SetLogger(logger); }
    ~EngineLogTo() { vitrel::SetLogger(previous); }
    vitrel::EngineLogger* previous;
  } engine_log(&log);
  cityview::CityView view;
  std::vector<uint8_t> image;
  cityview::lighting::OpenLitCity(view, &image);
  if (HasFatalFailure()) return;
  ASSERT_EQ(view.renderSystem()->GetVersion(), vitrel::kRenderSystemGLES2);

  vitrel::RenderPipeline* pipeline = cityview::lighting::MainPipeline(view);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_TRUE(cityview::lighting::EnabledLightingStages(pipeline).empty());
  // The runtime state follows the context: level 2, logged once.
  ASSERT_NE(view.view()->GetRuntimeState(), nullptr);
  EXPECT_EQ(view.view()->GetRuntimeState()->GetRenderLevel(), 2u);
  size_t level_lines = 0;
  for (const qtk_test::LogLine& line : log.lines()) {
    if (line.text.find("render level 2 (OpenGL ES 2.0 context)") != std::string::npos) ++level_lines;
  }
  EXPECT_EQ(level_lines, 1u);

  cityview::ExpectMatchesReference(image, cityview::pitched_frame::kSide, "city_lighting_es2_pitch60",
                                   cityview::pitched_frame::kChannelTolerance,
                                   cityview::pitched_frame::kMaxDifferingShare);
  EXPECT_FALSE(log.has("Renderer error init"));
  EXPECT_FALSE(log.sinkHas("Renderer error init"));
  // One line for the view names what was left out.
  size_t fallback_lines = 0;
  for (const qtk_test::LogLine& line : log.lines()) {
    if (line.text.find("shading level 2: lighting, shadow, reflection, ambient occlusion and fog effects left out") !=
        std::string::npos) {
      ++fallback_lines;
    }
  }
  EXPECT_EQ(fallback_lines, 1u);

  const uint32_t roof = maco::DefaultBuildingStyleTable().default_record.colors[1].argb;
  size_t roofs = 0;
  for (size_t i = 0; i < image.size(); i += 4) roofs += LitEs2RoofHue(&image[i], roof) ? 1 : 0;
  EXPECT_GE(static_cast<double>(roofs), kLitEs2MinRoofShare * static_cast<double>(image.size() / 4));
}

}  // namespace
