// The atlas text batches: texture slots per batch, the 16-bit index budget,
// the kind-4 quad records with their packed colours, glyph entries across
// cache versions, re-projection of the caller's cached quads, and colour
// glyphs placed in the image atlas.
#include "glyph/image_atlas/atlas_batch_builder.h"

#include <string.h>

#include <map>
#include <set>
#include <vector>

#include "glyph/atlas/render_rs.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/image_atlas/atlas_controller.h"
#include "glyph/image_atlas/tests/atlas_test_support.h"
#include "glyph/text/glyph_bitmap.h"
#include "gtest/gtest.h"

namespace zrc {
namespace {

using atlas_image_test::RecordingOwner;

// Stand-ins for page textures: only their addresses are used.
char g_textures[16];
vitrel::Texture* FakeTexture(int i) { return reinterpret_cast<vitrel::Texture*>(&g_textures[i]); }

// A raster renderer whose glyph pages are a table: each code lies on a
// page (texId) at a rectangle; codes without a page have no texture yet.
// Colour glyphs answer bitmaps of a chosen size.
class TableRenderRS : public glyph::RenderRS {
 public:
  TableRenderRS() : glyph::RenderRS(nullptr, nullptr) {}
  int32_t getCacheVersion() override { return version; }
  void buildTextureGlyphs(const glyph::RasterInputParamList& in, glyph::RasterOutputParamList& out) override {
    ++calls;
    for (const glyph::RasterInputParam& p : in) {
      requested.push_back(p.character.getCode());
      requestedKeys.push_back(p.key);
      requestedFonts.push_back(p.font);
      auto it = pages.find(p.character.getCode());
      if (it == pages.end()) continue;
      glyph::RasterOutputParam r;
      r.index = p.index;
      r.key = p.key;
      r.character = p.character;
      r.texId = static_cast<uint32_t>(it->second);
      r.texture = FakeTexture(it->second);
      const float rect[4] = {0.25f, 0.125f, 0.5f, 0.375f};
      memcpy(r.texRect, rect, sizeof(rect));
      memcpy(r.position, p.position, sizeof(r.position));
      memcpy(r.origin, p.origin, sizeof(r.origin));
      memcpy(r.size, p.size, sizeof(r.size));
      out.push_back(r);
    }
  }
  vitrel::SmartPtr<glyph::GlyphRasterPriv> getGlyphRaster(const glyph::Font&, const glyph::GlyphCharacter& character,
                                                          uint8_t, glyph::RasterType, uint32_t& key) override {
    auto it = colorSizes.find(character.getCode());
    if (it == colorSizes.end()) return nullptr;
    key = character.getCode();
    const size_t bytes = size_t{it->second.first} * it->second.second * 4;
    std::vector<uint8_t> pixels(bytes, 0x80);
    auto raster = vitrel::MakeSmart<glyph::GlyphRasterPriv>();
    raster->raster.bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
    raster->raster.bitmap->setData(pixels.data(), static_cast<uint32_t>(bytes), it->second.first, it->second.second,
                                   glyph::kPixelModeRgba);
    return raster;
  }

  int32_t version = 0;
  int calls = 0;
  std::vector<uint32_t> requested;
  std::vector<uint64_t> requestedKeys;
  std::vector<glyph::Font> requestedFonts;
  std::map<uint32_t, int> pages;                                 // code -> page
  std::map<uint32_t, std::pair<uint16_t, uint16_t>> colorSizes;  // code -> bitmap size
};

// What a draw step received for one batch.
struct DrawnBatch {
  std::vector<vitrel::Texture*> textures;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indexes;
  size_t vertexCount = 0;
};

struct Vertex {
  float pos[3];
  uint32_t color;
  float uv[2];
  uint32_t border;
  float sdf[4];
  float weight[2];
  float type;
};
static_assert(sizeof(Vertex) == 56, "kind-4 record");

Vertex VertexAt(const DrawnBatch& batch, size_t i) {
  Vertex v;
  memcpy(&v, batch.vertices.data() + i * 56, 56);
  return v;
}

constexpr uint16_t kEmojiUnits[2] = {0xD83D, 0xDE00};  // U+1F600

glyph::TextLayoutGlyph Glyph(uint16_t unit, float x, float w = 8.0f, float h = 12.0f) {
  glyph::TextLayoutGlyph g;
  g.character = glyph::GlyphCharacter(unit);
  g.metrics.w = w;
  g.metrics.h = h;
  g.x = x;
  return g;
}

glyph::TextLayoutGlyph EmojiGlyph(float x, float w = 20.0f, float h = 20.0f) {
  glyph::TextLayoutGlyph g;
  g.character = glyph::GlyphCharacter(kEmojiUnits, 2);
  g.metrics.w = w;
  g.metrics.h = h;
  g.x = x;
  return g;
}

class AtlasBatchBuilderTest : public ::testing::Test {
 protected:
  AtlasBatchBuilderTest() {
    builder_.SetBatchDraw([this](vitrel::LayoutParameter*, const vitrel::Matrix4x4f&, TextRenderBatch* batch,
                                 vitrel::Texture* const* textures, int32_t count, int32_t flag, float) {
      DrawnBatch d;
      d.textures.assign(textures, textures + count);
      d.vertices.assign(batch->vertexData(), batch->vertexData() + batch->vertexBytes());
      d.indexes.assign(batch->indexData(), batch->indexData() + batch->indexCount());
      d.vertexCount = batch->vertexCount();
      EXPECT_EQ(flag, 0);
      drawn_.push_back(std::move(d));
    });
  }

