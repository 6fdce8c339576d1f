// The 3D turn arrow under concurrent use: a host thread replaces its
// points, its fine style, its simplification and its draw ratio and
// switches the fine look on and off on a thread-safe item while the logic
// thread lays it out and asks its area under the view's overlay mutex, as
// the overlay scene and the arrow overlay do.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "overlay/arrow/map_arrow3d_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace arrow3d_mt_test {

constexpr int kArrow3DHostRounds = 300;
constexpr int kArrow3DMinFrames = 3;

TEST(Arrow3DItemMtTest, HostChangesWhileTheLogicThreadLaysOutTheFineArrow) {
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  const double cx = view->posture.cx;
  const double cy = view->posture.cy;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeArrow, true);
  facet->addOverlay(overlay);
  MapOverlayItemWrap wrap = CreateOverlayItemByType(kMapOverlayItemTypeArrow3D, 0, true);
  ASSERT_TRUE(wrap);
  overlay->addItemInner(wrap);
  auto* arrow = static_cast<MapArrow3DOverlayItem*>(wrap->getImpl());
  const std::string styles[] = {
      R"([{"type":0,"width":10,"level":[10,15]},{"type":0,"width":20,"level":[18]}])",
      R"([{"type":1,"width":8,"level":[100]}])",
      R"([{"width":3)",
  };

  std::atomic<bool> hosting{true};
  std::atomic<int> frames{0};
  std::thread logic([&] {
    while (hosting.load() || frames.load() < kArrow3DMinFrames) {
      facet->lockOverlays();
      arrow->Layout(nullptr);
      std::vector<Rect<double>> hits;
      (void)arrow->intersectRect(0, 512, 0, 512, &hits);
      facet->unlockOverlays();
      frames.fetch_add(1);
    }
  });
  for (int round = 0; round < kArrow3DHostRounds; ++round) {
    std::vector<Coord3D<double>> points;
    for (int i = 0; i < 3 + round % 20; ++i) points.push_back({cx - 100.0 + i * 9.0, cy + (i % 3) * 4.0, 2.0 + i});
    const int32_t count = static_cast<int32_t>(points.size());
    arrow->setPoints(points.data(), count, kOverlayCoordWorld20);
    arrow->setPoints3D(points.data(), count, kOverlayCoordWorld20);
    const std::string& style = styles[round % 3];
    arrow->setFineArrowStyleParam(reinterpret_cast<const uint8_t*>(style.data()), static_cast<uint32_t>(style.size()));
    arrow->setDrawFineArrow(round % 4 != 3);
    arrow->setSimplification(round % 5);
    arrow->setDrawRatio(0.25 * (round % 5));
    arrow->setReferencePosition(kOverlayCoordWorld20, cx, cy, 0.0);
  }
  hosting.store(false);
  logic.join();
  EXPECT_GE(frames.load(), kArrow3DMinFrames);
  facet->lockOverlays();
  arrow->setDrawFineArrow(true);
  arrow->Layout(nullptr);
  facet->unlockOverlays();
  EXPECT_TRUE(arrow->isDrawFineArrow());
  overlay->getImpl()->clearAll();
}

}  // namespace arrow3d_mt_test
}  // namespace veld
