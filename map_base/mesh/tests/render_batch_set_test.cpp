// Render batch sets on a real OpenGL ES context: meshes placed in shared
// vertex and index buffers, immediately or through the resource queue, drawn
// through the render system's draw path and read back; failed writes that
// leave everything as it was for another try.
#include "map_base/mesh/render_batch_set.h"

#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/mesh/batch_geometry_builder.h"
#include "map_base/mesh/tests/batch_draw_support.h"
#include "render/base/memory.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/resources/index_buffer_resource.h"
#include "render/resources/vertex_buffer_resource.h"

namespace maco {
namespace {

using batch_test::BatchDrawTest;
using batch_test::Describe;
using batch_test::kSurface;
using batch_test::GeometryRenderer;
using batch_test::Quad;
using batch_test::QuadMesh;

// The sets take this id at construction, and the deferred test reads it back from the pending
// vertex wrapper. It differs from the trace_id of 3 in the descriptors below, so that check shows
// that the set's id reaches the wrapper, not the descriptor's.
constexpr int32_t kTraceId = 100201;
// Red goes with the left quad and green with the right one, so the colour of a pixel tells which
// renderer's mesh reached it.
const vitrel::Vector4f kRedColor{1.0f, 0.0f, 0.0f, 1.0f};
const vitrel::Vector4f kGreenColor{0.0f, 1.0f, 0.0f, 1.0f};

// A quad here takes 48 vertex bytes, four vertices of 12 bytes. The sizes passed in follow from
// that: 96 holds two quads, 64 holds one but not two, and 0 has to be refused.
vitrel::VertexBufferDesc VertexDesc(uint32_t size) {
  vitrel::VertexBufferDesc desc;
  desc.size = size;
  desc.usage = vitrel::kBufferUsageGpuStatic;
  desc.trace_id = 3;
  return desc;
}

// A quad has six index values of two bytes, so 24 bytes hold two quads.
vitrel::IndexBufferDesc IndexDesc(uint32_t size) {
  vitrel::IndexBufferDesc desc;
  desc.size = size;
  desc.usage = vitrel::kBufferUsageGpuStatic;
  // Two bytes a value is what turns byte positions into first_index: 12 bytes of earlier values
  // give 6. A mesh with 4-byte values does not fit such a buffer, however much room is left.
  desc.index_size = 2;
  desc.trace_id = 3;
  return desc;
}

// A copy of `bytes` in a vitrel::MemAlloc block, for sources the builder
// frees.
template <class T, size_t N>
void* AllocatedCopy(const T (&bytes)[N]) {
  // Taking the array by reference keeps its length, so sizeof gives the bytes of the whole array
  // and not those of a pointer. The caller owns the block until an AddBatch call with its last
  // argument true succeeds.
  void* block = vitrel::MemAlloc(sizeof bytes);
  memcpy(block, bytes, sizeof bytes);
  return block;
}

class RenderBatchSetTest : public BatchDrawTest {
 protected:
  // A fatal failure inside OpenContext returns only from OpenContext. The wrapper makes SetUp stop
  // as well, so that no test body runs without a context.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenContext(false)); }

