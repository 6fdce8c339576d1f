// Curb lines of detailed grids: their jobs, tunnel furniture, rails and
// posts, kerbs, edge ribbons, and the render point objects.
#include "map_lane/render/furniture/lane_curb_furniture.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "map_lane/render/furniture/lane_curb_line_creator.h"
#include "map_lane/render/furniture/lane_post_top_mesh.h"
#include "map_lane/render/furniture/lane_render_point_creator.h"
#include "map_lane/render/tests/lane_area_fixture.h"

namespace lane {
namespace builder_test {
namespace {

using veld::lnds::LaneCurbLine;
using veld::lnds::LaneRenderPoint;

// Builds curb lines by hand in tile_ for the tests to pass to the creators. A LaneCurbLine holds
// raw pointers and counts, so the fixture owns the arrays behind them.
class LaneCurbFurnitureTest : public AreaFixture {
 protected:
  void SetUp() override {
    AreaFixture::SetUp();
    // AddCurb returns references into curbLines, and some tests hold several at once. The reserved
    // room keeps push_back from moving the elements for up to 16 lines; a test that adds more must
    // not keep earlier references.
    tile_.curbLines.reserve(16);
  }
  // Stores the three arrays first and then points the curb at the stored ones, since the
  // parameters die on return. Counts are narrowed to their fields: at most 255 values or codes and
  // 65535 points. The ids and the offset stay zero; a test that needs them sets them through the
  // returned reference and keeps its id array alive until the build has run.
  LaneCurbLine& AddCurb(uint64_t id, uint8_t kind, std::vector<uint32_t> values, std::vector<uint8_t> codes,
                        std::vector<LaneVec3d> points) {
    std::vector<uint32_t>& v = values_.emplace_back(std::move(values));
    std::vector<uint8_t>& c = codes_.emplace_back(std::move(codes));
    std::vector<LaneVec3d>& p = points_.emplace_back(std::move(points));
    LaneCurbLine curb{};
    curb.id = id;
    curb.kind = kind;
    curb.valueCount = static_cast<uint8_t>(v.size());
    curb.values = v.data();
    curb.codeCount = static_cast<uint8_t>(c.size());
    curb.codes = c.data();
    curb.geometry.pointsCnt = static_cast<uint16_t>(p.size());
    curb.geometry.points = p.data();
    tile_.curbLines.push_back(curb);
    return tile_.curbLines.back();
  }
  LndsTile tile_;
  // A deque leaves its existing elements in place when one is added at the end, so the pointers
  // held by earlier curbs stay valid. The inner vectors must not be resized once a curb points at
  // them.
  std::deque<std::vector<uint32_t>> values_;
  std::deque<std::vector<uint8_t>> codes_;
  std::deque<std::vector<LaneVec3d>> points_;
};

// Starts at the origin with z 0 and goes east along x, or north along y: CurbPoints(3, 5.0) gives
// x = 0, 5 and 10. With the line on one axis, widths can be read straight off the other
// coordinate.
std::vector<LaneVec3d> CurbPoints(size_t n, double step, bool north = false) {
  std::vector<LaneVec3d> points;
  for (size_t i = 0; i < n; ++i) {
    const double d = step * static_cast<double>(i);
    points.push_back(north ? LaneVec3d{0.0, d, 0.0} : LaneVec3d{d, 0.0, 0.0});
  }
  return points;
}

TEST_F(LaneCurbFurnitureTest, PairsBecomeJobsByKeyCodeAndTheLinesCodes) {
  struct Case {
    uint32_t mainKey;
    uint32_t code;
    bool flagged;
    bool zero;
    int32_t kind;
    uint32_t drawn;
  };
  // One pair can end in different jobs: 71012/22 is a kerb, but with zero set a segment line drawn
  // as 47; 71012/11 is a band, but flagged a raised line drawn as 4. For 71017/5 with zero set,
  // flagged turns the profile into a raised line drawn as 24. Kind 0 in the last row means no job.
  const Case cases[] = {
      {71012, 22, false, false, kLaneCurbJobKerb, 22},      {71012, 22, false, true, kLaneCurbJobSegmentLine, 47},
      {71012, 11, true, false, kLaneCurbJobRaisedLine, 4},  {71012, 11, false, false, kLaneCurbJobBand, 11},
      {71012, 78, true, false, kLaneCurbJobRaisedLine, 79}, {71013, 46, false, false, kLaneCurbJobRail, 46},
      {71014, 20, false, false, kLaneCurbJobRibbon, 20},    {71017, 5, false, true, kLaneCurbJobProfile, 5},
      {71017, 5, true, true, kLaneCurbJobRaisedLine, 24},   {71017, 31, false, false, kLaneCurbJobWall, 31},
      {71099, 3, false, false, kLaneCurbJobWideBand, 3},    {71012, 99, false, false, 0, 99},
  };
  for (const Case& c : cases) {
    LaneCurbJob job;
    // The job is checked even when the answer is false: 71012/99 has to leave kind 0 and its own
    // code 99 in it.
    EXPECT_EQ(LRHDCurbLineCreator::JobOf(c.mainKey, c.code, c.flagged, c.zero, job), c.kind != 0);
    EXPECT_EQ(job.kind, c.kind) << c.mainKey << "/" << c.code;
    EXPECT_EQ(job.code, c.drawn) << c.mainKey << "/" << c.code;
  }
}

TEST_F(LaneCurbFurnitureTest, ALaneGroupOfTheCurbIdsIsFilledFirst) {
  // No lane group of the tile has id 9, so that id must add no job; id 7 finds the group below.
  std::vector<uint64_t> ids{9, 7};
  LaneCurbLine& curb = AddCurb(1, 1, {71012}, {22}, CurbPoints(3, 1.0));
  curb.idCount = 2;
  curb.ids = ids.data();
  tile_.laneGroups.emplace_back();
  tile_.laneGroups.back().id = 7;
  tile_.laneGroups.back().mainkey = 71012;
  tile_.laneGroups.back().subkey = 1;
  Run([&](LRHDCreator& b) {
    const std::vector<LaneCurbJob> jobs = LRHDCurbLineCreator(b).Jobs(tile_, curb);
    // The fill takes its keys from the lane group, 71012 and 1, and stands ahead of the job of the
    // curb's own pair 71012/22.
    EXPECT_EQ(jobs, (std::vector<LaneCurbJob>{{71012, 1, kLaneCurbJobGroupFill}, {71012, 22, kLaneCurbJobKerb}}));
  });
}

TEST_F(LaneCurbFurnitureTest, WallsSweepTheWallProfileWithCapsAtBothEnds) {
  AddCurb(1, 1, {71017}, {16}, CurbPoints(3, 5.0));
  AddCurb(2, 1, {71017}, {31}, CurbPoints(3, 5.0));
  Run([&](LRHDCreator& b) { LRHDCurbLineCreator(b).Create(&tile_); }, kLaneGridTypeDetail);
  // The list is in build order, line by line: 0 to 2 belong to the code 16 line, 3 to 5 to the
  // code 31 line.
  const std::vector<BuiltElement> walls = OfType(31);
  ASSERT_EQ(walls.size(), 6u);  // per line: the wall and two caps
  EXPECT_EQ(walls[0].record.drawKind, 3u);
  EXPECT_EQ(walls[0].appended.positions.size(), 3u * 6u);  // 6 profile points per row
  EXPECT_EQ(walls[1].record.drawKind, 12u);
  EXPECT_EQ(walls[3].subKey, 30u);  // code 31 is drawn as 30
  EXPECT_FLOAT_EQ(walls[0].appended.textures[0].layer, 5.0f);
}

TEST_F(LaneCurbFurnitureTest, ProfileAndRaisedBandJobsSweepTheirProfiles) {
  AddCurb(1, 1, {71012}, {20}, CurbPoints(3, 5.0));  // kind 3
  AddCurb(2, 1, {71012}, {32}, CurbPoints(3, 5.0));  // kind 5 without a mapped id: nothing
  AddCurb(3, 1, {71012}, {41}, CurbPoints(3, 5.0));  // kind 5
  Run(
      [&](LRHDCreator& b) {
        b.Tables().areaMap[3] = 300;
        LRHDCurbLineCreator(b).Create(&tile_);
      },
      kLaneGridTypeDetail);
  const std::vector<BuiltElement> shapes = OfType(28);
  ASSERT_FALSE(shapes.empty());
  // The pair 71012/20 comes out under different keys, 71017/29.
  EXPECT_EQ(shapes[0].mainKey, 71017u);
  EXPECT_EQ(shapes[0].subKey, 29u);
  EXPECT_NEAR(shapes[0].appended.textures[0].u, 0.007142857f, 1e-6);
  const std::vector<BuiltElement> raised = OfType(30);
  ASSERT_EQ(raised.size(), 1u);
  // The element carries the curb's own id 3, not the mapped 300.
  EXPECT_EQ(raised[0].record.elementId, 3u);
  EXPECT_EQ(raised[0].subKey, 41u);
  EXPECT_NEAR(raised[0].appended.textures[0].u, 0.014705882f, 1e-6);
  // Scaled by the default style values: the band stands 0.21 x 2.4 high.
  float top = 0.0f;
  // The line lies at z = 0, so the highest vertex gives the height of the band, 0.504.
  for (const LaneFloat3& p : raised[0].appended.positions) top = std::max(top, p.z);
  EXPECT_NEAR(top, 0.21f * 2.4f, 1e-4);
}

TEST_F(LaneCurbFurnitureTest, TheFillJoinsTheCurbToItsLaneGroupsBoundary) {
  SurfaceTile groups;
  // The copy pushed into tile_ still points at the group's boundaries, so groups has to stay in
  // scope until Run has finished.
  groups.AddGroup(70, 71012, 1, {Line(0.0, 0.0, 20.0, 3), Line(3.5, 0.0, 20.0, 3)});
  tile_.laneGroups.push_back(groups.tile.laneGroups[0]);  // id 1070, link 70
  std::vector<uint64_t> ids{1070};
  LaneCurbLine& curb = AddCurb(1, 1, {71099}, {99}, {{5, 0, 0}, {5, 10, 0}, {5, 20, 0}});
  curb.idCount = 1;
  curb.ids = ids.data();
  curb.offset = LaneFloat2{0.0f, 1.0f};
  Run([&](LRHDCreator& b) { LRHDCurbLineCreator(b).Create(&tile_); }, kLaneGridTypeDetail);
  const std::vector<BuiltElement> fills = OfType(2);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].mainKey, 71012u);
  EXPECT_EQ(fills[0].subKey, 1u);
  // The curb finds the group by its id 1070, but the fill is recorded under the link, 70. The keys
  // above are likewise the group's and not the curb's 71099/99.
  EXPECT_EQ(fills[0].record.elementId, 70u);
  EXPECT_EQ(fills[0].record.drawKind, 13u);
  EXPECT_NE(fills[0].record.flags & (1u << 8), 0u);
  EXPECT_GT(TriangleArea(fills[0].appended), 20.0);  // a strip between x = 5 and the boundary
}

TEST_F(LaneCurbFurnitureTest, KerbsRibbonsAndRailsAreDrawnAndCode39LinesAreNot) {
  AddCurb(1, 1, {71012}, {22}, CurbPoints(3, 5.0));             // kerb: one element per stripe
  AddCurb(2, 1, {71014}, {20}, CurbPoints(4, 2.0));             // ribbon
  AddCurb(3, 1, {71012, 71014}, {22, 39}, CurbPoints(3, 5.0));  // code 39: nothing
  Run([&](LRHDCreator& b) { EXPECT_TRUE(LRHDCurbLineCreator(b).Create(&tile_)); }, kLaneGridTypeDetail);
  const std::vector<BuiltElement> kerbs = OfType(28);
  ASSERT_EQ(kerbs.size(), 1u);
  EXPECT_EQ(kerbs[0].mainKey, 71012u);
  EXPECT_EQ(kerbs[0].subKey, 22u);
  EXPECT_EQ(kerbs[0].record.elementId, 1u);
  const std::vector<BuiltElement> ribbons = OfType(6);
  ASSERT_EQ(ribbons.size(), 1u);
  // The ribbon is filed under sub key 4, while the layer checked below is still worked out from
  // the line's code 20.
  EXPECT_EQ(ribbons[0].subKey, 4u);
  // Two vertices per point, so 4 points give 8. Vertex 0 lies 0.2 north of vertex 1, which is left
  // of the eastward line, and vertex 6 is the first one of the last point.
  ASSERT_EQ(ribbons[0].appended.positions.size(), 8u);
  EXPECT_NEAR(ribbons[0].appended.positions[0].y - ribbons[0].appended.positions[1].y, 0.2f, 1e-5);
  EXPECT_FLOAT_EQ(ribbons[0].appended.textures[0].u, 0.96875f);
  EXPECT_FLOAT_EQ(ribbons[0].appended.textures[6].v, 1.0f);
  EXPECT_FLOAT_EQ(ribbons[0].appended.textures[0].layer, 0.16f);  // 71014 - 71014 + 0.01 x (20 - 4)
  // Three stretches between 4 points, with 2 triangles of 3 indexes each, make 18.
  EXPECT_EQ(ribbons[0].appended.indexes.size(), 18u);
  EXPECT_EQ(elements.size(), 2u);
}

TEST_F(LaneCurbFurnitureTest, BandJobsLayFlatBandsOfTheirWidths) {
  struct Case {
    uint32_t mainKey;
    uint8_t code;
    uint32_t outMain;
    uint32_t outSub;
    float width;
    size_t bands;
  };
  const Case cases[] = {
      {71012, 11, 71012, 11, 0.2f, 1},  // kind 12
      {71017, 10, 71017, 3, 0.48f, 1},  // kind 13
      {71017, 22, 71017, 22, 0.2f, 2},  // kind 15: two bands
      {71017, 25, 71017, 25, 0.2f, 1},  // kind 16
      {71017, 24, 71017, 24, 0.2f, 1},  // kind 19
  };
  for (const Case& c : cases) {
    // The tile must hold just the line of this case, or the bands of earlier cases would be built
    // again and counted.
    tile_.curbLines.clear();
    AddCurb(1, 1, {c.mainKey}, {c.code}, CurbPoints(3, 5.0));
    Run([&](LRHDCreator& b) { LRHDCurbLineCreator(b).Create(&tile_); }, kLaneGridTypeDetail);
    const std::vector<BuiltElement> bands = OfType(11);
    ASSERT_EQ(bands.size(), c.bands) << c.mainKey << "/" << int(c.code);
    EXPECT_EQ(bands[0].mainKey, c.outMain);
    EXPECT_EQ(bands[0].subKey, c.outSub);
    // Both edges of the first point, across the eastward line.
    const std::vector<LaneFloat3>& p = bands[0].appended.positions;
    ASSERT_GE(p.size(), 6u);
    // On an eastward line the width is a pure y distance, and fabs leaves open which edge comes
    // first. Where a case has two bands, the first is the one measured.
    EXPECT_NEAR(fabs(p[0].y - p[3].y), c.width, 1e-4) << c.mainKey << "/" << int(c.code);
  }
}

TEST_F(LaneCurbFurnitureTest, RailsStandPostTopsAtEveryTenthPointAndTheLast) {
  using Kind = LRHDRailBuilder::PostKind;
  // Points 0 and 10 and the last one, 11, get post tops, and those between get plain posts. A line
  // of two points has nothing but ends, so it gets no plain post.
  const std::vector<Kind> twelve = LRHDRailBuilder::PostKinds(12);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(twelve[i], (i == 0 || i == 10 || i == 11) ? Kind::kPostTop : Kind::kPost) << i;
  }
  EXPECT_EQ(LRHDRailBuilder::PostKinds(2), (std::vector<Kind>{Kind::kPostTop, Kind::kPostTop}));

