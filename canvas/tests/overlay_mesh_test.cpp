// The flat meshes without a GL context: the chunk layout of the geometry
// strategies, the rail stitching of ribbons, the image quads' two forms,
// the style colour, and the builders' build rules, origin, hit test and
// texture requests.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "canvas/overlay_mesh_builders.h"
#include "canvas/overlay_mesh_geometry.h"
#include "canvas/overlay_mesh_renderers.h"
#include "render/framework/layout/layout_parameter.h"

namespace canvas_2d {
namespace {

// The ring is left open: the first point, at (cx + r, cy), is not repeated at the end. A count of
// n therefore means n different corners.
std::vector<MeshPoint> Circle(size_t n, double cx, double cy, double r) {
  std::vector<MeshPoint> p(n);
  for (size_t i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    p[i] = {cx + r * cos(a), cy + r * sin(a), 0.0};
  }
  return p;
}

// The bytes are copied into a typed vector, not cast in place, so their alignment does not matter.
// The chunk must exist; callers check the chunk count first where it could be wrong.
std::vector<uint16_t> IndexesOf(const MeshData& mesh, size_t chunk) {
  const std::vector<uint8_t>& b = mesh.chunks()[chunk].bytes;
  std::vector<uint16_t> out(b.size() / 2);
  memcpy(out.data(), b.data(), out.size() * 2);
  return out;
}

// The result is flat, so the caller steps by the vertex size: 3 floats for a position, 5 when
// texture coordinates follow it.
std::vector<float> FloatsOf(const MeshData& mesh, size_t chunk) {
  const std::vector<uint8_t>& b = mesh.chunks()[chunk].bytes;
  std::vector<float> out(b.size() / 4);
  memcpy(out.data(), b.data(), out.size() * 4);
  return out;
}

void Build(MeshGeometry* g, const std::vector<MeshPoint>& points, const std::vector<int32_t>& counts, MeshData* mesh,
           uint32_t ox = 0, uint32_t oy = 0) {
  // The context holds a pointer to the counts and no copy. That is enough here, because a braced
  // list passed by a test lives until this call has returned.
  MeshBuildContext context;
  context.originX = ox;
  context.originY = oy;
  context.counts = &counts;
  g->build(&context, points, mesh);
}

TEST(OverlayMeshGeometryTest, ContoursAreFilledOneByOneAndMergedIntoOneChunkPair) {
  std::vector<MeshPoint> points = Circle(10, 1000, 1000, 50);
  const std::vector<MeshPoint> second = Circle(5, 1200, 1000, 20);
  points.insert(points.end(), second.begin(), second.end());
  PathFillGeometry g;
  MeshData mesh;
  // The empty contour in the middle uses up no points, so the pentagon still starts at point 10,
  // and it must add no part of its own.
  Build(&g, points, {10, 0, 5}, &mesh, 900, 900);
  ASSERT_EQ(mesh.parts().size(), 1u);
  ASSERT_EQ(mesh.chunks().size(), 2u);
  EXPECT_EQ(mesh.chunks()[0].kind, kMeshChunkVertices);
  EXPECT_EQ(mesh.chunks()[1].kind, kMeshChunkIndexes);
  const MeshDrawPart& part = mesh.parts()[0];
  const MeshAttribute* pos = part.find(kMeshKeyPosition);
  const MeshAttribute* idx = part.find(kMeshKeyIndex);
  ASSERT_TRUE(pos && idx);
  EXPECT_EQ(pos->chunk, 0);
  EXPECT_EQ(pos->stride, 12u);
  EXPECT_EQ(idx->chunk, 1);
  EXPECT_EQ(idx->format, kMeshElementIndex16);
  EXPECT_EQ(part.keyMask, kMeshKeyPosition | kMeshKeyIndex);
  EXPECT_EQ(part.finalValue, 0);
  const std::vector<uint16_t> indexes = IndexesOf(mesh, 1);
  EXPECT_EQ(part.primitiveCount * 3, static_cast<int32_t>(indexes.size()));
  // The decagon gives 8 triangles over its own vertices; the pentagon's 3
  // triangles come after, moved past the decagon's vertices.
  const std::vector<float> v = FloatsOf(mesh, 0);
  const size_t vertices = v.size() / 3;
  // A convex polygon of n corners gives n - 2 triangles: 8 for the decagon and 3 for the pentagon,
  // so 33 indexes in all.
  ASSERT_EQ(indexes.size(), (8u + 3u) * 3u);
  // The end of the decagon's vertices is worked out from the highest index it uses, so the test
  // does not assume that the fill keeps exactly ten vertices.
  size_t firstCount = 0;
  for (size_t i = 0; i < 8 * 3; ++i) firstCount = std::max<size_t>(firstCount, indexes[i] + 1u);
  for (size_t i = 8 * 3; i < indexes.size(); ++i) {
    EXPECT_GE(indexes[i], firstCount) << i;
    EXPECT_LT(indexes[i], vertices) << i;
  }
  // Positions are relative to the origin; the bounds are the input's.
  for (size_t i = 0; i < vertices; ++i) {
    // The points run from 950 to 1220 in x. Less the origin of 900 that is 50 to 320, and the
    // limits leave one unit to spare at both ends.
    EXPECT_GE(v[i * 3], 49.0f) << i;
    EXPECT_LE(v[i * 3], 321.0f) << i;
  }
  // Ten points starting at angle 0 have none at 90 degrees, so the highest y is about 1047.6 and
  // not 1050. It is taken from the points themselves.
  double maxY = 0;
  for (const MeshPoint& p : points) maxY = std::max(maxY, p.y);
  const double* b = g.bounds();
  EXPECT_NEAR(b[0], 950, 1e-9);
  EXPECT_NEAR(b[2], 1220, 1e-9);
  EXPECT_EQ(b[3], maxY);
}

TEST(OverlayMeshGeometryTest, TexturedFillKeepsOnePartPerContourWithTextureCoordinates) {
  std::vector<MeshPoint> points = {{100, 100, 0}, {200, 100, 0}, {200, 200, 0}, {100, 200, 0}};
  const std::vector<MeshPoint> second = {{300, 100, 0}, {400, 100, 0}, {400, 200, 0}};
  points.insert(points.end(), second.begin(), second.end());
  TexturedPathFillGeometry g;
  MeshData mesh;
  MeshBuildContext context;
  context.originX = 100;
  context.originY = 100;
  // The counts need a name here because the context keeps their address until build runs.
  const std::vector<int32_t> counts = {4, 3};
  context.counts = &counts;
  // The box is given by its two corners, not by a corner and a size: x = 200 is (200 - 100) / (300
  // - 100) = 0.5 across.
  const double box[4] = {100, 100, 300, 300};
  memcpy(context.textureBox, box, sizeof box);
  g.build(&context, points, &mesh);
  ASSERT_EQ(mesh.parts().size(), 2u);
  ASSERT_EQ(mesh.chunks().size(), 4u);
  const MeshAttribute* uv = mesh.parts()[1].find(kMeshKeyTexcoord);
  ASSERT_NE(uv, nullptr);
  // Each contour has a vertex chunk and an index chunk, so the second part's vertices are in chunk
  // 2. A vertex is three position floats and then u and v, which puts u at byte 12 of 20.
  EXPECT_EQ(uv->chunk, 2);
  EXPECT_EQ(uv->offset, 12u);
  EXPECT_EQ(uv->stride, 20u);
  // u spans the box: the square's corners run 0..0.5.
  const std::vector<float> v = FloatsOf(mesh, 0);
  float umin = 1, umax = 0;
  for (size_t i = 0; i < v.size() / 5; ++i) {
    // Element 3 of a vertex is u. The minimum starts at 1 and the maximum at 0, so the first
    // vertex already replaces a bound that it passes.
    umin = std::min(umin, v[i * 5 + 3]);
    umax = std::max(umax, v[i * 5 + 3]);
  }
  EXPECT_NEAR(umin, 0.0f, 1e-5f);
  EXPECT_NEAR(umax, 0.5f, 1e-5f);
}

TEST(OverlayMeshGeometryTest, RibbonsZipTheirRailsByArcLength) {
  // An apex and an edge of six points: a fan.
  std::vector<MeshPoint> fan = {{0, 10, 0}};
  for (int i = 0; i < 6; ++i) fan.push_back({static_cast<double>(i), 0, 0});
  std::vector<uint16_t> out;
  // The rails lie one after the other in the same vector: index 0 is the apex and 1 to 6 are the
  // edge. Six edge points give five triangles, all of them sharing the apex.
  ASSERT_TRUE(StitchRails(fan, 1, 6, &out));
  const std::vector<uint16_t> want = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6};
  EXPECT_EQ(out, want);
  // Equal rails of equal spacing alternate, B first (the comparison is <=).
  const std::vector<MeshPoint> rails = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  // Rail A is 0 to 2 and rail B is 3 to 5. Triangle 0, 3, 4 moves along B, then 0, 4, 1 moves
  // along A, giving 2 + 2 = 4 in all. The vector still holds the fan, so this also shows that the
  // old indexes are replaced.
  ASSERT_TRUE(StitchRails(rails, 3, 3, &out));
  const std::vector<uint16_t> zipped = {0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2};
  EXPECT_EQ(out, zipped);
  struct Refused {
    const char* what;
    size_t points;
    int32_t a, b;
  };
  for (const Refused& r : {Refused{"two points", 2, 1, 1}, Refused{"counts past the points", 6, 4, 3},
                           Refused{"one rail of one point, the other of none", 3, 1, 0}}) {
    // A prefix of the rails is enough, because the refusals depend on the counts. In the second
    // case 4 + 3 = 7 is more than the 6 points there are.
    std::vector<MeshPoint> p(rails.begin(), rails.begin() + static_cast<std::ptrdiff_t>(r.points));
    EXPECT_FALSE(StitchRails(p, r.a, r.b, &out)) << r.what;
  }
  // The geometry needs two contour counts.
  RibbonGeometry g;
  MeshData mesh;
  // One count of 7 covers all the points but does not say where the second rail starts, so nothing
  // is built. The mesh stays empty and can be used again for the next call.
  Build(&g, fan, {7}, &mesh);
  EXPECT_TRUE(mesh.chunks().empty());
  Build(&g, fan, {1, 6}, &mesh);
  ASSERT_EQ(mesh.parts().size(), 1u);
  EXPECT_EQ(mesh.parts()[0].primitiveCount, 5);
}

TEST(OverlayMeshGeometryTest, BlocksPastTheVertexLimitAreDroppedWhole) {
  // The buffer has room for one vertex more than the limit, since the call that goes over it is
  // given that many bytes.
  std::vector<float> v(kMeshMaxVertices * 3u + 3u);
  const uint16_t idx[3] = {0, 1, 2};
  MeshData mesh;
  AppendMeshChunk(kMeshFormatPosition, v.data(), kMeshMaxVertices * 12u, idx, sizeof idx, 0, &mesh);
  EXPECT_EQ(mesh.parts().size(), 1u);
  AppendMeshChunk(kMeshFormatPosition, v.data(), (kMeshMaxVertices + 1u) * 12u, idx, sizeof idx, 0, &mesh);
  // A format without any attribute adds nothing either. The counts below must still be those of
  // the one accepted block, with its vertex chunk and its index chunk.
  AppendMeshChunk(0, v.data(), 12, idx, sizeof idx, 0, &mesh);
  EXPECT_EQ(mesh.parts().size(), 1u);
  EXPECT_EQ(mesh.chunks().size(), 2u);
  // A polygon whose fill needs more vertices than one block takes.
  PathFillGeometry g;
  MeshData big;
  // A 16-bit index reaches 65535 at most, so 70000 corners cannot be addressed from a single
  // block.
  const std::vector<MeshPoint> ring = Circle(70000, 0, 0, 100000);
  Build(&g, ring, {70000}, &big);
  EXPECT_TRUE(big.parts().empty());
  std::vector<float> positions;
  std::vector<uint16_t> indexes;
  // With no parts there is nothing to extract, and the function reports that by returning false.
  EXPECT_FALSE(ExtractMeshArrays(big, &positions, &indexes));
}

TEST(OverlayMeshGeometryTest, TheIndexedQuadKeepsItsCornerOnlyForVersionSeven) {
  struct Case {
    int32_t version;
    float first[5], last[5];
  };
  // For version 7 the corners are (10, 20) and (10 + 30, 20 + 40) = (40, 60). For version 3 the
  // quad starts at zero and ends at its size, (30, 40), and v runs the other way, from 1 to 0.
  const Case cases[] = {
      {7, {10, 20, 0, 0, 0}, {40, 60, 0, 1, 1}},
      {3, {0, 0, 0, 0, 1}, {30, 40, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    IndexedImageQuadGeometry g;
    MeshData mesh;
    g.build(nullptr, ImageQuadRecord(10, 20, 30, 40, c.version), &mesh);
    ASSERT_EQ(mesh.chunks().size(), 2u) << c.version;
    const std::vector<float> v = FloatsOf(mesh, 0);
    ASSERT_EQ(v.size(), 20u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_FLOAT_EQ(v[static_cast<size_t>(i)], c.first[i]) << c.version << " " << i;
      // Four vertices of five floats make 20, so the last vertex starts at element 15.
      EXPECT_FLOAT_EQ(v[15u + static_cast<size_t>(i)], c.last[i]) << c.version << " " << i;
    }
    EXPECT_EQ(IndexesOf(mesh, 1), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // The quad leaves the geometry's bounds unfilled, so code that reads them after this build
    // does not find the quad's extent there.
    EXPECT_EQ(g.bounds()[2], 0.0);
  }
  // The two-stream quad: a strip of two triangles, no index attribute.
  ImageQuadGeometry strip;
  MeshData mesh;
  strip.build(nullptr, ImageQuadRecord(10, 20, 30, 40, 3), &mesh);
  ASSERT_EQ(mesh.parts().size(), 1u);
  EXPECT_EQ(mesh.parts()[0].primitive, kMeshPrimitiveStrip);
  EXPECT_EQ(mesh.parts()[0].primitiveCount, 2);
  EXPECT_EQ(mesh.parts()[0].find(kMeshKeyIndex), nullptr);
  EXPECT_EQ(mesh.chunks()[1].kind, kMeshChunkSecondStream);
  // Element 9 is the x of the fourth vertex, 10 + 30 = 40. This form keeps the corner for version
  // 3 too, where the indexed quad starts at zero.
  EXPECT_FLOAT_EQ(FloatsOf(mesh, 0)[9], 40.0f);
}

TEST(OverlayMeshStyleTest, OpacityReplacesTheColoursAlphaOnlyWhenItIsNotOne) {
  struct Case {
    uint32_t color;
    float opacity, intensity;
    float want[4];
  };
  // Bytes are scaled by 0.00392. In the second row the opacity is 1, so the alpha comes from the
  // colour's 0x80: 128 * 0.00392 = 0.502. In the third an intensity of 1 doubles the colour, 64
  // counting as 128, but not the alpha.
  const Case cases[] = {
      {0xFFFF0000u, 0.5f, 0.0f, {0.9996f, 0, 0, 0.5f}},
      {0x80FF0000u, 1.0f, 0.0f, {0.9996f, 0, 0, 128 * 0.00392f}},
      {0xFF404040u, 1.0f, 1.0f, {2 * 64 * 0.00392f, 2 * 64 * 0.00392f, 2 * 64 * 0.00392f, 0.9996f}},
  };
  for (const Case& c : cases) {
    MeshStyle style;
    style.color = c.color;
    style.opacity = c.opacity;
    style.intensity = c.intensity;
    float got[4];
    MeshStyleColor(style, got);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-4f) << std::hex << c.color << " " << i;
  }
}

TEST(OverlayMeshBuilderTest, BuildsFromThreePointsWithTheFirstPointAsDefaultOrigin) {
  OverlayMeshBuilder b;
  b.setMeshKind(kMeshKindFill);
  b.setPoints({{1000.7, 2000.9, 0}, {1100, 2000, 0}});
  // prepare returns an object even when there are too few points, so success has to be read from
  // isBuilt and the parts.
  ASSERT_NE(b.prepare(0, 0), nullptr);
  EXPECT_TRUE(b.strategies().mesh->parts().empty()) << "two points build nothing";
  EXPECT_FALSE(b.isBuilt());
  // Three points in all, but contours of two and one point fill nothing.
  b.addPoints({{1100, 2100, 0}});
  b.prepare(0, 0);
  // Being built means that the build has run with enough points in all. It does not promise any
  // parts, as the check after the counts shows.
  EXPECT_TRUE(b.isBuilt());
  EXPECT_EQ(b.counts(), (std::vector<int32_t>{2, 1}));
  EXPECT_TRUE(b.strategies().mesh->parts().empty());
  b.setPoints({{1000.7, 2000.9, 0}, {1100, 2000, 0}, {1100, 2100, 0}});
  b.prepare(0, 0);
  // The origin is the first point cut down to whole units, not rounded: 2000.9 gives 2000.
  EXPECT_EQ(b.originX(), 1000u);
  EXPECT_EQ(b.originY(), 2000u);
  EXPECT_EQ(b.strategies().mesh->parts().size(), 1u);
  // A set origin stays; (0, 0) takes the first point again.
  b.prepare(500, 600);
  EXPECT_EQ(b.originX(), 500u);
  b.setPoints({{7.5, 8.5, 0}, {100, 0, 0}, {100, 100, 0}});
  // The origin of (500, 600) set through prepare has to be cleared first, or the new first point
  // would not be taken.
  b.setOrigin(0, 0);
  b.prepare(0, 0);
  EXPECT_EQ(b.originX(), 7u);
  EXPECT_EQ(b.originY(), 8u);
  // Kinds without strategies build nothing.
  OverlayMeshBuilder none;
  none.setMeshKind(1);
  none.setPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  none.prepare(0, 0);
  EXPECT_FALSE(none.strategies().geometry);
  EXPECT_FALSE(none.strategies().renderer);
}

TEST(OverlayMeshBuilderTest, TheHitTestIsOneEvenOddTestOverAllPoints) {
  // An outer square and an inner one as a second contour: both are filled
  // (contours fill one by one), but the hit test walks all points as one
  // ring, which leaves the inner square out.
  OverlayMeshBuilder b;
  b.setMeshKind(kMeshKindFill);
  EXPECT_FALSE(b.containsPoint(0, 0));
  // Both rings repeat their first point at the end. Walked as one ring, the path then goes from
  // (0, 0) to (30, 30) and back along the same line, and the two crossings cancel out.
  b.setPoints({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}});
  b.addPoints({{30, 30, 0}, {70, 30, 0}, {70, 70, 0}, {30, 70, 0}, {30, 30, 0}});
  EXPECT_TRUE(b.containsPoint(10, 50));
  // Going right from (50, 50) the ring is crossed at 70 and 100, an even number, so the point is
  // outside. From (10, 50) it is crossed at 30, 70 and 100, which is odd.
  EXPECT_FALSE(b.containsPoint(50, 50));
  EXPECT_FALSE(b.containsPoint(150, 50));
}

TEST(OverlayMeshBuilderTest, TheTranslationUsesAPositiveXOffsetInsteadOfTheOrigin) {
  OverlayMeshCamera camera;
  camera.valid = true;
  camera.position[0] = 100;
  camera.position[1] = 200;
  camera.position[2] = 3;
  // Steps of 5 reach the diagonal of a 4 x 4 matrix. With the identity as view-projection, the
  // result shows the plain translation: 150 - 100, 260 - 200 and 0 - 3.
  for (int i = 0; i < 16; i += 5) camera.viewProjection[i] = 1.0f;
  float m[16];
  MeshTranslationMatrix(camera, 150, 260, m);
  EXPECT_FLOAT_EQ(m[12], 50.0f);
  EXPECT_FLOAT_EQ(m[13], 60.0f);
  EXPECT_FLOAT_EQ(m[14], -3.0f);
}

TEST(AreaMeshBuilderTest, TheTextureIsAskedForOnlyWhenDirty) {
  AreaMeshBuilder b;
  b.setMeshKind(kMeshKindTexturedFill);
  b.setPoints({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
  int32_t asked = 0;
  bool answer = false;
  uint64_t seenKey = 0;
  b.setTextureCallback([&](vitrel::Framework*, uint64_t key, int32_t, AreaTextureResult* result) {
    ++asked;
    seenKey = key;
    result->color = static_cast<int32_t>(0xFF102030u);
    return answer;
  });
  OverlayMeshCamera camera;
  camera.valid = true;
  vitrel::LayoutParameter layout;
  b.layout(&layout, camera);
  b.layout(&layout, camera);
  // The first answer was false, and the second layout does not ask again: a refusal counts as an
  // answer until something marks the builder dirty.
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(b.isTextureReady());
  EXPECT_FALSE(b.strategies().geometry) << "nothing is built before the texture is known";
  // A new key is enough to make the next layout ask, without a call to markDirty.
  b.setTextureKey(42, 1);
  answer = true;
  b.layout(&layout, camera);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(seenKey, 42u);
  EXPECT_TRUE(b.isTextureReady());
  ASSERT_TRUE(b.strategies().style);
  // The colour given by the callback ends up in the style, although no colour was set on the
  // builder.
  EXPECT_EQ(b.strategies().style->color, 0xFF102030u);
  EXPECT_TRUE(b.isBuilt());
  b.layout(&layout, camera);
  EXPECT_EQ(asked, 2);
  b.markDirty();
  b.layout(&layout, camera);
  EXPECT_EQ(asked, 3);
  // A new kind drops the strategies and asks again.
  b.setMeshKind(kMeshKindFill);
  // The geometry is gone as soon as the kind changes, before any layout, so strategy pointers must
  // not be kept across setMeshKind.
  EXPECT_FALSE(b.strategies().geometry);
  b.layout(&layout, camera);
  EXPECT_EQ(asked, 4);
}

}  // namespace
}  // namespace canvas_2d
