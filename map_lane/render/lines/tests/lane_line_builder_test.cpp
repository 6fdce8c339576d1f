// The lane line builder (flat and raised lines with their caps), the
// marking line creator of detailed grids and the crossing edge lines of
// road areas that go through it.
#include "map_lane/render/lines/lane_line_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/lines/lane_marking_line_creator.h"
#include "map_lane/render/lines/tests/lane_line_fixture.h"

namespace lane {
namespace builder_test {
namespace {

// Exercises line building inside a fixture build and then inspects what came out. Return values,
// element types, record counts and profiles are read within the Run lambda, where the LRHDCreator
// is at hand; keys, draw kinds, flags and geometry are read from the fixture's elements after Run
// has returned. Tests that call Run repeatedly count on elements holding the output of the latest
// run alone. Tiles and area stores are declared before Run so that they outlive the creators and
// builders that refer to them.
constexpr uint64_t kBuilderLink = 9200;

// Spreads the points evenly along +y: length 10 with the default 3 points gives y 0, 5 and 10. The
// product length * i is a float before the division, so no integer division takes place. At least
// 2 points are needed, since 1 would divide by zero.
std::vector<LaneVec3f> LineAlong(float length, int points = 3) {
  std::vector<LaneVec3f> line;
  for (int i = 0; i < points; ++i) line.push_back(LaneVec3f{0.0f, length * i / (points - 1), 0.0f});
  return line;
}

class LaneLineBuilderTest : public AreaFixture {
 protected:
  std::vector<BuiltElement> OfDrawKind(uint32_t kind) const {
    std::vector<BuiltElement> out;
    for (const BuiltElement& e : elements) {
      if (e.record.drawKind == kind) out.push_back(e);
    }
    return out;
  }
};

// One builder serves four calls, so elementType is checked straight after the call that set it.
// The trailing argument, 35 in the third call, becomes the type as given. A refused type is not a
// refused line: code 50 still returns true, while key 71099 returns false and adds no record.
TEST_F(LaneLineBuilderTest, TheElementTypeFollowsTheCodeAndTheStyleDecides) {
  Run([&](LRHDCreator& b) {
    LRHDLineBuilder line(b);
    // Code 50 is not a line code: type -1, but its key is drawn.
    EXPECT_TRUE(line.BuildLine(71012, 50, LineAlong(10.0f), {}, kBuilderLink, 0));
    EXPECT_EQ(line.elementType, kLaneLineRefusedElementType);
    EXPECT_TRUE(line.BuildLine(71012, 48, LineAlong(10.0f), {}, kBuilderLink, 0));
    EXPECT_EQ(line.elementType, kLaneLineDefaultElementType);
    EXPECT_TRUE(line.BuildLine(71017, 9, LineAlong(10.0f), {}, kBuilderLink, 0, 35));
    EXPECT_EQ(line.elementType, 35);
    // A key without a style draws nothing.
    const size_t before = b.Records().size();
    EXPECT_FALSE(line.BuildLine(71099, 48, LineAlong(10.0f), {}, kBuilderLink, 0));
    EXPECT_EQ(b.Records().size(), before);
  });
  // Flat lines are drawn under (71017, 9).
  ASSERT_FALSE(elements.empty());
  for (const BuiltElement& e : elements) {
    EXPECT_EQ(e.mainKey, 71017u);
    EXPECT_EQ(e.subKey, 9u);
  }
}

// BuildSegmentLine checks the code against its main key, where BuildLine does not: 71012 with code
// 50 is refused here but drawn by BuildLine. Code 9 shows that the key matters, as it passes under
// 71017 and fails under 71012.
TEST_F(LaneLineBuilderTest, SegmentLinesRefuseCodesOutsideTheirKey) {
  struct Case {
    uint32_t mainKey, code;
    bool accepted;
  };
  const Case cases[] = {{71012, 47, true}, {71012, 49, true}, {71012, 50, false}, {71012, 9, false},
                        {71017, 9, true},  {71017, 29, true}, {71017, 48, false}};
  Run([&](LRHDCreator& b) {
    for (const Case& c : cases) {
      LRHDLineBuilder line(b);
      // Records pile up across the cases of this one build, so the count is taken anew for each
      // case.
      const size_t before = b.Records().size();
      EXPECT_EQ(
          line.BuildSegmentLine(c.mainKey, c.code, LineAlong(10.0f), {}, kBuilderLink, nullptr, false, false, false),
          c.accepted)
          << c.mainKey << "/" << c.code;
      EXPECT_EQ(b.Records().size() > before, c.accepted) << c.mainKey << "/" << c.code;
    }
  });
}

TEST_F(LaneLineBuilderTest, LinesShorterThanTheirFloorBuildNothing) {
  Run([&](LRHDCreator& b) {
    LRHDLineBuilder line(b);
    // The steps are about 0.00001 and 0.00002 long, roughly 0.00003 in all. Three points rule out
    // the point count as the reason that nothing is drawn; it is the length that falls below the
    // floor.
    std::vector<LaneVec3f> dot{{1.0f, 1.0f, 0.0f}, {1.00001f, 1.0f, 0.0f}, {1.0f, 1.00002f, 0.0f}};
    // Too short counts as handled: the call returns true, unlike a key without a style. An empty
    // point list behaves alike.
    EXPECT_TRUE(line.BuildLine(71012, 48, dot, {}, kBuilderLink, 0));
    EXPECT_TRUE(line.BuildLine(71012, 48, {}, {}, kBuilderLink, 0));
  });
  EXPECT_TRUE(elements.empty());
}

TEST_F(LaneLineBuilderTest, CapsCloseLinesDrawnForAnOwnerOutsideTheEdgeTypes) {
  const int dataOwner = 0;
  Run([&](LRHDCreator& b) {
    // Set before BuildLine so that the records it emits carry the value as their uniformValue.
    b.CurrentElement().value = 0.25f;
    LRHDLineBuilder owned(b, &dataOwner);
    EXPECT_TRUE(owned.BuildLine(71017, 9, LineAlong(10.0f), {}, kBuilderLink, 0, 37));
  });
  // One strip and two caps, every one carrying the element's value.
  const std::vector<BuiltElement> caps = OfDrawKind(kLaneLineDrawCap);
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(OfDrawKind(kLaneLineDrawData).size(), 1u);
  for (const BuiltElement& cap : caps) {
    EXPECT_FLOAT_EQ(cap.record.uniformValue, 0.25f);
    EXPECT_GE(cap.appended.indexes.size(), 3u);
  }
  // The start cap lies across the first point, the end cap the last.
  EXPECT_NEAR(caps[0].appended.positions[0].y, 0.0f, 1e-4f);
  EXPECT_NEAR(caps[1].appended.positions[0].y, 10.0f, 1e-4f);

  // These four are the edge types. The line itself must still be drawn, otherwise a build that
  // emitted nothing would pass as one without caps.
  for (int32_t type : {33, 34, 35, 36}) {
    Run([&](LRHDCreator& b) {
      LRHDLineBuilder owned(b, &dataOwner);
      EXPECT_TRUE(owned.BuildLine(71017, 9, LineAlong(10.0f), {}, kBuilderLink, 1, type));
    });
    EXPECT_FALSE(elements.empty()) << type;
    EXPECT_TRUE(OfDrawKind(kLaneLineDrawCap).empty()) << type;
  }
  // Without an owner, caps only for groups that carry code 236.
  Run([&](LRHDCreator& b) {
    LRHDLineBuilder plain(b);
    EXPECT_TRUE(plain.BuildLine(71012, 48, LineAlong(10.0f), {}, kBuilderLink, 0));
  });
  EXPECT_EQ(OfDrawKind(kLaneLineDrawPlain).size(), 1u);
  EXPECT_TRUE(OfDrawKind(kLaneLineDrawCap).empty());
}

// In a kerb grid the result depends on key and code together: 71017 with code 29 keeps its sub key
// and is lifted 0.75, while 71017 with 9 and 71012 with 48 stay at height 0 under sub key 9.
TEST_F(LaneLineBuilderTest, KerbGridsRaiseLinesAsBands) {
  struct Case {
    uint32_t mainKey, code;
    float raise;
  };
  const Case cases[] = {{71017, 29, 0.75f}, {71017, 9, 0.0f}, {71012, 48, 0.0f}};
  for (const Case& c : cases) {
    Run(
        [&](LRHDCreator& b) {
          LRHDLineBuilder line(b);
          EXPECT_TRUE(line.BuildLine(c.mainKey, c.code, LineAlong(10.0f), {0.0f, 0.5f, 1.0f}, kBuilderLink, 0));
        },
        kLaneGridTypeKerb);
    ASSERT_FALSE(elements.empty()) << c.code;
    const BuiltElement& band = elements[0];
    EXPECT_EQ(band.mainKey, 71017u);
    EXPECT_EQ(band.subKey, c.mainKey == 71017 && c.code == 29 ? 29u : 9u);
    float top = -1e9f;
    for (const LaneFloat3& p : band.appended.positions) top = std::max(top, p.z);
    EXPECT_NEAR(top, c.raise, 1e-4f) << c.code;
    // 0.8 wide, centred 0.4 to the side.
    float lo = 1e9f;
    float hi = -1e9f;
    // The line runs along y, so the spread in x is the band's width, whatever its sideways shift.
    for (const LaneFloat3& p : band.appended.positions) {
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    }
    EXPECT_NEAR(hi - lo, 0.8f, 1e-3f) << c.code;
  }
}

// ---------------------------------------------------------------------------
// Marking lines

TEST_F(LaneLineBuilderTest, MarkingCodesPickTheLineCodeOfTheSegment) {
  struct Case {
    uint32_t mainKey;
    std::vector<uint8_t> codes;
    int32_t code;
  };
  // The first listed code that fits the main key wins, not the smallest: {50, 48, 47} passes over
  // 50 and yields 48. Code 29 yields -1 although BuildSegmentLine accepts it under 71017, so {29,
  // 9} yields 9. An empty list, handed over as a null pointer with count 0, also yields -1.
  const Case cases[] = {
      {71012, {50, 48, 47}, 48}, {71012, {9}, -1}, {71017, {29}, -1}, {71017, {29, 9}, 9}, {71012, {}, -1},
  };
  for (const Case& c : cases) {
    // The segment stores a bare pointer into this copy, so the copy has to live until MarkingCode
    // has returned.
    std::vector<uint8_t> codes = c.codes;
    LaneBoundarySegment segment{};
    segment.valueC = c.mainKey;
    segment.markingCodeCount = static_cast<uint8_t>(codes.size());
    segment.markingCodes = codes.empty() ? nullptr : codes.data();
    EXPECT_EQ(LRHDMarkingLineCreator::MarkingCode(segment), c.code) << c.mainKey;
  }
}

// With n lines, those with an index below n / 2 in integer division are reversed: 3 lines reverse
// one, 4 reverse two and a single line none.
TEST_F(LaneLineBuilderTest, MarkingLinesOfTheFirstHalfRunReversed) {
  struct Case {
    int lines;
    std::vector<bool> reversed;
  };
  const Case cases[] = {{3, {true, false, false}}, {1, {false}}, {4, {true, true, false, false}}};
  for (const Case& c : cases) {
    LineTile lines;
    SegmentSpec spec;
    spec.codes = {48};
    lines.AddGroup(kBuilderLink, 71012, 1, std::vector<std::vector<SegmentSpec>>(static_cast<size_t>(c.lines), {spec}));
    Run(
        [&](LRHDCreator& b) {
          LRHDMarkingLineCreator creator(b);
          EXPECT_TRUE(creator.Create(&lines.tile));
        },
        kLaneGridTypeDetail);
    ASSERT_EQ(elements.size(), c.reversed.size()) << c.lines;
    for (size_t l = 0; l < c.reversed.size(); ++l) {
      const Appended& strip = elements[l].appended;
      ASSERT_FALSE(strip.positions.empty());
      // A forward strip starts at y 0 and a reversed one at the far end of the line, y 20, so the
      // first vertex is enough to tell them apart.
      EXPECT_NEAR(strip.positions.front().y, c.reversed[l] ? 20.0f : 0.0f, 1e-3f) << c.lines << " line " << l;
    }
  }
}

// The first group is forced, the second suppressed, the third plain, and the fourth spans 0.5 to
// 0.5 and so has no length. Forced, suppressed and null groups return false; the one without
// length returns true but adds no element.
TEST_F(LaneLineBuilderTest, ForcedAndSuppressedGroupsDrawNoMarkingLines) {
  LineTile lines;
  SegmentSpec spec;
  spec.codes = {48};
  lines.AddGroup(kBuilderLink, 71012, 1, {{spec}});
  lines.AddGroup(kBuilderLink + 1, 71012, 1, {{spec}});
  lines.AddGroup(kBuilderLink + 2, 71012, 1, {{spec}});
  SegmentSpec tooShort;
  tooShort.codes = {48};
  tooShort.span = Fractions(0.5f, 0.5f);
  lines.AddGroup(kBuilderLink + 3, 71012, 1, {{tooShort}});
  Run(
      [&](LRHDCreator& b) {
        LaneBuildTables& t = b.Tables();
        t.forcedLinks.insert(kBuilderLink);
        t.markedGroups.insert(kBuilderLink);
        // The second group is marked through its twin link. The same creator handles it right
        // before the plain third group, so a marked state left over from it would show in the
        // third group's flags.
        t.markedGroups.insert(LaneLinkTwin(kBuilderLink + 1));
        t.suppressedLaneGroups.insert(kBuilderLink + 1);
        LRHDMarkingLineCreator creator(b);
        EXPECT_FALSE(creator.CreateGroup(&lines.tile.laneGroups[0]));
        EXPECT_FALSE(creator.CreateGroup(&lines.tile.laneGroups[1]));
        EXPECT_TRUE(creator.CreateGroup(&lines.tile.laneGroups[2]));
        EXPECT_TRUE(creator.CreateGroup(&lines.tile.laneGroups[3]));
        EXPECT_FALSE(creator.CreateGroup(nullptr));
      },
      kLaneGridTypeDetail);
  // Only the third group draws, and it is not marked: the suppressed
  // marked group left the switch clear.
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].record.flags & kLaneElemMarked, 0u);
}

// ---------------------------------------------------------------------------
// Crossing edge lines of road areas

TEST_F(LaneLineBuilderTest, CrossingRunsDrawLinesThroughTheLineBuilder) {
  const uint32_t n = 10;
  AreaStore store;
  Run([&](LRHDCreator& b) {
    // The first pair is (53, 57) for n = 10. Less 5n = 50 it gives 3 and 7, the ends of the run;
    // as the points lie 1 apart from x = 0, these are also the x limits checked at the end. The
    // resize fills the other pairs with zeros.
    std::vector<LaneFloat2> uvs{{5.0f * n + 3, 5.0f * n + 7}};
    uvs.resize(n, LaneFloat2{0, 0});
    std::vector<LaneVec3d> points;
    for (uint32_t i = 0; i < n; ++i) points.push_back(LaneVec3d{static_cast<double>(i), 0.0, 0.0});
    veld::lnds::LaneRoadArea& area = store.Add(1, 71017, 142, 0, points, uvs);
    LRHDMarkingAreaBuilder builder(b, area);
    builder.EmitCrossingEdges(area, kBuilderLink);
  });
  const std::vector<BuiltElement> lines = OfType(35);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].mainKey, 71017u);
  EXPECT_EQ(lines[0].subKey, 9u);
  // Drawn for the area builder: the owner's draw kind, no caps on an edge
  // type.
  EXPECT_EQ(lines[0].record.drawKind, kLaneLineDrawData);
  EXPECT_TRUE(OfDrawKind(kLaneLineDrawCap).empty());
  float lo = 1e9f;
  float hi = -1e9f;
  for (const LaneFloat3& p : lines[0].appended.positions) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  EXPECT_NEAR(lo, 3.0f, 0.5f);
  EXPECT_NEAR(hi, 7.0f, 0.5f);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane

