// Indoor effects drawn on Mesa. An indoor floor through the real path: the
// indoor sources (the building's outline is a ring with a courtyard hole,
// two shops inside), the indoor parser, the floor resource's floor mesh
// in the tile's GPU buffers, shop styles that group the pieces into floor
// records, the unlit indoor building effect and a render pipeline frame
// seen at a pitch of 50 degrees, with the building's roof asked as ear
// clipping and as a fan. The image is compared with a checked-in
// reference (channel tolerance 8, at most 0.5 % of the pixels differing; a
// diff image is written next to the test binary on failure). The indoor
// line effect's items are checked over a real texture here too.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/indoor_floor_data.h"
#include "map_base/indoor/meshes/indoor_building_render_effect.h"
#include "map_base/indoor/meshes/indoor_line_area_effects.h"
#include "map_base/indoor/tests/indoor_effect_test_support.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kFloorImageSize = 128;
constexpr int kFloorChannelTolerance = 8;
constexpr double kFloorMaxDifferingShare = 0.005;
constexpr float kFloorPitchDegrees = 50.0f;
constexpr float kFloorFieldOfView = 3.14159265f / 4.0f;
constexpr float kFloorNearPlane = 1.0f;
constexpr float kFloorViewMargin = 1.2f;
// The building: 100 x 60 with a 20 x 20 courtyard; slab height 2, shops 8.
constexpr float kFloorWidth = 100.0f;
constexpr float kFloorDepth = 60.0f;
constexpr float kFloorSlab = 2.0f;
constexpr float kFloorShopHeight = 8.0f;
// Shop colours (ARGB): roof (entry 1), side (3), outline (5).
constexpr uint32_t kFloorRedRoof = 0xFFD03020u;
constexpr uint32_t kFloorBlueRoof = 0xFF2050D0u;
constexpr uint32_t kFloorGreyRoof = 0xFFB0B0A8u;

class IndoorGlTest : public gl_image_test::GlFrameworkTest {
 protected:
  IndoorGlTest() : GlFrameworkTest(kFloorImageSize) {}
};

maco::IndoorShopStyle FloorShop(uint64_t key, uint32_t roof) {
  maco::IndoorShopStyle shop;
  shop.style_key = key;
  // Sides a darker shade of the roof, outlines near black.
  const uint32_t side = 0xFF000000u | ((roof >> 1) & 0x7F7F7Fu);
  shop.colors[0] = {roof, 0.0f};
  shop.colors[2] = {side, 0.0f};
  shop.colors[4] = {0xFF202020u, 0.0f};
  return shop;
}

// The pixel a world point falls on for a camera at `eye` looking at
// `target` with z up, or false behind the eye.
bool FloorProject(const float eye[3], const float target[3], const float p[3], int* px, int* py) {
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const float fl = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float& v : f) v /= fl;
  // right = f x up, up' = right x f (up = z).
  float r[3] = {f[1], -f[0], 0.0f};
  const float rl = sqrtf(r[0] * r[0] + r[1] * r[1]);
  r[0] /= rl;
  r[1] /= rl;
  const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  const float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  const float z = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
  if (z <= 0) return false;
  const float t = tanf(kFloorFieldOfView / 2);
  const float x = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / (z * t);
  const float y = (d[0] * u[0] + d[1] * u[1] + d[2] * u[2]) / (z * t);
  // The engine's camera shows world +x towards the image's left for a z-up
  // look-at (as the reference image shows).
  *px = static_cast<int>((1 - x) / 2 * kFloorImageSize);
  *py = static_cast<int>((1 - y) / 2 * kFloorImageSize);
  return true;
}