  AddCurb(1, 1, {71013}, {46}, CurbPoints(4, 3.0));
  // Both points are still ends and get their post tops, so this line adds 2 to the 4 expected
  // below.
  AddCurb(2, 1, {71013}, {46}, {{0, 0, 0}, {0.00001, 0, 0}});  // too short for rails
  Run([&](LRHDCreator& b) { LRHDCurbLineCreator(b).Create(&tile_); }, kLaneGridTypeDetail);
  std::vector<uint64_t> posts;
  size_t postTops = 0;
  size_t rails = 0;
  for (const BuiltElement& e : elements) {
    EXPECT_EQ(e.elementType, kLaneRailElementType);
    EXPECT_EQ(e.record.drawKind, kLaneRailDrawKind);
    // All parts share element type and draw kind, so the vertex count tells them apart: 10 is a
    // post, the mesh's own count a post top, and the rest are taken as rails. A rail profile that
    // came to one of those two counts would land in the wrong branch.
    if (e.appended.positions.size() == 10) {
      EXPECT_EQ(e.subKey, kLaneRailSubKey);
      posts.push_back(e.record.elementId);
      EXPECT_NEAR(e.appended.positions[5].z - e.appended.positions[0].z, 2.0670642f, 1e-5);
      EXPECT_EQ(e.appended.indexes.size(), 24u);
    } else if (e.appended.positions.size() == kLanePostTopMeshVertices) {
      EXPECT_EQ(e.subKey, 46u) << "the line's own style key";
      EXPECT_EQ(e.appended.indexes.size(), kLanePostTopMeshIndexes);
      ++postTops;
    } else {
      EXPECT_EQ(e.subKey, kLaneRailSubKey);
      ++rails;
    }
  }
  // Points 1 and 2 of the first line carry posts; the short line none.
  EXPECT_EQ(posts.size(), 2u);
  EXPECT_EQ(postTops, 4u) << "both ends of both lines";
  EXPECT_EQ(rails, 2u);  // one per guard rail profile, only on the long line
}

