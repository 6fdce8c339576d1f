// The fixture city's courtyard building drawn on Mesa through the real
// path: its tile's building chapter, the building layer's batch meshes in
// GPU buffers, the light effect and a render pipeline frame. Seen from
// straight above, the courtyard keeps the ground (the clear colour) while
// the block round it shows the roof colour; seen at a pitch of 60 degrees,
// the courtyard's far wall shows through the opening in the wall colour.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/buildings/tests/building_render_test_support.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kYardImageSize = 128;
constexpr uint64_t kYardCitySeed = 7;
constexpr int32_t kYardLevel = 16;
constexpr float kYardFieldOfView = 3.14159265f / 4.0f;
constexpr float kYardNearPlane = 1.0f;
// The frame's ambient share.
constexpr float kYardAmbient = 0.45f;
// The eye's distance: the block fills this share of the view's width.
constexpr float kYardBlockShare = 0.7f;
constexpr float kYardPitchDegrees = 60.0f;
// Share of the courtyard's inside (from its middle) whose pixels are
// counted in the flat view, and of the wall's height at which the far wall
// is sampled in the pitched view.
constexpr double kYardInsideShare = 0.8;
constexpr double kYardWallSampleHeight = 0.5;
// A pixel of a colour: each channel's share of the sum within this.
constexpr double kYardHueTolerance = 0.04;
// A pixel of the clear colour: each channel within this.
constexpr int kYardClearTolerance = 2;

const maco::RgbaColor kYardWallColour = {0.75f, 0.78f, 0.85f, 1.0f};
const maco::RgbaColor kYardRoofColour = {0.80f, 0.45f, 0.30f, 1.0f};

bool SameHue(const uint8_t* p, const maco::RgbaColor& c) {
  const double ps = static_cast<double>(p[0]) + p[1] + p[2];
  const double cs = static_cast<double>(c.r) + c.g + c.b;
  if (ps <= 0.0) return false;
  return fabs(p[0] / ps - c.r / cs) <= kYardHueTolerance && fabs(p[1] / ps - c.g / cs) <= kYardHueTolerance &&
         fabs(p[2] / ps - c.b / cs) <= kYardHueTolerance;
}

bool SameRgb(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 3; ++i) {
    if (abs(a[i] - b[i]) > kYardClearTolerance) return false;
  }
  return true;
}

struct Box {
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  void Add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  double cx() const { return (x0 + x1) / 2; }
  double cy() const { return (y0 + y1) / 2; }
};

class BuildingCourtyardRenderTest : public gl_image_test::GlFrameworkTest {
 protected:
  BuildingCourtyardRenderTest() : GlFrameworkTest(kYardImageSize) {}