  // Publishes and processes the resource queue as the logic and render
  // threads do at a frame's end and begin.
  void RunQueue() {
    // Publishing comes before processing, and the tests look at resource states only after both
    // steps.
    framework_.GetResourceQueue()->Flush();
    vitrel::queue_test::DrainResourceQueue(framework_.GetResourceQueue());
  }
};

// Two quads go one behind the other into one vertex and one index buffer. The test checks the
// positions the builder wrote into the geometries, then draws, since wrong offsets would show up
// as a quad in the wrong half or none at all.
TEST_F(RenderBatchSetTest, ImmediateMeshesShareTheBuffersAndDraw) {
  RenderBatchSet set(rs_.Get(), kTraceId);
  // The buffer object exists before any build, so a geometry can refer to it before it has
  // storage.
  ASSERT_NE(set.GetVertexBuffer(), nullptr);
  ASSERT_TRUE(set.BuildVertexBuffers(VertexDesc(96), true));
  ASSERT_TRUE(set.BuildIndexBuffers(IndexDesc(24), true));
  QuadMesh left = Quad(-1.0f, 0.0f);
  QuadMesh right = Quad(0.0f, 1.0f);
  BatchDescription left_mesh = Describe(left);
  BatchDescription right_mesh = Describe(right);
  auto red = MakeRenderer(kRedColor);
  auto green = MakeRenderer(kGreenColor);
  // The arguments after the mesh are the vertices per primitive, immediate writing, and whether
  // the builder frees the sources. With false, the source data stays with the caller.
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(red->Geometry(), &set, &left_mesh, 3, true, false));
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(green->Geometry(), &set, &right_mesh, 3, true, false));

  EXPECT_EQ(set.GetVertexBytes(), 96u);
  EXPECT_EQ(set.GetIndexBytes(), 24u);
  const vitrel::RenderGeometry* g = green->Geometry();
  ASSERT_EQ(g->Streams().Count(), 1);
  EXPECT_EQ(red->Geometry()->Streams().Get(0).offset, 0u);
  // The second mesh starts where the first ended: 4 vertices * 12 bytes = 48.
  EXPECT_EQ(g->Streams().Get(0).offset, 48u);
  // The builder also writes the final offset back into the description. A failed AddBatch must
  // leave that offset alone, which a later test checks.
  EXPECT_EQ(right_mesh.streams[0].offset, 48u);
  EXPECT_EQ(g->Streams().Get(0).buffer, set.GetVertexBuffer());
  EXPECT_EQ(g->Streams().Get(0).stride, 12u);
  EXPECT_EQ(g->Indices().GetBuffer(), set.GetIndexBuffer());
  ASSERT_EQ(g->PartCount(), 1);
  // first_index counts index values, not bytes: the first quad's 12 bytes are 6 values. The
  // range's own 6 values at 3 a triangle give the 2 primitives.
  EXPECT_EQ(g->Part(0).first_index, 6u);
  EXPECT_EQ(g->Part(0).primitive_count, 2u);
  EXPECT_EQ(g->Part(0).primitive_type, vitrel::kPrimitiveTriangles);

  ExpectRedLeftGreenRight(Draw({red.Get(), green.Get()}));
  // Each renderer draws only its own mesh.
  vitrel::ReadPixelResult only_green = Draw({green.Get()});
  // Samples at a quarter and three quarters of the width lie in the middle of each half, away from
  // the edge where the quads meet.
  EXPECT_TRUE(PixelIs(only_green, kSurface / 4, kSurface / 2, kBlack));
  EXPECT_TRUE(PixelIs(only_green, 3 * kSurface / 4, kSurface / 2, kGreen));
  // Pixels can come out right even though some call raised an error, so the error code is checked
  // on its own.
  EXPECT_EQ(rs_->GetLastErrorCode(), 0);
}

