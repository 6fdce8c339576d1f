// Invariants of every line builder over a table of random polylines: every
// triangle has a non-zero area, index values stay inside the vertex range,
// no coordinate is NaN, and the band built at each input point has the
// requested width across both of its segments.
#include <math.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/geometry/line/distance_line_mesh_builder.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_base/geometry/line/tests/line_mesh_test_support.h"
#include "map_base/mesh/mesh_builder_base.h"

namespace maco {
namespace {

using line_test::ReadIndexes;
using line_test::ReadVertices;
using line_test::TwiceArea;
using line_test::Vertex;
using vitrel::Vector3f;

// Radians in one degree, because cos and sin take radians while headings and turns are kept in
// degrees.
constexpr double kDegree = 3.14159265358979323846 / 180.0;
// Each builder case gets the same 60 lines.
constexpr int kPolylines = 60;
// Allows for float rounding in the extrusions: 0.001 is 0.2 percent of the usual half width of
// 0.5.
constexpr float kWidthTolerance = 1e-3f;
// Smallest |twice the area| of a triangle counted as non-zero.
constexpr double kMinTwiceArea = 1e-7;

// A random polyline: 2 to 12 points, segments 2 to 8 units long, every turn
// between 5 and 160 degrees to either side (no straight or reversed
// stretches, no segment shorter than the widths used).
std::vector<Vector3f> RandomPolyline(std::mt19937& rng) {
  // Both ends are included, so a line of two points, one segment without a join, can come up.
  std::uniform_int_distribution<int> count(2, 12);
  std::uniform_real_distribution<double> length(2.0, 8.0), turn(5.0, 160.0), start(-50.0, 50.0), heading(0, 360);
  std::bernoulli_distribution left(0.5);
  std::vector<Vector3f> points;
  Vector3f p(static_cast<float>(start(rng)), static_cast<float>(start(rng)), 0);
  double h = heading(rng);
  const int n = count(rng);
  points.push_back(p);
  for (int i = 1; i < n; ++i) {
    // The first segment keeps the random heading; turns add up from the second on. The heading is
    // not wrapped: 350 plus a turn of 30 gives 380, which cos and sin treat as 20.
    if (i > 1) h += left(rng) ? turn(rng) : -turn(rng);
    const float l = static_cast<float>(length(rng));
    p = Vector3f(p.x + static_cast<float>(cos(h * kDegree)) * l, p.y + static_cast<float>(sin(h * kDegree)) * l, 0);
    points.push_back(p);
  }
  return points;
}

struct BuilderCase {
  const char* name;
  // The stride ReadVertices uses to take the mesh apart. It has to match the layout that build
  // produces, and cannot exceed 36, the size of the buffer each vertex is copied into.
  int32_t vertex_bytes;
  // Builds the polyline into the builder's mesh; returns the builder.
  std::function<std::unique_ptr<MeshBuilderBase>(const std::vector<Vector3f>&)> build;
  // Half widths on the left (+n) and right side checked at each point; 0 to
  // skip the width check (the base writes final positions, the round joins
  // move their pairs to a cut-back centre).
  float left = 0, right = 0;
};

template <typename B>
std::unique_ptr<B> Fill(const std::vector<Vector3f>& points) {
  // Makes a fresh builder for each call, so nothing carries over between polylines. The caller
  // sets its own switches on the result and then builds. At least one point is required, because
  // points[0] is read unconditionally.
  auto b = std::make_unique<B>();
  // Switched off before any point goes in, so that turns of up to 160 degrees stay within one
  // line.
  b->split_sharp_turns = 0;
  b->BeginLine(0, points[0].x, points[0].y, points[0].z);
  for (size_t i = 1; i < points.size(); ++i) b->AddPoint(points[i].x, points[i].y, points[i].z);
  // All three get the same value, so the half width is 0.5 whichever of them a build reads. Cases
  // that want other widths overwrite them before building.
  b->half_width = 0.5f;
  b->half_width_left = 0.5f;
  b->half_width_right = 0.5f;
  b->distance.u_right = 1;
  b->distance.v_right = 1;
  return b;
}

std::vector<BuilderCase> Builders() {
  std::vector<BuilderCase> cases;
  // The 20-byte vertices hold only position and uv. With no corner kept at its input point, the
  // width defaults of 0 stay and only the general checks run.
  cases.push_back({"base mitre", 20, [](const std::vector<Vector3f>& p) {
                     auto b = Fill<MeshBuilderBase>(p);
                     b->cap_style = 1;
                     b->BuildJoined();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   }});
  cases.push_back({"flat mitre", 24,
                   [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     b->cap_style = 1;
                     b->BuildJoined();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   },
                   0.5f, 0.5f});
  cases.push_back({"3D mitre", 32,
                   [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     // Chosen before the build, as it decides what is written: the same builder
                     // gives 24-byte vertices in the case above and 32-byte ones here.
                     b->vertex_layout_id = kVertexLayout3dExtrusionUv;
                     b->cap_style = 1;
                     b->BuildJoined();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   },
                   0.5f, 0.5f});
  // Asymmetric widths: at a sharp turn the outer corner of one segment lies
  // beyond the other segment's narrower side, so the width is checked by
  // the unit tests only.
  cases.push_back({"3D mitre, asymmetric", 32, [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     b->vertex_layout_id = kVertexLayout3dExtrusionUv;
                     b->half_width_left = 0.3f;
                     b->half_width_right = 0.9f;
                     b->cap_style = 1;
                     b->BuildJoined();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   }});
  cases.push_back({"round joins", 32, [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     b->vertex_layout_id = kVertexLayout3dExtrusionUv;
                     b->round_joins = 1;
                     b->join_width = 0.5f;
                     // Makes the right side wider than both the left side and the join width, so
                     // the joins are built from unequal sides.
                     b->half_width_right = 0.8f;
                     b->cap_style = 1;
                     b->BuildJoined();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   }});
  cases.push_back({"round joins in distance mode", 32, [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     b->vertex_layout_id = kVertexLayout3dExtrusionUv;
                     b->round_joins = 1;
                     b->join_width = 0.5f;
                     b->distance.distance_mode = 1;
                     // Segments are 2 to 8 units long, so some are shorter than this length and
                     // others more than twice as long.
                     b->distance.repeat_length = 3;
                     b->BuildJoined();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   }});
  cases.push_back({"segment quads", 24,
                   [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     b->distance.distance_mode = 1;
                     b->BuildStepped();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   },
                   0.5f, 0.5f});
  cases.push_back({"segments with bevels", 24,
                   [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     b->cap_style = 1;
                     // The range from 0 to points.count takes in every point Fill has added.
                     b->BuildSegmentsBevel(0, b->points.count, false, 0);
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   },
                   0.5f, 0.5f});
  // No layout id is set here, yet the ribbon is read as 36-byte vertices, unlike the joined builds
  // of the same class.
  cases.push_back({"ribbon", 36,
                   [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     b->cap_style = 1;
                     b->BuildConnectedRibbons(0, LineEndDirection(), LineEndDirection(), 0.25f);
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   },
                   0.5f, 0.5f});
  cases.push_back({"flipped ribbon", 36,
                   [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     // Both half widths are 0.5, so the expected widths hold whichever side a
                     // flipped corner ends up on.
                     b->BuildConnectedRibbons(1, LineEndDirection(), LineEndDirection(), 1.0f);
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   },
                   0.5f, 0.5f});
  cases.push_back({"centred ribbon", 32,
                   [](const std::vector<Vector3f>& p) {
                     auto b = Fill<LineMeshBuilder>(p);
                     b->BuildCenteredRibbons();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   },
                   0.5f, 0.5f});
  cases.push_back({"distance line", 36,
                   [](const std::vector<Vector3f>& p) {
                     auto b = Fill<DistanceLineMeshBuilder>(p);
                     // Goes between Fill, which supplies the points, and BuildJoined. The layout
                     // id below is the one the 32-byte cases use, but this builder's vertices are
                     // 36 bytes: one more float, read back as extra.
                     b->ComputePointDistancesContinuous();
                     b->vertex_layout_id = kVertexLayout3dExtrusionUv;
                     b->cap_style = 1;
                     b->BuildJoined();
                     return std::unique_ptr<MeshBuilderBase>(std::move(b));
                   },
                   0.5f, 0.5f});
  return cases;
}

// The width check at point `at` across the segment of direction `dir`: the
// vertices placed at the point reach exactly `left` on the +n side and
// `right` on the -n side.
void ExpectWidthAcross(const std::vector<Vertex>& at, const Vector3f& dir, float left, float right,
                       const std::string& where) {
  // Must not be zero, as the next line divides by it; the generated segments are at least 2 units
  // long.
  const float l = sqrtf(dir.x * dir.x + dir.y * dir.y);
  // For a segment along +x, n is (0, -1). An extrusion of (0, -0.5) then gives s = 0.5 and counts
  // as left, and (0, 0.5) gives -0.5 and counts as right.
  const Vector3f n(dir.y / l, -dir.x / l, 0);
  float most = -1e9f, least = 1e9f;
  for (const Vertex& v : at) {
    // Only the part across the segment counts, so a corner pushed along the line, as at a cap,
    // does not change the measured width.
    const float s = v.extrusion.x * n.x + v.extrusion.y * n.y;
    most = fmaxf(most, s);
    least = fminf(least, s);
  }
  // Compares the outermost reach with the exact width, so a band that is too wide fails as well as
  // one that is too narrow.
  EXPECT_NEAR(most, left, kWidthTolerance) << where;
  EXPECT_NEAR(least, -right, kWidthTolerance) << where;
}

TEST(LineMeshInvariantsTest, RandomPolylines) {
  // The fixed seed repeats the same lines on each run with a given standard library, so the
  // polyline number in a failure message can be looked up again. Distributions may give other
  // values in another library.
  std::mt19937 rng(20261218);
  std::vector<std::vector<Vector3f>> lines;
  for (int i = 0; i < kPolylines; ++i) lines.push_back(RandomPolyline(rng));
  for (const BuilderCase& c : Builders()) {
    for (size_t li = 0; li < lines.size(); ++li) {
      const std::vector<Vector3f>& points = lines[li];
      const std::string where = std::string(c.name) + ", polyline " + std::to_string(li);
      // The builder holds the mesh, so b has to live as long as the reference below is used.
      std::unique_ptr<MeshBuilderBase> b = c.build(points);
      const MeshIndexArray& mesh = b->mesh;
      ASSERT_GT(mesh.vertex_count, 0) << where;
      ASSERT_EQ(mesh.index_count % 3, 0) << where;
      const std::vector<Vertex> vertices = ReadVertices(mesh, c.vertex_bytes);
      for (const Vertex& v : vertices) {
        const float f[] = {v.position.x,  v.position.y, v.position.z, v.extrusion.x, v.extrusion.y,
                           v.extrusion.z, v.uv.x,       v.uv.y,       v.extra};
        // Rejects infinities as well as NaN.
        for (float x : f) ASSERT_TRUE(std::isfinite(x)) << where;
      }
      const std::vector<uint16_t> indexes = ReadIndexes(mesh);
      // Has to pass before the triangle loop, which uses these values to subscript vertices
      // without a bounds check.
      for (uint16_t i : indexes) ASSERT_LT(i, mesh.vertex_count) << where;
      for (size_t t = 0; t + 2 < indexes.size(); t += 3) {
        const double area =
            TwiceArea(vertices[indexes[t]].At(), vertices[indexes[t + 1]].At(), vertices[indexes[t + 2]].At());
        // TwiceArea is signed by winding; fabs lets triangles of either winding pass.
        EXPECT_GT(fabs(area), kMinTwiceArea) << where << ", triangle " << t / 3 << " (" << indexes[t] << ", "
                                             << indexes[t + 1] << ", " << indexes[t + 2] << ")";
      }
      // A left width of 0 alone switches the check off; right is not looked at.
      if (c.left == 0) continue;
      for (size_t k = 0; k < points.size(); ++k) {
        std::vector<Vertex> at;
        for (const Vertex& v : vertices) {
          // Exact comparison works because these layouts keep the input point unchanged in
          // position and the offset to the corner in extrusion.
          if (v.position.x == points[k].x && v.position.y == points[k].y) at.push_back(v);
        }
        const std::string point = where + ", point " + std::to_string(k);
        // Without vertices the width check would compare its starting values of 1e9; this also
        // catches a builder that drops or moves a point.
        ASSERT_FALSE(at.empty()) << point;
        // The first point has no incoming segment and the last no outgoing one; points between are
        // checked against both. Corners belonging to the neighbouring segment do no harm: at a 60
        // degree turn a 0.5 offset square to that segment reaches only 0.25 across this one.
        if (k > 0) ExpectWidthAcross(at, points[k] - points[k - 1], c.left, c.right, point + " incoming");
        if (k + 1 < points.size())
          ExpectWidthAcross(at, points[k + 1] - points[k], c.left, c.right, point + " outgoing");
      }
    }
  }
}

}  // namespace
}  // namespace maco
