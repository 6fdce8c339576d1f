/*
 * Adapts the 3D point item to a compass: the ring texture lives in icon layer 0 and each direction
 * marker becomes a sub-icon. Adding a marker appends to those present, so a caller that replaces
 * the set clears it first.
 */
#include "map_modules/business/overlay/map_gps_compass_item.h"

namespace veld {

MapGPSCompassItem::MapGPSCompassItem(int32_t itemCode, bool threadSafe) : MapPoint3DOverlayItem(itemCode, threadSafe) {
  // Folded until its first expand: the expand grows ring and markers from 0.
  setScale(0.0, 0.0, 0.0);
  setAnimScale(0.0, 0.0);
}

MapGPSCompassItem::~MapGPSCompassItem() = default;

void MapGPSCompassItem::setMode(int32_t mode) {
  ItemLock lock(this, __LINE__);
  m_mode = mode;
}

int32_t MapGPSCompassItem::getMode() const {
  ItemLock lock(this, __LINE__);
  return m_mode;
}

void MapGPSCompassItem::set3DMode(bool on) {
  ItemLock lock(this, __LINE__);
  m_3DMode = on;
}

bool MapGPSCompassItem::is3DMode() const {
  ItemLock lock(this, __LINE__);
  return m_3DMode;
}

void MapGPSCompassItem::clearDirectionMarkers() {
  clearSubIcons();
  // Numbering can restart because the sub-icons that held the earlier ids were cleared just
  // before.
  m_nextMarkerId = 1;
}

void MapGPSCompassItem::addDirectionMarker(double dx, double dy, const CompassMarkerDesc& marker) {
  PointSubIcon icon;
  icon.id = m_nextMarkerId++;
  icon.textureId = marker.textureId;
  icon.offsetX = dx;
  icon.offsetY = dy;
  icon.scale = marker.textureScale;
  // One size serves as width and height, so a marker is displayed square.
  icon.displayWidth = marker.size;
  icon.displayHeight = marker.size;
  icon.hitTestable = false;
  addSubIcon(icon);
}

int32_t MapGPSCompassItem::getDirectionMarkerCount() const { return getSubIconCount(); }

void MapGPSCompassItem::setCompassTexture(int32_t textureId, double scale) {
  PointIconParam param;
  // The current parameters are read first so that changing the first layer's texture and scale
  // keeps the other icon settings.
  getIconParam(param);
  param.layers[0].textureId = textureId;
  param.layers[0].layerScale = static_cast<float>(scale);
  setIconParam(param);
}

int32_t MapGPSCompassItem::getCompassTexture() const {
  PointIconParam param;
  getIconParam(param);
  return param.layers[0].textureId;
}

}  // namespace veld
