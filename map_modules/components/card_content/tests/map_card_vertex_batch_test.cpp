// The card's vertex batch: records reserved with their indexes rebased,
// segments started at the vertex limit and at a change of image texture,
// and shapes writing their clip-space records into it.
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
