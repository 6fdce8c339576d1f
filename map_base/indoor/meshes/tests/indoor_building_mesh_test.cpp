// Indoor ring triangulation and indoor building meshes: roof triangles,
// walls, wall indexes and outline lines.
#include "map_base/indoor/meshes/indoor_building_mesh.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"

namespace {

using maco::IndoorBuildingMesh;
using maco::IndoorHiddenEdges;
using maco::IndoorRingSet;

// Rings kept in arrays of their own (ASan sees a read past any of them).
struct RingMeshRings {
  // The set below holds only pointers into these three vectors, so this object must live as long
  // as its set is used.
  std::vector<std::unique_ptr<float[]>> arrays;
  std::vector<const float*> pointers;
  std::vector<uint32_t> counts;
  IndoorRingSet set;

  RingMeshRings(const std::vector<std::vector<float>>& rings, uint16_t kind) {
    uint32_t total = 0;
    // Floats per point: three for the 3D kind, two otherwise. It turns a ring's float count into
    // its point count, so 12 floats are four 3D points and 8 floats are four flat ones.
    const uint32_t per = kind == maco::kIndoorPointKind3D ? 3 : 2;
    for (const auto& ring : rings) {
      arrays.emplace_back(new float[ring.size()]);
      memcpy(arrays.back().get(), ring.data(), ring.size() * sizeof(float));
      pointers.push_back(arrays.back().get());
      counts.push_back(static_cast<uint32_t>(ring.size() / per));
      total += counts.back();
    }
    set.ring_count = static_cast<uint32_t>(rings.size());
    // Taken after the loop, because a vector may move its storage while it grows and an earlier
    // pointer would dangle.
    set.point_counts = counts.data();
    set.points = pointers.data();
    set.total_points = total;
    set.point_kind = kind;
  }
};

// Starts at the lower left corner and runs counter-clockwise. For the other direction the second
// and fourth corners are exchanged, so the start corner stays the same. The z value is written
// only for points of three floats.
std::vector<float> RingMeshSquare(float x0, float y0, float size, bool ccw, uint32_t per, float z = 0.0f) {
  std::vector<std::vector<float>> corners = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
  if (!ccw) std::swap(corners[1], corners[3]);
  std::vector<float> out;
  for (const auto& c : corners) {
    out.push_back(c[0]);
    out.push_back(c[1]);
    if (per == 3) out.push_back(z);
  }
  return out;
}

// Half the cross product of two edges in the xy plane. The absolute value makes the result
// independent of winding. The base is taken off first, and the points must have three floats each
// even when the source rings were flat.
double RingMeshTriangleArea(const std::vector<float>& points, const uint16_t* t, uint32_t base) {
  const float* a = &points[(t[0] - base) * 3];
  const float* b = &points[(t[1] - base) * 3];
  const float* c = &points[(t[2] - base) * 3];
  return 0.5 * fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
}

// The wall vertex v of a mesh: x, y, z, t, h, nx, ny.
const float* RingMeshWall(const IndoorBuildingMesh& mesh, uint32_t v) {
  // The vertices of the second region lie one after another, so the offset is the vertex number
  // times the floats per wall vertex.
  return mesh.SecondRegionVertices() + static_cast<size_t>(v) * maco::kIndoorWallFloats;
}

// --- ring triangulation ----------------------------------------------------------------

TEST(IndoorRingTriangulationTest, FanOverAQuadAddsTheBase) {
  RingMeshRings rings({RingMeshSquare(0, 0, 10, true, 3)}, maco::kIndoorPointKind3D);
  uint32_t triangles = 0;
  auto fan = maco::TriangulateIndoorFan(rings.set, 10, &triangles);
  ASSERT_TRUE(fan);
  ASSERT_EQ(triangles, 2u);
  // The fan's triangles are (0, 2, 1) and (0, 3, 2) before the base of 10 is added, so their
  // winding runs against the ring's order.
  EXPECT_EQ(std::vector<uint16_t>(fan.get(), fan.get() + 6), (std::vector<uint16_t>{10, 12, 11, 10, 13, 12}));

  // Two points, and a base that would carry the last index past 16 bits.
  RingMeshRings two({{0, 0, 0, 1, 1, 0}}, maco::kIndoorPointKind3D);
  EXPECT_FALSE(maco::TriangulateIndoorFan(two.set, 0, &triangles));
  // A refusal also sets the count to 0; it held 2 from the call before.
  EXPECT_EQ(triangles, 0u);
  // The quad's last index is 3: 65533 + 3 = 65536 does not fit, while 65532 + 3 = 65535 just does.
  EXPECT_FALSE(maco::TriangulateIndoorFan(rings.set, 65533, &triangles));
  EXPECT_TRUE(maco::TriangulateIndoorFan(rings.set, 65532, &triangles));
}

TEST(IndoorRingTriangulationTest, SquareWithHoleInBothPointForms) {
  std::vector<std::vector<uint16_t>> results;
  // The same shape is passed with three and with two floats per point; the indexes must not depend
  // on the form.
  for (uint16_t kind : {maco::kIndoorPointKind3D, uint16_t{2}}) {
    const uint32_t per = kind == maco::kIndoorPointKind3D ? 3 : 2;
    RingMeshRings rings({RingMeshSquare(0, 0, 100, true, per), RingMeshSquare(25, 25, 50, false, per)}, kind);
    uint32_t triangles = 0;
    auto indexes = maco::TriangulateIndoorRings(rings.set, 40, &triangles);
    ASSERT_TRUE(indexes) << kind;
    // A polygon of n points and h holes clips into n + 2h - 2 triangles, here 8 + 2 - 2 = 8.
    ASSERT_EQ(triangles, 8u) << kind;
    const std::vector<float> points = rings.set.ConcatenatedPoints();
    double area = 0.0;
    for (uint32_t t = 0; t < triangles; ++t) {
      for (int k = 0; k < 3; ++k) {
        // Eight points with a base of 40 allow the indexes 40 to 47, the hole's points following
        // the outer ring's.
        EXPECT_GE(indexes[t * 3 + k], 40);
        EXPECT_LE(indexes[t * 3 + k], 47);
      }
      area += RingMeshTriangleArea(points, &indexes[t * 3], 40);
    }
    // The outer square less the hole is 7500. Areas are summed without sign, so a triangle over
    // the hole or on top of another one raises the sum.
    EXPECT_NEAR(area, 100.0 * 100.0 - 50.0 * 50.0, 1e-3);
    results.emplace_back(indexes.get(), indexes.get() + triangles * 3);
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(IndoorRingTriangulationTest, RefusesSetsItCannotReadOrIndex) {
  RingMeshRings rings({RingMeshSquare(0, 0, 100, true, 3), RingMeshSquare(25, 25, 50, false, 3)},
                      maco::kIndoorPointKind3D);
  // Starts at a value no refusal should leave, so the check for 0 below proves that the count was
  // written.
  uint32_t triangles = 7;
  // A total that claims more points than the rings hold.
  IndoorRingSet lying = rings.set;
  // The two rings hold eight points together. Trusting the 12 would read past their arrays, so
  // both triangulations and the joining of the points must refuse the set.
  lying.total_points = 12;
  EXPECT_FALSE(maco::TriangulateIndoorRings(lying, 0, &triangles));
  EXPECT_EQ(triangles, 0u);
  EXPECT_FALSE(maco::TriangulateIndoorFan(lying, 0, &triangles));
  EXPECT_TRUE(lying.ConcatenatedPoints().empty());
  // A ring without its array.
  const float* missing[] = {rings.pointers[0], nullptr};
  IndoorRingSet holed = rings.set;
  holed.points = missing;
  EXPECT_FALSE(maco::TriangulateIndoorRings(holed, 0, &triangles));
  // Indexes that would wrap past 16 bits after the base.
  EXPECT_FALSE(maco::TriangulateIndoorRings(rings.set, 65530, &triangles));
  // The highest of the eight points has index 7: 65528 + 7 = 65535 fits, while the base above
  // gives 65537.
  EXPECT_TRUE(maco::TriangulateIndoorRings(rings.set, 65528, &triangles));
  // Collinear points give no triangle.
  RingMeshRings line({{0, 0, 0, 1, 0, 0, 2, 0, 0}}, maco::kIndoorPointKind3D);
  EXPECT_FALSE(maco::TriangulateIndoorRings(line.set, 0, &triangles));
}

// --- walls -----------------------------------------------------------------------------

struct WallCase {
  const char* name;
  // Smoothing normal of each of the four corners of the square; (0, 0)
  // hard. Empty: no normals.
  std::vector<float> normals;
  std::vector<uint32_t> hidden;
  // Follows from the corners: a smooth corner shares one pair of vertices between its two edges, a
  // hard one needs two pairs, and in these cases a hidden edge adds one pair more. Three smooth
  // corners and a hard one give 3 x 2 + 4 = 10; with a hidden edge as well, 12.
  uint32_t wall_vertices;
};

// For every quad, the bottom vertices a and c stand at the two ends of its
// edge, and b and d above them: the index rule joins the pairs the vertex
// rule made for that edge.
TEST(IndoorBuildingMeshTest, EveryWallQuadJoinsTheEndsOfItsEdge) {
  // Half the square root of two, so the diagonal corner normals below have unit length.
  const float s = 0.70710678f;
  const std::vector<WallCase> cases = {
      {"no normals", {}, {}, 16},
      {"all hard", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 16},
      {"all smooth", {-s, -s, 0, s, -s, 0, s, s, 0, -s, s, 0}, {}, 8},
      {"smooth, first corner hard", {0, 0, 0, s, -s, 0, s, s, 0, -s, s, 0}, {}, 10},
      {"smooth, hidden edge at a smooth point", {-s, -s, 0, s, -s, 0, s, s, 0, -s, s, 0}, {2}, 10},
      {"mixed with a hidden edge", {-s, -s, 0, 0, 0, 0, s, s, 0, -s, s, 0}, {3}, 12},
  };
  const std::vector<float> square = RingMeshSquare(0, 0, 64, true, 3, 1.5f);
  // A base other than 0 shows whether it was added to all the indexes checked below.
  const uint32_t base = 100;
  for (const WallCase& c : cases) {
    SCOPED_TRACE(c.name);
    IndoorBuildingMesh mesh(4, 1);
    IndoorHiddenEdges hidden(4);
    for (uint32_t h : c.hidden) hidden.Hide(h);
    // Null, not an empty array, is how the mesh is told that there are no normals.
    const float* normals = c.normals.empty() ? nullptr : c.normals.data();
    ASSERT_TRUE(mesh.BuildWalls(4, square.data(), hidden, normals, 9.0f));
    // Needs the same normals and hidden edges as the vertex step: they decide how many pairs a
    // corner has, and with other values the indexes would pick the wrong pairs.
    ASSERT_TRUE(mesh.BuildWallIndexes(base, 4, normals, hidden));
    EXPECT_EQ(mesh.SecondRegionCount(), c.wall_vertices);
    EXPECT_EQ(mesh.VertexCount(), 4 + c.wall_vertices);
    // Six indexes for each of the four edges, in the cases with a hidden edge too: hiding an edge
    // does not remove its wall.
    ASSERT_EQ(mesh.SecondIndexCount(), 24u);
    for (uint32_t edge = 0; edge < 4; ++edge) {
      const uint16_t* q = mesh.SecondIndexes() + edge * 6;
      // A quad is stored as a, b, c, c, b, d, so the two triangles share the side from b to c. The
      // four distinct corners are therefore at positions 0, 1, 2 and 5.
      EXPECT_EQ(q[2], q[3]);
      EXPECT_EQ(q[1], q[4]);
      const float* from = &square[edge * 3];
      // The remainder closes the ring: the last edge runs from point 3 back to point 0.
      const float* to = &square[((edge + 1) % 4) * 3];
      for (uint16_t index : {q[0], q[1], q[2], q[5]}) {
        // These checks stop the test before an index out of range is used to read a wall vertex.
        ASSERT_GE(index, base);
        ASSERT_LT(index, base + c.wall_vertices);
      }
      const float* a = RingMeshWall(mesh, q[0] - base);
      const float* b = RingMeshWall(mesh, q[1] - base);
      const float* cc = RingMeshWall(mesh, q[2] - base);
      const float* d = RingMeshWall(mesh, q[5] - base);
      EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{from[0], from[1], 1.5f})) << "edge " << edge;
      EXPECT_EQ(std::vector<float>(b, b + 3), (std::vector<float>{from[0], from[1], 9.0f})) << "edge " << edge;
      EXPECT_EQ(std::vector<float>(cc, cc + 3), (std::vector<float>{to[0], to[1], 1.5f})) << "edge " << edge;
      EXPECT_EQ(std::vector<float>(d, d + 3), (std::vector<float>{to[0], to[1], 9.0f})) << "edge " << edge;
    }
  }
}

TEST(IndoorBuildingMeshTest, SquareWithoutNormalsHasFourVerticesPerEdgeAndRunningTextureValues) {
  const std::vector<float> square = RingMeshSquare(0, 0, 64, true, 3, 2.0f);
  IndoorBuildingMesh mesh(4, 77);
  IndoorHiddenEdges hidden(4);
  ASSERT_TRUE(mesh.BuildWalls(4, square.data(), hidden, nullptr, 30.0f));
  ASSERT_TRUE(mesh.BuildWallIndexes(0, 4, nullptr, hidden));
  ASSERT_EQ(mesh.SecondRegionCount(), 16u);
  // One roof vertex per ring point, present although the test makes no separate roof call.
  EXPECT_EQ(mesh.FirstRegionCount(), 4u);
  // Seven floats make 28 bytes for a wall vertex, three make 12 for a roof vertex.
  EXPECT_EQ(mesh.SecondRegionStride(), 28);
  EXPECT_EQ(mesh.FirstRegionStride(), 12);
  for (uint32_t edge = 0; edge < 4; ++edge) {
    for (uint32_t v = 0; v < 4; ++v) {
      const float* w = RingMeshWall(mesh, edge * 4 + v);
      // An edge is 64 long and the value grows by 1 for every 64 units. The first pair of an edge
      // has v / 2 = 0 and the second 1, so edge 1 carries 1, 1, 2, 2.
      EXPECT_EQ(w[3], static_cast<float>(edge + v / 2)) << edge << "/" << v;
      EXPECT_EQ(w[4], 30.0f);
    }
    const uint16_t* q = mesh.SecondIndexes() + edge * 6;
    const uint16_t e = static_cast<uint16_t>(edge * 4);
    EXPECT_EQ(std::vector<uint16_t>(q, q + 6),
              (std::vector<uint16_t>{e, uint16_t(e + 1), uint16_t(e + 2), uint16_t(e + 2), uint16_t(e + 1),
                                     uint16_t(e + 3)}));
  }
  // Face normal (-dy, dx) normalised: (0, 1) along the first edge, (-1, 0)
  // along the second.
  EXPECT_FLOAT_EQ(RingMeshWall(mesh, 0)[5], 0.0f);
  EXPECT_FLOAT_EQ(RingMeshWall(mesh, 0)[6], 1.0f);
  EXPECT_FLOAT_EQ(RingMeshWall(mesh, 4)[5], -1.0f);
  // Roof at the height, box from the points to the raised points.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mesh.FirstRegionVertices()[i * 3 + 2], 30.0f);
  EXPECT_EQ(mesh.Box().min[2], 2.0f);
  EXPECT_EQ(mesh.Box().max[2], 30.0f);
  EXPECT_EQ(mesh.Box().max[0], 64.0f);
  EXPECT_EQ(mesh.Height(), 30.0f);
}

TEST(IndoorBuildingMeshTest, SmoothRingSharesPairsAndClosesOntoTheFirst) {
  const float s = 0.70710678f;
  const std::vector<float> normals = {-s, -s, 0, s, -s, 0, s, s, 0, -s, s, 0};
  const std::vector<float> square = RingMeshSquare(0, 0, 64, true, 3);
  IndoorBuildingMesh mesh(4, 1);
  IndoorHiddenEdges hidden(4);
  ASSERT_TRUE(mesh.BuildWalls(4, square.data(), hidden, normals.data(), 5.0f));
  ASSERT_TRUE(mesh.BuildWallIndexes(10, 4, normals.data(), hidden));
  ASSERT_EQ(mesh.SecondRegionCount(), 8u);
  // The last of the four quads starts at index 3 x 6 = 18. It joins the fourth pair, 16 and 17, to
  // the first pair, 10 and 11, where a ring with hard corners would have a pair of its own.
  const uint16_t* last = mesh.SecondIndexes() + 18;
  EXPECT_EQ(std::vector<uint16_t>(last, last + 6), (std::vector<uint16_t>{16, 17, 10, 10, 17, 11}));
  // Smooth points carry their smoothing normal.
  EXPECT_FLOAT_EQ(RingMeshWall(mesh, 2)[5], s);
  EXPECT_FLOAT_EQ(RingMeshWall(mesh, 2)[6], -s);
}

TEST(IndoorBuildingMeshTest, TextureValueRoundsTheRunningLength) {
  // Two points: the first edge has length L, after T = 0.
  const std::vector<std::pair<float, float>> cases = {{31.0f, 0.0f}, {32.0f, 1.0f}, {95.0f, 1.0f}, {96.0f, 2.0f}};
  for (const auto& c : cases) {
    const std::vector<float> points = {0, 0, 0, c.first, 0, 0};
    IndoorBuildingMesh mesh(2, 1);
    IndoorHiddenEdges hidden(2);
    ASSERT_TRUE(mesh.BuildWalls(2, points.data(), hidden, nullptr, 1.0f));
    // Vertex 2 begins the pair at the far end of the first edge. Its value is the length over 64,
    // rounded with halves going up: 31 / 64 = 0.48 gives 0, 32 / 64 = 0.5 gives 1, 95 / 64 = 1.48
    // gives 1 and 96 / 64 = 1.5 gives 2.
    EXPECT_EQ(RingMeshWall(mesh, 2)[3], c.second) << "length " << c.first;
  }
}

TEST(IndoorBuildingMeshTest, WallsRefuseValuesNotFiniteAndLengthsTheCounterCannotHold) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<float> points;
    float h;
    bool ok;
  };
  // The limit 2^31 x 64 is about 1.374e11. One edge of 1.4e11 is past it alone; the square's four
  // edges of 4e10 pass it only in sum, at 1.6e11. The accepted case has two edges, there and back,
  // so 1.2e11 / 64 = 1.875e9 stays below 2^31.
  const Case cases[] = {
      {"a NaN x", {0, 0, 0, nan, 0, 0}, 1.0f, false},
      {"an infinite y", {0, 0, 0, 10, -inf, 0}, 1.0f, false},
      {"a NaN z", {0, 0, nan, 10, 0, 0}, 1.0f, false},
      {"a NaN height", {0, 0, 0, 10, 0, 0}, nan, false},
      {"an infinite height", {0, 0, 0, 10, 0, 0}, inf, false},
      {"finite points whose distance is infinite", {-3e38f, 0, 0, 3e38f, 0, 0}, 1.0f, false},
      {"one edge of 2^31 x 64", {0, 0, 0, 1.4e11f, 0, 0}, 1.0f, false},
      {"edges that add up past 2^31 x 64", RingMeshSquare(0, 0, 4e10f, true, 3), 1.0f, false},
      {"edges that add up to 1.875e9 x 64", {0, 0, 0, 6e10f, 0, 0}, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t n = static_cast<uint32_t>(c.points.size() / 3);
    IndoorBuildingMesh mesh(n, 1);
    IndoorHiddenEdges hidden(n);
    const bool built = mesh.BuildWalls(n, c.points.data(), hidden, nullptr, c.h);
    EXPECT_EQ(c.ok, built);
    if (!c.ok) {
      // A refused build must leave no vertices behind, neither roof nor wall.
      EXPECT_EQ(0u, mesh.VertexCount());
      EXPECT_EQ(0u, mesh.SecondRegionCount());
    } else if (built) {
      // The pair at the end of the second edge carries the counter.
      EXPECT_FLOAT_EQ(1.875e9f, RingMeshWall(mesh, 3 * 2)[3]);
    }
  }
}

