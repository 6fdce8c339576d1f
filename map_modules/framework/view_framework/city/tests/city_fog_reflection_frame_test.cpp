// The fixture city's fog and planar reflection, whole frames on OpenGL ES 3
// at a pitch of 60 degrees (512 x 512), each effect on and off through the
// map configuration: the fog is the configuration's depth fog (its "fog"
// element, switched off with depth enable 0), the reflection the effect
// element's type (4 lighting with reflection and shadow, 3 without the
// reflection). Each frame is compared with its checked-in reference
// (channel tolerance 8, at most 1 % of the pixels differing, a diff image on
// failure), and each effect gets a check of what it does:
// - fog: the fog stage runs only with the fog on; the near rows keep their
//   colour and whatever changes in the far rows moves towards the fog
//   colour (171, 194, 228);
// - reflection: looking across the river at its tallest riverside building,
//   the reflection stage runs only with the reflection on, and the
//   reflection texture holds the mirrored buildings in wall colours over the
//   river pixels of the frame, and the river pixels under them move towards
//   the mirrored colour (these frames without the fog, which veils the river
//   beyond the riverside).
// And the lighting rows of the city's effects benchmark on one view: the
// shadows, ambient occlusion, fog and reflection switched off and on again
// in turn through the pipeline's frame flags.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "qtk/tests/host_log_capture.h"
#include "render/gles/gl_texture.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_targets.h"

namespace {

using cityview::CityView;
namespace lighting = cityview::lighting;
namespace pitched = cityview::pitched_frame;

constexpr int32_t kFogRefFogStage = 1009;
constexpr int32_t kFogRefReflectionStage = 1008;
// The configuration's fog colour.
constexpr int kFogRefFogColour[3] = {171, 194, 228};
// The rows from here down are near (within the fog's begin distance); the
// rows above kFogRefFarRows are far.
constexpr int kFogRefNearFrom = pitched::kSide / 2;
constexpr int kFogRefFarRows = pitched::kSide / 4;
// At most this share of the changed far pixels may move away from the fog
// colour (edges that the fog shifts by a pixel).
constexpr double kFogRefAwayShare = 0.01;
// The river's middle lies this far (in units of the building's distance to
// it) from the riverside building towards the camera's target: the view
// shows the river with the building beyond it.
constexpr double kFogRefRiverTarget = 1.8;
// Riverside buildings are looked for this far from the river's middle, and
// this far from the city's middle column (inside the served tiles).
constexpr double kFogRefRiversideReach = 2200.0;
constexpr double kFogRefColumnReach = 1500.0;
// A river pixel of the frame is blue: blue above red by this much.
constexpr int kFogRefRiverBlue = 50;
// At least this many reflection texels lie over river pixels, and at least
// this share of the covered texels has the grey-blue of the lit walls
// (blue above red, by less than the river's margin).
constexpr int kFogRefMinMirrorOverRiver = 500;
constexpr double kFogRefWallShare = 0.9;
// Of the river pixels under mirrored texels, at least this share comes
// closer to the mirrored colour with the reflection on (the river blends
// a few levels of it: strength 0.25 times the texel's height fade), and at
// most this share goes farther from it.
constexpr double kFogRefRiverTowardShare = 0.5;
constexpr double kFogRefRiverAwayShare = 0.02;

int FogRefColourDistance(const uint8_t* a, const uint8_t* b) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) sum += abs(static_cast<int>(a[c]) - static_cast<int>(b[c]));
  return sum;
}

int FogRefChannelDiff(const uint8_t* a, const uint8_t* b) {
  int worst = 0;
  for (int c = 0; c < 3; ++c) worst = std::max(worst, abs(static_cast<int>(a[c]) - static_cast<int>(b[c])));
  return worst;
}

double FogRefDistanceToFog(const uint8_t* p) {
  double sum = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double d = static_cast<double>(p[c]) - kFogRefFogColour[c];
    sum += d * d;
  }
  return sqrt(sum);
}

// The lit configuration with the given changes (each text replaced once);
// empty when one is missing.
std::string FogRefConfig(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::string config = lighting::LitMapConfig();
  for (const auto& change : changes) {
    const size_t at = config.find(change.first);
    if (config.empty() || at == std::string::npos) return std::string();
    config.replace(at, change.first.size(), change.second);
  }
  return config;
}

