// Markers drawn on OpenGL ES 3 and read back over a flat map of one world
// unit per pixel: the icon around its anchor, the frame animation of an icon
// cycle, the tap test of a turned marker against what is drawn, the
// collision footprint reported to the engine only when it moved, and the GL
// calls a pass of several markers makes.
#include "OrvoCommon/gl_marker_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/tests/gl_call_counter.h"
#include "OrvoCommon/tests/gl_point_test_support.h"

namespace {

using orvo_point_test::kCentreX;
using orvo_point_test::kCentreY;
using orvo_point_test::PointFrame;
using orvo_point_test::SolidImage;

constexpr int kAnchorPx = orvo_point_test::kFramePx / 2;  // the marker's point on the screen

bool IsRed(const orvo_render_test::Rgba& p) { return p.r == 255 && p.g == 0 && p.a == 255; }
bool IsClear(const orvo_render_test::Rgba& p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0; }

// A marker at the map centre in its own container over the flat map.
class MarkerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    ASSERT_TRUE(scene_.Open()) << "the frame is incomplete";
    options_.SetPosition(kCentreX, kCentreY);
    options_.SetIcons({SolidImage(nextImageId_++, 40, 60, 255, 0, 0)});
    marker_.ApplyOptions(&options_);
    ASSERT_TRUE(scene_.container->Add(&options_, &marker_));
  }
  void TearDown() override {
    if (scene_.container != nullptr) scene_.container->Remove(&options_);
  }
  void DrawFrame() { scene_.DrawFrame(options_.GetLevel()); }

  static uint64_t nextImageId_;
  orvo_point_test::FlatMapScene scene_;
  GLMarkerOptions options_;
  GLMarkerOverlay marker_;
};
uint64_t MarkerFixture::nextImageId_ = 120100;

TEST_F(MarkerFixture, AnIconStandsOnItsAnchorAtItsPixelSize) {
  DrawFrame();
  // Anchor (0.5, 1): 20 px either side of the point and 60 px above it.
  struct Probe {
    int x, y;
    bool covered;
  };
  const Probe probes[] = {{kAnchorPx - 20, kAnchorPx - 60, true},
                          {kAnchorPx + 19, kAnchorPx - 1, true},
                          {kAnchorPx, kAnchorPx - 30, true},
                          {kAnchorPx - 21, kAnchorPx - 30, false},
                          {kAnchorPx + 20, kAnchorPx - 30, false},
                          {kAnchorPx, kAnchorPx - 61, false},
                          {kAnchorPx, kAnchorPx, false}};
  for (const Probe& p : probes) {
    const orvo_render_test::Rgba px = PointFrame::At(p.x, p.y);
    EXPECT_EQ(p.covered, IsRed(px)) << p.x << "," << p.y;
    if (!p.covered) EXPECT_TRUE(IsClear(px)) << p.x << "," << p.y;
  }
  const GLScreenBounds b = marker_.GetScreenBounds();
  EXPECT_EQ((std::vector<double>{kAnchorPx - 20.0, kAnchorPx - 60.0, 40, 60}),
            (std::vector<double>{b.x, b.y, b.width, b.height}));
  EXPECT_TRUE(marker_.HitTest(kAnchorPx - 20.0f, kAnchorPx - 60.0f));
  EXPECT_FALSE(marker_.HitTest(kAnchorPx - 21.0f, kAnchorPx - 30.0f));
  marker_.SetClickable(false);
  EXPECT_FALSE(marker_.HitTest(kAnchorPx, kAnchorPx - 30.0f));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MarkerFixture, IconsWithAPeriodCycleOnceEveryPeriodTimesIconsFrames) {
  const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<orvo_common::ImageRef> icons;
  for (const auto& c : colours) icons.push_back(SolidImage(nextImageId_++, 8, 8, c[0], c[1], c[2]));
  options_.SetIcons(icons);
  options_.SetPeriod(20);
  marker_.ApplyOptions(nullptr);
  for (int frame = 1; frame <= 61; ++frame) {  // one cycle and the start of the next
    DrawFrame();
    const int expected = (frame % 60) / 20;
    ASSERT_EQ(expected, marker_.CurrentIconIndex()) << "frame " << frame;
    if (frame % 20 > 1 && frame % 20 < 19) continue;  // read back around each change only
    const orvo_render_test::Rgba px = PointFrame::At(kAnchorPx, kAnchorPx - 4);
    ASSERT_EQ(colours[expected][0], px.r) << "frame " << frame;
    ASSERT_EQ(colours[expected][1], px.g) << "frame " << frame;
    ASSERT_EQ(colours[expected][2], px.b) << "frame " << frame;
  }
  // A period of 0 becomes 1: every frame the next icon.
  options_.SetPeriod(0);
  DrawFrame();
  EXPECT_EQ(1, options_.Period());
}

