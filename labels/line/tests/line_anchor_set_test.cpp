/*
 * Builds small anchor sets by hand and checks how a global anchor index maps to a group and a
 * local index, when a set refuses a group, and how polyline points are read. The look-up and
 * capacity tests get their groups from one helper and hand over ownership as they add them.
 * Insertion order matters there, since a group's base is the number of anchors added before it.
 */
#include "labels/line/line_anchor_set.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<veld::RoadLabelAnchorGroup> GroupOf(int32_t anchors, float x0) {
  auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
  for (int32_t i = 0; i < anchors; ++i) {
    veld::RoadLabelAnchor anchor;
    anchor.point = vitrel::Vector3f(x0 + static_cast<float>(i), 0.0f, 0.0f);
    group->anchors.push_back(anchor);
  }
  // The bounds are ten units wide whatever the anchor count, so even an empty group has an extent.
  group->bounds = vitrel::Rectd{x0, 0.0, x0 + 10.0, 5.0};
  return group;
}

TEST(LineAnchorSetTest, GlobalIndexesRunThroughTheGroupsInOrder) {
  veld::RoadLabelAnchorSet set;
  ASSERT_TRUE(set.AddGroup(GroupOf(3, 0.0f), 11));
  ASSERT_TRUE(set.AddGroup(GroupOf(0, 100.0f), 12));  // an empty group shares the next base
  ASSERT_TRUE(set.AddGroup(GroupOf(2, 200.0f), 13));
  EXPECT_FALSE(set.AddGroup(nullptr, 14));
  // With 3, 0 and 2 anchors the bases are 0, 3 and 3. Global 3 must therefore skip the empty group
  // 1 and give group 2, local 0; global 5 is one past the end.
  struct Case {
    int32_t global;
    bool found;
    int32_t group, local;
  } cases[] = {{0, true, 0, 0}, {2, true, 0, 2}, {3, true, 2, 0}, {4, true, 2, 1}, {5, false, 0, 0}, {-1, false, 0, 0}};
  for (const Case& c : cases) {
    // Twice: the second answer comes from the cache.
    for (int32_t round = 0; round < 2; ++round) {
      int32_t group = -7, local = -7;
      ASSERT_EQ(set.Locate(c.global, &group, &local), c.found) << c.global;
      if (!c.found) continue;
      EXPECT_EQ(group, c.group) << c.global;
      EXPECT_EQ(local, c.local) << c.global;
      int32_t byGlobal = -1;
      const veld::RoadLabelAnchor* anchor = set.AnchorByGlobal(c.global, &byGlobal);
      ASSERT_NE(anchor, nullptr);
      EXPECT_EQ(byGlobal, c.group);
      EXPECT_EQ(anchor, set.AnchorByLocal(c.group, c.local));
    }
  }
  EXPECT_EQ(set.GroupBase(0), 0);
  EXPECT_EQ(set.GroupBase(1), 3);
  EXPECT_EQ(set.GroupBase(2), 3);
  // The refused null group took no index, so index 3 has no base.
  EXPECT_EQ(set.GroupBase(3), veld::kRoadAnchorNoBase);
  EXPECT_EQ(set.GroupBase(-1), veld::kRoadAnchorNoBase);
  EXPECT_EQ(set.AnchorByLocal(0, 3), nullptr);
  EXPECT_EQ(set.AnchorByLocal(9, 0), nullptr);
  EXPECT_EQ(set.GroupByKey(13), set.GroupByIndex(2));
  EXPECT_EQ(set.GroupByKey(99), nullptr);
  EXPECT_EQ(set.GroupByIndex(2)->index, 2);
  vitrel::Rectd bounds;
  ASSERT_TRUE(set.GetBounds(&bounds));
  EXPECT_EQ(bounds.minX, 0.0);
  EXPECT_EQ(bounds.maxX, 210.0);
  EXPECT_FALSE(veld::RoadLabelAnchorSet().GetBounds(&bounds));
}

TEST(LineAnchorSetTest, ASetRefusesAGroupThatWouldOverflowItsSixteenBitBases) {
  veld::RoadLabelAnchorSet set;
  ASSERT_TRUE(set.AddGroup(GroupOf(veld::kRoadAnchorSetMaxAnchors - 1, 0.0f), 1));
  // One place is left, so two anchors do not fit. The refusal must leave the set unchanged: the
  // next group still gets index 1 and fills the set exactly.
  EXPECT_FALSE(set.AddGroup(GroupOf(2, 0.0f), 2));
  EXPECT_EQ(set.GroupCount(), 1u);
  EXPECT_TRUE(set.AddGroup(GroupOf(1, 0.0f), 3));
  EXPECT_EQ(set.GroupBase(1), veld::kRoadAnchorSetMaxAnchors - 1);
  int32_t group = 0, local = 0;
  EXPECT_TRUE(set.Locate(veld::kRoadAnchorSetMaxAnchors - 1, &group, &local));
  EXPECT_EQ(group, 1);
}

TEST(LineAnchorSetTest, PolylinePointsReadInBothKinds) {
  veld::RoadLabelPolyline flat;
  flat.points = {1.5f, 2.5f, -3.7f, 4.0f};
  int32_t p[3] = {9, 9, 9};
  ASSERT_TRUE(flat.ReadPoint(1, p));
  // Integer reads truncate toward zero: -3.7 gives -3, not -4.
  EXPECT_EQ(p[0], -3);
  EXPECT_EQ(p[1], 4);
  // A flat point has no z, yet the read overwrites the 9 with 0.
  EXPECT_EQ(p[2], 0);
  EXPECT_FALSE(flat.ReadPoint(2, p));
  EXPECT_FALSE(flat.ReadPoint(-1, p));
  veld::RoadLabelPolyline solid;
  solid.kind = 3;
  solid.points = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};  // a trailing partial point is no point
  EXPECT_EQ(solid.PointCount(), 1);
  vitrel::Vector3f q;
  ASSERT_TRUE(solid.ReadPoint(0, &q));
  EXPECT_EQ(q.z, 3.0f);
  EXPECT_FALSE(solid.ReadPoint(1, &q));
}

}  // namespace
