/*
 * Feeds small junction models to CrossRoadsMeshBuilder and checks the mesh items it yields: byte
 * layout, normals, refusals, merging and batching. Most items start from the four-vertex Quad
 * model, which tests alter to break one rule at a time. The upload test hands an item to a fake
 * render system whose buffers hold no data, only the descriptor they were created with, so it
 * checks counts and byte totals rather than contents.
 */
#include <gtest/gtest.h>

#include <vector>

#include "junction/cross_mesh_items.h"
#include "render/system/gpu_buffer.h"
#include "render/system/tests/render_system_stub.h"

namespace {

// Buffers that keep their descriptor; a render system that hands them out
// and counts them.
class FakeVertexBuffer : public vitrel::VertexBuffer {
 public:
  // The descriptor stays in desc_ so that the upload test can read back the index size and trace
  // id. The initial data pointer is left untouched.
  vitrel::GPUOperateResult Create(const vitrel::VertexBufferDesc& desc, uint8_t**) override {
    desc_ = desc;
    valid_ = true;
    return vitrel::kBufferOk;
  }
  // Mapping yields null, while Write reports success without looking at its arguments.
  void* Map(uint32_t) override { return nullptr; }
  bool Unmap() override { return false; }
  vitrel::GPUOperateResult Write(uint32_t, const void*, uint32_t) override { return vitrel::kBufferOk; }
  bool IsValid() const override { return valid_; }
  void Destroy() override { valid_ = false; }

 private:
  bool valid_ = false;
};

class FakeIndexBuffer : public vitrel::IndexBuffer {
 public:
  vitrel::GPUOperateResult Create(const vitrel::IndexBufferDesc& desc, uint8_t**) override {
    desc_ = desc;
    valid_ = true;
    return vitrel::kBufferOk;
  }
  void* Map(uint32_t) override { return nullptr; }
  bool Unmap() override { return false; }
  vitrel::GPUOperateResult Write(uint32_t, const void*, uint32_t) override { return vitrel::kBufferOk; }
  bool IsValid() const override { return valid_; }
  void Destroy() override { valid_ = false; }

 private:
  bool valid_ = false;
};

// The counters record creations, not live buffers, so they never go down. The fake keeps no
// pointer to what it hands out; the receiver has to dispose of it.
class BufferCountingRenderSystem : public vitrel::testing_support::BareRenderSystem {
 public:
  vitrel::VertexBuffer* CreateVertexBuffer() override {
    ++vertexBuffers;
    return new FakeVertexBuffer();
  }
  vitrel::IndexBuffer* CreateIndexBuffer() override {
    ++indexBuffers;
    return new FakeIndexBuffer();
  }
  int vertexBuffers = 0;
  int indexBuffers = 0;
};

// Two triangles share the edge between vertices 1 and 2. The first lies flat at z = 0; the second
// rises to z = 5 at vertex 3, with unnormalized normal (-50, -50, 100), so its unit z is about
// 0.816. Vertices 0 and 3 each belong to one triangle, which makes their normals predictable.
svc::JunctionBlobModel Quad(uint32_t classCode, uint32_t subCode) {
  svc::JunctionBlobModel m;
  m.positions = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 5}};
  m.vertexCount = 4;
  m.indexes = {0, 1, 2, 2, 1, 3};
  m.triangleCount = 2;
  m.classCode = classCode;
  m.subCode = subCode;
  return m;
}

