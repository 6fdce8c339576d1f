// The corners of a point item's plane quad: turned by its heading, raised by
// its tilt, its anchor on the point.
#include "map_base/mesh/point_item_placement.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

PointItemPlacement Plane(float heading, float tilt, float ax, float ay) {
  PointItemPlacement p;
  p.drawKind = kPointPlacementKindPlane;
  p.drawPosition[0] = 100.0;
  p.drawPosition[1] = 200.0;
  p.drawPosition[2] = 0.0;
  p.size[0] = 4.0f;
  p.size[1] = 2.0f;
  p.anchor[0] = ax;
  p.anchor[1] = ay;
  p.heading = heading;
  p.tilt = tilt;
  return p;
}

TEST(PointItemPlacementTest, CornersFollowHeadingTiltAndAnchor) {
  struct Case {
    const char* name;
    PointItemPlacement placement;
    vitrel::Vector3f corners[4];  // top left, top right, bottom right, bottom left
  };
  const Case cases[] = {
      // Flat, top to the north (-y), anchored at its bottom middle.
      {"flat north", Plane(0, 0, 0.5f, 1.0f), {{98, 198, 0}, {102, 198, 0}, {102, 200, 0}, {98, 200, 0}}},
      // Flat, top to the east: the right side faces south (+y).
      {"flat east", Plane(90, 0, 0.5f, 1.0f), {{102, 198, 0}, {102, 202, 0}, {100, 202, 0}, {100, 198, 0}}},
      // Upright: the top edge is raised by the height, the anchor's
      // corner (top left) on the point.
      {"upright", Plane(0, 90, 0.0f, 0.0f), {{100, 200, 0}, {104, 200, 0}, {104, 200, -2}, {100, 200, -2}}},
  };
  for (const Case& c : cases) {
    vitrel::Vector3f out[4];
    ASSERT_TRUE(PointItemCornerPlacement(c.placement, out)) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(out[i].x, c.corners[i].x, 1e-4) << c.name << " corner " << i;
      EXPECT_NEAR(out[i].y, c.corners[i].y, 1e-4) << c.name << " corner " << i;
      EXPECT_NEAR(out[i].z, c.corners[i].z, 1e-4) << c.name << " corner " << i;
    }
  }
}

TEST(PointItemPlacementTest, NoCornersForAnEmptySizeOrAnotherKind) {
  vitrel::Vector3f out[4];
  PointItemPlacement p = Plane(0, 0, 0, 0);
  EXPECT_TRUE(PointItemCornerPlacement(p, out));
  for (float w : {0.0f, -1.0f, 1.0f / 0.0f}) {
    PointItemPlacement q = p;
    q.size[0] = w;
    EXPECT_FALSE(PointItemCornerPlacement(q, out)) << w;
  }
  p.drawKind = 0;
  EXPECT_FALSE(PointItemCornerPlacement(p, out));
  EXPECT_FALSE(PointItemCornerPlacement(Plane(0, 0, 0, 0), nullptr));
}

}  // namespace
}  // namespace veld
