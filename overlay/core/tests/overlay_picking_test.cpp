/*
 * Checks the arithmetic that turns a screen point into a hit: inverting a matrix, building a ray
 * through a pixel and testing that ray against a box, then polygon containment, outline smoothing
 * and point bounds. Failure is expected to travel by value: a singular matrix inverts to all
 * zeros, while buildPickRay clears its flag and still returns a ray, which must miss even a huge
 * box. Small helpers build matrices, boxes and rays from literals, and the tests share no state,
 * so they can run in any order.
 */
#include "overlay/core/overlay_picking.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

namespace veld {
namespace {

// Lets a matrix be written row by row as on paper while storing it column-major: rows[0][3] lands
// in m[12]. Swapping the two indices would transpose the non-symmetric matrices below.
vitrel::Matrix4x4f FromRows(const float rows[4][4]) {
  vitrel::Matrix4x4f m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.m[c * 4 + r] = rows[r][c];
  }
  return m;
}

// Compares exactly, with no tolerance, so a nearly zero result fails; a NaN fails too, since NaN
// differs from 0.
bool IsZero(const vitrel::Matrix4x4f& m) {
  for (float v : m.m) {
    if (v != 0.0f) return false;
  }
  return true;
}

// Stores the corners as given without sorting them, so the caller passes the smaller coordinates
// first.
PickBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  PickBox b;
  b.min = vitrel::Vector3f(x0, y0, z0);
  b.max = vitrel::Vector3f(x1, y1, z1);
  return b;
}

// Normalizes the direction, so cases can use plain ratios such as (1, 1, 1).
PickRay Ray(float ox, float oy, float oz, float dx, float dy, float dz) {
  PickRay r;
  r.origin = vitrel::Vector3f(ox, oy, oz);
  r.direction = vitrel::Vector3f(dx, dy, dz);
  vitrel::Vector3f::Normalize(r.direction);
  return r;
}

// Both limits belong to the range, and one that collapses to 5..5 still accepts 5. The tolerance
// must stay below 0.1, since 2.9 is refused for a minimum of 3.
TEST(OverlayPickingTest, RangeTestIsTolerantAtBothEnds) {
  struct Case {
    float value, min, max;
    bool expected;
  } cases[] = {
      {22.0f, 3.0f, 22.0f, true}, {22.5f, 3.0f, 22.0f, false}, {3.0f, 3.0f, 22.0f, true},
      {10.0f, 3.0f, 22.0f, true}, {2.9f, 3.0f, 22.0f, false},  {5.0f, 5.0f, 5.0f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, isInRangeTolerant(c.value, c.min, c.max)) << c.value << " in " << c.min << ".." << c.max;
  }
}