// Building and adding on the worker only records updates in pending wrappers. GridResourceRelease
// then hands those to the resource queue, and the queue creates the buffers. The geometries are
// complete before that, because they refer to the set's buffer objects and to offsets that are
// already known.
TEST_F(RenderBatchSetTest, DeferredMeshesAreFilledOffTheRenderThreadAndCreatedByTheQueue) {
  RenderBatchSet set(rs_.Get(), kTraceId);
  QuadMesh left = Quad(-1.0f, 0.0f);
  QuadMesh right = Quad(0.0f, 1.0f);
  BatchDescription left_mesh;
  // The left mesh gets heap copies because its AddBatch call asks the builder to free the sources.
  // Its quad still draws after the queue has run, so the pending update cannot depend on the freed
  // block.
  left_mesh.streams.push_back(BatchStream{AllocatedCopy(left.xyz), sizeof left.xyz, 0, 12});
  left_mesh.index_data = AllocatedCopy(left.indexes);
  left_mesh.index_count = 6;
  BatchDescription right_mesh = Describe(right);
  auto red = MakeRenderer(kRedColor);
  auto green = MakeRenderer(kGreenColor);
  // The worker writes this flag and the test reads it after join(), which orders the two accesses
  // without a lock.
  bool built = false;
  // An expansion worker: no GL call is made here.
  std::thread worker([&] {
    // The builds come first, since the deferred writes need a size to be checked against, and the
    // chain stops at the first failure. The left mesh is added with freeing on and the right one
    // with freeing off.
    built = set.BuildVertexBuffers(VertexDesc(96), false) && set.BuildIndexBuffers(IndexDesc(24), false) &&
            BatchGeometryBuilder::AddBatch(red->Geometry(), &set, &left_mesh, 3, false, true) &&
            BatchGeometryBuilder::AddBatch(green->Geometry(), &set, &right_mesh, 3, false, false);
  });
  worker.join();
  ASSERT_TRUE(built);
  // The sources the builder was asked to free are gone.
  EXPECT_EQ(left_mesh.streams[0].data, nullptr);
  EXPECT_EQ(left_mesh.index_data, nullptr);
  EXPECT_NE(right_mesh.streams[0].data, nullptr);
  // A deferred build makes no GL buffer, so the object stays invalid until the queue has created
  // it.
  EXPECT_FALSE(set.GetVertexBuffer()->IsValid());

  // These references keep the wrappers reachable: the hand-over below clears the set's own pending
  // pointers, while the test still has to follow their states.
  vitrel::SmartPtr<vitrel::VertexBufferResource> vertices(set.GetPendingVertexBuffer());
  vitrel::SmartPtr<vitrel::IndexBufferResource> indexes(set.GetPendingIndexBuffer());
  ASSERT_TRUE(vertices);
  ASSERT_TRUE(indexes);
  EXPECT_EQ(vertices->GetTraceId(), kTraceId);
  // One update is pending for each mesh added; they are not joined into one.
  EXPECT_EQ(vertices->PendingUpdateCount(), 2u);
  // After the hand-over the set no longer names the wrappers, so handing over the same set again
  // has nothing left to commit.
  GridResourceRelease(&set, &framework_);
  EXPECT_EQ(set.GetPendingVertexBuffer(), nullptr);
  EXPECT_EQ(set.GetPendingIndexBuffer(), nullptr);
  EXPECT_EQ(vertices->GetState(), vitrel::kResourceQueued);
  RunQueue();
  EXPECT_EQ(vertices->GetState(), vitrel::kResourceCreated);
  EXPECT_EQ(indexes->GetState(), vitrel::kResourceCreated);
  // The queue created the very object that the set and the geometries already point to, so no
  // geometry has to be patched after creation.
  EXPECT_EQ(vertices->GetBuffer(), set.GetVertexBuffer());
  EXPECT_EQ(set.GetVertexBuffer()->GetSize(), 96u);
  EXPECT_EQ(set.GetIndexBuffer()->GetSize(), 24u);

  ExpectRedLeftGreenRight(Draw({red.Get(), green.Get()}));
  EXPECT_EQ(rs_->GetLastErrorCode(), 0);
}

