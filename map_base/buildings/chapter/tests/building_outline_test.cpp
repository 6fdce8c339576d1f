// Trim profiles, height levels and the outline step of the mesh builder.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>

#include "map_base/buildings/chapter/building_mesh_builder.h"
#include "map_base/buildings/chapter/building_trim.h"
#include "map_base/roads/road/road_expand_constants.h"

namespace maco {
namespace {

// Takes the ring as alternating x and y values. With the defaults, point_flags and round_bits both
// stay empty, so most tests also cover shapes that carry neither list.
BuildingShape OutlineShape(std::initializer_list<int32_t> xy, std::initializer_list<uint8_t> flags = {},
                           uint8_t round_bits = 0) {
  BuildingShape s;
  s.ring = xy;
  s.point_flags = flags;
  if (round_bits != 0) s.round_bits = {round_bits};
  return s;
}

// Corners run (0, 0), (0, 100), (100, 100), (100, 0). The rectangle tests derive their expected
// counts from these four points.
BuildingShape OutlineRect() { return OutlineShape({0, 0, 0, 100, 100, 100, 100, 0}); }

BuildingInfo OutlineBuilding() {
  BuildingInfo b;
  b.height = 30.0f;
  return b;
}

// One profile object serves every call here, so the box checks also prove that the bevel's lists
// are replaced rather than extended.
TEST(BuildingTrimTest, ProfilesOfTheTwoTypes) {
  BuildingTrimProfile p;
  float top = -1.0f, depth = -1.0f;
  ASSERT_TRUE(MakeBuildingTrimProfile(kBuildingTrimBevel, &p, &top, &depth, 1.0f, 7.0f, 1.0f));
  // Values are x, y pairs: one segment from (0, 0) to (2.66, 2.66), with the normal turning from
  // (-1, 0) to (0, 1) along it.
  EXPECT_EQ(p.points, (std::vector<float>{0.0f, 0.0f, 2.66f, 2.66f}));
  EXPECT_EQ(p.normals, (std::vector<float>{-1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(p.segment_count, 1);
  EXPECT_FLOAT_EQ(top, 2.66f);
  EXPECT_FLOAT_EQ(depth, 2.66f);

  ASSERT_TRUE(MakeBuildingTrimProfile(kBuildingTrimBox, &p, &top, &depth, 2.0f, 0.5f, 9.0f));
  // Three sides take six points. (0, 4.22) and (8.44, 4.22) appear twice, once per adjoining side,
  // because each side needs its own normal at the shared corner.
  const std::vector<float> points{0, 0, 0, 4.22f, 0, 4.22f, 8.44f, 4.22f, 8.44f, 4.22f, 8.44f, 0};
  const std::vector<float> normals{-1, 0, -1, 0, 0, 1, 0, 1, 1, 0, 1, 0};
  ASSERT_EQ(p.points.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(p.points[i], points[i], 1e-5f) << i;
    EXPECT_NEAR(p.normals[i], normals[i], 1e-6f) << i;
  }
  EXPECT_EQ(p.segment_count, 3);
  // The flag list is one entry longer than segment_count and ends in 0.
  EXPECT_EQ(p.segment_flags, (std::vector<uint8_t>{2, 2, 2, 0}));
  // Both outputs still held 2.66 from the bevel, so 0 here shows that the box call writes them
  // too.
  EXPECT_EQ(top, 0.0f);
  EXPECT_EQ(depth, 0.0f);

  const BuildingTrimProfile before = p;
  top = depth = 5.0f;
  // A rejected type must leave its outputs alone: the points still match the copy and top keeps
  // its 5.0.
  for (int32_t type : {0, 3, -1}) {
    EXPECT_FALSE(MakeBuildingTrimProfile(type, &p, &top, &depth, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(p.points, before.points);
    EXPECT_EQ(top, 5.0f);
  }
}

TEST(BuildingTrimTest, HeightLevels) {
  const struct {
    float metres;
    float level;
  } cases[] = {{0.0f, 4.0f}, {56.9f, 4.0f}, {57.0f, 5.0f}, {113.99f, 5.0f}, {114.0f, 6.0f}, {500.0f, 6.0f}};
  // The function takes world units, hence the factor. Each limit belongs to the upper level: 56.9
  // m gives 4, 57.0 m gives 5, and 114.0 m gives 6.
  for (const auto& c : cases) EXPECT_EQ(BuildingHeightLevel(c.metres * kWorldUnitsPerMetre), c.level) << c.metres;
}

TEST(BuildingOutlineTest, HelpersUseTheirTolerances) {
  // A difference of 0.000005 counts as the same point, while 0.0001 does not, so the tolerance
  // lies between them.
  EXPECT_TRUE(SamePoint2f({1.0f, 1.0f}, {1.000005f, 0.999995f}));
  EXPECT_FALSE(SamePoint2f({1.0f, 1.0f}, {1.0001f, 1.0f}));
  const BuildingVec2 r = RotateDegrees2f({1.0f, 0.0f}, 90.0f);
  EXPECT_NEAR(r.x, 0.0f, 1e-6f);
  EXPECT_NEAR(r.y, 1.0f, 1e-6f);
  // A vector this short comes back unchanged instead of being scaled to length 1, which avoids
  // dividing by a length near zero.
  const BuildingVec2 tiny = NormalizeSafe2f({1e-5f, 0.0f});
  EXPECT_EQ(tiny.x, 1e-5f);
  // A sideways drift of 0.0002 per unit of length still counts as straight on.
  EXPECT_FALSE(IsCorner2f({1.0f, 0.0f}, {1.0f, 0.0002f}));
  EXPECT_TRUE(IsCorner2f({1.0f, 0.0f}, {0.0f, 1.0f}));
  int32_t n = 0;
  // The radius depends on the edge lengths: 100 and 40 give 6.15, while edges ten times as long
  // give 15 rather than 61.5. The last argument receives the number of arc points.
  EXPECT_FLOAT_EQ(CornerRadius({100.0f, 0.0f}, {0.0f, 40.0f}, kBuildingRoundingDefaults, &n), 6.15f);
  EXPECT_EQ(n, 3);
  EXPECT_FLOAT_EQ(CornerRadius({1000.0f, 0.0f}, {0.0f, 400.0f}, kBuildingRoundingDefaults, &n), 15.0f);
}

TEST(BuildingOutlineTest, CleaningDropsDuplicatesAndStraightPoints) {
  BuildingMeshBuilder builder(false, false, false);
  std::vector<BuildingCleanPoint> out;
  const BuildingInfo b = OutlineBuilding();

  // A closing point and a repeated point are removed.
  builder.CleanOutline(b, OutlineShape({0, 0, 0, 100, 0, 100, 100, 100, 100, 0, 0, 0}), &out);
  // Six points go in. The second (100, 100) and the closing (0, 0) go, leaving the four corners.
  EXPECT_EQ(out.size(), 4u);

  // Middle of three collinear points: dropped unless it is unflagged
  // between two flagged points (and neither first nor last).
  const struct {
    std::vector<uint8_t> flags;
    size_t kept;
  } cases[] = {
      {{0, 0, 0, 0, 0}, 4},
      {{1, 0, 1, 0, 0}, 5},
      {{1, 1, 1, 0, 0}, 4},
      {{1, 0, 0, 0, 0}, 4},
  };
  for (const auto& c : cases) {
    // The straight point is (0, 50) at index 1, so flags[0] and flags[2] belong to its neighbours.
    // Keeping it gives 5 points, dropping it gives 4.
    BuildingShape s = OutlineShape({0, 0, 0, 50, 0, 100, 100, 100, 100, 0});
    s.point_flags = c.flags;
    builder.CleanOutline(b, s, &out);
    EXPECT_EQ(out.size(), c.kept) << int(c.flags[0]) << int(c.flags[1]) << int(c.flags[2]);
  }
  // The first point of the list cannot be kept that way.
  BuildingShape first = OutlineShape({0, 50, 0, 100, 100, 100, 100, 0, 0, 0}, {0, 1, 0, 0, 1});
  // Here the straight point (0, 50) stands at index 0 with flagged neighbours at indices 1 and 4.
  // It would be kept in mid-list but is dropped here.
  builder.CleanOutline(b, first, &out);
  EXPECT_EQ(out.size(), 4u);

  // Scale, then rotation by 90 degrees, then truncation.
  BuildingInfo turned = b;
  turned.rotation_deg = 90.0f;
  turned.scale = 2.0f;
  builder.CleanOutline(turned, OutlineShape({0, 0, 10, 0, 10, 10}), &out);
  ASSERT_EQ(out.size(), 3u);
  // (10, 0) doubles to (20, 0) and turns to (0, 20). The tiny x error left by the float cosine of
  // 90 degrees is truncated to 0.
  EXPECT_EQ(out[1].x, 0);
  EXPECT_EQ(out[1].y, 20);

  // Round marks need a corner and no flag.
  const int32_t marked =
      builder.CleanOutline(b, OutlineShape({0, 0, 0, 100, 100, 100, 100, 0}, {0, 1, 0, 0}, 0xE0), &out);
  // Round bits are read from the highest bit down, so 0xE0 marks points 0, 1 and 2. Point 1 is
  // flagged and loses its mark, which leaves 2.
  EXPECT_EQ(marked, 2);
  EXPECT_TRUE(out[0].round);
  EXPECT_FALSE(out[1].round);
}

TEST(BuildingOutlineTest, RectangleWithoutRoundingGivesFourStripsOfTwo) {
  BuildingMeshBuilder builder(false, false, false);
  ASSERT_TRUE(builder.PrepareOutline(OutlineBuilding(), OutlineRect(), kBuildingRoundingDefaults));
  const BuildingOutline& o = builder.outline();
  // Every sharp corner is stored once for each face that meets there, so 4 corners give 8 wall
  // points. The roof ring needs no normals per face and keeps 4.
  EXPECT_EQ(o.wall_points.size() / 2, 8u);
  EXPECT_EQ(o.wall_strips, (std::vector<int32_t>{2, 2, 2, 2}));
  EXPECT_EQ(o.trim_strips, o.wall_strips);
  EXPECT_EQ(o.roof_ring.size() / 2, 4u);
  // Each face's two ends carry the same normal, perpendicular to the face.
  for (size_t w = 0; w < 8; w += 2) {
    // w counts points while the lists hold two floats per point, so point w starts at 2 * w and
    // its partner at 2 * w + 2.
    const float dx = o.wall_points[2 * w + 2] - o.wall_points[2 * w];
    const float dy = o.wall_points[2 * w + 3] - o.wall_points[2 * w + 1];
    EXPECT_EQ(o.wall_normals[2 * w], o.wall_normals[2 * w + 2]);
    EXPECT_EQ(o.wall_normals[2 * w + 1], o.wall_normals[2 * w + 3]);
    EXPECT_NEAR(dx * o.wall_normals[2 * w] + dy * o.wall_normals[2 * w + 1], 0.0f, 1e-4f);
  }
}

TEST(BuildingOutlineTest, AllCornersRoundedGiveOneStripOfArcs) {
  BuildingMeshBuilder builder(false, false, false);
  BuildingShape s = OutlineRect();
  s.round_bits = {0xF0};
  ASSERT_TRUE(builder.PrepareOutline(OutlineBuilding(), s, kBuildingRoundingDefaults));
  const BuildingOutline& o = builder.outline();
  // Each of the 4 corners becomes an arc of 3 points, hence 12. The wall repeats the first point
  // to close its single strip, hence 13.
  EXPECT_EQ(o.base_count, 12);
  EXPECT_EQ(o.wall_points.size() / 2, 13u);
  EXPECT_EQ(o.wall_strips, (std::vector<int32_t>{13}));
  // Floats 24 and 25 are the thirteenth point, which must equal the first exactly or the wall
  // would show a gap.
  EXPECT_EQ(o.wall_points[0], o.wall_points[24]);
  EXPECT_EQ(o.wall_points[1], o.wall_points[25]);
}

TEST(BuildingOutlineTest, ArcsTouchBothEdgesAtTheTangentLength) {
  // Corner at (0, 0) between an edge to (0, 100) and one to (100, 0).
  std::vector<float> pts, normals, dirs;
  BuildingMeshBuilder::RoundCorner({0.0f, 0.0f}, {0.0f, 100.0f}, {100.0f, 0.0f}, kBuildingRoundingDefaults, &pts,
                                   &normals, &dirs);
  // Three points of two floats each, the same count that CornerRadius reports for a right angle.
  ASSERT_EQ(pts.size(), 6u);
  // At a right angle the tangent length equals the radius, so the arc starts 15 along the first
  // edge, at (0, 15), and ends at (15, 0).
  EXPECT_NEAR(pts[0], 0.0f, 1e-4f);
  EXPECT_NEAR(pts[1], 15.0f, 1e-4f);
  EXPECT_NEAR(pts[4], 15.0f, 1e-4f);
  EXPECT_NEAR(pts[5], 0.0f, 1e-4f);
  // The middle point lies on the arc around (15, 15).
  EXPECT_NEAR(hypotf(pts[2] - 15.0f, pts[3] - 15.0f), 15.0f, 1e-3f);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(hypotf(normals[2 * i], normals[2 * i + 1]), 1.0f, 1e-5f);
  // End normals are the edges' perpendiculars.
  EXPECT_NEAR(normals[0], 1.0f, 1e-6f);
  // The end normals, (1, 0) at (0, 15) and (0, 1) at (15, 0), both point towards the arc's centre.
  EXPECT_NEAR(normals[5], 1.0f, 1e-6f);
}

TEST(BuildingOutlineTest, MiterNormalStaysFiniteForStraightAndReversingPoints) {
  // With stretching, a right angle gives (1, -1), of length 1.414 rather than 1, so that an offset
  // along it keeps its full distance from both edges.
  const BuildingVec2 square = BuildingMeshBuilder::MiterNormal({-1.0f, 0.0f}, {0.0f, 1.0f}, true);
  EXPECT_NEAR(square.x, 1.0f, 1e-5f);
  EXPECT_NEAR(square.y, -1.0f, 1e-5f);
  // These pairs are opposite, equal and zero vectors, where a sum or a divisor can vanish. The
  // result must be finite and no longer than 1, stretched or not.
  const struct {
    BuildingVec2 a, b;
  } cases[] = {{{-1.0f, 0.0f}, {1.0f, 0.0f}}, {{1.0f, 0.0f}, {1.0f, 0.0f}}, {{0.0f, 0.0f}, {0.0f, 0.0f}}};
  for (const auto& c : cases) {
    for (bool stretch : {false, true}) {
      const BuildingVec2 m = BuildingMeshBuilder::MiterNormal(c.a, c.b, stretch);
      EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.y)) << c.a.x << "," << c.b.x;
      EXPECT_LE(hypotf(m.x, m.y), 1.0001f);
    }
  }
}

TEST(BuildingOutlineTest, FlaggedPointsGiveNoTrimStrips) {
  BuildingMeshBuilder builder(false, false, false);
  BuildingShape s = OutlineRect();
  s.point_flags = {1, 1, 1, 1};
  ASSERT_TRUE(builder.PrepareOutline(OutlineBuilding(), s, kBuildingRoundingDefaults));
  EXPECT_EQ(builder.outline().wall_strips, (std::vector<int32_t>{2, 2, 2, 2}));
  // The trim list keeps one entry per face, in step with wall_strips, but a strip of one point
  // spans no segment.
  EXPECT_EQ(builder.outline().trim_strips, (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST(BuildingOutlineTest, TooFewPointsGiveNothing) {
  BuildingMeshBuilder builder(false, false, false);
  EXPECT_FALSE(builder.PrepareOutline(OutlineBuilding(), OutlineShape({0, 0, 10, 10}), kBuildingRoundingDefaults));
  // Four points go in, but the closing duplicate and the straight (5, 0) are cleaned away, so two
  // remain and the call fails just like the two-point ring.
  EXPECT_FALSE(
      builder.PrepareOutline(OutlineBuilding(), OutlineShape({0, 0, 5, 0, 10, 0, 0, 0}), kBuildingRoundingDefaults));
  EXPECT_TRUE(builder.outline().wall_points.empty());
}

BuildingInnerRing OutlineYard(std::initializer_list<int32_t> xy) {
  BuildingInnerRing r;
  r.ring = xy;
  return r;
}

// The rings follow one another in every list, each span covering its own;
// a courtyard of fewer than 3 cleaned points is left out, the block stands
// without it, and a block without 3 cleaned points gives nothing whatever
// its courtyards.
TEST(BuildingOutlineTest, CourtyardsFollowTheOuterRingInEveryList) {
  BuildingMeshBuilder builder(true, true, false);
  BuildingShape s = OutlineShape({0, 0, 0, 300, 300, 300, 300, 0});
  s.inner_rings = {OutlineYard({100, 100, 200, 100, 200, 200, 100, 200}),  // a courtyard
                   OutlineYard({10, 10, 20, 20, 30, 30}),                  // on one line
                   OutlineYard({50, 50, 60, 60})};                         // two points
  s.inner_rings[0].round_bits = {0x80};
  // Built as a tile's one building, so that the edge-line mode is on.
  BuildingVectorData data;
  data.shapes.push_back(s);
  data.buildings.push_back(OutlineBuilding());
  auto record = vitrel::MakeSmart<BuildingTileRecord>();
  builder.Build(data, kBuildingRoundingDefaults, record.Get());
  ASSERT_TRUE(builder.edge_line_mode());
  const BuildingOutline& o = builder.outline();
  // Three courtyards go in, but the one on a line and the one with two points are left out, so the
  // block and one courtyard remain.
  ASSERT_EQ(o.rings.size(), 2u);
  const BuildingOutlineRing& outer = o.rings[0];
  const BuildingOutlineRing& yard = o.rings[1];
  // The block: 4 sharp corners; the courtyard: 3 sharp ones and an arc of 3.
  EXPECT_EQ(outer.clean_count, 4);
  EXPECT_EQ(outer.base_count, 4);
  EXPECT_EQ(outer.wall_count, 8);
  EXPECT_EQ(outer.corner_count, 0);
  EXPECT_EQ(yard.first_clean, 4);
  EXPECT_EQ(yard.clean_count, 4);
  // Each span starts where the block's ends: 4 for the clean and base lists, 8 for the wall. The
  // base count of 6 is 3 sharp corners plus 3 arc points.
  EXPECT_EQ(yard.first_base, 4);
  EXPECT_EQ(yard.base_count, 6);
  EXPECT_EQ(yard.first_wall, 8);
  EXPECT_EQ(yard.wall_count, 9);
  // The block has no rounded corner, so the courtyard's corner span also starts at 0.
  EXPECT_EQ(yard.first_corner, 0);
  EXPECT_EQ(yard.corner_count, 1);
  EXPECT_EQ(o.base_count, 10);
  EXPECT_EQ(o.roof_ring.size() / 2, 10u);
  EXPECT_EQ(o.wall_points.size() / 2, 17u);
  // The block's 4 faces, then the courtyard's 3 faces and the one round the
  // arc: every strip within its ring.
  EXPECT_EQ(o.wall_strips, (std::vector<int32_t>{2, 2, 2, 2, 2, 2, 5}));
  // Three floats per entry here, and one entry per cleaned point: 4 + 4, with the arc's corner
  // counted once.
  EXPECT_EQ(o.roof_height_ring.size() / 3, 8u);
  EXPECT_EQ(o.edge_pairs.size(), 16u);
  // The arc's edge columns come after all 17 wall columns.
  EXPECT_EQ(*std::max_element(o.edge_pairs.begin(), o.edge_pairs.end()), 18);
  // One arc gives one pair of range values, and its start must not fall among the block's wall
  // points 0 to 7.
  EXPECT_EQ(o.arc_ranges.size(), 2u);
  EXPECT_GE(o.arc_ranges[0], yard.first_wall);

  // The courtyard is valid by itself, but the block cleans down to two points, so the whole shape
  // is refused.
  BuildingShape flat = OutlineShape({0, 0, 5, 0, 10, 0, 0, 0});
  flat.inner_rings = {OutlineYard({100, 100, 200, 100, 200, 200, 100, 200})};
  EXPECT_FALSE(builder.PrepareOutline(OutlineBuilding(), flat, kBuildingRoundingDefaults));
}

}  // namespace
}  // namespace maco
