// Joins, caps and a ribbon built by the line builders and drawn through a
// renderer on a headless context (Mesa), compared with a checked-in
// reference image: at most 0.2 percent of the pixels may differ by more
// than 8 in a channel. On a mismatch the diff image is written to the build
// directory (line_shapes_diff.png). ENGINE_UPDATE_REFERENCE_IMAGES=1
// rewrites the reference.
#include <string.h>

#include <memory>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "gtest/gtest.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_base/geometry/line/tests/line_mesh_test_support.h"
#include "map_base/mesh/batch_geometry_builder.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/mesh/tests/batch_draw_support.h"

namespace maco {
namespace {

using line_test::ReadVertices;
using line_test::Vertex;
using vitrel::Vector3f;

constexpr int32_t kImageSize = 256;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.002;
constexpr int32_t kTraceId = 100301;

// A mesh drawn in clip space: the drawn corner (position + extrusion) of
// every vertex, and the index values.
struct ClipMesh {
  std::vector<float> xyz;
  std::vector<uint16_t> indexes;
};

ClipMesh ToClip(const MeshIndexArray& mesh, int32_t vertex_bytes) {
  ClipMesh out;
  for (const Vertex& v : ReadVertices(mesh, vertex_bytes)) {
    const Vector3f p = v.At();
    out.xyz.insert(out.xyz.end(), {p.x, p.y, 0.0f});
  }
  out.indexes.assign(mesh.indexes, mesh.indexes + mesh.index_count);
  return out;
}

BatchDescription Describe(ClipMesh& mesh) {
  BatchDescription description;
  BatchStream stream;
  stream.data = mesh.xyz.data();
  stream.size = static_cast<uint32_t>(mesh.xyz.size() * sizeof(float));
  stream.stride = 3 * sizeof(float);
  description.streams.push_back(stream);
  description.index_data = mesh.indexes.data();
  description.index_count = static_cast<uint32_t>(mesh.indexes.size());
  description.index_size = 2;
  return description;
}

void AddLine(MeshBuilderBase& builder, const std::vector<Vector3f>& points) {
  builder.split_sharp_turns = 0;
  builder.BeginLine(1, points[0].x, points[0].y, 0);
  for (size_t i = 1; i < points.size(); ++i) builder.AddPoint(points[i].x, points[i].y, 0);
}

// Mitred joins of 60, 90 and 135 degrees with square caps.
ClipMesh MitredLine() {
  LineMeshBuilder b;
  b.half_width = 0.05f;
  b.cap_style = 1;
  AddLine(b, {{-0.8f, 0.45f, 0},
              {-0.45f, 0.85f, 0},
              {-0.1f, 0.45f, 0},
              {0.25f, 0.45f, 0},
              {0.25f, 0.8f, 0},
              {0.8f, 0.55f, 0}});
  EXPECT_TRUE(b.BuildJoined());
  return ToClip(b.mesh, 24);
}

// Round joins and round caps.
ClipMesh RoundLine() {
  LineMeshBuilder b;
  b.vertex_layout_id = kVertexLayout3dExtrusionUv;
  b.round_joins = 1;
  b.cap_style = 1;
  b.half_width_left = b.half_width_right = 0.09f;
  b.join_width = 0.09f;
  AddLine(b, {{-0.75f, -0.05f, 0}, {-0.35f, 0.2f, 0}, {0.0f, -0.2f, 0}, {0.35f, 0.2f, 0}, {0.75f, -0.1f, 0}});
  EXPECT_TRUE(b.BuildJoined());
  return ToClip(b.mesh, 32);
}

// A ribbon with fans at its turns and ends moved out by the cap scale.
ClipMesh Ribbon() {
  LineMeshBuilder b;
  b.half_width = 0.06f;
  b.cap_style = 1;
  AddLine(b, {{-0.8f, -0.55f, 0}, {-0.3f, -0.4f, 0}, {0.1f, -0.8f, 0}, {0.45f, -0.45f, 0}, {0.8f, -0.7f, 0}});
  EXPECT_TRUE(b.BuildConnectedRibbons(0, LineEndDirection(), LineEndDirection(), 1.0f));
  return ToClip(b.mesh, 36);
}

class LineRenderTest : public batch_test::BatchDrawTest {
 protected:
  void SetUp() override {
    surface_ = kImageSize;
    ASSERT_NO_FATAL_FAILURE(OpenContext(false));
  }
};

TEST_F(LineRenderTest, JoinsCapsAndRibbonMatchTheReference) {
  ClipMesh meshes[] = {MitredLine(), RoundLine(), Ribbon()};
  const vitrel::Vector4f colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0.2f, 0.4f, 1, 1}};
  uint32_t vertex_bytes = 0, index_bytes = 0;
  for (const ClipMesh& m : meshes) {
    vertex_bytes += static_cast<uint32_t>(m.xyz.size() * sizeof(float));
    index_bytes += static_cast<uint32_t>(m.indexes.size() * sizeof(uint16_t));
  }
  RenderBatchSet set(rs_.Get(), kTraceId);
  vitrel::VertexBufferDesc vdesc;
  vdesc.size = vertex_bytes;
  vdesc.usage = vitrel::kBufferUsageGpuStatic;
  vitrel::IndexBufferDesc idesc;
  idesc.size = index_bytes;
  idesc.usage = vitrel::kBufferUsageGpuStatic;
  idesc.index_size = 2;
  ASSERT_TRUE(set.BuildVertexBuffers(vdesc, true));
  ASSERT_TRUE(set.BuildIndexBuffers(idesc, true));
  std::vector<vitrel::SmartPtr<batch_test::GeometryRenderer>> renderers;
  std::vector<batch_test::GeometryRenderer*> drawn;
  for (size_t i = 0; i < 3; ++i) {
    renderers.push_back(MakeRenderer(colors[i]));
    BatchDescription d = Describe(meshes[i]);
    ASSERT_TRUE(BatchGeometryBuilder::AddBatch(renderers.back()->Geometry(), &set, &d, 3, true, false)) << i;
    drawn.push_back(renderers.back().Get());
  }
  const vitrel::ReadPixelResult r = Draw(drawn);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.width, kImageSize);
  // Read-back rows run from the bottom; the image from the top.
  std::vector<uint8_t> image(static_cast<size_t>(kImageSize) * kImageSize * 4);
  for (int32_t y = 0; y < kImageSize; ++y) {
    memcpy(image.data() + static_cast<size_t>(kImageSize - 1 - y) * kImageSize * 4,
           r.pixels.data() + static_cast<size_t>(y) * r.stride, static_cast<size_t>(kImageSize) * 4);
  }
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kImageSize, kImageSize, std::string(LINE_TEST_DATA_DIR) + "/line_shapes.png", kChannelTolerance,
      kMaxDifferingShare, std::string(LINE_TEST_OUTPUT_DIR) + "/line_shapes_diff.png", &matches);
  EXPECT_TRUE(c.reference_read);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

}  // namespace
}  // namespace maco
