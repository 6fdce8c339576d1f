/*
 * Pure checks and conversions on plain values, with no shared state.
 */
#include "overlay/core/item/item_value_rules.h"

#include <math.h>

#include "overlay/core/map_overlay_types.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr double kLevelTolerance = 1e-8;
constexpr double kWorldSize20 = 268435456.0;

bool Near(double a, double b) { return fabs(a - b) <= kLevelTolerance; }

// min <= v <= max, with the bounds widened by the tolerance.
bool InRangeTolerant(double v, double lo, double hi) { return (v >= lo && v <= hi) || Near(v, lo) || Near(v, hi); }

}  // namespace

bool IsDepthKindType(bool enabled, uint64_t type) {
  if (!enabled) return true;
  if ((type & ~uint64_t{1}) == 0) return true;
  // The type is at least 2 here, so the scan stops at bit 1 or above. Type 10 (binary 1010) has
  // highest bit 3 and passes; type 4 has highest bit 2 and fails.
  int highest = 63;
  while (highest > 0 && ((type >> highest) & 1u) == 0) --highest;
  return highest == 1 || highest == 3 || highest == 15 || highest == 17;
}

bool IsValidItemPosition(int32_t coordType, double x, double y, double z) {
  if (isinf(z)) return false;
  if (coordType == kOverlayCoordLonLat || coordType == kOverlayCoordLonLatAlt) {
    if (!isfinite(x) || !isfinite(y)) return false;
    return InRangeTolerant(x, -180.0, 180.0) && InRangeTolerant(y, -kMaxLatitude, kMaxLatitude);
  }
  if (coordType == kOverlayCoordWorld20) {
    if (isinf(x) || isinf(y) || isnan(x) || isnan(y)) return false;
    // Both edges of the world count as inside. Near 268435456 neighbouring doubles lie further
    // apart than 1e-8, so the tolerance only has an effect at the 0 edge.
    auto inside = [](double v) { return (v > 0.0 && v < kWorldSize20) || Near(v, 0.0) || Near(v, kWorldSize20); };
    return inside(x) && inside(y);
  }
  return isfinite(x) && !isinf(y);
}

double ConvertScreenLength(int32_t unit, double value) {
  // The value is narrowed to float before the product: 10 gives about 1.4929.
  if (unit == 0) return static_cast<double>(static_cast<float>(value) * 0.1492911f);
  if (unit == 4) return value * 0.2370230;
  return value;
}

}  // namespace veld
