/*
 * Feeds polylines to the line builders and checks the vertex and index bytes they produce against
 * geometry worked out by hand. A typical test sets the vertex mode and width, adds strips through
 * moveTo and lineTo, calls finish() and then reads the result back through getStream and
 * getIndexes. The helpers turn those raw bytes into vertices and relative indexes, and they rely
 * on a finish() that returned true, as they do not test for null. The later tests cover builds too
 * long for one mesh and the colour pairs stored in the vertices.
 */
#include "overlay/line/overlay_line_builders.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "map_base/mesh/color_argb.h"
#include "overlay/line/map_polyline_color_overlay_item.h"
#include "overlay/line/route_line_constants.h"

namespace veld {
namespace {

// The layout of vertex mode 1: position at byte 0, extrusion at 12, texture coordinates at 24. The
// position stays on the line's own point and the extrusion holds the offset sideways or beyond the
// end, so tests check the two separately.
struct Vertex32 {
  float position[3];
  float extrusion[3];
  float uv[2];
};
static_assert(sizeof(Vertex32) == kLineVertexStride, "32-byte vertices");

// The position stream starts at byte 0 of the array, so index times the stride finds the whole
// vertex, not just its position. The index is not checked and must lie below getVertexCount(mesh).
Vertex32 VertexAt(const OverlayLineBuilder& b, int32_t index, int32_t mesh = 0) {
  int32_t bytes = 0;
  const uint8_t* base = b.getStream(kLineStreamPosition, bytes, mesh);
  Vertex32 v;
  memcpy(&v, base + static_cast<size_t>(index) * kLineVertexStride, sizeof v);
  return v;
}

// The last `n` indexes of the mesh, relative to `first`.
std::vector<int32_t> LastIndexes(const OverlayLineBuilder& b, int32_t n, int32_t first, int32_t mesh = 0) {
  // Subtracting `first` lets a quad be compared with small numbers such as 0, 1, 2 wherever it
  // sits in the mesh. `n` must not exceed the index count, or the loop would start below zero.
  int32_t bytes = 0;
  const uint16_t* indexes = b.getIndexes(bytes, mesh);
  const int32_t count = b.getIndexCount(mesh);
  std::vector<int32_t> out;
  for (int32_t i = count - n; i < count; ++i) out.push_back(indexes[i] - first);
  return out;
}

// Each inner vector becomes one strip, opened by moveTo with its first point. A strip must hold at
// least one point, because strip[0] is read without a check.
void Feed(OverlayLineBuilder& b, const std::vector<std::vector<vitrel::Vector3f>>& strips) {
  for (const auto& strip : strips) {
    b.moveTo(false, strip[0].x, strip[0].y, strip[0].z);
    for (size_t i = 1; i < strip.size(); ++i) b.lineTo(strip[i].x, strip[i].y, strip[i].z);
  }
}

TEST(PolylineLineBuilderTest, StreamsAreOffsetsIntoOneInterleavedArray) {
  PolylineLineBuilder b(false);
  b.setVertexMode(1);
  b.setWidth(4.0f);
  Feed(b, {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}});
  ASSERT_TRUE(b.finish());
  ASSERT_EQ(b.getMeshCount(), 1);
  EXPECT_EQ(b.getStride(), 32);
  EXPECT_EQ(b.getIndexSize(), 2);
  const int32_t count = b.getVertexCount();
  ASSERT_GT(count, 0);
  int32_t bytes = 0;
  const uint8_t* positions = b.getStream(kLineStreamPosition, bytes);
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(bytes, 32 * count);
  struct Case {
    int32_t type;
    int32_t offset;  // -1: none
  };
  const Case cases[] = {{kLineStreamPosition, 0},
                        {kLineStreamAttributes, 12},
                        {kLineStreamTexcoord, 24},
                        {kLineStreamNone, -1},
                        {0, -1},
                        {7, -1}};
  // Unknown types (0 and 7) must answer like kLineStreamNone, with a null pointer and a byte count
  // of 0. `bytes` still holds the size from the previous call, so a count left unwritten would
  // show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const uint8_t* stream = b.getStream(c.type, bytes);
    if (c.offset < 0) {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(bytes, 0);
    } else {
      EXPECT_EQ(stream - positions, c.offset);
      // A stream runs from its offset to the end of the shared array, so its size shrinks by that
      // offset. With 5 vertices the texture coordinates would report 160 - 24 = 136 bytes.
      EXPECT_EQ(bytes, 32 * count - c.offset);
    }
  }
  // The build has one mesh, number 0, so asking for mesh 1 gives null rather than data of another
  // mesh.
  EXPECT_EQ(b.getStream(kLineStreamPosition, bytes, 1), nullptr);
  const uint16_t* indexes = b.getIndexes(bytes);
  ASSERT_NE(indexes, nullptr);
  EXPECT_EQ(bytes, 2 * b.getIndexCount());
  EXPECT_EQ(b.getIndexCount() % 3, 0);
  // The half widths are half the width.
  EXPECT_EQ(b.meshBuilder()->half_width, 2.0f);
  EXPECT_EQ(b.meshBuilder()->half_width_left, 2.0f);
  EXPECT_EQ(b.meshBuilder()->half_width_right, 2.0f);
  b.clear();
  EXPECT_FALSE(b.hasMesh());
}

