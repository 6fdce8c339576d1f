// Shared by the culling benchmarks: the pose of the benchmark views and the
// brute-force covering that the covering costs are measured against (every
// tile of the level in the view's bounding range tested against the view
// quadrilateral, into a reused key list).
#pragma once

#include <math.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/keys/grid_key.h"

namespace coverbench {

// Square screen with limits that let a covering complete, and the default
// map profile's screen and limits.
enum Screen { kSquare = 0, kWide = 1 };
constexpr int32_t kWideMaxGrid = 169;
constexpr int32_t kWideSortCount = 441;

inline culltest::ViewPose BenchPose(int zoom, int pitch, int screen) {
  culltest::ViewPose s;
  s.targetX = 0.8213 * culltest::kWorldSize;
  s.targetY = 0.3871 * culltest::kWorldSize;
  s.zoom = zoom + 0.4;
  s.pitchDeg = pitch;
  s.headingDeg = 37.0;
  if (screen == kWide) {
    s.width = 1920;
    s.height = 1080;
  }
  return s;
}

inline void BruteForceCovering(const maco::ViewPoint* poly, int level, std::vector<maco::GridKey>* keys) {
  const maco::RectD box = maco::BoundingRect(poly, 4);
  const double tile = ldexp(1.0, 28 - level);
  const int64_t rows = int64_t{1} << level;
  keys->clear();
  for (int64_t x = static_cast<int64_t>(floor(box.x0 / tile)); x <= static_cast<int64_t>(floor(box.x1 / tile)); ++x) {
    for (int64_t y = static_cast<int64_t>(floor(box.y0 / tile)); y <= static_cast<int64_t>(floor(box.y1 / tile)); ++y) {
      if (y < 0 || y >= rows) continue;
      if (culltest::ConvexMeetsBox(poly, 4, x * tile, y * tile, (x + 1) * tile, (y + 1) * tile)) {
        keys->push_back(maco::MakeGridKey(level, static_cast<int32_t>(x), static_cast<int32_t>(y)));
      }
    }
  }
}

}  // namespace coverbench
