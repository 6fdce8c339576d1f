// The edge work of road areas: rings and walls, crossing edge lines and
// profile runs, curb edges and the profile sweeper.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_lane/render/areas/lane_curb_edge_builder.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/areas/lane_road_area_creator.h"
#include "map_lane/render/tests/lane_area_fixture.h"

namespace lane {
namespace builder_test {
namespace {

using Points = LRHDAreaElementBuilder::Points;
using Fades = LRHDAreaElementBuilder::Fades;

// Points along the x axis. With a step of 1 the x of a point equals its index, which lets the
// tests read from a coordinate which point a line starts at.
std::vector<LaneVec3d> Straight(size_t n, double step) {
  std::vector<LaneVec3d> points;
  for (size_t i = 0; i < n; ++i) points.push_back(LaneVec3d{step * static_cast<double>(i), 0.0, 0.0});
  return points;
}

// Adds up lengths in x and y only, ignoring height; fewer than two points give 0.
double PlanLength(const Points& points) {
  double total = 0.0;
  for (size_t i = 1; i < points.size(); ++i)
    total += hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  return total;
}

// A marking builder that keeps the crossing lines it is asked to draw.
class RecordingMarkingBuilder : public LRHDMarkingAreaBuilder {
 public:
  using LRHDMarkingAreaBuilder::LRHDMarkingAreaBuilder;
  struct Line {
    Points points;
    Fades fades;
    int32_t code;
    uint32_t type;
  };
  std::vector<Line> lines;