TEST(PolylineLineBuilderTest, WidthOfZeroOrLessBuildsNothing) {
  // NaN needs its own case: it compares false with everything, so a plain `width <= 0` test would
  // let it through.
  for (float width : {0.0f, -3.0f, NAN}) {
    SCOPED_TRACE(width);
    PolylineLineBuilder b(false);
    b.setVertexMode(1);
    b.setWidth(width);
    Feed(b, {{{0, 0, 0}, {10, 0, 0}}});
    EXPECT_FALSE(b.finish());
    EXPECT_FALSE(b.hasMesh());
    EXPECT_EQ(b.getMeshCount(), 0);
    // Starts at -1 so that the 0 expected below proves getStream wrote the count even though it
    // returned null.
    int32_t bytes = -1;
    EXPECT_EQ(b.getStream(kLineStreamPosition, bytes), nullptr);
    EXPECT_EQ(bytes, 0);
  }
}

// lineTo without an earlier moveTo has no strip to extend. Two such points would make a segment if
// the first opened a strip by itself, so the failing finish() shows that it does not.
TEST(PolylineLineBuilderTest, PointsWithoutAStripAreDropped) {
  PolylineLineBuilder b(false);
  b.setVertexMode(1);
  b.setWidth(2.0f);
  b.lineTo(0, 0, 0);
  b.lineTo(5, 0, 0);
  EXPECT_FALSE(b.finish());
}

TEST(PolylineLineBuilderTest, FlatEndPieceIsAFlatQuad) {
  PolylineLineBuilder b(true);
  b.setVertexMode(1);
  b.setWidth(2.0f);
  b.setBorderRatio(0.5f);
  b.setBorderTextureLayout(0.1f, 0.2f, 0.3f, 0.4f);
  b.enableBorderTexture(1);
  Feed(b, {{{0, 0, 0}, {10, 0, 0}}});
  ASSERT_TRUE(b.finish());
  // The end piece is written last, so its four vertices close the vertex array and its six indexes
  // close the index array.
  const int32_t first = b.getVertexCount() - 4;
  EXPECT_EQ(LastIndexes(b, 6, first), (std::vector<int32_t>{0, 1, 2, 1, 3, 2}));
  // Half widths 1, border ratio 0.5: the quad reaches 0.5 beyond the end.
  const float expected[4][2] = {{0.0f, -1.0f}, {0.0f, 1.0f}, {0.5f, -1.0f}, {0.5f, 1.0f}};
  // u changes across the line and v along it: the side at extrusion y = -1 gets u 0.1 and the
  // other 0.3, while v goes from 0.2 at the end point to 0.4 at the outer edge. The layout
  // arguments are therefore u, v of one corner and then u, v of the opposite one.
  const float uv[4][2] = {{0.1f, 0.2f}, {0.3f, 0.2f}, {0.1f, 0.4f}, {0.3f, 0.4f}};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Vertex32 v = VertexAt(b, first + i);
    EXPECT_FLOAT_EQ(v.position[0], 10.0f);
    EXPECT_FLOAT_EQ(v.position[1], 0.0f);
    EXPECT_NEAR(v.extrusion[0], expected[i][0], 1e-6);
    EXPECT_NEAR(v.extrusion[1], expected[i][1], 1e-6);
    EXPECT_FLOAT_EQ(v.uv[0], uv[i][0]);
    EXPECT_FLOAT_EQ(v.uv[1], uv[i][1]);
  }
}

