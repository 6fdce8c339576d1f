// A polyline drawn over time by a real pipeline frame on a headless OpenGL
// ES 3 context (Mesa), the animation clock injected: before the first step
// nothing shows; a quarter and three quarters through, the line shows from
// its start to the point it has reached and nothing beyond; at the end it
// shows whole, and so it stays.
#include <gtest/gtest.h>

#include <vector>

#include "overlay/animation/overlay_line_draw_animation.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace veld {
namespace line_draw_gl_test {
namespace {

constexpr int32_t kSize = 96;
constexpr int32_t kTextureId = 7;
constexpr int64_t kStart = 10000;
constexpr int32_t kDrawMs = 1000;
// The line runs along row 48 from x 8 to x 88 (80 pixels, one world unit
// each); half its width is 5 pixels.
constexpr int32_t kRow = 48;
constexpr int32_t kFromX = 8;
constexpr int32_t kToX = 88;

int64_t g_now = kStart;
int64_t Now() { return g_now; }

class LineDrawGlTest : public frame_test::OverlayFrameTest {
 protected:
  void SetUp() override {
    g_now = kStart;
    SetAnimationClock(&Now);
    ASSERT_NO_FATAL_FAILURE(Open(kSize));
    view_.frame.zoom = 16.0f;
    view_.createFacets();
    const uint8_t white[4] = {255, 255, 255, 255};
    AddTexture(kTextureId, std::vector<uint8_t>(white, white + 4), 1, 1);
    overlay_ = CreateOverlayByType(kMapOverlayTypePolyline, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    line_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolylineOverlayItem>>(0, false);
    ASSERT_TRUE(overlay_->addItemInner(line_));
    MapPolylineOverlayItem* item = line_->impl();
    item->setWidths(10, 0);
    item->setColors(static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFFFF0000u));
    PolylineTexturePair textures;
    textures.lineTextureId = kTextureId;
    textures.borderTextureId = kTextureId;
    item->Textures().setLineTextures(textures);
    PolylineTextureLayout layout;
    layout.uB = layout.vB = 1.0f;
    layout.repeatLength = 10.0f;
    item->setTextureLayout(layout);
    const std::vector<Coord3D<double>> points = {World(kFromX, kRow), World(48, kRow), World(kToX, kRow)};
    item->setPoints(points.data(), static_cast<int32_t>(points.size()), kOverlayCoordWorld20);
  }
  void TearDown() override {
    if (overlay_) {
      overlay_->getImpl()->clearAll();
      overlay_->getImpl()->setMapView(nullptr);
    }
    line_.Reset();
    overlay_.Reset();
    SetAnimationClock(nullptr);
    OverlayFrameTest::TearDown();
  }
  MapPolylineOverlay* lines() const { return static_cast<MapPolylineOverlay*>(overlay_->getImpl()); }