const std::pair<std::string, std::string> kFogRefFogOff = {"<depth enable=\"1\"", "<depth enable=\"0\""};
const std::pair<std::string, std::string> kFogRefReflectionOff = {"<effect enable=\"true\" type=\"4\"",
                                                                  "<effect enable=\"true\" type=\"3\""};

bool FogRefHasStage(vitrel::RenderPipeline* pipeline, int32_t id) {
  const std::vector<int32_t> ids = lighting::EnabledLightingStages(pipeline);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Opens `view` with `config` and the scene effect on, looking at the city
// point (x, y) pitched (the anchor when `at_anchor`), and draws until the
// buildings are settled and the calm frames are drawn.
void FogRefOpen(CityView& view, const std::string& config, bool at_anchor, double x, double y,
                std::vector<uint8_t>* image) {
  ASSERT_FALSE(config.empty()) << "the built-in configuration lacks a switch the test turns";
  view.SetMapConfig(config);
  pitched::OpenCity(view);
  view.view()->GetUserParameter()->SetSceneRenderEffect(true, false, true);
  if (at_anchor) {
    cityview::LookAtAnchorPitched(view, pitched::kZoom, pitched::kPitch);
  } else {
    ASSERT_TRUE(view.LookAtCity(x, y, pitched::kZoom));
    view.camera()->setPitch(pitched::kPitch);
    view.camera()->recalculate();
  }
  view.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view, [&view] { return cityview::BuildingsSettled(view); }));
  *image = cityview::DrawCalmFrames(view);
  ASSERT_EQ(image->size(), static_cast<size_t>(pitched::kSide) * pitched::kSide * 4);
}

// The pipeline's reflection texture read back (rows top-down, as the
// frame's); false without one.
bool FogRefReadReflection(vitrel::RenderPipeline* pipeline, std::vector<uint8_t>* out) {
  vitrel::RenderTexture* texture = pipeline->GetContext()->GetReflectionRecord().GetTexture();
  auto* gl = texture != nullptr ? dynamic_cast<vitrel::OGLTexture*>(texture->GetTexture()) : nullptr;
  if (gl == nullptr || gl->GetInner() == nullptr) return false;
  const int w = texture->GetWidth();
  const int h = texture->GetHeight();
  if (w != pitched::kSide || h != pitched::kSide) return false;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl->GetInner()->GetName(), 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  if (complete) glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  if (!complete) return false;
  out->assign(rows.size(), 0);
  const size_t stride = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    std::copy(rows.begin() + y * stride, rows.begin() + (y + 1) * stride, out->begin() + (h - 1 - y) * stride);
  }
  return true;
}

TEST(CityFogReflectionFrameTest, TheConfiguredFogVeilsOnlyTheFarRows) {
  qtk_test::HostLogCapture log;
  std::vector<uint8_t> on;
  std::vector<uint8_t> off;
  {
    CityView view;
    FogRefOpen(view, FogRefConfig({}), true, 0, 0, &on);
    if (HasFatalFailure()) return;
    ASSERT_EQ(view.renderSystem()->GetVersion(), vitrel::kRenderSystemGLES3);
    vitrel::RenderPipeline* pipeline = lighting::MainPipeline(view);
    ASSERT_NE(pipeline, nullptr);
    // The configuration's fog reached the pipeline and the fog stage runs.
    EXPECT_TRUE(FogRefHasStage(pipeline, kFogRefFogStage));
    EXPECT_GT(pipeline->GetContext()->GetFogEnabledValue(), 0.5f);
  }
  {
    CityView view;
    FogRefOpen(view, FogRefConfig({kFogRefFogOff}), true, 0, 0, &off);
    if (HasFatalFailure()) return;
    vitrel::RenderPipeline* pipeline = lighting::MainPipeline(view);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_FALSE(FogRefHasStage(pipeline, kFogRefFogStage));
  }
  cityview::ExpectMatchesReference(on, pitched::kSide, "city_fog_on_pitch60", pitched::kChannelTolerance,
                                   pitched::kMaxDifferingShare);
  cityview::ExpectMatchesReference(off, pitched::kSide, "city_fog_off_pitch60", pitched::kChannelTolerance,
                                   pitched::kMaxDifferingShare);
  EXPECT_FALSE(log.has("Renderer error init"));

  size_t near_pixels = 0;
  size_t near_changed = 0;
  size_t far_changed = 0;
  size_t far_away = 0;
  for (int y = 0; y < pitched::kSide; ++y) {
    for (int x = 0; x < pitched::kSide; ++x) {
      const size_t i = (static_cast<size_t>(y) * pitched::kSide + x) * 4;
      const bool changed = FogRefChannelDiff(&on[i], &off[i]) > pitched::kChannelTolerance;
      if (y >= kFogRefNearFrom) {
        ++near_pixels;
        if (changed) ++near_changed;
      } else if (y < kFogRefFarRows && changed) {
        ++far_changed;
        if (FogRefDistanceToFog(&on[i]) >= FogRefDistanceToFog(&off[i])) ++far_away;
      }
    }
  }
  EXPECT_LE(static_cast<double>(near_changed), pitched::kMaxDifferingShare * static_cast<double>(near_pixels));
  EXPECT_LE(static_cast<double>(far_away), kFogRefAwayShare * static_cast<double>(far_changed));
}

