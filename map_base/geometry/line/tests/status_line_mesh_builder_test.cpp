// The status line mesh: the status and along-route distance of every
// vertex, its input rules, and its one 40-byte layout whatever the flags.
#include "map_base/geometry/line/status_line_mesh_builder.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "gtest/gtest.h"
#include "qtk/geo_converter.h"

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

// Globe mode: the points become earth-centred, the pieces of a subdivided
// segment take the new status and interpolated distances, a sharp turn on
// the globe starts a continuation run, and the line builds. An unknown
// mode takes no points.
TEST(StatusLineMeshBuilderTest, GlobeModeBuildsSubdividedEarthCentredLines) {
  constexpr float kX = 219000000.0f;
  constexpr float kY = 101000000.0f;
  StatusLineMeshBuilder b;
  SetWidth(b);
  b.split_sharp_turns = 1;
  b.input.coord_mode = kStatusCoordGlobe;
  b.input.subdivide = true;
  b.input.max_piece_length = 100.0;
  b.MoveTo(false, 1, 0, kX, kY, 0);
  EXPECT_EQ(b.LineTo(2, 400, kX + 350.0f, kY, 0), kAddPointAppended);
  ASSERT_EQ(b.points.count, 5);
  EXPECT_EQ(b.point_statuses, (std::vector<int32_t>{1, 2, 2, 2, 2}));
  EXPECT_EQ(b.point_distances, (std::vector<uint32_t>{0, 100, 200, 300, 400}));
  for (int32_t k = 0; k < b.points.count; ++k) {
    const vitrel::Vector3f p = b.points.points[k];
    EXPECT_NEAR(sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y + static_cast<double>(p.z) * p.z),
                6378137.0, 2.0);
  }
  // A duplicate only takes the values over.
  EXPECT_EQ(b.LineTo(3, 410, kX + 350.0f, kY, 0), kAddPointDuplicate);
  EXPECT_EQ(b.point_statuses.back(), 3);
  // A right-angle turn on the globe repeats the corner with its values.
  EXPECT_EQ(b.LineTo(4, 460, kX + 350.0f, kY + 50.0f, 0), kAddPointNewLine);
  EXPECT_EQ(b.LineCount(), 2);
  EXPECT_EQ(b.point_statuses, (std::vector<int32_t>{1, 2, 2, 2, 3, 3, 4}));
  EXPECT_EQ(b.point_distances, (std::vector<uint32_t>{0, 100, 200, 300, 410, 410, 460}));
  EXPECT_TRUE(b.Build());
  for (const StatusVertex& v : Vertices(b)) EXPECT_GT(fabs(v.position[0]) + fabs(v.position[1]), 1e5);

  StatusLineMeshBuilder unknown;
  unknown.input.coord_mode = 5;
  unknown.MoveTo(false, 1, 0, 0, 0, 0);
  EXPECT_EQ(unknown.LineTo(1, 1, 10, 0, 0), kAddPointRejected);
  EXPECT_EQ(unknown.points.count, 0);
}

