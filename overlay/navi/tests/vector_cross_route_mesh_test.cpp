// The junction's route line tessellator over the solid arrow mesh builder.
#include "overlay/navi/vector_cross_route_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace veld {
namespace {

TEST(VectorCrossRouteMeshTest, ARouteBecomesARaisedArrowOfItsWidth) {
  CVectorCrossRouteMesh mesh;
  CrossRouteMeshParams params;
  params.halfWidth = 4.0f;
  params.height = 2.0f;
  params.unitsPerPixel = 0.5;
  mesh.Reset(params);
  mesh.SetTextureRects(CrossRouteTextureRect{0.0f, 0.505f, 1.0f, 0.968f, 0.0f},
                       CrossRouteTextureRect{0.25f, 0.125f, 0.75f, 0.0f, 0.0f},
                       CrossRouteTextureRect{0.25f, 0.3f, 0.75f, 0.3f, 0.1f});
  mesh.Begin(0, 0, 0);
  mesh.Add(50, 0, 0);
  mesh.Add(100, 30, 0);
  ASSERT_TRUE(mesh.Build());
  const float top = static_cast<float>(params.height * params.unitsPerPixel);
  struct Case {
    int32_t id;
    bool uvs;
    float zLow;
    float zHigh;
  };
  for (const Case& c : {Case{kCrossRouteMeshWalls, false, 0.0f, top}, Case{kCrossRouteMeshTop, true, top, top}}) {
    CrossRouteMesh out;
    ASSERT_TRUE(mesh.ReadMesh(c.id, &out)) << c.id;
    ASSERT_GE(out.positions.size(), 3u) << c.id;
    EXPECT_EQ(out.uvs.size(), c.uvs ? out.positions.size() : 0u) << c.id;
    ASSERT_FALSE(out.indexes.empty());
    EXPECT_EQ(out.indexes.size() % 3, 0u);
    EXPECT_LT(*std::max_element(out.indexes.begin(), out.indexes.end()), out.positions.size());
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const vitrel::Vector3f& p : out.positions) {
      EXPECT_GE(p.z, c.zLow - 1e-3f) << c.id;
      EXPECT_LE(p.z, c.zHigh + 1e-3f) << c.id;
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    // The body is as wide as the line around its start; the head, wider,
    // points on past the last point along the last segment; nothing lies
    // far off the route.
    EXPECT_LE(minY, -params.halfWidth + 0.5f) << c.id;
    EXPECT_GE(minY, -4.0f * params.halfWidth) << c.id;
    EXPECT_GT(maxX, 100.0f) << c.id;
    EXPECT_LE(maxX, 100.0f + 12.0f * params.halfWidth) << c.id;
    EXPECT_GE(minX, -4.0f * params.halfWidth) << c.id;
    EXPECT_GE(maxY, 30.0f - params.halfWidth) << c.id;
  }
  CrossRouteMesh other;
  EXPECT_FALSE(mesh.ReadMesh(7, &other));
  EXPECT_TRUE(other.positions.empty());

  // A single point makes no arrow, and the last build's meshes are gone.
  mesh.Reset(params);
  mesh.Begin(0, 0, 0);
  EXPECT_FALSE(mesh.Build());
  EXPECT_FALSE(mesh.ReadMesh(kCrossRouteMeshTop, &other));
  EXPECT_TRUE(other.positions.empty());
}

TEST(VectorCrossRouteMeshTest, TheFactoryMakesOneTessellatorPerCall) {
  const CrossRouteMeshFactory factory = VectorCrossRouteMeshFactory();
  std::unique_ptr<CrossRouteMeshGenerator> a = factory();
  std::unique_ptr<CrossRouteMeshGenerator> b = factory();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
}

}  // namespace
}  // namespace veld
