// The zoom range that each data level of a data type serves, indexed by the
// data level (-1 where the level is not a data level of the type).
#pragma once

#include <stdint.h>

namespace maco {

// Types 1, 2, 40, 41.
constexpr int8_t kStandardLevelMinZoom[15] = {-1, -1, -1, 1, -1, -1, 6, -1, 8, -1, 10, -1, 13, -1, 15};
constexpr int8_t kStandardLevelMaxZoom[15] = {-1, -1, -1, 5, -1, -1, 7, -1, 9, -1, 12, -1, 14, -1, 20};
// Type 3.
constexpr int8_t kPoiLevelMinZoom[16] = {-1, -1, -1, 1, -1, -1, 6, -1, 8, -1, 10, -1, 13, -1, -1, 15};
constexpr int8_t kPoiLevelMaxZoom[16] = {-1, -1, -1, 5, -1, -1, 7, -1, 9, -1, 12, -1, 14, -1, -1, 20};
// Type 36.
constexpr int8_t kType36LevelMinZoom[15] = {-1, -1, -1, 3, -1, -1, 5, 7, 8, 9, -1, -1, -1, -1, -1};
constexpr int8_t kType36LevelMaxZoom[15] = {-1, -1, -1, 4, -1, -1, 6, 7, 8, 9, -1, -1, -1, -1, -1};
// Type 38.
constexpr int8_t kSubwayLevelMinZoom[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1, 15};
constexpr int8_t kSubwayLevelMaxZoom[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 12, -1, 14, -1, 20};

}  // namespace maco
