// The status, plain route and coloured route line builders: the values
// their vertices carry, their vertex streams, their point rules and the
// distance ranges of the coloured builder.
#include "overlay/line/route_line_builders.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "overlay/line/status_line_builder.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

// Float `word` (0-based, 4-byte words) of vertex `index`.
float WordOf(const OverlayLineBuilder& b, int32_t index, int32_t word) {
  int32_t bytes = 0;
  const uint8_t* base = b.getStream(kRouteStreamPosition, bytes);
  float f = 0;
  memcpy(&f, base + static_cast<size_t>(index) * b.getStride() + static_cast<size_t>(word) * 4, sizeof f);
  return f;
}

// A three-point line with a bend (a join and an end quad); the tests read
// the vertex count rather than assume it.
template <class Feed>
void BuildBent(OverlayLineBuilder& b, Feed feed) {
  b.setWidth(4.0f);
  b.setVertexMode(kRouteVertexModeRequestSolid);
  feed(0, 0.0, 0.0);
  feed(1, 10.0, 0.0);
  feed(2, 20.0, 4.0);
  ASSERT_TRUE(b.finish());
}

TEST(RouteLineBuildersTest, DistancesAreTruncated) {
  struct Case {
    float in;
    uint32_t asUnsigned;
    int32_t asInt;
  };
  const Case cases[] = {
      {12.9f, 12u, 12},
      {-3.5f, 0u, -3},
      {0.0f, 0u, 0},
      {NAN, 0u, 0},
      {INFINITY, std::numeric_limits<uint32_t>::max(), 0},
      {1e12f, std::numeric_limits<uint32_t>::max(), std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RouteDistanceToUnsigned(c.in), c.asUnsigned);
    EXPECT_EQ(RouteDistanceToInt(c.in), c.asInt);
  }
}

TEST(RouteLineBuildersTest, StreamsSitAtTheirOffsets) {
  StatusLineBuilder status;
  RouteLineBuilder plain;
  ColorRouteLineBuilder colour;
  BuildBent(status, [&](int i, double x, double y) {
    if (i == 0) status.moveTo(false, 1, 0.0f, x, y, 0.0);
    else status.lineTo(1, 1.0f, x, y, 0.0);
  });
  BuildBent(plain, [&](int i, double x, double y) {
    if (i == 0) plain.moveTo(false, x, y, 0.0, 0.0f);
    else plain.lineTo(x, y, 0.0, 1.0f);
  });
  BuildBent(colour, [&](int i, double x, double y) {
    if (i == 0) colour.moveTo(false, 1u, 2u, x, y, 0.0, 0.0f);
    else colour.lineTo(1u, 2u, x, y, 0.0, 1.0f);
  });
  constexpr int32_t kNone = -1;      // null, bytes left as they were
  constexpr int32_t kNoneZero = -2;  // null, bytes set to 0
  struct Case {
    const char* name;
    const OverlayLineBuilder* builder;
    int32_t stride;
    int32_t attribute;
    int32_t offset;
  };
  const Case cases[] = {
      {"status position", &status, kStatusLineStride, kRouteStreamPosition, 0},
      {"status attributes", &status, kStatusLineStride, kRouteStreamAttributes, 12},
      {"status texcoord", &status, kStatusLineStride, kRouteStreamTexcoord, 24},
      {"status status", &status, kStatusLineStride, kRouteStreamStatus, 32},
      {"status distance", &status, kStatusLineStride, kRouteStreamValue, 36},
      {"status colour A", &status, kStatusLineStride, kRouteStreamColorA, kNone},
      {"status colour B", &status, kStatusLineStride, kRouteStreamColorB, kNone},
      {"status 8", &status, kStatusLineStride, 8, kNone},
      {"plain texcoord", &plain, kRouteLineStride, kRouteStreamTexcoord, 24},
      {"plain value", &plain, kRouteLineStride, kRouteStreamValue, 32},
      {"plain colour A", &plain, kRouteLineStride, kRouteStreamColorA, kNoneZero},
      {"plain colour B", &plain, kRouteLineStride, kRouteStreamColorB, kNone},
      {"plain status", &plain, kRouteLineStride, kRouteStreamStatus, kNone},
      {"colour colour A", &colour, kColorRouteLineStride, kRouteStreamColorA, 32},
      {"colour colour B", &colour, kColorRouteLineStride, kRouteStreamColorB, 48},
      {"colour value", &colour, kColorRouteLineStride, kRouteStreamValue, 64},
      {"colour status", &colour, kColorRouteLineStride, kRouteStreamStatus, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.builder->getStride(), c.stride);
    const int32_t n = c.builder->getVertexCount();
    ASSERT_GT(n, 0);
    int32_t base_bytes = 0;
    const uint8_t* base = c.builder->getStream(kRouteStreamPosition, base_bytes);
    int32_t bytes = 12345;
    const uint8_t* p = c.builder->getStream(c.attribute, bytes);
    if (c.offset < 0) {
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(bytes, c.offset == kNoneZero ? 0 : 12345);
      continue;
    }
    EXPECT_EQ(p, base + c.offset);
    EXPECT_EQ(bytes, n * c.stride - c.offset);
    int32_t index_bytes = 0;
    c.builder->getIndexes(index_bytes);
    EXPECT_EQ(index_bytes, c.builder->getIndexCount() * kRouteIndexSize);
    EXPECT_GT(c.builder->getIndexCount(), 0);
  }
}