namespace lane {
namespace builder_test {
namespace {

// Builds no line: the profiles read here are already in place when the lambda starts. An ASSERT
// that fails inside the lambda leaves just the lambda, and the loop goes on to the next mode.
TEST_F(LaneLineBuilderTest, TheBuilderPreparesTheLineAndBandProfiles) {
  for (uint32_t mode : {static_cast<uint32_t>(kLaneRenderModeFull), static_cast<uint32_t>(kLaneRenderModeLowLevel)}) {
    Run(
        [&](LRHDCreator& b) {
          LaneProfile shape1;
          LaneProfile::MarkingShape1(shape1);
          const LaneProfile& shifted = b.ProfileAt(kLaneLineProfileShifted);
          ASSERT_EQ(shifted.stripes.size(), 1u);
          const LaneProfileStripe& s = shifted.stripes[0];
          EXPECT_TRUE(shifted.marked);
          EXPECT_FLOAT_EQ(s.textureLength, 5.0f);
          ASSERT_EQ(s.points.size(), shape1.stripes[0].points.size());
          EXPECT_FLOAT_EQ(s.points[0].first, shape1.stripes[0].points[0].first - 0.8f);
          // The across values end at 0.8630137, then 1.0 follows.
          ASSERT_EQ(s.vValues.size(), s.points.size() + 1);
          EXPECT_FLOAT_EQ(s.vValues[s.points.size() - 1], 0.8630137f);
          EXPECT_FLOAT_EQ(s.vValues.back(), 1.0f);
          EXPECT_FALSE(b.ProfileAt(kLaneLineProfileBody).stripes.empty());
          // The band profiles: both halves out of mode 31, one half in it.
          const LaneProfile& left = b.ProfileAt(14);
          const LaneProfile& right = b.ProfileAt(15);
          ASSERT_EQ(left.stripes.size(), 1u);
          ASSERT_EQ(right.stripes.size(), 1u);
          EXPECT_EQ(left.profileId, 24);
          const bool low = mode == static_cast<uint32_t>(kLaneRenderModeLowLevel);
          // In full mode the left band's point 1 lies at -1.11696 and the right band's point 0 at
          // 1.11696, which leaves 2.23392 between them; in the low level mode both sit at 0 and
          // the gap closes.
          EXPECT_FLOAT_EQ(left.stripes[0].points[1].first, low ? 0.0f : -1.11696f);
          EXPECT_FLOAT_EQ(right.stripes[0].points[0].first, low ? 0.0f : 1.11696f);
          EXPECT_FLOAT_EQ(left.stripes[0].points[0].second, 0.15f);
        },
        kLaneGridTypeMain, mode);
  }
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
