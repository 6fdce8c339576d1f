/*
 * Turns heat placemarks into one heat item per point and tests whether an item shows in a view.
 * Building only copies coordinates, weight, zoom range and attributes. The map projection waits
 * for the first position query, which stores its result in the item, and the visibility test goes
 * through that same query before asking the camera for a screen point.
 */
#include "smartmap/smart_heat_item.h"

#include <math.h>
#include <string.h>

#include "qtk/geo_converter.h"
#include "render/math/camera.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

constexpr double kUnsetTolerance = 1e-13;
constexpr char kHeatLogTag[] = "heat";

bool IsUnset(double value) { return fabs(value - kHeatUnset) <= kUnsetTolerance; }

void AddItem(const SmartHeatPlacemark& placemark, const SmartCoordinate& at,
             std::vector<vitrel::SmartPtr<CZvSmartMapHeatItem>>& items) {
  auto item = vitrel::MakeSmart<CZvSmartMapHeatItem>();
  item->longitude = at.x;
  item->latitude = at.y;
  item->height = at.z;
  item->weight = static_cast<float>(placemark.weight);
  item->minZoom = static_cast<float>(placemark.minZoom);
  item->maxZoom = static_cast<float>(placemark.maxZoom);
  memcpy(item->attributes, placemark.attributes, sizeof item->attributes);
  items.push_back(item);
}

}  // namespace

CZvSmartMapHeatItem::~CZvSmartMapHeatItem() {
  SmartLog(vitrel::kLogLevelInfo, kHeatLogTag, __PRETTY_FUNCTION__, __LINE__, "[this=%p]release heatItem obj:%p.",
           static_cast<void*>(this), static_cast<void*>(this));
}

void CZvSmartMapHeatItem::GetWorldPosition(double& x, double& y, double& z) {
  // Projects only while all three fields still hold the unset mark, so later changes to longitude
  // or latitude don't move an item already projected. The height is not used: world z becomes 0.
  if (IsUnset(worldX) && IsUnset(worldY) && IsUnset(worldZ)) {
    veld::LonLatToPixel20(longitude, latitude, worldX, worldY);
    worldZ = 0.0;
  }
  x = worldX;
  y = worldY;
  z = worldZ;
}

// Returns false without a camera and leaves the outputs untouched; true says nothing about the
// point being on screen.
bool CZvSmartMapHeatItem::GetScreenPosition(vitrel::Camera* camera, double& x, double& y, double& depth) {
  if (camera == nullptr) return false;
  double wx = 0.0;
  double wy = 0.0;
  double wz = 0.0;
  GetWorldPosition(wx, wy, wz);
  vitrel::Vector3f screen;
  camera->WorldToScreen(screen, vitrel::Vector3d(wx, wy, wz), false);
  x = screen.x;
  y = screen.y;
  depth = screen.z;
  return true;
}

bool CZvSmartMapHeatItem::IsVisible(const SmartHeatView& view) {
  // The fraction is dropped before the range test, and both ends count: at zoom 15.9 the test uses
  // 15, so a maxZoom of 15 still shows the item and a minZoom of 15.5 hides it.
  const int32_t zoom = static_cast<int32_t>(view.zoom);
  if (static_cast<float>(zoom) < minZoom || static_cast<float>(zoom) > maxZoom) return false;
  if (view.camera == nullptr) return false;
  // Widens the viewport on all four sides, so an item whose point lies just outside still counts
  // as visible.
  const int32_t margin = static_cast<int32_t>(view.scale * kHeatMarginPixels);
  const vitrel::CameraViewport& viewport = view.camera->GetViewport();
  const double left = static_cast<double>(viewport.x) - margin;
  const double top = static_cast<double>(viewport.y) - margin;
  const double right = static_cast<double>(viewport.x) + viewport.width + margin;
  const double bottom = static_cast<double>(viewport.y) + viewport.height + margin;
  double x = 0.0;
  double y = 0.0;
  double depth = 0.0;
  if (!GetScreenPosition(view.camera, x, y, depth)) return false;
  return x >= left && x <= right && y >= top && y <= bottom;
}

// Appends to the list without clearing it; a null placemark or one without geometry adds nothing.
void BuildHeatItems(const SmartHeatPlacemark* placemark, std::vector<vitrel::SmartPtr<CZvSmartMapHeatItem>>& items) {
  if (placemark == nullptr || !placemark->geometry) return;
  const SmartGeometry* geometry = placemark->geometry.Get();
  if (geometry->kind() == kGeometryPoint) {
    AddItem(*placemark, static_cast<const SmartPointGeometry*>(geometry)->coordinate, items);
  } else if (geometry->kind() == kGeometryMultiPoint) {
    for (const SmartGeometryPtr& member : static_cast<const SmartMultiGeometry*>(geometry)->members) {
      // Empty members and nested multi-geometries are skipped, not descended into.
      if (member && member->kind() == kGeometryPoint) {
        AddItem(*placemark, static_cast<const SmartPointGeometry*>(member.Get())->coordinate, items);
      }
    }
  }
}

}  // namespace smartmap
