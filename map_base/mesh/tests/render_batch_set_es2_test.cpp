// Render batch sets on a true OpenGL ES 2.0 context, where buffers can be
// neither mapped nor read back: the deferred updates are written one by one
// when the resource queue creates the wrappers. Contents are checked by
// drawing from them.
#include <stdlib.h>

#include "gtest/gtest.h"
#include "map_base/mesh/batch_geometry_builder.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/mesh/tests/batch_draw_support.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/resources/vertex_buffer_resource.h"

namespace maco {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kBatchEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

using batch_test::BatchDrawTest;
using batch_test::Describe;
using batch_test::kSurface;
using batch_test::Quad;
using batch_test::QuadMesh;

constexpr int32_t kTraceId = 100201;
const vitrel::Vector4f kRedColor{1.0f, 0.0f, 0.0f, 1.0f};
const vitrel::Vector4f kGreenColor{0.0f, 1.0f, 0.0f, 1.0f};

class RenderBatchSetEs2Test : public BatchDrawTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(kBatchEs2Override, 0);
    ASSERT_NO_FATAL_FAILURE(OpenContext(true));
  }

  // Both quads into a batch set in one mode; false when any step failed.
  bool Fill(RenderBatchSet* set, bool immediate, batch_test::GeometryRenderer* left,
            batch_test::GeometryRenderer* right) {
    vitrel::VertexBufferDesc vertices;
    vertices.size = 96;
    vitrel::IndexBufferDesc indexes;
    indexes.size = 24;
    if (!set->BuildVertexBuffers(vertices, immediate) || !set->BuildIndexBuffers(indexes, immediate)) return false;
    BatchDescription left_mesh = Describe(left_quad_);
    BatchDescription right_mesh = Describe(right_quad_);
    return BatchGeometryBuilder::AddBatch(left->Geometry(), set, &left_mesh, 3, immediate, false) &&
           BatchGeometryBuilder::AddBatch(right->Geometry(), set, &right_mesh, 3, immediate, false);
  }

  QuadMesh left_quad_ = Quad(-1.0f, 0.0f);
  QuadMesh right_quad_ = Quad(0.0f, 1.0f);
};

TEST_F(RenderBatchSetEs2Test, ImmediateMeshesDrawFromTheSharedBuffers) {
  RenderBatchSet set(rs_.Get(), kTraceId);
  auto red = MakeRenderer(kRedColor);
  auto green = MakeRenderer(kGreenColor);
  ASSERT_TRUE(Fill(&set, true, red.Get(), green.Get()));
  EXPECT_EQ(green->Geometry()->Streams().Get(0).offset, 48u);
  ExpectRedLeftGreenRight(Draw({red.Get(), green.Get()}));
  // A write past the end is refused on ES 2.0 too, and moves nothing.
  BatchDescription extra = Describe(left_quad_);
  EXPECT_FALSE(BatchGeometryBuilder::AddBatch(red->Geometry(), &set, &extra, 3, true, false));
  EXPECT_EQ(set.GetVertexBytes(), 96u);
  ExpectRedLeftGreenRight(Draw({red.Get(), green.Get()}));
}

TEST_F(RenderBatchSetEs2Test, DeferredMeshesAreWrittenWhenTheQueueCreatesTheWrappers) {
  RenderBatchSet set(rs_.Get(), kTraceId);
  auto red = MakeRenderer(kRedColor);
  auto green = MakeRenderer(kGreenColor);
  ASSERT_TRUE(Fill(&set, false, red.Get(), green.Get()));
  vitrel::SmartPtr<vitrel::VertexBufferResource> vertices(set.GetPendingVertexBuffer());
  ASSERT_TRUE(vertices);
  GridResourceRelease(&set, &framework_);
  framework_.GetResourceQueue()->Flush();
  vitrel::queue_test::DrainResourceQueue(framework_.GetResourceQueue());
  EXPECT_EQ(vertices->GetState(), vitrel::kResourceCreated);
  EXPECT_EQ(set.GetVertexBuffer()->GetSize(), 96u);
  ExpectRedLeftGreenRight(Draw({red.Get(), green.Get()}));

  // Later deferred updates of the created buffers: the right quad moves to
  // the left, drawn green over the red one.
  ASSERT_TRUE(set.AppendVertices(48, left_quad_.xyz, sizeof left_quad_.xyz, false));
  GridResourceRelease(&set, &framework_);
  framework_.GetResourceQueue()->Flush();
  vitrel::queue_test::DrainResourceQueue(framework_.GetResourceQueue());
  vitrel::ReadPixelResult moved = Draw({red.Get(), green.Get()});
  EXPECT_TRUE(PixelIs(moved, kSurface / 4, kSurface / 2, kGreen));
  EXPECT_TRUE(PixelIs(moved, 3 * kSurface / 4, kSurface / 2, kBlack));
}

}  // namespace
}  // namespace maco
