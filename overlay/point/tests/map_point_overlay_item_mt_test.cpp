// A point item read by a host thread while the logic thread lays it out
// under the view's overlay mutex, as the overlay scene does: the host moves
// the item (a locked setter) and reads back, without the lock, the frame
// results the pass publishes (the screen position, whether the bounds are
// valid, the ghost-draw state); every read is a value one pass stored
// whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

TEST(PointItemMtTest, HostReadsOfTheFrameResultsSeeWholePublishedValues) {
  constexpr int kPasses = 2000;
  constexpr int32_t kTexture = 7;
  constexpr int kReadsPerMove = 16;
  // Two screen points the host moves the item between.
  constexpr float kScreens[2][2] = {{266.0f, 276.0f}, {226.0f, 296.0f}};
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  auto proxy = vitrel::MakeSmart<point_test::RecordingPointItemProxy>(0, true);
  point_test::RecordingPointItem* item = proxy->impl();
  ASSERT_TRUE(overlay->addItemInner(proxy));
  facet->addOverlay(overlay);
  ASSERT_TRUE(point_test::AddTexture(view->textures, kTexture, 20, 20, kMapOverlayIconAnchorTopLeft));
  PointIconParam icon;
  icon.layers[0].textureId = kTexture;
  item->iconLayers().setIconParam(icon);
  const point_test::FlatPosture& p = view->posture;
  auto place = [&](int which) {
    item->setPosition({kScreens[which][0] + p.cx - p.width / 2, kScreens[which][1] + p.cy - p.height / 2, 0.0},
                      kOverlayCoordWorld20, false);
  };
  // The logic frame: every overlay laid out under the overlay mutex.
  auto frame = [&] {
    facet->lockOverlays();
    item->draws.clear();
    for (int32_t i = 0, n = facet->getOverlayCount(); i < n; ++i) OverlayImpl(facet->getOverlayAt(i))->Layout(nullptr);
    facet->unlockOverlays();
  };
  place(0);
  frame();
  ASSERT_TRUE(item->areBoundsValid());

  std::atomic<bool> passesDone{false};
  std::atomic<int> tornReads{0}, reads{0};
  // The frame pass.
  std::thread frames([&] {
    while (reads.load() == 0) std::this_thread::yield();
    for (int n = 0; n < kPasses; ++n) frame();
    passesDone.store(true);
  });
  for (int n = 0; !passesDone.load(); ++n) {
    // A move now and then; the reads in between take no lock.
    if (n % kReadsPerMove == 0) place((n / kReadsPerMove) % 2);
    double x = 0.0, y = 0.0;
    item->getScreenPosition(x, y);
    const bool whole = (x == kScreens[0][0] && y == kScreens[0][1]) || (x == kScreens[1][0] && y == kScreens[1][1]);
    if (!whole) tornReads.fetch_add(1);
    if (!item->areBoundsValid()) tornReads.fetch_add(1);
    (void)item->wasGhostDrawState();
    reads.fetch_add(1);
  }
  frames.join();
  EXPECT_EQ(0, tornReads.load());
  EXPECT_GT(reads.load(), 0);

  facet->removeOverlay(overlay);
}

}  // namespace
}  // namespace veld
