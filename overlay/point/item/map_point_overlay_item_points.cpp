// The associated points of MapPointOverlayItem (PointItemPoints), kept
// with the item that holds them and asking it for a new layout; the class
// is declared below the item, its body built on it.
#include "overlay/core/item/item_value_rules.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/item/point_item_points.h"
#include "qtk/geo_converter.h"

namespace veld {

// The lock is a named local, so it is held until the enclosing block ends and a block can take it
// only once.
#define POINTS_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)
#define POINTS_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

PointItemPoints::PointItemPoints(MapPointOverlayItem& item) : m_item(item) {}

void PointItemPoints::setPoints(const std::vector<Coord3D<double>>& points, OverlayCoordType type) {
  {
    // The inner block releases this lock before setNeedUpdate runs below.
    POINTS_LOCKED();
    if (type != kOverlayCoordLonLat && type != kOverlayCoordLonLatAlt) {
      m_points = points;
      m_type = type;
    } else {
      m_points.clear();
      m_points.reserve(points.size());
      for (const Coord3D<double>& p : points) {
        Coord3D<double> w;
        LonLatToPixel20(p.x, p.y, w.x, w.y);
        // The height is converted by the caller's type, before m_type becomes world-20.
        w.z = m_item.convertLength(p.z, type);
        m_points.push_back(w);
      }
      // Lon/lat input is thus stored as world-20, and a later world-20 read returns it by plain
      // copy.
      m_type = kOverlayCoordWorld20;
    }
  }
  m_item.setNeedUpdate(true, true);
}

void PointItemPoints::getPoints(std::vector<Coord3D<double>>& out, OverlayCoordType type) const {
  POINTS_LOCKED_READ();
  if (type == kOverlayCoordWorld20 && m_type == kOverlayCoordWorld20) {
    out = m_points;
    return;
  }
  // Any other combination returns with out untouched, even when the requested type equals a stored
  // type other than world-20.
  if (type != kOverlayCoordLonLat && type != kOverlayCoordLonLatAlt) return;
  for (const Coord3D<double>& p : m_points) {
    Coord3D<double> g;
    KeptPixel20ToLonLat(p.x, p.y, true, g.x, g.y);
    g.z = ConvertScreenLength(m_type, p.z);
    out.push_back(g);
  }
}

void PointItemPoints::setPointsMode(int32_t mode) {
  {
    POINTS_LOCKED();
    // An unchanged mode leaves the function here, so it neither requests an update nor clears the
    // markers' variants.
    if (mode == m_mode) return;
    m_mode = mode;
  }
  m_item.setNeedUpdate(true, true);
  // Called after the block because this operation takes the item's lock itself.
  m_item.cardMarkers().clearCardMarkerVariants();
}

int32_t PointItemPoints::getPointsMode() const {
  POINTS_LOCKED_READ();
  return m_mode;
}

}  // namespace veld
