#include "map_lane/render/lane_surface_creator.h"

#include <gtest/gtest.h>
#include <math.h>

#include <deque>
#include <vector>

#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/tests/lane_group_fixture.h"

namespace lane {
namespace builder_test {
namespace {

constexpr uint64_t kLink = 7001;

class LaneSurfaceCreatorTest : public BuilderFixture {
 protected:
  void SetUp() override {
    BuilderFixture::SetUp();
    auto entry = [](uint32_t mainKey, uint32_t subKey) {
      LaneStyleEntry e;
      e.mainKey = mainKey;
      e.subKey = subKey;
      e.level(20).present = true;
      e.level(20).grade = 2;
      return e;
    };
    scene_->SetStyleEntries({entry(71012, 1), entry(71012, 40), entry(71012, 5), entry(71017, 1), entry(71017, 40)});
  }

  // Runs the surface creator over `surfaces` inside a build; every group
  // has a low-level road unless listed in `withoutRoad`; the links of
  // `profiled` get a height profile; `before` runs first inside the build.
  void Run(SurfaceTile& surfaces, const std::vector<uint64_t>& profiled = {},
           const std::vector<uint64_t>& withoutRoad = {}, const std::function<void(LRHDCreator&)>& before = {},
           RecordingBuilder* builder = nullptr) {
    RecordingBuilder& used = builder != nullptr ? *builder : builder_;
    resource_ = MakeResource(kLaneRenderModeFull);
    LndsTile tile;
    tile.laneGroups.emplace_back();
    LaneCreatorTable table{};
    table[static_cast<size_t>(Kind::kLaneSurface)] = [&](LRHDCreator& b, LndsTile&) {
      for (const LaneGroup& group : surfaces.tile.laneGroups) {
        if (std::find(withoutRoad.begin(), withoutRoad.end(), group.linkId) == withoutRoad.end())
          b.Tables().lowLevelRoads[LaneLinkBase(group.linkId)] = &road_;
      }
      for (uint64_t link : profiled) b.Tables().heightProfiles[LaneLinkBase(link)];
      if (before) before(b);
      LRHDLaneSurfaceCreator creator(b);
      EXPECT_TRUE(creator.Create(surfaces.tile, b.Tables().lowLevelRoads));
      records_ = b.Records();
    };
    used.appended.clear();
    used.SetCreatorTable(&table);
    ASSERT_TRUE(used.Create(&tile, resource_, Bounds(), kLaneRenderModeFull));
  }