TEST(RouteLineBuildersTest, VerticesCarryStatusAndDistance) {
  StatusLineBuilder b;
  b.setWidth(2.0f);
  b.moveTo(false, 3, 12.9f, 0.0, 0.0, 0.0);
  b.lineTo(5, -4.0f, 10.0, 0.0, 0.0);
  ASSERT_TRUE(b.finish());
  ASSERT_EQ(b.getVertexCount(), 4);  // one end quad
  // Near vertices belong to point 0, far ones to point 1.
  EXPECT_EQ(WordOf(b, 0, 8), 3.0f);
  EXPECT_EQ(WordOf(b, 0, 9), 12.0f);
  EXPECT_EQ(WordOf(b, 3, 8), 5.0f);
  EXPECT_EQ(WordOf(b, 3, 9), 0.0f);

  RouteLineBuilder r;
  r.setWidth(2.0f);
  r.moveTo(false, 0.0, 0.0, 0.0, 12.9f);
  r.lineTo(10.0, 0.0, 0.0, 30.5f);
  // A repeat within 1e-6 adds neither a point nor a value.
  EXPECT_EQ(r.lineTo(10.0 + 1e-7, 0.0, 0.0, 99.0f), maco::kAddPointDuplicate);
  EXPECT_EQ(r.mesh()->values, (std::vector<int32_t>{12, 30}));
  ASSERT_TRUE(r.finish());
  EXPECT_EQ(WordOf(r, 0, 8), 12.0f);
  EXPECT_EQ(WordOf(r, 3, 8), 30.0f);
}

TEST(RouteLineBuildersTest, RouteMeshRepeatsTheCornerValueOnANewRun) {
  RouteLineBuilder r;
  r.moveTo(false, 0.0, 0.0, 0.0, 0.0f);
  r.lineTo(10.0, 0.0, 0.0, 10.0f);
  EXPECT_EQ(r.lineTo(0.0, 0.5, 0.0, 20.0f), maco::kAddPointNewLine);
  EXPECT_EQ(r.mesh()->values, (std::vector<int32_t>{0, 10, 10, 20}));
  EXPECT_EQ(r.mesh()->points.count, 4);
}

