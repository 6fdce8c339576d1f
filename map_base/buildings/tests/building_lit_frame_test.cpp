// A lit building batch drawn by a real render pipeline frame on Mesa: the
// corner of one box building (its east and north walls) goes through the
// main scene pass, whose light pass fills the default-light pipeline blocks
// from the frame's environment (the ambient a configuration sets) and its
// main directional light. The walls are checked against a CPU port of the
// per-pixel light (within 2 levels): the wall facing the light is brighter
// than the one facing away, a light of energy 0 leaves the ambient only,
// and another ambient colour changes the walls. The lit frame is compared
// with a checked-in reference (channel tolerance 4, at most 0.5 % of the
// pixels differing; a diff image is written next to the test binary on
// failure).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_base/areas/effect/light_param_block.h"
#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/buildings/tests/building_render_test_support.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/resources/texture_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kLitImageSize = 64;
constexpr int kLitLevelTolerance = 2;  // against the CPU light
constexpr int kLitChannelTolerance = 4;
constexpr double kLitMaxDifferingShare = 0.005;
constexpr float kLitFieldOfView = 3.14159265f / 4.0f;
constexpr float kLitNearPlane = 1.0f;
constexpr float kLitFarPlane = 40.0f;
constexpr int32_t kLitTraceId = 10;
// The wall colour (palette entry 0).
constexpr float kLitWall[3] = {0.8f, 0.6f, 0.4f};
// The walls of the box: x and y from -1 to 1, height 2 (no height bands
// within reach, no 2D flattening).
constexpr float kLitHalfSide = 1.0f;
constexpr float kLitHeight = 2.0f;
constexpr float kLitBandHeights[4] = {1000.0f, 2000.0f, 3000.0f, 4000.0f};
constexpr float kLitBandScales[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kLitFlatHeight = 1000.0f;

struct LitFrame {
  float ambient[3];
  float light_energy;
};
// The main light: from the east (and a little south and above), so the east
// wall faces it and the north wall faces away.
constexpr float kLitLightDirection[3] = {-1.0f, 0.3f, -0.3f};  // the way it travels
constexpr float kLitLightColour[3] = {1.0f, 1.0f, 1.0f};

// The wall colour the per-pixel light gives for wall normal `n` (world):
// albedo x (ambient + light x max(0, n . -direction)).
void CpuWall(const LitFrame& frame, const float n[3], double out[3]) {
  const double l = sqrt(kLitLightDirection[0] * kLitLightDirection[0] + kLitLightDirection[1] * kLitLightDirection[1] +
                        kLitLightDirection[2] * kLitLightDirection[2]);
  const double facing =
      std::max(0.0, -(n[0] * kLitLightDirection[0] + n[1] * kLitLightDirection[1] + n[2] * kLitLightDirection[2]) / l);
  for (int i = 0; i < 3; ++i) {
    const double v = kLitWall[i] * (frame.ambient[i] + kLitLightColour[i] * frame.light_energy * facing);
    out[i] = std::min(1.0, v);
  }
}

class BuildingLitFrameTest : public gl_image_test::GlFrameworkTest {
 protected:
  BuildingLitFrameTest() : GlFrameworkTest(kLitImageSize) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gl_image_test::GlFrameworkTest::SetUp());
    // One transparent texel for the strip, facade and normal-map slots.
    texture_ = SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
    ASSERT_TRUE(texture_);
    uint8_t texel[4] = {0, 0, 0, 0};
    vitrel::ImageData image;
    image.width = 1;
    image.height = 1;
    image.format = vitrel::kPixelFormatRGBA8;
    ASSERT_TRUE(image.data.Attach(texel, sizeof texel));
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    ASSERT_TRUE(resource->Initialize(texture_.Get(), image, false, kLitTraceId));
    ASSERT_TRUE(framework_.GetResourceQueue()->Commit(resource.Get(), true));
  }
  void TearDown() override {
    texture_.Reset();
    gl_image_test::GlFrameworkTest::TearDown();
  }

  // The east (+x) and north (+y) walls as one lit batch renderer: position,
  // normal (x, y and the wall length), palette index, texture coordinate
  // (along the wall, building height) and tangent streams.
  SmartPtr<maco::LitBatchRenderer> MakeWalls(const vitrel::Matrix4x4f& view) {
    const float s = kLitHalfSide, h = kLitHeight, len = 2 * kLitHalfSide;
    const std::vector<float> positions = {s, -s, 0, s,  s, 0, s,  s, h, s, -s, h,   // east
                                          s, s,  0, -s, s, 0, -s, s, h, s, s,  h};  // north
    const std::vector<float> normals = {1, 0, len, 1, 0, len, 1, 0, len, 1, 0, len,
                                        0, 1, len, 0, 1, len, 0, 1, len, 0, 1, len};
    const std::vector<float> parts(8, 0.0f);
    const std::vector<float> texcoords = {0, h, len, h, len, h, 0, h, 0, h, len, h, len, h, 0, h};
    const std::vector<float> tangents = {0, 1, 0, 1, 0, 1, 0, 1, -1, 0, -1, 0, -1, 0, -1, 0};
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    std::vector<float> all;
    const std::vector<float>* streams[5] = {&positions, &normals, &parts, &texcoords, &tangents};
    const uint32_t strides[5] = {12, 12, 4, 8, 8};
    uint32_t offsets[5] = {};
    for (int i = 0; i < 5; ++i) {
      offsets[i] = static_cast<uint32_t>(all.size() * sizeof(float));
      all.insert(all.end(), streams[i]->begin(), streams[i]->end());
    }

    auto walls = vitrel::MakeSmart<maco::LitBatchRenderer>();
    walls->Initialize(rs_.Get());
    vitrel::RenderGeometry* geometry = walls->GetRenderCommand()->GetOrCreateRenderGeometry();
    vitrel::VertexBuffer* vb =
        vitrel::CreateVertexBufferResource(rs_.Get(), all.data(), static_cast<uint32_t>(all.size() * sizeof(float)),
                                           vitrel::kBufferResidencyClientCopy, kLitTraceId);
    vitrel::IndexBuffer* ib = vitrel::CreateIndexBufferResource(
        rs_.Get(), indices.data(), static_cast<uint32_t>(indices.size() * sizeof(uint16_t)),
        vitrel::kBufferResidencyClientCopy, 2, kLitTraceId);
    for (uint8_t i = 0; i < 5; ++i) geometry->Streams().SetStream(vb, strides[i], offsets[i], i);
    geometry->Indices().SetIndexBuffer(ib);
    if (vb != nullptr) vb->Release();
    if (ib != nullptr) ib->Release();
    vitrel::Texture* textures[3] = {texture_.Get(), texture_.Get(), texture_.Get()};
    walls->SetTextures(textures, 3);
    maco::DrawRange range;
    range.primitive = vitrel::kPrimitiveTriangles;
    range.first = 0;
    range.count = static_cast<uint32_t>(indices.size());
    walls->RangeLists().assign(1, std::vector<maco::DrawRange>(1, range));

    maco::LitBatchRendererState* state = walls->GetBatchState();
    const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
    memcpy(state->world_matrix, identity.m, sizeof state->world_matrix);
    vitrel::Matrix4x4f normal;
    maco::LightNormalMatrix(view, &normal);
    memcpy(state->normal_matrix, normal.m, sizeof state->normal_matrix);
    state->switch_3d = 1;
    state->normal_z = 0.0f;
    state->height_2d = kLitFlatHeight;
    memcpy(state->reduce_heights, kLitBandHeights, sizeof state->reduce_heights);
    memcpy(state->reduce_scales, kLitBandScales, sizeof state->reduce_scales);
    // No far fade: the ramps start and end at factor 1.
    const float no_fade[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    memcpy(state->far_fade_param, no_fade, sizeof no_fade);
    memcpy(state->far_fade_color_param, no_fade, sizeof no_fade);
    for (int i = 0; i < maco::kBatchPaletteSize; ++i) {
      state->sub_key_colors[i][0] = kLitWall[0];
      state->sub_key_colors[i][1] = kLitWall[1];
      state->sub_key_colors[i][2] = kLitWall[2];
      state->sub_key_colors[i][3] = 1.0f;
    }
    return walls;
  }

  // One frame of the walls lit by `frame`, top row first; `east` and
  // `north` get the screen points of the walls' centres.
  std::vector<uint8_t> Draw(const LitFrame& frame, vitrel::Vector3f* east, vitrel::Vector3f* north) {
    vitrel::Camera* camera = gl_image_test::NewSquareCamera(kLitImageSize);
    camera->SetPerspective(kLitFieldOfView, 1.0f, kLitNearPlane, kLitFarPlane);
    camera->LookAt(vitrel::Vector3f{5.0f, 4.0f, 4.0f}, vitrel::Vector3f{0.0f, 0.0f, 1.0f}, vitrel::Vector3f{0, 0, 1});
    camera->UpdateMatrices();
    EXPECT_TRUE(camera->LocalToScreen(*east, vitrel::Vector3f{kLitHalfSide, 0.0f, kLitHeight / 2}, true));
    EXPECT_TRUE(camera->LocalToScreen(*north, vitrel::Vector3f{0.0f, kLitHalfSide, kLitHeight / 2}, true));

    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    vitrel::PipelineContext* context = pipeline->GetContext();
    // The configuration's ambient: the environment block's colour, not the
    // spherical harmonics.
    vitrel::EnvParamBlockData env = vitrel::EnvironmentParam::DefaultValues();
    for (int i = 0; i < 3; ++i) env.ambient_light_color[i] = frame.ambient[i];
    context->GetEnvironmentRegistry()->GetOwn()->SetValues(env);
    context->GetDefaultIbl()->SetAmbientContribution(0.0f);
    auto sun = SmartPtr<vitrel::DirectionalLightObj>::Adopt(new vitrel::DirectionalLightObj(true));
    sun->SetDirection(kLitLightDirection[0], kLitLightDirection[1], kLitLightDirection[2]);
    sun->SetColor(kLitLightColour[0], kLitLightColour[1], kLitLightColour[2]);
    sun->SetIntensity(frame.light_energy);
    sun->SetWorldFlag(true);
    context->GetDirectionalLights()->Add(sun.Get());

    std::vector<SmartPtr<vitrel::Renderer>> items = {SmartPtr<vitrel::Renderer>(MakeWalls(camera->GetViewMatrix()))};
    building_render_test::CreateQueuedResources(&framework_, pipeline, camera);
    const std::vector<uint8_t> pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera, &items);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(kLitImageSize) * kLitImageSize * 4);
    return gl_image_test::TopRowFirst(pixels, kLitImageSize);
  }

  static const uint8_t* Pixel(const std::vector<uint8_t>& image, const vitrel::Vector3f& at) {
    const int32_t x = std::max(0, std::min(kLitImageSize - 1, static_cast<int32_t>(at.x)));
    const int32_t y = std::max(0, std::min(kLitImageSize - 1, static_cast<int32_t>(at.y)));
    return &image[(static_cast<size_t>(y) * kLitImageSize + static_cast<size_t>(x)) * 4];
  }
  static void ExpectNear(const uint8_t* pixel, const double want[3], const char* what) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(pixel[i], want[i] * 255.0, kLitLevelTolerance) << what << " channel " << i;
    }
    EXPECT_EQ(pixel[3], 255) << what;
  }
  static int Sum(const uint8_t* p) { return p[0] + p[1] + p[2]; }

  SmartPtr<vitrel::Texture> texture_;
};