  void SetUp() override {
    GlFrameworkTest::SetUp();
    // The courtyard building and the level-16 tile it stands in, in the
    // tile's local world units (the tile reader's units).
    const bmd::FixtureCity city(kYardCitySeed);
    const bmd::FixtureCity::Building* yard = nullptr;
    for (const bmd::FixtureCity::Building& b : city.buildings()) {
      if (!b.courtyards.empty()) yard = &b;
    }
    ASSERT_NE(yard, nullptr) << "the fixture city has a courtyard building";
    const int64_t span = int64_t{1} << (bmd::kWorldLevelBits - kYardLevel);
    const int64_t column = yard->footprint[0].x / span;
    const int64_t row = yard->footprint[0].y / span;
    for (const bmd::FixtureCity::Point& p : yard->footprint) {
      ASSERT_EQ(p.x / span, column) << "the block lies in one tile";
      ASSERT_EQ(p.y / span, row) << "the block lies in one tile";
      block_.Add(static_cast<double>(p.x - column * span), static_cast<double>(p.y - row * span));
    }
    for (const bmd::FixtureCity::Point& p : yard->courtyards[0]) {
      courtyard_.Add(static_cast<double>(p.x - column * span), static_cast<double>(p.y - row * span));
    }
    height_ = yard->height_dm * maco::BuildingChapterOptions().world_per_decimetre;

    bmd::FixtureTileId id;
    id.level = kYardLevel;
    id.column = static_cast<uint32_t>(column);
    id.row = static_cast<uint32_t>(row);
    id.key = qtk::MakeGridKey(kYardLevel, static_cast<int32_t>(column), static_cast<int32_t>(row));
    bmd::TileData tile;
    std::string bytes;
    ASSERT_TRUE(city.MakeTile(id, &tile));
    ASSERT_TRUE(bmd::EncodeTile(tile, &bytes));
    maco::BuildingChapterOptions options;
    options.world_per_tile_unit = maco::BuildingWorldPerTileUnit(kYardLevel);
    maco::BuildingVectorData read;
    ASSERT_EQ(maco::ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, &read),
              bmd::kResultOk);
    // The building standing on the block alone: no other building can hide
    // the courtyard from the eye.
    for (const maco::BuildingInfo& b : read.buildings) {
      const maco::BuildingShape& shape = read.shapes[static_cast<size_t>(b.shape_index)];
      Box box;
      for (uint32_t i = 0; i < shape.point_count(); ++i) box.Add(shape.ring[2 * i], shape.ring[2 * i + 1]);
      if (box.x0 > courtyard_.x0 || box.x1 < courtyard_.x1 || box.y0 > courtyard_.y0 || box.y1 < courtyard_.y1) {
        continue;
      }
      data_.shapes.push_back(shape);
      data_.buildings.push_back(b);
      data_.buildings.back().shape_index = 0;
      break;
    }
    ASSERT_EQ(data_.buildings.size(), 1u) << "the block is read back";
    framework_.GetStateMachine()->SetBool(maco::kBuildingBoolDetail, true);
  }

  // Draws the block seen from `eye` towards `target`; `world` gets the
  // screen positions (x right, y down) of the points in `probes`.
  std::vector<uint8_t> Draw(const vitrel::Vector3f& eye, const vitrel::Vector3f& target, const vitrel::Vector3f& up,
                            const std::vector<vitrel::Vector3f>& probes, std::vector<vitrel::Vector3f>* screen) {
    // The view's camera (before the layer's frame): the light block turns
    // the wall normals into its view space.
    vitrel::Camera* camera = gl_image_test::NewSquareCamera(kYardImageSize);
    const float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
    const float distance = sqrtf(dx * dx + dy * dy + dz * dz);
    camera->SetPerspective(kYardFieldOfView, 1.0f, kYardNearPlane, distance * 3 + kYardNearPlane);
    camera->LookAt(eye, target, up);
    framework_.GetRenderView()->SetCamera(camera, nullptr);
    struct ViewCameraReset {
      vitrel::RenderView* view;
      ~ViewCameraReset() { view->SetCamera(nullptr, nullptr); }
    } view_camera_reset{framework_.GetRenderView()};
    maco::BuildingLayer layer(&framework_, rs_.Get(), false);
    auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
    const maco::RgbaColor parts[maco::kBuildingStyleColors] = {
        kYardWallColour,
        kYardRoofColour,
        {0.90f, 0.85f, 0.70f, 1.0f},
        {0.35f, 0.35f, 0.40f, 1.0f},
        {0.10f, 0.10f, 0.10f, 1.0f},
    };
    for (int32_t i = 0; i < maco::kBuildingStyleColors; ++i) style->colors[i] = style->fade_colors[i] = parts[i];
    layer.SetStyle(style.Get());
    EXPECT_TRUE(layer.AddTile(1, 0.0, 0.0, data_, maco::BuildingTileParseOptions(), true));
    building_render_test::TileRenderStyles styles;
    maco::BuildingStyleParam style_param;
    style_param.styles = &styles;
    EXPECT_TRUE(layer.ApplyStyle(style_param));
    layer.UpdateFrame(1000, maco::BuildingFadeSettings(), true);

    auto updates = vitrel::MakeSmart<vitrel::UpdateList>();
    building_render_test::TileRenderCommitter committer(&framework_, updates.Get());
    vitrel::LayoutParameter lp(&framework_);
    auto effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    layer.Layout(&lp, effect.Get(), &committer);
    EXPECT_FALSE(committer.items.empty());
    updates->LogicPass();
    updates->RenderPass();

    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    // The frame's ambient (the environment block's colour, as a
    // configuration sets it).
    vitrel::EnvParamBlockData env = vitrel::EnvironmentParam::DefaultValues();
    for (int i = 0; i < 3; ++i) env.ambient_light_color[i] = kYardAmbient;
    pipeline->GetContext()->GetEnvironmentRegistry()->GetOwn()->SetValues(env);
    pipeline->GetContext()->GetDefaultIbl()->SetAmbientContribution(0.0f);
    auto sun = SmartPtr<vitrel::DirectionalLightObj>::Adopt(new vitrel::DirectionalLightObj(true));
    sun->SetDirection(-0.3f, -0.5f, -0.8f);
    sun->SetColor(1.0f, 1.0f, 1.0f);
    sun->SetIntensity(1.0f);
    sun->SetWorldFlag(true);
    pipeline->GetContext()->GetDirectionalLights()->Add(sun.Get());
    screen->clear();
    for (const vitrel::Vector3f& p : probes) {
      vitrel::Vector3f at;
      EXPECT_TRUE(camera->LocalToScreen(at, p, true));
      screen->push_back(at);
    }
    building_render_test::CreateQueuedResources(&framework_, pipeline, camera);
    std::vector<uint8_t> pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera, &committer.items);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(kYardImageSize) * kYardImageSize * 4);
    return gl_image_test::TopRowFirst(pixels, kYardImageSize);
  }

  static const uint8_t* Pixel(const std::vector<uint8_t>& image, const vitrel::Vector3f& at) {
    const int32_t x = std::max(0, std::min(kYardImageSize - 1, static_cast<int32_t>(at.x)));
    const int32_t y = std::max(0, std::min(kYardImageSize - 1, static_cast<int32_t>(at.y)));
    return &image[(static_cast<size_t>(y) * kYardImageSize + static_cast<size_t>(x)) * 4];
  }

  float EyeDistance() const {
    const double side = std::max(block_.x1 - block_.x0, block_.y1 - block_.y0);
    return static_cast<float>(side / kYardBlockShare / 2 / tan(kYardFieldOfView / 2)) + height_;
  }

  maco::BuildingVectorData data_;
  Box block_;
  Box courtyard_;
  float height_ = 0.0f;
};

