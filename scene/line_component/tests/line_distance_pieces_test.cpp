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

}  // namespace
}  // namespace veld