// Both builders get the same line and differ only in enableBorderTexture(1), so the difference in
// vertex count is due to the caps alone: 2 ends x 4 vertices = 8.
TEST(PolylineLineBuilderTest, CapsStayOffUntilSwitchedOn) {
  PolylineLineBuilder plain(false), capped(false);
  for (PolylineLineBuilder* b : {&plain, &capped}) {
    b->setVertexMode(1);
    b->setWidth(2.0f);
  }
  capped.enableBorderTexture(1);
  Feed(plain, {{{0, 0, 0}, {10, 0, 0}}});
  Feed(capped, {{{0, 0, 0}, {10, 0, 0}}});
  ASSERT_TRUE(plain.finish());
  ASSERT_TRUE(capped.finish());
  // A four-vertex cap at each end.
  EXPECT_EQ(capped.getVertexCount(), plain.getVertexCount() + 8);
  // Switching off acts on the mesh builder's cap style at once, without another finish().
  capped.enableBorderTexture(0);
  EXPECT_EQ(capped.meshBuilder()->cap_style, 0);
}

class ArrowLineBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b_.setVertexMode(1);
    b_.setWidth(2.0f);
    b_.enableBorderTexture(1);
    // The layout has to be set before the head rectangle, because setBorderTextureLayout also
    // overwrites the latter. The two rectangles do not overlap, so a vertex with u = 0.6 can be
    // told apart as part of the head.
    b_.setBorderTextureLayout(0.0f, 0.0f, 0.5f, 0.5f);
    b_.setArrowHeadTexRect(0.6f, 0.7f, 0.8f, 0.9f);
  }
  ArrowLineBuilder b_;
};

TEST_F(ArrowLineBuilderTest, LastStripEndsInTheHeadQuad) {
  Feed(b_, {{{0, 0, 0}, {10, 0, 0}}, {{20, 0, 0}, {30, 0, 0}}});
  ASSERT_TRUE(b_.finish());
  const int32_t first = b_.getVertexCount() - 4;
  EXPECT_EQ(b_.arrowBuilder()->arrowHeadVertex(), first);
  // The second triangle is 1, 2, 3 here, where the flat end piece of the polyline builder uses 1,
  // 3, 2.
  EXPECT_EQ(LastIndexes(b_, 6, first), (std::vector<int32_t>{0, 1, 2, 1, 2, 3}));
  // w = 1, d = (1, 0), n = (0, -1): P + n, P - n, then 2w further.
  const float offsets[4][2] = {{0, -1}, {0, 1}, {2, -1}, {2, 1}};
  const float uv[4][2] = {{0.6f, 0.7f}, {0.8f, 0.7f}, {0.6f, 0.9f}, {0.8f, 0.9f}};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Vertex32 v = VertexAt(b_, first + i);
    EXPECT_FLOAT_EQ(v.position[0], 30.0f);
    EXPECT_NEAR(v.extrusion[0], offsets[i][0], 1e-6);
    EXPECT_NEAR(v.extrusion[1], offsets[i][1], 1e-6);
    EXPECT_FLOAT_EQ(v.uv[0], uv[i][0]);
    EXPECT_FLOAT_EQ(v.uv[1], uv[i][1]);
  }
  // The first strip keeps the ordinary cap with the cap rectangle.
  int32_t headUvs = 0;
  for (int32_t i = 0; i < b_.getVertexCount(); ++i) headUvs += VertexAt(b_, i).uv[0] == 0.6f ? 1 : 0;
  // Two of the head's four corners have u = 0.6, so a count of 2 means one head for both strips
  // together. Exact comparison works because the rectangle's value is copied unchanged into the
  // vertex.
  EXPECT_EQ(headUvs, 2);
}

