// The car-layer items under concurrent use: the host's update pass writes
// effect positions, records, zoom tables, 3D positions and switches while
// the logic thread lays the items out and reads them back, and another
// host reads what the frame pass works out. Every read must be one whole
// write.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/map_navi_effect_overlay_items.h"
#include "overlay/navi/map_navi_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/lock.h"

namespace veld {
namespace {

constexpr int kWrites = 2000;

TEST(NaviItemsMtTest, HostWritesDuringLayoutAreNeverTorn) {
  point_test::PointTestView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  overlay->getImpl()->setMapView(&view);
  // The lock the view's overlays facet hands to its overlays.
  overlay->getImpl()->adoptMutex(std::make_shared<qtk::Mutex>());
  auto shieldProxy = vitrel::MakeSmart<MapOverlayItemProxyOf<MapNaviShieldOverlayItem>>(0, true);
  auto pointProxy = vitrel::MakeSmart<MapNaviPointOverlayItemProxy>(0, true);
  MapNaviShieldOverlayItem* shield = shieldProxy->impl();
  MapNaviPointOverlayItem* point = pointProxy->impl();
  shield->setOwner(overlay->getImpl());
  point->setOwner(overlay->getImpl());
  const point_test::FlatPosture& p = view.posture;
  point->setPosition({p.cx, p.cy, 0.0}, kOverlayCoordWorld20, false);
  const Coord3D<double> k3DSpots[2] = {{p.cx + 40.0, p.cy - 30.0, 2.0}, {p.cx - 60.0, p.cy + 20.0, 5.0}};
  // A 3D position from the start: a frame that runs before the host's first
  // write places the point at one of the spots too.
  point->setPosition3D(k3DSpots[0], kOverlayCoordWorld20, false);

  NaviShieldRecord uniform;
  uniform.fill(0.5f);
  shield->setData(uniform);

  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 1; i <= kWrites; ++i) {
      const double v = static_cast<double>(i);
      // World coordinates: the path that skips the conversion.
      shield->setPosition3DEffect({v, v, v}, kOverlayCoordWorld20);
      NaviShieldRecord record;
      record.fill(static_cast<float>(i));
      shield->setData(record);
      float table[navi::kZoomScaleTableSize];
      for (float& f : table) f = static_cast<float>(i);
      point->setZoomScaleTable(table, navi::kZoomScaleTableSize);
      // The 3D position and the switches the frame pass reads.
      point->setPosition3D(k3DSpots[i % 2], kOverlayCoordWorld20, false);
      point->set3DMode(i % 3 == 0);
      point->setLabelMode(i % 2 == 0);
      point->setSignFlag(i % 5 == 0);
    }
    done.store(true);
  });
  // A second host reads what the frame pass works out: the position
  // relative to the centre comes from one frame (the 2D position or one of
  // the 3D spots, never a mix).
  std::atomic<bool> mixedRelative{false};
  std::atomic<bool> badScale{false};
  std::thread reader([&] {
    while (!done.load()) {
      const Coord3D<double> r = point->getRelativePosition();
      const bool from2D = r.x == 0.0 && r.y == 0.0 && r.z == 0.0;
      bool from3D = false;
      for (const auto& spot : k3DSpots)
        from3D = from3D || (r.x == spot.x - p.cx && r.y == spot.y - p.cy && r.z == spot.z);
      if (!from2D && !from3D) mixedRelative.store(true);
      const double scale = point->getCurrentScale();
      if (!(scale > 0.0)) badScale.store(true);
    }
  });
  int reads = 0;
  bool tornEffect = false;
  bool tornRecord = false;
  bool tornTable = false;
  while (!done.load() || reads == 0) {
    shield->Layout(nullptr);
    point->recalculate(&view, reads % 2 == 0);
    point->Layout(nullptr);
    const Coord3D<double> e = shield->getPosition3DEffect();
    const NaviShieldRecord r = shield->getData();
    float table[navi::kZoomScaleTableSize];
    point->getZoomScaleTable(table);
    tornEffect = tornEffect || e.x != e.y || e.y != e.z;
    for (float v : r) tornRecord = tornRecord || v != r[0];
    for (float v : table) tornTable = tornTable || v != table[0];
    ++reads;
  }
  host.join();
  reader.join();
  EXPECT_FALSE(tornEffect);
  EXPECT_FALSE(tornRecord);
  EXPECT_FALSE(tornTable);
  EXPECT_FALSE(mixedRelative.load());
  EXPECT_FALSE(badScale.load());
  EXPECT_DOUBLE_EQ(shield->getPosition3DEffect().x, static_cast<double>(kWrites));
  shield->setOwner(nullptr);
  point->setOwner(nullptr);
  overlay->getImpl()->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
