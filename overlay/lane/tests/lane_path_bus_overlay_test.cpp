/*
 * Checks how a style spreads from the overlay to its items, how it arrives through the registry,
 * and when the link draws nothing. The textures are null GPU objects, so the cases compare
 * pointers, tints and flags, and they run without a camera. Items are added through one helper and
 * read back through the wraps it returns, in the order in which they were added.
 */
#include "overlay/lane/lane_path_bus_overlay.h"

#include <gtest/gtest.h>

#include <vector>

#include "overlay/core/tests/null_gpu_texture.h"

namespace lanerender {
namespace {

// The returned wrap refers to the same item that the overlay received, so a test can inspect it
// later. EXPECT_TRUE is used because the ASSERT macros return without a value and do not compile
// in a function with a result.
veld::MapOverlayItemWrap AddItem(LanePathBusOverlay& overlay, int32_t kind) {
  auto proxy = vitrel::MakeSmart<LanePathBusItemProxy>(0, true);
  proxy->impl()->setKind(kind);
  EXPECT_TRUE(overlay.addItemInner(proxy));
  return proxy;
}

TEST(LanePathBusOverlayTest, TexturesAndTintReachTheItemsOfTheirKind) {
  auto overlay = vitrel::MakeSmart<LanePathBusOverlay>(true);
  auto a = vitrel::MakeSmart<veld::gpu_test::NullGpuTexture>();
  auto b = vitrel::MakeSmart<veld::gpu_test::NullGpuTexture>();
  // Without items: only the textures and the colour are kept.
  EXPECT_FALSE(overlay->hasTextures());
  overlay->setTextureAndColor(a.Get(), b.Get(), vitrel::Vector4f{0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_TRUE(overlay->hasTextures());
  EXPECT_EQ(overlay->firstTexture(), a.Get());
  EXPECT_EQ(overlay->secondTexture(), b.Get());
  EXPECT_FLOAT_EQ(overlay->color().w, 0.4f);

  std::vector<veld::MapOverlayItemWrap> items;
  // Kinds 0 and 3 lie on either side of the two styled kinds; their items must keep the defaults,
  // a null texture and a white tint, hence the red of 1.0 expected below.
  for (int32_t kind : {1, 2, 0, 3}) items.push_back(AddItem(*overlay, kind));
  overlay->setTextureAndColor(a.Get(), b.Get(), vitrel::Vector4f{0.5f, 0.6f, 0.7f, 0.8f});
  struct Expect {
    vitrel::Texture* texture;
    float red;
  };
  const Expect expected[] = {{a.Get(), 0.5f}, {b.Get(), 0.5f}, {nullptr, 1.0f}, {nullptr, 1.0f}};
  for (size_t i = 0; i < items.size(); ++i) {
    // The static_cast relies on AddItem, which creates nothing but LanePathBusItem objects.
    auto* item = static_cast<LanePathBusItem*>(veld::ItemImpl(items[i]));
    float tint[4] = {0, 0, 0, 0};
    item->getTint(tint);
    EXPECT_EQ(item->getTexture(), expected[i].texture) << i;
    EXPECT_FLOAT_EQ(tint[0], expected[i].red) << i;
  }

  // A second call releases the earlier textures' references.
  auto c = vitrel::MakeSmart<veld::gpu_test::NullGpuTexture>();
  // The same texture goes in both places, so the item of kind 2, items[1], must change from b to
  // c.
  overlay->setTextureAndColor(c.Get(), c.Get(), vitrel::Vector4f{});
  EXPECT_EQ(static_cast<LanePathBusItem*>(veld::ItemImpl(items[1]))->getTexture(), c.Get());
  EXPECT_EQ(overlay->firstTexture(), c.Get());
}

TEST(LanePathBusOverlayTest, TheRegistryFindsTheOverlayAndHandsItTheLaneStyle) {
  lane::LaneOverlayRegistry registry;
  // Built without locking, so this case takes the paths that skip the overlay's lock.
  auto overlay = vitrel::MakeSmart<LanePathBusOverlay>(false);
  registry.AddOverlay(std::make_shared<LanePathBusOverlayLink>(overlay));
  const std::shared_ptr<lane::ILaneOverlay> found = registry.FindOverlay(lane::kLanePathBusOverlayCode);
  ASSERT_NE(found, nullptr);
  auto texture = vitrel::MakeSmart<veld::gpu_test::NullGpuTexture>();
  // A null second texture is a valid style: it is stored as null, and the style still counts as
  // applied.
  found->applyLaneStyle(texture.Get(), nullptr, lane::LaneOverlayColor{1.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_TRUE(overlay->hasTextures());
  EXPECT_EQ(overlay->firstTexture(), texture.Get());
  EXPECT_EQ(overlay->secondTexture(), nullptr);
}

}  // namespace
TEST(LanePathBusOverlayTest, PointsDrawOnlyInTheSecondLanePassWithATarget) {
  auto overlay = vitrel::MakeSmart<LanePathBusOverlay>(true);
  LanePathBusOverlayLink link(overlay);
  // Layer 55 is the direct neighbour of the drawing layer 56, so a comparison by range instead of
  // equality would fail here.
  EXPECT_EQ(link.laneRenderParameter(55), nullptr);
  EXPECT_NE(link.laneRenderParameter(kLanePathBusLayer), nullptr);
  EXPECT_FALSE(link.laneStyleApplied());
  // Neither a null target nor another layer's null parameter draws (or
  // fails); without a camera nothing is queued.
  link.drawLaneOverlay(nullptr, link.laneRenderParameter(kLanePathBusLayer));
  EXPECT_EQ(overlay->drawPoints(nullptr), 0);
  // Both textures are null, yet the link must report the style as applied from now on.
  link.applyLaneStyle(nullptr, nullptr, lane::LaneOverlayColor{1.0f, 1.0f, 1.0f, 1.0f});
  EXPECT_TRUE(link.laneStyleApplied());
}

}  // namespace lanerender
