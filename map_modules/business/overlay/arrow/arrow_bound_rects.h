// The screen-plane rectangles the arrow builders report for an arrow's
// mesh (world x and y of the drawn vertices, build origin added back), so
// that an arrow can be hit-tested and kept clear of labels piece by piece:
// the head, each straight run of the body and whatever a builder adds.
#pragma once

#include <stdint.h>

namespace veld {

// The starting extent of a rectangle that has not taken a point yet.
inline constexpr float kArrowBoundEmptyExtent = 2147483647.0f;

struct ArrowBoundRect {
  float minX = kArrowBoundEmptyExtent;
  float minY = kArrowBoundEmptyExtent;
  float maxX = -kArrowBoundEmptyExtent;
  float maxY = -kArrowBoundEmptyExtent;

  // Grows the rectangle to hold (x, y).
  void extend(float x, float y);
  // Minimum below maximum on both axes (an empty or degenerate rectangle
  // is not reported).
  bool isValid() const { return minX < maxX && minY < maxY; }
};

}  // namespace veld
