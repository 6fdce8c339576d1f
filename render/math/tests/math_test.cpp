/*
 * Pins down the conventions of the matrix, vector, quaternion, box, frustum and plane-segment
 * helpers: element layout, order of multiplication, handedness and the answers for degenerate
 * input. Each group of four consecutive matrix elements holds the image of one axis, with the
 * translation in elements 12 to 14. Where a tolerance of 0 or EXPECT_EQ is used, the result must
 * match exactly, so reordering floating-point operations in the library can break a test even when
 * the algebra is unchanged.
 */
#include "render/math/math.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>

#include "render/math/segment2d.h"

namespace {

using vitrel::Matrix4x4f;
using vitrel::Vector3f;

// A tolerance of 0 demands equal elements, which is how the callers check that a shortcut or an
// aliased call gives the very same result.
void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

TEST(MathTest, MultiplyAppliesBToA) {
  // out = b * a: translating after rotating moves the rotated point.
  Matrix4x4f rot = Matrix4x4f::RotationX(static_cast<float>(M_PI / 2));
  // The point (0, 1, 0) is turned to (0, 0, 1) by the quarter turn about x and then moved to (10,
  // 0, 1).
  Matrix4x4f move = Matrix4x4f::Translation(10.0, 0.0, 0.0);
  Matrix4x4f out;
  Matrix4x4f::Multiply(out, rot, move);
  vitrel::Vector4f p{0, 1, 0, 1}, r;
  Matrix4x4f::MultiplyVector4f(r, out, p);
  EXPECT_NEAR(r.x, 10.0f, 1e-5f);
  EXPECT_NEAR(r.y, 0.0f, 1e-5f);
  EXPECT_NEAR(r.z, 1.0f, 1e-5f);
  // Aliasing the output with an input is allowed.
  Matrix4x4f aliased = rot;
  Matrix4x4f::Multiply(aliased, aliased, move);
  ExpectMatrixNear(aliased, out, 0);
  Matrix4x4f alt;
  Matrix4x4f::MultiplyAlt(alt, rot, move);
  ExpectMatrixNear(alt, out, 0);

  double moved[16];
  // Widening a float to double loses nothing, so FromDouble must give back the original matrix
  // exactly, while the product taken in double may differ by rounding.
  for (int i = 0; i < 16; ++i) moved[i] = move.m[i];
  Matrix4x4f dbl;
  Matrix4x4f::MultiplyDouble(dbl, rot, moved);
  ExpectMatrixNear(dbl, out, 1e-6f);
  ExpectMatrixNear(Matrix4x4f::FromDouble(moved), move, 0);
}

TEST(MathTest, RotationXThreshold) {
  // The sine of 5e-9 is not zero, so exact equality with the identity shows that so small an angle
  // is skipped rather than evaluated.
  ExpectMatrixNear(Matrix4x4f::RotationX(5e-9f), Matrix4x4f::Identity(), 0);
  Matrix4x4f r = Matrix4x4f::RotationX(0.5f);
  EXPECT_FLOAT_EQ(r.m[5], cosf(0.5f));
  EXPECT_FLOAT_EQ(r.m[6], sinf(0.5f));
  EXPECT_FLOAT_EQ(r.m[9], -sinf(0.5f));
  EXPECT_FLOAT_EQ(r.m[10], cosf(0.5f));
}

TEST(MathTest, RotationZTurnsXTowardsY) {
  // A negative angle shows that the threshold looks at the size of the angle, not at its sign.
  ExpectMatrixNear(Matrix4x4f::RotationZ(-5e-9f), Matrix4x4f::Identity(), 0);
  const Matrix4x4f r = Matrix4x4f::RotationZ(0.5f);
  EXPECT_FLOAT_EQ(r.m[0], cosf(0.5f));
  EXPECT_FLOAT_EQ(r.m[1], sinf(0.5f));
  EXPECT_FLOAT_EQ(r.m[4], -sinf(0.5f));
  EXPECT_FLOAT_EQ(r.m[5], cosf(0.5f));
  // z and w stay where they are.
  for (int i : {2, 3, 6, 7, 8, 9, 11, 12, 13, 14}) EXPECT_EQ(r.m[i], 0.0f) << "element " << i;
  EXPECT_EQ(r.m[10], 1.0f);
  EXPECT_EQ(r.m[15], 1.0f);
}

TEST(MathTest, OffCenterPerspectiveOfEitherHand) {
  // An asymmetric frustum, so that every off-centre term is non-zero; each
  // hand matches its own formulas to the bit.
  const float l = -1.5f, r = 2.25f, b = -0.75f, t = 1.25f, n = 0.5f, f = 300.0f;
  Matrix4x4f lh, rh;
  Matrix4x4f::PerspectiveOffCenterLH(lh, l, r, b, t, n, f);
  Matrix4x4f::PerspectiveOffCenterRH(rh, l, r, b, t, n, f);
  for (const Matrix4x4f* m : {&lh, &rh}) {
    // These expressions follow the order of operations of the implementation; an equal formula
    // written differently could differ in the last bit and fail.
    EXPECT_EQ(m->m[0], 2 * n / (r - l));
    EXPECT_EQ(m->m[5], 2 * n / (t - b));
    EXPECT_EQ(m->m[14], -n * f / (f - n));
    for (int i : {1, 2, 3, 4, 6, 7, 12, 13, 15}) EXPECT_EQ(m->m[i], 0.0f) << "element " << i;
  }
  // With l = -1.5 and r = 2.25 this is 0.75 / -3.75 = -0.2, and the right-handed term is +0.2. The
  // sign flips with that of z, so the product with z is the same for both hands.
  EXPECT_EQ(lh.m[8], (l + r) / (l - r));
  EXPECT_EQ(lh.m[9], (t + b) / (b - t));
  EXPECT_EQ(lh.m[10], f / (f - n));
  // Element 11 makes w equal to z for the left hand and to -z for the right, so w is positive in
  // front of the eye in both.
  EXPECT_EQ(lh.m[11], 1.0f);
  EXPECT_EQ(rh.m[8], (l + r) / (r - l));
  EXPECT_EQ(rh.m[9], (t + b) / (t - b));
  EXPECT_EQ(rh.m[10], -f / (f - n));
  EXPECT_EQ(rh.m[11], -1.0f);
  // The same point in front of the eye (+z for the left hand, -z for the
  // right) lands on the same spot of the screen.
  vitrel::Vector4f a, c;
  // On the near plane x = 0.5 gives 0.5 * 1 / 3.75 - 0.2 * 0.5, about 0.0333, and dividing by w =
  // 0.5 gives 0.0667, just right of the middle.
  Matrix4x4f::MultiplyVector4f(a, lh, vitrel::Vector4f{0.5f, 0.25f, n, 1.0f});
  Matrix4x4f::MultiplyVector4f(c, rh, vitrel::Vector4f{0.5f, 0.25f, -n, 1.0f});
  EXPECT_FLOAT_EQ(a.x / a.w, c.x / c.w);
  EXPECT_FLOAT_EQ(a.y / a.w, c.y / c.w);
}

TEST(MathTest, SegmentsTouchInThePlane) {
  using vitrel::Point2d;
  // The segments are a-b and c-d; touch is the expected answer, with contact at a single point
  // counting as touching.
  struct Case {
    Point2d a, b, c, d;
    bool touch;
  };
  const Case cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},    // proper crossing
      {{0, 0}, {2, 0}, {2, 0}, {3, 5}, true},    // shared end point
      {{0, 0}, {2, 0}, {1, 0}, {1, 3}, true},    // end point on the other segment
      {{0, 0}, {4, 0}, {3, 0}, {6, 0}, true},    // collinear overlap
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false},   // collinear, apart
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false},   // parallel
      {{0, 0}, {1, 1}, {2, 0}, {3, -5}, false},  // the lines cross outside both
  };
  for (const Case& k : cases) {
    EXPECT_EQ(vitrel::SegmentsTouch2d(k.a, k.b, k.c, k.d), k.touch)
        << k.a.x << "," << k.a.y << " " << k.c.x << "," << k.c.y << " " << k.d.x << "," << k.d.y;
    // Neither the order of the segments nor of their ends matters.
    EXPECT_EQ(vitrel::SegmentsTouch2d(k.d, k.c, k.b, k.a), k.touch);
  }
  // The sign is positive when the third point lies to the left of the direction from the first to
  // the second, and negative when it lies to the right.
  EXPECT_GT(vitrel::Orientation2d(Point2d{0, 0}, Point2d{1, 0}, Point2d{0, 1}), 0.0);
  EXPECT_LT(vitrel::Orientation2d(Point2d{0, 0}, Point2d{1, 0}, Point2d{0, -1}), 0.0);
}