 protected:
  // Stores the line in place of drawing it. The false it returns does not stop EmitCrossingEdges,
  // which goes on to the next run.
  bool DrawCrossingLine(const Points& points, const Fades& fades, uint64_t, int32_t code, uint32_t type) override {
    lines.push_back(Line{points, fades, code, type});
    return false;
  }
};

class LaneAreaEdgesTest : public AreaFixture {
 protected:
  AreaStore store_;
};

TEST_F(LaneAreaEdgesTest, RingsFollowTheBreaksAndWrapAroundTheStart) {
  struct Case {
    // A mark names its point as N plus the index: with six points, 8 is a break after point 8 - 6
    // = 2. A 0 marks no break.
    std::vector<float> marks;  // first values of the pairs
    // An unbroken ring repeats its first index at the end, while broken pieces stay open. The
    // piece before the first break is joined to the one after the last, giving 5, 0, 1, 2, and its
    // old place stays as an empty ring, so users of the result must allow for one.
    std::vector<std::vector<uint32_t>> rings;
  };
  // 6 points 1 m apart on a line; N = 6.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, {{0, 1, 2, 3, 4, 5, 0}}},
      {{8, 10, 0, 0, 0, 0}, {{}, {3, 4}, {5, 0, 1, 2}}},  // breaks after 2 and 4: gaps 2-3, 4-5
  };
  Run([&](LRHDCreator& b) {
    for (const Case& c : cases) {
      std::vector<LaneFloat2> uvs;
      for (float m : c.marks) uvs.push_back(LaneFloat2{m, 0.0f});
      LaneRoadArea& area = store_.Add(1, 71014, 93, 0, Straight(6, 1.0), uvs);
      LRHDSurfaceAreaBuilder builder(b, area);
      EXPECT_EQ(builder.SplitRings(), c.rings);
    }
    // Pair count not the point count: no rings.
    LaneRoadArea& odd = store_.Add(2, 71014, 93, 0, Straight(6, 1.0), {{0, 0}});
    EXPECT_TRUE(LRHDSurfaceAreaBuilder(b, odd).SplitRings().empty());
    // Points within 0.1 m of the last kept one are dropped.
    LaneRoadArea& dense = store_.Add(3, 71014, 93, 0, {{0, 0, 0}, {0.05, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // Point 1 is only 0.05 from point 0. The ring keeps the indexes of the original outline, 2 and
    // 3, and does not count them anew.
    EXPECT_EQ(LRHDSurfaceAreaBuilder(b, dense).SplitRings(), (std::vector<std::vector<uint32_t>>{{0, 2, 3, 0}}));
  });
}

TEST_F(LaneAreaEdgesTest, AnOpenWallHasNoClosingQuadAndCarriesThePointValues) {
  Run([&](LRHDCreator& b) {
    LaneRoadArea& area = store_.Add(1, 71017, 30, 0, Straight(3, 2.0));
    LRHDMarkingAreaBuilder builder(b, area);
    b.Values().Pending().clear();
    builder.BuildWall(31, 71017, 30, {0, 1, 2}, false);
  });
  ASSERT_EQ(elements.size(), 1u);
  const BuiltElement& wall = elements[0];
  // Three points give two quads of six indexes each. A closed wall would add one more quad from
  // the last point to the first.
  EXPECT_EQ(wall.appended.indexes.size(), 12u);
  EXPECT_EQ(wall.appended.indexes[0], 0u);
  // The top row is 0 to 2 and the bottom row starts at 3, so the first triangle is one top vertex,
  // the bottom vertex under it and the next bottom vertex.
  EXPECT_EQ(wall.appended.indexes[1], 3u);
  EXPECT_EQ(wall.appended.indexes[2], 4u);
  EXPECT_FLOAT_EQ(wall.appended.textures[0].u, 0.5f);  // (0.5, 0.9) for (71017, 30)
  EXPECT_FLOAT_EQ(wall.appended.textures[0].v, 0.9f);
  EXPECT_EQ(wall.record.drawKind, kLaneAreaDrawKindIsland);
  EXPECT_EQ(wall.record.dataFlag, 0u);
}

TEST_F(LaneAreaEdgesTest, CrossingRunCodesChooseLinesAndProfiles) {
  // 10 points 1 m apart; N = 10.
  const uint32_t n = 10;
  Run([&](LRHDCreator& b) {
    const float line = static_cast<float>(5 * n);
    // Each pair is one run, and both of its marks are code x N + index. 53 and 57 are code 5 from
    // point 3 to 7, 13 and 17 are code 1 over the same points, and 112 and 115 are code 11 from
    // point 2 to 5.
    std::vector<LaneFloat2> uvs{{line + 3, line + 7}, {n + 3.0f, n + 7.0f}, {11.0f * n + 2, 11.0f * n + 5}};
    // Fills up to one pair per point; pairs of zeros name no run.
    uvs.resize(n, LaneFloat2{0, 0});
    LaneRoadArea& area = store_.Add(1, 71017, 142, 0, Straight(n, 1.0), uvs);
    RecordingMarkingBuilder builder(b, area);
    builder.EmitCrossingEdges(area, 0);
    // Three runs but two lines: code 1 does not go through DrawCrossingLine.
    ASSERT_EQ(builder.lines.size(), 2u);
    // Run code 5: a line of code 2 from point 3 to point 7.
    EXPECT_EQ(builder.lines[0].code, 2);
    EXPECT_EQ(builder.lines[0].type, 35u);
    ASSERT_EQ(builder.lines[0].points.size(), 5u);
    EXPECT_FLOAT_EQ(builder.lines[0].points.front().x, 3.0f);
    EXPECT_FLOAT_EQ(builder.lines[0].points.back().x, 7.0f);
    // Run code 11: reversed, code 5, type 36.
    EXPECT_EQ(builder.lines[1].code, 5);
    EXPECT_EQ(builder.lines[1].type, 36u);
    // The run goes from 2 to 5, but as it is reversed its line begins at 5.
    EXPECT_FLOAT_EQ(builder.lines[1].points.front().x, 5.0f);

    // The same runs under sub key 144 take types 33 and 34 in place of 35 and 36, so the sub key
    // picks the pair of types and the run code picks one of the two.
    LaneRoadArea& other = store_.Add(2, 71017, 144, 0, Straight(n, 1.0), uvs);
    RecordingMarkingBuilder second(b, other);
    second.EmitCrossingEdges(other, 0);
    ASSERT_EQ(second.lines.size(), 2u);
    EXPECT_EQ(second.lines[0].type, 33u);
    EXPECT_EQ(second.lines[1].type, 34u);
  });
}

TEST_F(LaneAreaEdgesTest, ACodeFourRunIsDrawnInThreeOrTwoPieces) {
  struct Case {
    double length;
    std::vector<double> pieces;
    std::vector<int32_t> codes;
  };
  // Each end piece is 5 long when there is room: 20 gives 5, 10 and 5. At 8 two ends of 5 do not
  // fit, so the run is halved into 4 and 4 and the middle piece with code 1 is left out. A run of
  // 0.5 is too short to draw.
  const Case cases[] = {
      {20.0, {5.0, 10.0, 5.0}, {3, 1, 2}},
      {8.0, {4.0, 4.0}, {3, 2}},
      {0.5, {}, {}},
  };
  Run([&](LRHDCreator& b) {
    LaneRoadArea& area = store_.Add(1, 71017, 142, 0, Straight(4, 1.0));
    for (const Case& c : cases) {
      RecordingMarkingBuilder builder(b, area);
      // The middle point lies at 0.3 of the length, 6 for the run of 20, so the cuts at 5 and 15
      // fall between points and the pieces need new points there.
      const Points run{{0, 0, 0}, {static_cast<float>(c.length * 0.3), 0, 0}, {static_cast<float>(c.length), 0, 0}};
      builder.EmitCrossingLine(run, Fades(3, 0.4f), 0, 4);
      ASSERT_EQ(builder.lines.size(), c.pieces.size()) << c.length;
      for (size_t i = 0; i < c.pieces.size(); ++i) {
        EXPECT_NEAR(PlanLength(builder.lines[i].points), c.pieces[i], 1e-4) << c.length;
        EXPECT_EQ(builder.lines[i].code, c.codes[i]);
        // The run comes in with fades of 0.4; the pieces must not take them over.
        for (float fade : builder.lines[i].fades) EXPECT_EQ(fade, 1.0f);
      }
    }
    // Fewer than two points, counts that disagree and code 0 draw nothing.
    RecordingMarkingBuilder builder(b, area);
    builder.EmitCrossingLine(Points{{0, 0, 0}}, Fades(1, 1.0f), 0, 2);
    builder.EmitCrossingLine(Points{{0, 0, 0}, {5, 0, 0}}, Fades(1, 1.0f), 0, 2);
    builder.EmitCrossingLine(Points{{0, 0, 0}, {5, 0, 0}}, Fades(2, 1.0f), 0, 0);
    EXPECT_TRUE(builder.lines.empty());
  });
}

TEST_F(LaneAreaEdgesTest, ProfileRunsSweepKerbsAndBands) {
  Run([&](LRHDCreator& b) {
    LaneRoadArea& area142 = store_.Add(1, 71017, 142, 0, Straight(4, 1.0));
    LaneRoadArea& area144 = store_.Add(2, 71017, 144, 0, Straight(4, 1.0));
    LRHDMarkingAreaBuilder owner142(b, area142);
    LRHDMarkingAreaBuilder owner144(b, area144);
    LRHDProfileSweeper a(b, &owner142);
    LRHDProfileSweeper c(b, &owner144);
    // The type of a sweep depends on the run code and on the sub key of the owner. Without an
    // owner, code 5 gives 27, the same as for an owner with 142.
    LRHDProfileSweeper none(b, nullptr);
    EXPECT_EQ(a.ElementTypeOf(5), 27);
    EXPECT_EQ(a.ElementTypeOf(1), 26);
    EXPECT_EQ(c.ElementTypeOf(3), 24);
    EXPECT_EQ(a.ElementTypeOf(2), 26);
    EXPECT_EQ(c.ElementTypeOf(5), 25);
    EXPECT_EQ(none.ElementTypeOf(5), 27);

    const Points run{{0, 0, 0}, {10, 0, 0}};
    owner142.EmitProfileRun(run, Fades(2, 1.0f), 77, 5);  // the kerb, moved out 0.01
    owner144.EmitProfileRun(run, Fades(2, 1.0f), 77, 3);  // band to kerb
  });
  ASSERT_EQ(elements.size(), 2u);
  const BuiltElement& kerb = elements[0];
  EXPECT_EQ(kerb.elementType, 27u);
  EXPECT_EQ(kerb.mainKey, 71012u);
  EXPECT_EQ(kerb.subKey, 20u);
  EXPECT_EQ(kerb.record.drawKind, kLaneSweepDrawKindOwned);
  EXPECT_EQ(kerb.record.dataFlag, 1u);
  const LaneProfile moved = LaneProfile::KerbA(0.01f);
  const size_t m = moved.stripes[0].points.size();
  // The run has two points, so there are two cross sections of m vertices; vertex m is the first
  // one of the section at the far end.
  ASSERT_EQ(kerb.appended.positions.size(), 2 * m);
  // The run goes east: the profile's side axis is the run's right (-y).
  EXPECT_NEAR(kerb.appended.positions[0].z, moved.stripes[0].points[0].second, 1e-5);
  EXPECT_FLOAT_EQ(kerb.appended.textures[m].v, 1.0f);  // 10 m over a 10 m texture

  const BuiltElement& pair = elements[1];
  EXPECT_EQ(pair.elementType, 24u);
  EXPECT_EQ(pair.record.drawKind, kLaneSweepDrawKindPair);
  // The start of a start transition is the band (flat, 0.45675 wide for a
  // link without a width), its end the kerb.
  const LaneProfile band = LaneProfile::FlatShape(0.1015f * 4.5f);
  const LaneProfile kerbShape = LaneProfile::KerbA(0.0f);
  // Vertex j of the first section is joined to vertex m + j of the second, so the band must have
  // as many profile points as the kerb, although it is flat.
  for (size_t j = 0; j < m; ++j) {
    EXPECT_NEAR(pair.appended.positions[j].z, band.stripes[0].points[j].second, 1e-5);
    EXPECT_NEAR(pair.appended.positions[m + j].z, kerbShape.stripes[0].points[j].second, 1e-5);
  }
  EXPECT_NEAR(band.stripes[0].points[2].first, -0.45675f, 1e-6);
}

TEST_F(LaneAreaEdgesTest, ShortRunsSweepNothing) {
  Run([&](LRHDCreator& b) {
    LRHDProfileSweeper sweeper(b, nullptr);
    // The first run is only 0.00005 long; the second is long enough but has one fade for two
    // points. Both are turned away before an element is begun.
    sweeper.SweepRunProfile(Points{{0, 0, 0}, {0.00005f, 0, 0}}, Fades(2, 1.0f), 1, 0.0f, 1.0f, 0, 1);
    sweeper.SweepRunProfile(Points{{0, 0, 0}, {5, 0, 0}}, Fades(1, 1.0f), 1, 0.0f, 1.0f, 0, 1);
  });
  EXPECT_TRUE(elements.empty());
}

TEST(LaneAreaIndexMarks, MarksRoundHalfUpAndBadMarksNameNothing) {
  // Rounding adds a half and cuts off: 7.49 becomes 7, 7.5 becomes 8 and -0.4 still becomes 0.
  EXPECT_EQ(LaneAreaIndexOf(7.49f), 7u);
  EXPECT_EQ(LaneAreaIndexOf(7.5f), 8u);
  EXPECT_EQ(LaneAreaIndexOf(-0.4f), 0u);
  // These must be sorted out before the conversion, since turning NAN, infinity or a value beyond
  // the range of an unsigned integer, such as 5e9, into one is undefined in C++.
  for (float bad : {-10.0f, -1.0f, 5e9f, NAN, INFINITY}) EXPECT_EQ(LaneAreaIndexOf(bad), kLaneAreaNoIndex) << bad;
}

TEST_F(LaneAreaEdgesTest, CrossingRunsWithBadMarksDrawNothing) {
  Run([&](LRHDCreator& b) {
    std::vector<LaneFloat2> uvs(6, LaneFloat2{-10.0f, -10.0f});
    // The second mark is good in itself, 5 x 6 + 3 being code 5 at point 3, but one bad mark is
    // enough to drop the whole pair.
    uvs[0] = {NAN, 33.0f};
    LaneRoadArea& area = store_.Add(1, 71017, 142, 0, Straight(6, 1.0), uvs);
    RecordingMarkingBuilder builder(b, area);
    builder.EmitCrossingEdges(area, 0);
    EXPECT_TRUE(builder.lines.empty());
  });
  EXPECT_TRUE(elements.empty());
}

// ---------------------------------------------------------------------------
// Curb edges

TEST_F(LaneAreaEdgesTest, CurbEdgeRunsBreakAtTheirMarkersAndWrap) {
  std::vector<LaneFloat2> uvs(8, LaneFloat2{0, 0});
  uvs[0] = {10.0f, 0};  // after point 2
  uvs[1] = {13.0f, 0};  // after point 5
  LaneRoadArea& area = store_.Add(1, 71014, 2, 2, Ring(8, 10.0), uvs);
  LRHDCurbEdgeBuilder::Points outline;
  LRHDCurbEdgeBuilder::Fades fades;
  // Both bounds are included: 0 to 7 takes all eight points of the ring.
  ASSERT_TRUE(LRHDCurbEdgeBuilder::ExtractOutline(area, 0, 7, false, outline, fades));
  std::vector<LRHDCurbEdgeBuilder::Points> runs;
  std::vector<LRHDCurbEdgeBuilder::Fades> runFades;
  // Starts as true so that the false below must have been written by SplitOutline.
  bool closed = true;
  ASSERT_TRUE(LRHDCurbEdgeBuilder::SplitOutline(area, outline, fades, runs, runFades, closed));
  EXPECT_FALSE(closed);
  ASSERT_EQ(runs.size(), 2u);
  const std::vector<LaneVec3d> ring = Ring(8, 10.0);
  // The runs hold coordinates and no indexes, so each point is matched to the ring point at the
  // same place.
  auto indexes = [&ring](const LRHDCurbEdgeBuilder::Points& run) {
    std::vector<int> out;
    for (const LaneFloat3& p : run) {
      for (int i = 0; i < 8; ++i) {
        if (fabs(p.x - ring[i].x) < 1e-4 && fabs(p.y - ring[i].y) < 1e-4) out.push_back(i);
      }
    }
    return out;
  };
  // The run through the start of the ring comes first and in one piece, 6, 7, 0, 1, 2. No run has
  // an edge from 2 to 3 or from 5 to 6, where the breaks are.
  EXPECT_EQ(indexes(runs[0]), (std::vector<int>{6, 7, 0, 1, 2}));
  EXPECT_EQ(indexes(runs[1]), (std::vector<int>{3, 4, 5}));

  // Without markers: one ring, closed by its first point.
  LaneRoadArea& plain = store_.Add(2, 71014, 2, 2, Ring(8, 10.0));
  // The outline and fades of the first area serve again because the ring is the same. The run
  // lists still hold the two earlier runs, so the size of 1 below shows that the call empties them
  // first.
  ASSERT_TRUE(LRHDCurbEdgeBuilder::SplitOutline(plain, outline, fades, runs, runFades, closed));
  EXPECT_TRUE(closed);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(indexes(runs[0]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));

  // Pairs that are not one per point: nothing.
  LaneRoadArea& short_ = store_.Add(3, 71014, 2, 2, Ring(8, 10.0), {{0, 0}});
  EXPECT_FALSE(LRHDCurbEdgeBuilder::SplitOutline(short_, outline, fades, runs, runFades, closed));
}

TEST_F(LaneAreaEdgesTest, IslandsOfTheMainGridGetCurbEdgesUnlessMemoryIsShort) {
  store_.Add(1, 71014, 2, 2, Ring(8, 10.0));
  auto build = [&] { Run([&](LRHDCreator& b) { LRHDRoadAreaCreator(b).CreateRoadAreas(&store_.tile, 0); }); };
  build();
  // Copied out of elements, which the second build below replaces.
  const std::vector<BuiltElement> edges = OfType(kLaneCurbEdgeElementType);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].mainKey, 71017u);
  EXPECT_EQ(edges[0].subKey, 35u);
  EXPECT_EQ(edges[0].record.drawGroupIndex, kLaneCurbEdgeDrawGroup);
  EXPECT_NE(edges[0].record.flags & kLaneElemVertexValues, 0u);  // the fades
  // 9 points of the closed ring, 2 profile points each.
  EXPECT_EQ(edges[0].appended.positions.size(), 18u);

  // A scene without a framework still makes its state.
  scene_->Initialize(nullptr);
  ASSERT_NE(scene_->GetSceneState(), nullptr);
  // The warning is read at build time: the same tile built again loses its curb edges but keeps
  // the island.
  scene_->GetSceneState()->SetMemoryWarning(true);
  build();
  EXPECT_TRUE(OfType(kLaneCurbEdgeElementType).empty());
  EXPECT_FALSE(elements.empty());  // the island itself is still there
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
