// Named numbers of the tiles' point streams, shared by every expander that
// reads them (roads, areas).
#pragma once

#include <stdint.h>

namespace maco {

// The previous point after a reset: a stream's first point is written as a
// delta from this point.
inline constexpr int32_t kResetPointX = 268435455;
inline constexpr int32_t kResetPointY = 268435422;

// World coordinates: a tile of level z spans 2^(28 - z) units.
inline constexpr int32_t kWorldLevelBits = 28;
// World units per metre (point heights are metres or decimetres).
inline constexpr double kWorldUnitsPerMetre = 6.698324;

}  // namespace maco