  veld::lnds::LaneLowLevelRoad road_;
  RecordingBuilder builder_;
  std::vector<LaneElementRecord> records_;
};

TEST_F(LaneSurfaceCreatorTest, AStraightGroupIsOneStripBetweenItsOuterBoundaries) {
  SurfaceTile s;
  s.AddGroup(kLink, 71012, 1, {Line(7.0, 0.0, 20.0, 3), Line(3.5, 0.0, 20.0, 2), Line(0.0, 0.0, 20.0, 3)});
  Run(s);
  ASSERT_EQ(builder_.appended.size(), 1u);
  ASSERT_EQ(records_.size(), 1u);
  const Appended& strip = builder_.appended[0];
  // The last boundary's 3 points, then the first boundary's 3: the inner
  // line takes no part.
  ASSERT_EQ(strip.positions.size(), 6u);
  EXPECT_FLOAT_EQ(strip.positions[0].x, 0.0f);
  EXPECT_FLOAT_EQ(strip.positions[3].x, 7.0f);
  EXPECT_EQ(strip.indexes.size(), 12u);
  EXPECT_NEAR(TriangleArea(strip), 140.0, 1e-3);
  const LaneElementRecord& record = records_[0];
  EXPECT_EQ(record.drawKind, kLaneSurfaceStripDrawKind);
  EXPECT_EQ(record.flags & kLaneSurfaceStripClearedFlag, 0u);
  EXPECT_NE(record.flags & kLaneElemVertexValues, 0u);  // the along values
  EXPECT_EQ(record.elementId, kLink);
  EXPECT_EQ(record.uniformValue, kLaneNoUniformValue);
  EXPECT_EQ(resource_->GetTables().builtLaneGroups.count({kLink, kLink + 1000}), 1u);
}

TEST_F(LaneSurfaceCreatorTest, AWideningStartGetsACapAlongTheFirstBoundaryTheStartLineAndTheLastBoundary) {
  // The inner line begins 4 m in; with the predecessor missing from the
  // height profiles every real line's first point joins the start line.
  SurfaceTile s;
  const size_t g =
      s.AddGroup(kLink, 71012, 1, {Line(7.0, 0.0, 20.0, 3), Line(3.5, 4.0, 20.0, 2), Line(0.0, 0.0, 20.0, 3)});
  s.SetNeighbours(g, {kLink + 1}, {});
  Run(s);
  ASSERT_EQ(builder_.appended.size(), 2u);
  const Appended& cap = builder_.appended[0];
  const Appended& strip = builder_.appended[1];
  ASSERT_GE(cap.positions.size(), 5u);
  // First boundary back from its cut (y 4) to its start, the start line,
  // the last boundary up to its cut.
  EXPECT_FLOAT_EQ(cap.positions.front().x, 7.0f);
  EXPECT_FLOAT_EQ(cap.positions.front().y, 4.0f);
  EXPECT_FLOAT_EQ(cap.positions.back().x, 0.0f);
  EXPECT_FLOAT_EQ(cap.positions.back().y, 4.0f);
  bool hasInnerStart = false;
  for (const LaneFloat3& p : cap.positions) hasInnerStart |= (p.x == 3.5f && p.y == 4.0f);
  EXPECT_TRUE(hasInnerStart);
  // Two triangles of 7 m2 each between the zig-zag start and the cut line.
  EXPECT_NEAR(TriangleArea(cap), 14.0, 1e-3);
  for (const LaneFloat4& t : cap.textures) {
    EXPECT_FLOAT_EQ(t.w, 1.0f);
    EXPECT_FLOAT_EQ(t.layer, kLaneSurfaceCapChannel);
  }
  EXPECT_FLOAT_EQ(records_[0].uniformValue, kLaneStartCapValue);
  // The strip runs from the cuts to the ends: 16 m of 7 m.
  EXPECT_NEAR(TriangleArea(strip), 112.0, 1e-3);
  EXPECT_FLOAT_EQ(strip.positions[0].y, 4.0f);
  EXPECT_EQ(records_[1].uniformValue, kLaneNoUniformValue);
}

TEST_F(LaneSurfaceCreatorTest, ANarrowingEndGetsAnEndCapAfterTheStrip) {
  // The inner line ends 4 m early; the successor is missing, so every real
  // line's last point joins the end line.
  SurfaceTile s;
  const size_t g =
      s.AddGroup(kLink, 71012, 1, {Line(7.0, 0.0, 20.0, 3), Line(3.5, 0.0, 16.0, 2), Line(0.0, 0.0, 20.0, 3)});
  s.SetNeighbours(g, {}, {kLink + 1});
  Run(s);
  ASSERT_EQ(builder_.appended.size(), 2u);
  const Appended& cap = builder_.appended[0];
  const Appended& strip = builder_.appended[1];
  EXPECT_NEAR(TriangleArea(cap), 14.0, 1e-3);
  EXPECT_FLOAT_EQ(records_[0].uniformValue, kLaneEndCapValue);
  for (const LaneFloat3& p : cap.positions) EXPECT_GE(p.y, 16.0f - 1e-4f);
  // The strip ends at the cut (y 16), begins at the groups' own starts.
  EXPECT_NEAR(TriangleArea(strip), 112.0, 1e-3);
  EXPECT_FLOAT_EQ(strip.positions[0].y, 0.0f);
  EXPECT_FLOAT_EQ(strip.positions[2].y, 16.0f);
}

TEST_F(LaneSurfaceCreatorTest, ALitBuildGivesStripsUpNormalsAndKeepsCapsPlain) {
  SurfaceTile s;
  const size_t g =
      s.AddGroup(kLink, 71012, 1, {Line(7.0, 0.0, 20.0, 3), Line(3.5, 4.0, 20.0, 2), Line(0.0, 0.0, 20.0, 3)});
  s.SetNeighbours(g, {kLink + 1}, {});
  RecordingBuilder lit(true);
  Run(s, {}, {}, {}, &lit);
  ASSERT_EQ(lit.appended.size(), 2u);
  EXPECT_TRUE(lit.appended[0].normals.empty());  // the cap: profiled, plain
  ASSERT_EQ(lit.appended[1].normals.size(), 6u);
  for (const LaneFloat3& n : lit.appended[1].normals) EXPECT_FLOAT_EQ(n.z, 1.0f);
  EXPECT_EQ(records_[0].form, kLaneElementFormPlain);
  EXPECT_EQ(records_[1].form, kLaneElementFormLit);
}

TEST_F(LaneSurfaceCreatorTest, TheStartLineTakesInnerLinesByTheirConnection) {
  // The same widening group; whether the inner line's start joins the
  // start line (and so a cap is built) depends on the predecessor.
  struct Case {
    const char* what;
    bool predecessorProfiled;
    bool innerVirtual;
    uint8_t predecessorSubKey;
    size_t elements;
  };
  const Case cases[] = {
      {"predecessor missing: every real line", false, false, 1, 2},
      {"predecessor missing: a virtual line stays out", false, true, 1, 1},
      {"predecessor present, no end meets the inner line", true, false, 1, 1},
      {"predecessor of open sub key 162", true, false, 162, 2},
  };
  for (const Case& c : cases) {
    SurfaceTile s;
    const size_t g =
        s.AddGroup(kLink, 71012, 1, {Line(7.0, 0.0, 20.0, 3), Line(3.5, 4.0, 20.0, 2), Line(0.0, 0.0, 20.0, 3)},
                   {false, c.innerVirtual, false});
    s.AddGroup(kLink + 1, 71012, c.predecessorSubKey, {Line(7.0, -20.0, 0.0, 2), Line(0.0, -20.0, 0.0, 2)});
    s.SetNeighbours(g, {kLink + 1}, {});
    Run(s, c.predecessorProfiled ? std::vector<uint64_t>{kLink + 1} : std::vector<uint64_t>{}, {kLink + 1});
    EXPECT_EQ(builder_.appended.size(), c.elements) << c.what;
  }
}

TEST_F(LaneSurfaceCreatorTest, AGroupTooShortForItsCutsGetsOneStripPerBoundaryPair) {
  // A lane that begins 8 m in and one that ends 3 m in: on a 10 m group
  // the start cut (y 8) passes the end cut (y 3).
  SurfaceTile s;
  const size_t g =
      s.AddGroup(kLink, 71012, 1,
                 {Line(7.0, 0.0, 10.0, 3), Line(4.5, 8.0, 10.0, 2), Line(2.5, 0.0, 3.0, 2), Line(0.0, 0.0, 10.0, 3)});
  s.SetNeighbours(g, {kLink + 1}, {kLink + 2});
  Run(s);
  ASSERT_EQ(builder_.appended.size(), 3u);
  const size_t vertices[] = {5, 4, 5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(builder_.appended[i].positions.size(), vertices[i]) << i;
    EXPECT_EQ(records_[i].drawKind, kLaneSurfaceStripDrawKind);
  }
  // The first strip is the new inner line against the first boundary.
  EXPECT_FLOAT_EQ(builder_.appended[0].positions[0].x, 4.5f);
  EXPECT_FLOAT_EQ(builder_.appended[0].positions[2].x, 7.0f);
}

TEST_F(LaneSurfaceCreatorTest, StyleKeysDecideWhatIsBuilt) {
  struct Case {
    uint32_t mainKey;
    uint8_t subKey;
    size_t elements;
    float channel;
  };
  const Case cases[] = {
      {71012, 1, 1, 0.0f},  {71012, 40, 1, 0.0f},  // the alternative texture band
      {71013, 1, 1, 1.0f},                         // styled as 71012
      {71017, 1, 1, 2.0f},  {71017, 12, 1, 2.0f},  // drawn as sub key 1
      {71017, 40, 0, 0.0f},                        // logged as bad data
      {71012, 5, 0, 0.0f},                         // a style, but not a surface
      {71012, 2, 0, 0.0f},                         // no style
  };
  for (const Case& c : cases) {
    SurfaceTile s;
    s.AddGroup(kLink, c.mainKey, c.subKey, {Line(7.0, 0.0, 20.0, 2), Line(0.0, 0.0, 20.0, 2)});
    Run(s);
    ASSERT_EQ(builder_.appended.size(), c.elements) << c.mainKey << "/" << int(c.subKey);
    if (c.elements == 0) continue;
    EXPECT_FLOAT_EQ(builder_.appended[0].textures[0].layer, c.channel) << c.mainKey;
  }
  const LaneFloat4 alt = LaneSurfaceAttribute(71012, 40, false);
  EXPECT_FLOAT_EQ(alt.u, 79.0f / 90.0f);
  EXPECT_FLOAT_EQ(alt.v, 0.8125f);
  const LaneFloat4 plain = LaneSurfaceAttribute(71012, 1, false);
  EXPECT_FLOAT_EQ(plain.u, 39.0f / 44.0f);
  EXPECT_FLOAT_EQ(plain.v, 0.15625f);
}

TEST_F(LaneSurfaceCreatorTest, CodedHeightsGiveRoundedHeightsAndFadesWhenBothSidesFade) {
  struct Case {
    double zA;
    double zB;
    float fadeA;
    float fadeB;
  };
  const Case cases[] = {
      {5.005, 5.005, 0.6f, 0.6f},  // both sides part faded
      {5.005, 5.009, 1.0f, 1.0f},  // one side whole: no fade at all
  };
  for (const Case& c : cases) {
    SurfaceTile s;
    s.AddGroup(kLink, 71012, 1, {Line(7.0, 0.0, 20.0, 2, c.zB), Line(0.0, 0.0, 20.0, 2, c.zA)});
    Run(s);
    ASSERT_EQ(builder_.appended.size(), 1u);
    const Appended& strip = builder_.appended[0];
    EXPECT_NEAR(strip.positions[0].z, 5.0f, 1e-6) << c.zA;
    EXPECT_NEAR(strip.positions[2].z, 5.0f, 1e-6) << c.zB;
    // The points are single precision: 5.005f reads 0.6000115.
    EXPECT_NEAR(strip.textures[0].w, c.fadeA, 1e-4) << c.zA;
    EXPECT_NEAR(strip.textures[2].w, c.fadeB, 1e-4) << c.zB;
  }
  EXPECT_NEAR(LaneTool::EdgeFade(true, 5.005), 0.6f, 1e-6);
}

TEST_F(LaneSurfaceCreatorTest, OnlyGroupsWithALowLevelRoadAndOnlyMarkedGroupsAreMarked) {
  SurfaceTile s;
  s.AddGroup(kLink, 71012, 1, {Line(7.0, 0.0, 20.0, 2), Line(0.0, 0.0, 20.0, 2)});
  s.AddGroup(kLink + 1, 71012, 1, {Line(7.0, 20.0, 40.0, 2), Line(0.0, 20.0, 40.0, 2)});
  s.AddGroup(kLink + 2, 71012, 1, {Line(7.0, 40.0, 60.0, 2), Line(0.0, 40.0, 60.0, 2)});
  // The first group's twin is marked; the second has no low-level road.
  Run(s, {}, {kLink + 1}, [](LRHDCreator& b) { b.Tables().markedGroups.insert(LaneLinkTwin(kLink)); });
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(records_[0].elementId, kLink);
  EXPECT_NE(records_[0].flags & kLaneElemMarked, 0u);
  EXPECT_EQ(records_[1].elementId, kLink + 2);
  EXPECT_EQ(records_[1].flags & kLaneElemMarked, 0u);
}

TEST(LaneSurfaceCuts, SameAndOrderedCutPositions) {
  struct Case {
    LaneCutPosition a, b;
    bool same;
    bool before;
  };
  const Case cases[] = {
      {{2, 0.5}, {2, 0.5 + 5e-9}, true, true}, {{2, 0.5}, {2, 0.6}, false, true},
      {{1, 0.999995}, {2, 5e-9}, true, true},  // the end of a segment is the start of the next
      {{2, 5e-9}, {1, 0.999995}, true, false}, {{1, 0.9999}, {2, 0.0}, false, true},
      {{1, 0.999995}, {3, 0.0}, false, true},  {{3, 0.1}, {2, 0.9}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameCutPosition(c.a, c.b), c.same) << c.a.index << "," << c.a.fraction;
    EXPECT_EQ(CutBefore(c.a, c.b), c.before) << c.a.index << "," << c.a.fraction;
  }
}

TEST(LaneSurfaceCuts, TheCutIsWhereTheAcrossValueReachesTheBulge) {
  // Chord along -x at y 0: the across value is y.
  const LaneChordFrame frame(LaneVec3d{7.0, 0.0, 0.0}, LaneVec3d{0.0, 0.0, 0.0});
  const std::vector<LaneVec3d> side = Line(0.0, 0.0, 10.0, 3);
  const LaneCutPosition none{9, 9.0};
  struct Case {
    double threshold;
    bool fromEnd;
    int32_t index;
    double fraction;
  };
  const Case cases[] = {
      {8.0, false, 1, 0.6},                        // y 8
      {2.5, false, 0, 0.5},  {3.0, true, 0, 0.6},  // walking back: y 3
      {7.0, true, 1, 0.4},                         // y 7
      {11.0, false, 9, 9.0},                       // never reached
      {-1.0, true, 9, 9.0},
  };
  for (const Case& c : cases) {
    const LaneCutPosition cut = FindCutPosition(side, frame, c.threshold, c.fromEnd, none);
    EXPECT_EQ(cut.index, c.index) << c.threshold;
    EXPECT_NEAR(cut.fraction, c.fraction, 1e-12) << c.threshold;
  }
  // A flat step reaches the bulge with fraction 1.
  const std::vector<LaneVec3d> flat{{0.0, 0.0, 0.0}, {0.0, 5.0, 0.0}, {0.0, 5.0005, 0.0}};
  const LaneCutPosition cut = FindCutPosition(flat, frame, 5.0002, false, none);
  EXPECT_EQ(cut.index, 1);
  EXPECT_EQ(cut.fraction, 1.0);
}

TEST(LaneStripIndexes, TheShorterCoveredSideMovesOn) {
  // L of two points, R of five: five triangles, all on vertex 0 or 1.
  std::vector<LaneFloat3> points{{0, 0, 0}, {0, 4, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}};
  std::vector<uint32_t> out{99};
  LaneTool::ZipStripIndexes(points.data(), 2, 5, out);
  ASSERT_EQ(out.size(), 15u);
  for (size_t t = 0; t < out.size(); t += 3) {
    EXPECT_TRUE(out[t] <= 1 && out[t + 1] >= 2) << t;
    for (size_t k = 0; k < 3; ++k) EXPECT_LT(out[t + k], 7u);
  }
  // Equal sides alternate between the two lines.
  std::vector<LaneFloat3> even{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}};
  LaneTool::ZipStripIndexes(even.data(), 3, 3, out);
  const std::vector<uint32_t> expected{0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2};
  EXPECT_EQ(out, expected);
  // A side of no length still closes the strip.
  std::vector<LaneFloat3> point{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  LaneTool::ZipStripIndexes(point.data(), 2, 2, out);
  EXPECT_EQ(out.size(), 6u);
  LaneTool::ZipStripIndexes(point.data(), 0, 2, out);
  EXPECT_TRUE(out.empty());
}

TEST(LaneStripIndexes, PointNormalsStandUpFromTheLine) {
  const std::vector<LaneFloat3> slope{{0, 0, 0}, {1, 0, 1}, {2, 0, 1}};
  std::vector<LaneFloat3> normals(3);
  LaneTool::PointNormals(slope.data(), slope.size(), normals.data());
  EXPECT_NEAR(normals[0].x, -sqrt(0.5), 1e-6);
  EXPECT_NEAR(normals[0].z, sqrt(0.5), 1e-6);
  EXPECT_NEAR(normals[2].x, 0.0, 1e-6);
  EXPECT_NEAR(normals[2].z, 1.0, 1e-6);
  // The inner point averages its segments' normals.
  const double length = hypot(-sqrt(0.5), 1.0 + sqrt(0.5));
  EXPECT_NEAR(normals[1].x, -sqrt(0.5) / length, 1e-6);
  EXPECT_NEAR(normals[1].z, (1.0 + sqrt(0.5)) / length, 1e-6);
  const std::vector<LaneFloat3> upright{{0, 0, 0}, {0, 0, 1}};
  LaneTool::PointNormals(upright.data(), upright.size(), normals.data());
  EXPECT_FLOAT_EQ(normals[0].z, 1.0f);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
