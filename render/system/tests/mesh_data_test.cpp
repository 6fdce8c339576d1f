/*
 * Checks how a mesh's format code, offsets and raw blocks become the streams, indices and parts of
 * a RenderGeometry. The first two tests use MeshData alone. The fixture tests pass a prepared mesh
 * to BuildGeometry, once with a fake render system that makes buffers and once with null, where
 * the geometry points into the mesh's own blocks. The last test feeds it input it refuses and
 * looks at the state left behind. The fakes share one process-wide live count, so a test that
 * reads it relies on earlier fakes having been released.
 */
#include "render/system/mesh_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace vitrel {
namespace {

using geometry_fakes::FakeBufferRenderSystem;
using geometry_fakes::FakeTexture;
using geometry_fakes::LiveBuffers;

TEST(MeshDataTest, StreamLayoutsOfTheFormatCodes) {
  // Four distinct offsets show which field a layout read. Interleaved layouts use none of them and
  // add up element sizes instead.
  MeshData mesh;
  mesh.position_offset = 100;
  mesh.normal_offset = 200;
  mesh.texcoord_offset = 300;
  mesh.color_offset = 400;
  struct Case {
    uint32_t format;
    std::vector<MeshStreamLayout> streams;  // {stride, offset}
  };
  // For 0x1101013 the elements take 12, 12, 4 and 8 bytes, giving offsets 0, 12, 24 and 28 and a
  // shared stride of 36. With 0x10000000 set, as in 0x10101013, each stream has its own element
  // size as stride and its offset comes from the mesh.
  const Case cases[] = {
      {0x12, {{8, 100}}},
      {0x13, {{12, 100}}},
      {0x1013, {{20, 0}, {20, 12}}},
      {0x1101012, {{32, 0}, {32, 8}, {32, 20}, {32, 24}}},
      {0x1101013, {{36, 0}, {36, 12}, {36, 24}, {36, 28}}},
      {0x1000012, {{12, 0}, {12, 8}}},
      {0x10101013, {{12, 100}, {12, 200}, {8, 300}}},
      {0x11000012, {{8, 100}, {4, 400}}},
      // Not accepted: other position bases, a planar code without
      // attributes, unknown bits.
      {0x14, {}},
      {0x10000012, {}},
      {0x2013, {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    MeshStreamLayout out[4];
    const uint32_t count = mesh.GetStreamLayouts(c.format, out);
    // This must stop the test on a mismatch, because the loop below indexes the expected streams
    // by the returned count.
    ASSERT_EQ(count, c.streams.size()) << std::hex << c.format;
    EXPECT_EQ(MeshData::IsAcceptedFormat(c.format), count != 0);
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(out[i].stride, c.streams[i].stride) << std::hex << c.format << " stream " << i;
      EXPECT_EQ(out[i].offset, c.streams[i].offset) << std::hex << c.format << " stream " << i;
    }
  }
}

TEST(MeshDataTest, SettersCopyOrAdopt) {
  MeshData mesh;
  uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(mesh.SetVertexData(bytes, 6, true));
  EXPECT_NE(mesh.GetVertexData(), bytes);
  EXPECT_EQ(mesh.GetVertexData()[5], 6);
  // With false the mesh keeps this very pointer and takes over the block, so the test does not
  // delete it.
  uint8_t* owned = new uint8_t[4]{9, 9, 9, 9};
  EXPECT_TRUE(mesh.SetIndexData(owned, 4, false));
  EXPECT_EQ(mesh.GetIndexData(), owned);
  EXPECT_EQ(mesh.GetIndexSize(), 4u);
}

// A two-part indexed mesh with three textures.
class MeshBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This code has a 20-byte vertex, so the 80 bytes below hold four vertices, and the 12 index
    // bytes hold six 2-byte indices. Both vectors die with SetUp, so the mesh has to copy them.
    mesh_.vertex_format = 0x1013;
    std::vector<uint8_t> vertices(80, 7);
    mesh_.SetVertexData(vertices.data(), 80, true);
    std::vector<uint8_t> indices(12, 1);
    mesh_.SetIndexData(indices.data(), 12, true);
    SubMesh a;
    a.primitive_type = 1;
    a.first_index = 2;
    a.primitive_count = 3;
    a.textures = {2, 16, 0, 7};
    SubMesh b;
    b.primitive_type = 7;
    b.first_vertex = 4;
    mesh_.sub_meshes = {a, b};
    for (int i = 0; i < 3; ++i) {
      MeshTexture t;
      t.texture = SmartPtr<Texture>::Adopt(new FakeTexture());
      mesh_.textures.push_back(t);
    }
  }

  MeshData mesh_;
};

