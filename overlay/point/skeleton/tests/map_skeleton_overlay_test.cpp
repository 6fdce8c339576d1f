/*
 * Checks two behaviours of the skeleton overlay against a counting view: which zooms and
 * visibility let its items lay out, and when clearing it sends a business message. The fixture
 * creates the overlay through the view's overlays operator, and the tests drive the overlay's
 * layout directly.
 */
#include "overlay/point/skeleton/map_skeleton_overlay.h"

#include <gtest/gtest.h>

#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

using overlay_test::CountingMapView;

// An item that counts its layouts.
class CountedLayoutItem : public overlay_test::SquareItem {
 public:
  CountedLayoutItem(int32_t code, bool threadSafe) : SquareItem(code, threadSafe) {}
  // Never reads its parameter, so the tests can start a layout with nullptr.
  void Layout(vitrel::LayoutParameter*) override { ++layouts; }
  int layouts = 0;
};
using CountedLayoutItemProxy = MapOverlayItemProxyOf<CountedLayoutItem>;

class SkeletonOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = vitrel::MakeSmart<CountingMapView>(3);
    view->createFacets();
    facet = GetMapOverlaysOperator(view.Get());
    ASSERT_TRUE(facet);
    overlay = facet->createOverlay(kMapOverlayTypeSkeleton, true);
    ASSERT_TRUE(overlay);
  }
  // A running total, so callers compare the values before and after a step.
  int32_t Sent() { return GetMapBusinessDataOperator(view.Get())->getSentCount(kBusinessOverlayChanged); }

  vitrel::SmartPtr<CountingMapView> view;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet;
  MapOverlayWrap overlay;
};

TEST_F(SkeletonOverlayTest, ItemsLayOutOnlyWithinTheDisplayLevels) {
  EXPECT_EQ(overlay->getType(), kMapOverlayTypeSkeleton);
  auto first = vitrel::MakeSmart<CountedLayoutItemProxy>(0, true);
  auto second = vitrel::MakeSmart<CountedLayoutItemProxy>(1, true);
  overlay->addItem({first, second});
  overlay->setDisplayLevels(10, 18);
  struct Case {
    float zoom;
    int layouts;
  };
  // Both ends of the 10 to 18 range are inclusive: 18.0 and 10.0 lay out once, 9.5 and 18.5 not at
  // all.
  for (const Case& c : {Case{9.5f, 0}, Case{18.5f, 0}, Case{18.0f, 1}, Case{10.0f, 1}}) {
    SCOPED_TRACE(c.zoom);
    first->impl()->layouts = 0;
    second->impl()->layouts = 0;
    view->zoomPosture.zoom = c.zoom;
    overlay->getImpl()->Layout(nullptr);
    EXPECT_EQ(first->impl()->layouts, c.layouts);
    EXPECT_EQ(second->impl()->layouts, c.layouts);
  }
  // Hidden: nothing.
  overlay->setVisible(false);
  // The last case left the count at 1 and the zoom at 10.0, within the range, so a zero now comes
  // from the hiding alone.
  first->impl()->layouts = 0;
  overlay->getImpl()->Layout(nullptr);
  EXPECT_EQ(first->impl()->layouts, 0);
}

TEST_F(SkeletonOverlayTest, LowLayerPrioritiesAnnounceTheClearEvenWhenEmpty) {
  struct Case {
    int32_t layer;
    int32_t messages;
  };
  // The overlay holds no items here; layer 80 still sends one message, while 81 sends none.
  for (const Case& c : {Case{80, 1}, Case{81, 0}, Case{100, 0}}) {
    SCOPED_TRACE(c.layer);
    overlay->setOverlayPriority(c.layer, 0);
    // Read after the priority change, so that only messages from the clear are counted.
    const int32_t before = Sent();
    overlay->clearAll();
    EXPECT_EQ(Sent() - before, c.messages);
  }
  // The clear still removes the items.
  overlay->addItem({overlay_test::MakeSquareItem(1, 1)});
  // The layer is still 100 from the last case, so this is a clear that sends no message.
  overlay->clearAll();
  EXPECT_EQ(overlay->getItemCount(), 0);
}

}  // namespace
}  // namespace veld