TEST_F(MarkerFixture, ATurnedMarkerIsHitWhereItIsDrawnAndNotAtItsUnturnedCorners) {
  marker_.SetRotation(90.0f);
  EXPECT_FLOAT_EQ(270.0f, options_.Rotate());
  DrawFrame();
  // The 40 x 60 icon turned a quarter about its anchor: 60 px wide beside
  // the point, 40 px high around it.
  struct Probe {
    int x, y;
    bool hit;
  };
  const Probe probes[] = {
      {kAnchorPx - 30, kAnchorPx, true},       {kAnchorPx - 58, kAnchorPx - 18, true},
      {kAnchorPx - 2, kAnchorPx + 18, true},   {kAnchorPx - 20, kAnchorPx - 59, false},  // unturned corners
      {kAnchorPx + 19, kAnchorPx - 59, false}, {kAnchorPx + 10, kAnchorPx - 30, false},
      {kAnchorPx - 30, kAnchorPx + 22, false}, {kAnchorPx - 62, kAnchorPx, false}};
  for (const Probe& p : probes) {
    EXPECT_EQ(p.hit, marker_.HitTest(p.x + 0.5f, p.y + 0.5f)) << p.x << "," << p.y;
    EXPECT_EQ(p.hit, IsRed(PointFrame::At(p.x, p.y))) << "drawn " << p.x << "," << p.y;
  }
  for (const auto& [given, stored] : std::vector<std::pair<float, float>>{{-30.0f, 30.0f}, {390.0f, 330.0f}}) {
    marker_.SetRotation(given);
    EXPECT_FLOAT_EQ(stored, options_.Rotate()) << given;
    EXPECT_FLOAT_EQ(given, marker_.GetRotation());
  }
}

TEST_F(MarkerFixture, TheFootprintIsSentOnceWhileTheMarkerStaysAndRemovedOnRelease) {
  options_.SetCollisionDetection(true);
  DrawFrame();
  EXPECT_EQ(0, scene_.owner.added) << "an engine without map view gets no footprint";
  scene_.owner.facet = true;
  for (int i = 0; i < 3; ++i) DrawFrame();
  EXPECT_EQ(1, scene_.owner.added);
  EXPECT_EQ(0u, scene_.owner.lastKey.rfind(kMarkerFootprintKeyPrefix, 0)) << scene_.owner.lastKey;
  // The icon's corners, y up from the anchor, as world points.
  EXPECT_DOUBLE_EQ(kCentreX - 20, scene_.owner.lastCorners[0]);
  EXPECT_DOUBLE_EQ(kCentreY - 60, scene_.owner.lastCorners[1]);
  EXPECT_DOUBLE_EQ(kCentreX + 20, scene_.owner.lastCorners[4]);
  EXPECT_DOUBLE_EQ(kCentreY, scene_.owner.lastCorners[5]);
  marker_.SetWorldPosition(kCentreX + 5, kCentreY);
  DrawFrame();
  DrawFrame();
  EXPECT_EQ(2, scene_.owner.added);
  const std::string key = scene_.owner.lastKey;
  scene_.container->Remove(&options_);
  EXPECT_EQ(1, scene_.owner.removed);
  EXPECT_EQ(key, scene_.owner.removedKey);
  DrawFrame();
  EXPECT_TRUE(IsClear(PointFrame::At(kAnchorPx, kAnchorPx - 30))) << "a released marker draws no more";
  scene_.container.reset();
}

