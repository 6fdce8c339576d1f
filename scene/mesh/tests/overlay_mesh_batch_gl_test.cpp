// The overlay mesh batch drawn by a real pipeline frame on a headless
// OpenGL ES 3 context: every mesh of the batch is drawn with one renderer,
// strips and triangle lists alike, where the camera's matrix puts them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "canvas/tests/canvas_gl_frame.h"
#include "scene/mesh/overlay_mesh_batch.h"

namespace veld {
namespace {

constexpr int32_t kBatchSide = 100;

// Position and a second attribute of two floats: 20 bytes.
struct BatchVertex {
  float x, y, z, a, b;
};

TEST(OverlayMeshBatchGlTest, EachMeshOfTheBatchIsDrawnWithOneRenderer) {
  canvas_test::GlFrame gl;
  ASSERT_TRUE(gl.Open(kBatchSide, kBatchSide));
  auto batch = std::make_unique<OverlayMeshBatch>();
  // A quad over pixels 10..40 as a triangle list, in the first mesh.
  const BatchVertex quad[4] = {{10, 10, 0, 0, 0}, {40, 10, 0, 0, 0}, {10, 40, 0, 0, 0}, {40, 40, 0, 0, 0}};
  const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
  ASSERT_TRUE(batch->append(quad, 4, sizeof(BatchVertex), list, 6));
  // A mesh that does not fit beside it takes the second mesh: a strip over
  // pixels 60..90.
  std::vector<BatchVertex> big(65532, BatchVertex{60, 60, 0, 0, 0});
  big[0] = {60, 60, 0, 0, 0};
  big[1] = {90, 60, 0, 0, 0};
  big[2] = {60, 90, 0, 0, 0};
  big[3] = {90, 90, 0, 0, 0};
  const uint16_t strip[4] = {0, 1, 2, 3};
  ASSERT_TRUE(batch->append(big.data(), static_cast<uint32_t>(big.size()), sizeof(BatchVertex), strip, 4));
  ASSERT_EQ(batch->meshes().size(), 2u);
  batch->meshes()[1]->primitive = 1;
  OverlayMeshBatchNode node(kOverlayMeshBatchDrawKey, kOverlayMeshBatchTraceValue);
  node.setBatch(std::move(batch));
  float m[16] = {};
  m[0] = 2.0f / kBatchSide;
  m[5] = -2.0f / kBatchSide;
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
  node.setViewProjection(m);
  const std::vector<uint8_t> image = gl.Frame([&](vitrel::LayoutParameter* layout) { node.layout(layout); });
  EXPECT_EQ(gl.queued(), 2u);
  EXPECT_EQ(node.queued(), 2u);
  const canvas_test::Rgb white = {255, 255, 255};
  EXPECT_TRUE(gl.Near(image, 25, 25, white)) << gl.Describe(image, 25, 25);
  EXPECT_TRUE(gl.Near(image, 75, 75, white)) << gl.Describe(image, 75, 75);
  EXPECT_TRUE(gl.Near(image, 50, 50, canvas_test::GlFrame::ClearColor())) << gl.Describe(image, 50, 50);
  gl.Close();
}

}  // namespace
}  // namespace veld
