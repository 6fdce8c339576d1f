// The ground overlay drawn on OpenGL ES 3 and read back: the image in its
// rectangle the right way up, turned clockwise by its bearing about its
// anchor, faded by its transparency; and the split of level-20 coordinates
// into the two floats the program adds up again.
#include "OrvoCommon/gl_ground_overlay.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "platform/log.h"

namespace {

using orvo_render_test::PixelAt;
using orvo_render_test::Rgba;

// World units straight onto the 8 x 8 surface: offsets -4..4 from the map
// centre across, y southwards (down the screen).
constexpr float kView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kProjection[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A centre whose parts need both floats: 123456789 = 12345 x 10000 + 6789.
constexpr double kCentre[2] = {123456789.0, 98765432.0};

constexpr uint32_t kRed = 0xff0000ffu;  // bytes r, g, b, a in memory
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kBlue = 0xffff0000u;
constexpr uint32_t kWhite = 0xffffffffu;

// A 2 x 2 image: red north-west, green north-east, blue south-west, white
// south-east (rows top first).
orvo_common::ImageRef Quadrants() {
  static uint64_t nextId = 50000;
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = nextId++;
  image->width = 2;
  image->height = 2;
  image->length = 16;
  image->pixels = std::make_unique<uint8_t[]>(16);
  const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
  memcpy(image->pixels.get(), texels, sizeof(texels));
  return image;
}

class GLGroundOverlayDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    context_ = std::make_unique<GLRenderContext>();
    ground_.SetOptions(&options_);
    ground_.SetImage(Quadrants());
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    ground_.ReleaseTexture();
    context_.reset();
  }

  // The rectangle of offsets (west, north) to (east, south) from the centre.
  void Place(double west, double north, double east, double south) {
    options_.SetBounds(kCentre[0] + west, kCentre[1] + south, kCentre[0] + east, kCentre[1] + north);
  }
  void Draw() {
    GLGroundView view;
    view.renderContext = context_.get();
    view.mapCenter = kCentre;
    view.viewMatrix = kView;
    view.projectionMatrix = kProjection;
    ground_.DrawWith(view);
  }

  std::unique_ptr<GLRenderContext> context_;
  GLGroundOverlayOptions options_;
  GLGroundOverlay ground_;
};

void ExpectColour(const Rgba& p, uint32_t rgba, const char* where) {
  Rgba e;
  memcpy(&e, &rgba, 4);
  EXPECT_NEAR(p.r, e.r, 2) << where;
  EXPECT_NEAR(p.g, e.g, 2) << where;
  EXPECT_NEAR(p.b, e.b, 2) << where;
}

// GL rows are bottom first: row 0 is the southern edge of the surface.
TEST_F(GLGroundOverlayDrawTest, TheImageFillsItsRectangleWithItsTopRowNorth) {
  Place(-2, -2, 2, 2);  // columns 2..5, rows 2..5
  Draw();
  ExpectColour(PixelAt(2, 5), kRed, "north-west");
  ExpectColour(PixelAt(5, 5), kGreen, "north-east");
  ExpectColour(PixelAt(2, 2), kBlue, "south-west");
  ExpectColour(PixelAt(5, 2), kWhite, "south-east");
  for (int i = 0; i < 8; ++i) {
    ExpectColour(PixelAt(i, 0), 0xff000000u, "outside, south");
    ExpectColour(PixelAt(1, i), 0xff000000u, "outside, west");
    ExpectColour(PixelAt(6, i), 0xff000000u, "outside, east");
    ExpectColour(PixelAt(i, 7), 0xff000000u, "outside, north");
  }
  EXPECT_EQ(ground_.Changes(), 0u);
  EXPECT_FALSE(options_.BoundsChanged());
}

TEST_F(GLGroundOverlayDrawTest, ABearingTurnsTheImageClockwiseAboutItsAnchor) {
  // A 4 x 2 rectangle turned a quarter about its centre stands 2 x 4.
  Place(-2, -1, 2, 1);
  ground_.SetBearing(-270);  // 90
  EXPECT_EQ(ground_.Bearing(), 90.0);
  Draw();
  // Columns 3..4 and rows 2..5 now; the north-west corner went north-east.
  ExpectColour(PixelAt(4, 5), kRed, "turned north-west");
  ExpectColour(PixelAt(3, 2), kWhite, "turned south-east");
  ExpectColour(PixelAt(2, 3), 0xff000000u, "west of the turned image");
  ExpectColour(PixelAt(5, 4), 0xff000000u, "east of the turned image");

  // About the north-west corner (anchor 0, 0) the corner stays in place.
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  Place(-2, -2, 0, 0);
  ground_.SetAnchor(0.0, 0.0);
  Draw();
  // Turned clockwise about (-2, -2) its east edge points south: the image
  // covers x -4..-2, y -2..0, its red corner still at the pivot.
  ExpectColour(PixelAt(1, 5), kRed, "north-west corner kept");
  ExpectColour(PixelAt(3, 5), 0xff000000u, "where it was before the turn");
}

