// The line geometry: per-zoom reduction and point sets, tessellation of
// joins and caps, vertex ranges of runs, shown-range splits and stamps.
#include <gtest/gtest.h>
#include <math.h>
#include <pthread.h>
#include <string.h>

#include <vector>

#include "OrvoCommon/line/gl_line_constants.h"
#include "OrvoCommon/line/gl_line_mesh.h"
#include "OrvoCommon/line/gl_line_simplifier.h"

namespace line_geometry_test {

using namespace orvo_common;

namespace {

float Length(const LineVertex& v) { return hypotf(v.extrusion[0], v.extrusion[1]); }
bool IsCentre(const LineVertex& v) { return v.extrusion[0] == 0.0f && v.extrusion[1] == 0.0f; }

// Triangles of fans around a centre: a centre vertex and two unit rim points.
int32_t FanTriangles(const GLLineMesh& mesh) {
  int32_t fans = 0;
  const LineVertex* v = mesh.Vertices();
  for (int32_t t = 0; t + 2 < mesh.VertexCount(); t += 3) {
    if (IsCentre(v[t]) && fabsf(Length(v[t + 1]) - 1.0f) < 1e-4f && fabsf(Length(v[t + 2]) - 1.0f) < 1e-4f) ++fans;
  }
  return fans;
}

void Build(GLLineMesh* mesh, const std::vector<double>& xy, int32_t join, int32_t cap, bool closed,
           float width = 2.0f) {
  ASSERT_TRUE(mesh->SetPoints(xy.data(), static_cast<int32_t>(xy.size() / 2), true));
  mesh->SetJoinType(join);
  mesh->SetCapType(cap);
  mesh->SetClosed(closed);
  mesh->SetWidth(width);
  mesh->Tessellate();
}

// Writes each vertex's centre-line point, as the renderer does per frame.
void Rebase(GLLineMesh* mesh) {
  LineVertex* v = mesh->Vertices();
  for (int32_t i = 0; i < mesh->VertexCount(); ++i) {
    const int32_t p = v[i].pointIndex % mesh->PointCount();
    v[i].position[0] = static_cast<float>(mesh->Points()[2 * p]);
    v[i].position[1] = static_cast<float>(mesh->Points()[2 * p + 1]);
  }
}

}  // namespace

TEST(GLLineSimplifierTest, LevelsKeepEndsRefineAndStopAtLevel20) {
  // Two points survive every level.
  const double two[] = {0, 0, 1000, 0};
  GLLineSimplifier pair;
  pair.SetPoints(two, 2);
  for (int32_t level : {0, 7, 20}) {
    const std::vector<int32_t>* kept = pair.Level(level);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, (std::vector<int32_t>{0, 1})) << level;
  }
  EXPECT_EQ(pair.Level(21), nullptr);
  EXPECT_EQ(pair.Level(-1), nullptr);

  // A zigzag of 10 units: kept whole at level 20 (tolerance 2), flattened
  // at level 10 (tolerance 2048); the finer level holds the coarser one.
  std::vector<double> zigzag;
  for (int32_t i = 0; i < 20; ++i) {
    zigzag.push_back(i * 100.0);
    zigzag.push_back(i % 2 == 0 ? 0.0 : 10.0);
  }
  GLLineSimplifier simplifier;
  simplifier.SetPoints(zigzag.data(), 20);
  const std::vector<int32_t> coarse = *simplifier.Level(10);
  EXPECT_EQ(coarse, (std::vector<int32_t>{0, 19}));
  const std::vector<int32_t> fine = *simplifier.Level(20);
  EXPECT_EQ(fine.size(), 20u);
  EXPECT_TRUE(simplifier.HasLevel(10) && simplifier.HasLevel(20) && !simplifier.HasLevel(15));
  simplifier.SetPoints(zigzag.data(), 20);
  EXPECT_FALSE(simplifier.HasLevel(10));
}

namespace {

struct DeepLine {
  std::vector<double> xy;
  size_t kept = 0;
};

void* ReduceDeepLine(void* arg) {
  DeepLine* line = static_cast<DeepLine*>(arg);
  GLLineSimplifier simplifier;
  simplifier.SetPoints(line->xy.data(), static_cast<int32_t>(line->xy.size() / 2));
  const std::vector<int32_t>* kept = simplifier.Level(20);
  line->kept = kept != nullptr ? kept->size() : 0;
  return nullptr;
}

}  // namespace

