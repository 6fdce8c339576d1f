// The coloured and lane line items under concurrent use: host threads
// stream points, flags and colours, switch the flow style and the lane
// mode while the logic thread lays the items out under the view's overlay
// mutex, as the overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/line/map_lane_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

// Runs one logic thread that lays out a coloured line and a lane line against three writer threads
// that change the same two items. The logic thread holds the overlay lock for each layout and is
// paced by a step counter that the writers bump after their calls. It stops once the writers are
// done and three frames have run. The line's points, colours and flags are appended by a single
// thread, so the totals at the end don't depend on how the threads interleave, and a lost append
// shows as a wrong count.
TEST(ColorLinesMtTest, StreamingAndStyleChangesWhileTheLogicThreadLaysOut) {
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  const double cx = view->posture.cx;
  const double cy = view->posture.cy;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeBase, true);
  facet->addOverlay(overlay);
  MapOverlayItemWrap lineWrap = CreateOverlayItemByType(kMapOverlayItemTypePolyline3DColorAlt, 0, true);
  MapOverlayItemWrap laneWrap = CreateOverlayItemByType(kMapOverlayItemTypeLanePolyline, 0, true);
  ASSERT_TRUE(lineWrap);
  ASSERT_TRUE(laneWrap);
  overlay->addItemInner(lineWrap);
  overlay->addItemInner(laneWrap);
  auto* line = static_cast<MapPolyline3DColorOverlayItem*>(lineWrap->getImpl());
  auto* lane = static_cast<MapLanePolylineOverlayItem*>(laneWrap->getImpl());
  line->setWidths(6, 2);
  // The declared totals lie above the 2000 points streamed later, so appends fill arrays already
  // sized at 4000; the colour count checked at the end rests on this.
  line->Points().setPointsTotalNum(4000);
  line->Points().setPoints3DTotalNum(4000);

  LanePolylineVertexData band;
  // Each rail has 20 points with distances 0 to 190; the two rails lie 8 apart and differ in the
  // first texture coordinate.
  for (int rail = 0; rail < 2; ++rail) {
    for (int i = 0; i < 20; ++i) {
      band.positions.push_back({i * 10.0f, rail * 8.0f, 0.0f});
      band.texcoords.push_back({static_cast<float>(rail), static_cast<float>(i)});
      band.distances.push_back(i * 10.0f);
    }
  }
  band.anchor[0] = cx;
  band.anchor[1] = cy;
  band.distancePair[0] = 50.0f;
  ASSERT_TRUE(lane->setLanePolylineVertexData(band));

  std::atomic<int> writersLeft{3};
  std::atomic<int> frames{0};
  // The writers' calls so far: the logic thread lays out once per
  // kWriterStepsPerFrame of them, so the writers are not starved of the
  // overlay lock by back-to-back layouts of a growing line (under a
  // sanitizer on a loaded machine that took minutes).
  std::atomic<int> writerSteps{0};
  constexpr int kWriterStepsPerFrame = 50;
  std::thread logic([&] {
    int seen = 0;
    // Runs at least three frames even when the writers finish early; frames 0, 1 and 2 then cover
    // 2D, 3D and the switch back.
    while (writersLeft.load() > 0 || frames.load() < 3) {
      facet->lockOverlays();
      const bool allow3D = frames.load() % 2 == 1;
      line->recalculate(view.Get(), allow3D);
      line->updateRenderParams(view.Get());
      line->LayoutLine(view.Get(), nullptr, true);
      line->LayoutLine(view.Get(), nullptr, false);
      (void)line->isIntersectCircle(256.0, 256.0, 4);
      lane->recalculate(view.Get(), false);
      std::vector<vitrel::Vector3d> vertices;
      lane->getLanePolylineVertices(vertices);
      (void)lane->computeUniforms(frames.load(), false);
      facet->unlockOverlays();
      frames.fetch_add(1);
      // Waits after the unlock, so the lock is free meanwhile. The writer count is tested too:
      // when the writers end with fewer than 50 new steps, the step test alone would not come
      // true.
      engine_test::WaitUntil(
          [&] { return writersLeft.load() <= 0 || writerSteps.load() - seen >= kWriterStepsPerFrame; });
      seen = writerSteps.load();
    }
  });
  std::thread stream([&] {
    for (int piece = 0; piece < 200; ++piece) {
      std::vector<Coord3D<double>> pts;
      std::vector<int32_t> colors;
      for (int i = 0; i < 10; ++i) {
        // The x values run on across pieces, 0.2 per point, from cx - 200 to cx + 199.8 at point
        // 1999.
        pts.push_back({cx - 200.0 + (piece * 10 + i) * 0.2, cy + (i % 3) * 5.0, static_cast<double>(i)});
        colors.push_back(piece % 2 == 0 ? 0x7F0000FF : 0x7FFF0000);
      }
      // Points go in before their colours, because colours are placed at the tail of the existing
      // points and refused when they outnumber them.
      line->addPoints(pts.data(), 10, kOverlayCoordWorld20);
      line->addColors(colors.data(), colors.data(), 10);
      line->addPoints3D(pts.data(), 10, kOverlayCoordWorld20);
      line->addColors3D(colors.data(), nullptr, 10);
      const std::vector<uint8_t> flags(10, static_cast<uint8_t>(piece & 3));
      line->addPointFlags(flags.data(), 10);
      writerSteps.fetch_add(1);
    }
    writersLeft.fetch_sub(1);
  });
  std::thread styles([&] {
    for (int round = 0; round < 2000; ++round) {
      PolylineFlowStyle style;
      style.textureId = round % 3 == 0 ? 4 : 0;
      // Periods from 500 and divisors 1 to 4 stay within the accepted range, so each round really
      // changes the style.
      style.periodMs = 500.0f + round;
      style.divisor = 1 + round % 4;
      line->setFlowStyle(style);
      line->setColorGradientEnabled(round % 5 == 0);
      writerSteps.fetch_add(1);
    }
    writersLeft.fetch_sub(1);
  });
  std::thread modes([&] {
    for (int round = 0; round < 2000; ++round) {
      lane->setLanePolylineMode(static_cast<LanePolylineMode>(round % 4));
      lane->updateCurrentDis(static_cast<float>(round % 200));
      // Once the threads run, only this one uses the band, so it needs no lock of its own.
      if (round % 100 == 0) lane->setLanePolylineVertexData(band);
      if (round % 7 == 0) lane->startBlendAnimation(LaneBlendAnimationDesc());
      writerSteps.fetch_add(1);
    }
    writersLeft.fetch_sub(1);
  });
  stream.join();
  styles.join();
  modes.join();
  logic.join();

  // 200 pieces of 10 points; the threads are joined by now, so the counts are read without the
  // lock.
  EXPECT_EQ(line->Points().getPointCount(), 2000);
  EXPECT_EQ(line->getPoints3DCount(), 2000);
  EXPECT_EQ(line->getColors(false).size(), 4000u) << "allocated once at the declared total";
  EXPECT_EQ(line->Points().pointsFlagCount(), 2000);
  EXPECT_GE(frames.load(), 3);
  overlay->getImpl()->clearAll();
}

}  // namespace
}  // namespace veld