TEST(MathTest, TransformAffineSkipsThePerspectiveDivide) {
  // A projective matrix: the translation and the linear part apply, the
  // bottom row (w = z + 1) does not.
  Matrix4x4f m = Matrix4x4f::Translation(10.0, 20.0, 30.0);
  m.m[0] = 2.0f;   // x scale
  m.m[4] = 1.0f;   // x += y
  m.m[11] = 1.0f;  // w row
  // By hand x is 2 * 1 + 1 * 2 + 10 = 14, y is 22 and z is 33. A divide by w = 3 + 1 would have
  // turned x into 3.5.
  const Vector3f r = Vector3f::TransformAffine({1.0f, 2.0f, 3.0f}, m);
  EXPECT_FLOAT_EQ(r.x, 2.0f + 2.0f + 10.0f);
  EXPECT_FLOAT_EQ(r.y, 22.0f);
  EXPECT_FLOAT_EQ(r.z, 33.0f);
}

TEST(MathTest, InvertAndProject) {
  Matrix4x4f m;
  Matrix4x4f::PerspectiveOffCenterLH(m, -1, 2, -1, 1, 1, 100);
  Matrix4x4f inv, back;
  ASSERT_TRUE(Matrix4x4f::Invert(inv, m));
  Matrix4x4f::Multiply(back, inv, m);
  ExpectMatrixNear(back, Matrix4x4f::Identity(), 1e-5f);
  Matrix4x4f singular = Matrix4x4f::Identity();
  // Clearing the z scale makes the determinant zero. Invert must then return false and leave its
  // output as it was, which the prefilled translation shows.
  singular.m[10] = 0;
  Matrix4x4f untouched = Matrix4x4f::Translation(1, 2, 3);
  EXPECT_FALSE(Matrix4x4f::Invert(untouched, singular));
  ExpectMatrixNear(untouched, Matrix4x4f::Translation(1, 2, 3), 0);
  // w = 0 projects to the far-away marker.
  Vector3f p = Matrix4x4f::ProjectPoint(m, Vector3f(1, 1, 0));
  EXPECT_EQ(p.x, -1000.0f);
  EXPECT_EQ(p.y, -1000.0f);
  EXPECT_EQ(p.z, -1000.0f);
}