// All three cases share one class code, so the sub code alone decides: 24 and 23 get computed
// normals, 22 keeps the default (0, 0, 1).
TEST(JunctionMeshItemsTest, ModelClassesGetComputedNormalsAndTheModelDrawMode) {
  CrossRoadsMeshBuilder builder;
  struct Case {
    uint32_t sub;
    int32_t drawMode;
    bool computed;
  };
  for (const Case& c : {Case{24, kCrossDrawModeModel, true}, Case{23, kCrossDrawModeModel, true},
                        Case{22, kCrossDrawModePlain, false}}) {
    CrossMeshItemList items;
    const svc::JunctionBlobModel model = Quad(kCrossModelClass, c.sub);
    ASSERT_TRUE(builder.BuildModelItem(&model, &items)) << c.sub;
    ASSERT_EQ(items.size(), 1u);
    const CZvVectorCrossMeshData& item = *items[0];
    EXPECT_EQ(item.drawMode, c.drawMode) << c.sub;
    EXPECT_EQ(item.vertexBytes, 4 * kCrossVertexBytes);
    // Six indexes at two bytes each.
    EXPECT_EQ(item.indexBytes, 12);
    EXPECT_EQ(item.cpuBytes, item.vertexBytes + item.indexBytes);
    // Attributes lie in whole arrays one after another, not interleaved: with four vertices the
    // normals start at byte 48 and the texture coordinates at byte 96.
    EXPECT_EQ(item.normalsOffset, 4u * 12);
    EXPECT_EQ(item.uvOffset, 4u * 24);
    // Counts triangles, not the six indexes.
    EXPECT_EQ(item.drawCount, 2);
    EXPECT_FALSE(item.IsUploaded());
    const vitrel::Vector3f n = item.Normals()[0];
    if (c.computed) {
      // Vertex 0 is only in the flat first triangle: straight up (or down).
      EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-5f) << c.sub;
      const vitrel::Vector3f n3 = item.Normals()[3];
      EXPECT_LT(std::fabs(n3.z), 0.999f) << "the raised corner tilts its normal";
    } else {
      EXPECT_TRUE(vitrel::Vector3f::Equals(n, vitrel::Vector3f(0, 0, 1))) << c.sub;
    }
  }
  EXPECT_FALSE(builder.BuildModelItem(nullptr, nullptr));
}

TEST(JunctionMeshItemsTest, UploadMovesBothBlocksIntoBuffersOnce) {
  CrossRoadsMeshBuilder builder;
  CrossMeshItemList items;
  const svc::JunctionBlobModel model = Quad(kCrossModelClass, 24);
  ASSERT_TRUE(builder.BuildModelItem(&model, &items));
  CZvVectorCrossMeshData& item = *items[0];
  // Read before the upload, which sets cpuBytes to zero and empties vertexData.
  const int32_t bytes = item.vertexBytes + item.indexBytes;
  BufferCountingRenderSystem renderSystem;
  // The upload subtracts the bytes it moved through this pointer, so one budget can be passed on
  // from item to item.
  int64_t budget = 1000000;
  EXPECT_TRUE(item.UploadToGPU(&renderSystem, 21, &budget));
  EXPECT_TRUE(item.IsUploaded());
  EXPECT_EQ(item.cpuBytes, 0);
  EXPECT_EQ(item.gpuBytes, bytes);
  EXPECT_EQ(budget, 1000000 - bytes);
  EXPECT_TRUE(item.vertexData.empty());
  EXPECT_EQ(item.indexBuffer->GetIndexSize(), 2u);
  EXPECT_EQ(item.vertexBuffer->GetDesc().trace_id, 21);
  // Buffers are made once: a second upload (the next frame) makes none.
  EXPECT_TRUE(item.UploadToGPU(&renderSystem, 21, &budget));
  EXPECT_EQ(renderSystem.vertexBuffers, 1);
  EXPECT_EQ(renderSystem.indexBuffers, 1);
  // An unchanged total shows that the repeated call did not add the same bytes twice.
  EXPECT_EQ(item.gpuBytes, bytes);
  EXPECT_TRUE(item.ReleaseResources());
  EXPECT_EQ(item.gpuBytes, 0);
  EXPECT_FALSE(item.IsUploaded());
}

TEST(JunctionMeshItemsTest, IndexesThatNameNoVertexOrTooFewIndexesMakeNoItem) {
  CrossRoadsMeshBuilder builder;
  CrossMeshItemList items;
  svc::JunctionBlobModel past = Quad(1, 1);
  // Valid indexes run from 0 to 3, so 4 is the first one out of range.
  past.indexes[5] = 4;  // four vertices
  EXPECT_FALSE(builder.BuildModelItem(&past, &items));
  svc::JunctionBlobModel shortList = Quad(1, 1);
  shortList.triangleCount = 3;  // nine indexes drawn, six given
  EXPECT_FALSE(builder.BuildModelItem(&shortList, &items));
  svc::JunctionBlobModel two = Quad(1, 1);
  // Indexes 0 and 1 both exist and three indexes cover the one triangle, so neither rule tested
  // before applies; two positions are simply too few.
  two.positions.resize(2);
  two.indexes = {0, 1, 0};
  two.triangleCount = 1;
  EXPECT_FALSE(builder.BuildModelItem(&two, &items));
  EXPECT_TRUE(items.empty());
}

