// The bound rectangles that every arrow builder (twisted, winged, 3D)
// answers for its built mesh: world rectangles of the head, of the straight
// runs of the body and of the builder's own extra parts, relative to an
// origin, for the item's rectangle tests.
#pragma once

#include <stdint.h>

#include <vector>

namespace veld {

// The starting extent of a rectangle that has not been grown yet.
inline constexpr float kArrowBoundEmptyMin = 2147483647.0f;
inline constexpr float kArrowBoundEmptyMax = -2147483647.0f;
// A run of the body ends where its direction turns by more than this.
inline constexpr double kArrowRunBreakDegrees = 5.0;

// A vertex of a builder's mesh with the path point it belongs to.
struct ArrowVertexRef {
  int32_t vertex = 0;
  int32_t point = 0;
};

struct ArrowBoundRect {
  float minX = kArrowBoundEmptyMin;
  float minY = kArrowBoundEmptyMin;
  float maxX = kArrowBoundEmptyMax;
  float maxY = kArrowBoundEmptyMax;

  // Minimum below maximum on both axes.
  bool isValid() const { return minX < maxX && minY < maxY; }
  void grow(float x, float y) {
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
};

using ArrowBoundRectList = std::vector<ArrowBoundRect>;

}  // namespace veld