// The matrix, bearing, screen scale and texture unit are the same for every
// marker of a pass: they go to GL with the pass's first draw, not with every
// marker, and not at all while they stay; each marker is still one draw at
// its own point.
TEST_F(MarkerFixture, MarkersOfOnePassSendTheirSharedUniformsOnceAndDrawOnceEach) {
  constexpr int kMore = 2;
  const int offsets[kMore] = {-44, 44};  // clear of the fixture's 40 px wide icon
  GLMarkerOptions more[kMore];
  GLMarkerOverlay moreMarkers[kMore];
  for (int i = 0; i < kMore; ++i) {
    more[i].SetPosition(kCentreX + offsets[i], kCentreY);
    more[i].SetIcons({SolidImage(nextImageId_++, 8, 8, 0, 255, 0)});
    moreMarkers[i].ApplyOptions(&more[i]);
    ASSERT_TRUE(scene_.container->Add(&more[i], &moreMarkers[i]));
  }
  using gl_call_counter::Tally;
  const auto uniformCalls = [](const Tally& t) {
    return t.of(gl_call_counter::k_glUniformMatrix4fv) + t.of(gl_call_counter::k_glUniform1f) +
           t.of(gl_call_counter::k_glUniform2f) + t.of(gl_call_counter::k_glUniform1i);
  };
  const int64_t kSharedUniforms = 4;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "the first pass" : "a pass with the camera unchanged");
    const Tally before = gl_call_counter::Now();
    DrawFrame();
    const Tally calls = gl_call_counter::Now().since(before);
    ASSERT_EQ(1 + kMore, calls.of(gl_call_counter::k_glDrawElements)) << "one draw a marker";
    if (pass == 0) {
      EXPECT_GT(uniformCalls(calls), 0);
      EXPECT_LE(uniformCalls(calls), kSharedUniforms);
    } else {
      EXPECT_EQ(0, uniformCalls(calls));
    }
    EXPECT_TRUE(IsRed(PointFrame::At(kAnchorPx, kAnchorPx - 30)));
    for (int offset : offsets) {
      const orvo_render_test::Rgba px = PointFrame::At(kAnchorPx + offset, kAnchorPx - 4);
      EXPECT_TRUE(px.r == 0 && px.g == 255 && px.a == 255) << offset;
    }
  }
  for (GLMarkerOptions& o : more) scene_.container->Remove(&o);
}