TEST(CityFogReflectionFrameTest, TheRiversideBuildingsMirrorOverTheRiver) {
  // The river's middle line and its tallest riverside building on the far
  // side (north: the pitched camera looks north, towards smaller y).
  const bmd::FixtureCity city(cityview::kCitySeed);
  const bmd::FixtureCity::Area* river = nullptr;
  for (const bmd::FixtureCity::Area& area : city.areas()) {
    if (area.name == "Silver River" && area.ring.size() >= 2) river = &area;
  }
  ASSERT_NE(river, nullptr);
  double river_y = 0.0;
  for (const bmd::FixtureCity::Point& p : river->ring) river_y += static_cast<double>(p.y);
  river_y /= static_cast<double>(river->ring.size());
  const double span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  const double middle_x = double{bmd::kCityColumn14} * span + span / 2;
  const bmd::FixtureCity::Building* tallest = nullptr;
  double bx = 0.0;
  double by = 0.0;
  for (const bmd::FixtureCity::Building& b : city.buildings()) {
    double cx = 0.0;
    double cy = 0.0;
    for (const bmd::FixtureCity::Point& p : b.footprint) {
      cx += static_cast<double>(p.x);
      cy += static_cast<double>(p.y);
    }
    cx /= static_cast<double>(b.footprint.size());
    cy /= static_cast<double>(b.footprint.size());
    if (cy >= river_y || river_y - cy > kFogRefRiversideReach || fabs(cx - middle_x) > kFogRefColumnReach) continue;
    if (tallest == nullptr || b.height_dm > tallest->height_dm) {
      tallest = &b;
      bx = cx;
      by = cy;
    }
  }
  ASSERT_NE(tallest, nullptr) << "the fixture city has no riverside building north of the river";
  const double target_y = by + (river_y - by) * kFogRefRiverTarget;

  std::vector<uint8_t> on;
  std::vector<uint8_t> off;
  std::vector<uint8_t> mirror;
  {
    CityView view;
    FogRefOpen(view, FogRefConfig({kFogRefFogOff}), false, bx, target_y, &on);
    if (HasFatalFailure()) return;
    vitrel::RenderPipeline* pipeline = lighting::MainPipeline(view);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_TRUE(FogRefHasStage(pipeline, kFogRefReflectionStage));
    ASSERT_TRUE(FogRefReadReflection(pipeline, &mirror));
  }
  {
    CityView view;
    FogRefOpen(view, FogRefConfig({kFogRefFogOff, kFogRefReflectionOff}), false, bx, target_y, &off);
    if (HasFatalFailure()) return;
    vitrel::RenderPipeline* pipeline = lighting::MainPipeline(view);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_FALSE(FogRefHasStage(pipeline, kFogRefReflectionStage));
    EXPECT_EQ(pipeline->GetContext()->GetReflectionRecord().GetTexture(), nullptr);
  }
  cityview::ExpectMatchesReference(on, pitched::kSide, "city_reflection_on_pitch60", pitched::kChannelTolerance,
                                   pitched::kMaxDifferingShare);
  cityview::ExpectMatchesReference(off, pitched::kSide, "city_reflection_off_pitch60", pitched::kChannelTolerance,
                                   pitched::kMaxDifferingShare);

  // The mirrored buildings lie over the river pixels of the frame, in the
  // grey-blue of the lit walls.
  size_t river_pixels = 0;
  size_t over_river = 0;
  size_t covered = 0;
  size_t wall = 0;
  size_t toward = 0;
  size_t away = 0;
  for (size_t i = 0; i < off.size(); i += 4) {
    const bool is_river = static_cast<int>(off[i + 2]) - static_cast<int>(off[i]) > kFogRefRiverBlue;
    if (is_river) ++river_pixels;
    if (mirror[i + 3] == 0) continue;
    ++covered;
    if (is_river) {
      ++over_river;
      const int with = FogRefColourDistance(&on[i], &mirror[i]);
      const int without = FogRefColourDistance(&off[i], &mirror[i]);
      if (with < without) ++toward;
      if (with > without) ++away;
    }
    const int blue_over_red = static_cast<int>(mirror[i + 2]) - static_cast<int>(mirror[i]);
    if (blue_over_red >= 0 && blue_over_red < kFogRefRiverBlue) ++wall;
  }
  EXPECT_GT(river_pixels, 0u) << "the view shows no river";
  EXPECT_GE(over_river, static_cast<size_t>(kFogRefMinMirrorOverRiver));
  EXPECT_GE(static_cast<double>(wall), kFogRefWallShare * static_cast<double>(covered));
  // The river under the mirrored walls takes some of their colour.
  EXPECT_GE(static_cast<double>(toward), kFogRefRiverTowardShare * static_cast<double>(over_river))
      << toward << " of " << over_river << " river pixels under the mirror moved towards it";
  EXPECT_LE(static_cast<double>(away), kFogRefRiverAwayShare * static_cast<double>(over_river)) << away;
}

