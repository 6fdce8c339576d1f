// A shop batch drawn on Mesa through the technique library's palette
// renderers: each shop's colour slot picks its colour from the batch
// material's colour role of its part, and a colour override shows in the
// next frame without new geometry.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/indoor/indoor_mesh_items.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/indoor/meshes/indoor_shop_batch_renderer.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"

namespace {

constexpr int32_t kShopDrawSize = 64;
constexpr float kShopDrawFieldOfView = 3.14159265f / 4.0f;
constexpr float kShopDrawExtent = 100.0f;
// The flat part draws with the fourth style colour; the others must not
// show.
constexpr uint32_t kShopDrawRed = 0xFFE02010u;
constexpr uint32_t kShopDrawBlue = 0xFF1030E0u;
constexpr uint32_t kShopDrawGreen = 0xFF20E030u;
constexpr uint32_t kShopDrawYellow = 0xFFE0E020u;
constexpr int kShopDrawTolerance = 8;

class IndoorShopBatchDrawTest : public gl_image_test::GlFrameworkTest {
 protected:
  IndoorShopBatchDrawTest() : GlFrameworkTest(kShopDrawSize) {}

  // The batch seen straight down, its 100 x 100 area filling most of the
  // image; RGBA rows, top first.
  std::vector<uint8_t> Draw(const maco::IndoorShopBatch& batch, const maco::IndoorShopBatchMaterial& material,
                            int32_t* made) {
    std::vector<vitrel::SmartPtr<maco::EffectRenderer>> items;
    *made = maco::MakeIndoorShopBatchRenderers(&framework_, batch, material, &material_data_, &items);
    const float half = kShopDrawExtent / 2;
    const float distance = 1.1f * half / tanf(kShopDrawFieldOfView / 2);
    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    vitrel::Camera* camera = gl_image_test::NewSquareCamera(kShopDrawSize);
    camera->SetPerspective(kShopDrawFieldOfView, 1.0f, 1.0f, distance * 2);
    camera->LookAt(vitrel::Vector3f{half, half, distance}, vitrel::Vector3f{half, half, 0.0f},
                   vitrel::Vector3f{0, 1, 0});
    const std::vector<uint8_t> pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera, &items);
    return gl_image_test::TopRowFirst(pixels, kShopDrawSize);
  }
  void TearDown() override {
    material_data_.Reset();
    GlFrameworkTest::TearDown();
  }

  vitrel::SmartPtr<maco::MaterialData> material_data_;
};

// A flat square shop from (x0, y0) to (x1, y1).
vitrel::SmartPtr<maco::IndoorMeshItem> DrawShop(uint64_t id, float x0, float y0, float x1, float y1) {
  auto item = vitrel::MakeSmart<maco::IndoorMeshItem>();
  maco::IndoorMeshPart& flat = item->parts[maco::kIndoorPartFlat];
  flat.positions = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
  flat.indices = {0, 1, 2, 0, 2, 3};
  flat.used = true;
  item->shops.push_back({id, 0});
  return item;
}

// A shop style whose fourth colour is `flat` and every other colour green.
maco::IndoorShopStyle DrawStyle(uint64_t key, uint32_t flat) {
  maco::IndoorShopStyle style;
  style.style_key = key;
  for (int32_t c = 0; c < maco::kIndoorColorEntries; ++c) style.colors[c] = {kShopDrawGreen, 1.0f};
  style.colors[3] = {flat, 1.0f};
  return style;
}

bool DrawNear(const uint8_t* p, uint32_t argb) {
  return abs(p[0] - static_cast<int>((argb >> 16) & 0xFF)) <= kShopDrawTolerance &&
         abs(p[1] - static_cast<int>((argb >> 8) & 0xFF)) <= kShopDrawTolerance &&
         abs(p[2] - static_cast<int>(argb & 0xFF)) <= kShopDrawTolerance;
}

size_t DrawCount(const std::vector<uint8_t>& image, uint32_t argb) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < image.size(); i += 4) n += DrawNear(&image[i], argb) ? 1 : 0;
  return n;
}

