/*
 * Checks the geometry behind a map card: its perspective factor, its per-frame update and the
 * matrices that place and flip it. The update is driven with a fake projection callback, so its
 * effect on the control can be read without a camera or renderer. Matrix helpers are checked by
 * pushing single points through the result rather than comparing matrix entries. Each expected
 * value can be worked out by hand from the inputs beside it.
 */
#include "map_modules/components/card_content/map_card_control.h"

#include <gtest/gtest.h>
#include <math.h>

#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "render/math/math.h"

namespace veld {
namespace {

// The point gets w = 1 so that translations count. The result is not divided by w, so callers that
// read x, y and z directly rely on matrices that leave w at 1.
vitrel::Vector4f Apply(const vitrel::Matrix4x4f& m, float x, float y, float z) {
  vitrel::Vector4f out;
  vitrel::Matrix4x4f::MultiplyVector4f(out, m, vitrel::Vector4f{x, y, z, 1.0f});
  return out;
}

TEST(MapCardControlTest, ThePerspectiveFactorIsTheEyeOffsetOverTheCardsDistance) {
  const double world[3] = {10.0, 0.0, 0.0};
  // The eye 2 units from the card, 4 from the camera's origin.
  EXPECT_FLOAT_EQ(2.0f,
                  CardPerspectiveFactor(vitrel::Vector3f{0.0f, 0.0f, 4.0f}, vitrel::Vector3d{10.0, 0.0, 2.0}, world));
  // A card at the eye keeps 1 rather than dividing by 0.
  EXPECT_FLOAT_EQ(1.0f,
                  CardPerspectiveFactor(vitrel::Vector3f{0.0f, 0.0f, 4.0f}, vitrel::Vector3d{10.0, 0.0, 0.0}, world));
}

// The callback is a plain function pointer, so the object travels through the untyped argument and
// is cast back. The defaults matter: modes that must not project are expected to leave calls at 0
// and billboard at false.
struct Projector {
  int calls = 0;
  bool billboard = false;
  static bool Project(void* arg, const double world[3], bool, bool billboard, float out[3]) {
    auto* self = static_cast<Projector*>(arg);
    ++self->calls;
    self->billboard = billboard;
    out[0] = static_cast<float>(world[0]);
    out[1] = static_cast<float>(world[1]);
    out[2] = 0.25f;
    return true;
  }
};

TEST(MapCardControlTest, TheUpdateProjectsWorldCardsOnlyAndAddsThePixelOffset) {
  struct Case {
    int32_t mode;
    bool projected;
    bool billboard;
  };
  const Case cases[] = {
      {kCardPlaceWorld, true, true},
      {kCardPlaceWorldSecond, true, false},
      {kCardPlaceFbo, false, false},
      {kCardPlaceScreen, false, false},
  };
  for (const Case& c : cases) {
    Projector projector;
    MapMarkerRenderCtx ctx;
    ctx.project = &Projector::Project;
    ctx.projectArg = &projector;
    MapCardControl control;
    control.cardMode = c.mode;
    // Projected modes start from this position, since the fake copies x and y: 100 + 3 = 103 and
    // 50 - 2 = 48. The others keep the screen position set below: 7 + 3 = 10 and 8 - 2 = 6.
    control.worldPosition[0] = 100.0;
    control.worldPosition[1] = 50.0;
    control.screenPosition[0] = 7.0f;
    control.screenPosition[1] = 8.0f;
    control.pixelOffset[0] = 3;
    control.pixelOffset[1] = -2;
    // Seeded so that the empty check after the update proves old rectangles are dropped, in every
    // mode.
    control.rects["a"] = {0.0f, 0.0f, 1.0f, 1.0f};
    UpdateCardControl(control, &ctx, vitrel::Vector3f{0.0f, 0.0f, 4.0f}, vitrel::Vector3d{0.0, 0.0, 2.0});
    EXPECT_EQ(c.projected ? 1 : 0, projector.calls) << c.mode;
    EXPECT_EQ(c.billboard, projector.billboard) << c.mode;
    EXPECT_FLOAT_EQ(c.projected ? 103.0f : 10.0f, control.screenPosition[0]) << c.mode;
    EXPECT_FLOAT_EQ(c.projected ? 48.0f : 6.0f, control.screenPosition[1]) << c.mode;
    EXPECT_TRUE(control.rects.empty());
    EXPECT_FLOAT_EQ(1.0f, control.perspectiveFactor);  // perspective scaling is off
  }
  MapCardControl scaled;
  scaled.perspectiveScaling = true;
  scaled.worldPosition[2] = 0.0;
  // A null context is accepted, and the factor is still computed: eye offset 4 over distance 2.
  UpdateCardControl(scaled, nullptr, vitrel::Vector3f{0.0f, 0.0f, 4.0f}, vitrel::Vector3d{0.0, 0.0, 2.0});
  EXPECT_FLOAT_EQ(2.0f, scaled.perspectiveFactor);
}

TEST(MapCardControlTest, PixelsMapToClipSpaceAndBackToTheViewport) {
  vitrel::Matrix4x4f toClip;
  CardPixelToClip(800.0f, 600.0f, toClip);
  const vitrel::Vector4f origin = Apply(toClip, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(-1.0f, origin.x);
  EXPECT_FLOAT_EQ(-1.0f, origin.y);
  EXPECT_FLOAT_EQ(0.5f, origin.z);
  // The far corner reaches +1 on both axes, as 2 × 800 / 800 - 1 = 1. Depth falls from 0.5 as z
  // grows, by 0.1 over 100 units.
  const vitrel::Vector4f corner = Apply(toClip, 800.0f, 600.0f, 100.0f);
  EXPECT_FLOAT_EQ(1.0f, corner.x);
  EXPECT_FLOAT_EQ(1.0f, corner.y);
  EXPECT_FLOAT_EQ(0.4f, corner.z);

  const int32_t viewport[4] = {0, 0, 800, 600};
  const float clipOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float pixel[2];
  ASSERT_TRUE(CardProjectToViewport(viewport, vitrel::Matrix4x4f::Identity(), clipOrigin, pixel));
  EXPECT_FLOAT_EQ(400.0f, pixel[0]);
  EXPECT_FLOAT_EQ(300.0f, pixel[1]);
  const int32_t offset[4] = {10, 20, 800, 600};
  const float topLeft[4] = {-2.0f, 2.0f, 0.0f, 2.0f};  // w = 2
  // Dividing by w gives (-1, 1), the top left in clip space, which lands on the viewport's own
  // origin (10, 20). Pixel y therefore grows downwards here, while CardPixelToClip sends pixel y 0
  // to clip y -1.
  ASSERT_TRUE(CardProjectToViewport(offset, vitrel::Matrix4x4f::Identity(), topLeft, pixel));
  EXPECT_FLOAT_EQ(10.0f, pixel[0]);
  EXPECT_FLOAT_EQ(20.0f, pixel[1]);
  const float atInfinity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  EXPECT_FALSE(CardProjectToViewport(viewport, vitrel::Matrix4x4f::Identity(), atInfinity, pixel));
  // A target without a size keeps the identity instead of dividing by 0.
  CardPixelToClip(0.0f, 600.0f, toClip);
  // The matrix still held the 800 by 600 mapping, which would turn 5 into -0.9875, so reading 5
  // shows it was reset.
  EXPECT_FLOAT_EQ(5.0f, Apply(toClip, 5.0f, 0.0f, 0.0f).x);
}

TEST(MapCardControlTest, FlipsMirrorOrMoveANodeAcrossItsAxis) {
  struct Case {
    int32_t mode;
    float x, y;  // the point
    float wantX, wantY;
  };
  // Axis 10, width 4, height 6, node at x 12, y 14.
  const Case cases[] = {
      {kCardFlipNone, 3.0f, 4.0f, 3.0f, 4.0f},
      {kCardFlipVertical, 3.0f, 4.0f, 3.0f, 16.0f},
      {kCardFlipHorizontal, 3.0f, 4.0f, 17.0f, 4.0f},
      {kCardFlipHorizontalReferenced, 12.0f, 4.0f, 4.0f, 4.0f},  // -2 × (12 - 10) - 4
      {kCardFlipVerticalReferenced, 3.0f, 14.0f, 3.0f, 0.0f},    // -2 × (14 - 10) - 6
      {99, 3.0f, 4.0f, 3.0f, 4.0f},
  };
  for (const Case& c : cases) {
    vitrel::Matrix4x4f m;
    // Plain flips mirror the point: 2 × 10 - 4 = 16. Referenced flips only shift it, so a node
    // spanning x 12 to 16 lands on 4 to 8 with its content unmirrored. An unknown mode such as 99
    // leaves points alone.
    CardFlipMatrix(c.mode, 10.0f, 4.0f, 6.0f, 12.0f, 14.0f, m);
    const vitrel::Vector4f p = Apply(m, c.x, c.y, 0.0f);
    EXPECT_FLOAT_EQ(c.wantX, p.x) << "mode " << c.mode;
    EXPECT_FLOAT_EQ(c.wantY, p.y) << "mode " << c.mode;
  }
}

}  // namespace
}  // namespace veld