  // One frame at clock `now`: the overlay's layout check steps the drawing,
  // then the line is built and queued as the overlay's layout does it.
  std::vector<uint8_t> FrameAt(int64_t now) {
    g_now = now;
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter frame(&framework_);
    frame.BeginFrame();
    frame.SetQueues(&queue, &queue);
    EXPECT_TRUE(lines()->checkLayout(&frame));
    MapPolylineOverlayItem* item = line_->impl();
    item->recalculate(&view_, false);
    item->updateRenderParams(&view_);
    item->LayoutLine(&view_, &frame, false);
    frame.SetQueues(nullptr, nullptr);
    return Render(queue);
  }
  // The rightmost lit pixel of the line's row (-1 when none).
  int32_t LastLitX(const std::vector<uint8_t>& image) const {
    int32_t last = -1;
    for (int32_t x = 0; x < kSize; ++x) {
      if (At(image, x, kRow)[3] > 0) last = x;
    }
    return last;
  }

  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapPolylineOverlayItem>> line_;
};

TEST_F(LineDrawGlTest, TheLineGrowsFromItsStartOverTheDrawingsDuration) {
  // Drawn whole before any drawing starts.
  const std::vector<uint8_t> whole = FrameAt(kStart - 100);
  EXPECT_GE(LastLitX(whole), kToX - 1);

  std::vector<uint32_t> ids;
  ASSERT_TRUE(StartReportedLineDrawing(overlay_, kDrawMs, 0, 11, &ids));
  ASSERT_EQ(1u, ids.size());
  EXPECT_NE(0u, ids[0]);
  ASSERT_TRUE(lines()->getLineAnimation());
  EXPECT_DOUBLE_EQ(0.0, line_->impl()->Points().shownLength()) << "nothing shows before the first step";
  const int32_t asked = view_.renderCount(kRenderReasonOverlayChanged);
  EXPECT_GE(asked, 1) << "the view is asked for the frame of the first step";

  // The first step starts the drawing one frame in: only its start shows.
  const int32_t firstEnd = LastLitX(FrameAt(kStart));
  EXPECT_GE(firstEnd, kFromX);
  EXPECT_LE(firstEnd, kFromX + 8);

  // A quarter through: the line reaches x 28 (the cut end squared off; the
  // first step counts one frame in, so a little more).
  const std::vector<uint8_t> quarter = FrameAt(kStart + kDrawMs / 4);
  EXPECT_GE(view_.renderCount(kRenderReasonOverlayChanged), asked + 2) << "every step asks for the next frame";
  const int32_t quarterEnd = LastLitX(quarter);
  EXPECT_GE(quarterEnd, kFromX + 18);
  EXPECT_LE(quarterEnd, kFromX + 26);
  EXPECT_GT(At(quarter, 14, kRow)[3], 200) << "drawn from the start";
  EXPECT_GT(At(quarter, 14, kRow - 3)[3], 200) << "at its width";
  EXPECT_EQ(0, At(quarter, 40, kRow)[3]) << "nothing beyond the part drawn";
  EXPECT_EQ(0, At(quarter, 80, kRow)[3]);

  // Three quarters through: past the middle point, to x 68.
  const std::vector<uint8_t> threeQuarters = FrameAt(kStart + 3 * kDrawMs / 4);
  const int32_t laterEnd = LastLitX(threeQuarters);
  EXPECT_GE(laterEnd, kFromX + 58);
  EXPECT_LE(laterEnd, kFromX + 66);
  EXPECT_GT(At(threeQuarters, 40, kRow)[3], 200);
  EXPECT_EQ(0, At(threeQuarters, 84, kRow)[3]);

  // The end: whole, and the drawing leaves the overlay.
  EXPECT_GE(LastLitX(FrameAt(kStart + kDrawMs + 20)), kToX - 1);
  EXPECT_FALSE(lines()->getLineAnimation());
  EXPECT_DOUBLE_EQ(kPolylineShowWhole, line_->impl()->Points().shownLength());
  EXPECT_GE(LastLitX(FrameAt(kStart + kDrawMs + 500)), kToX - 1);
}

// A drawing paused keeps the part it drew while the clock runs on and goes
// on from there when resumed; one taken away leaves the line whole.
TEST_F(LineDrawGlTest, APausedDrawingHoldsAndARemovedOneLeavesTheLineWhole) {
  std::vector<uint32_t> ids;
  ASSERT_TRUE(StartReportedLineDrawing(overlay_, kDrawMs, 0, 11, &ids));
  FrameAt(kStart);
  const int32_t quarterEnd = LastLitX(FrameAt(kStart + kDrawMs / 4));
  lines()->getLineAnimation()->setPaused(true);
  EXPECT_EQ(quarterEnd, LastLitX(FrameAt(kStart + 3 * kDrawMs))) << "paused for longer than the drawing lasts";
  g_now = kStart + 3 * kDrawMs;
  lines()->getLineAnimation()->setPaused(false);
  const int32_t resumedEnd = LastLitX(FrameAt(kStart + 3 * kDrawMs + kDrawMs / 2));
  EXPECT_NEAR(resumedEnd, quarterEnd + 40, 4) << "half the duration more after the resume";
  EXPECT_LT(resumedEnd, kToX - 4);

  lines()->setLineAnimation(OverlayAnimationWrap());
  EXPECT_GE(LastLitX(FrameAt(kStart + 4 * kDrawMs)), kToX - 1);
}

// What cannot be drawn: another overlay kind (a route overlay too), a
// line of no length, no duration.
TEST_F(LineDrawGlTest, OnlyALineWithLengthAndADurationIsDrawn) {
  std::vector<uint32_t> ids;
  for (int32_t type : {kMapOverlayTypeDefault, kMapOverlayTypeRoute}) {
    MapOverlayWrap other = CreateOverlayByType(type, false);
    ASSERT_TRUE(other) << type;
    EXPECT_FALSE(StartReportedLineDrawing(other, kDrawMs, 0, 11, &ids)) << type;
  }
  EXPECT_FALSE(StartReportedLineDrawing(overlay_, 0, 0, 11, &ids));
  EXPECT_FALSE(StartReportedLineDrawing(overlay_, kDrawMs, 0, 11, nullptr));
  const Coord3D<double> same[] = {World(20, 20), World(20, 20)};
  line_->impl()->setPoints(same, 2, kOverlayCoordWorld20);
  EXPECT_FALSE(StartReportedLineDrawing(overlay_, kDrawMs, 0, 11, &ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(lines()->getLineAnimation());
}

}  // namespace
}  // namespace line_draw_gl_test
}  // namespace veld