TEST_F(MeshBuildTest, WithARenderSystemOneBufferFeedsEveryStream) {
  FakeBufferRenderSystem rs;
  SmartPtr<RenderGeometry> g = MakeSmart<RenderGeometry>(1);
  ASSERT_TRUE(mesh_.BuildGeometry(g.Get(), &rs));

  ASSERT_EQ(rs.vertex_buffers.size(), 1u);
  VertexBuffer* vb = rs.vertex_buffers[0];
  EXPECT_EQ(vb->GetSize(), 80u);
  EXPECT_EQ(vb->GetUsage(), 0x800000u);
  EXPECT_EQ(vb->GetDesc().trace_id, 0x7FFFFFFF);
  // The copying class leaves the mesh its block.
  EXPECT_EQ(mesh_.GetVertexData()[0], 7);
  const VertexStreamList& s = g->Streams();
  ASSERT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Get(0).buffer, vb);
  EXPECT_EQ(s.Get(1).buffer, vb);
  EXPECT_EQ(s.Get(0).stride, 20u);
  EXPECT_EQ(s.Get(1).offset, 12u);
  // The geometry holds the only references.
  EXPECT_EQ(vb->GetRefCount(), kRefCountBias + 1);

  ASSERT_EQ(rs.index_buffers.size(), 1u);
  EXPECT_EQ(g->Indices().GetBuffer(), rs.index_buffers[0]);
  EXPECT_EQ(g->Indices().GetCount(), 6u);
  EXPECT_EQ(rs.index_buffers[0]->GetUsage(), 0x800000u);

  ASSERT_EQ(g->PartCount(), 2);
  const DrawPart& a = g->Part(0);
  EXPECT_EQ(a.arrays, 0);
  EXPECT_EQ(a.primitive_type, 1);
  EXPECT_EQ(a.first_index, 2u);
  EXPECT_EQ(a.primitive_count, 3u);
  // Numbers 16 and 7 are skipped; 2 and 0 kept in order.
  ASSERT_EQ(a.textures.size(), 2u);
  EXPECT_EQ(a.textures[0].Get(), mesh_.textures[2].texture.Get());
  EXPECT_EQ(a.textures[1].Get(), mesh_.textures[0].texture.Get());
  // Type 7 keeps the part's type.
  EXPECT_EQ(g->Part(1).primitive_type, 0);
  EXPECT_EQ(g->Part(1).first_vertex, 4u);

  // Both steps are needed to reach zero: the geometry holds the buffers and shares two textures,
  // and the mesh holds all three textures. The render system's lists are borrowed pointers and
  // dangle from here on.
  g.Reset();
  mesh_.textures.clear();
  EXPECT_EQ(LiveBuffers(), 0);
}

TEST_F(MeshBuildTest, WithoutARenderSystemTheGeometryPointsAtTheBlocks) {
  mesh_.vertex_format = 0x10001013;
  // Four 12-byte positions fill the first 48 bytes, and four 8-byte texture coordinates fill the
  // rest of the 80.
  mesh_.texcoord_offset = 48;
  SmartPtr<RenderGeometry> g = MakeSmart<RenderGeometry>(1);
  ASSERT_TRUE(mesh_.BuildGeometry(g.Get(), nullptr));
  const VertexStreamList& s = g->Streams();
  EXPECT_EQ(s.Source(), kStreamSourceClient);
  ASSERT_EQ(s.Count(), 2);
  // The stream gets the start of the whole block and its full size, with the 48 kept apart as
  // offset. The pointer is borrowed, so the mesh must outlive its use.
  EXPECT_EQ(s.Get(1).data, mesh_.GetVertexData());
  EXPECT_EQ(s.Get(1).size, 80u);
  EXPECT_EQ(s.Get(1).stride, 8u);
  EXPECT_EQ(s.Get(1).offset, 48u);
  EXPECT_EQ(g->Indices().GetSource(), kStreamSourceClient);
  EXPECT_EQ(g->Indices().GetData(), mesh_.GetIndexData());
  EXPECT_EQ(g->Indices().GetCount(), 6u);
}

TEST_F(MeshBuildTest, RejectedInput) {
  FakeBufferRenderSystem rs;
  SmartPtr<RenderGeometry> g = MakeSmart<RenderGeometry>(1);
  mesh_.vertex_format = 0x14;
  EXPECT_FALSE(mesh_.BuildGeometry(g.Get(), &rs));
  // The part count is set, no stream is, and the buffer made is released.
  EXPECT_EQ(g->PartCount(), 2);
  EXPECT_EQ(g->Streams().Count(), 0);
  EXPECT_EQ(LiveBuffers(), 3);  // the mesh's textures only
  EXPECT_FALSE(mesh_.BuildGeometry(g.Get(), nullptr));

  mesh_.vertex_format = 0x13;
  // The format is now an accepted one, so the refusal comes from the empty part list alone.
  mesh_.sub_meshes.clear();
  EXPECT_FALSE(mesh_.BuildGeometry(g.Get(), &rs));
  // Without an index block every part draws vertices.
  mesh_.SetIndexData(nullptr, 0, false);
  mesh_.sub_meshes.resize(1);
  EXPECT_TRUE(mesh_.BuildGeometry(g.Get(), nullptr));
  EXPECT_EQ(g->Part(0).arrays, 1);
  EXPECT_EQ(g->Indices().GetSource(), kStreamSourceNone);
}

}  // namespace
}  // namespace vitrel
