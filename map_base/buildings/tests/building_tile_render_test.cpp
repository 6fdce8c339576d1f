// A lit building tile of the fixture city drawn on Mesa through the real
// path: the fixture tile's building chapter, the building mesh parser, the
// building layer's batch meshes in the tile's GPU buffers, the light
// parameter buffer, the building light effect, its render items and a
// render pipeline frame seen at a pitch of 60 degrees; one building fades
// out and is drawn on its own. The image is compared with a checked-in
// reference (channel tolerance 8, at most 0.5 % of the pixels differing; a
// diff image is written next to the test binary on failure).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/buildings/tests/building_render_test_support.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kTileImageSize = 128;
constexpr int kTileChannelTolerance = 8;
constexpr double kTileMaxDifferingShare = 0.005;
constexpr uint64_t kTileCitySeed = 7;
constexpr int32_t kTileLevel = 16;
constexpr float kTilePitchDegrees = 60.0f;
constexpr float kTileFieldOfView = 3.14159265f / 4.0f;
constexpr float kTileNearPlane = 1.0f;
constexpr float kTileViewMargin = 1.3f;
// The frame's light: ambient share and the main light's direction (the way
// it travels) and energy.
constexpr float kTileAmbient = 0.45f;
constexpr float kTileSun[3] = {-0.3f, -0.5f, -0.8f};
constexpr float kTileSunEnergy = 0.55f;

using building_render_test::TileRenderCommitter;
using building_render_test::TileRenderStyles;

class BuildingTileRenderTest : public gl_image_test::GlFrameworkTest {
 protected:
  BuildingTileRenderTest() : GlFrameworkTest(kTileImageSize) {}
};

