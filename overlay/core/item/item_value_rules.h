// Rules on the values an item is given, shared by the item kinds and the
// navigation controller: which type bits make a depth (3D) kind, which
// positions are valid for a coordinate type, and screen lengths of a unit.
#pragma once

#include <stdint.h>

namespace veld {

// True when depth kinds are not `enabled`, for type 0 or 1, or when the
// highest type bit is 1, 3, 15 or 17.
bool IsDepthKindType(bool enabled, uint64_t type);
// Longitude/latitude within their ranges, level-20 world units within the
// world, anything finite otherwise; an infinite height never.
bool IsValidItemPosition(int32_t coordType, double x, double y, double z);
// A length of `unit` (0: centimetres, 4: the engine's own unit) in screen
// units; other units unchanged.
double ConvertScreenLength(int32_t unit, double value);

}  // namespace veld
