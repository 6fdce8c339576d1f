/*
 * Checks the card matrices by pushing known points through them and comparing the pixels or clip
 * coordinates that come out. The flat cases share one path: a control gives the place, a record
 * gives the node, BuildCardNodeMatrix joins them, and ToPixels projects with a viewport that must
 * match the one the matrix was built for. Refused input is checked as well as good input. The
 * remaining cases cover the rectangle lookup, the single rotations, the camera-relative position
 * and the globe matrix.
 */
#include "map_modules/components/card_component/card_node_matrix.h"

#include <gtest/gtest.h>
#include <math.h>

#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_card_control.h"
#include "qtk/geo_converter.h"
#include "render/math/camera.h"
#include "render/math/math.h"

namespace veld {
namespace {

constexpr float kPiF = 3.14159265f;

// A node point through the matrix into pixels of a (0, 0, w, h) viewport,
// y down.
void ToPixels(const vitrel::Matrix4x4f& m, float w, float h, float x, float y, float out[2]) {
  const int32_t viewport[4] = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  const float point[4] = {x, y, 0.0f, 1.0f};
  // A fatal assertion leaves just this helper, which is why it returns void. After a failure the
  // caller goes on with an unwritten out, so its own expectations then mean nothing.
  ASSERT_TRUE(CardProjectToViewport(viewport, m, point, out));
}

MapCardControl ScreenControl(float x, float y) {
  MapCardControl control;
  control.cardMode = kCardPlaceScreen;
  control.screenPosition[0] = x;
  control.screenPosition[1] = y;
  return control;
}

// A y-down node (the flip byte) of size 10 × 10 at the origin.
CardNodeDrawRecord Node() {
  // Fields not set here keep the record's defaults, so a case changes just the value it is about.
  // With this size the node's centre is (5, 5), the fixed point of its scale and rotation.
  CardNodeDrawRecord record;
  record.flip = true;
  record.size[0] = 10.0f;
  record.size[1] = 10.0f;
  return record;
}

TEST(CardNodeMatrixTest, NodePointsLandOnTheScreenFromTheCardsAnchor) {
  struct Case {
    const char* what;
    float densityRatio;
    float scaleFactor;
    // The extra scale is per axis and pivots on the card's position, whereas scaleFactor pivots on
    // the node's centre.
    float extra[2];
    float point[2];
    float expected[2];
  };
  // With density 2 the point (10, 20) lands at 100 + 2 * 10 = 120 and 50 + 2 * 20 = 90. With scale
  // factor 2 the origin moves to 5 + 2 * (0 - 5) = -5 on both axes, hence (95, 45), while the
  // centre (5, 5) stays at (105, 55). The extra scale of (2, 3) sends (1, 1) to (102, 53).
  const Case cases[] = {
      {"origin at the anchor", 1.0f, 1.0f, {1.0f, 1.0f}, {0.0f, 0.0f}, {100.0f, 50.0f}},
      {"y grows downwards", 1.0f, 1.0f, {1.0f, 1.0f}, {10.0f, 20.0f}, {110.0f, 70.0f}},
      {"density ratio scales the size", 2.0f, 1.0f, {1.0f, 1.0f}, {10.0f, 20.0f}, {120.0f, 90.0f}},
      {"scale about the node centre", 1.0f, 2.0f, {1.0f, 1.0f}, {0.0f, 0.0f}, {95.0f, 45.0f}},
      {"centre stays under its scale", 1.0f, 2.0f, {1.0f, 1.0f}, {5.0f, 5.0f}, {105.0f, 55.0f}},
      {"extra scale about the position", 1.0f, 1.0f, {2.0f, 3.0f}, {1.0f, 1.0f}, {102.0f, 53.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapCardControl control = ScreenControl(100.0f, 50.0f);
    control.extraScale[0] = c.extra[0];
    control.extraScale[1] = c.extra[1];
    CardNodeDrawRecord record = Node();
    record.densityRatio = c.densityRatio;
    record.scaleFactor = c.scaleFactor;
    vitrel::Matrix4x4f m;
    ASSERT_TRUE(BuildCardNodeMatrix(control, {800.0f, 600.0f, nullptr}, record, m));
    float px[2];
    ToPixels(m, 800.0f, 600.0f, c.point[0], c.point[1], px);
    EXPECT_NEAR(c.expected[0], px[0], 1e-3f);
    EXPECT_NEAR(c.expected[1], px[1], 1e-3f);
  }
}

TEST(CardNodeMatrixTest, RotationsTurnAboutTheNodeCentreAndTheRotationPoint) {
  MapCardControl control = ScreenControl(100.0f, 50.0f);
  CardNodeDrawRecord record = Node();
  const float quarter[3] = {0.0f, 0.0f, kPiF / 2.0f};
  // The record holds a pointer to the three angles, in radians, so the array must outlive the
  // builds that use it.
  record.rotation = quarter;
  vitrel::Matrix4x4f m;
  ASSERT_TRUE(BuildCardNodeMatrix(control, {800.0f, 600.0f, nullptr}, record, m));
  float px[2];
  // The centre is the pivot, so a quarter turn must leave it at 100 + 5 and 50 + 5.
  ToPixels(m, 800.0f, 600.0f, 5.0f, 5.0f, px);
  EXPECT_NEAR(105.0f, px[0], 1e-3f);
  EXPECT_NEAR(55.0f, px[1], 1e-3f);
  // A corner moves to another corner of the same square.
  ToPixels(m, 800.0f, 600.0f, 0.0f, 0.0f, px);
  // Absolute distances accept a turn in either direction. They would also accept no turn at all,
  // which the check after them rules out.
  EXPECT_NEAR(5.0f, fabsf(px[0] - 105.0f), 1e-3f);
  EXPECT_NEAR(5.0f, fabsf(px[1] - 55.0f), 1e-3f);
  EXPECT_FALSE(fabsf(px[0] - 100.0f) < 1e-3f && fabsf(px[1] - 50.0f) < 1e-3f);

  // The node's own rotation is cleared first, so that the next result comes from the rotation
  // point alone.
  record.rotation = nullptr;
  control.rotationPointFlag = true;
  control.rotationPointAngle = kPiF;
  control.rotationPoint[0] = 5;
  control.rotationPoint[1] = 5;
  ASSERT_TRUE(BuildCardNodeMatrix(control, {800.0f, 600.0f, nullptr}, record, m));
  // Half a turn about the point: a node point lands mirrored through it.
  ToPixels(m, 800.0f, 600.0f, 0.0f, 0.0f, px);
  // The rotation point (5, 5) lies at pixel (105, 55). The origin at (100, 50) mirrors through it
  // to 2 * 105 - 100 = 110 and 2 * 55 - 50 = 60.
  EXPECT_NEAR(110.0f, px[0], 1e-3f);
  EXPECT_NEAR(60.0f, px[1], 1e-3f);
}

TEST(CardNodeMatrixTest, FrameBufferTargetsStartAtTheirOwnOrigin) {
  MapCardControl control = ScreenControl(100.0f, 50.0f);
  control.cardMode = kCardPlaceFbo;
  // The target's 200 x 100 differs from the viewport's 800 x 600, so the anchor (100, 50) drops
  // out and node points count from the target's own corner.
  control.fboSize[0] = 200;
  control.fboSize[1] = 100;
  CardNodeDrawRecord record = Node();
  vitrel::Matrix4x4f m;
  ASSERT_TRUE(BuildCardNodeMatrix(control, {800.0f, 600.0f, nullptr}, record, m));
  float px[2];
  ToPixels(m, 200.0f, 100.0f, 10.0f, 20.0f, px);
  EXPECT_NEAR(10.0f, px[0], 1e-3f);
  EXPECT_NEAR(20.0f, px[1], 1e-3f);
  // A frame buffer of the viewport's size keeps the screen origin.
  ASSERT_TRUE(BuildCardNodeMatrix(control, {200.0f, 100.0f, nullptr}, record, m));
  ToPixels(m, 200.0f, 100.0f, 10.0f, 20.0f, px);
  EXPECT_NEAR(110.0f, px[0], 1e-3f);
  EXPECT_NEAR(70.0f, px[1], 1e-3f);
  // Flipped into a y-up frame: rows counted from the other edge.
  control.fboSize[0] = 200;
  control.flipFlag = true;
  ASSERT_TRUE(BuildCardNodeMatrix(control, {800.0f, 600.0f, nullptr}, record, m));
  ToPixels(m, 200.0f, 100.0f, 10.0f, 20.0f, px);
  EXPECT_NEAR(10.0f, px[0], 1e-3f);
  // The flip changes rows and leaves columns alone: 100 - 20 = 80.
  EXPECT_NEAR(80.0f, px[1], 1e-3f);
}

TEST(CardNodeMatrixTest, UndividableScalesAndMissingTargetsGiveNoMatrix) {
  const MapCardControl control = ScreenControl(100.0f, 50.0f);
  // Starts from zeros so that the loop at the end can show that no refused build wrote into the
  // matrix.
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Zero();
  CardNodeDrawRecord record = Node();
  // Negative zero equals zero but its reciprocal is negative infinity, and NaN fails every ordered
  // comparison, so a plain check for a positive or nonzero scale would not treat these four alike.
  for (float nodeScale : {0.0f, -0.0f, NAN, INFINITY}) {
    record.nodeScale = nodeScale;
    EXPECT_FALSE(BuildCardNodeMatrix(control, {800.0f, 600.0f, nullptr}, record, m)) << nodeScale;
  }
  // A valid scale is put back, or the zero width and the placed node below would be refused for
  // the wrong reason.
  record.nodeScale = 1.0f;
  EXPECT_FALSE(BuildCardNodeMatrix(control, {0.0f, 600.0f, nullptr}, record, m));
  const CardNode3d placed;
  record.placed3d = &placed;
  EXPECT_FALSE(BuildCardNodeMatrix(control, {800.0f, 600.0f, nullptr}, record, m));
  for (float v : m.m) EXPECT_EQ(0.0f, v);
}

TEST(CardNodeMatrixTest, ElementRectanglesPlaceReferencedNodesAndMoveTheirMirror) {
  MapCardControl control;
  // The four numbers are left, top, right and bottom, not a size: the width is 40 - 10 = 30 and
  // the height 60 - 20 = 40.
  control.rects["JQ0001"] = {10.0f, 20.0f, 40.0f, 60.0f};
  struct Case {
    int32_t placement;
    const char* name;
    int32_t flipIn;
    bool found;
    int32_t flipOut;
  };
  // A successful lookup turns a vertical or horizontal flip into its referenced form and leaves no
  // flip as it is. An unknown name, or a placement of another kind, returns false and must keep
  // the flip it was given.
  const Case cases[] = {
      {kCardPlacementElementRect, "JQ0001", kCardFlipVertical, true, kCardFlipVerticalReferenced},
      {kCardPlacementElementRect, "JQ0001", kCardFlipHorizontal, true, kCardFlipHorizontalReferenced},
      {kCardPlacementElementRect, "JQ0001", kCardFlipNone, true, kCardFlipNone},
      {kCardPlacementElementRect, "JQ0002", kCardFlipVertical, false, kCardFlipVertical},
      {2, "JQ0001", kCardFlipVertical, false, kCardFlipVertical},
  };
  for (const Case& c : cases) {
    CardNodeDrawRecord record;
    record.flipMode = c.flipIn;
    EXPECT_EQ(c.found, LookupCardElementRect(control, c.placement, c.name, record)) << c.name << c.placement;
    EXPECT_EQ(c.flipOut, record.flipMode);
    if (!c.found) continue;
    EXPECT_EQ(10.0f, record.position[0]);
    EXPECT_EQ(20.0f, record.position[1]);
    EXPECT_EQ(30.0f, record.size[0]);
    EXPECT_EQ(40.0f, record.size[1]);
  }
}

TEST(CardNodeMatrixTest, RotationsBelowTheThresholdAreIdentityAndQuarterTurnsSwapAxes) {
  vitrel::Matrix4x4f m;
  // The comparison below is exact, so an angle this small has to give the identity itself and not
  // a matrix that is merely close to it.
  CardRotationY(1e-9f, m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vitrel::Matrix4x4f::Identity().m[i], m.m[i]);
  // Pins the direction of rotation: a quarter turn about y takes +x to -z, and further down one
  // about x takes +y to +z.
  CardRotationY(kPiF / 2.0f, m);
  const float x[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  vitrel::Vector4f v = vitrel::Matrix4x4f::TransformVector4(x, m);
  EXPECT_NEAR(0.0f, v.x, 1e-6f);
  EXPECT_NEAR(-1.0f, v.z, 1e-6f);
  CardRotationXDouble(3.14159265358979323846 / 2.0, m);
  const float y[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  v = vitrel::Matrix4x4f::TransformVector4(y, m);
  EXPECT_NEAR(0.0f, v.y, 1e-6f);
  EXPECT_NEAR(1.0f, v.z, 1e-6f);
  MapCardControl control;
  // The difference is taken against a double position and returned as floats: 1000002.0 -
  // 1000000.5 = 1.5. The other axes are measured from a default of 0.
  control.worldPosition[0] = 1000000.5;
  const double point[3] = {1000002.0, 3.0, -1.0};
  const vitrel::Vector3f r = CardRelativePosition(control, point);
  EXPECT_FLOAT_EQ(1.5f, r.x);
  EXPECT_FLOAT_EQ(3.0f, r.y);
  EXPECT_FLOAT_EQ(-1.0f, r.z);
}

TEST(CardNodeMatrixTest, GlobeCardsSitOnTheSphereOfTheGlobeRadius) {
  MapCardControl control;
  double x = 0.0;
  double y = 0.0;
  LonLatToPixel20(0.0, 0.0, x, y);
  control.worldPosition[0] = x - kPixelRoundingHalf;
  control.worldPosition[1] = y - kPixelRoundingHalf;
  vitrel::Matrix4x4f m;
  // Without a camera there is no globe matrix, and the call reports it instead of building one.
  EXPECT_FALSE(BuildCardGlobeMatrix(control, nullptr, nullptr, m));
  vitrel::Camera camera;
  camera.SetViewport({0, 0, 800, 600, 0.0f, 1.0f});
  camera.SetPerspective(0.8f, 800.0f / 600.0f, 1.0f, 4.0e7f);
  // The eye sits on the +y axis, above the point of longitude and latitude 0. The view direction
  // runs along y, so the up vector must be another axis; z serves. The far plane at 4.0e7 lies
  // beyond the centre, 3.0e7 away.
  camera.LookAt(vitrel::Vector3f(0.0f, 3.0e7f, 0.0f), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                vitrel::Vector3f(0.0f, 0.0f, 1.0f));
  ASSERT_TRUE(BuildCardGlobeMatrix(control, &camera, nullptr, m));
  // The card's origin is the sphere point (0, R, 0) of longitude and
  // latitude 0, through the camera.
  const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const vitrel::Vector4f got = vitrel::Matrix4x4f::TransformVector4(origin, m);
  const float sphere[4] = {0.0f, kCardGlobeRadius, 0.0f, 1.0f};
  const vitrel::Vector4f want = vitrel::Matrix4x4f::TransformVector4(sphere, camera.GetViewProjMatrix());
  // Both sides are divided by w first, since clip vectors that differ by a common factor stand for
  // the same point.
  EXPECT_NEAR(want.x / want.w, got.x / got.w, 1e-4f);
  EXPECT_NEAR(want.y / want.w, got.y / got.w, 1e-4f);
  EXPECT_NEAR(want.z / want.w, got.z / got.w, 1e-4f);
}

}  // namespace
}  // namespace veld
