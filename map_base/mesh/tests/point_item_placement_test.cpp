// The corners of a point item's quad: turned by its heading, raised by its
// tilt, its anchor (by its draw kind) on the point.
#include "map_base/mesh/point_item_placement.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Kinds 0-8 put the anchor table's point of the quad on the item's point;
// whatever the heading and tilt, the quad keeps the size it was given (a
// screen-facing caller's converted pixel size).
TEST(PointItemPlacementTest, FixedKindsAnchorByTheTableAndKeepTheirSize) {
  struct Case {
    int32_t kind;
    float ax, ay;  // the share of the width and height on the point
  } const cases[] = {{0, 0, 0},    {1, 1, 0},    {2, 0, 1},    {3, 1, 1},   {4, 0.5f, 0.5f},
                     {5, 0.5f, 1}, {6, 0.5f, 0}, {7, 0, 0.5f}, {8, 1, 0.5f}};
  for (const Case& c : cases) {
    // Flat, top to the north: the top left corner is the point moved back
    // by the anchor's shares (x east, y south).
    PointItemPlacement p = Plane(0, 0, 0.3f, 0.7f);  // the record's own shares are not read
    p.drawKind = c.kind;
    vitrel::Vector3f out[4];
    ASSERT_TRUE(PointItemCornerPlacement(p, out)) << c.kind;
    EXPECT_NEAR(out[0].x, 100.0 - c.ax * 4.0, 1e-4) << c.kind;
    EXPECT_NEAR(out[0].y, 200.0 - c.ay * 2.0, 1e-4) << c.kind;
    EXPECT_NEAR(out[2].x, out[0].x + 4.0, 1e-4) << c.kind;
    EXPECT_NEAR(out[2].y, out[0].y + 2.0, 1e-4) << c.kind;
    for (float heading : {0.0f, 37.0f, 180.0f}) {
      for (float tilt : {0.0f, 55.0f, 90.0f}) {
        p.heading = heading;
        p.tilt = tilt;
        ASSERT_TRUE(PointItemCornerPlacement(p, out)) << c.kind;
        const vitrel::Vector3f top = out[1] - out[0], side = out[3] - out[0];
        EXPECT_NEAR(std::sqrt(top.x * top.x + top.y * top.y + top.z * top.z), 4.0, 1e-3) << c.kind;
        EXPECT_NEAR(std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z), 2.0, 1e-3) << c.kind;
        // The anchor's point of the quad is the item's point.
        const float ax = c.ax, ay = c.ay;
        const vitrel::Vector3f at = out[0] + top * ax + side * ay;
        EXPECT_NEAR(at.x, 100.0, 1e-3) << c.kind << " " << heading << " " << tilt;
        EXPECT_NEAR(at.y, 200.0, 1e-3) << c.kind << " " << heading << " " << tilt;
        EXPECT_NEAR(at.z, 0.0, 1e-3) << c.kind << " " << heading << " " << tilt;
      }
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
  for (int32_t kind : {-1, 10}) {
    p.drawKind = kind;
    EXPECT_FALSE(PointItemCornerPlacement(p, out)) << kind;
  }
  EXPECT_FALSE(PointItemCornerPlacement(Plane(0, 0, 0, 0), nullptr));
}

}  // namespace
}  // namespace veld
