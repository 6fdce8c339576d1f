#include "scene/line/line_stroke_builder.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>

#include "qtk/geo_converter.h"
#include "scene/line/colored_line_stroke_builder.h"

namespace veld {
namespace {

using vitrel::Vector2f;
using vitrel::Vector3f;

constexpr double kPi = 3.14159265358979323846;

// Fields of a vertex (floats) at `index` of a mesh of `stride` bytes.
const float* VertexAt(const MeshIndexArray& mesh, int32_t stride, int32_t index) {
  return reinterpret_cast<const float*>(mesh.vertices + static_cast<size_t>(stride) * index);
}

// Position + offset of a 24-byte flat vertex.
Vector3f FlatTip(const MeshIndexArray& mesh, int32_t index) {
  const float* v = VertexAt(mesh, 24, index);
  return Vector3f(v[0] + v[2], v[1] + v[3], 0.0f);
}

Vector3f Offset32(const MeshIndexArray& mesh, int32_t index) {
  const float* v = VertexAt(mesh, 32, index);
  return Vector3f(v[3], v[4], v[5]);
}

Vector3f Position32(const MeshIndexArray& mesh, int32_t index) {
  const float* v = VertexAt(mesh, 32, index);
  return Vector3f(v[0], v[1], v[2]);
}

// A plane polyline from the origin: a segment of `length` along +x, then
// one of `length` turned by `turn_degrees` (counter-clockwise positive).
void AddBend(LineStrokeBuilder& b, float length, double turn_degrees) {
  const double a = turn_degrees * kPi / 180.0;
  b.BeginLine(0, 0.0f, 0.0f, 0.0f);
  b.AddPointLoose(length, 0.0f, 0.0f);
  b.AddPointLoose(static_cast<float>(length + length * cos(a)), static_cast<float>(length * sin(a)), 0.0f);
}

void SetWidths(LineStrokeBuilder& b, float w) {
  b.line_width = w;
  b.half_width = w * 0.5f;
  b.half_width_left = w * 0.5f;
  b.half_width_right = w * 0.5f;
}

TEST(LineStrokeBuilderInput, PlanePointsAreValidatedDeduplicatedAndSplit) {
  LineStrokeBuilder b;
  EXPECT_EQ(b.AddPoint(1.0f, 1.0f, 0.0f), kAddPointNoLine);
  b.BeginLine(0, 10.0f, 10.0f, 0.0f);
  // Within 1e-8 of the first point: ignored, the sub-line keeps one point.
  EXPECT_EQ(b.AddPoint(10.0f, 10.0f, 0.0f), maco::kAddPointDuplicate);
  EXPECT_EQ(b.line_counts[0], 1);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::denorm_min()};
  for (float v : bad) {
    EXPECT_EQ(b.AddPoint(v, 0.0f, 0.0f), maco::kAddPointRejected) << v;
    EXPECT_EQ(b.AddPoint(0.0f, v, 0.0f), maco::kAddPointRejected) << v;
  }
  EXPECT_EQ(b.points.count, 1);
  EXPECT_EQ(b.AddPoint(20.0f, 10.0f, 0.0f), maco::kAddPointAppended);
  // A U-turn opens a second sub-line that repeats the corner.
  EXPECT_EQ(b.AddPoint(12.0f, 10.0f, 0.0f), maco::kAddPointNewLine);
  ASSERT_EQ(b.LineCount(), 2);
  EXPECT_EQ(b.line_counts[0], 2);
  EXPECT_EQ(b.line_counts[1], 2);
  EXPECT_EQ(b.line_flags[1], 1);
  EXPECT_FLOAT_EQ(b.points.points[b.line_starts[1]].x, 20.0f);
  EXPECT_FLOAT_EQ(b.points.points[b.line_starts[1] + 1].x, 12.0f);
}

TEST(LineStrokeBuilderInput, LoosePointsKeepCornersThatStrictPointsSplit) {
  // A 120-degree turn: the normals' dot product is -0.5.
  const double a = 120.0 * kPi / 180.0;
  const float x = static_cast<float>(10.0 + 10.0 * cos(a)), y = static_cast<float>(10.0 * sin(a));
  LineStrokeBuilder strict, loose;
  for (LineStrokeBuilder* b : {&strict, &loose}) {
    b->BeginLine(0, 0.0f, 0.0f, 0.0f);
    b->AddPoint(10.0f, 0.0f, 0.0f);
  }
  EXPECT_EQ(strict.AddPoint(x, y, 0.0f), maco::kAddPointNewLine);
  EXPECT_EQ(loose.AddPointLoose(x, y, 0.0f), maco::kAddPointAppended);
  EXPECT_EQ(loose.LineCount(), 1);
  // Near reversal: the loose rule splits too.
  EXPECT_EQ(loose.AddPointLoose(10.0f, 0.5f, 0.0f), maco::kAddPointNewLine);
}

TEST(LineStrokeBuilderInput, GlobeSegmentsAreSubdividedUpToACap) {
  LineStrokeBuilder b;
  b.SetCoordinateMode(kStrokeModeGlobe);
  b.SetSubdivision(true, 100.0);
  const float x0 = 1.0e8f, y0 = 1.0e8f;
  b.BeginLine(0, x0, y0, 0.0f);
  EXPECT_EQ(b.AddPoint(x0 + 250.0f, y0, 0.0f), maco::kAddPointAppended);
  // n = 2: three points, the last exactly the converted new point.
  ASSERT_EQ(b.points.count, 4);
  const Vector3f end = LineStrokeBuilder::ToGlobe(x0 + 250.0f, y0, 0.0f);
  const Vector3f stored = b.points.points[3];
  EXPECT_EQ(stored.x, end.x);
  EXPECT_EQ(stored.y, end.y);
  EXPECT_EQ(stored.z, end.z);
  const Vector3f mid = LineStrokeBuilder::ToGlobe(x0 + 250.0f / 3.0f, y0, 0.0f);
  EXPECT_NEAR(b.points.points[1].x, mid.x, 1.0f);
  EXPECT_NEAR(fabs(stored.x * stored.x + stored.y * stored.y + stored.z * stored.z), kEarthRadius * kEarthRadius,
              kEarthRadius * kEarthRadius * 1e-5);

  // A tiny step over a long segment stops at the cap instead of asking for
  // millions of points.
  LineStrokeBuilder capped;
  capped.SetCoordinateMode(kStrokeModeGlobe);
  capped.SetSubdivision(true, 0.002);
  capped.BeginLine(0, x0, y0, 0.0f);
  capped.AddPoint(x0 + 1.0e6f, y0, 0.0f);
  EXPECT_EQ(capped.points.count, 1 + kStrokeMaxSubdivisionPieces + 1);
  // Subdivision off, or a step not below the segment: the new point alone.
  LineStrokeBuilder off;
  off.SetCoordinateMode(kStrokeModeGlobe);
  off.BeginLine(0, x0, y0, 0.0f);
  off.AddPoint(x0 + 250.0f, y0, 0.0f);
  EXPECT_EQ(off.points.count, 2);
}

TEST(LineStrokeBuilderInput, ColouredPointsKeepOneEntryPerStoredPoint) {
  ColoredDistanceLineStrokeBuilder b;
  b.split_sharp_turns = 1;
  b.BeginLineColoredDistance(0, 0xFF0000FFu, 0, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(b.AddPointColoredDistance(0xFF00FF00u, 10, 10.0f, 0.0f, 0.0f), maco::kAddPointAppended);
  // A duplicate replaces the colour and keeps the value.
  EXPECT_EQ(b.AddPointColoredDistance(0xFFFF0000u, 11, 10.0f, 0.0f, 0.0f), maco::kAddPointDuplicate);
  // A U-turn repeats the corner's colour and value for the repeated point.
  EXPECT_EQ(b.AddPointColoredDistance(0xFF123456u, 20, 5.0f, 0.0f, 0.0f), maco::kAddPointNewLine);
  ASSERT_EQ(b.points.count, 4);
  ASSERT_EQ(b.Colors().count, 4);
  ASSERT_EQ(b.Values().count, 4);
  const uint32_t colours[] = {0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u, 0xFF123456u};
  const uint32_t values[] = {0, 10, 10, 20};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.Colors().values[i], colours[i]) << i;
    EXPECT_EQ(b.Values().values[i], values[i]) << i;
  }
  EXPECT_TRUE(b.IsAttributeBreak(1));
  EXPECT_FALSE(b.IsAttributeBreak(2));
  b.Reset();
  EXPECT_EQ(b.Colors().count, 0);
  EXPECT_EQ(b.Values().count, 0);
}

