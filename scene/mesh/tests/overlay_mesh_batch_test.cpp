// The overlay mesh batch: which items a batch takes, where they go, how a
// refused item leaves the batch, and how many primitives a mesh draws.
#include "scene/mesh/overlay_mesh_batch.h"

#include <gtest/gtest.h>

#include <vector>

namespace veld {
namespace {

constexpr uint32_t kStride = 20;

std::vector<uint8_t> Vertices(uint32_t count) { return std::vector<uint8_t>(static_cast<size_t>(count) * kStride, 1); }

TEST(OverlayMeshBatchTest, ItemsFillOneMeshUpToTheVertexLimitThenTheNext) {
  const uint16_t tri[3] = {0, 1, 2};
  struct Case {
    const char* what;
    uint32_t vertices;
    bool taken;
  };
  // One mesh holds 65,535 vertices (16-bit indexes 0..65,534).
  for (const Case& c : {Case{"a full mesh at once", 65535, true}, Case{"one vertex past a mesh", 65536, false}}) {
    OverlayMeshBatch batch;
    const std::vector<uint8_t> v = Vertices(c.vertices);
    EXPECT_EQ(batch.append(v.data(), c.vertices, kStride, tri, 3), c.taken) << c.what;
    EXPECT_EQ(batch.meshes().empty(), !c.taken) << c.what;
  }
  OverlayMeshBatch batch;
  const std::vector<uint8_t> big = Vertices(40000);
  ASSERT_TRUE(batch.append(big.data(), 40000, kStride, tri, 3));
  ASSERT_TRUE(batch.append(big.data(), 20000, kStride, tri, 3));
  // The second item's indexes follow the first item's vertices.
  const uint16_t* idx = batch.meshes()[0]->getIndexData();
  EXPECT_EQ(idx[3], 40000);
  EXPECT_EQ(idx[5], 40002);
  // The next 40,000 do not fit beside the 60,000: a second mesh.
  ASSERT_TRUE(batch.append(big.data(), 40000, kStride, tri, 3));
  ASSERT_EQ(batch.meshes().size(), 2u);
  EXPECT_EQ(batch.meshes()[0]->getVertexCount(), 60000u);
  EXPECT_EQ(batch.meshes()[1]->getVertexCount(), 40000u);
  // A small item still goes to the first mesh with room.
  ASSERT_TRUE(batch.append(big.data(), 5000, kStride, tri, 3));
  EXPECT_EQ(batch.meshes()[0]->getVertexCount(), 65000u);
}

TEST(OverlayMeshBatchTest, ARefusedItemLeavesTheBatchAsItWas) {
  OverlayMeshBatch batch;
  const std::vector<uint8_t> v = Vertices(4);
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  ASSERT_TRUE(batch.append(v.data(), 4, kStride, quad, 6));
  const uint16_t beyond[3] = {0, 1, 4};
  struct Case {
    const char* what;
    uint32_t stride;
    const uint16_t* indexes;
    uint32_t count;
  };
  const Case cases[] = {
      {"another stride", kStride + 4, quad, 6},
      {"an index past the item's vertices", kStride, beyond, 3},
      {"no indexes", kStride, quad, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(batch.append(v.data(), 4, c.stride, c.indexes, c.count)) << c.what;
    EXPECT_EQ(batch.meshes()[0]->getVertexCount(), 4u) << c.what;
    EXPECT_EQ(batch.meshes()[0]->getIndexCount(), 6u) << c.what;
  }
  EXPECT_EQ(batch.meshWithRoom(65536), nullptr);
}

TEST(OverlayMeshBatchTest, StripsDrawTwoFewerTrianglesThanIndexes) {
  EXPECT_EQ(OverlayMeshBatchPrimitives(1, 6), 4u);
  EXPECT_EQ(OverlayMeshBatchPrimitives(1, 2), 0u);
  EXPECT_EQ(OverlayMeshBatchPrimitives(0, 6), 2u);
  // A node without a batch or a render system queues nothing.
  OverlayMeshBatchNode node(kOverlayMeshBatchDrawKey, kOverlayMeshBatchTraceValue);
  node.layout(nullptr);
  auto batch = std::make_unique<OverlayMeshBatch>();
  const std::vector<uint8_t> v = Vertices(3);
  const uint16_t tri[3] = {0, 1, 2};
  ASSERT_TRUE(batch->append(v.data(), 3, kStride, tri, 3));
  node.setBatch(std::move(batch));
  EXPECT_EQ(node.queued(), 0u);
}

}  // namespace
}  // namespace veld
