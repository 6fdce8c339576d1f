/*
 * Checks which meshes a DrawList takes and how it groups the accepted ones. Both tests pass a
 * small quad through addMesh and read the outcome from the list's batch, vertex and index counts.
 * Submission is tried with a null layout alone, which must leave the list as it was.
 */
#include "map_modules/components/map_draw_batches.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

namespace veld {
namespace {

// A quad of four coloured vertices (7 floats each) and its two triangles.
struct DrawListQuad {
  std::vector<float> vertices = std::vector<float>(4 * 7, 0.5f);
  std::vector<uint16_t> indexes = {0, 1, 2, 2, 1, 3};
};

TEST(DrawListTest, RefusesMeshesItCannotDrawAndKeepsTheRest) {
  DrawListQuad quad;
  // Index 4 is one past the quad's last vertex, 3.
  const uint16_t pastTheEnd[3] = {0, 1, 4};
  struct Case {
    const char* name;
    const void* vertices;
    uint32_t count;
    uint32_t stride;
    const uint16_t* indexes;
    uint32_t indexCount;
  };
  // Each row spoils one argument of a call that would otherwise succeed, so a refusal points at
  // that argument.
  const Case refused[] = {
      {"no vertices", nullptr, 4, DrawList::kVertexStride, quad.indexes.data(), 6},
      {"no indexes", quad.vertices.data(), 4, DrawList::kVertexStride, nullptr, 6},
      {"zero vertices", quad.vertices.data(), 0, DrawList::kVertexStride, quad.indexes.data(), 6},
      {"another stride", quad.vertices.data(), 4, 32, quad.indexes.data(), 6},
      {"no whole triangles", quad.vertices.data(), 4, DrawList::kVertexStride, quad.indexes.data(), 5},
      {"an index past the mesh", quad.vertices.data(), 4, DrawList::kVertexStride, pastTheEnd, 3},
      {"larger than a batch", quad.vertices.data(), DrawList::kMaxBatchVertices + 1, DrawList::kVertexStride,
       quad.indexes.data(), 6},
  };
  DrawList list;
  for (const Case& c : refused) {
    EXPECT_FALSE(list.addMesh(c.vertices, c.count, c.stride, c.indexes, c.indexCount)) << c.name;
  }
  // A refused mesh must not open a batch, not even an empty one.
  EXPECT_EQ(list.getBatchCount(), 0u);
  ASSERT_TRUE(list.addMesh(quad.vertices.data(), 4, DrawList::kVertexStride, quad.indexes.data(), 6));
  EXPECT_EQ(list.getVertexCount(), 4u);
  EXPECT_EQ(list.getIndexCount(), 6u);
}

TEST(DrawListTest, MeshesShareBatchesUpToSixteenBitIndexes) {
  DrawListQuad quad;
  DrawList list;
  // 16,383 quads fill one batch to 65,532 vertices; the next quad starts a
  // second one.
  const uint32_t perBatch = DrawList::kMaxBatchVertices / 4;
  for (uint32_t i = 0; i < perBatch + 1; ++i)
    ASSERT_TRUE(list.addMesh(quad.vertices.data(), 4, DrawList::kVertexStride, quad.indexes.data(), 6));
  EXPECT_EQ(list.getBatchCount(), 2u);
  // The count runs over both batches: 4 * 16,384 = 65,536 vertices, more than one batch can hold.
  EXPECT_EQ(list.getVertexCount(), 4 * (perBatch + 1));

  // Without a layout (and a camera) nothing is queued and the list stays.
  EXPECT_FALSE(list.submit(nullptr, 1, 2));
  EXPECT_EQ(list.getSubmittedDraws(), 0);
  EXPECT_EQ(list.getBatchCount(), 2u);
}

}  // namespace
}  // namespace veld
