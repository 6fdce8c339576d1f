// Overlay animations stepped on the logic thread while a host thread calls
// the setters of the items they animate and of their overlay: the kinds'
// writes and the host's calls meet only under the owner overlay's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

std::atomic<int64_t> g_mtNow{0};
int64_t MtNow() { return g_mtNow.load(); }

TEST(OverlayAnimationKindsMtTest, HostSettersWhileTheKindsStep) {
  SetAnimationClock(&MtNow);
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypePoint, true);
  facet->addOverlay(overlay);
  auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  ASSERT_TRUE(overlay->addItem(MapOverlayItemWrap(item)));
  AnimationFactory factory;
  // An alpha fade with a zoom scale and a turn beside it, long enough to
  // run through the whole test.
  MapAnimationWrap chain = factory.createAlpha(1000000, kAnimationCurveLinear, 0.0, 1.0);
  chain.animation->append(factory.createZoomScale(1000000, kAnimationCurveLinear, 0, 1.0, 2.0, 1.0f));
  chain.animation->append(factory.createAttributeChange(1000000, true, kAttributeChangeDefault, 350.0f, 10.0f));

  constexpr int kSteps = 2000;
  std::atomic<int> stepped{0};
  std::atomic<bool> stop{false};
  std::thread host([&] {
    // Until the logic thread is done: the host's setters and getters.
    for (int i = 0; !stop.load(); ++i) {
      item->setAlpha(0.5);
      (void)item->getAlpha();
      item->impl()->setScale(1.0, 1.0, 1.0);
      item->setRotateAngle(static_cast<double>(i % 360));
      overlay->setOverlayPriority(i % 2 == 0 ? 80 : 81, 0);
    }
  });
  for (int i = 0; i < kSteps; ++i) {
    g_mtNow.fetch_add(16);
    chain.animation->doAnimation(0, item.Get());
    stepped.fetch_add(1);
  }
  stop.store(true);
  host.join();
  EXPECT_EQ(kSteps, stepped.load());
  EXPECT_FALSE(chain.animation->isAllEnd());
  overlay->clearAll();
  facet->removeOverlay(overlay);
  SetAnimationClock(nullptr);
}

}  // namespace
}  // namespace veld
