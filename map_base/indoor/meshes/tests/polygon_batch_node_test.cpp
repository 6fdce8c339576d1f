// Polygon triangulation, mesh accumulation, and the geometry parts of
// polygon batch nodes.
#include "map_base/indoor/meshes/polygon_batch_node.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"
#include "map_base/indoor/meshes/mesh_accumulator.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/system/render_geometry.h"

namespace {

using maco::GeometryCreateParameter;
using maco::MeshAccumulator;
using maco::PolygonPart;

// Builds a one-ring part of `n` points on a circle of radius 10 at height 0, counter-clockwise,
// without repeating the first point at the end. The shape is convex, so a fan from its first point
// is a valid triangulation, which the fan cases rely on.
PolygonPart PolygonNodeRing(uint32_t n) {
  std::vector<float> points;
  for (uint32_t i = 0; i < n; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    points.insert(points.end(), {10.0f * cosf(angle), 10.0f * sinf(angle), 0.0f});
  }
  return PolygonPart({n}, points);
}

// Copies the raw array into a vector so that a mismatch prints every value. `data` must hold at
// least `count` indexes, since the array carries no length of its own.
std::vector<uint16_t> PolygonNodeIndexes(const std::unique_ptr<uint16_t[]>& data, uint32_t count) {
  return std::vector<uint16_t>(data.get(), data.get() + count);
}

// --- triangulation and rebasing ------------------------------------------------------------

TEST(PolygonTriangulationTest, FanAndEarClippingAddTheBase) {
  std::unique_ptr<uint16_t[]> indexes;
  uint32_t count = 0;
  // Five points make 5 - 2 = 3 triangles, or nine indexes. Each one starts at the fan's first
  // point, which the base turns from 0 into 10.
  ASSERT_TRUE(PolygonNodeRing(5).Triangulate(10, true, &indexes, &count));
  EXPECT_EQ(PolygonNodeIndexes(indexes, count), (std::vector<uint16_t>{10, 11, 12, 10, 12, 13, 10, 13, 14}));
  // Two points enclose nothing. The outputs still hold the nine indexes of the call before, so the
  // checks below also prove that a refusal resets both the count and the array.
  EXPECT_FALSE(PolygonNodeRing(2).Triangulate(10, true, &indexes, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(indexes);

  // A square with a square hole: 8 triangles over points base .. base + 7.
  PolygonPart holed({4, 4}, {0,  0,  0, 100, 0,  0, 100, 100, 0, 0,  100, 0,  //
                             25, 25, 0, 25,  75, 0, 75,  75,  0, 75, 25,  0});
  // A fan asked for a polygon with a hole would cover the hole: both forms
  // clip it into ears.
  for (bool fan : {false, true}) {
    SCOPED_TRACE(fan);
    ASSERT_TRUE(holed.Triangulate(7, fan, &indexes, &count));
    // A polygon with holes gives points + 2 * holes - 2 triangles: 8 + 2 - 2 = 8, so 24 indexes.
    ASSERT_EQ(count, 24u);
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_GE(indexes[i], 7);
      EXPECT_LE(indexes[i], 14);
    }
    // No triangle has all three corners on the outer ring (7 .. 10): each
    // one touches the hole.
    for (uint32_t i = 0; i < count; i += 3) {
      // Three corners of the outer square always cut off half of it, and with that half of the
      // centred hole. Such a triangle would mean that the hole was filled in.
      EXPECT_FALSE(indexes[i] <= 10 && indexes[i + 1] <= 10 && indexes[i + 2] <= 10) << "triangle " << i / 3;
    }
  }
}

// Triangulation has to fail rather than wrap an index round or read past the points.
TEST(PolygonTriangulationTest, RefusesIndexesPastSixteenBitsAndSizesPastThePoints) {
  std::unique_ptr<uint16_t[]> indexes;
  uint32_t count = 0;
  // The last of five points gets base + 4: from 65532 that is 65536, one more than 16 bits hold,
  // while from 65531 it is 65535 and just fits. The limit is the same for the fan and for ear
  // clipping.
  EXPECT_FALSE(PolygonNodeRing(5).Triangulate(65532, true, &indexes, &count));
  EXPECT_TRUE(PolygonNodeRing(5).Triangulate(65531, true, &indexes, &count));
  EXPECT_FALSE(PolygonNodeRing(5).Triangulate(65532, false, &indexes, &count));
  EXPECT_TRUE(PolygonNodeRing(5).Triangulate(65531, false, &indexes, &count));
  // Ring sizes claiming more points than there are.
  PolygonPart lying({6}, {0, 0, 0, 1, 0, 0, 1, 1, 0});
  // The ring claims six points but only three are stored, so both forms must check the sizes
  // against the points before they read a corner.
  EXPECT_FALSE(lying.Triangulate(0, true, &indexes, &count));
  EXPECT_FALSE(lying.Triangulate(0, false, &indexes, &count));
  // Collinear: no triangle.
  PolygonPart flat({3}, {0, 0, 0, 1, 0, 0, 2, 0, 0});
  EXPECT_FALSE(flat.Triangulate(0, false, &indexes, &count));
}

// Rebasing happens in place, so a refusal must leave the array as it was: a half-shifted array
// could be neither used nor shifted again.
TEST(PolygonTriangulationTest, RebaseAddsOrRefusesAsAWhole) {
  struct Case {
    int32_t base;
    bool ok;
    std::vector<uint16_t> after;
  };
  // A base of zero or less is accepted and changes nothing: with -4 the values are not lowered, so
  // the 0 cannot wrap round.
  const std::vector<Case> cases = {
      {0, true, {0, 7, 65535}},
      {-4, true, {0, 7, 65535}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> values = {0, 7, 65535};
    EXPECT_EQ(maco::RebaseIndexes(values.data(), 3, c.base), c.ok);
    EXPECT_EQ(values, c.after) << c.base;
  }
  std::vector<uint16_t> values = {0, 7, 65530};
  // 65530 + 6 = 65536 does not fit. 0 and 7 would fit, yet they stay unshifted too, because one
  // value out of range refuses the whole array.
  EXPECT_FALSE(maco::RebaseIndexes(values.data(), 3, 6));
  EXPECT_EQ(values, (std::vector<uint16_t>{0, 7, 65530}));
  EXPECT_TRUE(maco::RebaseIndexes(values.data(), 3, 5));
  EXPECT_EQ(values, (std::vector<uint16_t>{5, 12, 65535}));
  // A null array counts as nothing to do and succeeds, even with a count of 3.
  EXPECT_TRUE(maco::RebaseIndexes(nullptr, 3, 5));
}

// --- accumulator ---------------------------------------------------------------------------

TEST(MeshAccumulatorTest, GrowsByPowersOfTwoAndKeepsItsContents) {
  MeshAccumulator accumulator(12);
  std::vector<uint8_t> bytes(72);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  struct Step {
    uint32_t count;
    uint32_t capacity;
  };
  uint32_t at = 0;
  // Capacities are in bytes, counts in vertices of 12 bytes. Three vertices need 36 bytes and get
  // 64; five need 60 and still fit; the sixth makes 72, so the array grows to 128 and must carry
  // the old bytes over, which the memcmp below checks.
  for (const Step& step : {Step{3, 64}, Step{2, 64}, Step{1, 128}}) {
    ASSERT_TRUE(accumulator.AppendVertices(bytes.data() + at * 12, step.count));
    at += step.count;
    EXPECT_EQ(accumulator.VertexCapacity(), step.capacity) << at;
    EXPECT_EQ(accumulator.VertexCount(), at);
  }
  EXPECT_EQ(memcmp(accumulator.Vertices(), bytes.data(), 72), 0);
  // A null source or a count of zero is a successful append that adds nothing, so callers need no
  // special case for empty meshes.
  EXPECT_TRUE(accumulator.AppendVertices(nullptr, 4));
  EXPECT_TRUE(accumulator.AppendVertices(bytes.data(), 0));
  EXPECT_EQ(accumulator.VertexCount(), 6u);

  const uint16_t indexes[] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(accumulator.AppendIndexes(indexes, 5));
  ASSERT_TRUE(accumulator.AppendIndexes(indexes, 5));
  // Ten indexes of two bytes are 20 bytes, rounded up to 32. Position 7 is the third value of the
  // second append (5 + 2), which shows that it was placed behind the first.
  EXPECT_EQ(accumulator.IndexCapacity(), 32u);
  EXPECT_EQ(accumulator.Indexes()[7], 3);

  // Clearing resets the counts but keeps the arrays, so the next mesh can fill them without a new
  // allocation.
  accumulator.ClearCounts();
  EXPECT_EQ(accumulator.VertexCount(), 0u);
  EXPECT_EQ(accumulator.VertexCapacity(), 128u);
  EXPECT_EQ(MeshAccumulator(12, 1).VertexSize(), 0u);
}

// Taking moves the ownership of the array to the caller and leaves the accumulator with no
// capacity. A second take therefore yields a null array and a count of 0, not the old count.
TEST(MeshAccumulatorTest, TakingHandsTheArraysOverOnce) {
  MeshAccumulator accumulator(4);
  const uint32_t values[] = {1, 2, 3};
  ASSERT_TRUE(accumulator.AppendVertices(values, 3));
  std::unique_ptr<uint8_t[]> data;
  uint32_t count = 0;
  accumulator.TakeVertices(&data, &count);
  ASSERT_TRUE(data);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(accumulator.VertexCapacity(), 0u);
  std::unique_ptr<uint8_t[]> again;
  accumulator.TakeVertices(&again, &count);
  EXPECT_FALSE(again);
  EXPECT_EQ(count, 0u);
  // The accumulator starts over after a take.
  ASSERT_TRUE(accumulator.AppendVertices(values, 1));
  // One vertex of four bytes gets exactly four: capacity starts again from the size needed,
  // neither from the 16 bytes held before the take nor from a fixed minimum.
  EXPECT_EQ(accumulator.VertexCapacity(), 4u);
}

// In the record, the second field switches the vertices on and the last is the number of index
// values to draw. An accumulator without data gives no geometry at all.
TEST(MeshAccumulatorTest, RangeGeometryTakesWhatTheRecordAsksFor) {
  MeshAccumulator empty(12);
  EXPECT_FALSE(maco::BuildRangeGeometry({0, 1, 0, 0, 3}, &empty));

  MeshAccumulator accumulator(12);
  const float vertices[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  const uint16_t indexes[] = {0, 1, 2};
  ASSERT_TRUE(accumulator.AppendVertices(vertices, 3));
  ASSERT_TRUE(accumulator.AppendIndexes(indexes, 3));
  auto geometry = maco::BuildRangeGeometry({vitrel::kPrimitiveTriangles, 1, 0, 0, 3}, &accumulator);
  ASSERT_TRUE(geometry);
  ASSERT_EQ(geometry->streams.size(), 1u);
  // Three vertices of 12 bytes make 36, and three two-byte indexes make 6. The count of 0 at the
  // end shows that the arrays were taken out of the accumulator.
  EXPECT_EQ(geometry->streams[0].size, 36u);
  EXPECT_EQ(geometry->streams[0].stride, 12u);
  EXPECT_EQ(memcmp(geometry->streams[0].data, vertices, 36), 0);
  ASSERT_TRUE(geometry->index_data);
  EXPECT_EQ(geometry->index_data->index_count, 3u);
  EXPECT_EQ(geometry->index_data->byte_size, 6u);
  ASSERT_EQ(geometry->ranges.size(), 1u);
  EXPECT_EQ(geometry->ranges[0].count, 3u);
  EXPECT_EQ(accumulator.VertexCount(), 0u);

  // Vertex switch off: the vertices stay in the accumulator.
  ASSERT_TRUE(accumulator.AppendVertices(vertices, 3));
  ASSERT_TRUE(accumulator.AppendIndexes(indexes, 3));
  // Only the indexes move this time, so the same vertices can still serve a later record.
  auto indexes_only = maco::BuildRangeGeometry({vitrel::kPrimitiveTriangles, 0, 0, 0, 3}, &accumulator);
  ASSERT_TRUE(indexes_only);
  EXPECT_TRUE(indexes_only->streams.empty());
  EXPECT_EQ(accumulator.VertexCount(), 3u);
  EXPECT_EQ(accumulator.IndexCount(), 0u);
}

// --- geometry parts ------------------------------------------------------------------------

class GeometryPartTest : public ::testing::Test {
 protected:
  // A triangle mesh of `vertices` vertices and the given indexes drawn as
  // one range of `drawn` index values.
  vitrel::SmartPtr<maco::RenderBatch> Mesh(uint32_t vertices, const std::vector<uint16_t>& indexes, uint32_t drawn) {
    // The accumulator may be local because the returned batch takes its arrays over. The floats
    // count up from 0, which makes each vertex different. `drawn` is passed apart from the number
    // of indexes, so a test can choose a range that is no multiple of three.
    MeshAccumulator accumulator(12);
    std::vector<float> data(vertices * 3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
    accumulator.AppendVertices(data.data(), vertices);
    accumulator.AppendIndexes(indexes.data(), static_cast<uint32_t>(indexes.size()));
    return maco::BuildRangeGeometry({vitrel::kPrimitiveTriangles, 1, 0, 0, drawn}, &accumulator);
  }

  // The parameter holds plain pointers to members of the fixture. A second call in one test
  // replaces `set_` and leaves an earlier parameter pointing at a destroyed set, so each test
  // calls this once.
  GeometryCreateParameter Shared() {
    set_ = std::make_unique<maco::RenderBatchSet>(&rs_, 1);
    EXPECT_TRUE(set_->BuildVertexBuffers({4096, vitrel::kBufferUsageGpuStatic, 1}, true));
    EXPECT_TRUE(set_->BuildIndexBuffers({1024, vitrel::kBufferUsageGpuStatic, 2, 1}, true));
    GeometryCreateParameter parameter;
    parameter.buffer_set = set_.get();
    parameter.render_system = &rs_;
    parameter.immediate = true;
    return parameter;
  }

  // Declared before `set_`, which keeps a pointer to it: members are destroyed in reverse order,
  // so the buffer set goes first.
  batch_mesh_test::KeptBufferRenderSystem rs_;
  std::unique_ptr<maco::RenderBatchSet> set_;
};

TEST_F(GeometryPartTest, GroupCreatesOnceIntoTheSharedBuffers) {
  auto group = vitrel::MakeSmart<maco::PolygonBatchNode>();
  group->AddPart(nullptr);
  EXPECT_EQ(group->PartCount(), 0u);
  auto first = Mesh(3, {0, 1, 2}, 3);
  // Seven indexes on purpose: two triangles and a stray 9 that names no vertex of the four. It
  // must be stored but never drawn.
  auto mesh = Mesh(4, {0, 1, 2, 0, 2, 3, 9}, 7);
  group->AddPart(first.Get());
  group->AddPart(mesh.Get());
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  group->AddMemoryUsage(&vertex_bytes, &index_bytes);
  // Before creation the usage is the sum of the parts' CPU data: 3 and 4 vertices of 12 bytes, 3
  // and 7 indexes of 2 bytes.
  EXPECT_EQ(vertex_bytes, 36u + 48u);
  EXPECT_EQ(index_bytes, 6u + 14u);

  GeometryCreateParameter parameter = Shared();
  ASSERT_TRUE(group->Create(parameter));
  EXPECT_TRUE(group->IsCreated());
  const uint32_t after_first = set_->GetIndexBytes();
  // A second Create succeeds without work. If it uploaded again, the used index bytes of the
  // shared set would grow.
  ASSERT_TRUE(group->Create(parameter));
  EXPECT_EQ(set_->GetIndexBytes(), after_first);

  maco::GeometryPart* part = group->Part(1);
  vitrel::RenderGeometry* geometry = part->GetRenderGeometry();
  ASSERT_NE(geometry, nullptr);
  // Seven index values draw two whole triangles, after the first part's
  // three indexes.
  EXPECT_EQ(geometry->Part(0).first_index, 3u);
  EXPECT_EQ(geometry->Part(0).primitive_count, 2u);
  // The second part's vertices follow the 36 bytes of the first in the same buffer. Its indexes
  // stay relative to its own vertices, and the stream offset makes up the difference.
  EXPECT_EQ(geometry->Streams().Get(0).offset, 36u);
  const auto& contents = rs_.index_buffers.back()->contents;
  // Skips the first part's 6 bytes and reads 14: all seven values were copied, the undrawn 9
  // included.
  EXPECT_EQ(batch_mesh_test::IndexValues(contents.data() + 6, 14, 2), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 9}));
  // Without the keep-copy byte the CPU data is gone.
  EXPECT_EQ(part->GetCpuGeometry(), nullptr);
  EXPECT_EQ(mesh->streams[0].has_data, 0);
  vertex_bytes = index_bytes = 0;
  group->AddMemoryUsage(&vertex_bytes, &index_bytes);
  EXPECT_EQ(vertex_bytes + index_bytes, 0u);

  EXPECT_TRUE(group->ReleaseParts());
  EXPECT_EQ(group->PartCount(), 0u);
}

TEST_F(GeometryPartTest, KeepCopyKeepsTheOldGeometryAsSpare) {
  maco::GeometryPartGroup group(1, 1);
  auto mesh = Mesh(3, {0, 1, 2}, 3);
  group.AddPartOfKind(mesh.Get(), 4);
  EXPECT_EQ(group.Part(0)->Kind(), 4);
  ASSERT_TRUE(group.Create(Shared()));
  maco::GeometryPart* part = group.Part(0);
  ASSERT_NE(part->GetRenderGeometry(), nullptr);
  // The spare is the very batch that was added, not a copy, so its streams still have their data.
  // Release drops the spare and frees that data even though the test still holds the batch.
  ASSERT_EQ(part->GetSpareGeometry(), mesh.Get());
  EXPECT_EQ(mesh->streams[0].has_data, 1);
  EXPECT_TRUE(part->Release());
  EXPECT_EQ(part->GetSpareGeometry(), nullptr);
  EXPECT_EQ(mesh->streams[0].has_data, 0);
}

TEST_F(GeometryPartTest, PartsWithoutTheSharedByteGetBuffersOfTheirOwn) {
  maco::GeometryPartGroup group(0, 0);
  auto mesh = Mesh(4, {0, 1, 2, 0, 2, 3, 9}, 7);
  group.AddPart(mesh.Get());
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  group.AddMemoryUsage(&vertex_bytes, &index_bytes);
  // Usage tells how much room the shared buffers need, so parts that go into buffers of their own
  // add nothing.
  EXPECT_EQ(vertex_bytes + index_bytes, 0u);

  GeometryCreateParameter parameter = Shared();
  const uint32_t shared_before = set_->GetIndexBytes();
  ASSERT_TRUE(group.CreateShared(parameter));
  EXPECT_EQ(set_->GetIndexBytes(), shared_before);
  vitrel::RenderGeometry* geometry = group.Part(0)->GetRenderGeometry();
  ASSERT_NE(geometry, nullptr);
  ASSERT_EQ(geometry->Streams().Count(), 1);
  // The front buffer is the one made for the shared set in Shared(), so this part must have
  // another.
  EXPECT_NE(geometry->Streams().Get(0).buffer, rs_.vertex_buffers.front());
  EXPECT_EQ(geometry->Streams().Get(0).stride, 12u);
  ASSERT_NE(geometry->Indices().GetBuffer(), nullptr);
  // The mesh starts its own index buffer, hence 0 here, where the shared case had 3 behind another
  // part.
  EXPECT_EQ(geometry->Part(0).first_index, 0u);
  EXPECT_EQ(geometry->Part(0).primitive_count, 2u);
  const auto& own = rs_.index_buffers.back()->contents;
  EXPECT_EQ(batch_mesh_test::IndexValues(own.data(), static_cast<uint32_t>(own.size()), 2),
            (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 9}));
}

// --- polygon batch nodes -------------------------------------------------------------------

TEST(PolygonBatchNodeTest, PolygonsAndFeaturesClearUnlessKept) {
  auto node = vitrel::MakeSmart<maco::MergedPolygonBatchNode>();
  // Polygons without points, whether they have no ring or one ring of size 0, are dropped on
  // adding and use up no position.
  node->AddPolygon(PolygonPart(), true, nullptr);
  node->AddPolygon(PolygonPart({0}, {}), true, nullptr);
  EXPECT_EQ(node->Polygons().Count(), 0u);
  int marker = 0;
  maco::PolygonCursor cursor{&marker, &marker};
  node->AddPolygon(PolygonNodeRing(4), true, &cursor);
  node->AddPolygon(PolygonNodeRing(5), false, nullptr);
  node->AddFeature(11, 1, 2, 0.5f, 0.25f);
  EXPECT_TRUE(node->Polygons().OwnsParts());

  const PolygonPart* part = nullptr;
  bool bit = false;
  // Positions follow the order of adding: 1 is the five-point ring, stored with its false bit.
  // Positions outside 0 .. 1 are refused, negative ones too.
  ASSERT_TRUE(node->Polygons().GetPart(1, &part, &bit));
  EXPECT_EQ(part->RingSizes()[0], 5u);
  EXPECT_FALSE(bit);
  EXPECT_FALSE(node->Polygons().GetPart(2, &part, &bit));
  EXPECT_FALSE(node->Polygons().GetPart(-1, &part, &bit));
  ASSERT_EQ(node->Features().size(), 1u);
  EXPECT_EQ(node->Features()[0].value, 2);
  EXPECT_EQ(node->Values(), (std::vector<int32_t>{1}));

  node->SetKeepPolygons(true);
  // With the keep flag on, a reset leaves polygons and features alone; the same call after
  // switching it off clears them.
  node->ResetPolygons();
  EXPECT_EQ(node->Polygons().Count(), 2u);
  EXPECT_EQ(node->Features().size(), 1u);
  node->SetKeepPolygons(false);
  node->ResetPolygons();
  EXPECT_EQ(node->Polygons().Count(), 0u);
  EXPECT_FALSE(node->Polygons().GetPart(0, &part, &bit));
  EXPECT_EQ(node->Polygons().CursorCount(), 0u);
  // The bits are not cleared along with the parts: both entries still count after the reset, so
  // the bit count must not be taken for the number of polygons.
  EXPECT_EQ(node->Polygons().BitCount(), 2u);
  EXPECT_TRUE(node->Features().empty());
  EXPECT_TRUE(node->Values().empty());
}

}  // namespace
