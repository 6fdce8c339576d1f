// What every line observer of bmd road features does the same way: it
// starts the road record of a feature from the feature and its style, and
// hands the feature's points to its line expander. The road and subway line
// observers read their features through these; each sets what its own
// scene decides (the feature code, the kind, the flags) and converts
// tile-local coordinates to world units in its own frame.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/roads/road/bmd_line_expand.h"
#include "map_base/roads/road/road_expand_constants.h"
#include "map_data/bmd/bmd_reader.h"

namespace maco {

// Clears `*road` and fills in the feature, the style, the sort value, the
// style's level range, the feature's level and tpid and the two style words.
void BeginBmdRoadRecord(const bmd::Feature& feature, const bmd::StyleRecord& style, BmdRoadRecord* road);

// How the points of a feature carry their z level.
enum class BmdZLevels {
  kFromPointValue,  // each point's value word, read as a signed 16-bit level
  kNone,            // none: every point gets kNoZLevel
};

// Hands the `count` points of road `index` to `expander`: the point total
// first, then each point in world units (`to_world(coordinate, axis)`, axis
// 0 x and 1 y) with its height in world units (written in decimetres), its
// curve flag and z level; a point written relative to the one before is
// added to it (`*previous_x`, `*previous_y` hold the last absolute point).
// The road's first point starts it, every later one continues it. Then
// the road ends. Nothing for fewer than two points.
template <typename ToWorld>
void AddBmdRoadPoints(CZvBmdLineExpand* expander, int index, const bmd::Coord* coords, size_t count,
                      BmdZLevels z_levels, bool keep_points, int32_t* previous_x, int32_t* previous_y,
                      const ToWorld& to_world) {
  if (expander == nullptr || coords == nullptr || count < 2) return;
  expander->SetPointTotal(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const bmd::Coord& c = coords[i];
    int32_t x = c.x;
    int32_t y = c.y;
    if ((c.flags & bmd::kCoordDelta) != 0) {
      x += *previous_x;
      y += *previous_y;
    }
    *previous_x = x;
    *previous_y = y;
    const int32_t height = static_cast<int32_t>(c.height / kDecimetresPerMetre * kWorldUnitsPerMetre);
    const int32_t z_level = z_levels == BmdZLevels::kFromPointValue ? static_cast<int16_t>(c.value) : kNoZLevel;
    const int32_t cont = i == 0 ? 0 : 1;
    expander->AddPoint(index, cont, to_world(x, 0), to_world(y, 1), height, (c.flags & kPointCurveFlag) != 0, z_level,
                       keep_points);
  }
  expander->EndRoad(index);
}

}  // namespace maco