TEST(IndoorBuildingMeshTest, HiddenEdgesDropTheirLinesAndIgnoreIndexesPastTheRing) {
  const std::vector<float> square = RingMeshSquare(0, 0, 64, true, 3);
  IndoorBuildingMesh mesh(4, 1);
  IndoorHiddenEdges hidden(4);
  EXPECT_TRUE(hidden.Hide(1));
  // The ring's edges are 0 to 3, so 4 is the first index outside. 70000 also lies beyond 16 bits
  // and must not be cut down to a smaller number.
  EXPECT_FALSE(hidden.Hide(4));
  EXPECT_FALSE(hidden.Hide(70000));
  EXPECT_FALSE(hidden.IsHidden(4));
  ASSERT_TRUE(mesh.BuildLines(20, square.data(), hidden));
  ASSERT_EQ(mesh.LineIndexCount(), 6u);
  // The lines of edges 0, 2 and 3 remain; the missing pair is 21, 22. The last edge closes back to
  // 20.
  EXPECT_EQ(std::vector<uint16_t>(mesh.LineIndexes(), mesh.LineIndexes() + 6),
            (std::vector<uint16_t>{20, 21, 22, 23, 23, 20}));
}

TEST(IndoorBuildingMeshTest, BuildStepsRefuseWhatTheyCannotHoldOrIndex) {
  const std::vector<float> square = RingMeshSquare(0, 0, 64, true, 3);
  IndoorHiddenEdges hidden(4);
  {
    IndoorBuildingMesh mesh(4, 1);
    // A point count other than the mesh's, a hidden-edge set of another ring.
    EXPECT_FALSE(mesh.BuildWalls(5, square.data(), hidden, nullptr, 1.0f));
    EXPECT_FALSE(mesh.BuildWalls(4, square.data(), IndoorHiddenEdges(3), nullptr, 1.0f));
    EXPECT_FALSE(mesh.BuildWallIndexes(0, 5, nullptr, hidden));
    // The refused calls so far must not have added wall vertices.
    EXPECT_EQ(mesh.SecondRegionCount(), 0u);
    // Bases that carry indexes past 16 bits.
    EXPECT_FALSE(mesh.BuildLines(65533, square.data(), hidden));
    // The highest point index is 3, so 65532 + 3 = 65535 is the last base that fits.
    EXPECT_TRUE(mesh.BuildLines(65532, square.data(), hidden));
    // Without normals there are 16 wall vertices, so the largest offset is 15: 65521 + 15 = 65536
    // is refused and 65520 + 15 = 65535 accepted.
    EXPECT_FALSE(mesh.BuildWallIndexes(65535 - 14, 4, nullptr, hidden));
    EXPECT_TRUE(mesh.BuildWallIndexes(65535 - 15, 4, nullptr, hidden));
    // The index array holds one set of quads.
    EXPECT_FALSE(mesh.BuildWallIndexes(0, 4, nullptr, hidden));
    EXPECT_EQ(mesh.SecondIndexCount(), 24u);
  }
  IndoorBuildingMesh empty(0, 1);
  IndoorHiddenEdges none(0);
  // A ring without points is refused by both build steps, even with a valid point array.
  EXPECT_FALSE(empty.BuildLines(0, square.data(), none));
  EXPECT_FALSE(empty.BuildWalls(0, square.data(), none, nullptr, 1.0f));
  EXPECT_EQ(empty.LineIndexCount(), 0u);
}