// The mesh: its counts, first triangles, indexes inside it, no degenerate
// triangle, texture pairs inside the cell and the constant 1.0.
TEST(LanePostTopMesh, CountsFirstTrianglesAndSoundIndexes) {
  const LanePostTopMesh& mesh = LaneBuiltInPostTopMesh();
  // A wrong size has to end the test here, because the loops below index the arrays by these
  // constants.
  ASSERT_EQ(mesh.positions.size(), kLanePostTopMeshVertices);
  ASSERT_EQ(mesh.texcoords.size(), kLanePostTopMeshVertices);
  ASSERT_EQ(mesh.indexes.size(), kLanePostTopMeshIndexes);
  // Two quads, vertices 0 to 3 and 4 to 7, each cut along the diagonal from its first to its third
  // vertex.
  EXPECT_EQ(std::vector<uint32_t>(mesh.indexes.begin(), mesh.indexes.begin() + 12),
            (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  std::vector<bool> used(kLanePostTopMeshVertices, false);
  for (size_t t = 0; t < mesh.indexes.size(); t += 3) {
    const uint32_t i[3] = {mesh.indexes[t], mesh.indexes[t + 1], mesh.indexes[t + 2]};
    // Has to come before the reads below and has to be an ASSERT, since a bad index would reach
    // past the end of positions.
    ASSERT_LT(std::max({i[0], i[1], i[2]}), kLanePostTopMeshVertices) << "triangle " << t / 3;
    const LaneVec3f& a = mesh.positions[i[0]];
    const LaneVec3f& b = mesh.positions[i[1]];
    const LaneVec3f& c = mesh.positions[i[2]];
    const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    // The length of the cross product is twice the triangle's area, so a value near zero means
    // that corners coincide or lie on one line.
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    EXPECT_GT(sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), 1e-7) << "triangle " << t / 3;
    for (uint32_t k : i) used[k] = true;
  }
  for (size_t k = 0; k < used.size(); ++k) {
    EXPECT_TRUE(used[k]) << "vertex " << k << " belongs to no triangle";
    const std::array<float, 3>& t = mesh.texcoords[k];
    EXPECT_TRUE(t[0] >= 0.0f && t[0] <= 1.0f && t[1] >= 0.0f && t[1] <= 1.0f) << "vertex " << k;
    EXPECT_EQ(t[2], 1.0f);
  }
}

// A post top stands at its point, turned to the next one: its long side
// runs across the line, whichever way the line heads; its texture pairs
// land in the post top's atlas cell.
TEST_F(LaneCurbFurnitureTest, PostTopsStandAtTheirPointTurnedAlongTheLine) {
  struct Case {
    LaneFloat3 p;
    LaneFloat3 q;
    bool northward;
  };
  // The lines head east, north and south. The flag northward says just that the line runs along y,
  // since north and south give the same extents. In the last two cases the heights differ, 0.25
  // against 0.5, so a mesh set at the height of q would be noticed.
  const Case cases[] = {{{5.0f, -2.0f, 1.5f}, {9.0f, -2.0f, 1.5f}, false},
                        {{-3.0f, 4.0f, 0.25f}, {-3.0f, 11.0f, 0.5f}, true},
                        {{-3.0f, 4.0f, 0.25f}, {-3.0f, -1.0f, 0.5f}, true}};
  // The full extents include the cap's spread, because the cap and not the shaft is the widest
  // part of the mesh.
  const float along = 2.0f * kLanePostTopHalfAlong * kLanePostTopCapSpread;
  const float across = 2.0f * kLanePostTopHalfAcross * kLanePostTopCapSpread;
  for (const Case& c : cases) {
    elements.clear();
    bool built = false;
    Run(
        [&](LRHDCreator& b) {
          LRHDRailBuilder rail(b);
          rail.mainKey = 71013;
          rail.subKey = 46;
          rail.lineId = 7;
          // The result is carried out of the callback, because a failed ASSERT in there would
          // leave just the lambda and not the test.
          built = rail.BuildPostTop(c.p, c.q);
        },
        kLaneGridTypeDetail);
    ASSERT_TRUE(built);
    ASSERT_EQ(elements.size(), 1u);
    const Appended& a = elements[0].appended;
    ASSERT_EQ(a.positions.size(), kLanePostTopMeshVertices);
    // The start values lie far beyond the coordinates used here, so the first vertex replaces both
    // ends of each range.
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const LaneFloat3& v : a.positions) {
      const float xyz[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], xyz[k]);
        hi[k] = std::max(hi[k], xyz[k]);
      }
    }
    EXPECT_NEAR((lo[0] + hi[0]) / 2, c.p.x, 1e-5);
    EXPECT_NEAR((lo[1] + hi[1]) / 2, c.p.y, 1e-5);
    EXPECT_NEAR(hi[0] - lo[0], c.northward ? across : along, 1e-4);
    EXPECT_NEAR(hi[1] - lo[1], c.northward ? along : across, 1e-4);
    EXPECT_NEAR(lo[2], c.p.z + kLanePostTopFoot, 1e-5) << "from the point's height, not the next one's";
    EXPECT_NEAR(hi[2], c.p.z + kLanePostTopTop + kLanePostTopCapHeight, 1e-5);
    for (const LaneFloat4& t : a.textures) {
      // The cell runs from 287 to 543 in u and from 272 to 528 in v, 256 each way, in an atlas of
      // 557 by 528. The slack of 1e-6 covers float rounding.
      EXPECT_TRUE(t.u >= 287.0f / 557.0f - 1e-6f && t.u <= 543.0f / 557.0f + 1e-6f) << t.u;
      EXPECT_TRUE(t.v >= 272.0f / 528.0f - 1e-6f && t.v <= 1.0f + 1e-6f) << t.v;
      EXPECT_EQ(t.w, 1.0f);
    }
  }
}

