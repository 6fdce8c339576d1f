// The overlay mesh: what appends refuse, how index bases are applied,
// block growth, and the one upload into GPU buffers.
#include "scene/mesh/overlay_mesh_data.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

// Copies the mesh's indexes into a vector so that they can be compared as a whole. The null
// pointer of an empty index block becomes an empty vector, which lets a refused append be checked
// against an empty expectation.
std::vector<uint16_t> Indexes(const OverlayMeshData& mesh) {
  const uint16_t* p = mesh.getIndexData();
  return p == nullptr ? std::vector<uint16_t>() : std::vector<uint16_t>(p, p + mesh.getIndexCount());
}

TEST(OverlayMeshDataTest, VertexAppendsKeepOneStrideAndTheVertexLimit) {
  OverlayMeshData mesh;
  const std::vector<uint8_t> block(6 * 1000, 7);
  // Null data, a zero count and a zero stride are each refused before any append has succeeded, so
  // the stride is still open when the next append fixes it at 6.
  EXPECT_FALSE(mesh.appendVertices(nullptr, 3, 6));
  EXPECT_FALSE(mesh.appendVertices(block.data(), 0, 6));
  EXPECT_FALSE(mesh.appendVertices(block.data(), 3, 0));
  ASSERT_TRUE(mesh.appendVertices(block.data(), 3, 6));
  EXPECT_EQ(6u, mesh.getStride());
  // The block grows to the next power of two of stride x (count + 1).
  EXPECT_EQ(32u, mesh.getVertexCapacity());
  // 24 bytes of a stride of 8 would fit the source block, so it is the stride alone that gets this
  // append refused.
  EXPECT_FALSE(mesh.appendVertices(block.data(), 3, 8)) << "another stride";
  // Five vertices in all: 6 x (5 + 1) = 36 bytes, which takes the block from 32 to 64.
  ASSERT_TRUE(mesh.appendVertices(block.data(), 2, 6));
  EXPECT_EQ(5u, mesh.getVertexCount());
  EXPECT_EQ(64u, mesh.getVertexCapacity());

  // Up to 65,535 vertices in all.
  OverlayMeshData big;
  const std::vector<uint8_t> one(4 * 65535, 1);
  ASSERT_TRUE(big.appendVertices(one.data(), 65530, 4));
  // canAppend is one vertex stricter than appendVertices. With 65,530 held it agrees to 4 more but
  // not to 5, while the append of 5 below is taken and fills the mesh to exactly 65,535.
  EXPECT_TRUE(big.canAppend(4));
  EXPECT_FALSE(big.canAppend(5));
  EXPECT_FALSE(big.appendVertices(one.data(), 6, 4));
  EXPECT_TRUE(big.appendVertices(one.data(), 5, 4));
  EXPECT_EQ(65535u, big.getVertexCount());
  EXPECT_FALSE(big.appendVertices(one.data(), 1, 4));
}

