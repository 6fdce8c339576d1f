// The navigation controller under concurrent use: the host's thread sends
// fixes at about 10 Hz, sets textures and visibility and makes and clears
// tip slots, while the logic thread lays the controller's overlays out the
// way a frame does (each overlay's items under the overlay's lock). Every
// item must end with the host's last word, and nothing may race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "overlay/navi/tests/navi_controller_test_support.h"

namespace veld {
namespace {

using navi_test::NaviControllerFixture;

constexpr int kFixes = 20;
constexpr auto kFixInterval = std::chrono::milliseconds(100);  // 10 Hz

class NaviControllerMtTest : public NaviControllerFixture {
 protected:
  // One logic frame over every overlay the controller has now.
  void layoutFrame() {
    for (int32_t slot = 0; slot < navi::kOverlayTypeCount; ++slot) {
      MapOverlayWrap overlay = m_controller->getOverlay(slot);
      if (!overlay) continue;
      MapBaseOverlay* impl = overlay->getImpl();
      MapBaseOverlayItem::OwnerLockScope scope(impl);
      for (int32_t i = 0; i < impl->getItemCount(); ++i) {
        MapOverlayItemWrap item = impl->getItemAt(i);
        if (!item) continue;
        auto* p = dynamic_cast<MapPointOverlayItem*>(item->getImpl());
        if (p == nullptr) continue;
        p->recalculate(m_view.Get(), false);
        p->Layout(nullptr);
        (void)p->getRotateAngle();
        (void)p->subIcons().getSubIconCount();
      }
    }
  }
};

TEST_F(NaviControllerMtTest, HostFixesTexturesAndTipsDuringLayout) {
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 1; i <= kFixes; ++i) {
      NaviPositionInfo fix = Fix(116.0 + i * 1e-4, 40.0 + i * 1e-4, static_cast<float>(i * 10 % 360), 10.0f);
      m_controller->setNaviPositionInfo(fix, kOverlayCoordLonLat);
      m_controller->setNaviPositionInfo3d(fix, kOverlayCoordLonLat);
      NaviResourceInfo textures;
      for (int32_t r = 0; r < navi::kTextureRecordCount; ++r) textures.records[r].resId = 1000 * i + r;
      m_controller->setNaviTextures(textures);
      m_controller->setItemVisible(navi::kItemCars | navi::kItemShine, i % 2 == 0);
      NaviAdasTipsData tip;
      tip.slot = i % 3;
      tip.signResID = i;
      tip.signBgResID = i + 1;
      tip.angleOffset = 5.0f;
      m_controller->tips().setAdasItemsData(tip);
      if (i % 4 == 0) m_controller->tips().clearAdasItems((i / 4) % 3);
      if (i % 5 == 0) m_controller->tips().setV2xAttributeData(NaviV2xsItemData());
      if (i % 7 == 0) m_controller->tips().removeV2xsItem();
      std::this_thread::sleep_for(kFixInterval);
    }
    done.store(true);
  });
  int frames = 0;
  while (!done.load() || frames == 0) {
    layoutFrame();
    ++frames;
    std::this_thread::yield();
  }
  host.join();
  EXPECT_GT(frames, 0);

  // The host's last word holds everywhere.
  const NaviPositionInfo last = m_inner->getPosition2D();
  EXPECT_NEAR(last.postion.x, 116.0 + kFixes * 1e-4, 1e-9);
  Coord3D<double> p;
  point(NaviItemIndexCar)->getPosition(p, kOverlayCoordLonLat);
  EXPECT_NEAR(p.x, last.postion.x, 1e-6);
  PointIconParam param;
  point(NaviItemIndexCar)->iconLayers().getIconParam(param);
  EXPECT_EQ(param.layers[0].textureId, 1000 * kFixes + navi::kTextureCar);
  EXPECT_TRUE(shown(NaviItemIndexCar));  // kFixes is even
  // Fix 20 wrote slot 2 and then cleared slot 2; slots 0 and 1 hold items.
  EXPECT_EQ(tip(2, false), nullptr);
  ASSERT_NE(tip(1, true), nullptr);
  EXPECT_EQ(tip(1, true)->subIcons().getSubIconAt(1)->textureId, 19);
  EXPECT_DOUBLE_EQ(tip(1, false)->getRotateAngle(), last.carBearing + 5.0);
  // Fix 20 rebuilt the wave after fix 14 removed it.
  EXPECT_NE(wave(), nullptr);
}

}  // namespace
}  // namespace veld