TEST_F(IndoorShopBatchDrawTest, EachShopDrawsInItsSlotsColourAndAnOverrideShowsInTheNextFrame) {
  maco::IndoorShopBatch batch;
  // The centre shop and a corner shop of the same size.
  batch.AddShop(0, *DrawShop(1, 35, 35, 65, 65));
  batch.AddShop(1, *DrawShop(2, 0, 0, 30, 30));
  ASSERT_TRUE(batch.Upload(rs_.Get()));
  maco::IndoorEffectHolder holder(maco::kIndoorKindShop);

  // The shops take override slots with their own colours.
  maco::IndoorStyleSet set;
  set.version = 1;
  set.shop_styles[1] = DrawStyle(0x100000001ull, kShopDrawRed);
  set.shop_styles[2] = DrawStyle(0x100000002ull, kShopDrawBlue);
  ASSERT_TRUE(batch.ApplyOverrides(maco::kIndoorOverrideByShopId, &set));
  maco::IndoorShopBatchMaterial material;
  material.Update(holder, &batch);

  int32_t made = 0;
  std::vector<uint8_t> image = Draw(batch, material, &made);
  EXPECT_EQ(1, made) << "one flat geometry";
  ASSERT_EQ(static_cast<size_t>(kShopDrawSize) * kShopDrawSize * 4, image.size());
  const uint8_t* centre = &image[(static_cast<size_t>(kShopDrawSize / 2) * kShopDrawSize + kShopDrawSize / 2) * 4];
  EXPECT_TRUE(DrawNear(centre, kShopDrawRed)) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
  // Both squares are 30 x 30 of the ~110 x 110 view: about 7 % each.
  const size_t area = static_cast<size_t>(kShopDrawSize) * kShopDrawSize;
  const size_t red = DrawCount(image, kShopDrawRed);
  const size_t blue = DrawCount(image, kShopDrawBlue);
  EXPECT_GT(red, area / 20);
  EXPECT_GT(blue, area / 20);
  EXPECT_LT(abs(static_cast<int>(red) - static_cast<int>(blue)), static_cast<int>(area / 50));
  EXPECT_EQ(0u, DrawCount(image, kShopDrawGreen)) << "another role's colour";

  // A new colour for the centre shop: the slot floats change, the geometry
  // stays.
  set.version = 2;
  set.shop_styles[1] = DrawStyle(0x100000003ull, kShopDrawYellow);
  ASSERT_TRUE(batch.ApplyOverrides(maco::kIndoorOverrideByShopId, &set));
  material.Update(holder, &batch);
  image = Draw(batch, material, &made);
  centre = &image[(static_cast<size_t>(kShopDrawSize / 2) * kShopDrawSize + kShopDrawSize / 2) * 4];
  EXPECT_TRUE(DrawNear(centre, kShopDrawYellow)) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
  EXPECT_EQ(0u, DrawCount(image, kShopDrawRed));
  EXPECT_GT(DrawCount(image, kShopDrawBlue), area / 20);
}

TEST_F(IndoorShopBatchDrawTest, NoRenderersBeforeTheUploadOrWithoutAFramework) {
  maco::IndoorShopBatch batch;
  batch.AddShop(0, *DrawShop(1, 0, 0, 10, 10));
  maco::IndoorShopBatchMaterial material;
  std::vector<vitrel::SmartPtr<maco::EffectRenderer>> items;
  EXPECT_EQ(0, maco::MakeIndoorShopBatchRenderers(&framework_, batch, material, &material_data_, &items));
  ASSERT_TRUE(batch.Upload(rs_.Get()));
  EXPECT_EQ(0, maco::MakeIndoorShopBatchRenderers(nullptr, batch, material, &material_data_, &items));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(1, maco::MakeIndoorShopBatchRenderers(&framework_, batch, material, &material_data_, &items));
  EXPECT_EQ(1u, items.size());
  batch.ReleaseGpuData();
  items.clear();
  EXPECT_EQ(0, maco::MakeIndoorShopBatchRenderers(&framework_, batch, material, &material_data_, &items));
}

}  // namespace