TEST_F(IndoorGlTest, IndoorFloorWithACourtyardAndTwoShopsAtPitchFifty) {
  // The building's roof asked as a fan too: an outline with a hole is
  // clipped into ears all the same, so the picture is the same.
  for (uint8_t fan : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "fan " << int(fan));
    // The building outline: a ring with a courtyard hole. The walls and
    // outlines walk the rings one after another as one loop, so each ring
    // repeats its first point and the two edges that join the rings (outer
    // end to hole start, hole end back to the outer start) are hidden.
    indoor_effect_test::SourceRings building;
    building.AddRing({0, 0, 0, kFloorWidth, 0, 0, kFloorWidth, kFloorDepth, 0, 0, kFloorDepth, 0, 0, 0, 0}, true);
    building.AddRing({40, 20, 0, 40, 40, 0, 60, 40, 0, 60, 20, 0, 40, 20, 0}, true);
    const uint32_t joins[] = {4, 9};
    indoor_effect_test::SourceRings red;
    red.AddRing(indoor_effect_test::SquareRing(8, 8, 22), true);
    indoor_effect_test::SourceRings blue;
    blue.AddRing(indoor_effect_test::SquareRing(70, 30, 22), true);
    maco::IndoorFloorSources floor;
    floor.sources = {building.Source(kFloorSlab, 1), red.Source(kFloorShopHeight, 2), blue.Source(kFloorShopHeight, 3)};
    floor.sources[0].fan = fan;
    floor.sources[0].hidden_edges = joins;
    floor.sources[0].hidden_edge_count = 2;
    floor.level_bucket = 1;

    auto layer = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
    ASSERT_TRUE(layer->AddFloorMeshes(floor));
    ASSERT_EQ(layer->FloorMeshes().size(), 1u);
    ASSERT_TRUE(layer->UploadFloorMeshes(rs_.Get()));
    maco::IndoorStyleSet shops;
    shops.version = 1;
    shops.shop_styles[1] = FloorShop(1, kFloorGreyRoof);
    shops.shop_styles[2] = FloorShop(2, kFloorRedRoof);
    shops.shop_styles[3] = FloorShop(3, kFloorBlueRoof);
    ASSERT_TRUE(layer->RefreshFloorMeshStyles({maco::kIndoorStyleModeShopByPiece, &shops}));
    ASSERT_EQ(layer->FloorMeshes()[0]->FloorData()->GetFloorCount(), 3);

    SmartPtr<maco::IndoorBuildingRenderStyle> style = indoor_effect_test::MakeIndoorStyle(&framework_);
    maco::TileBatchRecord record;
    record.render_style = style.Get();
    indoor_effect_test::KeepingCommitter committer(&framework_);
    maco::EffectLayoutFields fields;
    fields.framework = &framework_;
    fields.render_system = rs_.Get();
    fields.committer = &committer;
    fields.record = &record;
    auto effect = vitrel::MakeSmart<maco::IndoorBuildingRenderEffectGeneral>();
    layer->LayoutFloorMeshes(&fields, effect.Get());
    // Side, roof and outline of each of the three floors.
    ASSERT_EQ(committer.items.size(), 9u);

    const float cx = kFloorWidth / 2;
    const float cy = kFloorDepth / 2;
    const float distance = kFloorViewMargin * kFloorWidth / 2 / tanf(kFloorFieldOfView / 2);
    const float pitch = kFloorPitchDegrees * 3.14159265f / 180.0f;
    const float eye[3] = {cx, cy - distance * sinf(pitch), distance * cosf(pitch)};
    const float target[3] = {cx, cy, 0.0f};
    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    vitrel::Camera* camera = gl_image_test::NewSquareCamera(kFloorImageSize);
    camera->SetPerspective(kFloorFieldOfView, 1.0f, kFloorNearPlane, distance * 3 + kFloorNearPlane);
    camera->LookAt(vitrel::Vector3f{eye[0], eye[1], eye[2]}, vitrel::Vector3f{target[0], target[1], target[2]},
                   vitrel::Vector3f{0, 0, 1});
    const std::vector<uint8_t> pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera, &committer.items);
    effect.Reset();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kFloorImageSize) * kFloorImageSize * 4);

    // Top row first, as the reference stores it.
    const std::vector<uint8_t> image = gl_image_test::TopRowFirst(pixels, kFloorImageSize);
    auto at = [&image](int x, int y) { return &image[(static_cast<size_t>(y) * kFloorImageSize + x) * 4]; };
    auto near_argb = [](const uint8_t* p, uint32_t argb) {
      return abs(p[0] - static_cast<int>((argb >> 16) & 0xFF)) <= 3 &&
             abs(p[1] - static_cast<int>((argb >> 8) & 0xFF)) <= 3 && abs(p[2] - static_cast<int>(argb & 0xFF)) <= 3;
    };
    // The shops' roofs in their own colours, over the slab's roof; through
    // the courtyard the clear colour shows.
    struct FloorPixelCase {
      const char* what;
      float point[3];
      uint32_t argb;
      bool expect_color;
    };
    const FloorPixelCase cases[] = {
        {"red shop roof", {19, 19, kFloorShopHeight}, kFloorRedRoof, true},
        {"blue shop roof", {81, 41, kFloorShopHeight}, kFloorBlueRoof, true},
        {"slab roof", {50, 10, kFloorSlab}, kFloorGreyRoof, true},
        {"courtyard", {50, 30, 0}, kFloorGreyRoof, false},
    };
    for (const FloorPixelCase& c : cases) {
      int x = 0;
      int y = 0;
      ASSERT_TRUE(FloorProject(eye, target, c.point, &x, &y)) << c.what;
      ASSERT_TRUE(x >= 0 && x < kFloorImageSize && y >= 0 && y < kFloorImageSize) << c.what;
      const uint8_t* p = at(x, y);
      EXPECT_EQ(near_argb(p, c.argb), c.expect_color)
          << c.what << " at " << x << ", " << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }

    gl_image_test::ExpectMatchesReference(
        image, kFloorImageSize, std::string(INDOOR_EFFECT_TEST_DATA_DIR) + "/indoor_floor.png", kFloorChannelTolerance,
        kFloorMaxDifferingShare,
        std::string(INDOOR_EFFECT_TEST_OUTPUT_DIR) + "/indoor_floor_diff_fan" + std::to_string(fan) + ".png");
  }
}