// A line whose farthest point is always next to the range start makes a
// recursive reduction as deep as the line is long; the reduction keeps its
// ranges on a heap stack and runs on a small thread stack.
TEST(GLLineSimplifierTest, ReductionDepthDoesNotGrowTheCallStack) {
  DeepLine line;
  const int32_t n = 6000;
  for (int32_t i = 0; i < n; ++i) {
    line.xy.push_back(i * 10.0);
    line.xy.push_back((i % 2 == 0 ? 1.0 : -1.0) * 1.0e7 / (i + 1));
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, ReduceDeepLine, &line), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(line.kept, static_cast<size_t>(n));
}

namespace {

// Douglas-Peucker by recursion over SegmentDistance: the reduction the
// simplifier's levels are held to.
void ReferenceReduce(const std::vector<double>& xy, int32_t a, int32_t b, double t, std::vector<bool>* keep) {
  (*keep)[a] = (*keep)[b] = true;
  if (b - a < 2) return;
  double farthest = -1.0;
  int32_t k = a + 1;
  for (int32_t i = a + 1; i < b; ++i) {
    const double d =
        GLLineSimplifier::SegmentDistance(xy[2 * i], xy[2 * i + 1], xy[2 * a], xy[2 * a + 1], xy[2 * b], xy[2 * b + 1]);
    if (d > farthest) {
      farthest = d;
      k = i;
    }
  }
  if (farthest < t) return;
  ReferenceReduce(xy, a, k, t, keep);
  ReferenceReduce(xy, k, b, t, keep);
}

}  // namespace

TEST(GLLineSimplifierTest, LevelsKeepWhatTheReferenceReductionKeeps) {
  struct Case {
    const char* name;
    std::vector<double> xy;
  };
  std::vector<double> wave, back, closed;
  for (int i = 0; i < 400; ++i) {
    wave.insert(wave.end(), {i * 50.0, 3000.0 * sin(i * 0.3) + 700.0 * sin(i * 1.7)});
    // Points that run back past the segment's ends (the end-point cases).
    back.insert(back.end(), {(i % 7) * 900.0 - 2000.0 + i * 10.0, (i % 3) * 400.0});
  }
  for (int i = 0; i <= 200; ++i) closed.insert(closed.end(), {5000 * cos(i * M_PI / 100), 5000 * sin(i * M_PI / 100)});
  closed.insert(closed.end(), {5000, 0, 5000, 0});  // repeated points at the end
  // Points that run past either end of the chord by less than the level-10
  // tolerance (1024), seen from the nearer end.
  const std::vector<double> overshoot = {0, 0, 500, 0, 1500, 10, 1200, 0, 1000, 0};
  const std::vector<double> undershoot = {0, 0, -800, 10, 500, 0, 1000, 0};
  const Case cases[] = {{"wave", wave},
                        {"back and forth", back},
                        {"closed with repeats", closed},
                        {"past the far end", overshoot},
                        {"before the near end", undershoot}};
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.xy.size() / 2);
    GLLineSimplifier simplifier;
    simplifier.SetPoints(c.xy.data(), n);
    simplifier.SetTolerance(1.0f);
    for (int32_t level : {18, 14, 10}) {
      std::vector<bool> keep(n, false);
      ReferenceReduce(c.xy, 0, n - 1, std::max(ldexp(1.0, 20 - level), kMinSimplifyToleranceWorld), &keep);
      std::vector<int32_t> expected;
      for (int32_t i = 0; i < n; ++i) {
        if (keep[i]) expected.push_back(i);
      }
      // Each level alone (not refined from another), as the reference.
      GLLineSimplifier fresh;
      fresh.SetPoints(c.xy.data(), n);
      fresh.SetTolerance(1.0f);
      const std::vector<int32_t>* got = fresh.Level(level);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, expected) << c.name << " level " << level;
      if (level == 10) EXPECT_LT(got->size(), static_cast<size_t>(n)) << c.name;
    }
  }
}