// Vertex and index counts of the flat strip per joint kind.
TEST(LineStrokeFlatStrip, JointKindsGiveTheirVerticesAndIndexes) {
  struct Case {
    double turn;
    int32_t vertices;
    int32_t indexes;
  };
  // Start pair, joint (2 for a miter, 3 for a bevel), end pair.
  const Case cases[] = {{0.0, 6, 12}, {45.0, 6, 12}, {90.0, 6, 12}, {-90.0, 6, 12}, {91.0, 7, 15}, {-135.0, 7, 15}};
  for (const Case& c : cases) {
    LineStrokeBuilder b;
    SetWidths(b, 2.0f);
    AddBend(b, 10.0f, c.turn);
    ASSERT_EQ(b.LineCount(), 1) << c.turn;
    EXPECT_TRUE(b.BuildJoined()) << c.turn;
    EXPECT_EQ(b.mesh.vertex_count, c.vertices) << c.turn;
    EXPECT_EQ(b.mesh.index_count, c.indexes) << c.turn;
    for (int32_t i = 0; i < b.mesh.index_count; ++i) ASSERT_LT(b.mesh.indexes[i], b.mesh.vertex_count) << c.turn;
  }
}

TEST(LineStrokeFlatStrip, RightAngleMitresAndReversalPointIsSkipped) {
  LineStrokeBuilder b;
  SetWidths(b, 2.0f);
  AddBend(b, 10.0f, 90.0);
  ASSERT_TRUE(b.BuildJoined());
  // The joint pair lies hw * sqrt(2) from the corner, on the bisector.
  const float* v = VertexAt(b.mesh, 24, 2);
  EXPECT_FLOAT_EQ(v[0], 10.0f);
  EXPECT_NEAR(sqrtf(v[2] * v[2] + v[3] * v[3]), sqrtf(2.0f), 1e-5f);
  EXPECT_NEAR(fabsf(v[2]), 1.0f, 1e-5f);
  EXPECT_NEAR(fabsf(v[3]), 1.0f, 1e-5f);

  // A point on the way straight back is drawn as if it were not there.
  LineStrokeBuilder with, without;
  for (LineStrokeBuilder* s : {&with, &without}) {
    SetWidths(*s, 2.0f);
    s->split_sharp_turns = 0;
    s->BeginLine(0, 0.0f, 0.0f, 0.0f);
    s->AddPoint(10.0f, 0.0f, 0.0f);
  }
  with.AddPoint(5.0f, 0.0f, 0.0f);
  with.AddPoint(5.0f, 10.0f, 0.0f);
  without.AddPoint(5.0f, 10.0f, 0.0f);
  // "with" skips (5, 0), so its joint at (10, 0) faces (5, 10) ... the same
  // geometry as "without" from the first joint on.
  ASSERT_TRUE(with.BuildJoined());
  ASSERT_TRUE(without.BuildJoined());
  EXPECT_EQ(with.mesh.vertex_count, without.mesh.vertex_count);
  EXPECT_EQ(with.mesh.index_count, without.mesh.index_count);
}

