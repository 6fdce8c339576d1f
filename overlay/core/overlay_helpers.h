// Helpers of the overlay framework: the bounding rectangle of 2D points.
// (The colour vector of a 0xAARRGGBB colour is render/math/color.h.) Code
// below the overlays that needs such a bound computes it through an
// interface of its own module; it never includes this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {

struct PointD {
  double x = 0.0;
  double y = 0.0;
};

struct RectD {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
};

// The bounding rectangle of `count` points; the empty rectangle (all 0)
// for none or a null array.
RectD CalcPointsBound(const PointD* points, size_t count);

}  // namespace veld
