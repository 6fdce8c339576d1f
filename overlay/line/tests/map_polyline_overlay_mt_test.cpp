// Thread-safe polyline and arrow overlays under concurrent use: host
// threads change their line items (points, widths, colours, the arrow's
// solid switches and progress) while a reader lays the overlays out under
// the view's overlay mutex, as the overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

// One reader lays out both overlays while each line item has its own writer thread. Most of what
// is tested is that these calls can overlap; the few checks at the end confirm the frame count and
// the arrow's last written state.
TEST(PolylineOverlayMtTest, HostSettersWhileTheOverlaysAreLaidOut) {
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  // Registers texture 1 with the view, the id the arrow's line texture refers to below.
  ASSERT_TRUE(point_test::AddTexture(view->textures, 1, 16, 16, 0));
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap lines = facet->createOverlay(kMapOverlayTypePolyline, true);
  MapOverlayWrap arrows = facet->createOverlay(kMapOverlayTypeArrow, true);
  facet->addOverlay(lines);
  facet->addOverlay(arrows);
  MapOverlayItemWrap lineWrap = CreateOverlayItemByType(kMapOverlayItemTypePlainPolyline, 0, true);
  MapOverlayItemWrap arrowWrap = CreateOverlayItemByType(kMapOverlayItemTypePlainArrow, 0, true);
  lines->addItemInner(lineWrap);
  arrows->addItemInner(arrowWrap);
  // These are borrowed pointers into objects held by the wraps above. The wraps live until the end
  // of the test, after the threads that use the pointers have been joined.
  auto* line = static_cast<MapPolylineOverlayItem*>(lineWrap->getImpl());
  auto* arrow = static_cast<MapArrowOverlayItem*>(arrowWrap->getImpl());
  auto* polyline = static_cast<MapPolylineOverlay*>(lines->getImpl());
  PolylineTexturePair textures;
  textures.lineTextureId = 1;
  arrow->Textures().setLineTextures(textures);
  const double cx = view->posture.cx;
  const double cy = view->posture.cy;

  // One for each writer thread; the reader is not counted, since it waits for this to reach zero.
  std::atomic<int> writersLeft{2};
  std::atomic<int> frames{0};
  std::thread reader([&] {
    vitrel::LayoutParameter layout;
    while (writersLeft.load() > 0 || frames.load() < 3) {
      facet->lockOverlays();
      polyline->Layout(&layout);
      OverlayImpl(arrows)->Layout(&layout);
      facet->unlockOverlays();
      // The view's overlay mutex has been released by now, so this read and the rectangle test
      // below overlap the setters without it.
      std::vector<Coord3D<double>> until;
      (void)arrow->getPointsUntilRatio(until, 0.5);
      double area = 0.0;
      Rect<double> rect;
      rect.right = 512;
      rect.bottom = 512;
      (void)polyline->isIntersectRect(rect, 0, area, 0);
      frames.fetch_add(1);
    }
  });
  std::thread lineWriter([&] {
    for (int round = 0; round < 300; ++round) {
      // The first point moves left and the middle one changes y each round, so the geometry
      // differs every time: the first x goes from cx - 100 in round 0 to cx - 399 in round 299.
      const Coord3D<double> points[] = {{cx - 100.0 - round, cy, 0}, {cx + 100, cy + round, 0}, {cx + 200, cy, 0}};
      line->setPoints(points, 3, kOverlayCoordWorld20);
      line->setWidths(4 + round % 5, round % 3);
      line->setColors(static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(round)), 0);
      line->setWidthScale(1.0f + static_cast<float>(round % 4) * 0.1f);
      line->Textures().setTextured(round % 2 == 0);
      // Set through the overlay rather than the item, so this thread also writes on the overlay
      // that the reader is laying out.
      polyline->setAvoidanceZoomRange(16.0f, 19.0f + static_cast<float>(round % 2));
    }
    writersLeft.fetch_sub(1);
  });
  std::thread arrowWriter([&] {
    for (int round = 0; round < 300; ++round) {
      const Coord3D<double> points[] = {{cx - 150, cy, 0}, {cx, cy + round, 0}, {cx + 120, cy - 40, 0}};
      arrow->setPoints(points, 3, kOverlayCoordWorld20);
      // Solid is on every third round and the forced switch every second, so any six rounds in a
      // row cover all four combinations.
      arrow->solidStyle().setSolidEnabled(round % 3 == 0);
      arrow->setForceSolid(round % 2 == 0);
      // Steps through 0.0 to 0.9 and then starts again, so the progress also jumps backwards; 1.0
      // is not reached.
      arrow->setProgressRatio(static_cast<float>(round % 10) / 10.0f);
      arrow->solidStyle().setSolidOutlineWidths(round % 4, 3, round % 2);
      arrow->setExtraState(round);
      (void)arrow->getForceSolid();
    }
    writersLeft.fetch_sub(1);
  });
  // The writers are joined first, since the reader leaves its loop once both have signed off and
  // three frames are done.
  lineWriter.join();
  arrowWriter.join();
  reader.join();
  EXPECT_GE(frames.load(), 3);
  // The arrow writer stores its round number, so 299 shows that its last write was kept.
  EXPECT_EQ(arrow->getExtraState(), 299);
  // The overlays are taken out after every thread has been joined, so no layout can still be using
  // them.
  facet->removeOverlay(lines);
  facet->removeOverlay(arrows);
}

}  // namespace
}  // namespace veld