TEST(RouteLineBuildersTest, ColouredMeshBlendsOrKeepsPointColours) {
  constexpr uint32_t kRed = 0xFFFF0000u;
  constexpr uint32_t kBlue = 0xFF0000FFu;
  for (bool blend : {true, false}) {
    SCOPED_TRACE(blend);
    ColorRouteLineBuilder b;
    b.setWidth(2.0f);
    b.setModeSwitch(blend);
    b.moveTo(false, kRed, kRed, 0.0, 0.0, 0.0, 0.0f);
    b.lineTo(kBlue, kBlue, 10.0, 0.0, 0.0, 10.0f);
    ASSERT_TRUE(b.finish());
    ASSERT_EQ(b.getVertexCount(), 4);
    // Word 8 is colour A's red, word 10 its blue; word 16 the value.
    for (int32_t v = 0; v < 4; ++v) {
      const bool far = v >= 2;
      const bool blue = far && blend;
      EXPECT_NEAR(WordOf(b, v, 8), blue ? 0.0f : 1.0f, 0.01f) << v;
      EXPECT_NEAR(WordOf(b, v, 10), blue ? 1.0f : 0.0f, 0.01f) << v;
      EXPECT_EQ(WordOf(b, v, 16), far ? 10.0f : 0.0f) << v;
    }
  }
}

TEST(RouteLineBuildersTest, RepeatedPointOnlyRecolours) {
  ColorRouteLineBuilder b;
  b.moveTo(false, 1u, 2u, 0.0, 0.0, 0.0, 5.0f);
  EXPECT_EQ(b.lineTo(3u, 4u, 1e-9, 0.0, 0.0, 50.0f), maco::kAddPointDuplicate);
  const ColorRangeLineMesh* m = b.mesh();
  EXPECT_EQ(m->points.count, 1);
  EXPECT_EQ(m->colors_a, (std::vector<uint32_t>{3u}));
  EXPECT_EQ(m->colors_b, (std::vector<uint32_t>{4u}));
  EXPECT_EQ(m->values, (std::vector<int32_t>{5}));
  EXPECT_EQ(b.lineTo(5u, 6u, NAN, 0.0, 0.0, 1.0f), maco::kAddPointRejected);
  EXPECT_EQ(m->colors_a.size(), 1u);
}

// Globe mode with subdivision: a segment cut into 4 pieces carries its
// colours and values at t = 0.25, 0.5, 0.75 and 1, every point lies on the
// sphere, and a right-angle turn with joins repeats the corner with its old
// values. The plane mode subdivides the same way when the switch is on.
TEST(RouteLineBuildersTest, GlobeAndSubdividedPiecesInterpolateColours) {
  constexpr uint32_t kFrom = 0xFF000000u;
  constexpr uint32_t kTo = 0xFFC8C8C8u;  // 200 in each colour channel
  // Level-20 world units around the fixture city.
  constexpr float kX = 219000000.0f;
  constexpr float kY = 101000000.0f;
  for (int32_t mode : {maco::kLineCoordGlobe, maco::kLineCoordPlane}) {
    SCOPED_TRACE(mode);
    ColorRangeLineMesh m;
    m.input.coord_mode = mode;
    m.input.subdivide = true;
    m.input.max_piece_length = 100.0;
    m.split_sharp_turns = 1;
    m.MoveTo(false, kFrom, kFrom, kX, kY, 0.0f, 0);
    // 384 units (a float step of these coordinates is 16) with pieces of at
    // most 100: n = 3, four equal pieces.
    ASSERT_EQ(m.LineTo(kTo, kTo, kX + 384.0f, kY, 0.0f, 400), maco::kAddPointAppended);
    ASSERT_EQ(m.points.count, 5);
    const uint32_t expected[] = {kFrom, 0xFF323232u, 0xFF646464u, 0xFF969696u, kTo};
    const int32_t values[] = {0, 100, 200, 300, 400};
    for (int32_t k = 0; k < 5; ++k) {
      EXPECT_EQ(m.colors_a[static_cast<size_t>(k)], expected[k]) << k;
      EXPECT_EQ(m.values[static_cast<size_t>(k)], values[k]) << k;
      const vitrel::Vector3f p = m.points.points[k];
      const double r =
          sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y + static_cast<double>(p.z) * p.z);
      if (mode == maco::kLineCoordGlobe) {
        EXPECT_NEAR(r, 6378137.0, 2.0) << k;
      } else {
        EXPECT_NEAR(p.x, kX + 384.0f * (k / 4.0f), 16.0f) << k;
      }
    }
    // A right-angle turn: a continuation run that starts at the corner.
    EXPECT_EQ(m.LineTo(kFrom, kFrom, kX + 384.0f, kY + 50.0f, 0.0f, 450), maco::kAddPointNewLine);
    ASSERT_EQ(m.LineCount(), 2);
    EXPECT_EQ(m.points.count, 7);
    EXPECT_EQ(m.colors_a[5], kTo);
    EXPECT_EQ(m.values[5], 400);
    EXPECT_EQ(m.colors_a[6], kFrom);
    EXPECT_EQ(m.values[6], 450);
    EXPECT_EQ(m.colors_a.size(), 7u);
    EXPECT_EQ(m.values.size(), 7u);
    m.SetRangeHandlingOn();
    EXPECT_TRUE(m.Build());
  }
}