TEST(GLLinePointSetTest, MergedSetsKeepChangePointsAndDropOutOfRangeIndexes) {
  const double xy[] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
  GLLinePointSet merged;
  ASSERT_TRUE(merged.FromMerged(xy, 5, {0, 4}, {2, 2, 7, -1}));
  EXPECT_EQ(merged.Indexes(), (std::vector<int32_t>{0, 2, 4}));
  ASSERT_EQ(merged.Count(), 3);
  EXPECT_EQ(merged.Points()[2], 2.0);
  EXPECT_TRUE(merged.recolor && merged.range && merged.footprint);
  GLLinePointSet all;
  ASSERT_TRUE(all.FromAll(xy, 5));
  EXPECT_EQ(all.Indexes(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(GLLineMeshTest, DegenerateLinesAreEmpty) {
  GLLineMesh mesh;
  Build(&mesh, {5, 5, 5, 5}, kLineJoinRound, kLineCapRound, false);
  EXPECT_EQ(mesh.VertexCount(), 0);
  Build(&mesh, {5, 5, 5, 5, 5, 5}, kLineJoinBevel, kLineCapSquare, true);
  EXPECT_EQ(mesh.VertexCount(), 0);
  Build(&mesh, {5, 5}, kLineJoinBevel, kLineCapButt, false);
  EXPECT_EQ(mesh.VertexCount(), 0);
}

TEST(GLLineMeshTest, ClosedSquareWithRoundJoinsHasFourFansAndNoCaps) {
  GLLineMesh mesh;
  Build(&mesh, {0, 0, 100, 0, 100, 100, 0, 100}, kLineJoinRound, kLineCapRound, true);
  // A 90 degree turn: k0 = 4, k = 1, two triangles per fan.
  EXPECT_EQ(FanTriangles(mesh), 4 * 2);
  // The seam: the first quad starts where the last joint's outgoing quad
  // would, at the inner miter point, not at the plain normal.
  const LineVertex* v = mesh.Vertices();
  EXPECT_GT(Length(v[0]) + Length(v[1]), 2.1f);

  // Open, with round caps: two joints of two fan triangles, two caps of 8.
  Build(&mesh, {0, 0, 100, 0, 100, 100, 0, 100}, kLineJoinRound, kLineCapRound, false);
  EXPECT_EQ(FanTriangles(mesh), 2 * 2 + 2 * 8);
}

TEST(GLLineMeshTest, EstimateBoundsEveryJoinCapAndShape) {
  // Sharp turns, a reversal, duplicates and a short hop between turns.
  const std::vector<double> xy = {0, 0,  100, 0,  100, 0,  0,   1,   200, 2, 201, 2,
                                  0, 50, 300, 50, 300, 51, 300, 300, 0,   0, 0,   0};
  GLLineMesh mesh;
  for (int32_t join = 0; join <= kLineJoinMax; ++join) {
    for (int32_t cap = 0; cap <= kLineCapMax; ++cap) {
      for (bool closed : {false, true}) {
        for (float width : {2.0f, 40.0f}) {
          Build(&mesh, xy, join, cap, closed, width);
          const int64_t estimate =
              GLLineMesh::EstimateVertexCount(static_cast<int32_t>(xy.size() / 2), join, cap, closed);
          EXPECT_GT(mesh.VertexCount(), 0);
          EXPECT_LE(mesh.VertexCount(), estimate) << join << " " << cap << " " << closed;
          EXPECT_EQ(mesh.VertexCount() % 3, 0);
        }
      }
    }
  }
}

// A mesh rebuilt in place (its vertex buffer kept) gives what a new mesh
// gives: from a large line to a smaller closed one, then to one that needs
// more room than the buffer has, then to a degenerate one.
TEST(GLLineMeshTest, ARebuiltMeshMatchesANewOne) {
  std::vector<double> wave;
  for (int32_t i = 0; i < 200; ++i) {
    wave.push_back(i * 10.0);
    wave.push_back(i % 3 == 0 ? 0.0 : 25.0);
  }
  const struct {
    std::vector<double> xy;
    int32_t join, cap;
    bool closed;
  } steps[] = {
      {wave, kLineJoinBevel, kLineCapButt, false},
      {{0, 0, 100, 0, 100, 100, 0, 100}, kLineJoinRound, kLineCapRound, true},
      {wave, kLineJoinRound, kLineCapSquare, false},
      {{5, 5, 5, 5}, kLineJoinBevel, kLineCapButt, false},
      {{0, 0, 100, 0, 100, 100, 0, 100}, kLineJoinBevel, kLineCapButt, true},
      {wave, kLineJoinRound, kLineCapRound, false},
  };
  GLLineMesh reused;
  // Shrunk to its vertices after each build (the square's room is too small
  // for the wave after it).
  GLLineMesh shrunk;
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    GLLineMesh fresh;
    Build(&fresh, steps[i].xy, steps[i].join, steps[i].cap, steps[i].closed);
    Build(&reused, steps[i].xy, steps[i].join, steps[i].cap, steps[i].closed);
    Build(&shrunk, steps[i].xy, steps[i].join, steps[i].cap, steps[i].closed);
    shrunk.ShrinkToFit();
    ASSERT_EQ(reused.VertexCount(), fresh.VertexCount()) << i;
    EXPECT_EQ(0, memcmp(reused.Vertices(), fresh.Vertices(), sizeof(LineVertex) * fresh.VertexCount())) << i;
    ASSERT_EQ(shrunk.VertexCount(), fresh.VertexCount()) << i;
    EXPECT_EQ(0, memcmp(shrunk.Vertices(), fresh.Vertices(), sizeof(LineVertex) * fresh.VertexCount())) << i;
    EXPECT_EQ(reused.Distances(), fresh.Distances()) << i;
    for (int32_t segment = 0; segment < fresh.SegmentCount(); ++segment) {
      int32_t a = 0, b = 0, c = 0, d = 0;
      fresh.RunVertexRange(segment, 1, &a, &b);
      reused.RunVertexRange(segment, 1, &c, &d);
      EXPECT_EQ((std::vector<int32_t>{a, b}), (std::vector<int32_t>{c, d})) << i << " " << segment;
    }
  }
}

TEST(GLLineMeshTest, JointCasesTable) {
  struct Case {
    const char* name;
    std::vector<double> xy;
    int32_t join;
    int32_t cap;
    int32_t vertices;        // expected count, -1 to skip
    float maxExtrusion;      // upper bound of any extrusion length
    int32_t longExtrusions;  // vertices longer than 3 half widths
  };
  const Case cases[] = {
      // Turns under 0.5 degrees add nothing to the two quads.
      {"nearly straight", {0, 0, 1000, 0, 2000, 1}, kLineJoinRound, kLineCapButt, 12, 1.001f, 0},
      // A 20 degree bevel is drawn as a miter (f < 1.05): two quads only.
      {"gentle bevel", {0, 0, 1000, 0, 2000, 364}, kLineJoinBevel, kLineCapButt, 12, 1.05f, 0},
      // A 90 degree bevel: two quads and the two wedge triangles.
      {"right bevel", {0, 0, 1000, 0, 1000, 1000}, kLineJoinBevel, kLineCapButt, 18, 1.42f, 0},
      // A short hop between two sharp turns overlaps instead of spiking.
      {"overlap", {0, 0, 1000, 0, 1000, 0.5, 0, 0.5}, kLineJoinMiter, kLineCapButt, -1, 1.001f, 0},
      // The arrow cap sits at the end only: one tip.
      {"arrow", {0, 0, 1000, 0}, kLineJoinBevel, kLineCapArrow, 9, 3.47f, 1},
      // Square caps at both ends.
      {"square", {0, 0, 1000, 0}, kLineJoinBevel, kLineCapSquare, 18, 1.12f, 0},
  };
  for (const Case& c : cases) {
    GLLineMesh mesh;
    Build(&mesh, c.xy, c.join, c.cap, false);
    if (c.vertices >= 0) EXPECT_EQ(mesh.VertexCount(), c.vertices) << c.name;
    float longest = 0.0f;
    int32_t longOnes = 0;
    for (int32_t i = 0; i < mesh.VertexCount(); ++i) {
      longest = std::max(longest, Length(mesh.Vertices()[i]));
      if (Length(mesh.Vertices()[i]) > 3.0f) ++longOnes;
    }
    EXPECT_LE(longest, c.maxExtrusion) << c.name;
    EXPECT_EQ(longOnes, c.longExtrusions) << c.name;
  }
}

TEST(GLLineMeshTest, RunRangesPartitionTheMeshAndShownRangesCutStraight) {
  GLLineMesh mesh;
  Build(&mesh, {0, 0, 10, 0, 20, 0, 30, 0}, kLineJoinBevel, kLineCapRound, false);
  ASSERT_GT(mesh.VertexCount(), 0);
  int32_t covered = 0;
  int32_t expectedFirst = 0;
  for (int32_t segment = 0; segment < 3; ++segment) {
    int32_t first = 0, count = 0;
    mesh.RunVertexRange(segment, 1, &first, &count);
    EXPECT_EQ(first, expectedFirst);
    expectedFirst = first + count;
    covered += count;
  }
  EXPECT_EQ(covered, mesh.VertexCount());
  EXPECT_EQ(mesh.Distances()[3], 30.0f);

  Rebase(&mesh);
  // Whole segments: the mesh's own vertices, no copy.
  LineVertexRange whole = mesh.SplitRunForRange(0, 3, 1.0, 2.0, 0.1f);
  EXPECT_FALSE(whole.empty());
  EXPECT_EQ(whole.owned, nullptr);
  // Half of the first to half of the last segment: cut straight at x 5 and 25.
  LineVertexRange part = mesh.SplitRunForRange(0, 3, 0.5, 2.5, 0.1f);
  ASSERT_FALSE(part.empty());
  ASSERT_NE(part.owned, nullptr);
  float minX = 1e9f, maxX = -1e9f;
  for (int32_t i = 0; i < part.count; ++i) {
    minX = std::min(minX, part.data[i].position[0]);
    maxX = std::max(maxX, part.data[i].position[0]);
  }
  EXPECT_FLOAT_EQ(minX, 5.0f);
  EXPECT_FLOAT_EQ(maxX, 25.0f);
  EXPECT_FLOAT_EQ(part.data[0].distance, 5.0f);
  // Within one segment.
  LineVertexRange inner = mesh.SplitRunForRange(0, 3, 1.25, 1.75, 0.1f);
  ASSERT_EQ(inner.count, 6);
  EXPECT_FLOAT_EQ(inner.data[0].position[0], 12.5f);
  EXPECT_FLOAT_EQ(inner.data[5].position[0], 17.5f);
  // Nothing for an empty or missed range, or a piece under the minimum.
  EXPECT_TRUE(mesh.SplitRunForRange(0, 3, 2.0, 1.0, 0.1f).empty());
  EXPECT_TRUE(mesh.SplitRunForRange(2, 1, 0.2, 1.5, 0.1f).empty());
  EXPECT_TRUE(mesh.SplitRunForRange(0, 3, 1.95, 1.99, 1.0f).empty());
}

TEST(GLLineMeshTest, FootprintStampsFollowTheGapAndAreCapped) {
  GLLineMesh mesh;
  Build(&mesh, {0, 0, 1000, 0}, kLineJoinBevel, kLineCapButt, false);
  mesh.SetFootprintGap(100.0f);
  mesh.SetStampSize(20.0f);
  mesh.BuildFootprints(false);
  // Stamps at 100, 200, ..., 900.
  EXPECT_EQ(mesh.StampVertexCount(), 9 * kStampVertices);
  EXPECT_DOUBLE_EQ(mesh.Stamps()[0].center[0], 100.0);
  // A gap far below one unit: bounded, not 6 x length / gap.
  Build(&mesh, {0, 0, 1.0e9, 0}, kLineJoinBevel, kLineCapButt, false);
  mesh.SetFootprintGap(0.001f);
  mesh.SetStampSize(1.0f);
  mesh.BuildFootprints(false);
  EXPECT_LE(mesh.StampVertexCount(), kMaxStampVertices);
  EXPECT_GT(mesh.StampVertexCount(), 0);
}

}  // namespace line_geometry_test