TEST(LineStrokeFlatStrip, CapRuleAddsCapsByStyleAndFlags) {
  struct Case {
    int32_t cap_style;
    bool always;
    bool split;
    int32_t caps;
  };
  // A two-point line (4 vertices) and, split, a second sub-line (4 more).
  const Case cases[] = {
      {0, true, false, 0}, {1, false, false, 1}, {1, true, false, 2}, {1, false, true, 3}, {2, true, false, 0}};
  for (const Case& c : cases) {
    LineStrokeBuilder b;
    SetWidths(b, 2.0f);
    b.cap_style = c.cap_style;
    b.always_cap_start = c.always ? 1 : 0;
    b.BeginLine(0, 0.0f, 0.0f, 0.0f);
    b.AddPoint(10.0f, 0.0f, 0.0f);
    if (c.split) b.AddPoint(0.0f, 0.5f, 0.0f);
    ASSERT_TRUE(b.BuildJoined());
    const int32_t body = (c.split ? 2 : 1) * 4;
    EXPECT_EQ(b.mesh.vertex_count, body + 4 * c.caps) << c.cap_style << c.always << c.split;
  }
  // The end cap extends the line by hw x 4/9 without the always-cap byte.
  LineStrokeBuilder b;
  SetWidths(b, 2.0f);
  b.cap_style = 1;
  b.always_cap_start = 0;
  b.BeginLine(0, 0.0f, 0.0f, 0.0f);
  b.AddPoint(10.0f, 0.0f, 0.0f);
  ASSERT_TRUE(b.BuildJoined());
  EXPECT_NEAR(FlatTip(b.mesh, 6).x, 10.0f + kStrokeCapFactorFlagged, 1e-5f);
}

