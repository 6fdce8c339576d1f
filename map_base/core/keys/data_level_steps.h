// The coarser data levels that stand behind a data level: the previous and
// the second previous data level, indexed by the data level (-1 for none),
// and the base data level of each data type (the coarsest level whose tiles
// stand in for missing ones).
#pragma once

#include <stdint.h>

namespace maco {

// Types 1, 41.
constexpr int8_t kStandardPreviousLevels[15] = {-1, -1, -1, -1, -1, -1, 3, -1, 6, -1, 8, -1, 10, -1, 12};
constexpr int8_t kStandardSecondPreviousLevels[15] = {-1, -1, -1, -1, -1, -1, -1, -1, 3, -1, 6, -1, 8, -1, 10};
// Types 2, 40.
constexpr int8_t kRoadPreviousLevels[15] = {-1, -1, -1, -1, -1, -1, -1, -1, 6, -1, 8, -1, 10, -1, 12};
constexpr int8_t kRoadSecondPreviousLevels[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 6, -1, 8, -1, 10};
// Type 3.
constexpr int8_t kPoiPreviousLevels[16] = {-1, -1, -1, -1, -1, -1, 3, -1, 6, -1, 8, -1, 10, -1, -1, 12};
constexpr int8_t kPoiSecondPreviousLevels[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 3, -1, 6, -1, 8, -1, -1, 10};
// Types 4, 8, 45, 46: one level up for 2..19; 20 skips 19.
constexpr int8_t kSatellitePreviousLevels[21] = {-1, -1, 1,  2,  3,  4,  5,  6,  7,  8, 9,
                                                 10, 11, 12, 13, 14, 15, 16, 17, 18, 18};
constexpr int8_t kSatelliteSecondPreviousLevels[21] = {-1, -1, -1, 1,  2,  3,  4,  5,  6,  7, 8,
                                                       9,  10, 11, 12, 13, 14, 15, 16, 17, 17};
// Type 7: one level up for 2..20.
constexpr int8_t kType7PreviousLevels[21] = {-1, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr int8_t kType7SecondPreviousLevels[21] = {-1, -1, -1, 1,  2,  3,  4,  5,  6,  7, 8,
                                                   9,  10, 11, 12, 13, 14, 15, 16, 17, 18};
// Type 11.
constexpr int8_t kSmartMapPreviousLevels[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 11, -1, 13};
constexpr int8_t kSmartMapSecondPreviousLevels[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 11};
// Type 36.
constexpr int8_t kType36PreviousLevels[23] = {-1, -1, -1, -1, -1, -1, 3,  6,  7,  8,  -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr int8_t kType36SecondPreviousLevels[23] = {-1, -1, -1, -1, -1, -1, -1, 3,  6,  7,  -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Type 38.
constexpr int8_t kSubwayPreviousLevels[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 12};
constexpr int8_t kSubwaySecondPreviousLevels[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10};

// Base data levels.
constexpr int32_t kCoarseBaseDataLevel = 3;   // types 1, 3, 4, 8, 36, 41, 45, 46
constexpr int32_t kRoadBaseDataLevel = 6;     // types 2, 40
constexpr int32_t kDetailBaseDataLevel = 10;  // types 7, 11, 38

}  // namespace maco