// --- the indoor line effect over a real texture ----------------------------------------

class IndoorLineGlTest : public IndoorGlTest {
 protected:
  void SetUp() override {
    IndoorGlTest::SetUp();
    set_ = std::make_unique<maco::RenderBatchSet>(rs_.Get(), 1);
    ASSERT_TRUE(set_->BuildVertexBuffers({4096, vitrel::kBufferUsageGpuStatic, 1}, true));
    ASSERT_TRUE(set_->BuildIndexBuffers({4096, vitrel::kBufferUsageGpuStatic, 2, 1}, true));
    texture_ = rs_->CreateTexture();
    ASSERT_NE(texture_, nullptr);
    const uint8_t texel[4] = {255, 255, 255, 255};
    ASSERT_EQ(texture_->Create(vitrel::TextureDesc(1, 1, vitrel::kFormatCodeRGBA8), texel), 0);
    held_ = vitrel::MakeSmart<vitrel::RenderTexture>(false, vitrel::kFormatCodeRGBA8, 1, 1, vitrel::SamplerDesc(),
                                                     false, vitrel::kRenderTextureUsageColor, texture_);
    style_ = vitrel::MakeSmart<maco::LineRenderStyle>();
    style_->SetSortKey(4, 70);
    style_->inner_width = 6.0f;
    style_->previous_inner_width = 2.0f;
    style_->inner_color.current = {0.2f, 0.4f, 0.6f, 0.8f};
    record_.render_style = style_.Get();
    record_.buffer_set = set_.get();
    record_.indoor.order_word = 0x12345FFFu;
    record_.indoor.floor_code = 6;
    record_.layout_flags = 7;
    data_.vertex_count = 8;
    data_.vertex_offset = 48;
    data_.index_count = 7;
    data_.index_offset = 20;
    committer_ = std::make_unique<indoor_effect_test::KeepingCommitter>(&framework_);
    fields_.framework = &framework_;
    fields_.render_system = rs_.Get();
    fields_.committer = committer_.get();
    fields_.record = &record_;
    framework_.GetStateMachine()->SetupFloat(maco::kIndoorFloatParamLineScale, 2.0f);
    framework_.GetStateMachine()->SetupFloat(maco::kIndoorFloatParamLineFactor, 5.0f);
  }
  void TearDown() override {
    committer_.reset();
    style_.Reset();
    held_.Reset();
    if (texture_ != nullptr) texture_->Release();
    set_.reset();
    IndoorGlTest::TearDown();
  }

  std::unique_ptr<maco::RenderBatchSet> set_;
  vitrel::Texture* texture_ = nullptr;
  SmartPtr<vitrel::RefCounted> held_;
  SmartPtr<maco::LineRenderStyle> style_;
  maco::TileBatchRecord record_;
  maco::IndoorLineRenderData data_;
  std::unique_ptr<indoor_effect_test::KeepingCommitter> committer_;
  maco::EffectLayoutFields fields_;
};

