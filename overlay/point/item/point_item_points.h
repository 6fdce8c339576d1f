// The associated points of a point item: a list of positions kept with the
// item (longitude/latitude input stored as level-20 world units) and the
// mode they are shown in. A change asks the item for a new layout; a new
// mode also makes the card markers apply their layout variant again. The
// body reads the item that holds it: map_point_overlay_item_points.cpp.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/core/map_overlay_types.h"

namespace veld {

class MapPointOverlayItem;

class PointItemPoints {
 public:
  explicit PointItemPoints(MapPointOverlayItem& item);
  PointItemPoints(const PointItemPoints&) = delete;
  PointItemPoints& operator=(const PointItemPoints&) = delete;

  void setPoints(const std::vector<Coord3D<double>>& points, OverlayCoordType type);
  // Appends to `out` in longitude/latitude, or copies the world points.
  void getPoints(std::vector<Coord3D<double>>& out, OverlayCoordType type) const;
  void setPointsMode(int32_t mode);
  int32_t getPointsMode() const;

 private:
  MapPointOverlayItem& m_item;
  std::vector<Coord3D<double>> m_points;
  OverlayCoordType m_type = kOverlayCoordWorld20;
  int32_t m_mode = 0;
};

}  // namespace veld