// AddBatch writes vertices and index values in separate steps but has to count as one: if either
// is refused, the byte counters, the geometry, the offsets and the sources stay as they were, and
// the same description can be passed again.
TEST_F(RenderBatchSetTest, AFailedWriteLeavesCountersGeometryAndSourcesForAnotherTry) {
  RenderBatchSet set(rs_.Get(), kTraceId);
  // Room for one quad only.
  ASSERT_TRUE(set.BuildVertexBuffers(VertexDesc(64), true));
  // The index buffer has room for both quads, so the first refusal below can come only from the
  // vertices.
  ASSERT_TRUE(set.BuildIndexBuffers(IndexDesc(24), true));
  QuadMesh left = Quad(-1.0f, 0.0f);
  QuadMesh right = Quad(0.0f, 1.0f);
  BatchDescription left_mesh = Describe(left);
  BatchDescription right_mesh;
  right_mesh.streams.push_back(BatchStream{AllocatedCopy(right.xyz), sizeof right.xyz, 0, 12});
  right_mesh.index_data = AllocatedCopy(right.indexes);
  right_mesh.index_count = 6;
  auto red = MakeRenderer(kRedColor);
  auto green = MakeRenderer(kGreenColor);
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(red->Geometry(), &set, &left_mesh, 3, true, false));

  // 48 bytes are in use and 48 more would end at 96, past the 64 there are. Freeing was asked for,
  // but it must wait for success.
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(green->Geometry(), &set, &right_mesh, 3, true, true));
  EXPECT_EQ(set.GetVertexBytes(), 48u);
  EXPECT_EQ(set.GetIndexBytes(), 12u);
  EXPECT_EQ(green->Geometry()->Streams().Count(), 0);
  EXPECT_EQ(right_mesh.streams[0].offset, 0u);
  // This one is fatal because the next calls pass the same description again and need its data.
  ASSERT_NE(right_mesh.streams[0].data, nullptr);
  // The vertices went in, the index values did not fit: still nothing moves.
  RenderBatchSet short_indexes(rs_.Get(), kTraceId);
  ASSERT_TRUE(short_indexes.BuildVertexBuffers(VertexDesc(96), true));
  // Here the 48 vertex bytes fit, but the 12 index bytes do not fit into 8. The vertex counter
  // must still read 0, so that a later mesh starts at the same place.
  ASSERT_TRUE(short_indexes.BuildIndexBuffers(IndexDesc(8), true));
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(green->Geometry(), &short_indexes, &right_mesh, 3, true, true));
  EXPECT_EQ(short_indexes.GetVertexBytes(), 0u);
  EXPECT_EQ(short_indexes.GetIndexBytes(), 0u);

  // Sized right, the same mesh goes where it would have gone.
  ASSERT_TRUE(set.BuildVertexBuffers(VertexDesc(96), true));
  // The rebuilt storage does not hold the left quad, so it is written again at offset 0, where the
  // red geometry still points. The index buffer was not rebuilt and keeps the left quad's six
  // values, hence first_index 6 below.
  ASSERT_TRUE(set.AppendVertices(0, left.xyz, sizeof left.xyz, true));
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(green->Geometry(), &set, &right_mesh, 3, true, true));
  EXPECT_EQ(green->Geometry()->Streams().Get(0).offset, 48u);
  EXPECT_EQ(green->Geometry()->Part(0).first_index, 6u);
  // Only the successful call freed the source.
  EXPECT_EQ(right_mesh.streams[0].data, nullptr);
  ExpectRedLeftGreenRight(Draw({red.Get(), green.Get()}));
}

// The GPU side of a tile as its grid resource would hold it: on the render
// thread the two quads go into a batch set, and any failed write fails the
// creation, so that the resource queue leaves it to be committed again.
class TileBuffersResource : public vitrel::GraphicsResource {
 public:
  // The renderers are borrowed, so they must outlive the resource. In the test they are declared
  // before it and therefore destroyed after it.
  TileBuffersResource(GeometryRenderer* left, GeometryRenderer* right) : renderers_{left, right} {}

  bool Create(vitrel::MemoryUsageParameter* parameter) override {
    // A new set replaces the one from an earlier try, with whatever that had taken in, so both
    // quads start again at offset 0.
    set_ = std::make_unique<RenderBatchSet>(RenderSystemOf(parameter), kTraceId);
    if (!set_->BuildVertexBuffers(VertexDesc(vertex_buffer_bytes), true)) return false;
    if (!set_->BuildIndexBuffers(IndexDesc(24), true)) return false;
    for (int i = 0; i < 2; ++i) {
      BatchDescription mesh = Describe(quads_[i]);
      // With 64 bytes the left quad goes in and the right one is refused, so false is returned
      // halfway. The red geometry then refers to the set of the failed try until the next Create
      // fills it anew.
      if (!BatchGeometryBuilder::AddBatch(renderers_[i]->Geometry(), set_.get(), &mesh, 3, true, false)) return false;
    }
    return true;
  }

