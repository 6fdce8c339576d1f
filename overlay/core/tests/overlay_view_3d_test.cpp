// Whether a view draws overlay items in 3D, and the line overlay that
// hands that answer to its line items at every layout.
#include "overlay/core/overlay_view_3d.h"

#include <gtest/gtest.h>

#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/map_navi_line_overlay_item.h"
#include "overlay/route/items/tests/route_items_test_support.h"
#include "render/base/state_ids.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using route_item_test::Pixel;
using route_item_test::RouteTestView;

// A null view and a view without a state machine both answer false. With a state machine the
// answer must follow the state in both directions; switching it off again catches an answer that
// is kept after the first true.
TEST(OverlayView3D, TheHdModeStateDecides) {
  EXPECT_FALSE(ViewDrawsOverlaysIn3D(nullptr));
  point_test::PointTestView bare;
  EXPECT_FALSE(ViewDrawsOverlaysIn3D(&bare)) << "no state machine";
  RouteTestView view;
  EXPECT_FALSE(ViewDrawsOverlaysIn3D(&view));
  ASSERT_TRUE(view.getStateMachine()->SetBool(vitrel::kBoolStateHdModeShow, true));
  EXPECT_TRUE(ViewDrawsOverlaysIn3D(&view));
  ASSERT_TRUE(view.getStateMachine()->SetBool(vitrel::kBoolStateHdModeShow, false));
  EXPECT_FALSE(ViewDrawsOverlaysIn3D(&view));
}

TEST(OverlayView3D, TheLineOverlayBuildsItsLinesFromTheir3DPointsWhileTheViewDrawsIn3D) {
  RouteTestView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypePolyline, false);
  ASSERT_TRUE(overlay);
  overlay->getImpl()->setMapView(&view);
  auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolyline3DOverlayItem>>(0, false);
  MapPolyline3DOverlayItem* line = proxy->impl();
  // The overlay gets its own wrap of the proxy, while `proxy` stays in scope, so the raw `line`
  // pointer remains valid to the end of the test.
  ASSERT_TRUE(overlay->addItem(MapOverlayItemWrap(proxy.Get())));
  line->setWidths(4, 0);
  // The item is given both point sets up front, two flat points and three raised ones, so the loop
  // below changes nothing but the state.
  const Coord3D<double> flat[] = {Pixel(-50, 0), Pixel(50, 0)};
  line->setPoints(flat, 2, kOverlayCoordWorld20);
  const Coord3D<double> raised[] = {Pixel(-50, 10, 5), Pixel(0, 10, 6), Pixel(50, 10, 7)};
  line->setPoints3D(raised, 3, kOverlayCoordWorld20);

  vitrel::LayoutParameter layout(&view.framework);
  // The closing false matters: it shows that a layout also takes the 3D mode back from an item
  // that had it, not only that it hands it out.
  for (bool on : {false, true, false}) {
    ASSERT_TRUE(view.getStateMachine()->SetBool(vitrel::kBoolStateHdModeShow, on));
    overlay->getImpl()->Layout(&layout);
    EXPECT_EQ(line->is3DMode(), on) << on;
  }
  // The overlay is emptied and loses its view pointer while `view` still exists, because the view
  // belongs to this test and not to the overlay.
  overlay->getImpl()->clearAll();
  overlay->getImpl()->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
