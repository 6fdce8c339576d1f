// Segment tests in the plane for any point type with double members x and y
// (Point2d for callers that keep their points as arrays).
#pragma once

#include <algorithm>

namespace vitrel {

struct Point2d {
  double x;
  double y;
};

// (b - a) x (c - a): > 0 for a left turn, < 0 for a right turn, 0 when the
// three points are collinear.
template <class P>
double Orientation2d(const P& a, const P& b, const P& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether p lies in the bounding box of segment ab (with Orientation2d 0:
// on the segment).
template <class P>
bool InSegmentBox(const P& a, const P& b, const P& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether the closed segments ab and cd share a point (end points and
// collinear overlaps count).
template <class P>
bool SegmentsTouch2d(const P& a, const P& b, const P& c, const P& d) {
  const double d1 = Orientation2d(c, d, a);
  const double d2 = Orientation2d(c, d, b);
  const double d3 = Orientation2d(a, b, c);
  const double d4 = Orientation2d(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  if (d1 == 0 && InSegmentBox(c, d, a)) return true;
  if (d2 == 0 && InSegmentBox(c, d, b)) return true;
  if (d3 == 0 && InSegmentBox(a, b, c)) return true;
  if (d4 == 0 && InSegmentBox(a, b, d)) return true;
  return false;
}

}  // namespace vitrel