  // The test changes this between two commits, while the queue is not running: 64 makes the
  // creation fail, 96 lets it pass.
  uint32_t vertex_buffer_bytes = 96;

 private:
  QuadMesh quads_[2] = {Quad(-1.0f, 0.0f), Quad(0.0f, 1.0f)};
  GeometryRenderer* renderers_[2];
  // The set lives as long as the resource because the renderers' geometries draw from its buffers.
  std::unique_ptr<RenderBatchSet> set_;
};

// The same resource is committed twice. The first creation returns false and must leave it in the
// not-created state, from which the queue accepts it again; the second one succeeds and draws.
TEST_F(RenderBatchSetTest, AFailedWriteInTheGpuCreationSendsTheResourceBackToBeCommittedAgain) {
  auto red = MakeRenderer(kRedColor);
  auto green = MakeRenderer(kGreenColor);
  auto resource = vitrel::MakeSmart<TileBuffersResource>(red.Get(), green.Get());
  resource->vertex_buffer_bytes = 64;
  ASSERT_TRUE(framework_.GetResourceQueue()->Commit(resource.Get(), true));
  RunQueue();
  EXPECT_EQ(resource->GetState(), vitrel::kResourceNotCreated);

  resource->vertex_buffer_bytes = 96;
  ASSERT_TRUE(framework_.GetResourceQueue()->Commit(resource.Get(), true));
  RunQueue();
  EXPECT_EQ(resource->GetState(), vitrel::kResourceCreated);
  ExpectRedLeftGreenRight(Draw({red.Get(), green.Get()}));
}

// An append with immediate off makes the pending wrapper itself if no build has left one. Whether
// the update is accepted then depends on a known size: without one it is refused, and against a
// created buffer it is checked for range.
TEST_F(RenderBatchSetTest, DeferredAppendsWithoutABuildMakeThePendingWrapperOnTheSpot) {
  QuadMesh left = Quad(-1.0f, 0.0f);
  QuadMesh right = Quad(0.0f, 1.0f);
  // Nothing to take the bytes: neither data given to a build nor a created
  // buffer object.
  RenderBatchSet unsized(rs_.Get(), kTraceId);
  EXPECT_FALSE(unsized.AppendVertices(0, left.xyz, sizeof left.xyz, false));
  // The refused append has still made the wrapper, and it wraps the set's own buffer object.
  ASSERT_NE(unsized.GetPendingVertexBuffer(), nullptr);
  EXPECT_EQ(unsized.GetPendingVertexBuffer()->GetBuffer(), unsized.GetVertexBuffer());
  // A null source for index values means zeros. It is refused here for want of a size, not for
  // being null: the same source is accepted at the end of this test.
  EXPECT_FALSE(unsized.AppendIndexData(0, nullptr, 12, false));
  ASSERT_NE(unsized.GetPendingIndexBuffer(), nullptr);

  // Buffers created earlier on the render thread take deferred updates.
  RenderBatchSet set(rs_.Get(), kTraceId);
  ASSERT_TRUE(set.BuildVertexBuffers(VertexDesc(96), true));
  ASSERT_TRUE(set.BuildIndexBuffers(IndexDesc(24), true));
  auto red = MakeRenderer(kRedColor);
  auto green = MakeRenderer(kGreenColor);
  BatchDescription left_mesh = Describe(left);
  BatchDescription right_mesh = Describe(right);
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(red->Geometry(), &set, &left_mesh, 3, false, false));
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(green->Geometry(), &set, &right_mesh, 3, false, false));
  ASSERT_NE(set.GetPendingVertexBuffer(), nullptr);
  EXPECT_EQ(set.GetPendingVertexBuffer()->PendingUpdateCount(), 2u);
  // Past the end of the created buffer: refused.
  EXPECT_FALSE(set.AppendVertices(90, left.xyz, 12, false));
  // The refused update would have ended at 90 + 12 = 102, past the 96 bytes. What is handed over
  // is the two meshes.
  GridResourceRelease(&set, &framework_);
  RunQueue();
  ExpectRedLeftGreenRight(Draw({red.Get(), green.Get()}));

  // Zero-filled index values: every triangle collapses onto vertex 0.
  ASSERT_TRUE(set.AppendIndexData(12, nullptr, 12, true));
  // Bytes 12 to 23 hold the right quad's six values, so zeroing them makes the green mesh vanish,
  // while the red one, in bytes 0 to 11, still draws.
  vitrel::ReadPixelResult collapsed = Draw({red.Get(), green.Get()});
  EXPECT_TRUE(PixelIs(collapsed, kSurface / 4, kSurface / 2, kRed));
  EXPECT_TRUE(PixelIs(collapsed, 3 * kSurface / 4, kSurface / 2, kBlack));
}