TEST(IndoorBuildingMeshTest, CloneIsIndependentWithIndexesFromZero) {
  const std::vector<float> square = RingMeshSquare(0, 0, 64, true, 3);
  const uint16_t fill[] = {50, 51, 52, 50, 52, 53};
  IndoorHiddenEdges hidden(4);
  auto mesh = std::make_unique<IndoorBuildingMesh>(4, 9);
  // The walls below are indexed from 200 and the fill and line indexes from 50, so the copy has to
  // take off a different base for each.
  mesh->SetBases(200, 50);
  mesh->SetGroupValue(4);
  mesh->SetFillIndexes(2, fill);
  ASSERT_TRUE(mesh->BuildLines(50, square.data(), hidden));
  ASSERT_TRUE(mesh->BuildWalls(4, square.data(), hidden, nullptr, 3.0f));
  ASSERT_TRUE(mesh->BuildWallIndexes(200, 4, nullptr, hidden));
  mesh->SetExtraPoints(square.data(), 4);
  mesh->SetTrailing(6, 1, 2.5f);

  std::unique_ptr<IndoorBuildingMesh> copy = mesh->Clone();
  // The expected values are copied out first, because the source mesh is deleted before the
  // comparison.
  const std::vector<uint16_t> wall_indexes(mesh->SecondIndexes(), mesh->SecondIndexes() + 24);
  const std::vector<float> walls(mesh->SecondRegionVertices(), mesh->SecondRegionVertices() + 16 * 7);
  // Deleting the source here means that a copy sharing its arrays would read freed memory in the
  // checks below.
  mesh.reset();

  EXPECT_EQ(copy->Id(), 9u);
  // The group value 4 is not carried over; the id, the height and the trailing value are.
  EXPECT_EQ(copy->GroupValue(), -1);
  EXPECT_EQ(copy->FirstRegionBase(), 0u);
  EXPECT_EQ(std::vector<uint16_t>(copy->FillIndexes(), copy->FillIndexes() + 6),
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(std::vector<uint16_t>(copy->LineIndexes(), copy->LineIndexes() + 8),
            (std::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 0}));
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(copy->SecondIndexes()[i], wall_indexes[i] - 200);
  EXPECT_EQ(std::vector<float>(copy->SecondRegionVertices(), copy->SecondRegionVertices() + 16 * 7), walls);
  ASSERT_NE(copy->GetExtraPoints(), nullptr);
  // The fourth float is the x of the second corner, which tells real contents from zeros.
  EXPECT_EQ(copy->GetExtraPoints()[3], 64.0f);
  EXPECT_EQ(copy->TrailingValue(), 6);
  EXPECT_EQ(copy->Height(), 3.0f);
}

