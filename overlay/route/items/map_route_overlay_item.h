// The route line item (item type bit 0x400): one run of the navigation
// route, or with the arrow bit 0x400000 the arrow drawn along it. It adds
// to the 3D gradient item the passed-route colours (the overlay's, or the
// theme's through the item's theme token), a choice among four layouts that
// hand the uploaded mesh to the route renderers with the route's draw-order
// keys, a translucent copy where buildings hide a 3D line, and the flowing
// arrow's texture offset.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/route/items/map_polyline3d_gradient_overlay_item.h"
#include "overlay/route/items/route_line_item_rules.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

struct OverlayLinePass;
struct OverlayLineMesh;

class MapRouteOverlayItem : public MapPolyline3DGradientOverlayItem {
 public:
  MapRouteOverlayItem(int32_t code, bool useColorProperty, bool threadSafe);
  ~MapRouteOverlayItem() override;

  // The gradient item's recalculation, then the flow update.
  bool recalculate(IMapView* view, bool is3D) override;
  void updateTheme(const std::string& theme, int32_t mode) override;
  // A key equal to the current one changes nothing; a new one is stored
  // and, with an owner overlay that has a view, applied at once.
  void setThemeTokenKey(const std::string& key) override;
  void LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) override;

  virtual void setPassedColors(uint32_t first, uint32_t second);
  virtual void LayoutPlainLine3D(IMapView* view, vitrel::LayoutParameter* layout, bool second);
  virtual void LayoutLineColor3D(IMapView* view, vitrel::LayoutParameter* layout, bool second);
  virtual void LayoutColorLine(IMapView* view, vitrel::LayoutParameter* layout, bool second);
  virtual void LayoutPlainLine2D(IMapView* view, vitrel::LayoutParameter* layout, bool second);

  // Arrow items only; other items ignore it.
  void setArrowFlow(bool on);
  bool getArrowFlow() const { return m_arrowFlow; }
  // Appends the occlusion pass when the item is occlusion-transparent, flat
  // and its view hides occluded route parts.
  void addOcclusionPass(std::vector<int32_t>& passes) const;
  // The route overlay's render mode of the item (the pass's colour mode).
  void setRenderMode(int32_t mode) { m_renderMode = mode; }
  int32_t getRenderMode() const { return m_renderMode; }

  bool isArrowItem() const { return (getItemType() & kItemTypeBitRouteArrow) != 0; }
  // The route overlay marks the items of its arrow look with the arrow bit.
  void markArrowItem() { addItemType(kItemTypeBitRouteArrow); }
  // The passed colour of a pass: the themed one when the theme gave any.
  uint32_t passedColor(bool second) const;
  bool hasThemedPassedColors() const { return m_themedColors; }
  const RouteFlow& flow() const { return m_flow; }

 private:
  void layoutVariant(IMapView* view, vitrel::LayoutParameter* layout, bool second, RouteLayoutVariant variant);
  void applyThemeValue(const std::string& value);

  uint32_t m_defaultPassed[2] = {kRouteDefaultPassedColor, kRouteDefaultPassedColor};
  uint32_t m_themedPassed[2] = {kRouteDefaultPassedColor, kRouteDefaultPassedColor};
  bool m_themedColors = false;
  RouteFlow m_flow;
  bool m_arrowFlow = false;
  int32_t m_renderMode = 0;
};

// The counted outer object of a route line item: the route overlay makes
// its items through it (the item factory never makes route items).
class MapRouteOverlayItemProxy : public MapOverlayItemProxy {
 public:
  MapRouteOverlayItemProxy(int32_t code, bool useColorProperty, bool threadSafe)
      : MapOverlayItemProxy(vitrel::MakeSmart<MapRouteOverlayItem>(code, useColorProperty, threadSafe).Detach()) {}
  MapRouteOverlayItem* impl() const { return static_cast<MapRouteOverlayItem*>(getImpl()); }
};

}  // namespace veld
