#include "overlay/navi/facet/overlay_collision_sources.h"

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/point/item/map_point_overlay_item.h"

namespace veld {

using collision::MapCollisionPointD;

// ---------------------------------------------------------------------------
// One point item

PointItemCollisionView::PointItemCollisionView(const MapOverlayItemWrap& handle, MapPointOverlayItem* item)
    : m_handle(handle), m_item(item) {}

bool PointItemCollisionView::isFocus() const { return m_item->isFocus(); }
int32_t PointItemCollisionView::getGuid() const { return m_item->getGuid(); }
int32_t PointItemCollisionView::getOrderValue() const { return m_item->getItemCode(); }
uint64_t PointItemCollisionView::getItemType() const { return m_item->getItemType(); }
bool PointItemCollisionView::isItemVisible() const { return m_item->isItemVisible(); }
bool PointItemCollisionView::isDirty() const { return m_item->isNeedUpdate(); }

void PointItemCollisionView::getLevelRange(double& minimum, double& maximum) const {
  m_item->getDisplayLevel(minimum, maximum);
}

bool PointItemCollisionView::hasMarker(int32_t index, bool focus) const {
  (void)index;
  (void)focus;
  return false;
}

bool PointItemCollisionView::getMarkerAnchorInfo(int32_t index, bool focus, MapMarkerAnchorInfo& info) {
  (void)index;
  (void)focus;
  (void)info;
  return false;
}

bool PointItemCollisionView::getMarkerDirections(int32_t index, bool focus, MapMarkerDirectionMap& directions) {
  (void)index;
  (void)focus;
  directions.clear();
  return false;
}

bool PointItemCollisionView::isMarkerVisible(int32_t index, bool focus) const {
  (void)index;
  (void)focus;
  return false;
}

void PointItemCollisionView::setMarkerDirty(int32_t index, bool focus, bool dirty) {
  (void)index;
  (void)focus;
  (void)dirty;
}

bool PointItemCollisionView::isMarkerDirty(int32_t index, bool focus) const {
  (void)index;
  (void)focus;
  return false;
}

bool PointItemCollisionView::getMarkerPlacement(int32_t index, bool focus, int32_t& direction,
                                                int32_t offset[2]) const {
  (void)index;
  (void)focus;
  (void)direction;
  (void)offset;
  return false;
}

bool PointItemCollisionView::setMarkerPlacement(int32_t index, bool focus, const MapPlacementAnimationParams& params,
                                                int32_t direction, const int32_t offset[2], bool quiet) {
  (void)index;
  (void)focus;
  (void)params;
  (void)direction;
  (void)offset;
  (void)quiet;
  return false;
}

void PointItemCollisionView::setMarkerCollisionVisible(int32_t index, bool visible, bool focus, bool refresh) {
  (void)index;
  (void)visible;
  (void)focus;
  (void)refresh;
}

bool PointItemCollisionView::isMarkerCollisionVisible(int32_t index, bool focus) const {
  (void)index;
  (void)focus;
  return false;
}

void PointItemCollisionView::setCollisionVisible(bool visible) { m_item->setItemDisplay(visible); }

void PointItemCollisionView::getLinePoints(std::vector<double>& points, bool withOffset, bool world) const {
  (void)withOffset;
  (void)world;
  points.clear();
}

void PointItemCollisionView::getPosition(MapCollisionPointD& out, bool withOffset, bool world) const {
  (void)world;
  Coord3D<double> p;
  m_item->getPosition(p, kOverlayCoordLonLat, withOffset);
  out = {p.x, p.y, p.z};
}

void PointItemCollisionView::getDrawPosition(MapCollisionPointD& out, bool world) const {
  getPosition(out, true, world);
}

void PointItemCollisionView::setPosition(const MapCollisionPointD& position, bool world, bool refresh) {
  (void)world;
  Coord3D<double> p;
  p.x = position.x;
  p.y = position.y;
  p.z = position.z;
  m_item->setPosition(p, kOverlayCoordLonLat, refresh);
}

void PointItemCollisionView::getIconInfo(MapPointIconInfo& info) const {
  PointIconParam param;
  m_item->iconLayers().getIconParam(param);
  info.iconId = param.layers[0].textureId;
}

void PointItemCollisionView::getFocusIconInfo(MapPointIconInfo& info) const {
  PointIconParam param;
  m_item->iconLayers().getFocusIconParam(param);
  info.iconId = param.layers[0].textureId;
}

// ---------------------------------------------------------------------------
// The overlay

PointOverlayCollisionSource::PointOverlayCollisionSource(const MapOverlayWrap& overlay, bool takesPart)
    : HeldOverlayCollisionSource(overlay, OverlayImpl(overlay), takesPart) {}

PointOverlayCollisionSource::~PointOverlayCollisionSource() = default;

IMapPointOverlayItem* PointOverlayCollisionSource::viewOf(const MapOverlayItemWrap& handle) {
  auto* item = dynamic_cast<MapPointOverlayItem*>(ItemImpl(handle));
  if (item == nullptr) return nullptr;
  std::unique_ptr<PointItemCollisionView>& view = m_views[item];
  if (!view) view = std::make_unique<PointItemCollisionView>(handle, item);
  return view.get();
}

IMapPointOverlayItem* PointOverlayCollisionSource::pointItemAt(int32_t index) {
  if (index < 0 || index >= m_base.itemCount()) return nullptr;
  return viewOf(m_base.itemHandleAt(index));
}

IMapPointOverlayItem* PointOverlayCollisionSource::getItemByGuid(int32_t guid) {
  return viewOf(m_base.itemHandleById(guid));
}

// ---------------------------------------------------------------------------
// Lane overlays

LaneOverlayCollisionSource::LaneOverlayCollisionSource(const MapOverlayWrap& overlay, bool takesPart)
    : HeldOverlayCollisionSource(overlay, OverlayImpl(overlay), takesPart) {}

uint64_t LaneOverlayCollisionSource::itemTypeCode(int32_t index) const {
  MapBaseOverlayItem* item = m_base.itemAt(index);
  return item != nullptr ? item->getItemType() : 0;
}

bool LaneOverlayCollisionSource::itemLinePoints(int32_t index, std::vector<MapCollisionPointD>& points) const {
  points.clear();
  MapOverlayItemWrap handle = m_base.itemHandleAt(index);
  MapBaseOverlayItem* item = ItemImpl(handle);
  if (item == nullptr) return false;
  // Polyline items keep their points (world coordinates) themselves.
  if (auto* polyline = dynamic_cast<MapPolylineOverlayItem*>(item)) {
    std::vector<vitrel::Vector3d> stored;
    polyline->getPoints(stored);
    points.reserve(stored.size());
    for (const vitrel::Vector3d& p : stored) points.push_back({p.x, p.y, p.z});
    return !points.empty();
  }
  int32_t count = 0;
  const vitrel::Vector3d* line = item->getPoints(count);
  if (line == nullptr || count < 1) return false;
  points.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) points.push_back({line[i].x, line[i].y, line[i].z});
  return true;
}

void LaneOverlayCollisionSource::itemLevelRange(int32_t index, double& minimum, double& maximum) const {
  minimum = 0.0;
  maximum = 0.0;
  if (MapBaseOverlayItem* item = m_base.itemAt(index)) item->getDisplayLevel(minimum, maximum);
}

}  // namespace veld
