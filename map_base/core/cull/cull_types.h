// Plain types shared by the view covering, the cull visitors and the cull
// result container. The view's geometry (RectD, ViewPoint, ViewQuad) and
// its families of data types come with the visible area (visible_area.h).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/visible_area.h"
#include "map_base/core/util/diagnostics_log.h"

namespace maco {

// The culling code logs under the map core's "maps" tag (kLogTagMaps).

// The grid keys of one view covering, in covering order (spiral order from
// the view's centre): bare keys (column, row, level).
using KeyGroup = std::vector<GridKey>;

// Linear search: whether `key` is in the group.
inline bool KeyGroupContains(const KeyGroup& group, GridKey key) {
  return std::find(group.begin(), group.end(), key) != group.end();
}

// Which covering made a cull result.
enum EVisitorGuid : int32_t {
  kVisitorGuidWorld = 1,
  kVisitorGuidLonLat = 2,
};

}  // namespace maco