TEST_F(LaneCurbFurnitureTest, TunnelCodesBuildRailsOrSigns) {
  // Codes 33 and 39 have no element type and give -1. Code 36 gives 41, whereas the elements built
  // below from 38 and 35 have type 40.
  EXPECT_EQ(LRHDTunnelSingleCreator::ElementTypeOf(33), -1);
  EXPECT_EQ(LRHDTunnelSingleCreator::ElementTypeOf(36), 41);
  EXPECT_EQ(LRHDTunnelSingleCreator::ElementTypeOf(39), -1);
  LaneCurbLine& north = AddCurb(1, 1, {71017}, {38}, CurbPoints(3, 2.0, true));
  LaneCurbLine& flat = AddCurb(2, 1, {71017}, {35}, {{1, 1, 0}, {1, 1, 0}});
  LaneCurbLine& rail = AddCurb(3, 2, {71017}, {35}, CurbPoints(3, 4.0));
  Run(
      [&](LRHDCreator& b) {
        LRHDTunnelSingleCreator tunnel(b);
        tunnel.mainKey = 71017;
        // The creator goes by this field and not just by the codes stored in the line: the same
        // line, whose own code is 38, is refused under 36 and built under 38.
        tunnel.curbCode = 36;
        EXPECT_FALSE(tunnel.Create(north));
        tunnel.curbCode = 38;
        EXPECT_TRUE(tunnel.Create(north));
        tunnel.curbCode = 35;
        EXPECT_FALSE(tunnel.Create(flat));  // no length
        EXPECT_TRUE(tunnel.Create(rail));
      },
      kLaneGridTypeDetail);
  // The sign: its sweep and two caps; then the rail.
  ASSERT_EQ(elements.size(), 4u);
  const BuiltElement& sign = elements[0];
  EXPECT_EQ(sign.elementType, 40u);
  EXPECT_EQ(sign.subKey, kLaneTunnelSubKey);
  // The sweep has two rows of equal size, so vertex m is the counterpart of vertex 0 in the second
  // row. The line is 4 long but the rows are 0.2 apart, so the sign does not stretch along it.
  const size_t m = sign.appended.positions.size() / 2;
  // The second row stands 0.2 north of the first.
  EXPECT_NEAR(sign.appended.positions[m].y - sign.appended.positions[0].y, 0.2f, 1e-5);
  EXPECT_NEAR(sign.appended.positions[m].x - sign.appended.positions[0].x, 0.0f, 1e-5);
  EXPECT_FLOAT_EQ(sign.appended.textures[0].v, 0.75f);
  EXPECT_FLOAT_EQ(sign.appended.textures[0].layer, 5.0f + 0.03f);  // 71017 - 71012 + (38 - 35) x 0.01
  EXPECT_FLOAT_EQ(elements[1].appended.textures[0].u, 0.6915254f);
  // The cap is a single quad, cut along the diagonal between vertices 1 and 3.
  EXPECT_EQ(elements[1].appended.indexes, (std::vector<uint32_t>{0, 1, 3, 1, 2, 3}));
  const BuiltElement& tunnelRail = elements[3];
  EXPECT_EQ(tunnelRail.elementType, 40u);
  EXPECT_NEAR(tunnelRail.appended.textures[0].u, 0.020338982f, 1e-6);
}

