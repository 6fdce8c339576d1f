/*
 * Builds batches of glyph vertices and 16-bit indices and checks their layout, growth, limits and
 * reuse. Vertices arrive one at a time or as a reserved block, and the batch itself adds six
 * indices per quad. The vertex kind fixes the stride and offsets, so it is set before filling.
 * Clearing resets the counts but leaves the storage, which is what lets the records of an earlier
 * frame be taken back.
 */
#include "glyph/render/text_render_batch.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

namespace zrc {
namespace {

// Corners run top-left, bottom-left, bottom-right, top-right, the order the triangles 0 1 2 and 0
// 2 3 rely on. No index is added here: the batch does that once four vertices are complete.
void AddQuad(TextRenderBatch& b, float x) {
  const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto& c : corners) {
    b.beginVertex();
    b.setPosition(x + c[0], c[1], 0.0f);
    b.setTexCoord(c[0], c[1]);
    b.endVertex();
  }
}

std::vector<uint16_t> Indices(const TextRenderBatch& b) {
  return std::vector<uint16_t>(b.indexData(), b.indexData() + b.indexCount());
}

// Steps by the batch's own stride, so it works for every kind, but the byte offset still depends
// on the kind: texture coordinates are at 12 in kind 3 and at 16 in the others.
float FloatAt(const TextRenderBatch& b, size_t vertex, size_t byte) {
  float f;
  memcpy(&f, b.vertexData() + vertex * b.stride() + byte, sizeof f);
  return f;
}

TEST(TextRenderBatchTest, QuadsAppendTheirTwoTrianglesFromTheirFirstVertex) {
  for (const bool reserve : {false, true}) {
    SCOPED_TRACE(reserve ? "reserveQuad" : "vertex by vertex");
    TextRenderBatch b;
    if (reserve) {
      ASSERT_TRUE(b.setVertexKind(2));
      ASSERT_NE(b.reserveQuad(), nullptr);
    } else {
      AddQuad(b, 0.0f);
    }
    EXPECT_EQ(Indices(b), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(b.triangleCount(), 2u);
    if (reserve) {
      b.reserveQuad();
    } else {
      AddQuad(b, 2.0f);
    }
    EXPECT_EQ(Indices(b), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(b.vertexCount(), 8u);
    EXPECT_EQ(b.triangleCount(), 4u);
    EXPECT_EQ(b.indexBytes(), 24u);
    EXPECT_EQ(b.vertexBytes(), 8u * b.stride());
  }
}

TEST(TextRenderBatchTest, VertexKindsLayOutTheirElements) {
  struct Case {
    int kind;
    uint32_t stride;
    std::vector<uint32_t> offsets;
    size_t texCoordByte;
  };
  // The last element runs up to the stride: 28 + 12 = 40 in kind 2, 52 + 4 = 56 in kind 4. Kind 3
  // has no four-byte element at 12, so its texture coordinate moves up.
  const Case cases[] = {
      {1, 24, {0, 12, 16}, 16},
      {2, 40, {0, 12, 16, 24, 28}, 16},
      {3, 20, {0, 12}, 12},
      {4, 56, {0, 12, 16, 24, 28, 44, 52}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TextRenderBatch b;
    ASSERT_TRUE(b.setVertexKind(c.kind));
    EXPECT_EQ(b.stride(), c.stride);
    ASSERT_EQ(b.elementCount(), c.offsets.size());
    EXPECT_EQ(std::vector<uint32_t>(b.elementOffsets(), b.elementOffsets() + b.elementCount()), c.offsets);
    // The texture coordinate lands where the kind puts it.
    b.beginVertex();
    b.setPosition(1.0f, 2.0f, 3.0f);
    b.setTexCoord(0.25f, 0.75f);
    b.endVertex();
    EXPECT_EQ(FloatAt(b, 0, 8), 3.0f);
    EXPECT_EQ(FloatAt(b, 0, c.texCoordByte), 0.25f);
    EXPECT_EQ(FloatAt(b, 0, c.texCoordByte + 4), 0.75f);
  }
  TextRenderBatch b;
  EXPECT_FALSE(b.setVertexKind(0));
  EXPECT_FALSE(b.setVertexKind(5));
  EXPECT_EQ(b.vertexKind(), 1);
  EXPECT_EQ(b.reserveQuad(), nullptr);  // kind-2 records only
  EXPECT_EQ(b.indexCount(), 0u);
}

TEST(TextRenderBatchTest, ListsGrowByTheirModesSteps) {
  TextRenderBatch small(0);
  AddQuad(small, 0.0f);
  // Both lists fill together: 64 vertices are 16 quads, and 16 x 6 = 96 indices. Mode 1 keeps the
  // ratio with 2048 quads.
  EXPECT_EQ(small.vertexCapacity(), 64u);
  EXPECT_EQ(small.indexCapacity(), 96u);
  TextRenderBatch large(1);
  AddQuad(large, 0.0f);
  EXPECT_EQ(large.vertexCapacity(), 8192u);
  EXPECT_EQ(large.indexCapacity(), 12288u);
  // A block larger than the step grows by the block in mode 0.
  std::vector<uint16_t> many(200, 1);
  // The list holds 6 of 96 indices, so 200 more don't fit, and the block exceeds the step. The
  // last argument is added to each index: 1 + 10 = 11.
  small.appendIndices(many.data(), many.size(), 10);
  EXPECT_EQ(small.indexCapacity(), 96u + 200u);
  EXPECT_EQ(small.indexData()[6], 11u);
  // Filling well past the first step keeps every vertex readable.
  for (int q = 0; q < 40; ++q) AddQuad(small, static_cast<float>(q));
  EXPECT_EQ(small.vertexCount(), 164u);
  EXPECT_EQ(FloatAt(small, 163, 0), 39.0f + 1.0f);
}

TEST(TextRenderBatchTest, IndexBudgetStopsAt65534) {
  TextRenderBatch b(1);
  ASSERT_TRUE(b.setVertexKind(2));
  while (b.canAppendIndices(6)) b.reserveQuad();
  EXPECT_EQ(b.indexCount(), 65532u);  // 10,922 quads; one more passes 65,534
  EXPECT_FALSE(b.canAppendIndices(6));
  // The limit is inclusive: 65,532 + 2 is exactly 65,534, while another quad would need 65,538.
  EXPECT_TRUE(b.canAppendIndices(2));
}

TEST(TextRenderBatchTest, RecolourWritesAndTransformBoundsAndMovesPositions) {
  TextRenderBatch b;
  ASSERT_TRUE(b.setVertexKind(2));
  AddQuad(b, 0.0f);
  const uint8_t fill[4] = {1, 2, 3, 4};
  const uint8_t border[4] = {5, 6, 7, 8};
  b.recolor(fill, border);
  for (size_t v = 0; v < 4; ++v) {
    EXPECT_EQ(memcmp(b.vertexData() + v * 40 + 12, fill, 4), 0);
    EXPECT_EQ(memcmp(b.vertexData() + v * 40 + 24, border, 4), 0);
  }
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Translation(100.0, 200.0, 5.0);
  m.m[0] = 2.0f;
  b.transformPositions(m, vitrel::Vector3f(100.0f, 0.0f, 0.0f));
  // Minimum x, y, z, then maximum, of the moved vertices: x becomes 2x + 100 - 100, so 0..1 turns
  // into 0..2, and y 0..1 becomes 200..201.
  const float* box = b.bounds();
  EXPECT_EQ(box[0], 0.0f);
  EXPECT_EQ(box[1], 200.0f);
  EXPECT_EQ(box[2], 5.0f);
  EXPECT_EQ(box[3], 2.0f);
  EXPECT_EQ(box[4], 201.0f);
  EXPECT_EQ(box[5], 5.0f);
  EXPECT_EQ(FloatAt(b, 2, 0), 2.0f);  // bottom-right x: 2 * 1 + 100 - 100

  const std::vector<float> positions(12, 7.0f);
  TextRenderBatch icons;
  ASSERT_TRUE(icons.setVertexKind(4));
  AddQuad(icons, 0.0f);
  // No count is passed, so the array must hold three floats for each vertex in the batch. A null
  // second array leaves the texture coordinates alone.
  icons.writeVertices(positions.data(), nullptr, 3.0f);
  EXPECT_EQ(FloatAt(icons, 3, 4), 7.0f);
  EXPECT_EQ(FloatAt(icons, 3, 16), 1.0f);  // texture coordinates kept
  EXPECT_EQ(FloatAt(icons, 3, 52), 3.0f);  // type
}

TEST(TextRenderBatchTest, SwitchingAFilledBatchToAnotherStrideEmptiesIt) {
  TextRenderBatch b;
  AddQuad(b, 0.0f);
  // Records written 24 bytes apart can't be read at a stride of 40, so they go, and their indices
  // with them.
  ASSERT_TRUE(b.setVertexKind(2));
  EXPECT_EQ(b.vertexCount(), 0u);
  EXPECT_EQ(b.indexCount(), 0u);
  b.reserveQuad();
  ASSERT_TRUE(b.setVertexKind(2));  // same kind: kept
  EXPECT_EQ(b.vertexCount(), 4u);
}

// A cleared batch starts its quads again at index 0 and keeps its storage.
TEST(TextRenderBatchTest, ClearKeepsCapacityAndRestartsTheIndices) {
  TextRenderBatch b;
  AddQuad(b, 0.0f);
  AddQuad(b, 1.0f);
  const size_t capacity = b.vertexCapacity();
  b.clear();
  EXPECT_EQ(b.vertexCount(), 0u);
  EXPECT_EQ(b.triangleCount(), 0u);
  EXPECT_EQ(b.vertexCapacity(), capacity);
  // Had the count not restarted, this quad's indices would begin at 8.
  AddQuad(b, 0.0f);
  EXPECT_EQ(Indices(b), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

// After a clear the records and indices of the frame before can be taken
// back unwritten, within the room the batch has; records reserved without
// zeroing keep what they held.
TEST(TextRenderBatchTest, KeptRecordsAreThoseBeforeTheClear) {
  TextRenderBatch b;
  AddQuad(b, 0.0f);
  AddQuad(b, 5.0f);
  const std::vector<uint16_t> indices = Indices(b);
  b.clear();
  // Advances the counts by 4 vertices and 6 indices without writing, so the first old quad is live
  // again; the next call continues with the second.
  uint8_t* first = b.keepNext(4, 6);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, b.vertexData());
  uint8_t* second = b.keepNext(4, 6);
  ASSERT_EQ(second, b.vertexData() + 4 * b.stride());
  EXPECT_EQ(b.vertexCount(), 8u);
  EXPECT_EQ(Indices(b), indices);
  EXPECT_EQ(FloatAt(b, 4, 0), 5.0f);
  // No room past the records the batch has grown to: nothing changes.
  EXPECT_EQ(b.keepNext(b.vertexCapacity(), 0), nullptr);
  EXPECT_EQ(b.keepNext(0, b.indexCapacity()), nullptr);
  EXPECT_EQ(b.vertexCount(), 8u);
  EXPECT_EQ(b.indexCount(), 12u);
  b.clear();
  uint8_t* unzeroed = b.reserveVertices(4, false);
  ASSERT_NE(unzeroed, nullptr);
  EXPECT_EQ(FloatAt(b, 2, 0), 1.0f) << "not zeroed";
  // Lands on the old second quad, whose x values were 5 and 6, so reading 0 proves that these
  // records were overwritten.
  b.reserveVertices(4);
  EXPECT_EQ(FloatAt(b, 4, 0), 0.0f) << "zeroed";
  EXPECT_EQ(FloatAt(b, 6, 0), 0.0f) << "zeroed";
}

}  // namespace
}  // namespace zrc
