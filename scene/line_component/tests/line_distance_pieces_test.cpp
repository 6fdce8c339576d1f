#include "scene/line_component/line_distance_pieces.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace veld {
namespace {

LineDescription WorldRibbon(float width) {
  LineDescription d;
  d.mode = kLineModeWorld;
  d.widthBlock.referenceWidth = width;
  d.widthBlock.edge = 0.5f;
  return d;
}

// An L of 300 + 200 units, then back along the first leg.
const LinePointVector kL = {{0, 0, 0}, {300, 0, 0}, {300, 200, 0}};

// Every distance piece builds 36-byte ribbons of vertex code 5 whose
// vertices carry their point's distance along the line, and stores the
// line's length in the mesh; a second polyline in the same mesh indexes
// its own vertices. A zero width draws no body.
TEST(LineDistancePieces, RibbonsCarryDistancesAndTheLineLength) {
  struct Case {
    const char* name;
    std::unique_ptr<DistanceLinePiece> piece;
  };
  Case cases[3];
  cases[0] = {"distance", std::make_unique<DistanceLinePiece>()};
  cases[1] = {"textured", std::make_unique<TexturedLinePiece>(true)};
  cases[2] = {"class 5", std::make_unique<Class5LinePiece>(true)};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineDescription line = WorldRibbon(10.0f);
    const LineRenderParams params;
    ASSERT_TRUE(c.piece->setupLine(line, params, nullptr));
    OverlayMeshData mesh;
    c.piece->build(kL, line, params, &mesh, nullptr);
    ASSERT_TRUE(c.piece->upload(&mesh));
    EXPECT_EQ(mesh.vertexType, kLineVertexCodeDistance);
    EXPECT_EQ(mesh.getStride(), kLineDistanceVertexBytes);
    // The class-5 curve is a little shorter than the corner it rounds.
    EXPECT_NEAR(mesh.totalLength, 500.0, 40.0);
    const uint32_t first_count = mesh.getVertexCount();
    float max_distance = 0, min_distance = 1e9f;
    for (uint32_t v = 0; v < first_count; ++v) {
      float d = 0;
      memcpy(&d, mesh.getVertexData() + v * kLineDistanceVertexBytes + 32, sizeof d);
      max_distance = std::max(max_distance, d);
      min_distance = std::min(min_distance, d);
    }
    EXPECT_EQ(min_distance, 0.0f);
    EXPECT_NEAR(max_distance, mesh.totalLength, 1.0);
    EXPECT_GE(mesh.bounds[2], 299.0);
    EXPECT_GE(mesh.bounds[3], 199.0);

    c.piece->build({{0, 50, 0}, {100, 50, 0}}, line, params, &mesh, nullptr);
    ASSERT_TRUE(c.piece->upload(&mesh));
    EXPECT_GE(mesh.getIndexData()[mesh.getIndexCount() - 1], first_count) << "indexes follow the first line's";

    line.widthBlock.referenceWidth = 0.0f;
    EXPECT_FALSE(c.piece->setupLine(line, params, nullptr)) << "a zero width";
    const float override_width = 6.0f;
    EXPECT_TRUE(c.piece->setupLine(line, params, &override_width)) << "the geometry set's width";
  }
}

// The border of a road-like line takes the second pass's width, edge and
// texture window; borders of second-pass class 2 get round caps. Without a
// second pass, or with a zero border width, there is no border.
TEST(LineDistancePieces, BordersComeFromTheSecondPass) {
  TexturedLinePiece piece(false);
  const LineDescription line = WorldRibbon(10.0f);
  const LineRenderParams params;
  EXPECT_FALSE(piece.setupBorder(line, nullptr, params, nullptr));
  LineSecondPass second;
  second.widthBlock.referenceWidth = 0.0f;
  EXPECT_FALSE(piece.setupBorder(line, &second, params, nullptr));
  second.widthBlock.referenceWidth = 20.0f;
  second.widthBlock.edge = 0.25f;
  second.uvItem.uStart = 0.1f;
  second.uvItem.uEnd = 0.9f;
  second.uvItem.vStart = 0.5f;
  second.uvItem.vEnd = 0.5f;
  second.uvItem.repeat = 1.0f;
  second.renderClass = 2;
  ASSERT_TRUE(piece.setupBorder(line, &second, params, nullptr));
  EXPECT_FLOAT_EQ(piece.builder().half_width_left, 5.0f);
  EXPECT_FLOAT_EQ(piece.builder().half_width_right, 15.0f);
  EXPECT_FLOAT_EQ(piece.builder().distance.u_left, 0.1f);
  EXPECT_EQ(piece.builder().cap_style, 1);
  EXPECT_FLOAT_EQ(piece.builder().distance.cap_u1, 0.5f);
}

