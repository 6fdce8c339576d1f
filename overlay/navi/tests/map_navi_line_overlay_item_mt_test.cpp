// The navigation line under concurrent use: a host thread replaces its 3D
// points and its 3D texture on a thread-safe item while the logic thread
// rebuilds it under the view's overlay mutex, as the overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_navi_line_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

// Sends 300 rounds of setter calls from one thread against a loop of rebuilds on another, both on
// the same item. Only the rebuild loop takes the overlay lock; the setters run without it. The
// checks wait until both threads have ended, so they see the state the last round left.
TEST(NaviLineMtTest, HostPointsAndTexturesWhileTheLogicThreadRebuilds) {
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  const double cx = view->posture.cx;
  const double cy = view->posture.cy;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeBase, true);
  facet->addOverlay(overlay);
  MapOverlayItemWrap wrap = CreateNaviOverlayItemByType(kMapNaviItemTypeLine, 0, true);
  ASSERT_TRUE(wrap);
  overlay->addItemInner(wrap);
  auto* item = static_cast<MapNaviLineOverlayItem*>(wrap->getImpl());
  // The 2D list serves the frames that do not ask for 3D, and any frame that runs before the first
  // 3D points arrive.
  const std::vector<Coord3D<double>> flat = {{cx - 100.0, cy, 0.0}, {cx + 100.0, cy, 0.0}};
  item->setPoints(flat.data(), 2, kOverlayCoordWorld20);
  item->setWidths(4, 2);

  std::atomic<bool> writing{true};
  std::atomic<int> frames{0};
  std::thread logic([&] {
    // The frame count keeps the loop going for at least three rebuilds even if the host finishes
    // first.
    while (writing.load() || frames.load() < 3) {
      facet->lockOverlays();
      // Without this, a frame with nothing changed would keep its mesh and skip the build.
      item->setMeshValid(false);
      (void)item->recalculate(view.Get(), frames.load() % 2 == 0);
      (void)item->isIntersectCircle(256.0, 256.0, 4);
      item->LayoutLine(view.Get(), nullptr, false);
      facet->unlockOverlays();
      frames.fetch_add(1);
    }
  });
  std::thread host([&] {
    for (int round = 0; round < 300; ++round) {
      std::vector<Coord3D<double>> pts;
      // The count runs from 2 to 31 and wraps, so the list both grows and shrinks between
      // rebuilds.
      for (int i = 0; i < 2 + round % 30; ++i) pts.push_back({cx - 150.0 + i * 10.0, cy + (i % 2) * 4.0, 1.0 * i});
      item->setPoints3D(pts.data(), static_cast<int32_t>(pts.size()), kOverlayCoordWorld20);
      Polyline3DTexture texture;
      texture.textureId = round % 4;
      item->setTexture3D(texture);
      item->setNaviLineIntValue(round);
      item->setNaviLineDoubleValue(round * 0.5);
    }
    writing.store(false);
  });
  host.join();
  logic.join();
  EXPECT_GE(frames.load(), 3);
  facet->lockOverlays();
  // Invalidated again so that recalculate has to build and return true.
  item->setMeshValid(false);
  EXPECT_TRUE(item->recalculate(view.Get(), true));
  facet->unlockOverlays();
  EXPECT_TRUE(item->is3DMode());
  // The last round is 299, and 299 % 30 is 29, which gives 31 points.
  EXPECT_EQ(item->getPoints3DCount(), 2 + 299 % 30);
}

}  // namespace
}  // namespace veld