TEST(LineStrokeSegmentQuads, StraightJointsMeetInAMiterAndTurnsAddAJointQuad) {
  struct Case {
    double turn;
    int32_t quads;
  };
  // Under 10 degrees: two quads meeting in a miter; above: a joint quad.
  const Case cases[] = {{5.0, 2}, {-5.0, 2}, {30.0, 3}, {-120.0, 3}};
  for (const Case& c : cases) {
    LineStrokeBuilder b;
    SetWidths(b, 2.0f);
    AddBend(b, 10.0f, c.turn);
    ASSERT_TRUE(b.BuildStepped()) << c.turn;
    EXPECT_EQ(b.mesh.vertex_count, 4 * c.quads) << c.turn;
    EXPECT_EQ(b.mesh.index_count, 6 * c.quads) << c.turn;
  }
  // The miter: the inner end of the first quad and the inner start of the
  // second meet at the same point.
  LineStrokeBuilder b;
  SetWidths(b, 2.0f);
  AddBend(b, 10.0f, 5.0);
  ASSERT_TRUE(b.BuildStepped());
  const Vector3f first_inner_end = FlatTip(b.mesh, 2);     // (P1, end minus)
  const Vector3f second_inner_start = FlatTip(b.mesh, 7);  // (A, start minus)
  EXPECT_NEAR(first_inner_end.x, second_inner_start.x, 1e-4f);
  EXPECT_NEAR(first_inner_end.y, second_inner_start.y, 1e-4f);
  // Opposite directions take the limit.
  EXPECT_FLOAT_EQ(b.MiterFactor(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), kStrokeMiterLimit), kStrokeMiterLimit);
  EXPECT_NEAR(b.MiterFactor(Vector3f(1, 0, 0), Vector3f(0, 1, 0), kStrokeMiterLimit), 1.0f, 1e-6f);
}

TEST(LineStrokeSegmentQuads, CloseMiddlePointMergesUnlessItsColourChanges) {
  // A middle point 0.5 from its anchor (hw 1) with a 2-degree turn.
  const double a = 2.0 * kPi / 180.0;
  for (uint32_t second_colour : {0xFFFFFFFFu, 0xFF0000FFu}) {
    ColoredLineStrokeBuilder b;
    SetWidths(b, 2.0f);
    b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
    b.BeginLineColored(0, 0xFFFFFFFFu, 0.0f, 0.0f, 0.0f);
    b.AddPointColored(second_colour, 0.5f, 0.0f, 0.0f);
    b.AddPointColored(second_colour, static_cast<float>(0.5 + 10.0 * cos(a)), static_cast<float>(10.0 * sin(a)), 0.0f);
    ASSERT_TRUE(b.BuildStepped());
    const bool merged = second_colour == 0xFFFFFFFFu;
    EXPECT_EQ(b.mesh.vertex_count, merged ? 4 : 8) << std::hex << second_colour;
  }
}