TEST(OverlayPickingTest, InverseTimesMatrixIsIdentityAndSingularGivesZero) {
  vitrel::Matrix4x4f perspective;
  vitrel::Matrix4x4f::PerspectiveOffCenterRH(perspective, -1.0f, 1.0f, -0.75f, 0.75f, 1.0f, 1000.0f);
  vitrel::Matrix4x4f moved = vitrel::Matrix4x4f::Translation(120.0, -40.0, 7.5);
  // The result overwrites one of its own operands, here the right one and in the next call the
  // left, so Multiply has to cope with both.
  vitrel::Matrix4x4f::Multiply(moved, vitrel::Matrix4x4f::RotationZ(0.7f), moved);
  vitrel::Matrix4x4f::Multiply(moved, moved, vitrel::Matrix4x4f::RotationX(-0.3f));
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, moved, perspective);
  for (const vitrel::Matrix4x4f& m : {perspective, moved, mvp}) {
    const vitrel::Matrix4x4f inverse = vitrel::Matrix4x4f::Inverse(m);
    vitrel::Matrix4x4f product;
    vitrel::Matrix4x4f::Multiply(product, m, inverse);
    // In a 16-element array the diagonal sits at 0, 5, 10 and 15, hence i % 5.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, product.m[i], 1e-3f) << i;
    // The double-precision inverse of the render engine agrees.
    vitrel::Matrix4x4f reference;
    ASSERT_TRUE(vitrel::Matrix4x4f::Invert(reference, m));
    // The allowance grows with the entry: 0.001 near zero, about 0.121 for an entry of 120, where
    // a fixed float tolerance would be too strict.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(reference.m[i], inverse.m[i], 1e-3f * (1.0f + fabsf(reference.m[i])));
  }

  // Rows 0 and 2 are equal, which makes the determinant 0 although no row is empty.
  const float equalRows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {0, 0, 0, 1}};
  // Invertible on paper, yet expected to give zero: the cutoff for singular lies above 1e-12 and
  // is not a plain comparison with 0.
  const float tiny[4][4] = {{1e-3f, 0, 0, 0}, {0, 1e-3f, 0, 0}, {0, 0, 1e-3f, 0}, {0, 0, 0, 1e-3f}};
  EXPECT_TRUE(IsZero(vitrel::Matrix4x4f::Inverse(vitrel::Matrix4x4f::Zero())));
  EXPECT_TRUE(IsZero(vitrel::Matrix4x4f::Inverse(FromRows(equalRows))));
  EXPECT_TRUE(IsZero(vitrel::Matrix4x4f::Inverse(FromRows(tiny))));  // determinant 1e-12
}

// Row 0 gives 1*1 + 0*2 - 1*3 + 2*4 = 6. A transposed product would give 1 - 9 + 26 = 18, so this
// also pins the storage order.
TEST(OverlayPickingTest, TransformVector4SumsTheColumns) {
  const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  const float v[4] = {1, 0, -1, 2};
  const vitrel::Vector4f r = vitrel::Matrix4x4f::TransformVector4(v, FromRows(rows));
  EXPECT_FLOAT_EQ(1 - 3 + 8, r.x);
  EXPECT_FLOAT_EQ(5 - 7 + 16, r.y);
  EXPECT_FLOAT_EQ(9 - 11 + 24, r.z);
  EXPECT_FLOAT_EQ(13 - 15 + 32, r.w);
}

TEST(OverlayPickingTest, PickRayThroughIdentityAndThroughAnOrthographicCamera) {
  const float centre[2] = {400.0f, 300.0f};
  const float viewport[2] = {800.0f, 600.0f};
  bool valid = false;
  // The middle of an 800 x 600 viewport maps to clip (0, 0). With the identity the ray starts at
  // depth 0 and runs toward larger depth, hence +z.
  PickRay ray = buildPickRay(centre, viewport, vitrel::Matrix4x4f::Identity(), &valid);
  EXPECT_TRUE(valid);
  EXPECT_NEAR(0.0f, ray.origin.x, 1e-6f);
  EXPECT_NEAR(0.0f, ray.origin.y, 1e-6f);
  EXPECT_NEAR(0.0f, ray.origin.z, 1e-6f);
  EXPECT_NEAR(0.0f, ray.direction.x, 1e-6f);
  EXPECT_NEAR(0.0f, ray.direction.y, 1e-6f);
  EXPECT_NEAR(1.0f, ray.direction.z, 1e-6f);

  // The top-left corner: screen y grows downward, clip y upward.
  const float corner[2] = {0.0f, 0.0f};
  // The valid flag is optional and is left out here.
  ray = buildPickRay(corner, viewport, vitrel::Matrix4x4f::Identity());
  EXPECT_NEAR(-1.0f, ray.origin.x, 1e-6f);
  EXPECT_NEAR(1.0f, ray.origin.y, 1e-6f);
}