TEST_F(LaneCurbFurnitureTest, RenderPointsOfTheirKeysStandAtTheirPlace) {
  auto point = [](uint64_t id, uint32_t type, uint32_t mainKey, uint8_t subKey) {
    LaneRenderPoint p{};
    p.id = id;
    p.typeCode = type;
    p.mainkey = mainKey;
    p.subkey = subKey;
    p.pos = {10.0, 20.0, 2.0};
    p.valueB = 50;
    p.valueC = 0;
    return p;
  };
  // Points 2 and 3 each differ from point 1 in one field besides the id, the sub key 31 or the
  // type 4, so either difference alone is enough to leave a point out. Point 4 shows a second
  // accepted pair, 71017/11.
  tile_.renderPoints = {point(1, 0, 71012, 29), point(2, 0, 71012, 31), point(3, 4, 71012, 29), point(4, 0, 71017, 11)};
  Run([&](LRHDCreator& b) { EXPECT_TRUE(LRHDRenderPointCreator(b).Create(tile_)); }, kLaneGridTypeDetail);
  std::vector<uint64_t> ids;
  for (const BuiltElement& e : elements) {
    EXPECT_EQ(e.elementType, kLaneRenderPointElementType);
    // A point may yield several elements, so a run of equal ids is folded into one entry. The
    // expected 1, 4 thus also requires that the elements of a point follow one another, in the
    // order of the tile.
    if (ids.empty() || ids.back() != e.record.elementId) ids.push_back(e.record.elementId);
  }
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 4}));
  ASSERT_FALSE(elements.empty());
  EXPECT_NEAR(elements[0].appended.positions[0].z, 0.5f, 1e-5);  // lowered 1.5
  EXPECT_NEAR(elements[0].appended.positions[0].x, 10.0f, 1e-5);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
