// The polyline item under concurrent use: host threads set points, flags,
// widths, colours and switches on a thread-safe item while the logic thread
// lays it out and reads its points under the view's overlay mutex, as the
// overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

// Three host threads write to one thread-safe item while a fourth lays it out. The closing checks
// run after all of them are joined, so they see a settled item.
TEST(PolylineItemMtTest, HostSettersWhileTheLogicThreadLaysOut) {
  // A flat view of 512 x 512 pixels, one world unit a pixel.
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  const double cx = view->posture.cx;
  const double cy = view->posture.cy;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeBase, true);
  facet->addOverlay(overlay);
  MapOverlayItemWrap wrap = CreateOverlayItemByType(kMapOverlayItemTypePlainPolyline, 0, true);
  ASSERT_TRUE(wrap);
  overlay->addItemInner(wrap);
  auto* item = static_cast<MapPolylineOverlayItem*>(wrap->getImpl());

  // Starts at three, one for each of the geometry, widths and looks threads. Each takes one off as
  // its last step, so a writer added here must raise the number or the logic thread may stop too
  // early.
  std::atomic<int> writersLeft{3};
  std::atomic<int> frames{0};
  std::atomic<int> builds{0};
  std::thread logic([&] {
    // Both conditions must be met before the loop ends, so at least three frames are laid out even
    // if the writers finish first.
    while (writersLeft.load() > 0 || frames.load() < 3) {
      facet->lockOverlays();
      if (item->recalculate(view.Get(), false)) builds.fetch_add(1);
      item->updateRenderParams(view.Get());
      (void)item->isIntersectCircle(256.0, 256.0, 4);
      item->LayoutLine(view.Get(), nullptr, true);
      item->LayoutLine(view.Get(), nullptr, false);
      int32_t count = 0;
      // The array is read in place, not copied, so the loop over it stays between lockOverlays and
      // unlockOverlays.
      const vitrel::Vector3d* points = item->Points().getPointArray(count);
      double sum = 0.0;
      for (int32_t i = 0; i < count; ++i) sum += points[i].x;
      // Stored x values start at cx - 200 and spare entries are zero, so the sum stays
      // non-negative as long as cx is at least 200.
      EXPECT_GE(sum, 0.0);
      const uint8_t* flags = item->Points().pointsFlag();
      for (int32_t i = 0; flags != nullptr && i < item->Points().pointsFlagCount(); ++i) sum += flags[i];
      (void)item->isMeshValid();
      (void)item->hasLineWidth();
      (void)item->intersectRectKeptPoints(0, 100, 0, 100, nullptr);
      facet->unlockOverlays();
      frames.fetch_add(1);
    }
  });
  std::thread geometry([&] {
    for (int round = 0; round < 300; ++round) {
      std::vector<Coord3D<double>> pts;
      // Gives 2 to 41 points, so the arrays change size nearly every round: round 0 stores 2
      // points, round 39 stores 41 and round 40 drops back to 2.
      for (int i = 0; i < 2 + round % 40; ++i) pts.push_back({cx - 200.0 + i * 10.0, cy + (i % 3) * 5.0, 0.0});
      // Every third round asks for room for 64 points, more than the 41 ever stored. The other
      // rounds let the capacity follow the count.
      item->Points().setPointsTotalNum(round % 3 == 0 ? 64 : 0);
      item->setPoints(pts.data(), static_cast<int32_t>(pts.size()), kOverlayCoordWorld20);
      // Up to four more flags than points, so the two arrays differ in length in most rounds.
      std::vector<uint8_t> flags(pts.size() + round % 5, static_cast<uint8_t>(round & 3));
      item->setPointFlags(flags.data(), static_cast<int32_t>(flags.size()));
      std::vector<vitrel::Vector3d> copy;
      item->getPoints(copy);
    }
    writersLeft.fetch_sub(1);
  });
  // Widths alone, so that no other locked setter orders them.
  std::thread widths([&] {
    for (int round = 0; round < 3000; ++round) {
      item->setWidths(2 + round % 7, round % 3);
      item->setWidthScale(1.0f + static_cast<float>(round % 4));
    }
    writersLeft.fetch_sub(1);
  });
  std::thread looks([&] {
    for (int round = 0; round < 300; ++round) {
      item->setColors(round, -round);
      item->Textures().setTextured(round % 10 == 0);
      item->setAvoidanceZoomRange(16.0f, 18.0f + static_cast<float>(round % 2));
      item->Options().setFlagD(round % 2 == 0);
      int32_t a = 0, b = 0;
      item->getColors(a, b);
      (void)item->Avoidance().isAvoidanceOff();
      (void)item->getItemBound();
    }
    writersLeft.fetch_sub(1);
  });
  geometry.join();
  looks.join();
  widths.join();
  logic.join();
  EXPECT_GE(frames.load(), 3);
  // The last state builds once nothing changes any more.
  item->Textures().setTextured(false);
  facet->lockOverlays();
  // Setting the textured switch clears the valid mesh flag, so there is work left for this call
  // whatever the logic thread built last.
  EXPECT_TRUE(item->recalculate(view.Get(), false));
  facet->unlockOverlays();
  EXPECT_TRUE(item->isMeshValid());
  std::vector<vitrel::Vector3d> last;
  item->getPoints(last);
  // The last round is 299, and 299 % 40 is 19, which gives 21 points.
  EXPECT_EQ(last.size(), static_cast<size_t>(2 + 299 % 40));
}

}  // namespace
}  // namespace veld