// Meshes are added to one geometry again and again. Each call replaces the streams and ranges that
// the geometry had, while the set's counters keep growing, so first_index moves on with every
// mesh.
TEST_F(RenderBatchSetTest, DrawRangesOfAMesh) {
  RenderBatchSet set(rs_.Get(), kTraceId);
  // Room for four quads: 4 * 48 vertex bytes and 4 * 12 index bytes.
  ASSERT_TRUE(set.BuildVertexBuffers(VertexDesc(192), true));
  ASSERT_TRUE(set.BuildIndexBuffers(IndexDesc(48), true));
  QuadMesh left = Quad(-1.0f, 0.0f);
  QuadMesh right = Quad(0.0f, 1.0f);
  BatchDescription first = Describe(left);
  auto geometry = vitrel::MakeSmart<vitrel::RenderGeometry>();
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(geometry.Get(), &set, &first, 3, true, false));
  // Six index values after 12 earlier bytes: first 6, two triangles.
  BatchDescription second = Describe(right);
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(geometry.Get(), &set, &second, 3, true, false));
  ASSERT_EQ(geometry->PartCount(), 1);
  EXPECT_EQ(geometry->Part(0).first_index, 6u);
  EXPECT_EQ(geometry->Part(0).primitive_count, 2u);
  // Lines for two vertices a primitive; no primitives for 0.
  BatchDescription lines = Describe(right);
  // 24 bytes of earlier values give first_index 12, and six values at two a line give 3
  // primitives.
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(geometry.Get(), &set, &lines, 2, true, false));
  EXPECT_EQ(geometry->Part(0).primitive_type, vitrel::kPrimitiveLines);
  EXPECT_EQ(geometry->Part(0).first_index, 12u);
  EXPECT_EQ(geometry->Part(0).primitive_count, 3u);
  BatchDescription none = Describe(right);
  // Zero vertices per primitive is accepted: the mesh's bytes are stored and counted, which brings
  // the index bytes to 48, but its range draws nothing.
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(geometry.Get(), &set, &none, 0, true, false));
  EXPECT_EQ(geometry->Part(0).primitive_count, 0u);
  EXPECT_EQ(set.GetIndexBytes(), 48u);

  // The mesh's own ranges move by its first index value.
  RenderBatchSet ranged(rs_.Get(), kTraceId);
  ASSERT_TRUE(ranged.BuildVertexBuffers(VertexDesc(96), true));
  ASSERT_TRUE(ranged.BuildIndexBuffers(IndexDesc(24), true));
  BatchDescription head = Describe(left);
  // This mesh takes the first six index values, so that the shift of the next mesh's ranges can be
  // seen.
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(geometry.Get(), &ranged, &head, 3, true, false));
  BatchDescription split = Describe(right);
  // Ranges given by the mesh count from its own first index value. Shifted by 6, their starts 0
  // and 3 become 6 and 9, and their counts and values are taken over. One triangle each, together
  // they cover the whole quad.
  split.sub_ranges.resize(2);
  split.sub_ranges[0].count = 1;
  split.sub_ranges[1].first_index = 3;
  split.sub_ranges[1].count = 1;
  split.sub_ranges[1].values = {7, 8};
  auto green = MakeRenderer(kGreenColor);
  ASSERT_TRUE(BatchGeometryBuilder::AddBatch(green->Geometry(), &ranged, &split, 3, true, false));
  const vitrel::RenderGeometry* g = green->Geometry();
  ASSERT_EQ(g->PartCount(), 2);
  EXPECT_EQ(g->Part(0).first_index, 6u);
  EXPECT_EQ(g->Part(1).first_index, 9u);
  EXPECT_EQ(g->Part(1).primitive_count, 1u);
  EXPECT_EQ(g->Part(1).values, (std::vector<uint32_t>{7, 8}));
  vitrel::ReadPixelResult pixels = Draw({green.Get()});
  EXPECT_TRUE(PixelIs(pixels, 3 * kSurface / 4, kSurface / 2, kGreen));
}

