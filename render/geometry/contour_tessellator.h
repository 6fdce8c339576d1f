// Triangulation of planar contours with the odd winding rule (a region is
// filled when the contours enclose it an odd number of times, whatever
// their directions) or the non-zero rule (filled when the windings about it
// do not cancel out); edges that cross get a new vertex where they meet.
// GLU's sweep tessellator does the work; the calling thread keeps one for
// its life.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vitrel {

// The contours: `points` holds point_count points of `stride` floats each
// (x and y first; stride >= 2); contour c runs from the end of contour c - 1
// (0 for the first) to contour_ends[c], exclusive. Points after the last
// end form one more contour. Contours of fewer than three points are left
// out.
struct ContourSet {
  const float* points = nullptr;
  size_t point_count = 0;
  size_t stride = 2;
  const int32_t* contour_ends = nullptr;
  size_t contour_count = 0;
};

// Triangulates `contours` into `vertices` (x, y per vertex: the contour
// points in order, then the ones the tessellator adds) and `indices` (three
// per triangle), both replaced. False, with both outputs in an unspecified
// state, when a coordinate is not finite, an end lies outside the points or
// before its predecessor, the tessellator fails, or more than max_vertices
// vertices would result.
bool TessellateContoursOdd(const ContourSet& contours, size_t max_vertices, std::vector<float>* vertices,
                           std::vector<uint32_t>* indices);
// The same with the non-zero winding rule: two overlapping contours of one
// direction fill their overlap, of opposite directions leave it open.
bool TessellateContoursNonZero(const ContourSet& contours, size_t max_vertices, std::vector<float>* vertices,
                               std::vector<uint32_t>* indices);

}  // namespace vitrel
