// The card's vertex batch: records reserved with their indexes rebased,
// segments started at the vertex limit, at a change of image texture and
// past six glyph pages, glyph records, and shapes writing their
// clip-space records into it.
#include "map_modules/components/card_content/map_card_vertex_batch.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "render/system/texture.h"

namespace veld {
namespace {

const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};

// A texture without a graphics API: the batch only keeps it.
class BareTexture : public vitrel::Texture {
 public:
  void Destroy() override {}
  void Clear() override {}
  vitrel::GPUOperateResult Create(vitrel::SharedTexture*) override { return 0; }
  vitrel::GPUOperateResult Create(const vitrel::TextureDesc&, const void*) override { return 0; }
  bool IsValid() override { return true; }
  vitrel::GPUOperateResult CopyTexImage2D(const vitrel::TextureDesc&, bool, uint32_t) override { return 0; }
  bool Update(vitrel::TextureUpdate&, uint32_t, uint32_t, const vitrel::TextureRegion*, uint32_t) override {
    return false;
  }
  bool CommitUpdate() override { return false; }
  void GenerateMipmap() override {}
  void Bind(int32_t, vitrel::SamplerState*) override {}
  void SetSamplerState(vitrel::SamplerState*) override {}
};

TEST(MapCardVertexBatchTest, ReservesZeroedRecordsAndRebasesIndexes) {
  MapCardVertexBatch batch;
  float* first = batch.reserve(4, kQuad, 6, nullptr);
  ASSERT_NE(first, nullptr);
  for (uint32_t i = 0; i < 4 * kCardVertexFloats; ++i) EXPECT_EQ(first[i], 0.0f) << i;
  first[0] = 7.0f;
  float* second = batch.reserve(4, kQuad, 6, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(batch.segmentCount(), 1u);
  const zrc::TextRenderBatch& segment = batch.segment(0);
  EXPECT_EQ(segment.stride(), kCardVertexBytes);
  EXPECT_EQ(segment.vertexCount(), 8u);
  ASSERT_EQ(segment.indexCount(), 12u);
  const uint16_t want[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(segment.indexData()[i], want[i]) << i;
  float kept = 0.0f;
  memcpy(&kept, segment.vertexData(), sizeof kept);
  EXPECT_EQ(kept, 7.0f);
  batch.clear();
  EXPECT_TRUE(batch.empty());
}

TEST(MapCardVertexBatchTest, RefusesBadInputAndChangesNothing) {
  const uint16_t pastEnd[3] = {0, 1, 4};
  const uint16_t ragged[4] = {0, 1, 2, 3};
  struct Case {
    uint32_t vertices;
    const uint16_t* indexes;
    uint32_t indexCount;
    const char* what;
  } cases[] = {
      {0, kQuad, 6, "no vertices"},
      {4, nullptr, 6, "no indexes"},
      {4, kQuad, 0, "index count 0"},
      {4, ragged, 4, "index count no multiple of 3"},
      {4, pastEnd, 3, "index past the vertices"},
      {kCardVertexMaxPerSegment + 1, kQuad, 6, "more vertices than a segment holds"},
  };
  MapCardVertexBatch batch;
  ASSERT_NE(batch.reserve(4, kQuad, 6, nullptr), nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(batch.reserve(c.vertices, c.indexes, c.indexCount, nullptr), nullptr) << c.what;
    EXPECT_EQ(batch.segmentCount(), 1u) << c.what;
    EXPECT_EQ(batch.segment(0).vertexCount(), 4u) << c.what;
    EXPECT_EQ(batch.segment(0).indexCount(), 6u) << c.what;
  }
}

TEST(MapCardVertexBatchTest, StartsASegmentBeforeTheVertexLimitAndAtAnotherTexture) {
  MapCardVertexBatch batch;
  // Up to the limit in one segment, the next record in a new one whose
  // indexes count from 0 again.
  ASSERT_NE(batch.reserve(kCardVertexMaxPerSegment - 4, kQuad, 6, nullptr), nullptr);
  ASSERT_NE(batch.reserve(4, kQuad, 6, nullptr), nullptr);
  EXPECT_EQ(batch.segmentCount(), 1u);
  EXPECT_EQ(batch.segment(0).vertexCount(), kCardVertexMaxPerSegment);
  ASSERT_NE(batch.reserve(4, kQuad, 6, nullptr), nullptr);
  ASSERT_EQ(batch.segmentCount(), 2u);
  EXPECT_EQ(batch.segment(1).vertexCount(), 4u);
  EXPECT_EQ(batch.segment(1).indexData()[5], 3u);

  // Shapes (no texture) join an image's segment; another texture starts one.
  MapCardVertexBatch images;
  auto a = vitrel::MakeSmart<BareTexture>();
  auto b = vitrel::MakeSmart<BareTexture>();
  ASSERT_NE(images.reserve(4, kQuad, 6, a.Get()), nullptr);
  ASSERT_NE(images.reserve(4, kQuad, 6, nullptr), nullptr);
  ASSERT_NE(images.reserve(4, kQuad, 6, a.Get()), nullptr);
  EXPECT_EQ(images.segmentCount(), 1u);
  ASSERT_NE(images.reserve(4, kQuad, 6, b.Get()), nullptr);
  ASSERT_EQ(images.segmentCount(), 2u);
  EXPECT_EQ(images.segmentTexture(0), a.Get());
  EXPECT_EQ(images.segmentTexture(1), b.Get());
  images.clear();
  EXPECT_EQ(images.segmentTexture(0), nullptr) << "a cleared batch holds no texture";
}

// A segment keeps one kind of colours: records in order, the segments they
// end up in and whether those hold premultiplied colours.
TEST(MapCardVertexBatchTest, StartsASegmentAtAnotherKindOfColours) {
  constexpr CardBatchColors kAny = CardBatchColors::kAny;
  constexpr CardBatchColors kStraight = CardBatchColors::kStraight;
  constexpr CardBatchColors kPremultiplied = CardBatchColors::kPremultiplied;
  struct Case {
    std::vector<CardBatchColors> records;
    std::vector<bool> segments;  // premultiplied, per segment
    const char* what;
  } cases[] = {
      {{kAny, kStraight, kAny, kStraight}, {false}, "shapes and straight images"},
      {{kAny, kPremultiplied, kAny}, {false, true}, "a premultiplied image after a shape; the next shape joins it"},
      {{kPremultiplied, kAny, kPremultiplied}, {true}, "premultiplied images with a shape between"},
      {{kPremultiplied, kStraight, kPremultiplied}, {true, false, true}, "the kinds alternate"},
  };
  auto texture = vitrel::MakeSmart<BareTexture>();
  for (const Case& c : cases) {
    MapCardVertexBatch batch;
    for (CardBatchColors colors : c.records) {
      vitrel::Texture* t = colors == kAny ? nullptr : texture.Get();
      ASSERT_NE(batch.reserve(4, kQuad, 6, t, colors), nullptr) << c.what;
      if (colors != kAny) EXPECT_EQ(batch.reservedPremultiplied(), colors == kPremultiplied) << c.what;
    }
    ASSERT_EQ(batch.segmentCount(), c.segments.size()) << c.what;
    for (size_t i = 0; i < c.segments.size(); ++i) EXPECT_EQ(batch.segmentPremultiplied(i), c.segments[i]) << c.what;
  }
}

// A caller that flushes the batch frame after frame without clearing it
// gets its segments back once the batch holds its limit: what the batch
// keeps stays bounded, and it still draws each frame's records.
TEST(MapCardVertexBatchTest, FlushesWithoutClearsKeepTheSegmentsBounded) {
  MapCardVertexBatch batch;
  for (size_t frame = 0; frame < 3 * kCardBatchSegmentLimit; ++frame) {
    float* r = batch.reserve(4, kQuad, 6, nullptr);
    ASSERT_NE(r, nullptr) << frame;
    r[0] = static_cast<float>(frame);
    ASSERT_EQ(batch.segmentCount(), 1u) << frame;
    float first = -1.0f;
    memcpy(&first, batch.segment(0).vertexData(), sizeof first);
    EXPECT_EQ(first, static_cast<float>(frame)) << "the segment holds this frame's records only";
    batch.flush(nullptr, false);
    EXPECT_TRUE(batch.empty()) << frame;
  }
  EXPECT_LE(batch.keptSegments(), kCardBatchSegmentLimit);
  // Segments that are not flushed yet are never taken back.
  MapCardVertexBatch open;
  for (size_t i = 0; i < kCardBatchSegmentLimit + 4; ++i) {
    ASSERT_NE(
        open.reserve(4, kQuad, 6, nullptr, i % 2 == 0 ? CardBatchColors::kStraight : CardBatchColors::kPremultiplied),
        nullptr);
  }
  EXPECT_EQ(open.segmentCount(), kCardBatchSegmentLimit + 4);
}

// Frames of reservations in one segment, each record's first float the
// key it was written under (0 for records of no key, then its frame): a
// reservation is kept when it and every one before it in the segment are
// as in the frame before; the batch then holds the records of every
// reservation of the frame, in order, with their indexes rebased.
TEST(MapCardVertexBatchTest, KeyedReservationsKeepTheirRecordsUntilOneBeforeThemDiffers) {
  struct Reservation {
    uint64_t key;
    uint32_t vertices;
    bool kept;
  };
  struct Frame {
    const char* what;
    std::vector<Reservation> reservations;
  };
  const Frame frames[] = {
      {"the first frame writes", {{1, 4, false}, {2, 4, false}, {3, 8, false}}},
      {"an unchanged frame keeps all", {{1, 4, true}, {2, 4, true}, {3, 8, true}}},
      {"a changed key in the middle", {{1, 4, true}, {4, 4, false}, {3, 8, false}}},
      {"the changed frame again", {{1, 4, true}, {4, 4, true}, {3, 8, true}}},
      {"a shorter frame", {{1, 4, true}, {4, 4, true}}},
      {"the last one back", {{1, 4, true}, {4, 4, true}, {3, 8, true}}},
      {"an equal key of another size", {{1, 4, true}, {4, 8, false}, {3, 8, false}}},
      {"records of no key are written", {{1, 4, true}, {0, 8, false}, {3, 8, false}}},
      {"and so is everything after them", {{1, 4, true}, {0, 8, false}, {3, 8, false}}},
      {"a different first key", {{5, 4, false}, {0, 8, false}, {3, 8, false}}},
  };
  uint16_t indexes[24];
  for (uint16_t q = 0; q < 4; ++q) {
    for (uint16_t i = 0; i < 6; ++i) indexes[q * 6 + i] = static_cast<uint16_t>(kQuad[i] + q * 4);
  }
  MapCardVertexBatch batch;
  float frameNumber = 100.0f;
  for (const Frame& frame : frames) {
    batch.clear();
    frameNumber += 1.0f;
    const size_t writtenBefore = batch.recordsWritten();
    const size_t keptBefore = batch.recordsKept();
    size_t wantWritten = 0;
    size_t wantKept = 0;
    for (const Reservation& r : frame.reservations) {
      bool kept = !r.kept;
      float* records =
          batch.reserve(r.vertices, indexes, r.vertices / 4 * 6, nullptr, CardBatchColors::kAny, r.key, &kept);
      ASSERT_NE(records, nullptr) << frame.what;
      EXPECT_EQ(r.kept, kept) << frame.what << ", key " << r.key;
      (kept ? wantKept : wantWritten) += r.vertices;
      if (kept) continue;
      if (r.key == kCardRecordNoKey) {
        for (uint32_t f = 0; f < r.vertices * kCardVertexFloats; ++f) ASSERT_EQ(records[f], 0.0f) << frame.what;
      }
      const float mark = r.key == kCardRecordNoKey ? frameNumber : static_cast<float>(r.key);
      for (uint32_t v = 0; v < r.vertices; ++v) {
        std::fill(records + v * kCardVertexFloats, records + (v + 1) * kCardVertexFloats, mark);
      }
    }
    EXPECT_EQ(wantWritten, batch.recordsWritten() - writtenBefore) << frame.what;
    EXPECT_EQ(wantKept, batch.recordsKept() - keptBefore) << frame.what;
    ASSERT_EQ(batch.segmentCount(), 1u) << frame.what;
    const zrc::TextRenderBatch& segment = batch.segment(0);
    size_t vertex = 0;
    size_t index = 0;
    for (const Reservation& r : frame.reservations) {
      const float mark = r.key == kCardRecordNoKey ? frameNumber : static_cast<float>(r.key);
      for (uint32_t v = 0; v < r.vertices; ++v, ++vertex) {
        for (uint32_t f = 0; f < kCardVertexFloats; ++f) {
          float value = 0.0f;
          memcpy(&value, segment.vertexData() + vertex * kCardVertexBytes + f * sizeof(float), sizeof value);
          ASSERT_EQ(mark, value) << frame.what << ": record " << vertex << " of key " << r.key;
        }
      }
      const size_t base = vertex - r.vertices;
      for (uint32_t i = 0; i < r.vertices / 4 * 6; ++i, ++index) {
        ASSERT_EQ(base + indexes[i], segment.indexData()[index]) << frame.what << ": index " << index;
      }
    }
    EXPECT_EQ(vertex, segment.vertexCount()) << frame.what;
    EXPECT_EQ(index, segment.indexCount()) << frame.what;
  }
}

// Inputs make one key while they stay equal and a new one at any change
// or reset; keys of different stamps differ.
TEST(MapCardVertexBatchTest, AStampKeepsItsKeyWhileItsInputsStayEqual) {
  struct Inputs {
    float a[3];
    uint32_t b;
  };
  CardRecordStamp<Inputs> stamp;
  CardRecordStamp<Inputs> other;
  const Inputs first = {{1.0f, 2.0f, 3.0f}, 4u};
  const uint64_t key = stamp.keyFor(first);
  EXPECT_NE(kCardRecordNoKey, key);
  EXPECT_EQ(key, stamp.keyFor(first));
  EXPECT_NE(key, other.keyFor(first)) << "another element's records";
  Inputs changed = first;
  changed.a[2] = 3.5f;
  const uint64_t second = stamp.keyFor(changed);
  EXPECT_NE(key, second);
  EXPECT_NE(second, stamp.keyFor(first)) << "back to the first inputs: records written again";
  const uint64_t third = stamp.keyFor(first);
  stamp.reset();
  EXPECT_NE(third, stamp.keyFor(first)) << "a rebuilt geometry";
}

float FloatAt(const zrc::TextRenderBatch& segment, size_t vertex, size_t index) {
  float v = 0.0f;
  memcpy(&v, segment.vertexData() + vertex * kCardVertexBytes + index * sizeof(float), sizeof v);
  return v;
}

uint32_t BitsAt(const zrc::TextRenderBatch& segment, size_t vertex, size_t index) {
  uint32_t v = 0;
  memcpy(&v, segment.vertexData() + vertex * kCardVertexBytes + index * sizeof(float), sizeof v);
  return v;
}

// A quad of distance-field glyph records (kind 2) on `page`: positions
// x0..x0 + 1, colour 0x11223344, halo colour 0x55667788, weight offset 0.3,
// size 24 and halo width 2.
vitrel::SmartPtr<zrc::TextRenderBatch> GlyphQuad(vitrel::Texture* page, float x0) {
  auto glyphs = vitrel::MakeSmart<zrc::TextRenderBatch>();
  glyphs->setVertexKind(2);
  glyphs->setTexture(page);
  uint8_t* quad = glyphs->reserveQuad(true);
  const uint8_t fill[4] = {0x11, 0x22, 0x33, 0x44};
  const uint8_t halo[4] = {0x55, 0x66, 0x77, 0x88};
  const float sdf[3] = {0.3f, 24.0f, 2.0f};
  for (int i = 0; quad != nullptr && i < 4; ++i) {
    uint8_t* v = quad + i * glyphs->stride();
    const float position[3] = {x0 + (i == 2 || i == 3 ? 1.0f : 0.0f), i == 1 || i == 2 ? 1.0f : 0.0f, 0.5f};
    const float uv[2] = {0.25f * i, 0.125f * i};
    memcpy(v, position, sizeof position);
    memcpy(v + 12, fill, 4);
    memcpy(v + 16, uv, sizeof uv);
    memcpy(v + 24, halo, 4);
    memcpy(v + 28, sdf, sizeof sdf);
  }
  return glyphs;
}

// Glyph records keep their place, colours and uv; their distance
// parameters become the atlas size, size, halo width and a whole halo with
// the fill edge 0.5 and the weight offset; their type is the page's slot.
// Colour glyphs are straight image records of their page.
TEST(MapCardVertexBatchTest, GlyphsBecomePremultipliedRecordsOfTheirPage) {
  auto page = vitrel::MakeSmart<BareTexture>();
  auto colorPage = vitrel::MakeSmart<BareTexture>();
  MapCardVertexBatch batch;
  ASSERT_NE(batch.reserve(4, kQuad, 6, nullptr), nullptr);  // a shape first: straight
  ASSERT_TRUE(batch.addGlyphRecords(*GlyphQuad(page.Get(), 2.0f)));
  ASSERT_EQ(batch.segmentCount(), 2u) << "glyphs are premultiplied: a segment of their own";
  EXPECT_TRUE(batch.segmentPremultiplied(1));
  ASSERT_EQ(batch.segmentPageCount(1), 1u);
  EXPECT_EQ(batch.segmentPage(1, 0), page.Get());
  EXPECT_EQ(batch.segmentTexture(1), nullptr) << "a glyph page is no image texture";
  const zrc::TextRenderBatch& glyphs = batch.segment(1);
  ASSERT_EQ(glyphs.vertexCount(), 4u);
  ASSERT_EQ(glyphs.indexCount(), 6u);
  for (size_t v = 0; v < 4; ++v) {
    const float want[] = {2.0f + (v == 2 || v == 3 ? 1.0f : 0.0f),
                          v == 1 || v == 2 ? 1.0f : 0.0f,
                          0.5f,
                          0.0f,
                          0.25f * v,
                          0.125f * v,
                          0.0f,
                          48.0f,
                          24.0f,
                          2.0f,
                          1.0f,
                          0.5f,
                          0.3f,
                          1.0f};
    for (size_t f = 0; f < kCardVertexFloats; ++f) {
      if (f == 3 || f == 6) continue;  // the packed colours
      EXPECT_FLOAT_EQ(FloatAt(glyphs, v, f), want[f]) << "vertex " << v << " float " << f;
    }
    EXPECT_EQ(BitsAt(glyphs, v, 3), 0x44332211u) << "fill colour bytes kept";
    EXPECT_EQ(BitsAt(glyphs, v, 6), 0x88776655u) << "halo colour bytes kept";
  }
  // A shape after the glyphs joins their segment.
  ASSERT_NE(batch.reserve(4, kQuad, 6, nullptr), nullptr);
  EXPECT_TRUE(batch.reservedPremultiplied());
  EXPECT_EQ(batch.segmentCount(), 2u);
  EXPECT_EQ(batch.segment(1).indexData()[11], 7u) << "the shape's indexes follow the glyphs'";

  // A colour glyph: a straight image record of its page.
  auto emoji = vitrel::MakeSmart<zrc::TextRenderBatch>();
  emoji->setVertexKind(3);
  emoji->setTexture(colorPage.Get());
  for (int i = 0; i < 4; ++i) {
    emoji->beginVertex();
    emoji->setPosition(10.0f + i, 20.0f, 0.25f);
    emoji->setTexCoord(0.5f, 0.1f * i);
    emoji->endVertex();
  }
  ASSERT_TRUE(batch.addColorGlyphRecords(*emoji, 0.6f));
  ASSERT_EQ(batch.segmentCount(), 3u);
  EXPECT_FALSE(batch.segmentPremultiplied(2));
  EXPECT_EQ(batch.segmentTexture(2), colorPage.Get());
  const zrc::TextRenderBatch& color = batch.segment(2);
  for (size_t v = 0; v < 4; ++v) {
    const float want[] = {10.0f + v, 20.0f, 0.25f, 0.0f, 0.5f, 0.1f * v, 0.0f,
                          1.0f,      1.0f,  1.0f,  0.6f, 0.0f, 0.0f,     0.0f};
    for (size_t f = 0; f < kCardVertexFloats; ++f) {
      EXPECT_FLOAT_EQ(FloatAt(color, v, f), want[f]) << "colour glyph vertex " << v << " float " << f;
    }
  }

  // Refused, nothing added: another kind, no page.
  const size_t segments = batch.segmentCount();
  const size_t vertices = batch.segment(segments - 1).vertexCount();
  EXPECT_FALSE(batch.addGlyphRecords(*emoji)) << "colour glyphs as distance-field glyphs";
  EXPECT_FALSE(batch.addColorGlyphRecords(*GlyphQuad(page.Get(), 0.0f), 1.0f)) << "glyphs as colour glyphs";
  EXPECT_FALSE(batch.addGlyphRecords(*GlyphQuad(nullptr, 0.0f))) << "no page";
  EXPECT_EQ(batch.segmentCount(), segments);
  EXPECT_EQ(batch.segment(segments - 1).vertexCount(), vertices);
  // An empty batch adds nothing and is no failure.
  zrc::TextRenderBatch empty;
  empty.setVertexKind(2);
  EXPECT_TRUE(batch.addGlyphRecords(empty));
  EXPECT_EQ(batch.segmentCount(), segments);
}

// A segment samples six glyph pages: a page seen before keeps its type, a
// seventh starts a segment (where the types count from 1 again).
TEST(MapCardVertexBatchTest, ASegmentSamplesSixGlyphPages) {
  std::vector<vitrel::SmartPtr<BareTexture>> pages;
  for (int i = 0; i < 7; ++i) pages.push_back(vitrel::MakeSmart<BareTexture>());
  MapCardVertexBatch batch;
  const struct {
    int page;
    size_t segment;
    float type;
  } steps[] = {{0, 0, 1.0f}, {1, 0, 2.0f}, {0, 0, 1.0f}, {2, 0, 3.0f}, {3, 0, 4.0f},
               {4, 0, 5.0f}, {5, 0, 6.0f}, {6, 1, 1.0f}, {0, 1, 2.0f}};
  for (const auto& step : steps) {
    ASSERT_TRUE(batch.addGlyphRecords(*GlyphQuad(pages[step.page].Get(), 0.0f))) << "page " << step.page;
    ASSERT_EQ(batch.segmentCount(), step.segment + 1) << "page " << step.page;
    const zrc::TextRenderBatch& segment = batch.segment(step.segment);
    EXPECT_FLOAT_EQ(FloatAt(segment, segment.vertexCount() - 1, 13), step.type) << "page " << step.page;
    EXPECT_EQ(batch.segmentPage(step.segment, static_cast<uint32_t>(step.type) - 1), pages[step.page].Get());
  }
  EXPECT_EQ(batch.segmentPageCount(0), 6u);
  EXPECT_EQ(batch.segmentPageCount(1), 2u);
  batch.clear();
  ASSERT_TRUE(batch.addGlyphRecords(*GlyphQuad(pages[6].Get(), 0.0f)));
  EXPECT_EQ(batch.segmentPageCount(0), 1u) << "a cleared batch keeps no page";
  EXPECT_EQ(batch.segmentPage(0, 0), pages[6].Get());
}

TEST(MapCardVertexBatchTest, ShapesWriteClipSpaceRecordsUnlessTheyShapeTheClipMask) {
  MapCardVertexBatch batch;
  MapMarkerRenderCtx ctx;
  ctx.vertexBatch = &batch;
  MapMarkerDrawState state;
  // Card pixels of a 100 × 100 target to clip space.
  state.model[0] = 0.02f;
  state.model[5] = -0.02f;
  state.model[12] = -1.0f;
  state.model[13] = 1.0f;
  state.alpha = 0.5f;
  MapShapeMarker shape;
  shape.setRect(10, 20, 30, 40);
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  shape.setColor(red);
  // No render system: only the batch can take the shape.
  shape.draw(nullptr, &state, &ctx);
  ASSERT_EQ(batch.segmentCount(), 1u);
  const zrc::TextRenderBatch& segment = batch.segment(0);
  ASSERT_GE(segment.vertexCount(), 8u);
  // The interior spans the rectangle in red at half the alpha; the fringe
  // around it fades out (its outer vertices are transparent) over one pixel.
  float minX = 9.0f, maxX = -9.0f, minY = 9.0f, maxY = -9.0f;
  float outerMinX = 9.0f, outerMaxX = -9.0f;
  size_t interior = 0;
  size_t faded = 0;
  for (size_t i = 0; i < segment.vertexCount(); ++i) {
    const float x = FloatAt(segment, i, 0);
    const float y = FloatAt(segment, i, 1);
    outerMinX = std::min(outerMinX, x);
    outerMaxX = std::max(outerMaxX, x);
    EXPECT_EQ(FloatAt(segment, i, 13), kCardVertexTypeShape) << i;
    const uint32_t a = BitsAt(segment, i, 3);
    EXPECT_EQ(a, BitsAt(segment, i, 6)) << i;
    // Red, straight colour, at most half the alpha.
    EXPECT_EQ(a & 0x00FFFFFFu, 0x0000FFu) << i;
    EXPECT_LE(a >> 24, 0x7Fu) << i;
    if (FloatAt(segment, i, 4) > kCardEdgeInteriorFloor) {
      EXPECT_EQ(a, 0x7F0000FFu) << i;
      ++interior;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    } else if ((a >> 24) == 0) {
      ++faded;
    }
  }
  EXPECT_GE(interior, 4u);
  EXPECT_GE(faded, 4u);
  EXPECT_NEAR(minX, -0.8f, 1e-4f);
  EXPECT_NEAR(maxX, -0.2f, 1e-4f);
  EXPECT_NEAR(minY, -0.2f, 1e-4f);
  EXPECT_NEAR(maxY, 0.6f, 1e-4f);
  EXPECT_NEAR(outerMinX, -0.82f, 1e-3f);
  EXPECT_NEAR(outerMaxX, -0.18f, 1e-3f);
  // The gradient rectangle in clip space.
  EXPECT_NEAR(FloatAt(segment, 0, 7), -0.8f, 1e-4f);
  EXPECT_NEAR(FloatAt(segment, 0, 8), -0.2f, 1e-4f);
  EXPECT_NEAR(FloatAt(segment, 0, 9), 0.6f, 1e-4f);
  EXPECT_NEAR(FloatAt(segment, 0, 10), 0.8f, 1e-4f);

  // The next frame writes the same records again without rebuilding.
  const size_t written = segment.vertexCount();
  batch.clear();
  shape.draw(nullptr, &state, &ctx);
  ASSERT_EQ(batch.segmentCount(), 1u);
  EXPECT_EQ(batch.segment(0).vertexCount(), written);

  // After a premultiplied image the shape writes its colour premultiplied
  // too (red at half the alpha: 127, 0, 0, 127).
  batch.clear();
  auto texture = vitrel::MakeSmart<BareTexture>();
  ASSERT_NE(batch.reserve(4, kQuad, 6, texture.Get(), CardBatchColors::kPremultiplied), nullptr);
  shape.draw(nullptr, &state, &ctx);
  ASSERT_EQ(batch.segmentCount(), 1u);
  bool sawInterior = false;
  for (size_t i = 4; i < batch.segment(0).vertexCount(); ++i) {
    if (!(FloatAt(batch.segment(0), i, 4) > kCardEdgeInteriorFloor)) continue;
    EXPECT_EQ(BitsAt(batch.segment(0), i, 3), 0x7F00007Fu) << i;
    sawInterior = true;
  }
  EXPECT_TRUE(sawInterior);

  // Shapes of the clip mask and clipped shapes keep their own stencil
  // state: never in the batch.
  for (int kind = 0; kind < 3; ++kind) {
    batch.clear();
    MapShapeMarker masked;
    masked.setRect(0, 0, 10, 10);
    masked.setColor(red);
    if (kind < 2) {
      masked.setClipRole(kind == 0 ? kCardClipWrite : kCardClipErase);
    } else {
      masked.setClipped(true);
    }
    masked.draw(nullptr, &state, &ctx);
    EXPECT_TRUE(batch.empty()) << kind;
  }
}

TEST(MapCardVertexBatchTest, GradientDirectionsFollowTheMirroredAxis) {
  MapCardVertexBatch batch;
  MapMarkerRenderCtx ctx;
  ctx.vertexBatch = &batch;
  MapMarkerDrawState state;
  state.model[0] = 0.02f;
  state.model[5] = -0.02f;  // y turned up
  const float a[4] = {1, 0, 0, 1};
  const float b[4] = {0, 0, 1, 1};
  const struct {
    uint32_t mode;
    float want;
  } cases[] = {{1, 2.0f}, {2, 1.0f}, {3, 3.0f}, {4, 4.0f}};
  for (const auto& c : cases) {
    batch.clear();
    MapShapeMarker shape;
    shape.setRect(0, 0, 10, 10);
    shape.setGradient(a, b, c.mode);
    shape.draw(nullptr, &state, &ctx);
    ASSERT_EQ(batch.segmentCount(), 1u) << c.mode;
    EXPECT_EQ(FloatAt(batch.segment(0), 0, 11), c.want) << c.mode;
    EXPECT_EQ(FloatAt(batch.segment(0), 0, 12), c.want) << c.mode;
  }
}

}  // namespace
}  // namespace veld
