// Plain types shared by the view covering, the cull visitors and the cull
// result container.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "map_base/core/keys/grid_key.h"

namespace maco {

// Log tag of the culling code.
inline constexpr char kLogTagMaps[] = "maps";

// The grid keys of one view covering, in covering order (spiral order from
// the view's centre): bare keys (column, row, level).
using KeyGroup = std::vector<GridKey>;

// Linear search: whether `key` is in the group.
inline bool KeyGroupContains(const KeyGroup& group, GridKey key) {
  return std::find(group.begin(), group.end(), key) != group.end();
}

// An axis-aligned rectangle {x0, y0, x1, y1}: world units, or degrees
// {west, south, east, north}.
struct RectD {
  double x0;
  double y0;
  double x1;
  double y1;
};

// A point of the view on the ground, in world units.
struct ViewPoint {
  double x;
  double y;
};

// The view on the ground: four corners in world units. The edge from the
// third to the fourth corner is the edge nearest to the camera.
struct ViewQuad {
  ViewPoint p[4];
};
static_assert(sizeof(ViewQuad) == 64, "a view quadrilateral is four points of two doubles");

// Which covering made a cull result.
enum EVisitorGuid : int32_t {
  kVisitorGuidWorld = 1,
  kVisitorGuidLonLat = 2,
};

}  // namespace maco
