#include "scene/line_component/line_mesh_pieces.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "qtk/geo_converter.h"

namespace veld {
namespace {

using vitrel::Vector3d;

// Render parameters whose rebuild area is [x0, x1] x [y0, y1].
LineRenderParams ParamsWithArea(double x0, double y0, double x1, double y1, int32_t ox = 0, int32_t oy = 0) {
  LineRenderParams p;
  p.area[0] = x0;
  p.area[1] = y0;
  p.area[2] = x1;
  p.area[3] = y1;
  p.origin[0] = ox;
  p.origin[1] = oy;
  return p;
}

LineDescription WorldLine(float width) {
  LineDescription d;
  d.mode = kLineModeWorld;
  d.widthBlock.referenceWidth = width;
  return d;
}

TEST(LineMeshPieces, PointsConvertByMode) {
  const LinePoint p{116.4, 39.9, 10.0};
  const Vector3d origin(100.0, 200.0, 5.0);
  const Vector3d relative = ConvertLinePoint(kLineModeRelative, origin, 0.5, p);
  EXPECT_DOUBLE_EQ(relative.x, 116.4 - 100.0);
  EXPECT_DOUBLE_EQ(relative.z, 10.0 - 5.0 + 0.5);
  const Vector3d world = ConvertLinePoint(kLineModeWorld, origin, 0.5, p);
  EXPECT_DOUBLE_EQ(world.x, 116.4);
  EXPECT_DOUBLE_EQ(world.z, 10.5);
  double x = 0, y = 0;
  LonLatToPixel(20, p.lon, p.lat, x, y);
  const Vector3d lonlat = ConvertLinePoint(kLineModeLonLat, origin, 0.5, p);
  EXPECT_DOUBLE_EQ(lonlat.x, x - 100.0);
  EXPECT_DOUBLE_EQ(lonlat.y, y - 200.0);
  EXPECT_NEAR(lonlat.z, 10.0 * kLineHeightToWorldScale + 0.5 - 5.0, 1e-9);
}

TEST(LineMeshPieces, ThinLinesAreLineListsCountedFromTheirOwnVertices) {
  ThinLinePiece piece;
  LineDescription line = WorldLine(1.0f);
  line.mode = kLineModeBitKeepPoints;
  const LineRenderParams params = ParamsWithArea(0, 0, 1000, 1000, 10, 20);
  ASSERT_TRUE(piece.setupLine(line, params, nullptr));
  OverlayMeshData mesh;
  const LinePointVector five = {{10, 20, 0}, {30, 20, 0}, {30, 40, 0}, {50, 40, 0}, {50, 60, 0}};
  piece.build(five, line, params, &mesh, nullptr);
  ASSERT_TRUE(piece.upload(&mesh));
  EXPECT_EQ(mesh.getVertexCount(), 5u);
  EXPECT_EQ(mesh.getIndexCount(), 8u);
  EXPECT_EQ(mesh.vertexType, kLineVertexCodeThin);
  // Relative to the origin; the box holds (0, 0) and every point.
  EXPECT_DOUBLE_EQ(mesh.bounds[0], 0.0);
  EXPECT_DOUBLE_EQ(mesh.bounds[2], 40.0);
  EXPECT_DOUBLE_EQ(mesh.bounds[3], 40.0);
  // A second polyline in the same mesh indexes its own vertices.
  piece.build({{0, 0, 0}, {5, 5, 0}}, line, params, &mesh, nullptr);
  ASSERT_TRUE(piece.upload(&mesh));
  EXPECT_EQ(mesh.getIndexData()[8], 5);
  EXPECT_EQ(mesh.getIndexData()[9], 6);
  // One point builds nothing; a zero width draws no line.
  piece.build({{0, 0, 0}}, line, params, &mesh, nullptr);
  EXPECT_FALSE(piece.upload(&mesh));
  line.widthBlock.referenceWidth = 0.0f;
  EXPECT_FALSE(piece.setupLine(line, params, nullptr));
}

// A route of n points along x, 10 units apart.
LinePointVector StraightRoute(size_t n, double x0, double y) {
  LinePointVector r;
  for (size_t i = 0; i < n; ++i) r.push_back({x0 + 10.0 * static_cast<double>(i), y + (i % 2 == 0 ? 0.0 : 3.0), 0});
  return r;
}

TEST(LineMeshPieces, LongRoutesAreSplitIntoSubLinesOf2000Points) {
  ColoredDistanceLinePiece piece;
  const LineDescription line = WorldLine(4.0f);
  const LineRenderParams params = ParamsWithArea(0, 0, 1e6, 1e6);
  ASSERT_TRUE(piece.setupLine(line, params, nullptr));
  OverlayMeshData mesh;
  const LinePointVector route = StraightRoute(4500, 100.0, 100.0);
  piece.build(route, line, params, &mesh, nullptr);
  const ColoredDistanceLineStrokeBuilder& b = piece.builder();
  ASSERT_EQ(b.LineCount(), 3);
  EXPECT_EQ(b.line_counts[0], 2000);
  EXPECT_EQ(b.line_counts[1], 2000);
  EXPECT_EQ(b.line_counts[2], 4500 - 2 * 1999);
  for (int32_t l = 1; l < 3; ++l) {
    const vitrel::Vector3f first = b.points.points[b.line_starts[l]];
    const vitrel::Vector3f last_before = b.points.points[b.line_starts[l] - 1];
    EXPECT_EQ(first.x, last_before.x) << l;
    EXPECT_EQ(first.y, last_before.y) << l;
  }
  // Distances in thousandths: the last point's value is the total.
  const uint32_t last = b.Values().values[b.Values().count - 1];
  EXPECT_GT(last, 0u);
  ASSERT_TRUE(piece.upload(&mesh));
  EXPECT_EQ(mesh.vertexType, kLineVertexCodeColoredDistance);
  EXPECT_EQ(mesh.getStride(), kLineColoredDistanceVertexBytes);
  EXPECT_DOUBLE_EQ(mesh.totalLength, last);
}

TEST(LineMeshPieces, RoutesOutsideTheAreaBuildNothing) {
  ColoredDistanceLinePiece piece;
  const LineDescription line = WorldLine(4.0f);
  const LineRenderParams params = ParamsWithArea(0, 0, 50, 50);
  ASSERT_TRUE(piece.setupLine(line, params, nullptr));
  OverlayMeshData mesh;
  piece.build(StraightRoute(20, 1000.0, 1000.0), line, params, &mesh, nullptr);
  EXPECT_EQ(piece.builder().points.count, 0);
  EXPECT_FALSE(piece.upload(&mesh));
  EXPECT_EQ(mesh.getVertexCount(), 0u);
  EXPECT_EQ(mesh.vertexType, 0);
  // Only the visible stretch of a route that leaves and comes back.
  LinePointVector there_and_back = StraightRoute(6, 10.0, 10.0);
  for (double x : {5000.0, 5010.0}) there_and_back.push_back({x, 10.0, 0});
  for (double x : {20.0, 30.0}) there_and_back.push_back({x, 20.0, 0});
  piece.build(there_and_back, line, params, &mesh, nullptr);
  // The segment back from (5010, 10) crosses the area: the second sub-line
  // starts at its first point.
  ASSERT_EQ(piece.builder().LineCount(), 2);
  EXPECT_FLOAT_EQ(piece.builder().points.points[piece.builder().line_starts[1]].x, 5010.0f);
}

TEST(LineMeshPieces, RoutesAcrossTheAntimeridianStayNearAndSplitAtTheJump) {
  ColoredDistanceLinePiece piece;
  const LineDescription line = WorldLine(4.0f);
  const double half = kLineRouteWorldWidth * 0.5;
  const int32_t ox = static_cast<int32_t>(half);
  const LineRenderParams params = ParamsWithArea(-kLineRouteWorldWidth, -1e9, 2 * kLineRouteWorldWidth, 1e9, ox, 0);
  ASSERT_TRUE(piece.setupLine(line, params, nullptr));
  OverlayMeshData mesh;
  const LinePointVector route = {
      {kLineRouteWorldWidth - 200, 0, 0}, {kLineRouteWorldWidth - 100, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}};
  piece.build(route, line, params, &mesh, nullptr);
  const ColoredDistanceLineStrokeBuilder& b = piece.builder();
  ASSERT_EQ(b.LineCount(), 2);
  for (int32_t l = 0; l < b.LineCount(); ++l) {
    for (int32_t k = b.line_starts[l] + 1; k < b.line_starts[l] + b.line_counts[l]; ++k) {
      EXPECT_LT(fabs(b.points.points[k].x - b.points.points[k - 1].x), half) << l << "/" << k;
    }
  }
  // The crossing segment ends past the world's edge; the next sub-line
  // starts again at the point's own copy (half a world from the origin,
  // where a float's step is 16 units).
  const double step = 16.0;
  EXPECT_NEAR(b.points.points[b.line_starts[0] + b.line_counts[0] - 1].x, kLineRouteWorldWidth + 100 - ox, step);
  EXPECT_NEAR(b.points.points[b.line_starts[1]].x, 100 - ox, step);
}

TEST(LineMeshPieces, ARefusedAppendIsReportedAndLeavesTheMesh) {
  ColoredDistanceLinePiece piece;
  const LineDescription line = WorldLine(4.0f);
  const LineRenderParams params = ParamsWithArea(0, 0, 1e6, 1e6);
  ASSERT_TRUE(piece.setupLine(line, params, nullptr));
  // A mesh of another vertex size takes none of the route's vertices.
  OverlayMeshData mesh;
  const std::vector<uint8_t> other(8 * 3, 0);
  ASSERT_TRUE(mesh.appendVertices(other.data(), 3, 8));
  piece.build(StraightRoute(10, 10.0, 10.0), line, params, &mesh, nullptr);
  EXPECT_FALSE(piece.upload(&mesh));
  EXPECT_EQ(mesh.getVertexCount(), 3u);
  EXPECT_EQ(mesh.vertexType, 0);
  EXPECT_EQ(mesh.getIndexCount(), 0u);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

TEST(LineMeshBuildPass, EveryPolylineReachesAMeshAndLongOnesAreCut) {
  ColoredDistanceLinePiece piece;
  const LineDescription line = WorldLine(4.0f);
  const LineRenderParams params = ParamsWithArea(0, 0, 1e9, 1e9);
  LineMeshDataCache cache;
  LineGeometryList geometry;
  geometry.keep_geometry = 1;
  // 12,000 points need three meshes; a short route shares the last one.
  geometry.addPolyline(StraightRoute(12000, 100.0, 100.0), false);
  geometry.addPolyline(StraightRoute(10, 100.0, 5000.0), false);
  ASSERT_TRUE(buildLineMeshes(&geometry, &piece, line, nullptr, params, &cache));
  ASSERT_EQ(cache.firstList().size(), 3u);
  EXPECT_TRUE(cache.secondList().empty());
  for (const std::shared_ptr<OverlayMeshData>& mesh : cache.firstList()) {
    EXPECT_GT(mesh->getVertexCount(), 0u);
    EXPECT_LE(mesh->getVertexCount(), kLineMeshVertexLimit);
    EXPECT_EQ(mesh->vertexType, kLineVertexCodeColoredDistance);
  }
  EXPECT_EQ(geometry.size(), 1u) << "kept";

  // A visible second pass fills the second list; the geometry is released.
  LineSecondPass second;
  second.widthBlock.referenceWidth = 6.0f;
  LineMeshDataCache both;
  geometry.keep_geometry = 0;
  ASSERT_TRUE(buildLineMeshes(&geometry, &piece, line, &second, params, &both));
  EXPECT_EQ(both.firstList().size(), 3u);
  EXPECT_EQ(both.secondList().size(), 3u);
  EXPECT_EQ(geometry.size(), 0u);
  second.visible = 0;
  EXPECT_FALSE(buildLineMeshes(nullptr, &piece, line, &second, params, &both));
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// A route turning 120 degrees at every point: smooth joints of 22 vertices,
// far beyond the mesh cache's room estimate of 12 per point.
LinePointVector SharpZigzag(size_t n) {
  LinePointVector r;
  for (size_t i = 0; i < n; ++i) {
    const double x = 100.0 + 8.66 * static_cast<double>(i);
    r.push_back({x, (i % 2 == 0) ? 100.0 : 115.0, 0});
  }
  return r;
}

TEST(LineMeshBuildPass, SharplyTurningRoutesStillFitTheirMeshes) {
  ColoredDistanceLinePiece piece;
  const LineDescription line = WorldLine(4.0f);
  const LineRenderParams params = ParamsWithArea(0, 0, 1e9, 1e9);
  LineMeshDataCache cache;
  LineGeometryList geometry;
  geometry.addPolyline(SharpZigzag(5400), false);
  ASSERT_TRUE(buildLineMeshes(&geometry, &piece, line, nullptr, params, &cache));
  uint64_t vertices = 0;
  for (const std::shared_ptr<OverlayMeshData>& mesh : cache.firstList()) {
    EXPECT_GT(mesh->getVertexCount(), 0u);
    vertices += mesh->getVertexCount();
  }
  EXPECT_GT(cache.firstList().size(), 1u) << "more vertices than one mesh holds";
  EXPECT_GT(vertices, static_cast<uint64_t>(kLineMeshVertexLimit));
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// Half the largest extrusion length of a ribbon mesh's vertices along y,
// and the x range its positions + extrusions cover.
struct RibbonExtent {
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
};
RibbonExtent ExtentOf(const OverlayMeshData& mesh) {
  RibbonExtent e;
  const uint8_t* v = mesh.getVertexData();
  for (uint32_t i = 0; v != nullptr && i < mesh.getVertexCount(); ++i) {
    float f[8];
    memcpy(f, v + i * kLineRibbonVertexBytes, sizeof f);
    e.minX = std::min(e.minX, f[0] + f[3]);
    e.maxX = std::max(e.maxX, f[0] + f[3]);
    e.minY = std::min(e.minY, f[1] + f[4]);
    e.maxY = std::max(e.maxY, f[1] + f[4]);
  }
  return e;
}

// Plain and two-pass ribbons: 32-byte vertices of code 4 that reach the
// half width on both sides of the line (body: half the reference width;
// two-pass: width x edge on one side and the rest on the other, which the
// smooth ribbons keep apart, narrowed to 0.6 with a fixed texture as the
// round smooth ribbons are), relative to the origin; a zero width builds
// nothing.
TEST(LineMeshPieces, RibbonPiecesReachTheirHalfWidthsAroundTheLine) {
  struct Case {
    const char* name;
    bool twoPass;
    uint8_t smooth;
    float width, edge;
    float expectLow, expectHigh;  // y extent below / above the line
  };
  const Case cases[] = {
      {"plain", false, 0, 8.0f, 0.5f, 4.0f, 4.0f},
      {"plain smooth", false, 1, 8.0f, 0.5f, 2.4f, 2.4f},
      {"two-pass even", true, 0, 8.0f, 0.5f, 4.0f, 4.0f},
      {"two-pass uneven smooth", true, 1, 8.0f, 0.25f, 1.2f, 3.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainLinePiece plain;
    SecondPassLinePiece twoPass;
    LineMeshPiece* piece = c.twoPass ? static_cast<LineMeshPiece*>(&twoPass) : &plain;
    LineDescription line = WorldLine(c.width);
    line.mode = kLineModeRelative;
    line.smoothJoins = c.smooth;
    line.widthBlock.edge = c.edge;
    line.capItem.kind = 0;
    const LineRenderParams params = ParamsWithArea(0, 0, 1e6, 1e6, 100, 200);
    ASSERT_TRUE(piece->setupLine(line, params, nullptr));
    OverlayMeshData mesh;
    piece->build({{1100, 1200, 0}, {1150, 1200, 0}, {1200, 1200, 0}}, line, params, &mesh, nullptr);
    ASSERT_TRUE(piece->upload(&mesh));
    EXPECT_EQ(mesh.vertexType, kLineVertexCodeRibbon);
    EXPECT_EQ(mesh.getStride(), kLineRibbonVertexBytes);
    EXPECT_GT(mesh.getIndexCount(), 0u);
    EXPECT_EQ(mesh.getIndexCount() % 3, 0u);
    const RibbonExtent e = ExtentOf(mesh);
    EXPECT_NEAR(e.minX, 1000.0f, 1e-3f);
    EXPECT_NEAR(e.maxX, 1100.0f, 1e-3f);
    // The two sides are hl and hr away; which is which follows the normal.
    const float low = 1000.0f - e.minY, high = e.maxY - 1000.0f;
    EXPECT_NEAR(std::min(low, high), std::min(c.expectLow, c.expectHigh), 1e-3f);
    EXPECT_NEAR(std::max(low, high), std::max(c.expectLow, c.expectHigh), 1e-3f);
    EXPECT_DOUBLE_EQ(mesh.bounds[0], 1000.0);
    EXPECT_DOUBLE_EQ(mesh.bounds[2], 1100.0);

    LineDescription none = WorldLine(0.0f);
    EXPECT_FALSE(piece->setupLine(none, params, nullptr));
  }
}

// A second polyline in the same mesh indexes its own vertices, and a body
// of zero width with a border draws only the border meshes.
TEST(LineMeshBuildPass, RibbonPolylinesShareMeshesAndZeroBodiesDrawOnlyTheBorder) {
  SecondPassLinePiece piece;
  LineDescription line = WorldLine(6.0f);
  const LineRenderParams params = ParamsWithArea(0, 0, 1e6, 1e6);
  LineMeshDataCache cache;
  LineGeometryList geometry;
  geometry.keep_geometry = 1;
  geometry.addPolyline({{0, 0, 0}, {100, 0, 0}}, false);
  geometry.addPolyline({{0, 50, 0}, {100, 50, 0}, {100, 150, 0}}, false);
  ASSERT_TRUE(buildLineMeshes(&geometry, &piece, line, nullptr, params, &cache));
  ASSERT_EQ(cache.firstList().size(), 1u);
  const OverlayMeshData& mesh = *cache.firstList().front();
  const uint16_t* idx = mesh.getIndexData();
  ASSERT_NE(idx, nullptr);
  uint16_t maxIndex = 0;
  for (uint32_t i = 0; i < mesh.getIndexCount(); ++i) maxIndex = std::max(maxIndex, idx[i]);
  EXPECT_EQ(maxIndex + 1u, mesh.getVertexCount()) << "the second polyline's indexes start after the first's vertices";

  LineDescription body = WorldLine(0.0f);
  body.capItem.kind = 0;
  LineSecondPass border;
  border.widthBlock.referenceWidth = 10.0f;
  LineMeshDataCache borderOnly;
  ASSERT_TRUE(buildLineMeshes(&geometry, &piece, body, &border, params, &borderOnly));
  EXPECT_TRUE(borderOnly.firstList().empty());
  ASSERT_EQ(borderOnly.secondList().size(), 1u);
  const RibbonExtent e = ExtentOf(*borderOnly.secondList().front());
  EXPECT_NEAR(e.maxY - 150.0f, 0.0f, 1e-3f) << "the border ends at the last point without a cap";
  EXPECT_NEAR(-e.minY, 5.0f, 1e-3f) << "half the border width";
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// The coloured route's vertices carry their point's value as the float its
// renderer reads (a status, 0 to 5 picking a palette colour): a first leg
// of status 4, the last point of status 1; a polyline without values
// carries zeros.
TEST(LineMeshPieces, ColouredRouteVerticesCarryTheirPointsValues) {
  struct Case {
    const char* name;
    bool with_values;
    float first, last;
  } cases[] = {{"values", true, 4.0f, 1.0f}, {"no values", false, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColoredDistanceLinePiece piece;
    const LineDescription line = WorldLine(4.0f);
    const LineRenderParams params = ParamsWithArea(0, 0, 1e6, 1e6);
    ASSERT_TRUE(piece.setupLine(line, params, nullptr));
    OverlayMeshData mesh;
    const LinePointVector route = {{100, 100, 0}, {200, 100, 0}, {200, 200, 0}};
    const LineAttributeArray values = {4u, 4u, 1u};
    piece.build(route, line, params, &mesh, c.with_values ? &values : nullptr);
    ASSERT_TRUE(piece.upload(&mesh));
    const uint8_t* bytes = mesh.getVertexData();
    ASSERT_NE(bytes, nullptr);
    int32_t first = 0, last = 0;
    for (uint32_t v = 0; v < mesh.getVertexCount(); ++v) {
      const uint8_t* vertex = bytes + static_cast<size_t>(v) * kLineColoredDistanceVertexBytes;
      float x = 0, value = -1;
      memcpy(&x, vertex, sizeof x);
      memcpy(&value, vertex + kLineColourSlotOffset, sizeof value);
      const bool is_first = value == c.first;
      const bool is_last = value == c.last;
      EXPECT_TRUE(is_first || is_last) << "vertex " << v << ": " << value;
      if (x < 150.0f) EXPECT_TRUE(is_first) << "vertex " << v << " lies on the first leg";
      first += is_first ? 1 : 0;
      last += is_last ? 1 : 0;
    }
    EXPECT_GT(first, 0);
    EXPECT_GT(last, 0);
  }
}

}  // namespace
}  // namespace veld