TEST_F(IndoorLineGlTest, OneItemPerTileOverItsTextureWithWholeTriangles) {
  struct LineCase {
    bool lit;
    uint64_t key;
    int32_t pass_kind;
  };
  const LineCase cases[] = {{false, 0x0001000200030004ull, 2}, {true, (6ull << 58) | 5, 1}};
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "lit " << c.lit);
    committer_->items.clear();
    style_->default_texture.Reset();
    std::vector<int32_t> asked;
    SmartPtr<maco::IndoorLineRenderEffectGeneral> effect =
        c.lit ? SmartPtr<maco::IndoorLineRenderEffectGeneral>(
                    vitrel::MakeSmart<maco::IndoorLineLightRenderEffectGeneral>())
              : vitrel::MakeSmart<maco::IndoorLineRenderEffectGeneral>();
    effect->SetTextureSource([&](int32_t id) {
      asked.push_back(id);
      return held_;
    });
    effect->SetRenderData(&data_);
    record_.grid_key = c.key;
    fields_.pass_kind = c.pass_kind;
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    EXPECT_EQ(asked, std::vector<int32_t>{3});
    EXPECT_EQ(style_->default_texture.Get(), held_.Get()) << "kept by the style";
    auto* item = static_cast<maco::EffectRenderer*>(committer_->items[0].Get());
    if (c.lit) {
      EXPECT_EQ(typeid(*item), typeid(maco::IndoorLitLineRenderer));
      EXPECT_EQ(item->GetMaterialData()->id, 129);
    } else {
      EXPECT_EQ(typeid(*item), typeid(maco::IndoorPipelineLineRenderer));
      EXPECT_EQ(item->GetMaterialData()->id, 128);
      EXPECT_EQ(item->GetSecondFlags() & 1u, 1u);
    }
    const vitrel::RenderGeometry* geometry = item->GetRenderCommand()->GetRenderGeometry();
    ASSERT_NE(geometry, nullptr);
    // 7 indexes draw 2 triangles, from index 20 / 2.
    EXPECT_EQ(geometry->Part(0).primitive_count, 2u);
    EXPECT_EQ(geometry->Part(0).first_index, 10u);
    ASSERT_EQ(geometry->Part(0).textures.size(), 1u);
    EXPECT_EQ(geometry->Part(0).textures[0].Get(), texture_);
    EXPECT_EQ(geometry->Streams().Get(0).offset, 48u);
    EXPECT_EQ(geometry->Streams().Get(0).stride, 24u);
    EXPECT_EQ(geometry->Streams().Get(1).offset, 64u);
    // Level b + 100000 for every key type; order a << 24 + 106001.
    const vitrel::CommandToken& token = item->GetCommandToken();
    EXPECT_EQ(token.order >> 32, 70 + 100000);
    EXPECT_EQ(token.order & 0xFFFFFFFF, (4u << 24) + 106001u);
    // Order word without its low 11 bits, floor code & 3, layout flags & 3,
    // and pass kind 2.
    EXPECT_EQ(static_cast<uint64_t>(token.flags), 0x12345800ull | (2u << 3) | (3u << 1) | (c.pass_kind == 2 ? 1u : 0u));
    auto* line = static_cast<maco::LineEffectRenderer*>(item);
    // 2 x 5 x 0.1 x the inner width at 1.0 (6).
    EXPECT_FLOAT_EQ(line->GetLineState()->width_param[0], 6.0f);
    EXPECT_FLOAT_EQ(line->GetLineState()->color[2], 0.6f);
    EXPECT_FLOAT_EQ(line->GetLineState()->base_alpha, 0.8f);
  }
}

TEST_F(IndoorLineGlTest, NothingWithoutVerticesIndexesRecordOrTexture) {
  auto effect = vitrel::MakeSmart<maco::IndoorLineRenderEffectGeneral>();
  effect->SetRenderData(&data_);
  // No texture source and none in the style.
  effect->LayoutFields(&fields_);
  // A source that has no texture 3.
  effect->SetTextureSource([](int32_t) { return SmartPtr<vitrel::RefCounted>(); });
  effect->LayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
  effect->SetTextureSource([this](int32_t) { return held_; });
  for (uint32_t* zeroed : {&data_.vertex_count, &data_.index_count}) {
    const uint32_t kept = *zeroed;
    *zeroed = 0;
    effect->LayoutFields(&fields_);
    *zeroed = kept;
  }
  fields_.record = nullptr;
  effect->LayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
  fields_.record = &record_;
  effect->LayoutFields(&fields_);
  EXPECT_EQ(committer_->items.size(), 1u);
}

}  // namespace
