// The planar tests the POI filter set runs on its quads, in the shapes the
// set keeps them: rectangles as (min x, min y, max x, max y), quads as four
// corners.
//
// Pure functions; any thread.
#pragma once

#include <stdint.h>

#include "render/math/math.h"

namespace veld {
namespace poi_geometry {

// Inclusive, widened by `tolerance` on every side.
bool PointInRect(const float rect[4], const vitrel::Vector2f& p, float tolerance);
// Quad against rectangle; integer quad against double rectangle.
bool QuadIntersectsRect(const vitrel::Vector2f quad[4], const float rect[4]);
bool IntQuadIntersectsRect(const int32_t quad[4][2], const double rect[4]);
// Quad against quad: float with float, double with float.
bool QuadsIntersect(const vitrel::Vector2f a[4], const vitrel::Vector2f b[4]);
bool DoubleQuadIntersectsQuad(const double a[4][2], const vitrel::Vector2f b[4]);

}  // namespace poi_geometry
}  // namespace veld
