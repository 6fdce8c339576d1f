/*
 * Pure geometry helpers for placemarks: growing and testing screen rectangles, and converting
 * between label anchors and direction codes. Nothing here keeps state, so call order matters only
 * for a rectangle, which holds points once expanded.
 */
#include "scene/placemark/placemark_types.h"

#include <math.h>

#include <algorithm>

namespace veld {

namespace {

constexpr double kUnsetTolerance = 1e-8;
constexpr double kSideTolerance = 1e-6;
constexpr double kScreenLimit = 2147483647.0;

const DirectionAnchor kDirectionAnchors[] = {
    {0.5, 0.5, 1}, {1.0, 0.0, 2}, {0.5, 1.0, 1}, {1.0, 1.0, 0}, {0.0, 0.5, 0},
    {0.0, 0.0, 0}, {0.5, 0.0, 1}, {1.0, 0.0, 2}, {1.0, 0.5, 2},
};

bool Near(double a, double b) { return fabs(a - b) <= kSideTolerance; }

}  // namespace

// A new rectangle has inverted limits, so the first point sets both corners: (10, 20) gives zero
// size, yet not empty.
void PlacemarkRect::expand(double x, double y) {
  x = std::max(-kScreenLimit, std::min(kScreenLimit, x));
  y = std::max(-kScreenLimit, std::min(kScreenLimit, y));
  minX = std::min(minX, x);
  minY = std::min(minY, y);
  maxX = std::max(maxX, x);
  maxY = std::max(maxY, y);
}

bool PlacemarkRect::contains(double x, double y, double tolerance) const {
  return x >= minX - tolerance && x <= maxX + tolerance && y >= minY - tolerance && y <= maxY + tolerance;
}

// Doubles near 1e9 lie about 1.2e-7 apart, so this tolerance amounts to exact equality.
bool IsUnsetAnchorValue(double value) {
  // Both the -1e9 of the label system and the -999999999 of the styles.
  return fabs(value - kPlacemarkUnsetAnchor) <= kUnsetTolerance || fabs(value + 999999999.0) <= kUnsetTolerance;
}

int32_t AnchorToDirection(double x, double y) {
  if (IsUnsetAnchorValue(x) && IsUnsetAnchorValue(y)) return kDirectionCentre;
  // With one component unset, clamping turns it into 0: (-1e9, 0.5) yields direction 4.
  x = std::max(0.0, std::min(1.0, x));
  y = std::max(0.0, std::min(1.0, y));
  // Sides go before quadrants; otherwise (0, 0.5000004) would become 3.
  if (Near(x, 0.0) && Near(y, 0.5)) return kDirectionRight;
  if (Near(x, 1.0) && Near(y, 0.5)) return kDirectionLeft;
  if (Near(x, 0.5) && Near(y, 1.0)) return kDirectionAbove;
  if (Near(x, 0.5) && Near(y, 0.0)) return kDirectionBelow;
  if (x < 0.5 && y > 0.5) return 3;
  if (x < 0.5 && y < 0.5) return 5;
  if (x > 0.5 && y > 0.5) return 1;
  if (x > 0.5 && y < 0.5) return 7;
  return kDirectionNone;
}

const DirectionAnchor& DirectionAnchorOf(int32_t direction) {
  // Hidden (-1) and free (9) directions get the centre entry.
  if (direction < 0 || direction > 8) return kDirectionAnchors[0];
  return kDirectionAnchors[direction];
}

}  // namespace veld