TEST_F(BuildingTileRenderTest, LitFixtureTileWithOneBuildingFadedAtPitchSixty) {
  // The fixture tile of level 16 with the most buildings.
  const bmd::FixtureCity city(kTileCitySeed);
  maco::BuildingVectorData data;
  uint64_t key = 0;
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    if (id.level != kTileLevel) continue;
    bmd::TileData tile;
    std::string bytes;
    if (!city.MakeTile(id, &tile) || tile.buildings.empty() || !bmd::EncodeTile(tile, &bytes)) continue;
    maco::BuildingChapterOptions options;
    options.world_per_tile_unit = maco::BuildingWorldPerTileUnit(id.level);
    maco::BuildingVectorData read;
    if (maco::ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, &read) != 0) {
      continue;
    }
    if (read.buildings.size() > data.buildings.size()) {
      data = read;
      key = id.key;
    }
  }
  ASSERT_GE(data.buildings.size(), 3u);
  // Building details on: walls and trims are drawn.
  framework_.GetStateMachine()->SetBool(maco::kBuildingBoolDetail, true);

  // The layer at tile-local coordinates (origin 0, 0: the light block's
  // model matrix stays the identity without a view camera).
  maco::BuildingLayer layer(&framework_, rs_.Get(), false);
  auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  const maco::RgbaColor parts[maco::kBuildingStyleColors] = {
      {0.75f, 0.78f, 0.85f, 1.0f},  // textured walls
      {0.80f, 0.45f, 0.30f, 1.0f},  // roofs
      {0.90f, 0.85f, 0.70f, 1.0f},  // plain walls and roofs
      {0.35f, 0.35f, 0.40f, 1.0f},  // trims
      {0.10f, 0.10f, 0.10f, 1.0f},  // edge lines
  };
  for (int32_t i = 0; i < maco::kBuildingStyleColors; ++i) style->colors[i] = style->fade_colors[i] = parts[i];
  layer.SetStyle(style.Get());
  ASSERT_TRUE(layer.AddTile(key, 0.0, 0.0, data, maco::BuildingTileParseOptions(), true));
  TileRenderStyles styles;
  maco::BuildingStyleParam style_param;
  style_param.styles = &styles;
  ASSERT_TRUE(layer.ApplyStyle(style_param));

  // The box of every mesh: the view's centre and span.
  double lo[3] = {1e30, 1e30, 1e30};
  double hi[3] = {-1e30, -1e30, -1e30};
  for (const auto& mesh : layer.GetTiles()[0]->meshes) {
    const double* box = mesh->GetWorldBox();
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], box[a]);
      hi[a] = std::max(hi[a], box[a + 3]);
    }
  }
  ASSERT_GT(hi[2], lo[2]) << "extruded";
  const float cx = static_cast<float>((lo[0] + hi[0]) / 2);
  const float cy = static_cast<float>((lo[1] + hi[1]) / 2);
  const float span = static_cast<float>(std::max(hi[0] - lo[0], hi[1] - lo[1]));
  const float distance = kTileViewMargin * span / 2 / tanf(kTileFieldOfView / 2);
  // Pitch 60: the eye 60 degrees off the vertical above the ground (z up).
  const float pitch = kTilePitchDegrees * 3.14159265f / 180.0f;
  const vitrel::Vector3f eye{cx, cy + distance * sinf(pitch), distance * cosf(pitch)};

  // The view's camera (before the frames): the tile's light block turns the
  // wall normals into its view space.
  vitrel::Camera* camera = gl_image_test::NewSquareCamera(kTileImageSize);
  camera->SetPerspective(kTileFieldOfView, 1.0f, kTileNearPlane, distance * 3 + kTileNearPlane);
  camera->LookAt(eye, vitrel::Vector3f{cx, cy, 0.0f}, vitrel::Vector3f{0, 0, 1});
  framework_.GetRenderView()->SetCamera(camera, nullptr);
  struct ViewCameraReset {
    vitrel::RenderView* view;
    ~ViewCameraReset() { view->SetCamera(nullptr, nullptr); }
  } view_camera_reset{framework_.GetRenderView()};

  // Building 0 fades out: 200 ms into a 400 ms fade to 0.2 it stands at 0.6.
  maco::BuildingFadeSettings fade;
  fade.hidden_alpha = 0.2f;
  fade.fade_out_ms = 400;
  fade.fade_in_ms = 400;
  fade.fade_in_delay_ms = 200;
  layer.UpdateFrame(1000, fade, true);
  ASSERT_TRUE(layer.SetBuildingHidden(0, 0, true, true, 1000));
  layer.UpdateFrame(1016, fade, true);
  layer.UpdateFrame(1200, fade, true);
  const maco::BuildingLayerTile& tile = *layer.GetTiles()[0];
  ASSERT_EQ(tile.meshes[0]->GetHideStates().size(), 1u);

  auto updates = vitrel::MakeSmart<vitrel::UpdateList>();
  TileRenderCommitter committer(&framework_, updates.Get());
  vitrel::LayoutParameter lp(&framework_);
  auto effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
  layer.Layout(&lp, effect.Get(), &committer);
  ASSERT_GT(committer.items.size(), tile.meshes.size()) << "the batches and the fading building's parts";
  // The render side takes the published light block.
  updates->LogicPass();
  updates->RenderPass();

  vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
  // The frame's ambient (the environment block's colour, as a
  // configuration sets it) and its main light: from above and behind the
  // eye.
  vitrel::EnvParamBlockData env = vitrel::EnvironmentParam::DefaultValues();
  for (int i = 0; i < 3; ++i) env.ambient_light_color[i] = kTileAmbient;
  pipeline->GetContext()->GetEnvironmentRegistry()->GetOwn()->SetValues(env);
  pipeline->GetContext()->GetDefaultIbl()->SetAmbientContribution(0.0f);
  auto sun = SmartPtr<vitrel::DirectionalLightObj>::Adopt(new vitrel::DirectionalLightObj(true));
  sun->SetDirection(kTileSun[0], kTileSun[1], kTileSun[2]);
  sun->SetColor(1.0f, 1.0f, 1.0f);
  sun->SetIntensity(kTileSunEnergy);
  sun->SetWorldFlag(true);
  pipeline->GetContext()->GetDirectionalLights()->Add(sun.Get());
  building_render_test::CreateQueuedResources(&framework_, pipeline, camera);
  const std::vector<uint8_t> pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera, &committer.items);
  effect.Reset();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kTileImageSize) * kTileImageSize * 4);

  // Lit by the frame: walls of the one wall colour read brighter facing the
  // main light (south, towards the eye) than turned away from it (ambient
  // only); roofs show their own colour; the fading building is blended
  // (alpha below opaque).
  const double sun_length = sqrt(kTileSun[0] * kTileSun[0] + kTileSun[1] * kTileSun[1] + kTileSun[2] * kTileSun[2]);
  const auto shade = [&](const maco::RgbaColor& c, double facing, int* rgb) {
    const double gain = kTileAmbient + kTileSunEnergy * facing;
    rgb[0] = static_cast<int>(lround(c.r * gain * 255.0));
    rgb[1] = static_cast<int>(lround(c.g * gain * 255.0));
    rgb[2] = static_cast<int>(lround(c.b * gain * 255.0));
  };
  int lit_wall[3], shaded_wall[3], roof[3];
  shade(parts[0], -kTileSun[1] / sun_length, lit_wall);  // normal +y
  shade(parts[0], 0.0, shaded_wall);
  shade(parts[1], -kTileSun[2] / sun_length, roof);  // normal +z
  auto near_rgb = [](const uint8_t* p, const int* rgb) {
    return abs(p[0] - rgb[0]) <= 3 && abs(p[1] - rgb[1]) <= 3 && abs(p[2] - rgb[2]) <= 3;
  };
  uint64_t lit_walls = 0, shaded_walls = 0, roofs = 0, blended = 0;
  for (size_t at = 0; at < pixels.size(); at += 4) {
    const uint8_t* p = &pixels[at];
    lit_walls += near_rgb(p, lit_wall) ? 1 : 0;
    shaded_walls += near_rgb(p, shaded_wall) ? 1 : 0;
    roofs += near_rgb(p, roof) ? 1 : 0;
    blended += p[3] > 100 && p[3] < 250 ? 1 : 0;
  }
  EXPECT_GT(lit_walls, 500u);
  EXPECT_GT(shaded_walls, 100u);
  EXPECT_GT(roofs, 50u);
  EXPECT_GT(blended, 20u) << "the fading building";

  const std::vector<uint8_t> image = gl_image_test::TopRowFirst(pixels, kTileImageSize);
  gl_image_test::ExpectMatchesReference(
      image, kTileImageSize, std::string(BUILDING_EFFECT_TEST_DATA_DIR) + "/building_tile_lit_faded.png",
      kTileChannelTolerance, kTileMaxDifferingShare,
      std::string(BUILDING_EFFECT_TEST_OUTPUT_DIR) + "/building_tile_lit_faded_diff.png");
}

}  // namespace
