#include "map_base/core/effect/map_core_images.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/effect/map_core_component.h"
#include "qtk/codec/image_decoder.h"
#include "render/framework/framework.h"
#include "render/pipeline/render_targets.h"

namespace maco {
namespace {

// The engine's default resources: the road arrow (image 20, 32 x 32, an
// opaque shape on a clear ground) and the line texture (texture 3, white),
// both PNG files that decode; nothing else.
TEST(MapCoreImagesTest, TheDefaultResourcesHoldTheArrowImageAndTheLineTexture) {
  struct Case {
    int32_t kind;
    int32_t id;
    bool present;
    uint16_t side;
  } cases[] = {
      {kMapCoreResourceImage, kRoadArrowImageId, true, 32},
      {kMapCoreResourceTexture, kLineTextureId, true, 4},
      {kMapCoreResourceImage, kLineTextureId, false, 0},
      {kMapCoreResourceTexture, kRoadArrowImageId, false, 0},
      {kMapCoreResourceImage, 21, false, 0},
  };
  for (const Case& c : cases) {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    ASSERT_EQ(c.present, FindDefaultMapCoreResource(c.kind, c.id, &bytes, &length)) << c.kind << " " << c.id;
    if (!c.present) continue;
    vitrel::ImageDecoder decoder;
    ASSERT_TRUE(decoder.CreateFromData(bytes, static_cast<uint32_t>(length)));
    EXPECT_EQ(c.side, decoder.width);
    EXPECT_EQ(c.side, decoder.height);
    EXPECT_EQ(vitrel::kPixelFormatRGBA8, decoder.format);
  }
}

// A number the source does not have, or whose bytes do not decode, is
// "none" for good; no substitute is made.
TEST(MapCoreImagesTest, MissingOrUndecodableNumbersAnswerNone) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::SmartPtr<MapCoreImageComponent> images = GetMapCoreImages(&framework);
  ASSERT_TRUE(images);
  EXPECT_EQ(images.Get(), GetMapCoreImages(&framework).Get());
  int32_t asked = 0;
  images->SetSource([&asked](int32_t kind, int32_t id, std::vector<uint8_t>* bytes) {
    ++asked;
    if (kind != kMapCoreResourceImage || id != 7) return false;
    *bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // not an image
    return true;
  });
  for (int32_t id : {7, 20}) {
    vitrel::SmartPtr<vitrel::RenderTexture> texture;
    EXPECT_EQ(MapCoreImageState::kNone, images->Get(&framework, id, &texture)) << id;
    EXPECT_FALSE(texture);
    EXPECT_EQ(MapCoreImageState::kNone, images->Get(&framework, id, &texture)) << id;
  }
  // Each number was asked for once.
  EXPECT_EQ(2, asked);
  // The default texture 3 decodes and waits for the render thread.
  vitrel::SmartPtr<MapCoreTextureComponent> textures = GetMapCoreTextures(&framework);
  ASSERT_TRUE(textures);
  vitrel::SmartPtr<vitrel::RenderTexture> texture;
  EXPECT_EQ(MapCoreImageState::kLoading, textures->Get(&framework, kLineTextureId, &texture));
  EXPECT_FALSE(texture);
  framework.Uninit();
}

// The view's map-core component: no POI gate until one is installed.
TEST(MapCoreComponentTest, ThePoiGateIsOptional) {
  MapCoreComponent component;
  EXPECT_FALSE(component.HasPoiGate());
  EXPECT_TRUE(component.PassPoiGate());
  bool open = false;
  component.SetPoiGate([&open] { return open; });
  EXPECT_FALSE(component.PassPoiGate());
  open = true;
  EXPECT_TRUE(component.PassPoiGate());
  component.SetPoiGate(nullptr);
  EXPECT_FALSE(component.HasPoiGate());
}

}  // namespace
}  // namespace maco