// One class-5 mesh of `points` at render class `render_class`: its vertex
// bytes and the line length it stores.
struct Class5Mesh {
  std::vector<uint8_t> bytes;
  double length = 0;
};
Class5Mesh BuildClass5(int32_t render_class, const LinePointVector& points, float width) {
  Class5LinePiece piece(true);
  LineDescription line = WorldRibbon(width);
  line.renderClass = render_class;
  const LineRenderParams params;
  Class5Mesh out;
  if (!piece.setupLine(line, params, nullptr)) return out;
  OverlayMeshData mesh;
  piece.build(points, line, params, &mesh, nullptr);
  if (!piece.upload(&mesh)) return out;
  out.bytes.assign(mesh.getVertexData(), mesh.getVertexData() + mesh.getVertexCount() * mesh.getStride());
  out.length = mesh.totalLength;
  return out;
}

// Class-5 lines clean the corners too tight for their width on the side
// their band lies: both sides for the centred band of class 19, the outer
// side for the one-sided band of class 20, the inner side otherwise. On a
// zigzag of corners tighter than the width, the three give three meshes.
TEST(LineDistancePieces, Class5SmoothingFollowsTheRenderClass) {
  EXPECT_EQ(Class5CornerSide(19), 2);
  EXPECT_EQ(Class5CornerSide(20), 1);
  EXPECT_EQ(Class5CornerSide(21), 0);
  EXPECT_EQ(Class5CornerSide(0), 0);
  LinePointVector zigzag;
  for (int i = 0; i < 9; ++i) zigzag.push_back({i * 100.0, (i % 2) * 300.0, 0});
  const Class5Mesh centred = BuildClass5(19, zigzag, 30.0f);
  const Class5Mesh one_sided = BuildClass5(20, zigzag, 30.0f);
  const Class5Mesh other = BuildClass5(21, zigzag, 30.0f);
  ASSERT_FALSE(centred.bytes.empty());
  ASSERT_FALSE(one_sided.bytes.empty());
  ASSERT_FALSE(other.bytes.empty());
  EXPECT_NE(centred.bytes, one_sided.bytes);
  EXPECT_NE(centred.bytes, other.bytes);
  EXPECT_NE(one_sided.bytes, other.bytes);
  // Cleaning both sides drops at least what either side alone drops.
  EXPECT_LT(centred.bytes.size(), one_sided.bytes.size());
  EXPECT_LT(centred.bytes.size(), other.bytes.size());
  EXPECT_EQ(BuildClass5(22, zigzag, 30.0f).bytes, other.bytes) << "every other class cleans the inner side";
}

// An open class-5 line is smoothed open: no curve joins its last point back
// to its first, so its length stays near the polyline's (3,000 units; a
// closing curve would add about 1,000). A ring closes on its first point.
TEST(LineDistancePieces, Class5OpenLinesStayOpen) {
  const LinePointVector open = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}, {0, 500, 0}};
  const Class5Mesh line = BuildClass5(19, open, 20.0f);
  ASSERT_FALSE(line.bytes.empty());
  EXPECT_GT(line.length, 3000.0);
  EXPECT_LT(line.length, 3600.0);
  LinePointVector ring = open;
  ring.back() = ring.front();
  const Class5Mesh closed = BuildClass5(19, ring, 20.0f);
  ASSERT_FALSE(closed.bytes.empty());
  EXPECT_GT(closed.length, 3000.0) << "the ring's closing side is drawn";
}

}  // namespace
}  // namespace veld