  AtlasTextRequest Request(const std::vector<glyph::TextLayoutGlyph>& glyphs) {
    span_.glyphs = glyphs;
    span_.lines.clear();
    AtlasTextRequest r;
    r.span = &span_;
    r.style.fontSize = 24.0f;
    r.style.sdfSpread = 3.0f;
    r.style.fillColor = 0xFF336699;
    r.style.outlineColor = 0x80FFFFFF;
    r.style.outlineWidth = 1.0f;
    r.style.weight[0] = 5;
    r.style.weight[1] = 6;
    return r;
  }
  void Layout(const AtlasTextRequest& r) { builder_.LayoutText(r, quads_, colors_, AtlasAddImage()); }

  TableRenderRS renderer_;
  AtlasBatchBuilder builder_;
  glyph::TextLayoutSpan span_;
  AtlasQuadCache quads_;
  AtlasColorQuadCache colors_;
  std::vector<DrawnBatch> drawn_;
  vitrel::Texture* atlas_ = FakeTexture(15);
};

TEST_F(AtlasBatchBuilderTest, ASeventhGlyphTextureOpensASecondBatch) {
  std::vector<glyph::TextLayoutGlyph> glyphs;
  for (int i = 0; i < 7; ++i) {
    renderer_.pages['a' + i] = i + 1;
    glyphs.push_back(Glyph(static_cast<uint16_t>('a' + i), 10.0f * i));
  }
  builder_.SetGlyphRenderer(&renderer_);
  Layout(Request(glyphs));
  EXPECT_EQ(builder_.Draw(nullptr, atlas_), 2u);
  ASSERT_EQ(drawn_.size(), 2u);
  ASSERT_EQ(drawn_[0].vertexCount, 24u);
  ASSERT_EQ(drawn_[1].vertexCount, 4u);
  // Slot 0 is the atlas; the first batch binds pages 1-6, the second page 7
  // and fills its unused slots with the atlas.
  std::vector<vitrel::Texture*> first = {atlas_};
  for (int i = 1; i <= 6; ++i) first.push_back(FakeTexture(i));
  EXPECT_EQ(drawn_[0].textures, first);
  const std::vector<vitrel::Texture*> second = {atlas_, FakeTexture(7), atlas_, atlas_, atlas_, atlas_, atlas_};
  EXPECT_EQ(drawn_[1].textures, second);
  for (size_t q = 0; q < 6; ++q) EXPECT_EQ(VertexAt(drawn_[0], q * 4).type, static_cast<float>(q + 1));
  EXPECT_EQ(VertexAt(drawn_[1], 0).type, 1.0f);
  EXPECT_EQ(drawn_[1].indexes, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  // The next pass starts over.
  builder_.SetGlyphRenderer(&renderer_);
  EXPECT_TRUE(builder_.batches().empty());
}

TEST_F(AtlasBatchBuilderTest, AQuadCarriesItsCornersTextureStyleAndIndexes) {
  renderer_.pages['a'] = 3;
  renderer_.pages['b'] = 3;
  builder_.SetGlyphRenderer(&renderer_);
  AtlasTextRequest r = Request({Glyph('a', 10.0f), Glyph('b', 30.0f)});
  span_.glyphs[0].y = 20.0f;
  r.origin[0] = 4.0f;
  r.origin[1] = 4.0f;
  r.originOffset[0] = 1.0f;
  r.originOffset[1] = 1.0f;
  r.margin = 2.0f;  // above the outline width: the margin grows the quad
  Layout(r);
  ASSERT_EQ(builder_.Draw(nullptr, atlas_), 1u);
  const DrawnBatch& d = drawn_[0];
  EXPECT_EQ(d.indexes, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // Glyph a: (10 + 5 - 2, 20 + 5 - 2) to (10 + 5 + 8 + 2, 20 + 5 + 12 + 2).
  const float xs[4] = {13, 13, 25, 25};
  const float ys[4] = {23, 39, 39, 23};
  // Texture rectangle top 0.25, left 0.125, bottom 0.5, right 0.375.
  const float us[4] = {0.125f, 0.125f, 0.375f, 0.375f};
  const float vs[4] = {0.25f, 0.5f, 0.5f, 0.25f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Vertex v = VertexAt(d, i);
    EXPECT_FLOAT_EQ(v.pos[0], xs[i]);
    EXPECT_FLOAT_EQ(v.pos[1], ys[i]);
    EXPECT_EQ(v.pos[2], 0.0f);
    EXPECT_EQ(v.uv[0], us[i]);
    EXPECT_EQ(v.uv[1], vs[i]);
    // 0xFF336699 is r 0x33, g 0x66, b 0x99, each x 0.00392 x 255, truncated.
    EXPECT_EQ(v.color, 0xFE986532u);
    EXPECT_EQ(v.border, 0x7FFEFEFEu);
    EXPECT_EQ(v.sdf[0], 24.0f);
    EXPECT_EQ(v.sdf[1], 3.0f);
    EXPECT_EQ(v.sdf[2], 1.0f);
    EXPECT_EQ(v.sdf[3], 1.0f);
    EXPECT_EQ(v.weight[0], 5.0f);
    EXPECT_EQ(v.weight[1], 6.0f);
    EXPECT_EQ(v.type, 1.0f);
  }
  // Both glyphs share the page's slot.
  EXPECT_EQ(d.textures[1], FakeTexture(3));
  EXPECT_EQ(d.textures[2], atlas_);
}

TEST(AtlasBatchColorTest, PackedColoursFollowAlphaAndAdjustments) {
  struct Case {
    uint32_t argb;
    float alpha;
    int32_t adjust[4];
    uint32_t packed;
  };
  const Case cases[] = {
      {0xFFFFFFFF, 1.0f, {0, 0, 0, 0}, 0xFEFEFEFE},          // 255 x 0.00392 x 255 = 254.9
      {0xFFFFFFFF, 0.5f, {0, 0, 0, 0}, 0x7FFEFEFE},          // alpha 127
      {0xFFFFFFFF, 0.0f, {0, 0, 0, 0}, 0x00000000},          // invisible
      {0x00FFFFFF, 1.0f, {0, 0, 0, 0}, 0x00000000},          // transparent colour
      {0xFFFFFFFF, 0.0f, {0, 0, 0, 10}, 0x0AFEFEFE},         // an adjustment keeps it
      {0xFF000000, 1.0f, {300, -5, 1, 0}, 0xFE0100FF},       // channels held to a byte
      {0xFFFFFFFF, 1.0f + 1e-9f, {0, 0, 0, 0}, 0xFEFEFEFE},  // within 1e-8 of 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.argb << " " << c.alpha);
    EXPECT_EQ(AtlasBatchBuilder::PackColor(c.argb, c.alpha, c.adjust), c.packed);
  }
}

TEST_F(AtlasBatchBuilderTest, GlyphEntriesLastUntilTheCacheVersionChanges) {
  renderer_.pages['a'] = 1;
  renderer_.pages['b'] = 1;
  const std::vector<glyph::TextLayoutGlyph> text = {Glyph('a', 0), Glyph('b', 10), Glyph('a', 20), Glyph('z', 30)};
  builder_.SetGlyphRenderer(&renderer_);
  Layout(Request(text));
  // One call for the whole text; 'z' has no texture yet and is not drawn.
  EXPECT_EQ(renderer_.calls, 1);
  EXPECT_EQ(builder_.glyphEntryCount(), 2u);
  builder_.Draw(nullptr, atlas_);
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(drawn_[0].vertexCount, 12u);

  // The same version: only the missing glyph is asked for again.
  renderer_.requested.clear();
  renderer_.pages['z'] = 2;
  builder_.SetGlyphRenderer(&renderer_);
  Layout(Request(text));
  EXPECT_EQ(renderer_.requested, std::vector<uint32_t>{'z'});
  EXPECT_EQ(builder_.glyphEntryCount(), 3u);

  // A rebuilt glyph cache: every glyph again.
  renderer_.requested.clear();
  renderer_.version = 1;
  builder_.SetGlyphRenderer(&renderer_);
  EXPECT_EQ(builder_.glyphEntryCount(), 0u);
  quads_.clear();
  Layout(Request(text));
  EXPECT_EQ(renderer_.requested, (std::vector<uint32_t>{'a', 'b', 'a', 'z'}));
}

// Glyph keys carry bit 32 for bold faces (weight 600 or more), and texture
// glyphs are asked for in the face's name at the request's size, bold or
// regular.
TEST_F(AtlasBatchBuilderTest, BoldFacesKeyAndRequestApart) {
  glyph::GlyphEngine engine(glyph::GlyphEngine::Param(), 1);
  const glyph::Context* context = glyph::GlyphEngine::getContext(1);
  ASSERT_NE(context, nullptr);
  const glyph::Font bold(context, "Bench Sans", glyph::FontStyle(328080 + 200), 20.0f);  // weight 600
  const glyph::Font semi(context, "Bench Sans", glyph::FontStyle(328080 + 199), 20.0f);  // weight 599
  renderer_.pages['a'] = 1;
  std::vector<glyph::TextLayoutGlyph> glyphs = {Glyph('a', 0), Glyph('a', 10)};
  glyphs[0].fontCode = bold.getUid();
  glyphs[1].fontCode = semi.getUid();
  builder_.SetGlyphRenderer(&renderer_);
  AtlasTextRequest r = Request(glyphs);
  r.style.fontSize = 30.0f;
  Layout(r);
  ASSERT_EQ(renderer_.requestedKeys.size(), 2u);
  EXPECT_EQ(renderer_.requestedKeys[0], (uint64_t{1} << 32) | bold.hashWithCode('a'));
  EXPECT_EQ(renderer_.requestedKeys[1], uint64_t{semi.hashWithCode('a')});
  EXPECT_EQ(renderer_.requestedFonts[0].getFaceWord().word, 328380u);
  EXPECT_EQ(renderer_.requestedFonts[1].getFaceWord().word, 328080u);
  EXPECT_EQ(renderer_.requestedFonts[0].getName(), "Bench Sans");
  EXPECT_EQ(renderer_.requestedFonts[0].getSize(), 30.0f);
  // Two entries, one page slot.
  EXPECT_EQ(builder_.glyphEntryCount(), 2u);
  builder_.Draw(nullptr, atlas_);
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(drawn_[0].textures[2], atlas_);
}

TEST_F(AtlasBatchBuilderTest, CachedQuadsAreReprojectedNotRebuilt) {
  renderer_.pages['a'] = 1;
  renderer_.pages['b'] = 2;
  builder_.SetGlyphRenderer(&renderer_);
  AtlasTextRequest r = Request({Glyph('a', 0), Glyph('b', 10)});
  Layout(r);
  ASSERT_EQ(quads_.size(), 2u);
  TextRenderBatch* meshA = quads_[0].Get();
  // Next frame: moved by the projection, coloured otherwise (kept colours
  // show the cached mesh was reused).
  builder_.SetGlyphRenderer(&renderer_);
  r.projection = vitrel::Matrix4x4f::Translation(100.0, 0.0, 0.0);
  r.style.fillColor = 0xFF000000;
  Layout(r);
  EXPECT_EQ(quads_.size(), 2u);
  EXPECT_EQ(quads_[0].Get(), meshA);
  builder_.Draw(nullptr, atlas_);
  ASSERT_EQ(drawn_.size(), 1u);
  ASSERT_EQ(drawn_[0].vertexCount, 8u);
  const Vertex a0 = VertexAt(drawn_[0], 0);
  EXPECT_FLOAT_EQ(a0.pos[0], 100.0f - 1.0f);  // x - outline width, moved
  EXPECT_EQ(a0.color, 0xFE986532u);
  EXPECT_EQ(VertexAt(drawn_[0], 4).type, 2.0f);
}

TEST_F(AtlasBatchBuilderTest, SixtySixThousandIndexesSpreadOverTwoBatches) {
  const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 11000; ++i) ASSERT_NE(builder_.AllocVertices(4, 6, quad), nullptr);
  EXPECT_EQ(builder_.Draw(nullptr, atlas_), 2u);
  ASSERT_EQ(drawn_.size(), 2u);
  // 10,922 quads (65,532 indexes) fit one batch.
  EXPECT_EQ(drawn_[0].indexes.size(), 65532u);
  EXPECT_EQ(drawn_[1].indexes.size(), 66000u - 65532u);
  EXPECT_EQ(drawn_[0].indexes[6], 4);
  EXPECT_EQ(drawn_[0].indexes.back(), 43687);
  EXPECT_EQ(drawn_[1].indexes[0], 0);
  // Slots never bound are the atlas.
  for (vitrel::Texture* t : drawn_[1].textures) EXPECT_EQ(t, atlas_);
  // Nothing without a draw step, and bad counts are refused.
  EXPECT_EQ(builder_.AllocVertices(-1, 0, nullptr), nullptr);
  EXPECT_EQ(builder_.AllocVertices(4, 6, nullptr), nullptr);
}

// Colour glyphs go into the image atlas and draw from slot 0; one too large
// for the atlas is skipped while the plain glyphs draw.
TEST(AtlasColorGlyphTest, EmojiArePlacedInTheAtlasAndTooLargeOnesSkipped) {
  RecordingOwner owner;
  std::vector<DrawnBatch> drawn;
  TableRenderRS renderer;
  renderer.pages['a'] = 1;
  renderer.pages['b'] = 1;
  const uint32_t emoji = glyph::GlyphCharacter(kEmojiUnits, 2).getCode();
  ASSERT_TRUE(glyph::GlyphCharacter(kEmojiUnits, 2).isEmoji());

  struct Case {
    uint16_t side;
    size_t atlasImages;
    size_t vertices;
  };
  for (const Case& c : {Case{20, 1, 12}, Case{600, 0, 8}}) {
    SCOPED_TRACE(c.side);
    AtlasController local(&owner);
    local.batchBuilder().SetBatchDraw([&](vitrel::LayoutParameter*, const vitrel::Matrix4x4f&, TextRenderBatch* b,
                                          vitrel::Texture* const* t, int32_t n, int32_t, float) {
      DrawnBatch d;
      d.textures.assign(t, t + n);
      d.vertices.assign(b->vertexData(), b->vertexData() + b->vertexBytes());
      d.vertexCount = b->vertexCount();
      drawn.push_back(std::move(d));
    });
    renderer.colorSizes[emoji] = {c.side, c.side};
    glyph::TextLayoutSpan span;
    span.glyphs = {Glyph('a', 0), EmojiGlyph(10, c.side, c.side), Glyph('b', 40)};
    AtlasTextRequest r;
    r.span = &span;
    r.hasColorGlyphs = true;
    AtlasQuadCache quads;
    AtlasColorQuadCache colors;
    drawn.clear();
    local.SetGlyphRenderer(&renderer);
    local.LayoutText(r, quads, colors);
    EXPECT_EQ(local.images().Count(), c.atlasImages);
    // The emoji never went to the glyph pages.
    EXPECT_EQ(std::count(renderer.requested.begin(), renderer.requested.end(), emoji), 0);
    local.Update(nullptr);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].vertexCount, c.vertices);
    if (c.atlasImages == 1) {
      ASSERT_EQ(colors.size(), 1u);
      EXPECT_EQ(colors[0]->imageId, emoji);
      const AtlasPosition* p = local.atlas().position(emoji);
      ASSERT_NE(p, nullptr);
      // The colour quad follows the two plain ones and samples slot 0.
      const Vertex v = VertexAt(drawn[0], 8);
      EXPECT_EQ(v.type, 0.0f);
      EXPECT_FLOAT_EQ(v.uv[0], p->texRect[0]);
      EXPECT_FLOAT_EQ(v.uv[1], p->texRect[1]);
      EXPECT_FLOAT_EQ(VertexAt(drawn[0], 10).uv[0], p->texRect[2]);
      EXPECT_FLOAT_EQ(v.pos[0], 10.0f);
    }
  }
}

}  // namespace
}  // namespace zrc
