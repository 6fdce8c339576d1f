#include "overlay/arrow/arrow_mesh_generator.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "overlay/arrow/arrow_mesh_arc.h"
#include "overlay/arrow/arrow_mesh_builder.h"
#include "overlay/arrow/arrow_mesh_parts.h"

namespace veld {
namespace {

using vitrel::Vector3f;

struct Vertex {
  Vector3f centre;
  Vector3f extrusion;
  float u = 0, v = 0;
  float progress = 0;
  Vector3f position() const { return centre + extrusion; }
};

// The vertices of a part as the builder hands them out.
std::vector<Vertex> Vertices(const IArrow3DMeshBuilder& b, int32_t part) {
  std::vector<Vertex> out;
  int32_t bytes = 0;
  const uint8_t* data = b.getPartAttribute(part, kArrowAttributeCentre, &bytes);
  const int32_t stride = b.partVertexStride(part);
  const int32_t progress_at =
      stride == kArrowColoredVertexBytes ? kArrowColoredProgressOffset : kArrowExtrudedProgressOffset;
  for (int32_t i = 0; data != nullptr && i < b.partVertexCount(part); ++i) {
    float f[17] = {};
    memcpy(f, data + static_cast<size_t>(i) * stride, static_cast<size_t>(stride));
    Vertex v;
    v.centre = Vector3f(f[0], f[1], f[2]);
    v.extrusion = Vector3f(f[3], f[4], f[5]);
    v.u = f[6];
    v.v = f[7];
    v.progress = f[progress_at / 4];
    out.push_back(v);
  }
  return out;
}

Arrow3DMeshParams Params() {
  Arrow3DMeshParams p;
  p.line_width = 2;
  p.height = 1;
  p.head_angle = 80;
  p.head_width_rate = 3;
  return p;
}

struct Arrow {
  std::unique_ptr<IArrow3DMeshBuilder> builder = IArrow3DMeshBuilder::create();
  bool built = false;