TEST(LineStrokeRibbon, RoundJoinFansOneTriangleStepPerEighthOfAHalfTurn) {
  struct Case {
    double degrees;
    int32_t triangles;
  };
  const Case cases[] = {{10.0, 1}, {30.0, 2}, {90.0, 4}, {180.0, 8}};
  for (const Case& c : cases) {
    LineStrokeBuilder b;
    const double a = c.degrees * kPi / 180.0;
    b.mesh.addVertex32(Vector3f(), Vector2f(), Vector3f());         // centre
    b.mesh.addVertex32(Vector3f(), Vector2f(), Vector3f(1, 0, 0));  // rim
    b.BuildRoundJoin(Vector3f(), Vector3f(1, 0, 0), Vector3f(static_cast<float>(cos(a)), static_cast<float>(sin(a)), 0),
                     false, Vector2f(), 0, 1, 2.0f);
    EXPECT_EQ(b.mesh.index_count, 3 * c.triangles) << c.degrees;
    EXPECT_EQ(b.mesh.vertex_count, 2 + c.triangles) << c.degrees;
    // The fan ends on the end vector, scaled, and every rim vertex keeps the
    // radius.
    const Vector3f last = Offset32(b.mesh, b.mesh.vertex_count - 1);
    EXPECT_NEAR(last.x, 2.0 * cos(a), 1e-5) << c.degrees;
    EXPECT_NEAR(last.y, 2.0 * sin(a), 1e-5) << c.degrees;
    for (int32_t i = 2; i < b.mesh.vertex_count; ++i) {
      const Vector3f o = Offset32(b.mesh, i);
      EXPECT_NEAR(sqrtf(o.x * o.x + o.y * o.y), 2.0f, 1e-4f) << c.degrees;
      EXPECT_GE(o.y, -1e-5f) << "counter-clockwise from +x stays above the axis";
    }
    // The first triangle starts at the rim and the centre.
    EXPECT_EQ(b.mesh.indexes[0], 1);
    EXPECT_EQ(b.mesh.indexes[1], 0);
  }
}

TEST(LineStrokeRibbon, GlobeHalfTurnFanIsFoundByHalving) {
  LineStrokeBuilder b;
  b.SetCoordinateMode(kStrokeModeGlobe);
  const double a = 170.0 * kPi / 180.0;
  const Vector3f start(1, 0, 0), end(static_cast<float>(cos(a)), 0, static_cast<float>(sin(a)));
  b.BuildRoundJoinGlobe(Vector3f(), start, end, false, Vector2f(), 0, 0, 3.0f);
  // Seven intermediate directions and the end.
  ASSERT_EQ(b.mesh.vertex_count, 8);
  Vector3f mid = start + end;
  Vector3f::Normalize(mid);
  const Vector3f middle = Offset32(b.mesh, 3);
  EXPECT_NEAR(middle.x, mid.x * 3.0f, 1e-5f);
  EXPECT_NEAR(middle.z, mid.z * 3.0f, 1e-5f);
  for (int32_t i = 0; i < 8; ++i) {
    const Vector3f o = Offset32(b.mesh, i);
    EXPECT_NEAR(sqrtf(Vector3f::Dot(o, o)), 3.0f, 1e-4f);
  }
}

TEST(LineStrokeRibbon, SmoothAndBrokenJointsGiveTheirVertexCounts) {
  struct Case {
    double turn;
    int32_t vertices;
  };
  // Start pair 2, end pair 2; a smooth joint 2 + 2; a broken one end pair
  // 2, centre 1, fan steps, centre 1, start pair 2.
  const Case cases[] = {{5.0, 8}, {-5.0, 8}, {30.0, 12}, {-30.0, 12}, {90.0, 14}};
  for (const Case& c : cases) {
    LineStrokeBuilder b;
    SetWidths(b, 2.0f);
    b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
    AddBend(b, 10.0f, c.turn);
    ASSERT_TRUE(b.BuildJoined()) << c.turn;
    EXPECT_EQ(b.mesh.vertex_count, c.vertices) << c.turn;
    for (int32_t i = 0; i < b.mesh.index_count; ++i) ASSERT_LT(b.mesh.indexes[i], b.mesh.vertex_count) << c.turn;
  }
}

TEST(LineStrokeRibbon, FixedHeightLiftsJoinsAndCapsButNotThePairs) {
  LineStrokeBuilder b;
  SetWidths(b, 2.0f);
  b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  b.fixed_height = 3.5f;
  b.cap_style = 1;
  AddBend(b, 10.0f, 90.0);
  ASSERT_TRUE(b.BuildJoined());
  // Start cap (10), start pair, end pair of a, centre, fan (4), centre,
  // start pair of b, end pair, end cap (10).
  ASSERT_EQ(b.mesh.vertex_count, 10 + 2 + 2 + 1 + 4 + 1 + 2 + 2 + 10);
  const int32_t lifted[] = {0, 9, 15, 16, 17, 18, 24, 33};
  for (int32_t i : lifted) EXPECT_FLOAT_EQ(Offset32(b.mesh, i).z, 3.5f) << i;
  const int32_t own[] = {10, 11, 12, 13, 14, 19, 20, 21, 22, 23};
  for (int32_t i : own) EXPECT_FLOAT_EQ(Offset32(b.mesh, i).z, 0.0f) << i;
}