// An outline with a hole: the walls and lines walk the rings' points one
// after another, read from one array of all the mesh's points, never past a
// ring's own array.
TEST(IndoorBuildingMeshTest, RingWithHoleBuildsFromItsOwnPointsOnly) {
  for (uint16_t kind : {maco::kIndoorPointKind3D, uint16_t{2}}) {
    const uint32_t per = kind == maco::kIndoorPointKind3D ? 3 : 2;
    RingMeshRings rings({RingMeshSquare(0, 0, 100, true, per), RingMeshSquare(25, 25, 50, false, per)}, kind);
    const std::vector<float> points = rings.set.ConcatenatedPoints();
    // Eight points of three floats each, for the flat form as well.
    ASSERT_EQ(points.size(), 24u);
    uint32_t triangles = 0;
    auto roof = maco::TriangulateIndoorRings(rings.set, 0, &triangles);
    ASSERT_TRUE(roof);
    IndoorBuildingMesh mesh(rings.set.total_points, 3);
    IndoorHiddenEdges hidden(rings.set.total_points);
    mesh.SetFillIndexes(triangles, roof.get());
    ASSERT_TRUE(mesh.BuildLines(0, points.data(), hidden));
    ASSERT_TRUE(mesh.BuildWalls(rings.set.total_points, points.data(), hidden, nullptr, 12.0f));
    ASSERT_TRUE(mesh.BuildWallIndexes(0, rings.set.total_points, nullptr, hidden));
    std::set<std::pair<float, float>> own;
    // Positions are compared exactly, which works because wall vertices carry the x and y of ring
    // points unchanged.
    for (size_t i = 0; i < points.size(); i += 3) own.insert({points[i], points[i + 1]});
    for (uint32_t v = 0; v < mesh.SecondRegionCount(); ++v) {
      const float* w = RingMeshWall(mesh, v);
      EXPECT_TRUE(own.count({w[0], w[1]})) << "wall vertex " << v << " at " << w[0] << "," << w[1];
    }
    // Eight points without normals give four wall vertices each, 32 in all; the roof's eight
    // triangles give 24 fill indexes.
    EXPECT_EQ(mesh.SecondRegionCount(), 32u);
    EXPECT_EQ(mesh.FillIndexCount(), 24u);
  }
}

}  // namespace