// The lighting rows of the effects benchmark (bench/map/city_effects_bench),
// in its order on one view of one device: with every lighting stage on,
// each row's flag goes off and on again through the frame flags the demo's
// effects write, and the frames on both sides are drawn. A row's stages run
// only while its flag is on, the others stay as they were; the targets and
// draw objects of a stage switched off and on again are its own to keep
// or drop (ASan sees one released twice).
TEST(CityFogReflectionFrameTest, TheLightingRowsSwitchOffAndOnInTurnOnOneView) {
  struct Row {
    const char* name;
    uint32_t flag;
    std::vector<int32_t> stages;
  };
  const Row rows[] = {
      {"shadow", vitrel::kPipelineFlagShadow, {vitrel::kStageShadow, vitrel::kStageScreenShadow}},
      {"ssao", vitrel::kPipelineFlagOcclusion, {vitrel::kStageOcclusion, vitrel::kStageOcclusionBlur}},
      {"fog", vitrel::kPipelineFlagFog, {vitrel::kStageFog}},
      {"reflection", vitrel::kPipelineFlagReflection, {vitrel::kStageReflection}},
  };
  constexpr uint32_t kAllRows = vitrel::kPipelineFlagShadow | vitrel::kPipelineFlagOcclusion |
                                vitrel::kPipelineFlagFog | vitrel::kPipelineFlagReflection;
  qtk_test::HostLogCapture log;
  CityView view;
  std::vector<uint8_t> lit;
  lighting::OpenLitCity(view, &lit);
  if (HasFatalFailure()) return;
  vitrel::RenderPipeline* pipeline = lighting::MainPipeline(view);
  ASSERT_NE(pipeline, nullptr);
  uint32_t wanted = kAllRows;
  lighting::SettingsHook hook;
  hook.apply = [&wanted](vitrel::PipelineSettings& s) { s.frame_flags = (s.frame_flags & ~kAllRows) | wanted; };
  ASSERT_TRUE(hook.Attach(view.render()));
  cityview::DrawCalmFrames(view);
  const std::vector<int32_t> all_on = lighting::EnabledLightingStages(pipeline);
  for (const Row& row : rows) {
    for (int32_t stage : row.stages) {
      EXPECT_TRUE(FogRefHasStage(pipeline, stage)) << row.name << " stage " << stage << " with every row on";
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wanted = kAllRows & ~row.flag;
    EXPECT_EQ(cityview::DrawCalmFrames(view).size(), lit.size());
    std::vector<int32_t> expected_off;
    for (int32_t id : all_on) {
      if (std::find(row.stages.begin(), row.stages.end(), id) == row.stages.end()) expected_off.push_back(id);
    }
    EXPECT_EQ(lighting::EnabledLightingStages(pipeline), expected_off);
    wanted = kAllRows;
    EXPECT_EQ(cityview::DrawCalmFrames(view).size(), lit.size());
    EXPECT_EQ(lighting::EnabledLightingStages(pipeline), all_on);
  }
  hook.Detach();
  EXPECT_FALSE(log.has("Renderer error init"));
}

}  // namespace