TEST(LineStrokeRibbon, SquareEndReachesTheRatioBeyondTheLastPoint) {
  LineStrokeBuilder b;
  SetWidths(b, 2.0f);
  b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  b.cap_style = 1;
  b.square_end = 1;
  b.BeginLine(0, 0.0f, 0.0f, 0.0f);
  b.AddPoint(10.0f, 0.0f, 0.0f);
  ASSERT_TRUE(b.BuildJoined());
  // Round start cap (10), two pairs, the four-vertex square cap.
  ASSERT_EQ(b.mesh.vertex_count, 10 + 4 + 4);
  const float hw = 1.0f;
  for (int32_t i = 16; i < 18; ++i) {
    const float tip = Position32(b.mesh, i).x + Offset32(b.mesh, i).x;
    EXPECT_NEAR(tip, 10.0f + hw * (kStrokeEndCapRatio - kStrokeRibbonOverlap), 1e-5f);
  }
}

TEST(LineStrokeRibbon, ColouredRibbonColoursEveryVertex) {
  ColoredLineStrokeBuilder b;
  SetWidths(b, 2.0f);
  b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  b.BeginLineColored(0, 1u, 0.0f, 0.0f, 0.0f);
  b.AddPointColored(2u, 10.0f, 0.0f, 0.0f);
  b.AddPointColored(3u, 10.0f, 10.0f, 0.0f);
  ASSERT_TRUE(b.BuildJoined());
  // 36-byte vertices; with the gradient every vertex takes the colour of
  // the later point of its piece: the start pair point 0, the rest 1 or 2.
  ASSERT_EQ(b.mesh.vertex_count, 14);
  uint32_t first = 0, last = 0;
  memcpy(&first, b.mesh.vertices + 32, 4);
  memcpy(&last, b.mesh.vertices + 36 * 13 + 32, 4);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 3u);
  for (int32_t i = 0; i < b.mesh.vertex_count; ++i) {
    uint32_t c = 0;
    memcpy(&c, b.mesh.vertices + 36 * i + 32, 4);
    EXPECT_TRUE(c >= 1u && c <= 3u) << i;
  }
}

TEST(LineStrokeRibbon, DistanceModeRunsVWithTheLengthSoFar) {
  LineStrokeBuilder b;
  SetWidths(b, 2.0f);
  b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  // v from 0 to 1 over a period of 20 units: divisor 20.
  b.distance.setTextureRange(0.0f, 0.0f, 1.0f, 1.0f, 20.0f);
  b.BeginLine(0, 0.0f, 0.0f, 0.0f);
  b.AddPoint(10.0f, 0.0f, 0.0f);
  b.AddPoint(20.0f, 0.5f, 0.0f);  // a smooth joint
  b.AddPoint(30.0f, 0.5f, 0.0f);
  ASSERT_TRUE(b.BuildJoined());
  ASSERT_EQ(b.mesh.vertex_count, 2 + 4 + 4 + 2);
  const float* start = VertexAt(b.mesh, 32, 0);
  const float* end = VertexAt(b.mesh, 32, b.mesh.vertex_count - 1);
  EXPECT_FLOAT_EQ(start[7], 0.0f);
  const float length = 10.0f + sqrtf(100.0f + 0.25f) + 10.0f;
  EXPECT_NEAR(end[7], length / 20.0f, 1e-5f);
  // Side 1 (u 0) on the -n vertex, side 0 (u 1) on the +n vertex.
  EXPECT_FLOAT_EQ(start[6], 0.0f);
  EXPECT_LT(start[4], 0.0f);
  EXPECT_FLOAT_EQ(VertexAt(b.mesh, 32, 1)[6], 1.0f);
}

