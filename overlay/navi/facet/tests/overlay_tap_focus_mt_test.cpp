// Taps of two views at once: each view's logic thread resolves taps on its
// own stacked 3D points, cycling the focus; the views share nothing that a
// tap changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

constexpr int kPoints = 4;
constexpr int kTaps = 200;

struct TapView {
  vitrel::SmartPtr<point_test::PointTestView> view = vitrel::MakeSmart<point_test::PointTestView>();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet;
  MapOverlayWrap overlay;
  std::vector<vitrel::SmartPtr<MapPoint3DOverlayItemProxy>> points;

  TapView() {
    view->createFacets();
    facet = GetMapOverlaysOperator(view.Get());
    facet->setFocusLoopEnabled(true);
    point_test::AddTexture(view->textures, 1, 20, 20, kMapOverlayIconAnchorCenter);
    overlay = facet->createOverlay(kMapOverlayTypePoint, true);
    facet->addOverlay(overlay);
    const point_test::FlatPosture& p = view->posture;
    const Coord3D<double> world{100 + p.cx - p.width / 2, 100 + p.cy - p.height / 2, 0.0};
    PointIconParam icon;
    icon.layers[0].textureId = 1;
    for (int i = 0; i < kPoints; ++i) {
      auto item = vitrel::MakeSmart<MapPoint3DOverlayItemProxy>(0, true);
      item->setPosition(world, kOverlayCoordWorld20, false);
      item->setPosition3D(world, kOverlayCoordWorld20, false);
      item->setIconParam(icon);
      overlay->addItem(MapOverlayItemWrap(item));
      points.push_back(item);
    }
    // A frame lays the points out: a tap tests what a frame placed.
    MapBaseOverlay* impl = OverlayImpl(overlay);
    MapBaseOverlayItem::SoleWriterScope pass(impl);
    impl->Layout(nullptr);
  }
  ~TapView() { facet->releaseOverlays(); }
};

TEST(TapFocusMtTest, TwoViewsCycleTheFocusOnTheirOwnThreadsAtOnce) {
  TapView views[2];
  std::atomic<int> ready{0};
  std::atomic<int> misses{0};
  auto logic = [&](TapView& v) {
    ready.fetch_add(1);
    engine_test::WaitUntil([&] { return ready.load() >= 2; });
    for (int tap = 0; tap < kTaps; ++tap) {
      if (!v.facet->isClicked(100.0f, 100.0f)) misses.fetch_add(1);
    }
  };
  std::thread first(logic, std::ref(views[0]));
  std::thread second(logic, std::ref(views[1]));
  first.join();
  second.join();
  EXPECT_EQ(misses.load(), 0);
  for (TapView& v : views) {
    // Every tap focused one point, and the loop took them in turn.
    int sum = 0, low = kTaps, high = 0;
    for (auto& point : v.points) {
      const int count = point->impl()->getFocusCycleCount();
      sum += count;
      low = std::min(low, count);
      high = std::max(high, count);
    }
    EXPECT_EQ(sum, kTaps);
    EXPECT_LE(high - low, 1);
    EXPECT_EQ(v.facet->getLastFocusOverlay(), v.overlay);
  }
}

}  // namespace
}  // namespace veld
