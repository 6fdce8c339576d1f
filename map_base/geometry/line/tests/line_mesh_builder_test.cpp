// The base and extruded line mesh builders: point input rules, vertex and
// index counts of joins and caps, widths, fans, round joins and caps, and
// segment quads.
#include "map_base/geometry/line/line_mesh_builder.h"

#include <math.h>

#include <functional>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/geometry/line/tests/line_mesh_test_support.h"
#include "map_base/mesh/mesh_builder_base.h"

namespace maco {
namespace {

using line_test::ReadIndexes;
using line_test::ReadVertices;
using line_test::Vertex;
using vitrel::Vector2f;
using vitrel::Vector3f;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// A point `length` along the heading `degrees` from p.
Vector3f Step(const Vector3f& p, double degrees, float length) {
  return Vector3f(p.x + static_cast<float>(cos(degrees * kDegree)) * length,
                  p.y + static_cast<float>(sin(degrees * kDegree)) * length, p.z);
}

// A three-point line from the origin along +x that turns by `degrees`.
std::vector<Vector3f> Turn(double degrees, float length = 10.0f) {
  const Vector3f a(0, 0, 0), b(length, 0, 0);
  return {a, b, Step(b, degrees, length)};
}

// Adds the points as one line without splitting it.
void AddLine(MeshBuilderBase& builder, const std::vector<Vector3f>& points, int32_t flag = 0) {
  builder.split_sharp_turns = 0;
  builder.BeginLine(flag, points[0].x, points[0].y, points[0].z);
  for (size_t i = 1; i < points.size(); ++i) builder.AddPoint(points[i].x, points[i].y, points[i].z);
}

float Length(const Vector3f& v) { return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(MeshBuilderBaseTest, PointInputRejectsIgnoresAndSplits) {
  MeshBuilderBase builder;
  EXPECT_EQ(builder.AddPoint(1, 1, 0), kAddPointRejected);  // no line begun
  builder.BeginLine(0, 0, 0, 0);
  // Within 1e-6 in x and y is a duplicate, whatever z.
  EXPECT_EQ(builder.AddPoint(5e-7f, -5e-7f, 3), kAddPointDuplicate);
  EXPECT_EQ(builder.AddPoint(NAN, 1, 0), kAddPointRejected);
  EXPECT_EQ(builder.AddPoint(1, INFINITY, 0), kAddPointRejected);
  EXPECT_EQ(builder.AddPoint(1e-39f, 1, 0), kAddPointRejected);  // subnormal
  EXPECT_EQ(builder.AddPoint(10, 0, 0), kAddPointAppended);
  EXPECT_EQ(builder.points.count, 2);
  // A right angle (cosine 0 <= 0.1) starts a new line at the corner.
  EXPECT_EQ(builder.AddPoint(10, 10, 0), kAddPointNewLine);
  ASSERT_EQ(builder.LineCount(), 2);
  EXPECT_EQ(builder.line_starts, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(builder.line_counts, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(builder.line_flags, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(builder.points.points[2].x, 10.0f);
  EXPECT_EQ(builder.points.points[2].y, 0.0f);
  EXPECT_EQ(builder.points.points[3].y, 10.0f);

  struct Case {
    double turn;
    int32_t strict;
    int32_t loose;
  } cases[] = {{45, kAddPointAppended, kAddPointAppended},
               {90, kAddPointNewLine, kAddPointAppended},
               {150, kAddPointNewLine, kAddPointAppended},
               {170, kAddPointNewLine, kAddPointNewLine}};
  for (const Case& c : cases) {
    const std::vector<Vector3f> p = Turn(c.turn);
    MeshBuilderBase strict, loose;
    strict.BeginLine(0, p[0].x, p[0].y, 0);
    loose.BeginLine(0, p[0].x, p[0].y, 0);
    strict.AddPoint(p[1].x, p[1].y, 0);
    loose.AddPointLoose(p[1].x, p[1].y, 0);
    EXPECT_EQ(strict.AddPoint(p[2].x, p[2].y, 0), c.strict) << c.turn;
    EXPECT_EQ(loose.AddPointLoose(p[2].x, p[2].y, 0), c.loose) << c.turn;
  }
  // The loose tolerance keeps a point 1e-7 away.
  MeshBuilderBase loose;
  loose.BeginLine2D(0, 0, 0);
  EXPECT_EQ(loose.AddPointLoose(1e-7f, 0, 0), kAddPointAppended);

  builder.Reset();
  EXPECT_EQ(builder.LineCount(), 0);
  EXPECT_EQ(builder.points.count, 0);
  EXPECT_FALSE(builder.BuildJoined());
}

TEST(MeshBuilderBaseTest, MitredLineVerticesAndCaps) {
  MeshBuilderBase builder;
  builder.half_width = 2;
  AddLine(builder, {{0, 0, 0}, {10, 0, 0}});
  ASSERT_TRUE(builder.BuildJoined());
  EXPECT_EQ(builder.mesh.vertex_count, 4);
  EXPECT_EQ(builder.mesh.index_count, 6);

  // A right angle: five join vertices, the mitre point halfWidth x sqrt(2)
  // from the corner on the inner side, and the end quad.
  builder.Reset();
  AddLine(builder, Turn(90));
  ASSERT_TRUE(builder.BuildJoined());
  EXPECT_EQ(builder.mesh.vertex_count, 9);
  EXPECT_EQ(builder.mesh.index_count, 15);
  const std::vector<Vertex> v = ReadVertices(builder.mesh, 20);
  EXPECT_NEAR(v[3].position.x, 8.0f, 1e-5f);
  EXPECT_NEAR(v[3].position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(Length(v[3].position - Vector3f(10, 0, 0)), 2.0f * sqrtf(2.0f), 1e-5f);

  // Caps: halfWidth long, or 0.444444 of it when the cap texture spans half
  // the texture or more; the start cap needs the line's flag.
  struct Case {
    float cap_u1;
    int32_t flag;
    int32_t vertices;
    int32_t far_index;  // the far corner of the first cap built
    float far_x;
  } cases[] = {{0.25f, 1, 12, 2, -2.0f}, {0.5f, 1, 12, 2, -2.0f * 0.444444f}, {0.25f, 0, 8, 6, 12.0f}};
  for (const Case& c : cases) {
    MeshBuilderBase capped;
    capped.half_width = 2;
    capped.cap_style = 1;
    capped.distance.cap_u1 = c.cap_u1;
    AddLine(capped, {{0, 0, 0}, {10, 0, 0}}, c.flag);
    ASSERT_TRUE(capped.BuildJoined());
    EXPECT_EQ(capped.mesh.vertex_count, c.vertices);
    const std::vector<Vertex> cv = ReadVertices(capped.mesh, 20);
    EXPECT_NEAR(cv[c.far_index].position.x, c.far_x, 1e-5f) << c.cap_u1 << " " << c.flag;
  }
}

TEST(MeshBuilderBaseTest, SteppedLineCutsWholeHalfRepeats) {
  struct Case {
    float length;
    std::vector<float> quad_ends;
  } cases[] = {{2.9f, {2.5f, 3.0f}}, {2.6f, {2.5f}}, {0.1f, {}}, {0.3f, {0.5f}}};
  for (const Case& c : cases) {
    MeshBuilderBase builder;
    builder.half_width = 1;
    builder.distance.repeat_length = 1;
    builder.distance.distance_mode = 1;
    AddLine(builder, {{0, 0, 0}, {c.length, 0, 0}});
    EXPECT_EQ(builder.BuildStepped(), !c.quad_ends.empty());
    ASSERT_EQ(builder.mesh.vertex_count, static_cast<int32_t>(4 * c.quad_ends.size())) << c.length;
    const std::vector<Vertex> v = ReadVertices(builder.mesh, 20);
    float from = 0;
    for (size_t q = 0; q < c.quad_ends.size(); ++q) {
      EXPECT_NEAR(v[4 * q].position.x, from, 1e-5f);
      EXPECT_NEAR(v[4 * q + 2].position.x, c.quad_ends[q], 1e-5f);
      // Each quad is textured from v = 0.
      EXPECT_NEAR(v[4 * q].uv.y, 0.0f, 1e-6f);
      EXPECT_NEAR(v[4 * q + 2].uv.y, c.quad_ends[q] - from, 1e-5f);
      from = c.quad_ends[q];
    }
  }
  // A repeat length of 0 builds nothing.
  MeshBuilderBase zero;
  zero.half_width = 1;
  AddLine(zero, {{0, 0, 0}, {3, 0, 0}});
  EXPECT_FALSE(zero.BuildStepped());
}

// Vertex and index counts of the flat mitred line of the extruded builder.
TEST(LineMeshBuilderTest, FlatMitreCounts) {
  struct Case {
    const char* name;
    std::vector<Vector3f> points;
    int32_t vertices;
    int32_t indexes;
  } cases[] = {
      {"straight", {{0, 0, 0}, {10, 0, 0}}, 4, 6},
      {"60 degrees", Turn(60), 6, 12},
      {"90 degrees", Turn(90), 6, 12},
      {"120 degrees", Turn(120), 7, 15},
      {"-120 degrees", Turn(-120), 7, 15},
      {"reversal", {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}}, 4, 6},
  };
  for (const Case& c : cases) {
    LineMeshBuilder builder;
    builder.half_width = 1;
    AddLine(builder, c.points);
    ASSERT_TRUE(builder.BuildJoined()) << c.name;
    EXPECT_EQ(builder.mesh.vertex_count, c.vertices) << c.name;
    EXPECT_EQ(builder.mesh.index_count, c.indexes) << c.name;
  }
  // A right angle's mitre pair lies halfWidth x sqrt(2) out.
  LineMeshBuilder builder;
  builder.half_width = 1;
  AddLine(builder, Turn(90));
  ASSERT_TRUE(builder.BuildJoined());
  const std::vector<Vertex> v = ReadVertices(builder.mesh, 24);
  EXPECT_NEAR(Length(v[2].extrusion), sqrtf(2.0f), 1e-5f);
  EXPECT_NEAR(Length(v[3].extrusion), sqrtf(2.0f), 1e-5f);
}

TEST(LineMeshBuilderTest, CapsFollowAlwaysCapStart) {
  struct Case {
    uint8_t always;
    int32_t flag;
    int32_t vertices;
    float start_forward;  // x of the start cap's far extrusion, 0 for none
    float end_forward;
  } cases[] = {{1, 0, 12, -1.0f, 1.0f}, {0, 0, 8, 0.0f, 2.0f * 0.44444445f}, {0, 1, 12, -2.0f * 0.44444445f, 0.0f}};
  for (const Case& c : cases) {
    LineMeshBuilder builder;
    builder.always_cap_start = c.always;
    builder.half_width = 2;
    builder.cap_style = 1;
    AddLine(builder, {{0, 0, 0}, {10, 0, 0}}, c.flag);
    ASSERT_TRUE(builder.BuildJoined());
    ASSERT_EQ(builder.mesh.vertex_count, c.vertices);
    const std::vector<Vertex> v = ReadVertices(builder.mesh, 24);
    if (c.start_forward != 0) {
      EXPECT_NEAR(v[2].extrusion.x, c.start_forward, 1e-6f);
    } else {
      EXPECT_NEAR(v[builder.mesh.vertex_count - 2].extrusion.x, c.end_forward, 1e-6f);
    }
  }
}

TEST(LineMeshBuilderTest, AsymmetricWidthsOf3dLines) {
  LineMeshBuilder builder;
  builder.vertex_layout_id = kVertexLayout3dExtrusionUv;
  builder.half_width_left = 1;
  builder.half_width_right = 3;
  AddLine(builder, {{0, 0, 0}, {10, 0, 0}});
  ASSERT_TRUE(builder.BuildJoined());
  ASSERT_EQ(builder.mesh.vertex_count, 4);
  const std::vector<Vertex> v = ReadVertices(builder.mesh, 32);
  // +n = (0, -1) is the left side.
  for (int i : {0, 2}) {
    EXPECT_NEAR(v[i].extrusion.y, -1.0f, 1e-6f);
    EXPECT_NEAR(v[i].extrusion.x, 0.0f, 1e-6f);
  }
  for (int i : {1, 3}) EXPECT_NEAR(v[i].extrusion.y, 3.0f, 1e-6f);

  // With fixedZ every extrusion of the 3D joins and caps has that z.
  LineMeshBuilder lifted;
  lifted.vertex_layout_id = kVertexLayout3dExtrusionUv;
  lifted.half_width_left = lifted.half_width_right = lifted.half_width = 1;
  lifted.cap_style = 1;
  lifted.fixed_z = 0.5f;
  AddLine(lifted, Turn(60));
  ASSERT_TRUE(lifted.BuildJoined());
  EXPECT_EQ(lifted.mesh.vertex_count, 4 + 5 + 4 + 4);
  for (const Vertex& x : ReadVertices(lifted.mesh, 32)) EXPECT_EQ(x.extrusion.z, 0.5f);
}

TEST(LineMeshBuilderTest, QueriesAndTextureNarrowing) {
  LineMeshBuilder builder;
  EXPECT_NEAR(builder.MiterTangent({1, 0, 0}, {1, 0, 0}, 10), 0.0f, 1e-6f);
  EXPECT_NEAR(builder.MiterTangent({1, 0, 0}, {0, 1, 0}, 10), 1.0f, 1e-6f);
  EXPECT_EQ(builder.MiterTangent({1, 0, 0}, {-1, 0, 0}, 10), 10.0f);

  builder.half_width = 1;
  AddLine(builder, {{0, 0, 0}, {10, 0, 0}, {10.5f, 0.01f, 0}, {20, 0.5f, 0}});
  // A point 5e-7 away passes the loose duplicate test only.
  ASSERT_EQ(builder.AddPointLoose(20, 0.5f + 5e-7f, 0), kAddPointAppended);
  // Never the first point of the array or the line's last.
  EXPECT_FALSE(builder.ShouldSkipPoint(builder.points, 5, 0, 0));
  EXPECT_FALSE(builder.ShouldSkipPoint(builder.points, 5, 3, 4));
  EXPECT_FALSE(builder.ShouldSkipPoint(builder.points, 5, 0, 1));
  // Closer than halfWidth and turning by under 5 degrees.
  EXPECT_TRUE(builder.ShouldSkipPoint(builder.points, 5, 1, 2));
  // A zero-length next segment.
  EXPECT_TRUE(builder.ShouldSkipPoint(builder.points, 5, 2, 3));

  LineEndDirection start, end;
  builder.StartDirection(0, &start);
  EXPECT_EQ(start.found, 1);
  EXPECT_EQ(start.direction.x, 1.0f);
  builder.EndDirection(-1, &end);
  EXPECT_EQ(end.found, 1);
  EXPECT_EQ(end.point.x, 20.0f);
  EXPECT_TRUE(builder.IsShortSegment({0, 0, 0}, {0.05f, 0, 0}));
  EXPECT_FALSE(builder.IsShortSegment({0, 0, 0}, {0.2f, 0, 0}));

  // Side 1 with narrowing lies 20 percent of the way from uLeft to uRight.
  builder.distance.u_left = 0;
  builder.distance.u_right = 1;
  Vector2f uv = builder.RoundTexCoord({0, 0, 0}, nullptr, 1, 1, 0);
  EXPECT_NEAR(uv.x, 0.2f, 1e-6f);
  builder.narrow_round_parts = 0;
  uv = builder.RoundTexCoord({0, 0, 0}, nullptr, 0, 1, 0);
  EXPECT_NEAR(uv.x, 1.0f, 1e-6f);
}

TEST(LineMeshBuilderTest, FansStepByEighthOfATurn) {
  Vector3f ext[10];
  LineMeshBuilder builder;
  builder.RoundFanArc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, {0, 0}, {1, 1}, ext, 1.0f);
  EXPECT_EQ(builder.mesh.vertex_count, 6);  // centre and 5 rims: 4 steps
  EXPECT_EQ(builder.mesh.index_count, 12);
  EXPECT_NEAR(ext[1].x, 0.9238795f, 1e-5f);
  EXPECT_NEAR(ext[1].y, 0.38268343f, 1e-5f);

  builder.Reset();
  builder.RoundFanArc({0, 0, 0}, {1, 0, 0},
                      {static_cast<float>(cos(10 * kDegree)), static_cast<float>(sin(10 * kDegree)), 0}, 0, {0, 0},
                      {1, 1}, ext, 1.0f);
  EXPECT_EQ(builder.mesh.vertex_count, 3);
  EXPECT_EQ(builder.mesh.index_count, 3);

  builder.Reset();
  builder.QuarterFan({0, 0, 0}, {1, 0, 0}, 1, {0, 0}, {1, 1}, ext, 2.0f);
  EXPECT_EQ(builder.mesh.vertex_count, 6);
  EXPECT_EQ(builder.mesh.index_count, 12);
  EXPECT_NEAR(ext[1].y, -2.0f * 0.38268343f, 1e-5f);  // clockwise
  EXPECT_NEAR(ext[4].y, -2.0f, 1e-5f);
}

TEST(LineMeshBuilderTest, RoundAndSquareCaps) {
  LineMeshBuilder builder;
  builder.half_width_left = builder.half_width_right = 1;
  // Square: four vertices reaching (1 + 1) x 0.5 forward of the point.
  builder.RoundCap3D({5, 5, 0}, {0, 1, 0}, 0, 0, 0);
  ASSERT_EQ(builder.mesh.vertex_count, 4);
  float reach = 0;
  for (const Vertex& v : ReadVertices(builder.mesh, 32)) reach = fmaxf(reach, 5.0f - v.At().x);
  EXPECT_NEAR(reach, 1.0f, 1e-6f);

  // Round, equal widths, no narrowing: nine rim points on the forward half
  // circle of radius halfWidthLeft.
  builder.Reset();
  builder.half_width_left = builder.half_width_right = 2;
  builder.narrow_round_parts = 0;
  builder.RoundCap3D({5, 5, 0}, {0, 1, 0}, 0, 0, 1);
  ASSERT_EQ(builder.mesh.vertex_count, 10);
  EXPECT_EQ(builder.mesh.index_count, 24);
  const std::vector<Vertex> v = ReadVertices(builder.mesh, 32);
  for (int i = 1; i < 10; ++i) {
    EXPECT_NEAR(Length(v[i].At() - Vector3f(5, 5, 0)), 2.0f, 1e-5f) << i;
    EXPECT_LE(v[i].At().x, 5.0f + 1e-5f) << i;  // forward is (-1, 0)
  }
  // Asymmetric widths keep both rims exact.
  builder.Reset();
  builder.half_width_left = 1;
  builder.half_width_right = 3;
  builder.RoundCap3D({0, 0, 0}, {0, 1, 0}, 0, 0, 1);
  const std::vector<Vertex> a = ReadVertices(builder.mesh, 32);
  EXPECT_NEAR(a[1].At().y, 3.0f, 1e-5f);
  EXPECT_NEAR(a[9].At().y, -1.0f, 1e-5f);
}

// Round joins: 10, 14 and 22 vertices for turns of 40, 80 and 120 degrees
// (the previous pair and 4, 6 or 10 pairs at the join).
TEST(LineMeshBuilderTest, RoundJoinArcVertices) {
  struct Case {
    double turn;
    int32_t join_vertices;
  } cases[] = {{40, 10}, {80, 14}, {120, 22}, {-120, 22}, {3, 4}};
  for (const Case& c : cases) {
    for (uint8_t distance_mode : {0, 1}) {
      LineMeshBuilder builder;
      builder.vertex_layout_id = kVertexLayout3dExtrusionUv;
      builder.round_joins = 1;
      builder.half_width_left = builder.half_width_right = 1;
      builder.join_width = 1;
      builder.distance.distance_mode = distance_mode;
      builder.distance.repeat_length = 4;
      AddLine(builder, Turn(c.turn));
      ASSERT_TRUE(builder.BuildJoined());
      // The join and the closing quad.
      EXPECT_EQ(builder.mesh.vertex_count, c.join_vertices + 4) << c.turn;
      const std::vector<Vertex> v = ReadVertices(builder.mesh, 32);
      // The join's last pair spans the (narrowed) width across the outgoing
      // segment.
      const float width = distance_mode != 0 ? 2.0f : 1.2f;
      const Vector3f out_dir = Step({0, 0, 0}, c.turn, 1.0f);
      const Vector3f normal(out_dir.y, -out_dir.x, 0);
      const Vertex& r = v[c.join_vertices - 2];
      const Vertex& l = v[c.join_vertices - 1];
      const Vector3f across = l.At() - r.At();
      EXPECT_NEAR(across.x * normal.x + across.y * normal.y, width, 1e-4f) << c.turn;
    }
  }
  // An exact reversal: a half-turn fan, every coordinate finite.
  for (int32_t round : {0, 1}) {
    LineMeshBuilder reversal;
    reversal.half_width_left = reversal.half_width_right = 1;
    reversal.join_width = 1;
    AddLine(reversal, {{0, 0, 0}, {10, 0, 0}, {4, 0, 0}});
    reversal.BuildRoundJoinLine(0, 3, false, 0, round);
    EXPECT_EQ(reversal.mesh.vertex_count, 22 + 4);
    for (const Vertex& v : ReadVertices(reversal.mesh, 32)) {
      EXPECT_TRUE(std::isfinite(v.At().x) && std::isfinite(v.At().y)) << round;
    }
  }
  // With caps: round caps of ten vertices at both ends.
  LineMeshBuilder capped;
  capped.vertex_layout_id = kVertexLayout3dExtrusionUv;
  capped.round_joins = 1;
  capped.cap_style = 1;
  capped.half_width_left = capped.half_width_right = 1;
  AddLine(capped, Turn(80));
  ASSERT_TRUE(capped.BuildJoined());
  EXPECT_EQ(capped.mesh.vertex_count, 10 + 14 + 4 + 10);
}

TEST(LineMeshBuilderTest, SegmentQuadsJoinOnlyRealTurns) {
  struct Case {
    const char* name;
    std::vector<Vector3f> points;
    int32_t vertices;
  } cases[] = {
      {"straight", {{0, 0, 0}, {10, 0, 0}}, 4},
      {"5 degrees", Turn(5), 8},
      {"30 degrees", Turn(30), 12},
      {"short near-straight point skipped", {{0, 0, 0}, {10, 0, 0}, {10.5f, 0.01f, 0}, {20, 0.5f, 0}}, 8},
  };
  for (const Case& c : cases) {
    LineMeshBuilder builder;
    builder.half_width = 1;
    AddLine(builder, c.points);
    ASSERT_TRUE(builder.BuildStepped()) << c.name;
    EXPECT_EQ(builder.mesh.vertex_count, c.vertices) << c.name;
    EXPECT_EQ(builder.mesh.index_count, c.vertices / 4 * 6) << c.name;
  }
  // A 5-degree bend is mitred: the quads meet on both edges.
  LineMeshBuilder builder;
  builder.half_width = 1;
  AddLine(builder, Turn(5));
  ASSERT_TRUE(builder.BuildStepped());
  const std::vector<Vertex> v = ReadVertices(builder.mesh, 24);
  for (int i : {0, 1}) {
    const Vector3f first_end = i == 0 ? v[1].At() : v[2].At();
    const Vector3f second_start = i == 0 ? v[4].At() : v[7].At();
    EXPECT_NEAR(first_end.x, second_start.x, 1e-4f);
    EXPECT_NEAR(first_end.y, second_start.y, 1e-4f);
  }
}

TEST(LineMeshBuilderTest, RibbonAndBevelCounts) {
  struct Case {
    const char* name;
    std::vector<Vector3f> points;
    std::function<void(LineMeshBuilder&)> build;
    int32_t vertices;
    int32_t indexes;
  } cases[] = {
      {"ribbon, straight",
       {{0, 0, 0}, {10, 0, 0}},
       [](LineMeshBuilder& b) { b.BuildConnectedRibbons(0, LineEndDirection(), LineEndDirection(), 1.0f); },
       4,
       6},
      // Two pairs, the pair at the corner, a four-step fan on the outer side
      // (the inner vertex is the mitre point of both segments).
      {"ribbon, right angle", Turn(90),
       [](LineMeshBuilder& b) { b.BuildConnectedRibbons(0, LineEndDirection(), LineEndDirection(), 1.0f); }, 10, 24},
      {"centred ribbon, straight", {{0, 0, 0}, {10, 0, 0}}, [](LineMeshBuilder& b) { b.BuildCenteredRibbons(); }, 4, 6},
      {"centred ribbon, right angle", Turn(90), [](LineMeshBuilder& b) { b.BuildCenteredRibbons(); }, 11, 30},
      {"bevels, 30 degrees", Turn(30), [](LineMeshBuilder& b) { b.BuildSegmentsBevel(0, 3, false, 0); }, 10, 15},
  };
  for (const Case& c : cases) {
    LineMeshBuilder builder;
    builder.half_width = 1;
    AddLine(builder, c.points);
    c.build(builder);
    EXPECT_EQ(builder.mesh.vertex_count, c.vertices) << c.name;
    EXPECT_EQ(builder.mesh.index_count, c.indexes) << c.name;
  }
  // A centred ribbon's fan has the strip's own vertex size.
  LineMeshBuilder centred;
  centred.half_width = 1;
  centred.mesh.vertex_stride = kVertexBytes32;
  AddLine(centred, Turn(120));
  EXPECT_TRUE(centred.BuildCenteredRibbons());
}

TEST(LineMeshBuilderTest, ConnectedRibbonsJoinWhereLinesMeet) {
  LineMeshBuilder builder;
  builder.half_width = 1;
  builder.cap_style = 1;
  builder.BeginLine(0, 0, 0, 0);
  builder.AddPoint(10, 0, 0);
  ASSERT_EQ(builder.AddPoint(10, 10, 0), kAddPointNewLine);  // a right angle splits
  ASSERT_TRUE(builder.BuildConnectedRibbons(0, LineEndDirection(), LineEndDirection(), 0.5f));
  ASSERT_EQ(builder.mesh.vertex_count, 8);
  const std::vector<Vertex> v = ReadVertices(builder.mesh, 36);
  // The free ends reach out by roundCapScale half widths; the ends where
  // the two lines meet are not moved.
  EXPECT_NEAR(v[0].extrusion.x, -0.5f, 1e-6f);
  EXPECT_NEAR(v[2].extrusion.x, 0.0f, 1e-6f);
  EXPECT_NEAR(v[4].extrusion.y, 0.0f, 1e-6f);
  EXPECT_NEAR(v[6].extrusion.y, 0.5f, 1e-6f);
  for (const Vertex& x : v) EXPECT_EQ(x.extra, 0.5f);
}

}  // namespace
}  // namespace maco
