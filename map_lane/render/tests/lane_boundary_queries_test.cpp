// Boundary queries over a small hand-built lane group: usable boundaries,
// line groups, scan directions, exclusion by segment id mask and marking
// code, and the group end.
#include "map_lane/render/lane_boundary_queries.h"

#include <gtest/gtest.h>

#include <vector>

namespace lane {
namespace {

using namespace veld::lnds;

// Groups: 0 line (b0 usable id 1 code 250, b1 no points, b2 usable id 2),
// 1 kind 3 (usable), 2 line (b0 usable id 4, b1 usable id 8 code 7).
struct Fixture {
  LaneVec3d points[2] = {{0, 0, 0}, {1, 0, 0}};
  uint8_t code250 = 250, code7 = 7;
  LaneBoundarySegment segs[5] = {};
  LaneBoundary g0[3] = {}, g1[1] = {}, g2[2] = {};
  LaneBoundaryGroup groups[3] = {};
  LaneGroup group{};

  Fixture() {
    const uint64_t ids[] = {1, 2, 16, 4, 8};
    for (int i = 0; i < 5; ++i) segs[i].id = ids[i];
    segs[0].markingCodeCount = 1, segs[0].markingCodes = &code250;
    segs[4].markingCodeCount = 1, segs[4].markingCodes = &code7;
    auto set = [&](LaneBoundary& b, LaneBoundarySegment* s, uint16_t n) {
      b.segmentCount = 1, b.segments = s, b.geometry = {n, n != 0 ? points : nullptr};
    };
    set(g0[0], &segs[0], 2);
    set(g0[1], &segs[1], 0);
    set(g0[2], &segs[1], 2);
    set(g1[0], &segs[2], 2);
    set(g2[0], &segs[3], 2);
    set(g2[1], &segs[4], 2);
    groups[0] = {1, 3, g0};
    groups[1] = {3, 1, g1};
    groups[2] = {1, 2, g2};
    group.boundaryGroupCount = 3;
    group.boundaryGroups = groups;
  }
};

TEST(LaneBoundaryQueries, Scans) {
  Fixture f;
  int32_t pos = 0;
  EXPECT_EQ(FirstLineBoundary(&f.group, pos), &f.g0[0]);
  EXPECT_EQ(pos, 0);
  pos = 1;
  EXPECT_EQ(FirstLineBoundary(&f.group, pos), &f.g2[0]);  // group 1 is no line group
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(LineGroupEnd(&f.group), 3);
  EXPECT_EQ(LastBoundary(&f.group), &f.g2[1]);
  EXPECT_EQ(LastBoundaryGeometry(&f.group)->pointsCnt, 2u);

  struct Case {
    int32_t start;
    uint64_t mask;
    int32_t code;
    const LaneBoundary* found;
    int32_t end;
  };
  const Case cases[] = {
      {0, 0, kLaneNoMarkingCode, &f.g0[0], 0},  // like FirstLineBoundary
      {0, 1, kLaneNoMarkingCode, &f.g0[2], 0},  // id 1 masked; b1 has no points
      {0, 0, 250, &f.g0[2], 0},                 // code 250 excluded
      {2, 0, kLaneNoMarkingCode, &f.g2[1], 2},  // backwards within the group
      {2, 0, 7, &f.g2[0], 2},
      {2, 4 | 8, kLaneNoMarkingCode, nullptr, 2},
      {1, 0, kLaneNoMarkingCode, &f.g2[1], 2},
  };
  for (const Case& c : cases) {
    int32_t p = c.start;
    EXPECT_EQ(NextFreeBoundary(&f.group, p, c.mask, c.code), c.found) << c.start << " " << c.mask << " " << c.code;
    EXPECT_EQ(p, c.end);
  }
}

TEST(LaneBoundaryQueries, EmptyAndTileLookups) {
  LaneGroup empty{};
  int32_t pos = 0;
  EXPECT_EQ(FirstLineBoundary(&empty, pos), nullptr);
  EXPECT_EQ(FirstLineGeometry(nullptr, pos), nullptr);
  EXPECT_EQ(LineGroupEnd(&empty), 0);
  EXPECT_EQ(LastBoundary(&empty), nullptr);
  EXPECT_EQ(NextFreeGeometry(&empty, pos, 0, kLaneNoMarkingCode), nullptr);

  Fixture f;
  LndsTile tile;
  tile.laneGroups.push_back(LaneGroup{});
  tile.laneGroups.push_back(f.group);
  EXPECT_EQ(LaneGroupAt(&tile, -1), nullptr);
  EXPECT_EQ(LaneGroupAt(&tile, 2), nullptr);
  EXPECT_EQ(LaneGroupAt(&tile, 1), &tile.laneGroups[1]);
  pos = 1;
  const LaneBoundaryList list = NextLineGroupBoundaries(&tile, 1, pos);
  EXPECT_EQ(list.boundaries, f.g2);
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(pos, 2);
  pos = 0;
  EXPECT_EQ(NextLineGroupBoundaries(&tile, 0, pos).boundaries, nullptr);
}

TEST(LaneBoundaryQueries, SegmentWalks) {
  Fixture f;
  // Every segment of every boundary, in stored order; a segment that two
  // boundaries share is visited once for each.
  std::vector<uint64_t> ids;
  ForEachBoundarySegment(f.group, [&ids](const LaneBoundarySegment& s) { ids.push_back(s.id); });
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 2, 16, 4, 8}));

  ids.clear();
  EXPECT_TRUE(AnyBoundarySegment(f.group, [&ids](const LaneBoundarySegment& s) {
    ids.push_back(s.id);
    return s.id == 16;
  }));
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 2, 16}));  // stops at the first hit
  EXPECT_FALSE(AnyBoundarySegment(f.group, [](const LaneBoundarySegment& s) { return s.id == 32; }));

  // Groups without boundaries and boundaries without segments are passed over.
  f.groups[0].boundaries = nullptr;
  f.g2[0].segments = nullptr;
  ids.clear();
  ForEachBoundarySegment(f.group, [&ids](const LaneBoundarySegment& s) { ids.push_back(s.id); });
  EXPECT_EQ(ids, (std::vector<uint64_t>{16, 8}));
  f.group.boundaryGroups = nullptr;
  EXPECT_FALSE(AnyBoundarySegment(f.group, [](const LaneBoundarySegment&) { return true; }));

  EXPECT_TRUE(SegmentHasCode(f.segs[0], 250));
  EXPECT_FALSE(SegmentHasCode(f.segs[0], 7));
  EXPECT_FALSE(SegmentHasCode(f.segs[1], 0));  // no codes at all
  LaneBoundarySegment dangling{};
  dangling.markingCodeCount = 3;  // a count without codes reads nothing
  EXPECT_FALSE(SegmentHasCode(dangling, 0));
}

}  // namespace
}  // namespace lane
