// Overlay animations stepped on the logic thread as the sole writer of the
// items they animate: a host thread's setters of those items and of their
// overlay are commands of the view, applied between the steps, and its
// getters read without a lock what the steps wrote; a host holding the
// overlays lock does not hold the steps of any kind up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

std::atomic<int64_t> g_mtNow{0};
int64_t MtNow() { return g_mtNow.load(); }

// An alpha fade with a zoom scale and a turn beside it, long enough to run
// through a whole test.
MapAnimationWrap LongChain(AnimationFactory& factory) {
  MapAnimationWrap chain = factory.createAlpha(1000000, kAnimationCurveLinear, 0.0, 1.0);
  chain.animation->append(factory.createZoomScale(1000000, kAnimationCurveLinear, 0, 1.0, 2.0, 1.0f));
  chain.animation->append(factory.createAttributeChange(1000000, true, kAttributeChangeDefault, 350.0f, 10.0f));
  return chain;
}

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
  MapAnimationWrap chain = LongChain(factory);
  OverlayCommandQueue& commands = facet->hostCommands();
  commands.applyPending();  // this thread drives the view's frames now

  constexpr int kSteps = 2000;
  std::atomic<int> stepped{0};
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  int tornScales = 0;
  std::thread host([&] {
    // Until the logic thread is done: the host's setters as commands (at
    // most a few waiting), its getters at once.
    for (int i = 0; !stop.load(); ++i) {
      if (commands.pendingCount() < 4 && commands.post([item, overlay, i] {
            item->setAlpha(0.5);
            item->impl()->setScale(1.0, 1.0, 1.0);
            item->setRotateAngle(static_cast<double>(i % 360));
            overlay->setOverlayPriority(i % 2 == 0 ? 80 : 81, 0);
          }))
        posted.fetch_add(1);
      (void)item->getAlpha();
      (void)item->getRotateAngle();
      double x = 0.0, y = 0.0, z = 0.0;
      item->impl()->getScale(x, y, z);
      if (x != y) ++tornScales;
    }
  });
  // At least the steps asked, and on until the host has posted a few
  // changes (on a loaded machine its thread may start late).
  constexpr int kMinPosted = 20;
  for (int i = 0; i < kSteps || posted.load() < kMinPosted; ++i) {
    commands.applyPending();
    g_mtNow.fetch_add(16);
    chain.animation->doAnimation(0, item.Get());
    stepped.fetch_add(1);
  }
  stop.store(true);
  host.join();
  commands.applyPending();
  commands.stop();
  EXPECT_GE(stepped.load(), kSteps);
  EXPECT_GE(posted.load(), kMinPosted);
  EXPECT_EQ(0, tornScales);
  EXPECT_FALSE(chain.animation->isAllEnd());
  overlay->clearAll();
  facet->removeOverlay(overlay);
  SetAnimationClock(nullptr);
}

// A step reads the item as its overlay's sole writer and its writes take
// no lock either, for each kind of step: a fade (a single value), a zoom
// scale (the point item's scale, whole with its three parts), a turn (the
// item's look) and a path move (its placement) each finish while a host
// thread holds the overlays lock (a step that took the owner's lock would
// wait for the host, which gives up only after a long wait, and fail), and
// the host then reads what they wrote.
TEST(OverlayAnimationKindsMtTest, TheKindsStepWhileAHostHoldsTheOverlaysLock) {
  using Item = MapPointOverlayItem;
  struct Case {
    const char* name;
    MapAnimationWrap (*make)(AnimationFactory& factory);
    // The host's reading of the item after the steps: true when they
    // changed it.
    bool (*changed)(const Item& item);
  };
  static const Coord3D<double> kPathEnds[2] = {{116.30, 39.90, 0.0}, {116.40, 39.95, 0.0}};
  const Case cases[] = {
      {"fade", [](AnimationFactory& f) { return f.createAlpha(1000000, kAnimationCurveLinear, 0.0, 1.0); },
       [](const Item& item) { return item.getAlpha() > 0.1; }},
      {"zoom scale",
       [](AnimationFactory& f) { return f.createZoomScale(1000000, kAnimationCurveLinear, 0, 1.0, 2.0, 1.0f); },
       [](const Item& item) {
         double x = 0.0, y = 0.0, z = 0.0;
         item.getScale(x, y, z);
         return x > 1.0 && x == y && y == z;
       }},
      {"turn",
       [](AnimationFactory& f) {
         return f.createAttributeChange(1000000, true, kAttributeChangeDefault, 10.0f, 80.0f);
       },
       [](const Item& item) { return item.getRotateAngle() > 10.0; }},
      {"path move", [](AnimationFactory& f) { return f.createPathMove(1000000, kPathEnds[0], kPathEnds[1]); },
       [](const Item& item) {
         Coord3D<double> at;
         item.getPosition(at, kOverlayCoordLonLat);
         return at.x > kPathEnds[0].x && at.y > kPathEnds[0].y;
       }},
  };
  SetAnimationClock(&MtNow);
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypePoint, true);
  facet->addOverlay(overlay);
  AnimationFactory factory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<Item>>(0, true);
    item->impl()->setPosition(kPathEnds[0], kOverlayCoordLonLat, false);
    ASSERT_TRUE(overlay->addItem(MapOverlayItemWrap(item)));
    MapAnimationWrap animation = c.make(factory);
    ASSERT_TRUE(animation.animation);
    EXPECT_TRUE(overlay_test::FinishesWhileAHostHoldsTheOverlaysLock(facet.Get(), [&] {
      for (int i = 0; i < 8; ++i) {
        g_mtNow.fetch_add(100000);
        animation.animation->doAnimation(0, item.Get());
      }
    }));
    EXPECT_TRUE(c.changed(*item->impl()));
    EXPECT_FALSE(animation.animation->isAllEnd());
    overlay->clearAll();
  }
  facet->removeOverlay(overlay);
  SetAnimationClock(nullptr);
}

}  // namespace
}  // namespace veld
