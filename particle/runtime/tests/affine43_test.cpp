// Affine 4x3 matrices: axis rotations by the polynomial sine, the combined
// rotations, composition and decomposition, multiplication in place.
#include "particle/runtime/affine43.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>

namespace particle {
namespace {

constexpr float kPi = 3.14159265f;

void ExpectNear(const Affine43& a, const Affine43& b, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "row " << r << " column " << c;
  }
}

TEST(Affine43Test, AxisRotationsTurnTheAxesTheRightWay) {
  struct Case {
    const char* name;
    Affine43 m;
    Vector3 in;
    Vector3 out;
  } cases[] = {
      {"Z quarter turn: X to Y", Affine43::RotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
      {"X quarter turn: Y to Z", Affine43::RotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
      {"Y quarter turn: Z to X", Affine43::RotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
      {"negative Z quarter turn", Affine43::RotationZ(-kPi / 2), {1, 0, 0}, {0, -1, 0}},
      {"translation", Affine43::Translation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
      {"scaling", Affine43::Scaling(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    const Vector3 p = TransformPoint(c.in, c.m);
    EXPECT_NEAR(p.x, c.out.x, 1e-6) << c.name;
    EXPECT_NEAR(p.y, c.out.y, 1e-6) << c.name;
    EXPECT_NEAR(p.z, c.out.z, 1e-6) << c.name;
  }
}

TEST(Affine43Test, SinCosReducesTheAngleAndStaysCloseToTheLibrary) {
  const SinCosValue a = SinCos(2 * kPi + 0.1f);
  const SinCosValue b = SinCos(0.1f);
  EXPECT_NEAR(a.sin, b.sin, 2e-7);
  EXPECT_NEAR(a.cos, b.cos, 2e-7);
  // Negative angles reduce the other way; near +-pi the polynomial error
  // grows but stays small.
  for (float angle : {-7.0f, -3.0f, -0.5f, 0.0f, 0.5f, 3.0f, 7.0f, 100.0f}) {
    const SinCosValue v = SinCos(angle);
    EXPECT_NEAR(v.sin, sinf(angle), 1e-3) << angle;
    EXPECT_NEAR(v.cos, cosf(angle), 3e-3) << angle;
  }
  // Angles of any size a file may hold (too many turns for an integer
  // count) still give a point of the unit circle.
  for (float angle : {3.0e7f, -1.0e30f, 3.4e38f}) {
    const SinCosValue v = SinCos(angle);
    EXPECT_NEAR(v.sin * v.sin + v.cos * v.cos, 1.0f, 1e-2) << angle;
  }
  // An angle a file may hold that is no number of turns at all reads as 0.
  for (float angle : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
    const SinCosValue v = SinCos(angle);
    EXPECT_EQ(v.sin, 0.0f) << angle;
    EXPECT_EQ(v.cos, 1.0f) << angle;
  }
}

TEST(Affine43Test, CombinedRotationsMatchTheProductsOfTheAxisRotations) {
  ExpectNear(Affine43::RotationXYZ(0, 0, 0), Affine43::Identity(), 0.0f);
  ExpectNear(Affine43::RotationZXY(0, 0, 0), Affine43::Identity(), 0.0f);
  Affine43 xyz;
  Multiply(xyz, Affine43::RotationX(0.3f), Affine43::RotationY(-0.7f));
  Multiply(xyz, xyz, Affine43::RotationZ(1.1f));
  ExpectNear(Affine43::RotationXYZ(0.3f, -0.7f, 1.1f), xyz, 1e-6f);
  Affine43 zxy;
  Multiply(zxy, Affine43::RotationZ(0.4f), Affine43::RotationX(0.9f));
  Multiply(zxy, zxy, Affine43::RotationY(-1.3f));
  ExpectNear(Affine43::RotationZXY(0.4f, 0.9f, -1.3f), zxy, 1e-6f);
  // About the Z axis, RotationAxis is RotationZ (up to the polynomial).
  ExpectNear(Affine43::RotationAxis(Vector3{0, 0, 1}, 0.6f), Affine43::RotationZ(0.6f), 1e-6f);
}

TEST(Affine43Test, MultiplyAppliesTheLeftMatrixFirstAndMayWriteIntoEitherOperand) {
  const Affine43 a = Affine43::Compose(Vector3{2, 1, 1}, Affine43::RotationZ(0.5f), Vector3{1, 0, 0});
  const Affine43 b = Affine43::Compose(Vector3{1, 3, 1}, Affine43::RotationX(0.2f), Vector3{0, 2, 5});
  Affine43 c;
  Multiply(c, a, b);
  const Vector3 p{0.5f, -1.0f, 2.0f};
  const Vector3 twice = TransformPoint(TransformPoint(p, a), b);
  const Vector3 once = TransformPoint(p, c);
  EXPECT_NEAR(once.x, twice.x, 1e-5);
  EXPECT_NEAR(once.y, twice.y, 1e-5);
  EXPECT_NEAR(once.z, twice.z, 1e-5);
  Affine43 intoA = a;
  Multiply(intoA, intoA, b);
  ExpectNear(intoA, c, 0.0f);
  Affine43 intoB = b;
  Multiply(intoB, a, intoB);
  ExpectNear(intoB, c, 0.0f);
}

TEST(Affine43Test, DecomposeReturnsWhatComposeTookAndDegenerateRowsStayFinite) {
  const Affine43 rotation = Affine43::RotationY(0.5f);
  const Affine43 m = Affine43::Compose(Vector3{2, 3, 4}, rotation, Vector3{1, 2, 3});
  Vector3 scale, translation;
  Affine43 back;
  Decompose(m, scale, back, translation);
  EXPECT_NEAR(scale.x, 2, 1e-6);
  EXPECT_NEAR(scale.y, 3, 1e-6);
  EXPECT_NEAR(scale.z, 4, 1e-6);
  EXPECT_NEAR(translation.x, 1, 0);
  EXPECT_NEAR(translation.y, 2, 0);
  EXPECT_NEAR(translation.z, 3, 0);
  ExpectNear(back, rotation, 1e-6f);
  ExpectNear(GetRotation(m), rotation, 1e-6f);

  // A row of infinities scales by 0; a zero row keeps the caller's rotation
  // row in Decompose and reads as 0 (not NaN) in GetRotation.
  Affine43 broken = Affine43::Identity();
  broken.m[0][0] = std::numeric_limits<float>::infinity();
  broken.m[1][1] = 0.0f;
  const Vector3 s = GetScale(broken);
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_EQ(s.y, 0.0f);
  EXPECT_EQ(s.z, 1.0f);
  Affine43 kept = Affine43::Identity();
  Decompose(broken, scale, kept, translation);
  EXPECT_EQ(kept.m[1][1], 1.0f);
  const Affine43 r = GetRotation(broken);
  EXPECT_EQ(r.m[1][0], 0.0f);
  EXPECT_EQ(r.m[1][1], 0.0f);
  EXPECT_EQ(r.m[1][2], 0.0f);
}

}  // namespace
}  // namespace particle
