#include "glyph/render/card_text_render.h"

#include <gtest/gtest.h>

#include <array>

#include "glyph/engine/glyph_engine.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "qtk/codec/pixel_format.h"

namespace zrc {
namespace {

TEST(CardTextColorTest, PackedChannelsTable) {
  const int32_t none[4] = {0, 0, 0, 0};
  const int32_t up[4] = {10, -10, 300, 5};
  struct Case {
    uint32_t argb;
    const int32_t* offsets;
    float alpha;
    std::array<uint8_t, 4> packed;
  };
  const Case cases[] = {
      // The byte scale keeps opaque white at 254.
      {0xFFFFFFFFu, none, 1.0f, {254, 254, 254, 254}},
      // An alpha factor other than 1 replaces the colour's own alpha.
      {0xFF102030u, none, 0.5f, {15, 31, 47, 127}},
      // Offsets after scaling; the sums clamp to a byte.
      {0x80102030u, up, 1.0f, {25, 21, 255, 132}},
      {0xFF000000u, up, 1.0f, {10, 0, 255, 255}},
      // Alpha factor 0 or a transparent colour: all 0, offsets or not.
      {0xFFFFFFFFu, up, 0.0f, {0, 0, 0, 0}},
      {0x00FFFFFFu, up, 1.0f, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.argb << " alpha " << c.alpha);
    std::array<uint8_t, 4> out;
    PackCardColor(c.argb, c.offsets, c.alpha, out.data());
    EXPECT_EQ(out, c.packed);
  }
}

// Without a style the outset is 0; without a distance-field engine it is
// the border width or the minimum, whichever is larger.
TEST(CardTextColorTest, QuadOutset) {
  CardTextStyle style;
  style.s0 = 48.0f;
  style.s1 = 24.0f;
  style.borderWidth = 2.0f;
  constexpr int32_t kNoEngine = 9123;
  EXPECT_FLOAT_EQ(CardQuadOutset(kNoEngine, nullptr, 3.0f), 0.0f);
  EXPECT_FLOAT_EQ(CardQuadOutset(kNoEngine, &style, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(CardQuadOutset(kNoEngine, &style, 3.0f), 3.0f);
  glyph::GlyphEngineParam param;
  param.harfBuzz = true;
  glyph::GlyphEngine engine(param, kNoEngine);
  EXPECT_FLOAT_EQ(CardQuadOutset(kNoEngine, &style, 3.0f), 2.5f);  // 5 x 24 / 48
  style.s1 = 4.0f;
  EXPECT_FLOAT_EQ(CardQuadOutset(kNoEngine, &style, 3.0f), 1.0f);
}

TEST(TextTokenTest, FourWordsBecomeKeyOrderAndFlags) {
  const vitrel::CommandToken t = MakeTextToken({7, 2, 67322867, 1000002});
  EXPECT_EQ(t.key, (int64_t{2} << 32) | 7);
  EXPECT_EQ(t.order, 67322867);
  EXPECT_EQ(t.flags, 1000002);
}

TEST(GlyphPixelBufferCreatorTest, FormatsAndMissingEngine) {
  EXPECT_EQ(GlyphPixelBufferCreator::TextureFormatOf(glyph::kPixelModeCoverage), vitrel::kPixelFormatLuminance8);
  EXPECT_EQ(GlyphPixelBufferCreator::TextureFormatOf(1), vitrel::kPixelFormatInvalid);
  EXPECT_EQ(GlyphPixelBufferCreator::TextureFormatOf(glyph::kPixelModeRgba), vitrel::kPixelFormatRGBA8);
  EXPECT_EQ(GlyphPixelBufferCreator::TextureFormatOf(glyph::kPixelModeRgb), vitrel::kPixelFormatRGB8);
  EXPECT_EQ(GlyphPixelBufferCreator::TextureFormatOf(9), vitrel::kPixelFormatInvalid);
  // No render system or queue: no page.
  GlyphPixelBufferCreator creator(nullptr, nullptr, false, 1);
  EXPECT_EQ(creator.createPixelBuffer(16, 16, 0), nullptr);
  EXPECT_EQ(CreateGlyphRenderer(31337, nullptr, nullptr, 1), nullptr);
}

}  // namespace
}  // namespace zrc