TEST(OverlayPickingTest, SingularMatrixOrZeroWGivesNoHit) {
  const float centre[2] = {400.0f, 300.0f};
  const float viewport[2] = {800.0f, 600.0f};
  // Every ray would start inside this box if it carried a position.
  const PickBox everywhere = Box(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f);
  // Starts as true so that the check below proves buildPickRay wrote false.
  bool valid = true;
  PickRay ray = buildPickRay(centre, viewport, vitrel::Matrix4x4f::Zero(), &valid);
  EXPECT_FALSE(valid);
  EXPECT_FALSE(intersectRayBox(ray, everywhere));

  // Swapping z and w is its own inverse: the near point (depth 0) comes
  // back with w = 0.
  const float swap[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}};
  ray = buildPickRay(centre, viewport, FromRows(swap), &valid);
  EXPECT_FALSE(valid);
  EXPECT_FALSE(intersectRayBox(ray, everywhere));

  // NaNs in a hand-made ray are refused as well.
  EXPECT_FALSE(intersectRayBox(Ray(NAN, 0, 0, 0, 0, 1), everywhere));
  // A ray without a direction is refused even though its origin lies inside the box.
  EXPECT_FALSE(intersectRayBox(Ray(0, 0, 0, 0, 0, 0), everywhere));
}

