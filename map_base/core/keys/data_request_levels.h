// The data level at which each data type is requested for a camera zoom.
// The tables are indexed by the zoom; -1 (kNoDataLevel) means "none".
#pragma once

#include <stdint.h>

namespace maco {

constexpr int32_t kNoDataLevel = -1;

// Standard and road data (types 1, 41 and 2, 40, 5), zoom 0..22.
constexpr int8_t kStandardRequestLevels[23] = {-1, 3,  3,  3,  3,  3,  6,  6,  8,  8,  10, 10,
                                               10, 12, 12, 14, 14, 14, 14, 14, 14, 14, 14};
// Points of interest and buildings (types 3, 19), zoom 0..22.
constexpr int8_t kPoiRequestLevels[23] = {-1, 3,  3,  3,  3,  3,  6,  6,  8,  8,  10, 10,
                                          10, 12, 12, 15, 15, 15, 15, 15, 15, 15, 15};
// Smart map (type 11), zoom 0..22.
constexpr int8_t kSmartMapRequestLevels[23] = {-1, 3,  3,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                               11, 13, 13, 15, 15, 15, 15, 15, 15, 15, 15};
// Type 36, zoom 0..9.
constexpr int8_t kType36RequestLevels[10] = {-1, -1, -1, 3, 3, 6, 6, 7, 8, 9};
// Subway (type 38), zoom 0..22.
constexpr int8_t kSubwayRequestLevels[23] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, 10,
                                             10, 12, 12, 14, 14, 14, 14, 14, 14, 14, 14};

// Types requested at the zoom itself, capped.
constexpr uint32_t kGenericMaxRequestLevel = 18;    // type 0
constexpr uint32_t kSatelliteMaxRequestLevel = 19;  // type 4, at zoom + 1
constexpr uint32_t kType7MaxRequestLevel = 19;      // type 7
// Types 8, 45, 46: the zoom up to 11, then one fixed level.
constexpr uint32_t kDetailLastZoom = 11;
constexpr int32_t kDetailFixedLevel = 21;
// Fixed request levels.
constexpr int32_t kType9RequestLevel = 2;
constexpr int32_t kType10RequestLevel = 15;
// Types 12-15, 17, 56: one level from that zoom on, none below.
constexpr uint32_t kFineStartZoom = 15;
constexpr int32_t kFineRequestLevel = 15;

}  // namespace maco
