#include "map_base/core/camera/view_pyramid.h"

#include <gtest/gtest.h>

namespace {

using maco::IntPoint3;
using maco::ViewPyramid;
using vitrel::Vector3d;

// An eye 100 units above the origin looking straight down with north up
// (y grows southward): the rectangle reaches from the view's centre line to
// its bottom edge, 100 units wide. The basis is the render camera's
// left-handed one (right = up x forward).
class ViewPyramidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Vector3d eye(0, 0, 100);
    const Vector3d up(0, -1, 0);
    const Vector3d right(1, 0, 0);
    const Vector3d forward(0, 0, -1);
    pyramid_.Build(min_, max_, eye, up, right, forward, 100.0, 50.0, 50.0);
  }

  int32_t Test(IntPoint3 lo, IntPoint3 hi) const { return ViewPyramid::TestBox(pyramid_, min_, max_, lo, hi); }

  ViewPyramid pyramid_;
  Vector3d min_;
  Vector3d max_;
};

TEST_F(ViewPyramidTest, BoundingBoxHoldsTheEyeAndTheFourCorners) {
  EXPECT_DOUBLE_EQ(-50.0, min_.x);
  EXPECT_DOUBLE_EQ(50.0, max_.x);
  EXPECT_DOUBLE_EQ(0.0, min_.y);
  EXPECT_DOUBLE_EQ(50.0, max_.y);
  EXPECT_DOUBLE_EQ(0.0, min_.z);
  EXPECT_DOUBLE_EQ(100.0, max_.z);
  // Five planes are built, the sixth slot stays empty.
  const maco::Plane3d& sixth = pyramid_.planes[5];
  EXPECT_EQ(0.0, sixth.nx);
  EXPECT_EQ(0.0, sixth.ny);
  EXPECT_EQ(0.0, sixth.nz);
  EXPECT_EQ(0.0, sixth.d);
  EXPECT_EQ(0, pyramid_.cornerBits[5]);
}

TEST_F(ViewPyramidTest, BoxesInsideOutsideAndOnTheEdge) {
  struct Case {
    const char* name;
    IntPoint3 lo;
    IntPoint3 hi;
    int32_t expected;
  };
  const Case cases[] = {
      {"on the ground inside the footprint", {-5, 20, 0}, {5, 30, 10}, 1},
      {"around the eye", {-1, -1, 99}, {1, 1, 101}, 1},
      {"crossing a side plane", {30, 30, 0}, {70, 40, 5}, 1},
      // Inside the bounding box, but high up beside the narrow top of the
      // pyramid: wholly behind a side plane.
      {"behind a side plane", {40, 40, 90}, {50, 50, 100}, 0},
      {"north of the footprint", {-5, -20, 0}, {5, -10, 5}, 0},
      {"below the ground", {-5, 20, -10}, {5, 30, -1}, 0},
      {"east of the bounding box", {51, 10, 0}, {60, 20, 1}, 0},
      // Touching the bounding box exactly on its east face is not a miss.
      {"touching the east face", {50, 10, 0}, {60, 20, 1}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Test(c.lo, c.hi)) << c.name;
}

TEST(ViewPyramidPlaneTest, CornerBitsFollowTheNormalSigns) {
  maco::Plane3d planes[maco::kViewPyramidPlaneSlots];
  planes[0] = {-1, 0, 0, 0};
  planes[1] = {0, -1, 0, 0};
  planes[2] = {0, 0, -1, 0};
  planes[3] = {-0.5, -0.5, -0.5, 3};
  planes[4] = {0.5, 0.5, 0.5, 3};
  uint16_t bits[maco::kViewPyramidPlaneSlots];
  maco::ComputePlaneCornerBits(planes, bits);
  EXPECT_EQ(1, bits[0]);
  EXPECT_EQ(2, bits[1]);
  EXPECT_EQ(4, bits[2]);
  EXPECT_EQ(7, bits[3]);
  EXPECT_EQ(0, bits[4]);
  EXPECT_EQ(0, bits[5]);
}

TEST(ViewPyramidPlaneTest, PlaneThroughThreePoints) {
  maco::Plane3d plane;
  maco::Plane3d::FromPoints(plane, Vector3d(0, 0, 5), Vector3d(2, 0, 5), Vector3d(0, 3, 5));
  EXPECT_DOUBLE_EQ(0.0, plane.nx);
  EXPECT_DOUBLE_EQ(0.0, plane.ny);
  EXPECT_DOUBLE_EQ(1.0, plane.nz);
  EXPECT_DOUBLE_EQ(-5.0, plane.d);
}

}  // namespace