TEST_F(BuildingCourtyardRenderTest, SeenFromAboveTheCourtyardKeepsTheGround) {
  const float cx = static_cast<float>(courtyard_.cx());
  const float cy = static_cast<float>(courtyard_.cy());
  // Probes: the image's corner (nothing there but the clear colour), the
  // courtyard's inside on the ground, and the roof half-way between the
  // courtyard and the block's edge on the west side.
  const double hx = (courtyard_.x1 - courtyard_.x0) / 2 * kYardInsideShare;
  const double hy = (courtyard_.y1 - courtyard_.y0) / 2 * kYardInsideShare;
  const vitrel::Vector3f roof{static_cast<float>((block_.x0 + courtyard_.x0) / 2), cy, height_};
  std::vector<vitrel::Vector3f> probes = {{cx - static_cast<float>(hx), cy - static_cast<float>(hy), 0.0f},
                                          {cx + static_cast<float>(hx), cy + static_cast<float>(hy), 0.0f},
                                          roof};
  std::vector<vitrel::Vector3f> screen;
  const std::vector<uint8_t> image = Draw({cx, cy, EyeDistance()}, {cx, cy, 0.0f}, {0, 1, 0}, probes, &screen);
  ASSERT_EQ(screen.size(), 3u);
  const uint8_t* clear = &image[0];

  // Every pixel of the courtyard's inside shows the clear colour.
  const int32_t x0 = static_cast<int32_t>(std::min(screen[0].x, screen[1].x));
  const int32_t x1 = static_cast<int32_t>(std::max(screen[0].x, screen[1].x));
  const int32_t y0 = static_cast<int32_t>(std::min(screen[0].y, screen[1].y));
  const int32_t y1 = static_cast<int32_t>(std::max(screen[0].y, screen[1].y));
  ASSERT_GT(x1 - x0, 10) << "the courtyard spans pixels";
  ASSERT_GT(y1 - y0, 10) << "the courtyard spans pixels";
  size_t inside = 0, ground = 0;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      ++inside;
      ground += SameRgb(Pixel(image, vitrel::Vector3f{static_cast<float>(x), static_cast<float>(y), 0.0f}), clear);
    }
  }
  EXPECT_EQ(ground, inside) << "courtyard pixels of the clear colour";
  const uint8_t* r = Pixel(image, screen[2]);
  EXPECT_TRUE(SameHue(r, kYardRoofColour)) << "roof pixel " << int(r[0]) << "," << int(r[1]) << "," << int(r[2]);
}

TEST_F(BuildingCourtyardRenderTest, AtPitchSixtyTheFarCourtyardWallShowsThroughTheOpening) {
  const float cx = static_cast<float>(courtyard_.cx());
  const float cy = static_cast<float>(courtyard_.cy());
  const float distance = EyeDistance();
  const float pitch = kYardPitchDegrees * 3.14159265f / 180.0f;
  // The eye on the +y side: the courtyard's wall at its low-y side faces
  // it. Probes: the middle of that wall, and of the wall on the block's
  // outside facing the eye (a textured wall as well).
  const float wall_z = static_cast<float>(kYardWallSampleHeight) * height_;
  const std::vector<vitrel::Vector3f> probes = {{cx, static_cast<float>(courtyard_.y0), wall_z},
                                                {cx, static_cast<float>(block_.y1), wall_z}};
  std::vector<vitrel::Vector3f> screen;
  const std::vector<uint8_t> image =
      Draw({cx, cy + distance * sinf(pitch), distance * cosf(pitch)}, {cx, cy, 0.0f}, {0, 0, 1}, probes, &screen);
  ASSERT_EQ(screen.size(), 2u);
  const uint8_t* far_wall = Pixel(image, screen[0]);
  const uint8_t* near_wall = Pixel(image, screen[1]);
  EXPECT_TRUE(SameHue(near_wall, kYardWallColour))
      << "outside wall " << int(near_wall[0]) << "," << int(near_wall[1]) << "," << int(near_wall[2]);
  EXPECT_TRUE(SameHue(far_wall, kYardWallColour))
      << "courtyard wall " << int(far_wall[0]) << "," << int(far_wall[1]) << "," << int(far_wall[2]);
}

}  // namespace