TEST(GLMarkerOverlayTest, AlphaIsClampedAndHidingTwiceAsksForOneRedraw) {
  GLMarkerOverlay marker;
  const std::pair<float, float> alphas[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
  for (const auto& [given, stored] : alphas) {
    marker.SetAlpha(given);
    EXPECT_FLOAT_EQ(stored, marker.GetAlpha()) << given;
  }
  const int64_t before = marker.RedrawRequests();
  marker.SetHidden(true);
  marker.SetHidden(true);
  EXPECT_EQ(before + 1, marker.RedrawRequests());
}

TEST(GLMarkerOverlayTest, TheHostViewFollowsEveryChangeBeforeAnyDraw) {
  GLMarkerOptions options;
  GLMarkerOverlay marker;
  EXPECT_FALSE(marker.HostView().hasOptions);
  options.SetPosition(1000.0, 2000.0);
  options.SetAlpha(0.5f);
  marker.ApplyOptions(&options);
  GLMarkerHostView view = marker.HostView();
  EXPECT_TRUE(view.hasOptions);
  EXPECT_EQ(1000.0, view.x);
  EXPECT_EQ(2000.0, view.y);
  EXPECT_FLOAT_EQ(0.5f, view.alpha);

  marker.SetWorldPosition(3000.0, 4000.0);
  EXPECT_EQ(3000.0, marker.HostView().x);
  EXPECT_EQ(4000.0, marker.HostView().y);
  marker.SetRotation(90.0f);
  EXPECT_FLOAT_EQ(270.0f, marker.HostView().rotateAngle) << "the stored form";
  marker.SetAlpha(1.5f);
  EXPECT_FLOAT_EQ(1.0f, marker.HostView().alpha) << "clamped as stored";
  marker.SetInfoWindowShown(true);
  EXPECT_TRUE(marker.HostView().infoWindowShown);
  marker.SetInfoWindowShown(false);
  EXPECT_FALSE(marker.HostView().infoWindowShown);
  marker.SetClickable(false);
  EXPECT_FALSE(marker.IsClickable());
}

TEST_F(MarkerFixture, TheHostViewShowsWhatTheDrawLaidOutAndMoved) {
  options_.SetAnchorU(0.25f);
  options_.SetOffsetX(10);
  options_.SetAltitude(5.0f);
  options_.SetViewMode(true);
  options_.SetScreenX(30);
  options_.SetScreenY(40);
  DrawFrame();
  const GLMarkerHostView view = marker_.HostView();
  EXPECT_EQ(marker_.GetInfoWindowOffsetX(), view.infoWindowOffsetX);
  EXPECT_EQ(marker_.GetInfoWindowOffsetY(), view.infoWindowOffsetY);
  EXPECT_NE(0, view.infoWindowOffsetY) << "the icon's height is in the offset";
  EXPECT_FLOAT_EQ(5.0f, view.height);
  EXPECT_TRUE(view.viewMode);
  EXPECT_EQ(30, view.screenX);
  EXPECT_EQ(40, view.screenY);
  // The draw placed the marker under its screen point.
  EXPECT_EQ(options_.PositionX(), view.x);
  EXPECT_EQ(options_.PositionY(), view.y);
  EXPECT_NE(kCentreX, view.x);
}

// A marker more than half a world (2^27 units) east or west of the map
// centre is drawn, and tapped, on the copy of the world nearest the centre:
// 2^27 + 1 east is 2^28 - (2^27 + 1) west. Over a map of 2^22 units a pixel
// (2^27 units are 32 pixels) the icon's anchor falls 32 pixels west or east
// of the middle of the frame.
TEST(GLMarkerOverlayTest, AMarkerIsDrawnOnTheCopyOfTheWorldNearestTheCentre) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  constexpr double kHalfWorld = 134217728.0;    // 2^27
  constexpr double kUnitsPerPixel = 4194304.0;  // 2^22
  const float clip = static_cast<float>(2.0 / (orvo_point_test::kFramePx * kUnitsPerPixel));
  const float matrix[orvo_owner_test::kMatrixFloats] = {clip, 0, 0, 0, 0, -clip, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const struct {
    const char* what;
    double centre;
    double east;  // of the marker from the centre
    int anchorPx;
  } cases[] = {
      {"2^27 + 1 east: on the western copy", kHalfWorld / 2, kHalfWorld + 1, kAnchorPx - 32},
      {"2^27 - 1 east: where it is", kHalfWorld / 2, kHalfWorld - 1, kAnchorPx + 32},
      {"2^27 + 1 west: on the eastern copy", 3 * kHalfWorld / 2, -(kHalfWorld + 1), kAnchorPx + 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orvo_owner_test::FlatView view(c.centre, kCentreY, orvo_point_test::kFramePx, kUnitsPerPixel);
    view.AllMatrices(matrix);
    orvo_owner_test::FlatViewOwner owner(view);
    orvo_point_test::GivenOverlays listener;
    PointFrame frame;
    ASSERT_TRUE(frame.Complete());
    GLOverlayContainer container(&owner, nullptr);
    container.SetListener(&listener);
    GLMarkerOptions options;
    options.SetPosition(c.centre + c.east, kCentreY);
    options.SetIcons({SolidImage(120900, 40, 60, 255, 0, 0)});
    GLMarkerOverlay marker;
    marker.ApplyOptions(&options);
    ASSERT_TRUE(container.Add(&options, &marker));
    frame.Clear();
    container.Draw(options.GetLevel());
    const int mirror = orvo_point_test::kFramePx - c.anchorPx;
    EXPECT_TRUE(IsRed(PointFrame::At(c.anchorPx, kAnchorPx - 30))) << "drawn at " << c.anchorPx;
    EXPECT_TRUE(IsClear(PointFrame::At(mirror, kAnchorPx - 30))) << "not at " << mirror;
    EXPECT_TRUE(marker.HitTest(static_cast<float>(c.anchorPx), kAnchorPx - 30.0f)) << "tapped where drawn";
    EXPECT_FALSE(marker.HitTest(static_cast<float>(mirror), kAnchorPx - 30.0f)) << "not on the other copy";
    container.Remove(&options);
    marker.Release();
  }
}

TEST(GLMarkerOverlayTest, APointOverlayWithoutOptionsHasNoScreenBoundsAndTheBaseKeepsItsSwitch) {
  GLMarkerOverlay marker;
  const GLScreenBounds none = marker.GLPointOverlay::GetScreenBounds();
  EXPECT_EQ((std::vector<double>{-1, -1, -1, -1}), (std::vector<double>{none.x, none.y, none.width, none.height}));
  marker.SetInfoWindowEnabled(false);
  marker.SetInfoWindowShown(true);
  EXPECT_FALSE(marker.IsInfoWindowShown()) << "the marker obeys the switch";
  marker.GLPointOverlay::SetInfoWindowShown(true);
  EXPECT_TRUE(marker.IsInfoWindowShown()) << "the base stores it anyway";
}

}  // namespace
