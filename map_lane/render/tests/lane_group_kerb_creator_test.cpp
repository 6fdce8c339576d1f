/*
 * Checks which marking codes call for a kerb and its ramps, and what kerbs the creator then
 * appends. The code table test calls ReadKerbCodes directly on hand-made segments. The other tests
 * add lane groups to the fixture's SurfaceTile, build them with RunKerbs and read the outcome from
 * `elements`. Groups have to be added before the run, and they stay in the tile, so one test can
 * run the same groups again for another grid type.
 */
#include "map_lane/render/areas/lane_group_kerb_creator.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_lane/render/lane_profile.h"
#include "map_lane/render/tests/lane_area_fixture.h"

namespace lane {
namespace builder_test {
namespace {

using veld::lnds::LaneBoundarySegment;

// The segment only borrows the codes, so the vector must outlive it and keep its size. Taking a
// non-const reference rules out a temporary.
LaneBoundarySegment Segment(std::vector<uint8_t>& codes) {
  LaneBoundarySegment s{};
  s.markingCodeCount = static_cast<uint8_t>(codes.size());
  s.markingCodes = codes.data();
  return s;
}

TEST(LaneKerbCodes, TheFirstListedCodeDecides) {
  struct Case {
    uint32_t mainKey;
    std::vector<uint8_t> codes;
    bool kerb;
    bool start, end, steep;
  };
  // Codes that mean nothing here are passed over: in {5, 220} the 5 is skipped and 220 gives a
  // start ramp. In {221, 220} the 221 comes first, so only the end ramp is set. The main key
  // matters too: 22 is a kerb for 71012 but not for 71017, and 222 the other way round.
  const Case cases[] = {
      {71012, {5, 220}, true, true, false, false},  {71012, {22}, true, false, false, false},
      {71012, {222}, false, false, false, false},   {71017, {222}, true, true, false, true},
      {71017, {223, 220}, true, false, true, true}, {71017, {22}, false, false, false, false},
      {71099, {27}, false, false, false, false},    {71012, {221, 220}, true, false, true, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> codes = c.codes;
    // A fresh result for each row, so no ramp flag carries over from the row before.
    LaneKerbCodes out;
    EXPECT_EQ(LRHDLaneGroupKerbCreator::ReadKerbCodes(c.mainKey, Segment(codes), out), c.kerb) << c.mainKey;
    EXPECT_EQ(out.startRamp, c.start);
    EXPECT_EQ(out.endRamp, c.end);
    EXPECT_EQ(out.steepRamp, c.steep);
  }
}

// Every group has the same two lines, 20 m long and 3.5 m apart, so the tests vary only the link
// id and the codes.
class LaneGroupKerbCreatorTest : public AreaFixture {
 protected:
  // One group: its first line carries `codes` over points 0 to 4.
  void AddGroup(uint64_t link, std::vector<uint8_t> codes) {
    // Must precede AddGroup, which reads the codes set last. Passing an empty list also clears
    // those of the group before.
    surfaces_.SetGroupCodes(std::move(codes));
    const size_t g = surfaces_.AddGroup(link, 71012, 1, {Line(0.0, 0.0, 20.0, 5), Line(3.5, 0.0, 20.0, 5)});
    LaneBoundarySegment* first = surfaces_.tile.laneGroups[g].boundaryGroups[0].boundaries[0].segments;
    first->coded = veld::lnds::LaneCodedValue{2, 4u << 16, 0};  // points 0 to 4
  }
  void RunKerbs(int32_t gridType, const std::function<void(LRHDCreator&)>& before = {}) {
    Run(
        [&](LRHDCreator& b) {
          // Runs first, so that tables changed by a test are in place when the kerbs are created.
          // The check is needed because calling an empty std::function throws.
          if (before) before(b);
          EXPECT_TRUE(LRHDLaneGroupKerbCreator(b).CreateKerbs(surfaces_.tile));
        },
        gridType);
  }
  SurfaceTile surfaces_;
};

TEST_F(LaneGroupKerbCreatorTest, AStartRampBlendsFromTheLoweredProfileIntoTheKerb) {
  AddGroup(7, {5, 220});
  RunKerbs(kLaneGridTypeDetail);
  ASSERT_EQ(elements.size(), 1u);
  const BuiltElement& kerb = elements[0];
  EXPECT_EQ(kerb.elementType, kLaneKerbElementType);
  EXPECT_EQ(kerb.mainKey, 71012u);
  // The kerb carries a sub key of its own, not the group's sub key 1.
  EXPECT_EQ(kerb.subKey, 20u);
  EXPECT_EQ(kerb.record.drawKind, kLaneSweepDrawKindPair);
  EXPECT_EQ(kerb.record.elementId, 7u);
  const LaneProfile a = LaneProfile::KerbA(0.0f);
  const LaneProfile b = LaneProfile::LoweredB();
  // Points per row of the sweep: row i starts at index i * m, so the last of the 5 rows starts at
  // 4 * m.
  const size_t m = a.stripes[0].points.size();
  const std::vector<LaneFloat3>& p = kerb.appended.positions;
  // Points 1 m or more apart stay: 5 rows.
  ASSERT_EQ(p.size(), 5 * m);
  // The first row has the heights of the lowered profile and the last those of the full kerb,
  // which fixes the direction of the blend. Both profiles need the same number of points.
  for (size_t j = 0; j < m; ++j) {
    EXPECT_NEAR(p[j].z, b.stripes[0].points[j].second, 1e-5) << j;
    EXPECT_NEAR(p[4 * m + j].z, a.stripes[0].points[j].second, 1e-5) << j;
  }
  EXPECT_FLOAT_EQ(kerb.appended.textures[0].layer, kLaneKerbLayer);
  EXPECT_NE(kerb.record.flags & kLaneElemVertexValues, 0u);  // the progress along the kerb
}

TEST_F(LaneGroupKerbCreatorTest, PlainKerbsAndTheKerbGridsProfile) {
  AddGroup(7, {22});
  RunKerbs(kLaneGridTypeDetail);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].appended.positions.size(), 5 * LaneProfile::KerbA(0.0f).stripes[0].points.size());
  EXPECT_EQ(elements[0].record.drawKind, kLaneSweepDrawKindPair);
  // A second run replaces `elements`, so one kerb is expected again rather than two. Only the
  // profile's point count differs.
  RunKerbs(kLaneGridTypeKerb);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].appended.positions.size(), 5 * LaneProfile::ThreePointKerb().stripes[0].points.size());
}

TEST_F(LaneGroupKerbCreatorTest, ForcedSuppressedAndUncodedGroupsGetNoKerbs) {
  AddGroup(7, {22});
  AddGroup(8, {22});
  AddGroup(9, {0, 22});  // a zero code
  AddGroup(10, {});
  RunKerbs(kLaneGridTypeDetail, [](LRHDCreator& b) {
    // Both tables are keyed by the link id, 7 and 8, not by the group id. Group 9 gets no kerb
    // although 22 follows its zero.
    b.Tables().forcedLinks.insert(7);
    b.Tables().suppressedLaneGroups.insert(8);
  });
  EXPECT_TRUE(elements.empty());
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
