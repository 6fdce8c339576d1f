// Two helpers of the overlay framework that the map core's light style and
// render effects use: the bounding rectangle of 2D points and the colour
// vector of a 0xAARRGGBB colour.
//
// Placeholder: kept here, below the map core's users, until the overlay
// framework that owns them is written; they move there then.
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

// r, g, b, a: each byte of the colour times 0.00392.
void ColorARGBToVector4f(uint32_t argb, float out[4]);

}  // namespace veld