// Each call has one thing wrong with it and everything else usable, so the refusal can be traced
// to that one thing. The counters at the end show that none of them left a partial write behind.
TEST_F(RenderBatchSetTest, UnusableMeshesAndCallsChangeNothing) {
  RenderBatchSet set(rs_.Get(), kTraceId);
  ASSERT_TRUE(set.BuildVertexBuffers(VertexDesc(96), true));
  ASSERT_TRUE(set.BuildIndexBuffers(IndexDesc(24), true));
  QuadMesh quad = Quad(-1.0f, 0.0f);
  auto geometry = vitrel::MakeSmart<vitrel::RenderGeometry>();
  BatchDescription mesh = Describe(quad);
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(nullptr, &set, &mesh, 3, true, false));
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(geometry.Get(), nullptr, &mesh, 3, true, false));
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(geometry.Get(), &set, nullptr, 3, true, false));
  BatchDescription odd_index_size = Describe(quad);
  odd_index_size.index_size = 3;
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(geometry.Get(), &set, &odd_index_size, 3, true, false));
  // 32-bit index values into a buffer of 16-bit ones.
  BatchDescription wide = Describe(quad);
  wide.index_size = 4;
  // Three 4-byte values take 12 bytes, as much as six 2-byte ones, so it is the size of a value
  // that is refused and not a lack of room.
  wide.index_count = 3;
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(geometry.Get(), &set, &wide, 3, true, false));
  BatchDescription empty_stream = Describe(quad);
  empty_stream.streams[0].size = 0;
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(geometry.Get(), &set, &empty_stream, 3, true, false));
  EXPECT_EQ(set.GetVertexBytes(), 0u);
  EXPECT_EQ(set.GetIndexBytes(), 0u);

  // Vertices have no zero fill: a null source is refused here, unlike one for index values.
  EXPECT_FALSE(set.AppendVertices(0, nullptr, 12, true));
  EXPECT_FALSE(set.AppendVertices(0, quad.xyz, 0, false));
  EXPECT_FALSE(set.AppendIndexData(0, quad.indexes, 0, true));
  // An append of zero bytes is refused before a wrapper is made, so the deferred call above leaves
  // nothing pending.
  EXPECT_EQ(set.GetPendingVertexBuffer(), nullptr);
  EXPECT_FALSE(set.BuildVertexBuffers(VertexDesc(0), false));
  EXPECT_FALSE(set.BuildIndexBuffers(IndexDesc(0), true));

  // No render system: no buffer objects, nothing is built.
  RenderBatchSet orphan(nullptr, kTraceId);
  EXPECT_FALSE(orphan.BuildVertexBuffers(VertexDesc(96), false));
  EXPECT_FALSE(orphan.AppendVertices(0, quad.xyz, 12, false));

  // Hand-over without pending wrappers, or without a framework.
  GridResourceRelease(&set, &framework_);
  GridResourceRelease(nullptr, &framework_);
  ASSERT_TRUE(set.AppendVertices(0, quad.xyz, 12, false));
  GridResourceRelease(&set, nullptr);
  // Without a framework there is no queue to take the wrapper. It stays with the set, so the
  // update is not lost and can still be handed over later.
  EXPECT_NE(set.GetPendingVertexBuffer(), nullptr);
}

