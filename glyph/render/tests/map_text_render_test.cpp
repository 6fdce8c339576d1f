/*
 * Packs colours and turns laid-out glyph rasters into vertex quads, then checks the bytes that
 * land in the batch. A raster carries its box, its texture rectangle and a pointer to its style;
 * fillRasterQuads grows the box by an outset and writes four records per drawn glyph, which the
 * helpers read back by byte offset. The outset follows the stroke width when the id has no
 * distance-field engine, and s0 and s1 when it has one.
 */
#include "glyph/render/map_text_render.h"

#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <vector>

#include "glyph/engine/glyph_engine.h"

namespace zrc {
namespace {

// Size of a kind-2 record, the kind fillRasterQuads sets. The helpers below step by it, so a batch
// of another kind would be misread.
constexpr size_t kStride = 40;

// The box and the texture rectangle both run top, left, bottom, right, so u comes from elements 1
// and 3. The style is held by address: it must outlive the raster, and later changes to it show in
// rasters already made.
glyph::TextLayoutRaster MakeRaster(uint16_t unit, const TextRasterStyle* style, float left = 10.0f) {
  glyph::TextLayoutRaster r;
  r.character = glyph::GlyphCharacter(unit);
  r.layout[0] = 20.0f;  // top
  r.layout[1] = left;
  r.layout[2] = 36.0f;  // bottom
  r.layout[3] = left + 12.0f;
  r.texRect[0] = 0.1f;
  r.texRect[1] = 0.2f;
  r.texRect[2] = 0.3f;
  r.texRect[3] = 0.4f;
  r.userData = const_cast<TextRasterStyle*>(style);
  return r;
}

float QuadFloat(const TextRenderBatch& b, size_t vertex, size_t byte) {
  float f;
  memcpy(&f, b.vertexData() + vertex * kStride + byte, sizeof f);
  return f;
}

std::array<uint8_t, 4> QuadBytes(const TextRenderBatch& b, size_t vertex, size_t byte) {
  std::array<uint8_t, 4> out;
  memcpy(out.data(), b.vertexData() + vertex * kStride + byte, 4);
  return out;
}

TEST(MapTextRenderTest, PackColorTable) {
  struct Case {
    uint32_t argb;
    float alpha;
    bool enabled;
    std::array<uint8_t, 4> packed;
  };
  // Bytes come out as red, green, blue, alpha, truncated after scaling: 0x80102030 holds 16, 32,
  // 48 and alpha 128, which become 15, 31, 47 and 127.
  const Case cases[] = {
      // The byte scale keeps opaque white just below 255.
      {0xFFFFFFFFu, 1.0f, true, {254, 254, 254, 254}},
      // An alpha other than 1 replaces the colour's own: 0.5 x 255 truncated.
      {0xFFFF0000u, 0.5f, true, {254, 0, 0, 127}},
      {0x80102030u, 1.0f, true, {15, 31, 47, 127}},
      // Alpha above 1 clamps rather than wrapping.
      {0xFF00FF00u, 3.0f, true, {0, 254, 0, 255}},
      // Nothing for a transparent colour, a zero alpha or a disabled colour.
      {0x00FFFFFFu, 1.0f, true, {0, 0, 0, 0}},
      {0xFFFFFFFFu, 0.0f, true, {0, 0, 0, 0}},
      {0xFFFFFFFFu, 1.0f, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.argb << " alpha " << c.alpha);
    std::array<uint8_t, 4> out;
    MapTextRender::PackColor(c.argb, c.alpha, c.enabled, out.data());
    EXPECT_EQ(out, c.packed);
  }
}

TEST(MapTextRenderTest, RastersBecomeGrownQuadsWithStyleAttributes) {
  TextRasterStyle style;
  style.s0 = 24.0f;
  style.s1 = 6.0f;
  style.fillColor = 0xFF000000u;
  style.borderColor = 0xFFFFFFFFu;
  style.strokeWidth = 2.0f;
  style.s6 = 0.5f;
  TextRasterStyle noStroke = style;
  noStroke.strokeWidth = 0.05f;

  MapTextRender render(0);  // no engine: not distance-field text
  TextRenderBatch batch;
  const std::vector<glyph::TextLayoutRaster> rasters = {MakeRaster('M', &style), MakeRaster(' ', &style, 30.0f),
                                                        MakeRaster('a', &noStroke, 40.0f), MakeRaster('p', nullptr)};
  // The space and the raster without a style give no quad, so four rasters leave two, and the
  // second quad's indices start at vertex 4.
  EXPECT_EQ(render.fillRasterQuads(rasters, batch, false, 1.0f, 1.0f), 2u);
  EXPECT_EQ(batch.vertexKind(), 2);
  ASSERT_EQ(batch.vertexCount(), 8u);
  EXPECT_EQ(batch.indexCount(), 12u);
  EXPECT_EQ(batch.indexData()[6], 4u);

  // Outset max(stroke 2, minimum 1); corners top-left, bottom-left,
  // bottom-right, top-right with the texture rectangle's corners.
  const float expect[4][4] = {
      {8.0f, 18.0f, 0.2f, 0.1f}, {8.0f, 38.0f, 0.2f, 0.3f}, {24.0f, 38.0f, 0.4f, 0.3f}, {24.0f, 18.0f, 0.4f, 0.1f}};
  // The box 10..22 by 20..36 grows by 2 on each side to 8..24 by 18..38, while the texture
  // rectangle stays as given.
  for (size_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(QuadFloat(batch, v, 0), expect[v][0]);
    EXPECT_EQ(QuadFloat(batch, v, 4), expect[v][1]);
    EXPECT_EQ(QuadFloat(batch, v, 8), 0.0f);
    EXPECT_EQ(QuadFloat(batch, v, 16), expect[v][2]);
    EXPECT_EQ(QuadFloat(batch, v, 20), expect[v][3]);
    EXPECT_EQ(QuadBytes(batch, v, 12), (std::array<uint8_t, 4>{0, 0, 0, 254}));
    EXPECT_EQ(QuadBytes(batch, v, 24), (std::array<uint8_t, 4>{254, 254, 254, 254}));
    EXPECT_EQ(QuadFloat(batch, v, 28), 0.5f);  // s6, s1, stroke
    EXPECT_EQ(QuadFloat(batch, v, 32), 6.0f);
    EXPECT_EQ(QuadFloat(batch, v, 36), 2.0f);
  }
  // The thin stroke draws no border and the minimum outset holds.
  EXPECT_EQ(QuadBytes(batch, 4, 24), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(QuadFloat(batch, 4, 0), 39.0f);
}

TEST(MapTextRenderTest, EmojiSkipOnlyWhenAskedAndDistanceFieldOutset) {
  TextRasterStyle style;
  style.s0 = 10.0f;
  style.s1 = 4.0f;  // 5 x 4 / 10 = 2
  style.fillColor = 0xFFFFFFFFu;
  style.strokeWidth = 6.0f;
  const uint16_t smile[2] = {0xD83D, 0xDE00};
  glyph::TextLayoutRaster emoji = MakeRaster('x', &style);
  emoji.character = glyph::GlyphCharacter(smile, 2);
  ASSERT_TRUE(emoji.character.isEmoji());
  const std::vector<glyph::TextLayoutRaster> rasters = {emoji, MakeRaster('A', &style)};

  MapTextRender plain(0);
  TextRenderBatch all;
  EXPECT_EQ(plain.fillRasterQuads(rasters, all, false, 0.0f, 1.0f), 2u);
  EXPECT_EQ(QuadFloat(all, 0, 0), 10.0f - 6.0f);  // the stroke width
  TextRenderBatch noEmoji;
  EXPECT_EQ(plain.fillRasterQuads(rasters, noEmoji, true, 0.0f, 1.0f), 1u);

  constexpr int32_t kEngineId = 5913;
  glyph::GlyphEngine::Param param;
  param.harfBuzz = true;
  // Constructing the engine is enough to make its id known to hasSdfText; the next id stays
  // unknown.
  glyph::GlyphEngine engine(param, kEngineId);
  ASSERT_TRUE(MapTextRender::hasSdfText(kEngineId));
  EXPECT_FALSE(MapTextRender::hasSdfText(kEngineId + 1));
  MapTextRender sdf(kEngineId);
  TextRenderBatch grown;
  EXPECT_EQ(sdf.fillRasterQuads(rasters, grown, true, 0.0f, 1.0f), 1u);
  // The stroke of 6 no longer counts: with the outset at 2 the left edge is 8, where the plain
  // render put it at 4.
  EXPECT_EQ(QuadFloat(grown, 0, 0), 10.0f - 2.0f);
  EXPECT_EQ(QuadFloat(grown, 0, 4), 20.0f - 2.0f);
  // A style without a font size falls back to the least outset of 1.
  style.s0 = 0.0f;
  // The rasters point at style, so the new s0 reaches them without rebuilding; the left edge
  // becomes 10 - 1 = 9.
  TextRenderBatch least;
  sdf.fillRasterQuads(rasters, least, true, 0.0f, 1.0f);
  EXPECT_EQ(QuadFloat(least, 0, 0), 9.0f);

  // Nothing at all for no rasters: the batch keeps its kind.
  TextRenderBatch untouched;
  // Filling would have made the batch kind 2; it still has the kind a new batch starts with.
  EXPECT_EQ(sdf.fillRasterQuads({}, untouched, false, 0.0f, 1.0f), 0u);
  EXPECT_EQ(untouched.vertexKind(), 1);
}

}  // namespace
}  // namespace zrc