// Only what lies ahead of the origin counts: extended backward, both rays that point away would
// cross the box. Starting inside is a hit in itself. In the skewed case y stays at 2.5, outside
// -1..1, whatever x and z do.
TEST(OverlayPickingTest, RayAgainstBox) {
  const PickBox box = Box(-1, -1, -1, 1, 1, 1);
  struct Case {
    const char* what;
    PickRay ray;
    bool expected;
  } cases[] = {
      {"inside, along +z", Ray(0, 0, 0, 0, 0, 1), true},
      {"inside, slanted", Ray(0.5f, -0.5f, 0.2f, -1, 2, 0.3f), true},
      {"outside, pointing away", Ray(0, 0, -5, 0, 0, -1), false},
      {"outside beside, pointing away", Ray(3, 0, 0, 1, 0.1f, 0), false},
      {"outside, pointing at it", Ray(0, 0, -5, 0, 0, 1), true},
      {"outside, diagonal through a corner region", Ray(-5, -5, -5, 1, 1, 1), true},
      {"outside, passing beside", Ray(3, 0, -5, 0, 0, 1), false},
      {"outside, skewed past", Ray(-5, 2.5f, 0, 1, 0, 0.2f), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, intersectRayBox(c.ray, box)) << c.what;
}

// Counting edges to the right, (1.5, 2) in the notch crosses x = 2 and x = 3, an even number, so
// it is outside; (1.5, 0.5) crosses only x = 3 and is inside. The outlines don't repeat their
// first point, so the closing edge must be implied. No case lies on an edge, so that result is not
// fixed here.
TEST(OverlayPickingTest, PointInPolygonByEvenOddRule) {
  vitrel::SmartPtr<OverlayGeometryTools> tools = vitrel::MakeSmart<OverlayGeometryTools>();
  EXPECT_EQ(3, tools->getInterfaceId());
  const std::vector<GeometryPoint> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  // A U shape open at the top: its notch is outside.
  const std::vector<GeometryPoint> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  struct Case {
    const std::vector<GeometryPoint>* polygon;
    double x, y;
    bool expected;
  } cases[] = {
      {&square, 1, 1, true}, {&square, 3, 1, false}, {&square, -0.5, 1, false}, {&square, 1, 2.5, false},
      {&u, 0.5, 2, true},    {&u, 1.5, 2, false},    {&u, 2.5, 2, true},        {&u, 1.5, 0.5, true},
  };
  for (const Case& c : cases) {
    const double p[2] = {c.x, c.y};
    EXPECT_EQ(c.expected, tools->isPointInPolygon(p, *c.polygon)) << c.x << ", " << c.y;
  }
  const double p[2] = {1, 1};
  EXPECT_FALSE(tools->isPointInPolygon(p, {}));
}

// Three points must come back bit for bit, as the vectors are compared with ==, in both world
// units and degrees.
TEST(OverlayPickingTest, SmoothingLeavesShortOutlinesUnchanged) {
  vitrel::SmartPtr<OverlayGeometryTools> tools = vitrel::MakeSmart<OverlayGeometryTools>();
  const std::vector<GeometryPoint> three = {{116.1, 39.9}, {116.2, 39.9}, {116.15, 40.0}};
  EXPECT_EQ(three, tools->smoothPolygon(three, 2, false, 1.0f));
  EXPECT_EQ(three, tools->smoothPolygon(three, 0, true, 1.0f));
}

// A square's smoothed outline is a closed ring (it ends where it starts)
// of many more points that curves through the neighbourhood of the square,
// in world units and in degrees.
TEST(OverlayPickingTest, SmoothedSquareStaysClosed) {
  vitrel::SmartPtr<OverlayGeometryTools> tools = vitrel::MakeSmart<OverlayGeometryTools>();
  struct Case {
    bool worldUnits;
    double x0, y0, side, tolerance;
    int32_t mode;
  };
  const Case cases[] = {{true, 1000.0, 2000.0, 400.0, 1e-6, 0},
                        {true, 1000.0, 2000.0, 400.0, 1e-6, 2},
                        {false, 116.30, 39.90, 0.01, 1e-6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<GeometryPoint> square = {
        {c.x0, c.y0}, {c.x0 + c.side, c.y0}, {c.x0 + c.side, c.y0 + c.side}, {c.x0, c.y0 + c.side}};
    const std::vector<GeometryPoint> out = tools->smoothPolygon(square, c.mode, c.worldUnits, 2.0f);
    // Has to be fatal: front() and back() below are undefined on an empty result.
    ASSERT_GT(out.size(), 4 * square.size());
    EXPECT_NEAR(out.front().first, out.back().first, c.tolerance);
    EXPECT_NEAR(out.front().second, out.back().second, c.tolerance);
    // The curves through the corners bulge a little beyond the sides, never
    // far; and the outline goes round the whole square.
    const double slack = c.side * 0.15;
    // The limits in the loop alone would accept an outline shrunk to a dot, so the extent is
    // gathered too. For side 400 the points may stray 60 units outside, and the outline must span
    // more than 360 both ways.
    double minX = out[0].first, maxX = minX, minY = out[0].second, maxY = minY;
    for (const GeometryPoint& p : out) {
      EXPECT_GE(p.first, c.x0 - slack);
      EXPECT_LE(p.first, c.x0 + c.side + slack);
      EXPECT_GE(p.second, c.y0 - slack);
      EXPECT_LE(p.second, c.y0 + c.side + slack);
      minX = std::min(minX, p.first);
      maxX = std::max(maxX, p.first);
      minY = std::min(minY, p.second);
      maxY = std::max(maxY, p.second);
    }
    EXPECT_GT(maxX - minX, c.side * 0.9);
    EXPECT_GT(maxY - minY, c.side * 0.9);
  }
}

// The bound mixes coordinates of different points: minX comes from the second, minY from the
// first. A count of 0 and a null array both yield zeros, the latter even with a count of 2.
TEST(OverlayHelpersTest, PointsBound) {
  const PointD points[] = {{3.0, -1.0}, {-2.0, 4.0}, {1.0, 0.5}};
  const RectD r = CalcPointsBound(points, 3);
  EXPECT_EQ(r.minX, -2.0);
  EXPECT_EQ(r.minY, -1.0);
  EXPECT_EQ(r.maxX, 3.0);
  EXPECT_EQ(r.maxY, 4.0);
  const RectD empty = CalcPointsBound(points, 0);
  EXPECT_EQ(empty.maxX, 0.0);
  EXPECT_EQ(CalcPointsBound(nullptr, 2).minY, 0.0);
}

}  // namespace
}  // namespace veld
