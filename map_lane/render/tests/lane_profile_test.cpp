// Lane profiles: scaling, running lengths and the built-in profiles whose
// numbers the creators depend on.
#include "map_lane/render/lane_profile.h"

#include <gtest/gtest.h>

namespace lane {
namespace {

TEST(LaneProfile, ScaleAndLengths) {
  LaneProfile p = LaneProfile::RaisedBand();
  ASSERT_EQ(p.stripes.size(), 1u);
  EXPECT_EQ(p.profileId, kLaneProfileRaisedBand);
  // Running lengths along the outline: 0, then 0.21 up the side, 1.0 across the top and 0.21 down
  // again.
  EXPECT_EQ(p.stripes[0].vValues, (std::vector<float>{0, 0.21f, 1.21f, 1.42f}));
  EXPECT_FLOAT_EQ(p.stripes[0].textureLength, 10.0f);
  // The second factor rounds to exactly 1.0f as a float, so this call must leave the points as
  // they are.
  EXPECT_FLOAT_EQ(p.Scale(1.0f, 1.000000001f, true), 1.0f);
  EXPECT_FLOAT_EQ(p.stripes[0].points[0].first, 0.5f);
  p.Scale(2.0f, 1.0f, true);
  EXPECT_FLOAT_EQ(p.stripes[0].points[0].first, 1.0f);
  // Doubling the first coordinate stretches only the top, from 1.0 to 2.0. The sides keep 0.21
  // each, for a total of 2.42.
  EXPECT_FLOAT_EQ(p.stripes[0].vValues.back(), 0.21f + 2.0f + 0.21f);
  LaneProfileStripe one;
  one.points = {{3, 4}};
  // A single point has no segment, so the length is 0 and the list still gets its one starting
  // entry.
  EXPECT_EQ(one.ComputeLengths(), 0.0f);
  EXPECT_EQ(one.vValues, std::vector<float>{0});
}

TEST(LaneProfile, BuiltIns) {
  const LaneProfile kerb = LaneProfile::KerbA(0.1f);
  ASSERT_EQ(kerb.stripes[0].points.size(), 7u);
  // There is one running length more than there are points here, so the two lists cannot share a
  // loop bound.
  EXPECT_EQ(kerb.stripes[0].vValues.size(), 8u);
  EXPECT_FLOAT_EQ(kerb.stripes[0].points[4].second, -0.95f);
  EXPECT_EQ(LaneProfile::Rail(false).name, "Rail");
  EXPECT_FLOAT_EQ(LaneProfile::Rail(false).stripes[0].points[2].first, -0.2f);
  EXPECT_EQ(LaneProfile::ReflectiveSign().profileId, kLaneProfileReflectiveSign);

  const LaneProfile first = LaneProfile::GuardRailFirst();
  ASSERT_EQ(first.stripes[0].vValues.size(), 10u);
  const float upper = 0.05f + 0.022f + 0.05f + 0.022f;
  EXPECT_NEAR(first.stripes[0].vValues[4], upper, 1e-6);
  // Entries 4 and 5 hold the same 0.144, a step of no length. The second guard rail profile starts
  // at that value too, not at 0, so its lengths continue from there.
  EXPECT_NEAR(first.stripes[0].vValues[5], upper, 1e-6);
  const LaneProfile second = LaneProfile::GuardRailSecond();
  EXPECT_NEAR(second.stripes[0].vValues[0], upper, 1e-6);

  LaneProfile shape = LaneProfile::RaisedBand();
  // A filled profile with a name goes in, to show that the call replaces what was there.
  shape.name = "x";
  LaneProfile::MarkingShape1(shape);
  EXPECT_EQ(shape.profileId, kLaneProfileShape);
  EXPECT_TRUE(shape.name.empty());
  // The comparison allows only 4 units in the last place, so an exact 0 would fail.
  EXPECT_FLOAT_EQ(shape.stripes[0].points[0].second, -1.4901161e-9f);
  EXPECT_EQ(shape.stripes[0].texturePairs.size(), 5u);
  LaneProfile::LaneWidthShape(shape, 10.0);
  // The edge is 0.8 - 0.0468 = 0.7532, and point 3 lies 1.09375 further down at -0.34055. The sums
  // are done in double and narrowed once.
  EXPECT_FLOAT_EQ(shape.stripes[0].points[0].first, static_cast<float>(0.8 - 0.0468));
  EXPECT_FLOAT_EQ(shape.stripes[0].points[3].first, static_cast<float>(0.8 - 0.0468 - 1.09375));

  struct Case {
    int32_t type;
    float u0, u1, s0;
  };
  // In each row the first point has the larger coordinate. Types 0, 1 and 3 are 0.5 wide and type
  // 7 is 1.0 wide, from 0.5 to -0.5.
  const Case cases[] = {{0, 0, -0.5f, 0.99f}, {1, 0.5f, 0, 0.01f}, {3, -0.5f, -1.0f, 0.99f}, {7, 0.5f, -0.5f, 0.01f}};
  for (const Case& c : cases) {
    LaneProfile edge;
    LaneProfile::CurbEdge(edge, c.type);
    EXPECT_EQ(edge.profileId, kLaneProfileCurbEdge);
    EXPECT_TRUE(edge.marked);
    EXPECT_FLOAT_EQ(edge.stripes[0].points[0].first, c.u0) << c.type;
    EXPECT_FLOAT_EQ(edge.stripes[0].points[1].first, c.u1) << c.type;
    EXPECT_FLOAT_EQ(edge.stripes[0].texturePairs[0].first, c.s0) << c.type;
    EXPECT_FLOAT_EQ(edge.stripes[0].textureLength, 5.0f);
  }
}

}  // namespace
}  // namespace lane
