// Screen-space distances for read-back checks: how far a pixel or a label
// anchor lies from a projected line.
#pragma once

#include <cmath>
#include <vector>

namespace pixel_test {

// Distance from (x, y) to the polyline through the x, y of `line`'s points
// (any point type with float x and y members); a huge value for fewer than
// two points.
template <class Point>
float DistanceToLine(float x, float y, const std::vector<Point>& line) {
  float best = 1e30f;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const float dx = line[i + 1].x - line[i].x;
    const float dy = line[i + 1].y - line[i].y;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0.0f ? ((x - line[i].x) * dx + (y - line[i].y) * dy) / len2 : 0.0f;
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    best = std::fmin(best, std::hypot(line[i].x + t * dx - x, line[i].y + t * dy - y));
  }
  return best;
}

}  // namespace pixel_test
