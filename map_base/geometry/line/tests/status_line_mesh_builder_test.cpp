// The status line mesh: the status and along-route distance of every
// vertex, its input rules, and its one 40-byte layout whatever the flags.
#include "map_base/geometry/line/status_line_mesh_builder.h"

#include <string.h>

#include <vector>

#include "gtest/gtest.h"

namespace maco {
namespace {

struct StatusVertex {
  float position[3];
  float extrusion[3];
  float uv[2];
  float status;
  float distance;
};
static_assert(sizeof(StatusVertex) == kStatusVertexBytes, "the test record is the vertex");

std::vector<StatusVertex> Vertices(const StatusLineMeshBuilder& b) {
  const MeshIndexArray& m = b.GetMesh();
  std::vector<StatusVertex> out(static_cast<size_t>(m.vertex_count));
  if (m.vertex_count > 0) memcpy(out.data(), m.vertices, out.size() * sizeof(StatusVertex));
  return out;
}

struct InputPoint {
  float x, y;
  int32_t status;
  uint32_t distance;
};

void SetWidth(StatusLineMeshBuilder& b) { b.half_width = b.half_width_left = b.half_width_right = 2.0f; }

void Feed(StatusLineMeshBuilder& b, const std::vector<InputPoint>& pts) {
  for (size_t i = 0; i < pts.size(); ++i) {
    const InputPoint& p = pts[i];
    if (i == 0) b.MoveTo(false, p.status, p.distance, p.x, p.y, 0);
    else b.LineTo(p.status, p.distance, p.x, p.y, 0);
  }
}

// Every vertex sits on an input point (its centre-line position) and must
// carry that point's status and distance, in every build flavour.
TEST(StatusLineMeshBuilderTest, EveryVertexCarriesItsPointsStatusAndDistance) {
  const std::vector<InputPoint> line = {{0, 0, 1, 0}, {10, 0, 2, 10}, {20, 5, 3, 21}, {30, 0, 4, 33}};
  struct Case {
    const char* name;
    int32_t vertex_mode;
    uint8_t round_joins;
    int32_t cap_style;
    bool stepped;  // one unjoined quad per segment
  };
  const Case cases[] = {
      {"solid", kStatusVertexModeSolid, 0, 0, false},
      {"flat mode keeps the 40-byte layout", kStatusVertexModeFlat, 0, 0, false},
      {"round joins are built mitred", kStatusVertexModeSolid, 1, 0, false},
      {"with end caps", kStatusVertexModeSolid, 0, 1, false},
      {"stepped", kStatusVertexModeSolid, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusLineMeshBuilder b;
    SetWidth(b);
    b.SetVertexMode(c.vertex_mode);
    b.round_joins = c.round_joins;
    b.cap_style = c.cap_style;
    b.always_cap_start = 1;
    Feed(b, line);
    ASSERT_TRUE(c.stepped ? b.BuildStepped() : b.Build());
    const std::vector<StatusVertex> vs = Vertices(b);
    ASSERT_FALSE(vs.empty());
    if (c.stepped) EXPECT_EQ(vs.size(), 4u * (line.size() - 1));
    for (const StatusVertex& v : vs) {
      const InputPoint* owner = nullptr;
      for (const InputPoint& p : line)
        if (v.position[0] == p.x && v.position[1] == p.y) owner = &p;
      ASSERT_NE(owner, nullptr) << "vertex at " << v.position[0] << "," << v.position[1];
      EXPECT_EQ(v.status, static_cast<float>(owner->status));
      EXPECT_EQ(v.distance, static_cast<float>(owner->distance));
    }
    // Indexes stay inside the vertices.
    const MeshIndexArray& m = b.GetMesh();
    for (int32_t i = 0; i < m.index_count; ++i) EXPECT_LT(m.indexes[i], m.vertex_count);
  }
}

TEST(StatusLineMeshBuilderTest, PointRulesKeepValuesInStepWithPoints) {
  StatusLineMeshBuilder b;
  SetWidth(b);
  b.MoveTo(true, 7, 0, 0, 0, 0);
  // A repeat within 1e-8 takes over the new status and distance only.
  EXPECT_EQ(b.LineTo(8, 5, 0, 0, 0), kAddPointDuplicate);
  EXPECT_EQ(b.points.count, 1);
  EXPECT_EQ(b.StatusOf(0), 8);
  EXPECT_EQ(b.DistanceOf(0), 5u);
  EXPECT_EQ(b.LineTo(9, 10, 10, 0, 0), kAddPointAppended);
  // A reversal starts a new run that repeats the corner with its own
  // values before the new point.
  EXPECT_EQ(b.LineTo(4, 20, 0, 0.5f, 0), kAddPointNewLine);
  EXPECT_EQ(b.point_statuses, (std::vector<int32_t>{8, 9, 9, 4}));
  EXPECT_EQ(b.point_distances, (std::vector<uint32_t>{5, 10, 10, 20}));
  EXPECT_EQ(b.points.count, 4);
  // Not finite: rejected, nothing added.
  EXPECT_EQ(b.LineTo(1, 1, NAN, 0, 0), kAddPointRejected);
  EXPECT_EQ(b.point_statuses.size(), 4u);
  // Outside the points: 0.
  EXPECT_EQ(b.StatusOf(-1), 0);
  EXPECT_EQ(b.StatusOf(4), 0);

  b.Reset();
  EXPECT_TRUE(b.point_statuses.empty());
  EXPECT_TRUE(b.point_distances.empty());
}

TEST(StatusLineMeshBuilderTest, ModeSwitchKeepsOrFlattensHeights) {
  for (bool mode3d : {false, true}) {
    StatusLineMeshBuilder b;
    SetWidth(b);
    b.SetMode3D(mode3d);
    b.MoveTo(false, 1, 0, 0, 0, 50);
    b.LineTo(1, 10, 10, 0, 50);
    ASSERT_TRUE(b.Build());
    for (const StatusVertex& v : Vertices(b)) EXPECT_EQ(v.position[2], mode3d ? 50.0f : 0.0f);
  }
}

TEST(StatusLineMeshBuilderTest, OversizedBuildLeavesNoMesh) {
  StatusLineMeshBuilder b;
  SetWidth(b);
  // A gentle zigzag: every interior point is a five-vertex join, so 14,000
  // points pass 65,535 vertices.
  b.MoveTo(false, 0, 0, 0, 0, 0);
  for (int32_t i = 1; i < 14000; ++i) b.LineTo(0, static_cast<uint32_t>(i), i * 10.0f, (i % 2) * 1.0f, 0);
  EXPECT_FALSE(b.Build());
  EXPECT_TRUE(b.TooLarge());
  EXPECT_FALSE(b.HasMesh());
  EXPECT_EQ(b.GetMesh().vertex_count, 0);
  // A later build within the limit succeeds again.
  b.Reset();
  b.MoveTo(false, 0, 0, 0, 0, 0);
  b.LineTo(0, 1, 10, 0, 0);
  EXPECT_TRUE(b.Build());
  EXPECT_FALSE(b.TooLarge());
}

TEST(StatusLineMeshBuilderTest, GlobeModeTakesNoPoints) {
  StatusLineMeshBuilder b;
  SetWidth(b);
  b.coord_mode = kStatusCoordGlobe;
  b.MoveTo(false, 1, 0, 0, 0, 0);
  EXPECT_EQ(b.LineTo(1, 1, 10, 0, 0), kAddPointRejected);
  EXPECT_EQ(b.points.count, 0);
  EXPECT_FALSE(b.Build());
}

}  // namespace
}  // namespace maco
