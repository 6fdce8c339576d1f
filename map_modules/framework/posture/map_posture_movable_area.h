// The movable area of a map posture: the world rectangle the view must stay
// in. Checks a new area against the visible map, keeps a requested centre
// inside it and limits a zoom-out to what still fits inside it. The
// rectangle itself is kept in the posture's shared state.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/i_map_posture.h"

namespace veld {

struct MapPostureState;
class MapPostureQueries;
class MapPostureProjection;

class MapPostureMovableArea {
 public:
  MapPostureMovableArea(MapPostureState& state, const MapPostureQueries& queries,
                        const MapPostureProjection& projection)
      : m_state(state), m_queries(queries), m_projection(projection) {}
  MapPostureMovableArea(const MapPostureMovableArea&) = delete;
  MapPostureMovableArea& operator=(const MapPostureMovableArea&) = delete;

  // All zeros cancel the area; an invalid area, or one that does not
  // contain the visible map, clears it (coordType 0: longitude / latitude).
  void setMovableArea(const MapPostureRect& area, int32_t coordType);
  // The centre moved into the part of the movable area that keeps the
  // visible map inside it.
  void clampCenterToMovableArea(double& x, double& y) const;
  // The largest zoom-out towards `level` that keeps the view inside the
  // movable area.
  float limitZoomToMovableArea(float level) const;

 private:
  MapPostureState& m_state;
  const MapPostureQueries& m_queries;
  const MapPostureProjection& m_projection;
};

}  // namespace veld
