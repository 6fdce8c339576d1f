// The distance line builder: per-point along-line distances, its point
// input rules and the distances its vertices carry.
#include "map_base/geometry/line/distance_line_mesh_builder.h"

#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "map_base/geometry/line/tests/line_mesh_test_support.h"

namespace maco {
namespace {

using line_test::ReadVertices;
using line_test::Vertex;

TEST(DistanceLineMeshBuilderTest, DistancesPerLineAndContinuous) {
  DistanceLineMeshBuilder builder;
  builder.BeginLine(0, 0, 0, 0);
  builder.AddPoint(1.5f, 0, 0);
  builder.AddPoint(4, 0, 0);
  builder.BeginLine(0, 6, 0, 0);  // 2 units after the first line's end
  builder.AddPoint(6, 3, 0);
  builder.ComputePointDistances();
  // 1.5 is truncated to 1; 4 is the full sum 4.0.
  EXPECT_EQ(builder.point_distances, (std::vector<int32_t>{0, 1, 4, 0, 3}));
  // A second call without Reset keeps the first result.
  builder.ComputePointDistancesContinuous();
  EXPECT_EQ(builder.point_distances, (std::vector<int32_t>{0, 1, 4, 0, 3}));

  builder.point_distances.clear();
  builder.ComputePointDistancesContinuous();
  EXPECT_EQ(builder.point_distances, (std::vector<int32_t>{0, 1, 4, 6, 9}));

  builder.Reset();
  EXPECT_TRUE(builder.point_distances.empty());
  builder.BeginLine(0, 0, 0, 0);
  builder.AddPoint(0, 2.5f, 0);
  builder.ComputePointDistances();
  EXPECT_EQ(builder.point_distances, (std::vector<int32_t>{0, 2}));
}

TEST(DistanceLineMeshBuilderTest, PointInputSplitsOnlyNearReversals) {
  struct Case {
    double turn;
    int32_t result;
  } cases[] = {{100, kAddPointAppended}, {130, kAddPointNewLine}};
  for (const Case& c : cases) {
    DistanceLineMeshBuilder builder;
    builder.BeginLine(0, 0, 0, 0);
    builder.AddPoint(10, 0, 0);
    const double a = c.turn * 3.14159265358979323846 / 180.0;
    EXPECT_EQ(builder.AddPoint(10 + 10 * static_cast<float>(cos(a)), 10 * static_cast<float>(sin(a)), 0), c.result)
        << c.turn;
  }
  DistanceLineMeshBuilder builder;
  builder.BeginLine(0, 0, 0, 0);
  EXPECT_EQ(builder.AddPoint(1e-7f, 0, 0), kAddPointAppended);
  EXPECT_EQ(builder.AddPoint(1e-7f, 1e-9f, 0), kAddPointDuplicate);
  builder.split_on_reversal = 0;
  builder.AddPoint(10, 0, 0);
  EXPECT_EQ(builder.AddPoint(0, 0.5f, 0), kAddPointAppended);
}

TEST(DistanceLineMeshBuilderTest, VerticesCarryTheirPointsDistances) {
  DistanceLineMeshBuilder builder;
  builder.BeginLine(0, 0, 0, 0);
  builder.AddPoint(1.5f, 0, 0);
  builder.AddPoint(4, 0.5f, 0);
  builder.ComputePointDistances();
  builder.vertex_layout_id = kVertexLayout3dExtrusionUv;
  builder.half_width_left = builder.half_width_right = builder.half_width = 0.5f;
  ASSERT_TRUE(builder.BuildJoined());
  std::vector<float> distances;
  for (const Vertex& v : ReadVertices(builder.mesh, 36)) distances.push_back(v.extra);
  // The join (bases at point 0, three at point 1) and the end quad.
  EXPECT_EQ(distances, (std::vector<float>{0, 0, 1, 1, 1, 1, 1, 4, 4}));

  // Round joins and round caps carry them too.
  builder.mesh.vertex_count = builder.mesh.index_count = 0;
  builder.round_joins = 1;
  builder.cap_style = 1;
  ASSERT_TRUE(builder.BuildJoined());
  const std::vector<Vertex> round = ReadVertices(builder.mesh, 36);
  ASSERT_EQ(round.size(), 10u + 10u + 4u + 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(round[i].extra, 0.0f);        // start cap
  EXPECT_EQ(round[10].extra, 0.0f);                                    // previous pair
  for (int i = 12; i < 20; ++i) EXPECT_EQ(round[i].extra, 1.0f) << i;  // pairs at the join
  for (int i = 20; i < 24; ++i) EXPECT_EQ(round[i].extra, i < 22 ? 1.0f : 4.0f) << i;
  for (int i = 24; i < 34; ++i) EXPECT_EQ(round[i].extra, 4.0f);  // end cap

  // Stepped: one unjoined quad per segment.
  builder.mesh.vertex_count = builder.mesh.index_count = 0;
  ASSERT_TRUE(builder.BuildStepped());
  distances.clear();
  for (const Vertex& v : ReadVertices(builder.mesh, 36)) distances.push_back(v.extra);
  EXPECT_EQ(distances, (std::vector<float>{0, 0, 1, 1, 1, 1, 4, 4}));
  EXPECT_EQ(builder.mesh.index_count, 12);
}

}  // namespace
}  // namespace maco