constexpr float kLitEastNormal[3] = {1.0f, 0.0f, 0.0f};
constexpr float kLitNorthNormal[3] = {0.0f, 1.0f, 0.0f};

TEST_F(BuildingLitFrameTest, WallsAreLitByTheFramesAmbientAndMainLight) {
  const LitFrame lit = {{0.3f, 0.3f, 0.3f}, 1.0f};
  vitrel::Vector3f east, north;
  const std::vector<uint8_t> image = Draw(lit, &east, &north);
  double want[3];
  CpuWall(lit, kLitEastNormal, want);
  ExpectNear(Pixel(image, east), want, "east wall, facing the light");
  CpuWall(lit, kLitNorthNormal, want);
  ExpectNear(Pixel(image, north), want, "north wall, facing away");
  EXPECT_GT(Sum(Pixel(image, east)), Sum(Pixel(image, north)) + 60) << "the lit side is brighter";
  gl_image_test::ExpectMatchesReference(
      image, kLitImageSize, std::string(BUILDING_EFFECT_TEST_DATA_DIR) + "/building_walls_lit_frame.png",
      kLitChannelTolerance, kLitMaxDifferingShare,
      std::string(BUILDING_EFFECT_TEST_OUTPUT_DIR) + "/building_walls_lit_frame_diff.png");

  // The light's energy 0: both walls show the ambient share only.
  const LitFrame dark = {{0.3f, 0.3f, 0.3f}, 0.0f};
  const std::vector<uint8_t> unlit = Draw(dark, &east, &north);
  CpuWall(dark, kLitEastNormal, want);
  ExpectNear(Pixel(unlit, east), want, "east wall, no light");
  ExpectNear(Pixel(unlit, north), want, "north wall, no light");

  // Another ambient colour changes the walls' colour.
  const LitFrame green = {{0.1f, 0.5f, 0.1f}, 1.0f};
  const std::vector<uint8_t> tinted = Draw(green, &east, &north);
  CpuWall(green, kLitNorthNormal, want);
  ExpectNear(Pixel(tinted, north), want, "north wall, green ambient");
  CpuWall(green, kLitEastNormal, want);
  ExpectNear(Pixel(tinted, east), want, "east wall, green ambient");
}

}  // namespace