// Position and extrusion (six floats) of every vertex of a coloured mesh.
std::vector<std::vector<float>> PositionsAndExtrusions(const ColorLineMesh& m) {
  const MeshIndexArray& mesh = m.GetMesh();
  std::vector<std::vector<float>> out;
  for (int32_t i = 0; i < mesh.vertex_count; ++i) {
    std::vector<float> v(6);
    memcpy(v.data(), mesh.vertices + static_cast<size_t>(i) * mesh.vertex_stride, 6 * sizeof(float));
    out.push_back(v);
  }
  return out;
}

// Both coloured meshes draw a globe-mode line as wide on the ground as in
// plane mode: a route of three legs (turning left by 60 degrees, then
// right by 90) in several headings and at latitudes from the equator to
// the far north and south has, at every vertex, the plane-mode extrusion
// of that vertex taken into the local east and north (plane x east, plane
// y south), and nothing along the local up.
TEST(RouteLineBuildersTest, GlobeModeLinesAreAsWideOnTheGroundAsInPlaneMode) {
  const double kPi = 3.14159265358979;
  constexpr double kLeg = 4800.0;
  for (bool range : {false, true}) {
    for (double lat : {0.0, 40.0, 66.0, -33.0}) {
      for (double heading : {0.0, 90.0, 135.0, 290.0}) {
        SCOPED_TRACE(testing::Message() << (range ? "range mesh" : "colour mesh") << ", latitude " << lat
                                        << ", heading " << heading);
        double x = 0.0, y = 0.0;
        LonLatToPixel20(113.7, lat, x, y);
        std::vector<std::pair<float, float>> route = {{static_cast<float>(x), static_cast<float>(y)}};
        double h = heading;
        for (double turn : {0.0, 60.0, -90.0}) {
          h += turn;
          x += kLeg * cos(h * kPi / 180.0);
          y -= kLeg * sin(h * kPi / 180.0);
          route.push_back({static_cast<float>(x), static_cast<float>(y)});
        }
        std::unique_ptr<ColorLineMesh> plane(range ? new ColorRangeLineMesh : new ColorLineMesh);
        std::unique_ptr<ColorLineMesh> globe(range ? new ColorRangeLineMesh : new ColorLineMesh);
        for (ColorLineMesh* m : {plane.get(), globe.get()}) {
          m->half_width = 5.0f;
          m->half_width_left = 5.0f;
          m->half_width_right = 3.0f;
          m->cap_style = 1;
          m->always_cap_start = 1;
        }
        globe->input.coord_mode = maco::kLineCoordGlobe;
        for (ColorLineMesh* m : {plane.get(), globe.get()}) {
          m->MoveTo(true, 1u, 1u, route[0].first, route[0].second, 0.0f);
          for (size_t k = 1; k < route.size(); ++k) m->LineTo(2u, 2u, route[k].first, route[k].second, 0.0f);
          ASSERT_TRUE(m->Build());
        }
        const std::vector<std::vector<float>> pv = PositionsAndExtrusions(*plane);
        const std::vector<std::vector<float>> gv = PositionsAndExtrusions(*globe);
        ASSERT_EQ(gv.size(), pv.size());
        for (size_t i = 0; i < gv.size(); ++i) {
          const std::vector<float>& g = gv[i];
          const double r = sqrt(static_cast<double>(g[0]) * g[0] + static_cast<double>(g[1]) * g[1] +
                                static_cast<double>(g[2]) * g[2]);
          ASSERT_NEAR(r, kEarthRadius, 2.0) << i;
          const double up[3] = {g[0] / r, g[1] / r, g[2] / r};
          const double e = hypot(up[0], up[1]);
          const double east[3] = {up[1] / e, -up[0] / e, 0.0};
          const double north[3] = {east[1] * up[2] - east[2] * up[1], east[2] * up[0] - east[0] * up[2],
                                   east[0] * up[1] - east[1] * up[0]};
          auto along = [&](const double axis[3]) { return g[3] * axis[0] + g[4] * axis[1] + g[5] * axis[2]; };
          EXPECT_NEAR(along(east), pv[i][3], 0.05) << "vertex " << i;
          EXPECT_NEAR(along(north), -pv[i][4], 0.05) << "vertex " << i;
          EXPECT_NEAR(along(up), 0.0, 0.05) << "vertex " << i;
        }
      }
    }
  }
}