// The CPU variant appends to byte vectors that grow as needed, so there is no size to build first.
// Offsets and ranges are worked out as they are for a batch set.
TEST(BatchGeometryBuilderTest, MeshesIntoCpuTargetBuffers) {
  QuadMesh left = Quad(-1.0f, 0.0f);
  QuadMesh right = Quad(0.0f, 1.0f);
  BatchTargetBuffers target;
  auto geometry = vitrel::MakeSmart<vitrel::RenderGeometry>();
  BatchDescription first = Describe(left);
  ASSERT_TRUE(BatchGeometryBuilder::AddBatchToBuffer(geometry.Get(), &target, &first, 3, false, nullptr));
  BatchDescription second = Describe(right);
  // The second stream repeats the first one's bytes but starts reading 4 bytes in. Both copies are
  // appended, so the total is 48 + 2 * 48 = 144. The second copy begins at byte 96, and its own
  // offset is added to that, which gives 100.
  second.streams.push_back(second.streams[0]);
  second.streams[1].offset = 4;
  ASSERT_TRUE(BatchGeometryBuilder::AddBatchToBuffer(geometry.Get(), &target, &second, 2, false, nullptr));
  EXPECT_EQ(target.vertex_bytes.size(), 144u);
  EXPECT_EQ(target.index_bytes.size(), 24u);
  EXPECT_EQ(memcmp(target.vertex_bytes.data() + 48, right.xyz, 48), 0);
  EXPECT_EQ(memcmp(target.index_bytes.data() + 12, right.indexes, 12), 0);
  ASSERT_EQ(geometry->Streams().Count(), 2);
  EXPECT_EQ(geometry->Streams().Get(0).offset, 48u);
  EXPECT_EQ(geometry->Streams().Get(1).offset, 100u);
  EXPECT_EQ(geometry->Part(0).primitive_type, vitrel::kPrimitiveLines);
  EXPECT_EQ(geometry->Part(0).first_index, 6u);
  EXPECT_EQ(geometry->Part(0).primitive_count, 3u);

  // Explicit pairs: byte offsets from the mesh's first index value.
  BatchDescription third = Describe(left);
  // Each pair is a byte offset and a number of index values. The third mesh starts at value 24 / 2
  // = 12, so byte offset 6 means value 12 + 3 = 15, and three values make one triangle.
  const std::vector<IndexRangePair> pairs = {{0, 3}, {6, 3}};
  ASSERT_TRUE(BatchGeometryBuilder::AddBatchToBuffer(geometry.Get(), &target, &third, 3, false, &pairs));
  ASSERT_EQ(geometry->PartCount(), 2);
  EXPECT_EQ(geometry->Part(0).first_index, 12u);
  EXPECT_EQ(geometry->Part(1).first_index, 15u);
  EXPECT_EQ(geometry->Part(1).primitive_count, 1u);

  // Index values of another size than the target's are refused whole.
  BatchDescription wide = Describe(left);
  wide.index_size = 4;
  wide.index_count = 3;
  EXPECT_FALSE(BatchGeometryBuilder::AddBatchToBuffer(geometry.Get(), &target, &wide, 3, false, nullptr));
  // These are the totals after the third mesh, 144 + 48 and 24 + 12: the refused mesh has not even
  // left its vertices behind.
  EXPECT_EQ(target.vertex_bytes.size(), 192u);
  EXPECT_EQ(target.index_bytes.size(), 36u);
}

}  // namespace
}  // namespace maco
