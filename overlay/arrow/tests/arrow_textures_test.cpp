/*
 * Checks the generated surface, wall and shadow pixels texel by texel, then how a texture is found
 * or refused. The pixel tests need no framework, since they read plain RGBA byte vectors. The
 * lookup and creation tests register a resource component as a service of a framework, because the
 * image functions reach their textures through that entry under a key hashed from the URI.
 */
#include "overlay/arrow/arrow_textures.h"

#include <gtest/gtest.h>

#include <vector>

#include "glyph/text/string_hash_key.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "render/framework/framework.h"
#include "render/system/texture.h"

namespace veld {
namespace {

struct TexRgba {
  int r, g, b, a;
};

// Rows follow each other with four bytes per texel: at width 16, texel (15, 7) starts at byte (7 *
// 16 + 15) * 4 = 508. There is no range check, so callers assert the vector's size first.
TexRgba TexelAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

TEST(ArrowTexturesTest, SurfaceIsWhiteWithTwoClearCorners) {
  const std::vector<uint8_t> pixels = ArrowSurfacePixels();
  ASSERT_EQ(pixels.size(), 16u * 16u * 4u);
  struct Case {
    int x, y, alpha;
  };
  const Case cases[] = {
      {0, 0, 255}, {11, 0, 255}, {12, 0, 0},   {15, 7, 0},   {11, 7, 255},  // upper rows: clear from 12
      {7, 8, 255}, {8, 8, 0},    {0, 15, 255}, {7, 15, 255}, {8, 15, 0},    // lower rows: clear from 8
      {15, 15, 0}, {5, 5, 255},
  };
  for (const Case& c : cases) {
    const TexRgba p = TexelAt(pixels, 16, c.x, c.y);
    EXPECT_EQ(p.a, c.alpha) << c.x << ", " << c.y;
    // Clear texels are white too, so blending across an edge changes the alpha and not the colour.
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 255);
  }
}

TEST(ArrowTexturesTest, WallIsOpaqueBetweenItsClearRims) {
  const std::vector<uint8_t> pixels = ArrowWallPixels();
  ASSERT_EQ(pixels.size(), 64u * 4u);
  for (int x = 0; x < 64; ++x) {
    const TexRgba p = TexelAt(pixels, 64, x, 0);
    // 8 clear texels, 48 opaque ones and 8 clear ones make up the 64.
    EXPECT_EQ(p.a, (x >= 8 && x <= 55) ? 255 : 0) << x;
    EXPECT_EQ(p.r + p.g + p.b, 3 * 255) << x;
  }
}

TEST(ArrowTexturesTest, ShadowFadesFrom255To7) {
  const std::vector<uint8_t> pixels = ArrowShadowPixels();
  ASSERT_EQ(pixels.size(), 32u * 4u);
  // The four samples fit 255 - 8 * x: 247 at 1, 127 at 16 and 7 at 31. The loop below checks only
  // that no step is flat or rising.
  EXPECT_EQ(TexelAt(pixels, 32, 0, 0).a, 255);
  EXPECT_EQ(TexelAt(pixels, 32, 1, 0).a, 247);
  EXPECT_EQ(TexelAt(pixels, 32, 16, 0).a, 127);
  EXPECT_EQ(TexelAt(pixels, 32, 31, 0).a, 7);
  for (int x = 1; x < 32; ++x) EXPECT_LT(TexelAt(pixels, 32, x, 0).a, TexelAt(pixels, 32, x - 1, 0).a) << x;
}

TEST(ArrowTexturesTest, UrisAndKeysNameEachTexture) {
  EXPECT_EQ(ArrowTextureUri(kArrowWallTextureName), "file:///texture_assets/overlay/ArrowWall");
  // The key is the hash of the whole URI, not of the bare name, so a host has to register its
  // image under the same full string.
  EXPECT_EQ(ArrowTextureKey(kArrowSurfaceTextureName), StringToHashKey("file:///texture_assets/overlay/ArrowSurface"));
  EXPECT_NE(ArrowTextureKey(kArrowSurfaceTextureName), ArrowTextureKey(kArrowShadowTextureName));
}

// A texture that stands for one the host supplied.
using HostImageTexture = gpu_test::NullGpuTexture;

TEST(ArrowTexturesTest, AHostImageUnderTheUriWinsAndNothingIsGenerated) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto resources = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(maco::kMapCoreResourcesService, resources.Get()));
  auto host = vitrel::MakeSmart<HostImageTexture>();
  resources->addTexture(ArrowTextureKey(kArrowSurfaceTextureName), host.Get());
  // The framework has no render system: anything that had to be generated
  // would come back null.
  EXPECT_EQ(arrowSurfaceImage(&framework).Get(), host.Get());
  EXPECT_EQ(arrowSurfaceImage(&framework).Get(), host.Get());
  EXPECT_FALSE(arrowWallImage(&framework)) << "nothing to create it with";
  EXPECT_FALSE(resources->findTexture(ArrowTextureKey(kArrowWallTextureName))) << "a failed creation keeps nothing";
  // The component itself is still held by resources here, so the null result that follows comes
  // from the missing service entry alone.
  vitrel::ServiceTable(&framework).Remove(maco::kMapCoreResourcesService);
  EXPECT_FALSE(arrowSurfaceImage(&framework)) << "no component";
  EXPECT_FALSE(arrowSurfaceImage(nullptr));
}

TEST(ArrowTexturesTest, CreationRefusesBytesThatDoNotMatchTheSize) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto resources = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(maco::kMapCoreResourcesService, resources.Get()));
  const std::vector<uint8_t> pixels(64, 255);
  struct Case {
    int32_t width, height, bytes, flag;
  };
  // A 4 x 4 RGBA image takes 64 bytes, so 63 and 65 are one off on either side. For 0 x 16 and -4
  // x -4 the product does equal the byte count, which leaves the sides themselves as the reason to
  // refuse. 65536 x 1 would take 262144 bytes.
  const Case cases[] = {{4, 4, 63, 0}, {4, 4, 65, 0}, {0, 16, 0, 0}, {-4, -4, 64, 0}, {4, 4, 64, 1}, {65536, 1, 64, 0}};
  for (const Case& c : cases) {
    EXPECT_FALSE(CreateArrowTexture(&framework, 7, pixels.data(), c.width, c.height, c.bytes, c.flag))
        << c.width << "x" << c.height << " " << c.bytes;
  }
  EXPECT_FALSE(CreateArrowTexture(&framework, 7, nullptr, 4, 4, 64, 0));
  vitrel::ServiceTable(&framework).Remove(maco::kMapCoreResourcesService);
}

}  // namespace
}  // namespace veld