  Arrow(const Arrow3DMeshParams& params, const std::vector<std::pair<double, double>>& points, bool split = true) {
    builder->setArrowParams(params);
    builder->setSplitSharpTurns(split);
    builder->reset();
    builder->beginLine(false, points[0].first, points[0].second, 0);
    for (size_t i = 1; i < points.size(); ++i) builder->addPoint(points[i].first, points[i].second, 0);
    built = builder->build();
  }
  std::vector<Vertex> part(int32_t id) const { return Vertices(*builder, id); }
};

void ExpectNear3(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

float Dot2(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y; }

TEST(Arrow3DMeshGeneratorTest, ZeroHeightBuildsNothing) {
  for (float height : {0.0f, 1e-9f, -1e-9f}) {
    Arrow3DMeshParams p = Params();
    p.height = height;
    p.border_width = 1;
    p.band_height = 0.3f;
    p.ribbon_width = 0.2f;
    Arrow arrow(p, {{0, 0}, {10, 0}, {20, 5}});
    EXPECT_FALSE(arrow.built) << height;
    for (int32_t id = kArrowPartFirst; id <= kArrowPartLast; ++id) {
      EXPECT_EQ(0, arrow.builder->partVertexCount(id)) << "part " << id;
      EXPECT_EQ(0, arrow.builder->partIndexCount(id)) << "part " << id;
    }
    EXPECT_FALSE(arrow.builder->hasMesh());
  }
}

// A straight line along x: tail cap, one body quad, the pointed head.
TEST(Arrow3DMeshGeneratorTest, StraightTwoPointLine) {
  Arrow arrow(Params(), {{0, 0}, {10, 0}});
  ASSERT_TRUE(arrow.built);
  const std::vector<Vertex> flat = arrow.part(kArrowPartFlat);
  ASSERT_EQ(4u + 4u + 3u, flat.size());
  EXPECT_EQ(6 + 6 + 3, arrow.builder->partIndexCount(kArrowPartFlat));
  // 5 and 8 are one buffer.
  int32_t a = 0, b = 0;
  EXPECT_EQ(arrow.builder->getPartAttribute(kArrowPartFlat, kArrowAttributeCentre, &a),
            arrow.builder->getPartAttribute(kArrowPartFlatAlias, kArrowAttributeCentre, &b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(arrow.builder->vertexCount(), 11);

  // Head: (L, c), (L, tip), (L, -c) at the last point; half width 3 (rate 3
  // x width 2 / 2), length 3 / tan 40 degrees.
  const float length = 3.0f / tanf(40.0f * 3.14159265f / 180.0f);
  for (int32_t i = 8; i < 11; ++i) ExpectNear3(Vector3f(10, 0, 0), flat[static_cast<size_t>(i)].centre);
  ExpectNear3(Vector3f(0, -3, 0), flat[8].extrusion);
  ExpectNear3(Vector3f(length, 0, 0), flat[9].extrusion);
  ExpectNear3(Vector3f(0, 3, 0), flat[10].extrusion);

  // The body quad keeps the half width 1.
  for (int32_t i = 4; i < 8; ++i) EXPECT_NEAR(1.0f, fabsf(flat[static_cast<size_t>(i)].extrusion.y), 1e-5f);

  // The top has the same outline, raised by the height.
  const std::vector<Vertex> top = arrow.part(kArrowPartTop);
  ASSERT_EQ(flat.size(), top.size());
  for (size_t i = 0; i < top.size(); ++i) {
    ExpectNear3(flat[i].position() + Vector3f(0, 0, 1), top[i].position());
  }

  // Walls, edges and corner lines of the outline (5 entries a side).
  EXPECT_EQ(20, arrow.builder->partVertexCount(kArrowPartWalls));
  EXPECT_EQ(6 * 9, arrow.builder->partIndexCount(kArrowPartWalls));
  EXPECT_EQ(2 + 8 + 8, arrow.builder->partVertexCount(kArrowPartTopEdges));
  EXPECT_EQ(2 + 8 + 8, arrow.builder->partVertexCount(kArrowPartBottomEdges));
  EXPECT_EQ(6 + 6, arrow.builder->partVertexCount(kArrowPartHeadEdges));
  EXPECT_EQ(4 + 12, arrow.builder->partVertexCount(kArrowPartCornerLines));
  // Optional passes stay off at width 0.
  EXPECT_EQ(0, arrow.builder->partVertexCount(kArrowPartHalo));
  EXPECT_EQ(0, arrow.builder->partVertexCount(kArrowPartGlow));
  EXPECT_EQ(0, arrow.builder->partVertexCount(kArrowPartEdgeRibbons));
  // Every index stays within its part.
  for (int32_t id = kArrowPartFirst; id <= kArrowPartLast; ++id) {
    int32_t bytes = 0;
    const uint16_t* idx = arrow.builder->getPartIndexes(id, &bytes);
    for (int32_t i = 0; i < bytes / 2; ++i) ASSERT_LT(idx[i], arrow.builder->partVertexCount(id)) << "part " << id;
  }
}

// The tail cap of the first line reaches half a width back from its first
// point; the cap of a later (split) line half a width forward.
TEST(Arrow3DMeshGeneratorTest, TailCapDirection) {
  // The turn back at (10, 0) splits the line there.
  Arrow arrow(Params(), {{0, 0}, {10, 0}, {0, 0.5}});
  ASSERT_TRUE(arrow.built);
  const std::vector<Vertex> flat = arrow.part(kArrowPartFlat);
  // Line 1: cap, quad, split wedge; line 2: cap, quad, head.
  ASSERT_EQ(11u + 11u, flat.size());
  const Vector3f d1(1, 0, 0);
  Vector3f d2(-10, 0.5f, 0);
  Vector3f::Normalize(d2);
  for (int32_t corner : {2, 3}) {
    EXPECT_NEAR(-1.0f, Dot2(flat[static_cast<size_t>(corner)].extrusion, d1), 1e-5f);
    ExpectNear3(Vector3f(0, 0, 0), flat[static_cast<size_t>(corner)].centre);
    EXPECT_NEAR(1.0f, Dot2(flat[static_cast<size_t>(11 + corner)].extrusion, d2), 1e-5f);
    ExpectNear3(Vector3f(10, 0, 0), flat[static_cast<size_t>(11 + corner)].centre);
  }
  // The wedge at the joint: two offset vertices and the joint itself.
  for (int32_t i = 8; i < 11; ++i) ExpectNear3(Vector3f(10, 0, 0), flat[static_cast<size_t>(i)].centre);
  ExpectNear3(Vector3f(0, 0, 0), flat[10].extrusion);
}

// Join vertices 4..8 of part 5 for a turn at (10, 0): the previous left and
// right entries, then X1 (left), X2 (right), X3 (outer).
TEST(Arrow3DMeshGeneratorTest, JoinPutsBevelOnTheOuterSide) {
  struct Case {
    const char* name;
    double end_y;
    Vector3f x1, x2, x3;
  };
  // The left normal of +x is (0, -1). Turning towards +y the left side is
  // outer: bevel e1, e2 on the left, miter on the right; towards -y the
  // opposite.
  const Case cases[] = {
      {"left turn", 10, Vector3f(0, -1, 0), Vector3f(-1, 1, 0), Vector3f(1, 0, 0)},
      {"right turn", -10, Vector3f(-1, -1, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrow arrow(Params(), {{0, 0}, {10, 0}, {10, c.end_y}});
    ASSERT_TRUE(arrow.built);
    const std::vector<Vertex> flat = arrow.part(kArrowPartFlat);
    ASSERT_EQ(4u + 5u + 4u + 3u, flat.size());
    for (int32_t i = 6; i < 9; ++i) ExpectNear3(Vector3f(10, 0, 0), flat[static_cast<size_t>(i)].centre);
    ExpectNear3(c.x1, flat[6].extrusion);
    ExpectNear3(c.x2, flat[7].extrusion);
    ExpectNear3(c.x3, flat[8].extrusion);
    // The next segment starts from the outer (P, e2) and the inner miter.
    const Vertex& next_left = flat[9];
    const Vertex& next_right = flat[10];
    if (c.end_y > 0) {
      ExpectNear3(c.x3, next_left.extrusion);
      ExpectNear3(c.x2, next_right.extrusion);
    } else {
      ExpectNear3(c.x1, next_left.extrusion);
      ExpectNear3(c.x3, next_right.extrusion);
    }
  }
}

// The surfaces drawn with back faces culled face up in every shape: seen
// from above (y growing southwards) each triangle of the top, the flat
// arrow, the halo and the ribbons turns counter-clockwise, which is a
// negative cross product of its edges in (x, y). A triangle turned the
// other way would vanish under the culling.
TEST(Arrow3DMeshGeneratorTest, SurfacesFaceUpInEveryShape) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    float rounding;
  };
  const Case cases[] = {
      {"straight, pointed", {{0, 0}, {10, 0}}, 0.0f},
      {"straight, rounded", {{0, 0}, {10, 0}}, 0.1f},
      {"heading north, rounded", {{0, 0}, {0, -10}}, 0.1f},
      {"left turn", {{0, 0}, {10, 0}, {10, 10}}, 0.1f},
      {"right turn", {{0, 0}, {10, 0}, {10, -10}}, 0.0f},
      {"split turn, pointed", {{0, 0}, {10, 0}, {0, 3}, {-5, 8}}, 0.0f},
      {"split turn, rounded", {{0, 0}, {10, 0}, {0, -3}, {-5, -8}}, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrow3DMeshParams p = Params();
    p.head_rounding = c.rounding;
    p.border_width = 1;
    p.band_height = 0.3f;
    p.edge_offset = 0.1;
    p.ribbon_width = 0.2f;
    Arrow arrow(p, c.points);
    ASSERT_TRUE(arrow.built);
    for (int32_t id : {kArrowPartTop, kArrowPartFlat, kArrowPartHalo, kArrowPartEdgeRibbons}) {
      SCOPED_TRACE(id);
      const std::vector<Vertex> v = arrow.part(id);
      int32_t bytes = 0;
      const uint16_t* idx = arrow.builder->getPartIndexes(id, &bytes);
      ASSERT_NE(idx, nullptr);
      int32_t up = 0;
      int32_t down = 0;
      for (int32_t t = 0; t + 2 < bytes / 2; t += 3) {
        ASSERT_LT(idx[t + 2], v.size());
        const Vector3f a = v[idx[t]].position();
        const Vector3f e1 = v[idx[t + 1]].position() - a;
        const Vector3f e2 = v[idx[t + 2]].position() - a;
        const float cross = e1.x * e2.y - e1.y * e2.x;
        if (cross < -1e-6f) ++up;
        if (cross > 1e-6f) ++down;
      }
      EXPECT_GT(up, 0);
      EXPECT_EQ(0, down) << down << " of " << up + down << " triangles face down";
    }
  }
}

TEST(Arrow3DMeshGeneratorTest, ExactReversalIsSkipped) {
  // Without splitting, (5, 0) turns straight back and is passed over: the
  // body runs on from (10, 0) to (5, 5).
  Arrow reversed(Params(), {{0, 0}, {10, 0}, {5, 0}, {5, 5}}, false);
  Arrow plain(Params(), {{0, 0}, {10, 0}, {5, 5}}, false);
  ASSERT_TRUE(reversed.built);
  for (int32_t id : {kArrowPartFlat, kArrowPartTop, kArrowPartWalls}) {
    const std::vector<Vertex> a = reversed.part(id);
    const std::vector<Vertex> b = plain.part(id);
    ASSERT_EQ(b.size(), a.size()) << "part " << id;
    for (size_t i = 0; i < a.size(); ++i) ExpectNear3(b[i].position(), a[i].position());
  }
}

TEST(Arrow3DMeshGeneratorTest, HeadRoundingPicksTheHead) {
  struct Case {
    float rounding;
    bool rounded;
  };
  // Not a number would give a fillet of no size: the pointed head.
  const Case cases[] = {{0.5f, true}, {0.1f, true}, {-0.1f, true}, {0.51f, false}, {0.0f, false}, {NAN, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rounding);
    Arrow3DMeshParams p = Params();
    p.head_rounding = c.rounding;
    Arrow arrow(p, {{0, 0}, {10, 0}});
    ASSERT_TRUE(arrow.built);
    const std::vector<Vertex> flat = arrow.part(kArrowPartFlat);
    const std::vector<Vertex> top = arrow.part(kArrowPartTop);
    if (!c.rounded) {
      EXPECT_EQ(11u, flat.size());
      EXPECT_EQ(11u, top.size());
      continue;
    }
    // The rounded head fills part 1 only.
    EXPECT_EQ(8u, flat.size());
    EXPECT_EQ(12, arrow.builder->partIndexCount(kArrowPartFlat));
    ASSERT_GT(top.size(), 8u + 2u);
    EXPECT_EQ(0, (arrow.builder->partIndexCount(kArrowPartTop) - 12) % 3);
    for (size_t i = 8; i < top.size(); ++i) {
      EXPECT_NEAR(1.0f, top[i].position().z, 1e-5f);
      EXPECT_EQ(0.0f, top[i].extrusion.x);
      EXPECT_EQ(0.0f, top[i].extrusion.y);
    }
  }
}

// A fillet radius within the head triangle's inradius keeps the fill inside
// the triangle and short of its sharp apex.
TEST(Arrow3DMeshGeneratorTest, RoundedHeadStaysInTheTriangle) {
  Arrow3DMeshParams p = Params();
  p.head_rounding = 0.1f;  // radius 0.6
  Arrow arrow(p, {{0, 0}, {10, 0}});
  ASSERT_TRUE(arrow.built);
  const std::vector<Vertex> top = arrow.part(kArrowPartTop);
  ASSERT_GT(top.size(), 8u + 2u);
  const float length = 3.0f / tanf(40.0f * 3.14159265f / 180.0f);
  float max_x = 0, max_y = 0;
  for (size_t i = 8; i < top.size(); ++i) {
    const Vector3f q = top[i].position();
    EXPECT_GE(q.x, 10.0f - 1e-3f);
    // Inside both slanted sides: |y| <= 3 (1 - (x - 10) / length).
    EXPECT_LE(fabsf(q.y), 3.0f * (1.0f - (q.x - 10.0f) / length) + 1e-3f);
    max_x = fmaxf(max_x, q.x);
    max_y = fmaxf(max_y, fabsf(q.y));
  }
  EXPECT_LT(max_x, 10.0f + length - 0.1f);
  EXPECT_GT(max_x, 10.0f + length - 1.5f);
  EXPECT_LT(max_y, 3.0f - 0.1f);
  EXPECT_GT(max_y, 2.0f);
  // The head bounds cover the fill.
  double box[4] = {};
  const double origin[3] = {0, 0, 0};
  arrow.builder->getHeadBounds(origin, box);
  EXPECT_NEAR(max_x, box[2], 1e-4);
}

TEST(Arrow3DMeshGeneratorTest, HaloNeedsTheTopEdges) {
  for (bool top_edges : {true, false}) {
    SCOPED_TRACE(top_edges);
    Arrow3DMeshParams p = Params();
    p.border_width = 1;
    p.edge_offset = 0.1;
    p.top_edges_on = top_edges;
    Arrow arrow(p, {{0, 0}, {10, 0}, {20, 5}});
    ASSERT_TRUE(arrow.built);
    if (top_edges) {
      const std::vector<Vertex> halo = arrow.part(kArrowPartHalo);
      ASSERT_GT(halo.size(), 0u);
      EXPECT_EQ(kArrowColoredVertexBytes, arrow.builder->partVertexStride(kArrowPartHalo));
    } else {
      EXPECT_EQ(0, arrow.builder->partVertexCount(kArrowPartHalo));
      EXPECT_EQ(0, arrow.builder->partVertexCount(kArrowPartTopEdges));
    }
  }
}

TEST(Arrow3DMeshGeneratorTest, ProgressRunsAlongEachSide) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Arrow3DMeshParams p = Params();
    p.progress_on = on;
    p.band_height = 0.3f;
    Arrow arrow(p, {{0, 0}, {10, 0}, {20, 5}, {30, 5}});
    ASSERT_TRUE(arrow.built);
    for (int32_t id : {kArrowPartFlat, kArrowPartTop}) {
      SCOPED_TRACE(id);
      const std::vector<Vertex> v = arrow.part(id);
      const size_t n = v.size();
      if (!on) {
        for (const Vertex& x : v) EXPECT_EQ(kArrowNoProgress, x.progress);
        continue;
      }
      // The cap's far corners start both sides; the last quad's end pair
      // closes them; the pointed head keeps 1.
      EXPECT_EQ(0.0f, v[2].progress);
      EXPECT_EQ(0.0f, v[3].progress);
      EXPECT_EQ(1.0f, v[n - 5].progress);
      EXPECT_EQ(1.0f, v[n - 4].progress);
      for (size_t i = n - 3; i < n; ++i) EXPECT_EQ(1.0f, v[i].progress);
      for (const Vertex& x : v) {
        EXPECT_TRUE(x.progress == kArrowNoProgress || (x.progress >= 0.0f && x.progress <= 1.0f)) << x.progress;
      }
    }
    // The walls: tail to tip along each side, 0 to 1.
    const std::vector<Vertex> walls = arrow.part(kArrowPartWalls);
    float lo = 2, hi = -2;
    for (const Vertex& x : walls) {
      lo = fminf(lo, x.progress);
      hi = fmaxf(hi, x.progress);
    }
    EXPECT_EQ(on ? 0.0f : kArrowNoProgress, lo);
    EXPECT_EQ(on ? 1.0f : kArrowNoProgress, hi);
    // The glow bands read the centre line: its first point is 0, its last
    // 1.
    bool start_seen = false, end_seen = false;
    for (const Vertex& x : arrow.part(kArrowPartGlow)) {
      if (x.centre.x == 0 && x.centre.y == 0) start_seen |= x.progress == (on ? 0.0f : kArrowNoProgress);
      if (x.centre.x == 30 && x.centre.y == 5) end_seen |= x.progress == (on ? 1.0f : kArrowNoProgress);
    }
    EXPECT_TRUE(start_seen);
    EXPECT_TRUE(end_seen);
  }
}

TEST(Arrow3DMeshGeneratorTest, HeadBounds) {
  auto builder = IArrow3DMeshBuilder::create();
  const double origin[3] = {100, 200, 0};
  double box[4] = {};
  builder->getHeadBounds(origin, box);
  EXPECT_EQ(2147483647.0, box[0]);
  EXPECT_EQ(2147483647.0, box[1]);
  EXPECT_EQ(-2147483647.0, box[2]);
  EXPECT_EQ(-2147483647.0, box[3]);

  builder->setArrowParams(Params());
  builder->reset();
  builder->beginLine(false, 0, 0, 0);
  builder->addPoint(10, 0, 0);
  ASSERT_TRUE(builder->build());
  builder->getHeadBounds(origin, box);
  const double length = 3.0 / tan(40.0 * 3.14159265358979 / 180.0);
  EXPECT_NEAR(110.0, box[0], 1e-4);
  EXPECT_NEAR(197.0, box[1], 1e-4);
  EXPECT_NEAR(110.0 + length, box[2], 1e-4);
  EXPECT_NEAR(203.0, box[3], 1e-4);
  // Kept until reset.
  const double elsewhere[3] = {0, 0, 0};
  builder->getHeadBounds(elsewhere, box);
  EXPECT_NEAR(110.0, box[0], 1e-4);
  builder->reset();
  builder->getHeadBounds(elsewhere, box);
  EXPECT_EQ(2147483647.0, box[0]);
}

TEST(Arrow3DMeshGeneratorTest, GlowAndRibbons) {
  Arrow3DMeshParams p = Params();
  p.band_height = 0.3f;
  p.edge_offset = 0.1;
  p.ribbon_width = 0.2f;
  Arrow arrow(p, {{0, 0}, {10, 0}});
  ASSERT_TRUE(arrow.built);
  // Two bands of four rings round the 10-entry outline, and 7 corner glow
  // columns of 10 vertices (2 at the tail, 5 at the head).
  EXPECT_EQ(2 * 4 * 10 + 7 * 10, arrow.builder->partVertexCount(kArrowPartGlow));
  const std::vector<Vertex> glow = arrow.part(kArrowPartGlow);
  for (const Vertex& v : glow) {
    EXPECT_GE(v.position().z, -0.01f - 1e-5f);
    EXPECT_LE(v.position().z, 1.01f + 1e-5f);
  }
  // One ribbon per bottom edge line, each a quad or more, progress 0.
  const std::vector<Vertex> ribbons = arrow.part(kArrowPartEdgeRibbons);
  const int32_t lines = arrow.builder->partVertexCount(kArrowPartBottomEdges) / 2;
  ASSERT_GE(static_cast<int32_t>(ribbons.size()), 4 * lines - 4);
  for (const Vertex& v : ribbons) {
    EXPECT_EQ(0.0f, v.progress);
    EXPECT_NEAR(-0.01f, v.centre.z, 1e-5f);
  }
  int32_t bytes = 0;
  const uint16_t* idx = arrow.builder->getPartIndexes(kArrowPartEdgeRibbons, &bytes);
  ASSERT_GT(bytes, 0);
  for (int32_t i = 0; i < bytes / 2; ++i) ASSERT_LT(idx[i], static_cast<int32_t>(ribbons.size()));
}

// 16-bit indexes address 65,535 vertices per part: a longer arrow is
// refused whole rather than drawn with wrapped indexes.
TEST(Arrow3DMeshGeneratorTest, RefusesPartsPastTheIndexRange) {
  std::vector<std::pair<double, double>> zigzag;
  for (int32_t i = 0; i < 14000; ++i) zigzag.emplace_back(i * 2.0, (i % 2) * 1.0);
  Arrow big(Params(), zigzag, false);
  EXPECT_FALSE(big.built);
  for (int32_t id = kArrowPartFirst; id <= kArrowPartLast; ++id) {
    EXPECT_EQ(0, big.builder->partVertexCount(id)) << "part " << id;
  }
  EXPECT_FALSE(big.builder->hasMesh());
  double box[4] = {};
  const double origin[3] = {0, 0, 0};
  big.builder->getHeadBounds(origin, box);
  EXPECT_EQ(2147483647.0, box[0]);

  // The same builder still builds a small arrow after a reset; an arrow just
  // within the range is built.
  big.builder->reset();
  big.builder->beginLine(false, 0, 0, 0);
  big.builder->addPoint(10, 0, 0);
  EXPECT_TRUE(big.builder->build());
  zigzag.resize(10000);
  Arrow within(Params(), zigzag, false);
  EXPECT_TRUE(within.built);
  EXPECT_LE(within.builder->partVertexCount(kArrowPartFlat), kArrowMaxPartVertices);
  EXPECT_GT(within.builder->partVertexCount(kArrowPartFlat), 45000);
  EXPECT_LE(within.builder->partVertexCount(kArrowPartWalls), kArrowMaxPartVertices);
  EXPECT_GT(within.builder->partVertexCount(kArrowPartWalls), 55000);
}

TEST(SampleArcDirectionsTest, SweepsThroughTheBisector) {
  std::vector<Vector3f> out = {Vector3f(9, 9, 9)};
  sampleArcDirections(Vector3f(2, 0, 0), Vector3f(0, 3, 0), &out, 8);
  ASSERT_EQ(9u, out.size());
  ExpectNear3(Vector3f(1, 0, 0), out.front());
  ExpectNear3(Vector3f(0, 1, 0), out.back());
  ExpectNear3(Vector3f(0.70710678f, 0.70710678f, 0), out[4]);
  float previous_angle = -1;
  for (const Vector3f& v : out) {
    EXPECT_NEAR(1.0f, sqrtf(Vector3f::Dot(v, v)), 1e-5f);
    const float angle = atan2f(v.y, v.x);
    EXPECT_GT(angle, previous_angle);
    previous_angle = angle;
  }
  // Symmetric about the bisector.
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_NEAR(out[i].x, out[out.size() - 1 - i].y, 1e-5f);
  }
  sampleArcDirections(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &out, 0);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace veld