TEST(OverlayMeshDataTest, IndexBasesOffsetOrMoveAFan) {
  struct Case {
    const char* what;
    std::vector<uint16_t> in;
    uint32_t base;
    int32_t mode;
    bool ok;
    std::vector<uint16_t> out;
  };
  // An offset adds the base to each index. A fan subtracts its own first index before adding the
  // base, so {5, 6, 7} at base 20 becomes {20, 21, 22}. In the case past 16 bits, 65,534 + 1 still
  // fits and 65,534 + 2 = 65,536 does not.
  const Case cases[] = {
      {"no base", {0, 1, 2}, 0, OverlayMeshData::kIndexModeFan, true, {0, 1, 2}},
      {"offset", {0, 1, 2, 2, 1, 3}, 10, OverlayMeshData::kIndexModeOffset, true, {10, 11, 12, 12, 11, 13}},
      {"fan", {0, 1, 2, 0, 2, 3}, 10, OverlayMeshData::kIndexModeFan, true, {10, 11, 12, 10, 12, 13}},
      {"fan from its own first index", {5, 6, 7}, 20, OverlayMeshData::kIndexModeFan, true, {20, 21, 22}},
      {"unknown mode keeps the indexes", {0, 1, 2}, 10, 0, true, {0, 1, 2}},
      {"fan of a partial triangle", {0, 1}, 10, OverlayMeshData::kIndexModeFan, false, {}},
      {"offset past 16 bits", {0, 1, 2}, 65534, OverlayMeshData::kIndexModeOffset, false, {}},
      {"empty", {}, 0, OverlayMeshData::kIndexModeOffset, false, {}},
  };
  for (const Case& c : cases) {
    OverlayMeshData mesh;
    EXPECT_EQ(c.ok, mesh.appendIndexes(c.in.empty() ? nullptr : c.in.data(), static_cast<uint32_t>(c.in.size()), c.base,
                                       c.mode))
        << c.what;
    // For the refused cases this also proves that nothing was stored, not even the indexes before
    // the one that failed.
    EXPECT_EQ(c.out, Indexes(mesh)) << c.what;
  }
  OverlayMeshData mesh;
  const uint16_t three[3] = {0, 1, 2};
  ASSERT_TRUE(mesh.appendIndexes(three, 3, 0, OverlayMeshData::kIndexModeOffset));
  EXPECT_EQ(8u, mesh.getIndexCapacity()) << "next power of two of 2 x 3 + 2 bytes";
}

TEST(OverlayMeshDataTest, UploadsOnceIntoFourByteAlignedBuffersAndFreesTheBlocks) {
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  OverlayMeshData mesh;
  EXPECT_FALSE(mesh.upload(&rs)) << "nothing to upload";
  const uint8_t vertices[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const uint16_t indexes[3] = {0, 1, 2};
  ASSERT_TRUE(mesh.appendVertices(vertices, 3, 6));
  EXPECT_FALSE(mesh.upload(&rs)) << "no indexes yet";
  ASSERT_TRUE(mesh.appendIndexes(indexes, 3, 0, OverlayMeshData::kIndexModeOffset));
  // The refusals up to here must not use up the single upload: the same mesh uploads successfully
  // right after.
  EXPECT_FALSE(mesh.upload(nullptr));

  ASSERT_TRUE(mesh.upload(&rs));
  EXPECT_TRUE(mesh.isUploaded());
  ASSERT_EQ(1u, rs.vertex_buffers.size());
  ASSERT_EQ(1u, rs.index_buffers.size());
  EXPECT_EQ(20u, rs.vertex_buffers[0]->contents.size()) << "18 bytes rounded up to 20";
  // Only the 18 source bytes are compared; the two padding bytes at the end of the buffer are left
  // unchecked.
  EXPECT_EQ(0, memcmp(vertices, rs.vertex_buffers[0]->contents.data(), sizeof vertices));
  EXPECT_EQ(20u, rs.vertex_buffers[0]->GetSize());
  EXPECT_EQ(8u, rs.index_buffers[0]->GetSize()) << "6 bytes rounded up to 8";
  EXPECT_EQ(mesh.getVertexBuffer(), rs.vertex_buffers[0]);
  EXPECT_EQ(mesh.getIndexBuffer(), rs.index_buffers[0]);
  EXPECT_EQ(nullptr, mesh.getVertexData());
  EXPECT_EQ(0u, mesh.getVertexCapacity());
  EXPECT_EQ(3u, mesh.getVertexCount()) << "the counts stay for drawing";

  // After the upload the mesh is closed to uploads and vertex appends alike, and the refused
  // second upload creates no further buffer.
  EXPECT_FALSE(mesh.upload(&rs)) << "once";
  EXPECT_FALSE(mesh.appendVertices(vertices, 1, 6));
  EXPECT_FALSE(mesh.canAppend(1));
  EXPECT_EQ(1u, rs.vertex_buffers.size());
}

}  // namespace
}  // namespace veld