TEST(LineStrokeRibbon, DistanceVerticesCarryColourAndValueAsFloats) {
  ColoredDistanceLineStrokeBuilder b;
  SetWidths(b, 2.0f);
  b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  b.BeginLineColoredDistance(0, 7u, 0, 0.0f, 0.0f, 0.0f);
  b.AddPointColoredDistance(9u, -250, 10.0f, 0.0f, 0.0f);
  ASSERT_TRUE(b.BuildJoined());
  ASSERT_EQ(b.mesh.vertex_count, 4);
  // The end pair takes the later point's colour and value.
  const float* v = VertexAt(b.mesh, 40, 3);
  EXPECT_FLOAT_EQ(v[8], 9.0f);
  EXPECT_FLOAT_EQ(v[9], -250.0f);
  EXPECT_FLOAT_EQ(VertexAt(b.mesh, 40, 0)[8], 7.0f);
  // Interpolated values truncate toward zero.
  b.mesh.clear();
  b.EmitInterpolatedVertex(Vector3f(), Vector3f(), Vector2f(), 0, 1, 0.5f);
  EXPECT_FLOAT_EQ(VertexAt(b.mesh, 40, 0)[9], -125.0f);
  b.EmitInterpolatedVertex(Vector3f(), Vector3f(), Vector2f(), 0, 1, 0.003f);
  EXPECT_FLOAT_EQ(VertexAt(b.mesh, 40, 1)[9], 0.0f);
}

TEST(LineStrokeFlatStrip, SegmentedStripFansTheOuterSideOfEachJoint) {
  struct Case {
    double turn;
    int32_t vertices;
    int32_t indexes;
  };
  // Two quads of 4 and, at the joint, a centre and one outer vertex.
  const Case cases[] = {{30.0, 10, 15}, {-30.0, 10, 15}, {0.0, 10, 15}};
  for (const Case& c : cases) {
    LineStrokeBuilder b;
    SetWidths(b, 2.0f);
    AddBend(b, 10.0f, c.turn);
    b.BuildSegmentedStrip(0, 3, false, 0);
    EXPECT_EQ(b.mesh.vertex_count, c.vertices) << c.turn;
    EXPECT_EQ(b.mesh.index_count, c.indexes) << c.turn;
    for (int32_t i = 0; i < b.mesh.index_count; ++i) ASSERT_LT(b.mesh.indexes[i], b.mesh.vertex_count) << c.turn;
    // After the first quad: the joint's centre and its outer vertex, a half
    // width from it.
    const Vector3f outer = FlatTip(b.mesh, 5);
    const Vector3f centre = FlatTip(b.mesh, 4);
    EXPECT_NEAR(sqrtf((outer.x - centre.x) * (outer.x - centre.x) + (outer.y - centre.y) * (outer.y - centre.y)), 1.0f,
                1e-5f)
        << c.turn;
  }
}

// Counts and geometry of the smooth ribbon between long segments.
class SmoothRibbon : public ::testing::Test {
 protected:
  void Build(double turn, float w, float segment) {
    SetWidths(b, w);
    b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
    b.smooth = 1;
    b.texture_squeeze = 0;
    AddBend(b, segment, turn);
    ASSERT_TRUE(b.BuildJoined());
  }
  LineStrokeBuilder b;
};

TEST_F(SmoothRibbon, JointsGiveFourTenFourteenOrTwentyTwoVertices) {
  struct Case {
    double turn;
    int32_t joint;
  };
  const Case cases[] = {{5.0, 4}, {30.0, 10}, {-30.0, 10}, {60.0, 14}, {120.0, 22}, {-120.0, 22}};
  for (const Case& c : cases) {
    LineStrokeBuilder s;
    SetWidths(s, 2.0f);
    s.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
    s.smooth = 1;
    AddBend(s, 20.0f, c.turn);
    ASSERT_TRUE(s.BuildJoined()) << c.turn;
    // The first pass (4) and the end quad (4).
    EXPECT_EQ(s.mesh.vertex_count, 4 + c.joint + 4) << c.turn;
    for (int32_t i = 0; i < s.mesh.index_count; ++i) ASSERT_LT(s.mesh.indexes[i], s.mesh.vertex_count) << c.turn;
  }
}

TEST_F(SmoothRibbon, SixtyDegreeCornerIsFilletedWithTheLineWidth) {
  const float w = 2.0f;
  Build(60.0, w, 20.0f);
  ASSERT_EQ(b.mesh.vertex_count, 4 + 14 + 4);
  // The first pair of the sub-line is full width.
  const Vector3f start_plus = Offset32(b.mesh, 2), start_minus = Offset32(b.mesh, 3);
  EXPECT_NEAR(start_plus.y - start_minus.y, w, 1e-4f);
  // The joint's first spoke pair is centred on the tangent point tan 30 x W
  // before the corner, its last one as far after it.
  const double tangent = tan(30.0 * kPi / 180.0) * w;
  const Vector3f first = Position32(b.mesh, 4 + 2);
  EXPECT_NEAR(first.x, 20.0 - tangent, 1e-3);
  EXPECT_NEAR(first.y, 0.0, 1e-3);
  const Vector3f last = Position32(b.mesh, 4 + 12);
  const double a = 60.0 * kPi / 180.0;
  EXPECT_NEAR(last.x, 20.0 + tangent * cos(a), 1e-3);
  EXPECT_NEAR(last.y, tangent * sin(a), 1e-3);
}