// The globe mode builds: a route of a globe view is not lost at its mesh.
TEST(RouteLineBuildersTest, GlobeRouteBuildsAMesh) {
  ColorRouteLineBuilder b;
  b.setWidth(2.0f);
  b.mesh()->input.coord_mode = maco::kLineCoordGlobe;
  b.moveTo(false, 1u, 1u, 219000000.0, 101000000.0, 0.0, 0.0f);
  EXPECT_EQ(b.lineTo(2u, 2u, 219000500.0, 101000000.0, 0.0, 500.0f), maco::kAddPointAppended);
  EXPECT_TRUE(b.finish());
  EXPECT_GT(b.getVertexCount(), 0);
  // An unknown mode starts no run.
  ColorLineMesh unknown;
  unknown.input.coord_mode = 7;
  unknown.MoveTo(false, 1u, 1u, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(unknown.LineTo(1u, 1u, 10.0f, 0.0f, 0.0f), maco::kAddPointRejected);
  EXPECT_EQ(unknown.points.count, 0);
}

TEST(RouteLineBuildersTest, RangesConfineTheTexture) {
  ColorRangeLineMesh m;
  m.SetRangeHandlingOn();
  m.tex_u0 = 0.1f;
  m.tex_v0 = 0.2f;
  m.tex_u1 = 0.9f;
  m.tex_v1 = 0.8f;
  m.SetRanges({{100, 200}, {400, 500}});
  const vitrel::Vector2f own{0.5f, 0.5f};
  struct Case {
    int32_t value;
    int32_t side;
    float u, v;
  };
  // Looked up in line order, as the vertices arrive.
  const Case cases[] = {
      {50, 1, 0.1f, 0.2f},                          // before the first range: v0
      {100, 0, 0.9f, 0.2f},                         // a range's start is outside
      {150, 1, 0.5f, 0.2f + 0.5f * (0.8f - 0.2f)},  // inside at half its length
      {300, 1, 0.1f, 0.8f},                         // between ranges: v1
      {450, 0, 0.5f, 0.5f},                         // inside the second
      {600, 1, 0.1f, 0.8f},                         // after the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const vitrel::Vector2f uv = m.RangeTexCoord(c.value, c.side, own);
    EXPECT_FLOAT_EQ(uv.x, c.u);
    EXPECT_FLOAT_EQ(uv.y, c.v);
  }
  EXPECT_TRUE(m.ranges_finished);
  // Range handling off: the line's own coordinate.
  ColorRangeLineMesh off;
  off.SetRanges({{100, 200}});
  EXPECT_FLOAT_EQ(off.RangeTexCoord(50, 1, own).x, 0.5f);
  // Reset forgets the ranges.
  m.Reset();
  EXPECT_TRUE(m.ranges.empty());
  EXPECT_EQ(m.current_range, kColorRangeNone);
}

TEST(RouteLineBuildersTest, RoundJoinsAndFlatModeKeepTheLayout) {
  // The coloured route mesh starts with its second flag (round joins) on;
  // every vertex must still be a 68-byte vertex with its point's values.
  ColorRouteLineBuilder b;
  b.setWidth(2.0f);
  b.setVertexMode(0);
  b.moveTo(false, 1u, 1u, 0.0, 0.0, 0.0, 0.0f);
  b.lineTo(2u, 2u, 10.0, 0.0, 0.0, 10.0f);
  b.lineTo(3u, 3u, 10.0, 10.0, 0.0, 20.0f);
  ASSERT_TRUE(b.finish());
  int32_t bytes = 0;
  b.getStream(kRouteStreamPosition, bytes);
  EXPECT_EQ(bytes, b.getVertexCount() * kColorRouteLineStride);
  for (int32_t v = 0; v < b.getVertexCount(); ++v) {
    const float x = WordOf(b, v, 0), y = WordOf(b, v, 1), value = WordOf(b, v, 16);
    EXPECT_EQ(value, x == 0.0f ? 0.0f : (y == 0.0f ? 10.0f : 20.0f)) << v;
  }
}

TEST(RouteLineBuildersTest, OversizedBuildsMakeNoMesh) {
  std::vector<std::unique_ptr<OverlayLineBuilder>> builders;
  builders.push_back(std::make_unique<StatusLineBuilder>());
  builders.push_back(std::make_unique<RouteLineBuilder>());
  builders.push_back(std::make_unique<ColorRouteLineBuilder>());
  for (auto& b : builders) {
    b->setWidth(2.0f);
    b->moveTo(false, 0.0f, 0.0f, 0.0f);
    // A gentle zigzag of five-vertex joins: past 65,535 vertices.
    for (int32_t i = 1; i < 14000; ++i) b->lineTo(i * 10.0f, (i % 2) * 1.0f, 0.0f);
    EXPECT_FALSE(b->finish());
    EXPECT_FALSE(b->hasMesh());
    EXPECT_EQ(b->getMeshCount(), 0);
    int32_t bytes = 7;
    EXPECT_EQ(b->getStream(kRouteStreamPosition, bytes), nullptr);
  }
}

TEST(RouteLineBuildersTest, RefusedMoveToStartsNoRun) {
  StatusLineBuilder status;
  RouteLineBuilder plain;
  ColorRouteLineBuilder colour;
  struct Case {
    const char* name;
    OverlayLineBuilder* builder;
    std::function<int32_t()> points;
  };
  const Case cases[] = {
      {"status", &status, [&] { return status.mesh()->points.count; }},
      {"plain", &plain, [&] { return plain.mesh()->points.count; }},
      {"coloured", &colour, [&] { return colour.mesh()->points.count; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.builder->moveTo(false, 0.0f, 0.0f, 0.0f);
    c.builder->lineTo(10.0f, 0.0f, 0.0f);
    // A move-to that is not finite: the points after it must not extend
    // the first run.
    c.builder->moveTo(false, NAN, 0.0f, 0.0f);
    c.builder->lineTo(10.0f, 50.0f, 0.0f);
    c.builder->lineTo(20.0f, 50.0f, 0.0f);
    EXPECT_EQ(c.points(), 2);
    c.builder->moveTo(false, 10.0f, 50.0f, 0.0f);
    c.builder->lineTo(20.0f, 50.0f, 0.0f);
    EXPECT_EQ(c.points(), 4);
    // Reset closes the run.
    c.builder->reset();
    c.builder->lineTo(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(c.points(), 0);
  }
}

}  // namespace
}  // namespace veld