TEST(MathTest, VectorHelpers) {
  vitrel::Vector2f small{1e-5f, 0};
  // Below the length threshold the vector is left alone and the return value is the squared
  // length, (1e-5)^2 = 1e-10; a longer vector is scaled and its true length returned.
  EXPECT_NEAR(vitrel::Vector2f::Normalize(small), 1e-10f, 1e-15f);
  EXPECT_EQ(small.x, 1e-5f);
  vitrel::Vector2f v{3, 4};
  EXPECT_FLOAT_EQ(vitrel::Vector2f::Normalize(v), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  Vector3f w(0, 3, 4);
  EXPECT_FLOAT_EQ(Vector3f::Normalize(w), 5.0f);
  EXPECT_FLOAT_EQ(w.z, 0.8f);
  // Comparing addresses checks that one shared object is returned, not a fresh copy per call.
  EXPECT_EQ(&Vector3f::UnitZ(), &Vector3f::UnitZ());
  EXPECT_EQ(Vector3f::UnitZ().z, 1.0f);
  Vector3f c = Vector3f::Cross(Vector3f(1, 0, 0), Vector3f(0, 1, 0));
  EXPECT_EQ(c.z, 1.0f);
  EXPECT_FALSE(vitrel::Vector4f::notEquals({1, 2, 3, 4}, {1, 2, 3, 4}));
  EXPECT_TRUE(vitrel::Vector4f::notEquals({1, 2, 3, 4}, {1, 2, 3, 4.001f}));
  // Arguments outside -1 to 1 are clamped to the nearer end instead of producing NaN, so -2
  // answers as -1 does.
  EXPECT_EQ(vitrel::Mathf::asin_(-2.0f), -vitrel::Mathf::kPi / 2);
  EXPECT_EQ(vitrel::Mathf::asin_(1.0f), vitrel::Mathf::kPi / 2);
  EXPECT_DOUBLE_EQ(vitrel::Mathf::acos_(-1.5), acos(-1.0));
  EXPECT_EQ(vitrel::Mathf::acos_(2.0), 0.0);
  EXPECT_DOUBLE_EQ(vitrel::Mathf::acos_(0.0), acos(0.0));
  // Finite, non-subnormal floats pass; zero passes.
  Vector3f acc(1, 2, 3);
  // The steps give (2, 3, 4), then (2, 3, 2), then (4, 6, 4).
  acc += Vector3f(1, 1, 1);
  acc -= Vector3f(0, 0, 2);
  acc *= 2.0f;
  EXPECT_TRUE(Vector3f::Equals(acc, Vector3f(4, 6, 4)));
  EXPECT_FALSE(Vector3f::Equals(acc, Vector3f(4, 6, 4.0001f)));
  EXPECT_TRUE(vitrel::Mathf::isValid(0.0f));
  EXPECT_TRUE(vitrel::Mathf::isValid(-1e30f));
  EXPECT_FALSE(vitrel::Mathf::isValid(FLT_MIN / 2));
  EXPECT_FALSE(vitrel::Mathf::isValid(NAN));
  EXPECT_FALSE(vitrel::Mathf::isValid(INFINITY));
  // The offset is in double and the sum is narrowed to float; near 1e6 floats are 0.0625 apart, so
  // the half is kept exactly.
  Vector3f off = Vector3f::AddOffset(Vector3f(0.5f, 0, 0), vitrel::Vector3d(1e6, 0, 0));
  EXPECT_EQ(off.x, 1000000.5f);
}

TEST(MathTest, BoxExpansion) {
  vitrel::AABBox3d box;
  // An empty box is inside out, minimum above maximum, so the first point added replaces both
  // limits without a special case.
  EXPECT_EQ(box.minimum.x, FLT_MAX);
  EXPECT_EQ(box.maximum.z, -FLT_MAX);
  box.ExpandByPoint(vitrel::Vector3d(1, -2, 3));
  EXPECT_EQ(box.minimum.x, 1);
  EXPECT_EQ(box.maximum.x, 1);
  EXPECT_EQ(box.minimum.y, -2);
  EXPECT_EQ(box.maximum.z, 3);
  // The union spans 0 to 4 in x, -2 to 4 in y and 0 to 4 in z, hence the centre (2, 1, 2).
  box.ExpandByBox(vitrel::AABBox3d(vitrel::Vector3d(0, 0, 0), vitrel::Vector3d(4, 4, 4)));
  vitrel::Vector3d c = box.GetCenter();
  EXPECT_EQ(c.x, 2);
  EXPECT_EQ(c.y, 1);
  EXPECT_EQ(c.z, 2);
}

TEST(MathTest, QuaternionsAgreeWithAxes) {
  const double angles[][3] = {{0.3, -0.2, 0.7}, {1.2, 0.4, -0.3}, {-0.5, 2.5, 0.1}};
  for (const auto& a : angles) {
    vitrel::Quaterniond q = vitrel::Quaterniond::FromEuler(a[0], a[1], a[2]);
    auto to_f = [](const vitrel::Vector3d& v) {
      return Vector3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
    };
    Vector3f ax = to_f(vitrel::Quaterniond::Rotate(q, vitrel::Vector3d(1, 0, 0)));
    Vector3f ay = to_f(vitrel::Quaterniond::Rotate(q, vitrel::Vector3d(0, 1, 0)));
    Vector3f az = to_f(vitrel::Quaterniond::Rotate(q, vitrel::Vector3d(0, 0, 1)));
    // Rebuilds the rotation from where it sends the three axes. A quaternion and its negative turn
    // vectors alike, so the dot product is compared by size only.
    vitrel::Quaternionf back = vitrel::Quaternionf::FromAxes(ax, ay, az);
    // Same rotation (up to sign).
    float dot = static_cast<float>(back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w);
    EXPECT_NEAR(fabsf(dot), 1.0f, 1e-5f);
    Vector3f r = vitrel::Quaternionf::Rotate(back, Vector3f(0, 1, 0));
    EXPECT_NEAR(r.x, ay.x, 1e-5f);
    EXPECT_NEAR(r.y, ay.y, 1e-5f);
    EXPECT_NEAR(r.z, ay.z, 1e-5f);
  }
}

TEST(MathTest, FrustumPlanes) {
  Matrix4x4f proj;
  Matrix4x4f::PerspectiveOffCenterLH(proj, -1, 1, -1, 1, 1, 100);
  vitrel::Frustum f;
  f.FromMatrix(proj);
  // The plane normals point inwards: a point is inside when its signed distance to no plane is
  // negative, and a point on a plane counts as inside.
  auto inside = [&](const vitrel::Frustum& fr, double x, double y, double z) {
    for (const auto& p : fr.planes) {
      if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(inside(f, 0, 0, 10));
  EXPECT_FALSE(inside(f, 0, 0, 200));
  // The half width is 1 at depth 1 and so 10 at depth 10, which leaves x = 20 outside.
  EXPECT_FALSE(inside(f, 20, 0, 10));
  vitrel::Frustum moved;
  // The origin shifts the planes into world space, so the frustum sits around x = 1000 and no
  // longer holds points near x = 0.
  moved.FromWorld(proj, vitrel::Vector3d(1000, 0, 0));
  EXPECT_TRUE(inside(moved, 1000, 0, 10));
  EXPECT_FALSE(inside(moved, 0, 0, 10));
  vitrel::Frustum copy;
  copy.CopyFrom(moved);
  EXPECT_EQ(copy.planes[4][3], moved.planes[4][3]);
}

TEST(MathTest, Vector3dToleranceComparisons) {
  using vitrel::Vector3d;
  const Vector3d b(1.0, 2.0, 3.0);
  // Each component differs by exactly 0.5, which double represents exactly, so this shows that the
  // limit is inclusive.
  EXPECT_TRUE(Vector3d::Equals(Vector3d(1.5, 2.5, 2.5), b, 0.5));
  // A negative tolerance counts as its size.
  EXPECT_TRUE(Vector3d::Equals(Vector3d(1.5, 2.5, 2.5), b, -0.5));
  EXPECT_FALSE(Vector3d::Equals(Vector3d(1.0, 2.0, 3.6), b, 0.5));
  EXPECT_FALSE(Vector3d::Equals(Vector3d(0.4, 2.0, 3.0), b, 0.5));
  EXPECT_TRUE(Vector3d::Equals(b, b, 0.0));
  // The components are judged by size against a fixed limit that lies between 0.00005 and 0.0002.
  EXPECT_TRUE(Vector3d::IsZero(Vector3d(0.00005, 0.0, -0.00005)));
  EXPECT_FALSE(Vector3d::IsZero(Vector3d(0.0002, 0.0, 0.0)));
  EXPECT_FALSE(Vector3d::IsZero(Vector3d(0.0, 0.0, -0.0002)));
}

}  // namespace
