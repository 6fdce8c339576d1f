#include "overlay/core/map_polygon_overlay_item.h"

#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/theme_handler_factory.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_tools.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/icon_quad.h"
#include "qtk/geo_converter.h"

namespace veld {

MapPolygonOverlayItem::MapPolygonOverlayItem(int32_t priority, bool lock)
    : MapBaseOverlayItem(priority, lock), m_drawer(std::make_unique<PolygonDrawer>()) {
  addItemType(kMapOverlayItemTypePolygon);
  m_drawer->setDrawingKind(polygon::kDrawKindFill);
}

MapPolygonOverlayItem::~MapPolygonOverlayItem() { m_drawer.reset(); }

IMapView* MapPolygonOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

void MapPolygonOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (view == nullptr || !isItemVisible()) return;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  PolygonCamera camera;
  posture->getViewProjectionMatrix(camera.viewProjection);
  MapViewIconPosture(posture).getCameraPosition(camera.origin[0], camera.origin[1], camera.origin[2]);
  camera.valid = true;
  // The ring and its triangles change under the lock (setPoints).
  ItemLock lock(this, __LINE__);
  m_drawer->Layout(layout, camera);
}

bool MapPolygonOverlayItem::isIntersectCircle(double x, double y, int32_t /*radius*/) const {
  IMapView* view = ownerView();
  if (view == nullptr || !isItemVisible() || !isClickable()) return false;
  ItemLock lock(this, __LINE__);
  IMapPosture* posture = view->getPosture();
  double wx = 0.0;
  double wy = 0.0;
  if (posture == nullptr || !posture->screenToP20(x, y, wx, wy)) return false;
  return m_drawer->hitTest(wx, wy);
}

void MapPolygonOverlayItem::setPoints(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType type) {
  ItemLock lock(this, __LINE__);
  if (points == nullptr) return;
  const int32_t count = numPoint < 0 ? 0 : numPoint;
  if (count > polygon::kMaxPoints) {
    VELD_LOGI(kPolygonLogTag, "[this=%p][MapPolygonOverlayItem] setPoints numPoint > %d numPoint = %d ",
              static_cast<void*>(this), polygon::kMaxPoints, numPoint);
    return;
  }
  const bool geographic = type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt;
  std::vector<Coord3D<double>> ring(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    ring[i] = points[i];
    if (geographic) LonLatToPixel20(points[i].x, points[i].y, ring[i].x, ring[i].y);
  }
  m_drawer->setPoints(ring);
  if (count < polygon::kMinPoints) {
    VELD_LOGI(kPolygonLogTag, "[this=%p][MapPolygonOverlayItem] setPoints numPoint < 3 numPoint = %d ",
              static_cast<void*>(this), numPoint);
  }
}

void MapPolygonOverlayItem::setColor(uint32_t argb) {
  ItemLock lock(this, __LINE__);
  m_drawer->setFillColor(argb);
}

uint32_t MapPolygonOverlayItem::getColor() const { return m_drawer->getFillColor(); }

void MapPolygonOverlayItem::updateTheme(const std::string& theme, int32_t mode) {
  const std::string key = getThemeTokenKey();
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  ThemeHandlerFactory* service = view != nullptr ? view->getThemeHandlerFactory() : nullptr;
  if (key.empty() || service == nullptr) return;
  IThemeHandler* handler = service->create(owner->Attributes().getGuid(), theme, mode);
  if (handler == nullptr) {
    VELD_LOGI(kPolygonThemeLogTag, "[this=%p]themeHandler create error theme:%s, mode:%d", static_cast<void*>(this),
              theme.c_str(), mode);
    return;
  }
  if (GetThemeTokenKind(key) >= kThemeTokenKindNone) {
    service->release(handler);
    return;
  }
  const std::string value = handler->getValue(key);
  if (value.empty()) {
    VELD_LOGI(kPolygonThemeLogTag, "[this=%p]GetValue: empty, tokeyKey:%s", static_cast<void*>(this), key.c_str());
    service->release(handler);
    return;
  }
  const int32_t color = MapOverlayTools::convert2ColorInt(value);
  {
    ItemLock lock(this, __LINE__);
    m_drawer->setFillColor(static_cast<uint32_t>(color));
  }
  service->release(handler);
  VELD_LOGI(kPolygonThemeLogTag, "[this=%p]tokenkey:%s tokevalue:%s color:%d\n", static_cast<void*>(this), key.c_str(),
            value.c_str(), color);
}

void MapPolygonOverlayItem::refreshStyle() {
  IMapView* view = ownerView();
  if (view == nullptr) return;
  std::string theme;
  int32_t mode = 0;
  view->getCurrentTheme(&theme, &mode);
  updateTheme(theme, mode);
}

}  // namespace veld
