// An axis-aligned rectangle of world coordinates in doubles (the label
// collect rectangle, bounds of labels and grids).
#pragma once

namespace vitrel {

struct Rectd {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;

  // Whether the two rectangles share inner points: touching edges do not
  // overlap.
  bool Intersects(const Rectd& other) const {
    return minX < other.maxX && other.minX < maxX && minY < other.maxY && other.minY < maxY;
  }
};

}  // namespace vitrel