TEST_F(ArrowLineBuilderTest, BorderLayoutOverwritesTheHeadRectangle) {
  b_.setBorderTextureLayout(0.1f, 0.1f, 0.2f, 0.2f);
  const float* head = b_.arrowBuilder()->arrowHeadTexRect();
  EXPECT_EQ(head[0], 0.1f);
  EXPECT_EQ(head[3], 0.2f);
}

// The tip of this line spans x 10 to 12 and y -1 to 1, so the origin (1000, 2000) gives 1010 to
// 1012 and 1999 to 2001. The second call passes another origin and still appends the first bound;
// the new origin counts only after reset() and a new build.
TEST_F(ArrowLineBuilderTest, TipBoundStaysUntilReset) {
  Feed(b_, {{{0, 0, 0}, {10, 0, 0}}});
  ASSERT_TRUE(b_.finish());
  std::vector<LineWorldBound> bounds;
  b_.appendTipBound(1000.0, 2000.0, 0.0, &bounds);
  b_.appendTipBound(0.0, 0.0, 0.0, &bounds);
  ASSERT_EQ(bounds.size(), 2u);
  for (const LineWorldBound& r : bounds) {
    EXPECT_DOUBLE_EQ(r.minX, 1010.0);
    EXPECT_DOUBLE_EQ(r.maxX, 1012.0);
    EXPECT_DOUBLE_EQ(r.minY, 1999.0);
    EXPECT_DOUBLE_EQ(r.maxY, 2001.0);
  }
  b_.reset();
  Feed(b_, {{{0, 0, 0}, {10, 0, 0}}});
  ASSERT_TRUE(b_.finish());
  bounds.clear();
  b_.appendTipBound(0.0, 0.0, 0.0, &bounds);
  ASSERT_EQ(bounds.size(), 1u);
  EXPECT_DOUBLE_EQ(bounds[0].minX, 10.0);
}

// Without a head, appendTipBound still adds one entry, an empty one, so the list grows by one per
// call either way.
TEST_F(ArrowLineBuilderTest, NoHeadNoTipBound) {
  b_.enableBorderTexture(0);
  Feed(b_, {{{0, 0, 0}, {10, 0, 0}}});
  ASSERT_TRUE(b_.finish());
  std::vector<LineWorldBound> bounds;
  b_.appendTipBound(0.0, 0.0, 0.0, &bounds);
  ASSERT_EQ(bounds.size(), 1u);
  EXPECT_TRUE(bounds[0].isEmpty());
}

TEST(ArrowLineBuilderModeTest, FlatVerticesHaveTheirOwnStreams) {
  ArrowLineBuilder b;
  b.setVertexMode(0);
  b.setWidth(2.0f);
  Feed(b, {{{0, 0, 0}, {10, 0, 0}}});
  ASSERT_TRUE(b.finish());
  EXPECT_EQ(b.getStride(), 24);
  int32_t bytes = 0;
  const uint8_t* positions = b.getStream(kLineStreamPosition, bytes);
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(bytes, 24 * b.getVertexCount());
  EXPECT_EQ(b.getStream(kLineStreamTexcoord, bytes) - positions, 16);
  EXPECT_EQ(b.getStream(kLineStreamAttributes, bytes), nullptr);
  EXPECT_EQ(b.getStream(kLineStreamNone, bytes), nullptr);
  // The stride follows the mode at once, before any new build.
  b.setVertexMode(1);
  EXPECT_EQ(b.getStride(), 32);
}

// A zigzag whose every inner point makes a join.
std::vector<vitrel::Vector3f> Zigzag(int32_t n, float x0) {
  std::vector<vitrel::Vector3f> pts;
  // Points step 10 in x and alternate between y = 0 and y = 10, so the direction turns by 90
  // degrees at each inner point. For odd positions, such as the last of an even n, y is 10.
  for (int32_t i = 0; i < n; ++i) pts.emplace_back(x0 + 10.0f * i, (i % 2) * 10.0f, 0.0f);
  return pts;
}

