// Distance from a point to a segment in 2D, shared by the junction views
// and the polyline matching.
#pragma once

namespace maco {

// Euclidean distance from P to the segment from A to B. `outT` (optional)
// gets the parameter of the nearest point: 0 when P projects before A (or
// the segment has no length), 1 when it projects beyond B, else the
// projection parameter.
double PointSegmentDistance(double px, double py, double ax, double ay, double bx, double by, double* outT = nullptr);

}  // namespace maco
