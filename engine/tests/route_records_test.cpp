// The route wrapper's host forms without a VM: geographic integers at their
// limits, the five highlight colours as unsigned values, and route items
// whose arrays the wrapper refuses.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "engine/gl_route_records.h"
#include "engine/overlay_facade.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace {

// Covers three layers of the route wrapper's input handling: degree conversion, the mapping of a
// property record to drawing parameters, and calls on an overlay made by the facade. The first two
// call conversion functions directly. The last reads back the overlay's inner object, since the
// calls themselves report nothing there.
TEST(RouteRecordsTest, DegreesBecomeTruncatedClampedIntegers) {
  // Expected values are degrees times 3600000. -0.0000001 gives -0.36, which is cut to 0, not
  // floored to -1. 600 gives 2160000000, past the 32-bit maximum, so it clamps.
  struct Case {
    double degrees;
    int32_t expected;
  };
  const Case cases[] = {
      {116.3, 418680000},
      {-0.0000001, 0},
      {-116.3, -418680000},
      {596.5, 2147400000},
      {600.0, 2147483647},
      {-600.0, -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(orvo_app::RouteDegreesToInt(c.degrees), c.expected) << c.degrees;
}

TEST(RouteRecordsTest, EachPropertySwitchBecomesItsLookFlag) {
  using Look = veld::RouteOverlayParam;
  struct Case {
    orvo_app::GLRouteSwitch which;
    // A pointer to member lets one loop test every pair of switch and flag.
    uint8_t Look::*flag;
  } cases[] = {
      {orvo_app::kRouteSwitchLineExtract, &Look::lineExtract},
      {orvo_app::kRouteSwitchUseColor, &Look::useColor},
      {orvo_app::kRouteSwitchUsePoint, &Look::reserved0},
      {orvo_app::kRouteSwitchUseCap, &Look::useCap},
      {orvo_app::kRouteSwitchCanCovered, &Look::canBeCovered},
      {orvo_app::kRouteSwitchShowArrow, &Look::showArrow},
      {orvo_app::kRouteSwitchColorGradient, &Look::needColorGradient},
      {orvo_app::kRouteSwitchClickable, &Look::coverExtra},
  };
  for (const Case& c : cases) {
    // A fresh record each time keeps the previous switch from staying on.
    orvo_app::GLRoutePropertyRecord property;
    property.switches[c.which] = 1;
    const Look look = orvo_app::RouteOverlayWrapper::RouteOverlayParamOf(property);
    int set = 0;
    // Summing the listed flags catches a switch that also turns on a neighbour's.
    for (const Case& other : cases) set += look.*(other.flag);
    EXPECT_EQ(look.*(c.flag), 1) << c.which;
    EXPECT_EQ(set, 1) << c.which;
  }
  orvo_app::GLRoutePropertyRecord property;
  property.mapRouteTexture = 38;
  // The record's colour is signed, so 0xFF102030 is stored as -15720400; the look must hold the
  // same bits as unsigned.
  property.selectFillColor = static_cast<int32_t>(0xFF102030u);
  property.x2 = 0.5f;
  property.simple3DTextureLen = 12.0f;
  property.capY2 = 0.25f;
  property.lineFillQuery = "fill";
  const Look look = orvo_app::RouteOverlayWrapper::RouteOverlayParamOf(property);
  EXPECT_EQ(look.routeTexture, 38);
  EXPECT_EQ(look.selectFillColor, 0xFF102030u);
  EXPECT_EQ(look.lineTextureInfo.x2, 0.5f);
  EXPECT_EQ(look.lineSimple3DTextureInfo.textureLen, 12.0f);
  EXPECT_EQ(look.lineCapTextureInfo.y2, 0.25f);
  EXPECT_EQ(look.fillTextureName, "fill");
}

TEST(RouteRecordsTest, HostRouteCallsPackTheirValuesAndRefuseBadArrays) {
  // Declared before the facade and the route, so it is destroyed after them.
  auto facet = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
  orvo_app::OverlayFacade facade(facet.Get());
  std::unique_ptr<orvo_app::RouteOverlayWrapper> route = facade.createRouteOverlay(false);
  ASSERT_TRUE(route);
  auto* overlay = static_cast<veld::MapRouteOverlay*>(route->handle()->overlay());

  // Negative colours wrap modulo 2^32: -2 becomes 0xFFFFFFFE.
  route->setHighlightParam(1, -1, -2, 3, 9);
  const veld::RouteHighlightState& h = overlay->inner()->highlight();
  EXPECT_EQ(std::vector<uint32_t>(h.colors, h.colors + 5),
            (std::vector<uint32_t>{1u, 0xFFFFFFFFu, 0xFFFFFFFEu, 3u, 9u}));

  const orvo_app::GLRouteOverlayDataRecord data;
  // A count of 2 with no property array behind it.
  route->addRouteItem(0, nullptr, 2, 0, data, nullptr, 0, orvo_app::kRouteDataStructured, 0);
  orvo_app::GLRoutePropertyRecord one;
  // The reverse case: a real array with a negative count.
  route->addRouteItem(0, &one, -1, 0, data, nullptr, 0, orvo_app::kRouteDataStructured, 0);
  EXPECT_TRUE(overlay->inner()->distances2D().empty());
  EXPECT_FALSE(route->keptRoute());

  // A wrapper of another kind takes nothing.
  orvo_app::RouteOverlayWrapper notARoute(facade.createPolylineOverlay(false)->sharedHandle());
  // Pointer and count agree here, so neither earlier ground for refusal applies.
  notARoute.addRouteItem(0, &one, 1, 0, data, nullptr, 0, orvo_app::kRouteDataStructured, 0);
  EXPECT_FALSE(notARoute.keptRoute());
}

}  // namespace
