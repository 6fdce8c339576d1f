// The fixture of the navigation controller's tests: a counting map view with
// its facets, the controller made through the view's overlays facet, and
// read-backs of the items the controller keeps.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_navi_overlay_controller.h"

namespace veld {
namespace navi_test {

// Gives each test a live navigation controller and ways to inspect what it holds. SetUp builds the
// view, then its facets, then the controller, since each step takes what the one before it made;
// TearDown hands the controller back to the facet. The item read-backs go through m_inner, while
// tip and wave look an item up by id in one of the controller's overlays. A read-back answers null
// when the item is absent.
class NaviControllerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = vitrel::MakeSmart<overlay_test::CountingMapView>(21);
    m_view->createFacets();
    m_facet = GetMapOverlaysOperator(m_view.Get());
    ASSERT_TRUE(m_facet);
    m_controller = m_facet->createNaviOverlayController(m_view.Get(), true);
    ASSERT_NE(m_controller, nullptr);
    m_inner = m_controller->getInner();
  }
  // Runs even when an ASSERT in SetUp ended it early, so the controller may still be null here.
  void TearDown() override {
    if (m_controller != nullptr) m_facet->destroyNaviOverlayController(m_controller);
  }

  // The local wrap is gone on return, so use the raw pointer only while the controller still keeps
  // the item.
  MapBaseOverlayItem* item(int32_t index) const {
    MapOverlayItemWrap wrap = m_inner->findItem(index);
    return wrap ? wrap->getImpl() : nullptr;
  }
  // Null means either no item at this index or an item of another type; the casts below behave the
  // same way.
  MapNaviPointOverlayItem* point(int32_t index) const { return dynamic_cast<MapNaviPointOverlayItem*>(item(index)); }
  MapSkeletonOverlayItem* skeleton() const {
    return dynamic_cast<MapSkeletonOverlayItem*>(item(NaviItemIndexSkeleton));
  }
  MapArcOverlayItem* arc() const { return dynamic_cast<MapArcOverlayItem*>(item(NaviItemIndexArc)); }
  MapNaviLineOverlayItem* line() const { return dynamic_cast<MapNaviLineOverlayItem*>(item(NaviItemIndexEndLine)); }
  // Shown as the controller's visibility sets it: the item base flag and,
  // for point items, all three layer flags.
  bool shown(int32_t index) const {
    // A missing item counts as not shown, so a false answer alone doesn't prove that the item
    // exists and is hidden.
    MapBaseOverlayItem* base = item(index);
    if (base == nullptr || !base->isItemVisible()) return false;
    if (auto* p = dynamic_cast<MapPointOverlayItem*>(base)) {
      bool a = false, b = false, c = false;
      p->iconLayers().getVisible(a, b, c);
      return a && b && c;
    }
    return true;
  }
  MapNaviPointOverlayItem* tip(int32_t slot, bool sign) const {
    MapOverlayWrap adas = m_controller->getOverlay(kNaviOverlayAdas);
    if (!adas) return nullptr;
    // Ids step by two per slot: slot 3 is the chosen base plus 6.
    MapOverlayItemWrap wrap = adas->getItemById((sign ? navi::kAdasSignIdBase : navi::kAdasDirectionIdBase) + 2 * slot);
    return wrap ? dynamic_cast<MapNaviPointOverlayItem*>(wrap->getImpl()) : nullptr;
  }
  MapNaviPointRadarWaveOverlayItem* wave() const {
    MapOverlayWrap v2x = m_controller->getOverlay(kNaviOverlayV2x);
    if (!v2x) return nullptr;
    MapOverlayItemWrap wrap = v2x->getItemById(navi::kV2xItemId);
    return wrap ? dynamic_cast<MapNaviPointRadarWaveOverlayItem*>(wrap->getImpl()) : nullptr;
  }
  // Longitude comes first and the altitude is zero; fields not set here keep the defaults of
  // NaviPositionInfo.
  static NaviPositionInfo Fix(double lon, double lat, float bearing, float pitch = 0.0f) {
    NaviPositionInfo info;
    info.postion = Coord3D<double>{lon, lat, 0.0};
    info.carBearing = bearing;
    info.carPitch = pitch;
    return info;
  }

  vitrel::SmartPtr<overlay_test::CountingMapView> m_view;
  // Declared after m_view, so it is released before the view.
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> m_facet;
  MapNaviOverlayController* m_controller = nullptr;
  MapNaviOverlayControllerInnerImpl* m_inner = nullptr;
};

}  // namespace navi_test
}  // namespace veld
