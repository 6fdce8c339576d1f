// The ground a turn arrow covers, as the collision system sees it: one
// line whose band (as wide as the arrow is drawn) covers the arrow's shaft
// and head. Labels test their glyphs against that band, so a name never
// lies over the arrow the driver follows.
//
// The line runs along the arrow's path, then round the head's outline (the
// convex hull of the head's vertices as the mesh built them), then zigzags
// across it in rows from its one end to the other, at most `rowSpacing`
// apart. Every point of the line lies on or inside the head or on the
// path, and every point of the head lies within `rowSpacing` of the line:
// a band at least `rowSpacing` to either side covers the head and reaches
// no further than that band beyond it.
//
// Pure geometry on world points (x, y; z taken from the path's last point).
#pragma once

#include <stdint.h>

#include <vector>

#include "render/math/math.h"

namespace veld {

// Rows of the head's zigzag are capped (a head is a few bands long; a
// degenerate spacing must not make millions of points).
inline constexpr int32_t kArrowFootprintMaxRows = 64;

// The convex hull of the points' (x, y), counter-clockwise, without
// repeated or collinear points; fewer than three points for a degenerate
// set.
std::vector<vitrel::Vector3d> ArrowConvexHull(std::vector<vitrel::Vector3d> points);

// The collision line of an arrow along `path` (`count` points) with the
// head outline `head` (any points of the head; none: the path alone).
// `rowSpacing` is in world units; a spacing not above 0 gives the path
// alone.
std::vector<vitrel::Vector3d> ArrowCollisionFootprint(const vitrel::Vector3d* path, int32_t count,
                                                      const std::vector<vitrel::Vector3d>& head, double rowSpacing);

}  // namespace veld