TEST(JunctionMeshItemsTest, MergingShiftsTheLaterIndexesByTheVerticesBefore) {
  CrossRoadsMeshBuilder builder;
  CrossMeshItemList items;
  const svc::JunctionBlobModel four = Quad(5, 6);
  svc::JunctionBlobModel three = Quad(7, 8);
  // vertexCount still says 4 here, yet the merged item counts 7 = 4 + 3, so the builder goes by
  // the number of positions.
  three.positions.resize(3);
  three.indexes = {0, 1, 2};
  three.triangleCount = 1;
  ASSERT_TRUE(builder.BuildModelItem(&four, &items));
  ASSERT_TRUE(builder.BuildModelItem(&three, &items));
  CrossMeshItemList merged;
  // The range is half open: 0, 2 takes items 0 and 1, and 1, 1 is empty and refused.
  ASSERT_TRUE(builder.MergeItems(items, 0, 2, &merged));
  ASSERT_EQ(merged.size(), 1u);
  const CZvVectorCrossMeshData& m = *merged[0];
  EXPECT_EQ(m.vertexCount, 7);
  EXPECT_EQ(m.triangleCount, 3);
  // The merged item takes its class code from the first item, 5 rather than 7.
  EXPECT_EQ(m.classCode, 5);
  EXPECT_FALSE(m.indexIs32);
  std::vector<uint32_t> indexes;
  for (int32_t i = 0; i < 9; ++i) indexes.push_back(m.IndexAt(i));
  // The second item's 0, 1, 2 move up by the first item's four vertices and become 4, 5, 6.
  EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
  EXPECT_NEAR(m.Positions()[6].y, 10.0f, 1e-6f);  // the second item's third vertex
  EXPECT_NEAR(m.Normals()[4].z, 1.0f, 1e-6f);     // its default normals follow the first item's
  // A range of one item moves as it is.
  CrossMeshItemList single;
  ASSERT_TRUE(builder.MergeItems(items, 1, 2, &single));
  // The pointers match, so both lists refer to the same item and a change through one shows in the
  // other.
  EXPECT_EQ(single[0].Get(), items[1].Get());
  EXPECT_FALSE(builder.MergeItems(items, 1, 1, &single));
}

TEST(JunctionMeshItemsTest, SixteenBitMergesStayBelowTheirIndexRange) {
  CrossRoadsMeshBuilder builder;
  // 40,000 + 30,000 vertices do not fit 16-bit indexes.
  CrossMeshItemList items;
  for (int32_t count : {40000, 30000}) {
    std::vector<vitrel::Vector3f> points(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) points[i] = vitrel::Vector3f(static_cast<float>(i), 0, 0);
    // Only the first three vertices are used. Shifted by 40,000, the second item's highest index
    // would be 40,002, which still fits 16 bits, so the refusal rests on the total vertex count
    // and not on the indexes in use.
    std::vector<uint16_t> indexes = {0, 1, 2};
    items.push_back(builder.CreateMeshItem(points.data(), nullptr, nullptr, count, indexes.data(), 3, 2, 1, 1, false,
                                           kCrossDrawModePlain));
    ASSERT_TRUE(items.back());
  }
  CrossMeshItemList merged;
  EXPECT_FALSE(builder.MergeItems(items, 0, 2, &merged));
  EXPECT_TRUE(merged.empty());
  // Batching keeps them apart: 70,000 passes 65,534.
  builder.BatchItems(&items);
  // Both items were created with the same codes, so nothing but the vertex limit keeps them from
  // merging.
  EXPECT_EQ(items.size(), 2u);
}

TEST(JunctionMeshItemsTest, BatchingMergesRunsOfEqualCodesInCodeOrder) {
  CrossRoadsMeshBuilder builder;
  CrossMeshItemList items;
  // Equal codes are never neighbours here, so batching must reorder the items before it can merge
  // runs. Each result joins two quads: eight vertices and four triangles.
  for (uint32_t sub : {2u, 1u, 2u, 1u}) {
    const svc::JunctionBlobModel model = Quad(9, sub);
    ASSERT_TRUE(builder.BuildModelItem(&model, &items));
  }
  builder.BatchItems(&items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->subCode, 1);
  EXPECT_EQ(items[1]->subCode, 2);
  EXPECT_EQ(items[0]->vertexCount, 8);
  EXPECT_EQ(items[1]->triangleCount, 4);
}

}  // namespace
