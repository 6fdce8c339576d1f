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
#include "platform/tests/wait_until.h"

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

// The view's logic thread drives the facet's command queue, as the view's
// frame step does: the host's fixes and settings are commands applied at the
// start of a frame, so no item changes during a frame (a direct write from
// the host thread would land mid-frame), and every call that returned before
// a frame started has applied by that frame's layout.
TEST_F(NaviControllerMtTest, HostUpdatesApplyOnTheLogicThreadByTheNextFrame) {
  constexpr int kUpdates = 200;
  auto lonOf = [](int i) { return 116.0 + i * 1e-5; };
  std::atomic<int> returned{0};
  std::atomic<bool> driving{false};
  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  int lagging = 0;
  int changedMidFrame = 0;
  std::thread logic([&] {
    m_facet->hostCommands().applyPending();
    driving.store(true);
    while (!done.load()) {
      const int before = returned.load();
      m_facet->hostCommands().applyPending();
      ++frames;
      if (before == 0) continue;
      // No lock: the logic thread is the items' one writer, so nothing
      // changes between the frame's first and last read.
      Coord3D<double> first;
      point(NaviItemIndexCar)->getPosition(first, kOverlayCoordLonLat);
      if (first.x < lonOf(before) - 1e-9) ++lagging;
      for (int r = 0; r < 8; ++r) {
        (void)point(NaviItemIndexCompass)->getRotateAngle();
        (void)point(NaviItemIndexCar)->isItemVisible();
        std::this_thread::yield();
      }
      Coord3D<double> last;
      point(NaviItemIndexCar)->getPosition(last, kOverlayCoordLonLat);
      if (last.x != first.x) ++changedMidFrame;
    }
    m_facet->hostCommands().applyPending();
  });
  engine_test::WaitUntil([&] { return driving.load(); });
  std::thread host([&] {
    for (int i = 1; i <= kUpdates; ++i) {
      m_controller->setNaviPositionInfo(Fix(lonOf(i), 40.0, static_cast<float>(i % 360), 10.0f), kOverlayCoordLonLat);
      m_controller->setItemVisible(navi::kItemCars, i % 2 == 0);
      m_controller->setDirIndicatorAngle(i % 360);
      if (i % 50 == 0) {
        // A call that answers waits for its frame.
        NaviAdasTipsData tip;
        tip.slot = (i / 50) % 3;
        tip.signResID = i;
        tip.signBgResID = i + 1;
        EXPECT_TRUE(m_controller->tips().setAdasItemsData(tip));
      }
      returned.store(i);
      if (i % 16 == 0) std::this_thread::yield();
    }
  });
  host.join();
  // Two more frames after the last call returned.
  const int seen = frames.load();
  engine_test::WaitUntil([&] { return frames.load() >= seen + 2; });
  done.store(true);
  logic.join();

  EXPECT_EQ(lagging, 0);
  EXPECT_EQ(changedMidFrame, 0);
  EXPECT_EQ(m_facet->hostCommands().pendingCount(), 0u);
  Coord3D<double> p;
  point(NaviItemIndexCar)->getPosition(p, kOverlayCoordLonLat);
  EXPECT_NEAR(p.x, lonOf(kUpdates), 1e-9);
  EXPECT_TRUE(shown(NaviItemIndexCar));  // kUpdates is even
  // The last tip (call 200, slot 1) was made with its sign.
  ASSERT_NE(tip(1, true), nullptr);
  EXPECT_EQ(tip(1, true)->subIcons().getSubIconAt(1)->textureId, kUpdates);
}

// A controller destroyed while its commands wait drops them (its set is
// gone); the queue runs on with nothing left of it.
TEST_F(NaviControllerMtTest, CommandsOfADestroyedControllerAreDropped) {
  std::thread logic([&] { m_facet->hostCommands().applyPending(); });
  logic.join();  // another thread now drives the queue
  m_controller->setNaviPositionInfo(Fix(117.0, 41.0, 10.0f), kOverlayCoordLonLat);
  m_controller->setVisible(false);
  EXPECT_EQ(m_facet->hostCommands().pendingCount(), 2u);
  m_facet->destroyNaviOverlayController(m_controller);
  m_controller = nullptr;
  std::thread frame([&] { m_facet->hostCommands().applyPending(); });
  frame.join();
  EXPECT_EQ(m_facet->hostCommands().pendingCount(), 0u);
}

}  // namespace
}  // namespace veld
