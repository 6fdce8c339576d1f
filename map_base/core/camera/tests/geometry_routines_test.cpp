/*
 * Checks the camera geometry helpers by feeding them fixed inputs and comparing against
 * hand-worked results: the direction quad, the cross-product sign tests, the guarded byte move,
 * the bound-callback test and the global callback slot. Most cases are pure calls on local buffers
 * or values. The slot test is the exception, since what it sets stays behind after the call and it
 * has to leave an empty record there.
 */
#include "map_base/core/camera/geometry_routines.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

using vitrel::Vector2f;
using vitrel::Vector3f;

TEST(DirectionQuadTest, QuadAlongXIsCentredOnThePoint) {
  Vector3f pos[maco::kDirectionQuadVertices];
  Vector2f tex[maco::kDirectionQuadVertices];
  // Width 2 and length 4 along +x around (10, 5, 3).
  maco::BuildDirectionQuad(Vector3f(0, 5, 3), Vector3f(10, 5, 3), pos, tex, 2.0f, 4.0f);
  // Length runs along the direction and width across it, half to each side: x is 10 - 2 and 10 +
  // 2, y is 5 - 1 and 5 + 1. The six vertices are two triangles that share the edge (12, 4)-(8,
  // 6).
  const Vector3f expected[maco::kDirectionQuadVertices] = {{8, 4, 3},  {8, 6, 3}, {12, 4, 3},
                                                           {12, 4, 3}, {8, 6, 3}, {12, 6, 3}};
  for (int i = 0; i < maco::kDirectionQuadVertices; ++i) {
    EXPECT_FLOAT_EQ(expected[i].x, pos[i].x) << i;
    EXPECT_FLOAT_EQ(expected[i].y, pos[i].y) << i;
    EXPECT_FLOAT_EQ(expected[i].z, pos[i].z) << i;
  }
  // The first texture coordinate runs across the width (y 4 to 6) and the second along the
  // direction (x 8 to 12), so shared vertices must repeat the same pair.
  const Vector2f uv[maco::kDirectionQuadVertices] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < maco::kDirectionQuadVertices; ++i) {
    EXPECT_EQ(uv[i].x, tex[i].x) << i;
    EXPECT_EQ(uv[i].y, tex[i].y) << i;
  }
}

TEST(DirectionQuadTest, VerticalOrEmptyDirectionGivesAPointAndSteepShrinks) {
  Vector3f pos[maco::kDirectionQuadVertices];
  Vector2f tex[maco::kDirectionQuadVertices];
  // The first reference lies straight below the point and the second coincides with it. Neither
  // has a horizontal direction, so all six vertices must collapse onto the point.
  for (const Vector3f& reference : {Vector3f(4, 4, 0), Vector3f(4, 4, 7)}) {
    maco::BuildDirectionQuad(reference, Vector3f(4, 4, 7), pos, tex, 2.0f, 4.0f);
    for (int i = 0; i < maco::kDirectionQuadVertices; ++i) {
      EXPECT_FLOAT_EQ(4.0f, pos[i].x) << i;
      EXPECT_FLOAT_EQ(4.0f, pos[i].y) << i;
      EXPECT_FLOAT_EQ(7.0f, pos[i].z) << i;
    }
  }
  // A 45-degree climb keeps 1/sqrt(2) of the quad's extent.
  maco::BuildDirectionQuad(Vector3f(0, 0, 0), Vector3f(1, 0, 1), pos, tex, 2.0f, 4.0f);
  // The half length 2 and the half width 1 both shrink by 0.7071, which puts the first corner near
  // (-0.414, -0.707).
  EXPECT_NEAR(1.0f - 2.0f * 0.70710678f, pos[0].x, 1e-5f);
  EXPECT_NEAR(-0.70710678f, pos[0].y, 1e-5f);
}

TEST(OrientationTest, CounterClockwiseAndCrossSign) {
  struct Case {
    Vector2f a;
    Vector2f b;
    bool expected;
  };
  // The expected value is a.x * b.y - a.y * b.x > 0. The last case gives 3 * 2 - 1 * (-1) = 7,
  // while parallel and opposite vectors give 0 and count as false.
  const Case cases[] = {
      {{1, 0}, {0, 1}, true},   {{0, 1}, {1, 0}, false}, {{2, 2}, {4, 4}, false},
      {{1, 0}, {-1, 0}, false}, {{3, 1}, {-1, 2}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, maco::IsCounterClockwise(c.a, c.b)) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  }
  EXPECT_TRUE(maco::CrossIsPositive(1, 0, 0, 1));
  EXPECT_FALSE(maco::CrossIsPositive(0, 1, 1, 0));
  EXPECT_FALSE(maco::CrossIsPositive(2, 4, 1, 2));
}

TEST(MoveBytesTest, GuardsAndOverlap) {
  char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0};
  EXPECT_EQ(nullptr, maco::MoveBytes(buffer, "x", 0));
  EXPECT_EQ(nullptr, maco::MoveBytes(nullptr, "x", 1));
  EXPECT_EQ(nullptr, maco::MoveBytes(buffer, nullptr, 1));
  EXPECT_STREQ("abcdefg", buffer);
  // Source and destination overlap by four bytes. A plain front-to-back byte copy would smear the
  // first 'a' over the range instead of giving "aabcdeg".
  EXPECT_EQ(buffer + 1, maco::MoveBytes(buffer + 1, buffer, 5));
  EXPECT_STREQ("aabcdeg", buffer);
}

TEST(CallbackUtilitiesTest, BoundCallbackIsSet) {
  int object = 0;
  struct Case {
    uint64_t pointer;
    uint64_t adjustment;
    void* target;
    bool expected;
  };
  // A target is required, plus either a nonzero pointer or an adjustment of 1. An adjustment of 2
  // is not enough, which fits a test of the low bit.
  const Case cases[] = {
      {0x1234, 0, &object, true}, {0, 1, &object, true},       {0, 2, &object, false},
      {0, 0, &object, false},     {0x1234, 0, nullptr, false}, {0, 1, nullptr, false},
  };
  for (const Case& c : cases) {
    maco::BoundCallback callback;
    callback.pointer = c.pointer;
    callback.adjustment = c.adjustment;
    callback.target = c.target;
    EXPECT_EQ(c.expected, maco::BoundCallback::IsSet(callback)) << c.pointer << " " << c.adjustment;
  }
}

void TestManager(maco::GlobalCallbackRecord* record) { (void)record; }

TEST(CallbackUtilitiesTest, GlobalSlotKeepsTheLastRecord) {
  int target = 0;
  int data = 0;
  maco::GlobalCallbackRecord record;
  record.target = &target;
  record.data = &data;
  record.manager = &TestManager;
  // The record points at this test's locals, so it must be replaced before the test returns;
  // setting the empty record below does that.
  maco::SetGlobalCallbackSlot(record);
  maco::GlobalCallbackRecord got = maco::GetGlobalCallbackSlot();
  EXPECT_EQ(&target, got.target);
  EXPECT_EQ(&data, got.data);
  EXPECT_EQ(nullptr, got.extra);
  EXPECT_EQ(&TestManager, got.manager);
  // Uninitialisation installs an empty record with the default manager.
  maco::SetGlobalCallbackSlot(maco::GlobalCallbackRecord());
  got = maco::GetGlobalCallbackSlot();
  EXPECT_EQ(nullptr, got.target);
  EXPECT_EQ(&maco::DefaultGlobalCallbackManager, got.manager);
}

}  // namespace