TEST_F(SmoothRibbon, FixedHeightIsTheZOfEveryOffset) {
  b.fixed_height = 3.5f;
  b.cap_style = 1;
  Build(120.0, 2.0f, 20.0f);
  ASSERT_GT(b.mesh.vertex_count, 30);
  for (int32_t i = 0; i < b.mesh.vertex_count; ++i) EXPECT_FLOAT_EQ(Offset32(b.mesh, i).z, 3.5f) << i;
}

TEST_F(SmoothRibbon, ReversalWithoutRoundingKeepsFourTriangles) {
  SetWidths(b, 2.0f);
  b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  b.BeginLine(0, 0.0f, 0.0f, 0.0f);
  b.AddPointLoose(20.0f, 0.0f, 0.0f);
  b.split_sharp_turns = 0;
  b.AddPointLoose(5.0f, 0.0f, 0.0f);
  b.BuildSmoothRibbon(0, 3, false, 0, false);
  // First pass 4 vertices (2 triangles), the 22-vertex joint with its
  // first 4 triangles, the end quad (2 triangles).
  EXPECT_EQ(b.mesh.vertex_count, 4 + 22 + 4);
  EXPECT_EQ(b.mesh.index_count, 3 * (2 + 4 + 2));
}

TEST_F(SmoothRibbon, ClosedSubLineWithoutRoundingJoinsAtItsClosingPoint) {
  SetWidths(b, 2.0f);
  b.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  b.cap_style = 1;
  b.always_cap_start = 0;
  b.split_sharp_turns = 0;
  // A triangle: three 120-degree turns, the last at the closing point.
  b.BeginLine(0, 0.0f, 0.0f, 0.0f);
  b.AddPoint(20.0f, 0.0f, 0.0f);
  b.AddPoint(10.0f, 17.320508f, 0.0f);
  b.AddPoint(0.0f, 0.0f, 0.0f);
  ASSERT_EQ(b.LineCount(), 1);
  b.BuildSmoothRibbon(0, 4, false, 0, false);
  // First pass, three joints of 22 vertices, no end quad and no end cap.
  EXPECT_EQ(b.mesh.vertex_count, 4 + 3 * 22);
  // Open, the same line ends with the end quad and, without rounding, the
  // square end cap.
  LineStrokeBuilder open;
  SetWidths(open, 2.0f);
  open.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  open.cap_style = 1;
  open.always_cap_start = 0;
  open.split_sharp_turns = 0;
  open.BeginLine(0, 0.0f, 0.0f, 0.0f);
  open.AddPoint(20.0f, 0.0f, 0.0f);
  open.AddPoint(10.0f, 17.320508f, 0.0f);
  open.AddPoint(0.5f, 0.0f, 0.0f);
  open.BuildSmoothRibbon(0, 4, false, 0, false);
  EXPECT_EQ(open.mesh.vertex_count, 4 + 2 * 22 + 4 + 4);
}

TEST(LineStrokeTexture, CentreVerticesOfADisabledAccumulatorAreSqueezed) {
  LineStrokeBuilder b;
  b.distance.setTextureRange(0.0f, 0.5f, 1.0f, 0.5f, 10.0f);
  ASSERT_EQ(b.distance.distance_mode, 0);
  const Vector2f squeezed = b.VertexTexCoord(Vector3f(), 0, kStrokeSide1, true, 0);
  EXPECT_NEAR(squeezed.x, 0.5f - 0.5f * kStrokeSqueeze, 1e-6f);
  b.texture_squeeze = 0;
  EXPECT_NEAR(b.VertexTexCoord(Vector3f(), 0, kStrokeSide0, true, 0).x, 1.0f, 1e-6f);
  EXPECT_NEAR(b.VertexTexCoord(Vector3f(), 0, kStrokeSide1, false, 0).x, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace veld