void ExpectWholeMeshes(const OverlayLineBuilder& b) {
  for (int32_t m = 0; m < b.getMeshCount(); ++m) {
    SCOPED_TRACE(m);
    const int32_t vertices = b.getVertexCount(m);
    EXPECT_GT(vertices, 0);
    EXPECT_LE(vertices, kLineMeshMaxVertices);
    int32_t bytes = 0;
    const uint16_t* indexes = b.getIndexes(bytes, m);
    EXPECT_EQ(b.getIndexCount(m) % 3, 0);
    // Indexes count from the start of their own mesh, so the largest must stay below that mesh's
    // vertex count. A triangle still pointing into the mesh before a cut would break this.
    int32_t maxIndex = -1;
    for (int32_t i = 0; i < b.getIndexCount(m); ++i) maxIndex = std::max<int32_t>(maxIndex, indexes[i]);
    EXPECT_LT(maxIndex, vertices);
  }
}

TEST(LineBuilderSplitTest, LongBuildsAreCutIntoMeshesOfWholeIndexes) {
  struct Case {
    const char* name;
    std::vector<std::vector<vitrel::Vector3f>> strips;
  };
  std::vector<std::vector<vitrel::Vector3f>> manyStrips;
  // Each strip is 19990 long and starts 30000 after the one before, so strips do not overlap in x.
  // The last runs from 330000 to 349990.
  for (int32_t s = 0; s < 12; ++s) manyStrips.push_back(Zigzag(2000, 30000.0f * s));
  const Case cases[] = {{"one long strip", {Zigzag(30000, 0.0f)}}, {"many strips", manyStrips}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolylineLineBuilder b(false);
    b.setVertexMode(1);
    b.setWidth(2.0f);
    Feed(b, c.strips);
    ASSERT_TRUE(b.finish());
    EXPECT_GE(b.getMeshCount(), 2);
    ExpectWholeMeshes(b);
    // The meshes together reach both ends of the line.
    float minX = 1e30f, maxX = -1e30f;
    for (int32_t m = 0; m < b.getMeshCount(); ++m)
      for (int32_t i = 0; i < b.getVertexCount(m); ++i) {
        const Vertex32 v = VertexAt(b, i, m);
        minX = std::min(minX, v.position[0]);
        maxX = std::max(maxX, v.position[0]);
      }
    // Exact equality holds because these coordinates are whole numbers below 2^24, which a float
    // stores without rounding, and the line's width is kept in the extrusion, not in the position.
    EXPECT_EQ(minX, c.strips.front().front().x);
    EXPECT_EQ(maxX, c.strips.back().back().x);
  }
}

TEST(LineBuilderSplitTest, SplitArrowKeepsOneHeadAtTheEnd) {
  ArrowLineBuilder b;
  b.setVertexMode(1);
  b.setWidth(2.0f);
  b.enableBorderTexture(1);
  b.setBorderTextureLayout(0.0f, 0.0f, 0.5f, 0.5f);
  b.setArrowHeadTexRect(0.75f, 0.75f, 1.0f, 1.0f);
  Feed(b, {Zigzag(30000, 0.0f)});
  ASSERT_TRUE(b.finish());
  ASSERT_GE(b.getMeshCount(), 2);
  ExpectWholeMeshes(b);
  const int32_t last = b.getMeshCount() - 1;
  for (int32_t m = 0; m <= last; ++m) {
    int32_t heads = 0;
    // u = 0.75 lies outside the cap rectangle, which ends at 0.5, so it marks head vertices. Two
    // of them belong to one head, and a head copied at a cut would show up in an earlier mesh.
    for (int32_t i = 0; i < b.getVertexCount(m); ++i) heads += VertexAt(b, i, m).uv[0] == 0.75f ? 1 : 0;
    EXPECT_EQ(heads, m == last ? 2 : 0) << "mesh " << m;
  }
  std::vector<LineWorldBound> bounds;
  b.appendTipBound(0.0, 0.0, 0.0, &bounds);
  ASSERT_EQ(bounds.size(), 1u);
  // The tip's x is about 299992.12. Floats near 300000 are 0.03125 apart, which is why the
  // tolerance is as wide as 0.1.
  EXPECT_FALSE(bounds[0].isEmpty());
  // The last segment rises at 45 degrees: n and 2w d add 3 x 0.7071 in x.
  EXPECT_NEAR(bounds[0].maxX, 299990.0 + 3.0 * 0.70710678, 0.1);
}