// A globe-mode line is as wide on the ground as the same line in plane
// mode: for routes of several headings, with a left and a right turn, at
// latitudes from the equator to the far north and south, every vertex's
// extrusion, taken apart into east and north at its earth-centred
// position, is the plane-mode extrusion of that vertex (plane x east,
// plane y south), and it has nothing along the local up. The positions lie
// on the sphere.
TEST(StatusLineMeshBuilderTest, GlobeModeLineIsAsWideOnTheGroundAsInPlaneMode) {
  const double kPi = 3.14159265358979;
  constexpr double kLeg = 4800.0;  // world units of zoom 20
  for (double lat : {0.0, 35.0, 62.0, -48.0}) {
    for (double heading : {0.0, 90.0, 45.0, 200.0}) {
      SCOPED_TRACE(testing::Message() << "latitude " << lat << ", heading " << heading);
      double x0 = 0.0, y0 = 0.0;
      veld::LonLatToPixel20(113.7, lat, x0, y0);
      // Headings counter-clockwise from east on the ground: level-20 y
      // grows southward. Turns of +60 and then -90 degrees.
      std::vector<InputPoint> route = {{static_cast<float>(x0), static_cast<float>(y0), 1, 0}};
      double h = heading, x = x0, y = y0;
      for (double turn : {0.0, 60.0, -90.0}) {
        h += turn;
        x += kLeg * cos(h * kPi / 180.0);
        y -= kLeg * sin(h * kPi / 180.0);
        route.push_back({static_cast<float>(x), static_cast<float>(y), 1, 0});
      }
      StatusLineMeshBuilder plane;
      StatusLineMeshBuilder globe;
      for (StatusLineMeshBuilder* b : {&plane, &globe}) {
        b->half_width = 5.0f;
        b->half_width_left = 5.0f;
        b->half_width_right = 3.0f;
        b->cap_style = 1;
        b->always_cap_start = 1;
      }
      globe.input.coord_mode = kStatusCoordGlobe;
      Feed(plane, route);
      Feed(globe, route);
      ASSERT_TRUE(plane.Build());
      ASSERT_TRUE(globe.Build());
      const std::vector<StatusVertex> pv = Vertices(plane);
      const std::vector<StatusVertex> gv = Vertices(globe);
      ASSERT_EQ(gv.size(), pv.size());
      ASSERT_EQ(globe.points.count, plane.points.count);
      for (size_t i = 0; i < gv.size(); ++i) {
        const float* p = gv[i].position;
        const double r = sqrt(static_cast<double>(p[0]) * p[0] + static_cast<double>(p[1]) * p[1] +
                              static_cast<double>(p[2]) * p[2]);
        ASSERT_NEAR(r, veld::kEarthRadius, 2.0) << i;
        const double up[3] = {p[0] / r, p[1] / r, p[2] / r};
        const double e = hypot(up[1], up[0]);
        const double east[3] = {up[1] / e, -up[0] / e, 0.0};
        const double north[3] = {east[1] * up[2] - east[2] * up[1], east[2] * up[0] - east[0] * up[2],
                                 east[0] * up[1] - east[1] * up[0]};
        const float* g = gv[i].extrusion;
        auto along = [&](const double axis[3]) { return g[0] * axis[0] + g[1] * axis[1] + g[2] * axis[2]; };
        const float* q = pv[i].extrusion;
        EXPECT_NEAR(along(east), q[0], 0.05) << "vertex " << i;
        EXPECT_NEAR(along(north), -q[1], 0.05) << "vertex " << i;
        EXPECT_NEAR(along(up), 0.0, 0.05) << "vertex " << i;
      }
      // The build leaves the earth-centred points in place.
      for (int32_t k = 0; k < globe.points.count; ++k) {
        const vitrel::Vector3f& g = globe.points.points[k];
        EXPECT_NEAR(
            sqrt(static_cast<double>(g.x) * g.x + static_cast<double>(g.y) * g.y + static_cast<double>(g.z) * g.z),
            veld::kEarthRadius, 2.0);
      }
    }
  }
}

// The plane mode subdivides too when the switch is on; off (or a maximum
// of 0.001 or less) the segment stays whole.
TEST(StatusLineMeshBuilderTest, PlaneSubdivisionCutsSegmentsIntoEqualPieces) {
  struct Case {
    bool on;
    double maximum;
    int32_t points;
  };
  for (const Case& c : {Case{true, 4.0, 5}, Case{true, 12.0, 2}, Case{true, 0.001, 2}, Case{false, 4.0, 2}}) {
    SCOPED_TRACE(c.maximum);
    StatusLineMeshBuilder b;
    SetWidth(b);
    b.input.subdivide = c.on;
    b.input.max_piece_length = c.maximum;
    b.MoveTo(false, 1, 0, 0, 0, 0);
    EXPECT_EQ(b.LineTo(2, 120, 12, 0, 0), kAddPointAppended);
    ASSERT_EQ(b.points.count, c.points);
    EXPECT_FLOAT_EQ(b.points.points[b.points.count - 1].x, 12.0f);
    if (c.points == 5) {
      EXPECT_FLOAT_EQ(b.points.points[1].x, 3.0f);
      EXPECT_EQ(b.point_distances, (std::vector<uint32_t>{0, 30, 60, 90, 120}));
    }
    EXPECT_TRUE(b.Build());
  }
}

}  // namespace
}  // namespace maco