TEST_F(GLGroundOverlayDrawTest, TransparencyFadesAndFullTransparencyOrHidingDrawsNothing) {
  Place(-2, -2, 2, 2);
  ground_.SetAlpha(0.5f);  // transparency 0.5
  Draw();
  const Rgba p = PixelAt(2, 5);
  EXPECT_NEAR(p.r, 128, 2);  // half the red over black
  EXPECT_NEAR(p.g, 0, 2);
  EXPECT_NEAR(p.a, 255, 2);  // premultiplied over an opaque surface

  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  ground_.SetAlpha(0.0f);
  Draw();
  ExpectColour(PixelAt(2, 5), 0xff000000u, "alpha 0");
  ground_.SetAlpha(1.0f);
  ground_.SetHidden(true);
  Place(-3, -3, 3, 3);
  Draw();
  ExpectColour(PixelAt(2, 5), 0xff000000u, "hidden");
  EXPECT_TRUE(options_.BoundsChanged());  // no geometry built while hidden
}

TEST_F(GLGroundOverlayDrawTest, WithoutATextureItSaysSoAndDrawsNothing) {
  Place(-2, -2, 2, 2);
  ground_.SetImage(nullptr);
  platform::LogCapture log;
  Draw();
  EXPECT_TRUE(log.Contains(kGLStdoutLogTag, "failed to load GroundOverlay texture"));
  ExpectColour(PixelAt(3, 3), 0xff000000u, "no texture");
}

// An owner whose camera is the fixed view above: the container copies its
// centre and matrices for the pass, and its visible quad is the surface.
orvo_owner_test::FlatView FixedView() {
  orvo_owner_test::FlatView view(kCentre[0], kCentre[1], orvo_render_test::kSurfaceSize);
  view.zoom = 18.0f;
  view.fieldOfView = 0.5f;
  view.view = kView;
  view.projection = view.viewProjection = kProjection;
  return view;
}

// Through a container's pass the overlay draws with the container's render
// context and the camera state copied from the owner, and its removal hands
// the texture back.
TEST_F(GLGroundOverlayDrawTest, AContainersPassDrawsItWithTheOwnersCamera) {
  orvo_owner_test::FlatViewOwner owner(FixedView());
  GLOverlayContainer container(&owner, nullptr);
  orvo_owner_test::NoOverlaysListener listener;
  container.SetListener(&listener);
  Place(-2, -2, 2, 2);
  ASSERT_TRUE(container.Add(&options_, &ground_));
  EXPECT_EQ(container.Draw(options_.GetLevel()), 1);
  ExpectColour(PixelAt(2, 5), kRed, "north-west");
  ExpectColour(PixelAt(5, 2), kWhite, "south-east");
  ExpectColour(PixelAt(0, 0), 0xff000000u, "outside");
  EXPECT_TRUE(container.Remove(&options_));
}

TEST(GLGroundOverlayTest, CoordinatesSplitIntoExactHighAndLowParts) {
  struct Case {
    double c;
    float hi, lo;
  };
  const Case cases[] = {
      {123456789, 12345, 6789}, {-123456789, -12345, -6789}, {9999, 0, 9999}, {268435455.7, 26843, 5455}};
  for (const Case& c : cases) {
    float hi = 0, lo = 0;
    SplitGroundCoordinate(c.c, &hi, &lo);
    EXPECT_EQ(hi, c.hi) << c.c;
    EXPECT_EQ(lo, c.lo) << c.c;
  }
}

TEST(GLGroundOverlayTest, AnchorAndBearingChangesAreMarkedOnlyWhenTheyChange) {
  GLGroundOverlay ground;
  EXPECT_EQ(ground.AnchorU(), 0.5);
  EXPECT_EQ(ground.AnchorV(), 0.5);
  ground.SetAnchor(0.5, 0.5);
  EXPECT_EQ(ground.Changes(), 0u);
  ground.SetAnchor(0.5, 0.25);  // v alone
  EXPECT_EQ(ground.Changes(), kGroundAnchorChanged);
  EXPECT_EQ(ground.AnchorV(), 0.25);
  ground.SetBearing(-90);
  EXPECT_EQ(ground.Bearing(), 270.0);
  EXPECT_EQ(ground.Changes(), kGroundAnchorChanged | kGroundBearingChanged);
  const int64_t redraws = ground.RedrawRequests();
  ground.SetBearing(270);
  EXPECT_EQ(ground.RedrawRequests(), redraws);
}

}  // namespace