// Without blending every vertex carries the colour pair of its point as
// r, g, b, a floats: also where only one colour of the pair changes from
// one point to the next, and after a reset with other colours.
TEST(ColorLineBuilderTest, VerticesCarryTheirPointsColourPairs) {
  struct Pair {
    uint32_t a;
    uint32_t b;
  };
  const std::vector<std::vector<Pair>> builds = {
      {{0xFFFF0000u, 0xFF00FF00u}, {0xFFFF0000u, 0xFF0000FFu}, {0x800000FFu, 0xFF0000FFu}, {0x800000FFu, 0xFF0000FFu}},
      {{0xFF00FF00u, 0xFFFF0000u}, {0x40FFFFFFu, 0xFFFF0000u}, {0x40FFFFFFu, 0x20102030u}, {0xFF00FF00u, 0xFFFF0000u}},
  };
  ColorLineBuilder b;
  b.setColorGradient(false);
  b.setVertexMode(1);
  b.setWidth(2.0f);
  for (size_t build = 0; build < builds.size(); ++build) {
    SCOPED_TRACE(build);
    const std::vector<Pair>& pairs = builds[build];
    // Mode, width and gradient are set once above the loop, so reset() must drop the points and
    // colours but keep these settings for the second build.
    b.reset();
    for (size_t i = 0; i < pairs.size(); ++i) {
      const float x = 10.0f * static_cast<float>(i);
      const float y = i % 2 == 0 ? 0.0f : 3.0f;
      if (i == 0) {
        b.moveTo(false, pairs[i].a, pairs[i].b, x, y, 0.0f);
      } else {
        b.lineTo(pairs[i].a, pairs[i].b, x, y, 0.0f);
      }
    }
    ASSERT_TRUE(b.finish());
    ASSERT_GT(b.getVertexCount(), 0);
    int32_t bytes = 0;
    const uint8_t* colours_a = b.getStream(kRouteStreamColorA, bytes);
    const uint8_t* colours_b = b.getStream(kRouteStreamColorB, bytes);
    ASSERT_NE(colours_a, nullptr);
    ASSERT_NE(colours_b, nullptr);
    std::vector<bool> seen(pairs.size(), false);
    for (int32_t v = 0; v < b.getVertexCount(); ++v) {
      float got[8];
      memcpy(got, colours_a + static_cast<size_t>(v) * b.getStride(), 4 * sizeof(float));
      memcpy(got + 4, colours_b + static_cast<size_t>(v) * b.getStride(), 4 * sizeof(float));
      bool known = false;
      // The search goes on after a match, so points with equal pairs are all marked as seen.
      // Comparing bytes is exact because the expected floats come from ColorARGBToFloat4, and it
      // keeps a from one point and b from another from passing as a match.
      for (size_t i = 0; i < pairs.size(); ++i) {
        float want[8];
        ColorARGBToFloat4(pairs[i].a, want);
        ColorARGBToFloat4(pairs[i].b, want + 4);
        if (memcmp(got, want, sizeof want) == 0) {
          seen[i] = true;
          known = true;
        }
      }
      EXPECT_TRUE(known) << "vertex " << v;
    }
    // The last point closes the line; every point before it has a piece.
    for (size_t i = 0; i + 1 < pairs.size(); ++i) EXPECT_TRUE(seen[i]) << "point " << i;
  }
}

}  // namespace
}  // namespace veld
