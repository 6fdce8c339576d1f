/*
 * Rounds the corners of lane lines with Bézier curves, offsets lines to both sides by a width, and
 * triangulates polygons. SmoothLineEx converts units, splits the line into runs of switched-on
 * points and hands each run to RoundCorners, then joins the results. OffsetLineEx works alone on a
 * centre line, while OffsetPolygon yields offset vectors rather than moved points. EarClip cuts
 * ears itself and passes what it can't cut to the tessellator. Smoothing and line offsetting work
 * relative to the line's first point and add it back at the end, so the arithmetic runs on small
 * numbers.
 */
#include "map_lane/render/lane_line_smoothing.h"

#include <math.h>

#include <algorithm>
#include <cmath>

#include "map_lane/data/lane_geo_utils.h"
#include "render/geometry/contour_tessellator.h"

namespace lane {
namespace {

using veld::lnds::LaneVec3d;

LaneVec3d SmoothSub(const LaneVec3d& a, const LaneVec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
LaneVec3d SmoothAdd(const LaneVec3d& a, const LaneVec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
LaneVec3d SmoothScale(const LaneVec3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double SmoothLength(const LaneVec3d& a) { return LaneMath::Distance(a, LaneVec3d{0.0, 0.0, 0.0}); }

// The point `distance` from `from` towards `to`.
LaneVec3d SmoothToward(const LaneVec3d& from, const LaneVec3d& to, double distance) {
  // The distance isn't limited to the segment, so a value above its length lands beyond `to`.
  // Coincident points give `from`, which avoids dividing by zero.
  const LaneVec3d d = SmoothSub(to, from);
  const double length = SmoothLength(d);
  if (!(length > 0.0)) return from;
  return SmoothAdd(from, SmoothScale(d, distance / length));
}

// Metres to scaled degrees at `latitude` (geographic mode).
double SmoothScaledDegrees(double latitude, double metres) {
  return MetresToWorldAtLatitude(latitude, metres) * kLaneMetresPerWorldUnit * kLaneDegreesPerMetre *
         kLaneGeographicScale;
}

void SmoothTranslate(std::vector<LaneVec3d>& points, const LaneVec3d& by) {
  for (LaneVec3d& p : points) p = SmoothAdd(p, by);
}

// The Bézier curve of `controls` (relative to the first) at t, by de
// Casteljau's construction.
LaneVec3d SmoothBezierAt(const std::vector<LaneVec3d>& controls, double t, std::vector<LaneVec3d>& scratch) {
  // `controls` must not be empty. The scratch buffer is passed in so that sampling a curve reuses
  // one allocation. On one axis, controls 0, 2, 2 at t = 0.5 become 1, 2 and then 1.5.
  scratch.resize(controls.size());
  for (size_t i = 0; i < controls.size(); ++i) scratch[i] = SmoothSub(controls[i], controls[0]);
  for (size_t level = controls.size() - 1; level > 0; --level) {
    for (size_t i = 0; i < level; ++i) {
      scratch[i] = SmoothAdd(SmoothScale(scratch[i], 1.0 - t), SmoothScale(scratch[i + 1], t));
    }
  }
  return SmoothAdd(scratch[0], controls[0]);
}

// Appends `points` to `out`, dropping the first when it repeats the last
// point already there.
void SmoothAppendRun(const std::vector<LaneVec3d>& points, const std::vector<double>& weights,
                     std::vector<LaneVec3d>& out, std::vector<double>& outWeights) {
  size_t first = 0;
  if (!out.empty() && !points.empty()) {
    const LaneVec3d& last = out.back();
    // Only an exact match counts as a repeat. The weight of the dropped point goes with it, so the
    // weight already in `outWeights` stays.
    if (last.x == points[0].x && last.y == points[0].y && last.z == points[0].z) first = 1;
  }
  for (size_t i = first; i < points.size(); ++i) {
    out.push_back(points[i]);
    outWeights.push_back(weights[i]);
  }
}

struct SmoothPlane2 {
  double x, y;
};
// Twice the signed area of triangle (a, b, c): positive when a, b, c turn counter-clockwise with y
// pointing up, zero when they are collinear.
double SmoothCross(const SmoothPlane2& a, const SmoothPlane2& b, const SmoothPlane2& c) {
  return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}
SmoothPlane2 SmoothPlaneOf(const LaneVec3d& p) { return {p.x, p.y}; }

// Whether p lies inside or on triangle (a, b, c) of either orientation.
bool SmoothInTriangle(const SmoothPlane2& p, const SmoothPlane2& a, const SmoothPlane2& b, const SmoothPlane2& c) {
  const double d1 = SmoothCross(a, b, p);
  const double d2 = SmoothCross(b, c, p);
  const double d3 = SmoothCross(c, a, p);
  // A point outside sees edges on both its left and its right, giving mixed signs. Zero belongs to
  // neither sign, which is why points on an edge count as inside.
  const bool negative = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
  const bool positive = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
  return !(negative && positive);
}

bool SmoothSamePlace(const SmoothPlane2& a, const SmoothPlane2& b) { return a.x == b.x && a.y == b.y; }

// Triangulates the ring's points with the tessellator; false when it fails
// or would need vertices of its own.
bool SmoothTessellateRest(const LaneVec3d* points, const std::vector<uint32_t>& ring, std::vector<uint32_t>& out) {
  std::vector<float> coords;
  coords.reserve(ring.size() * 2);
  // Subtracting the ring's first point before narrowing to float keeps detail that large
  // coordinates would lose. The ring must not be empty.
  const LaneVec3d& origin = points[ring[0]];
  for (uint32_t index : ring) {
    coords.push_back(static_cast<float>(points[index].x - origin.x));
    coords.push_back(static_cast<float>(points[index].y - origin.y));
  }
  vitrel::ContourSet contours;
  contours.points = coords.data();
  contours.point_count = ring.size();
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  if (!vitrel::TessellateContoursOdd(contours, ring.size(), &vertices, &indices)) return false;
  for (uint32_t i : indices) {
    // An index past the ring refers to a vertex the tessellator added, which has no counterpart in
    // `points`. All indices are checked before the first is appended, so a failure leaves `out` as
    // it was.
    if (i >= ring.size()) return false;
  }
  for (uint32_t i : indices) out.push_back(ring[i]);
  return true;
}

}  // namespace

namespace LaneTool {

bool SmoothLine(std::vector<LaneVec3d>& points, double weight, double gap) {
  if (points.size() < 3) return false;
  std::vector<bool> switches(points.size(), true);
  std::vector<double> weights(points.size(), weight);
  return SmoothLineEx(points, false, false, switches, weights, gap);
}

// Switched-on points may be rounded, the others stay fixed. Work is done on copies, so a false
// return leaves `points` and `weightsIn` untouched. On success both are replaced and stay equal in
// length, with the weights in the converted units used here. `geographic` takes precedence over
// `worldUnits`.
bool SmoothLineEx(std::vector<LaneVec3d>& points, bool geographic, bool worldUnits, const std::vector<bool>& switchesIn,
                  std::vector<double>& weightsIn, double gap) {
  const size_t inputCount = points.size();
  if (inputCount < 3 || switchesIn.size() != inputCount || weightsIn.size() != inputCount) return false;
  std::vector<LaneVec3d> line = points;
  std::vector<bool> switches = switchesIn;
  std::vector<double> weights = weightsIn;

  if (geographic) {
    // The first point's latitude serves for the whole line, so all lengths share one scale. Only x
    // and y are scaled; z stays as given.
    const double latitude = line[0].y;
    for (double& w : weights) w = SmoothScaledDegrees(latitude, w);
    gap = SmoothScaledDegrees(latitude, gap);
    for (LaneVec3d& p : line) {
      p.x *= kLaneGeographicScale;
      p.y *= kLaneGeographicScale;
    }
  } else if (worldUnits) {
    // Only the weights and the gap are converted here; the points are taken as they stand.
    for (double& w : weights) w *= kLaneWorldUnitsPerMetre;
    gap *= kLaneWorldUnitsPerMetre;
    // A switched-on point also switches on neighbours closer than the gap plus a slack, so that
    // they are rounded together. The bounds keep i - 1 and i + 1 off both end points.
    for (size_t i = 2; i + 3 <= line.size(); ++i) {
      if (!switches[i]) continue;
      if (LaneMath::Distance(line[i], line[i - 1]) < gap + kLaneSwitchJoinSlack) switches[i - 1] = true;
      if (LaneMath::Distance(line[i], line[i + 1]) < gap + kLaneSwitchJoinSlack) {
        switches[i + 1] = true;
        // Skipping the neighbour just switched on stops the effect from spreading along a chain of
        // close points.
        ++i;
      }
    }
  }

  // Keep the gap free at the start and at the end.
  {
    const double d = LaneMath::Distance(line[1], line[0]);
    // If the second point already lies within the gap, it is simply held fixed. If the first
    // segment is no longer than the first weight, a fixed point is put at the gap instead, and
    // longer segments need nothing.
    if (d < gap) {
      switches[1] = false;
    } else if (d <= weights[0]) {
      const double f = gap / d;
      line.insert(line.begin() + 1, SmoothToward(line[0], line[1], gap));
      // The new point's weight is interpolated: with gap 2, d 5 and weights 8 and 4, f is 0.4 and
      // the weight 6.4.
      weights.insert(weights.begin() + 1, weights[0] + (weights[1] - weights[0]) * f);
      switches.insert(switches.begin() + 1, false);
    }
  }
  {
    // The size is read again because the start may have inserted a point. The end mirrors the
    // start, measuring from the last point backwards.
    const size_t n = line.size();
    const double d = LaneMath::Distance(line[n - 1], line[n - 2]);
    if (d < gap) {
      switches[n - 2] = false;
    } else if (d <= weights[n - 1]) {
      const double f = gap / d;
      const LaneVec3d point = SmoothToward(line[n - 1], line[n - 2], gap);
      const double weight = weights[n - 1] + (weights[n - 2] - weights[n - 1]) * f;
      line.insert(line.end() - 1, point);
      weights.insert(weights.end() - 1, weight);
      switches.insert(switches.end() - 1, false);
      switches.back() = false;
    }
  }

  const LaneVec3d origin = line[0];
  SmoothTranslate(line, SmoothScale(origin, -1.0));

  std::vector<LaneVec3d> result;
  std::vector<double> resultWeights;
  std::vector<LaneVec3d> run;
  std::vector<double> runWeights;
  const auto flush = [&](size_t start, size_t end) {
    // A run takes in the point before its first switched-on one, since rounding needs a segment
    // leading into the first corner. That point is often in the result already, and
    // SmoothAppendRun then drops the repeat.
    const size_t from = start > 0 ? start - 1 : 0;
    run.assign(line.begin() + static_cast<ptrdiff_t>(from), line.begin() + static_cast<ptrdiff_t>(end) + 1);
    runWeights.assign(weights.begin() + static_cast<ptrdiff_t>(from),
                      weights.begin() + static_cast<ptrdiff_t>(end) + 1);
    // The return value can be ignored: when RoundCorners gives up it leaves the run unchanged, and
    // the run is appended with its original corners.
    if (run.size() >= 3) RoundCorners(run, runWeights);
    SmoothAppendRun(run, runWeights, result, resultWeights);
  };
  bool open = false;
  size_t runStart = 0;
  // For switches off, on, on, off, off, point 0 is copied, points 0 to 3 form one run, and point 4
  // is copied. The switched-off point that closes a run is appended by flush, so it isn't copied
  // again.
  for (size_t i = 0; i < line.size(); ++i) {
    if (switches[i]) {
      if (!open) {
        open = true;
        runStart = i;
      }
      continue;
    }
    if (!open) {
      SmoothAppendRun(std::vector<LaneVec3d>{line[i]}, std::vector<double>{weights[i]}, result, resultWeights);
      continue;
    }
    flush(runStart, i);
    open = false;
  }
  // A run still open at the end has no switched-off point to close it, so the last point of the
  // line does.
  if (open) flush(runStart, line.size() - 1);

  // Success means that the line gained points. This is tested before anything is written back to
  // the caller.
  if (result.size() <= inputCount) return false;
  SmoothTranslate(result, origin);
  if (geographic) {
    for (LaneVec3d& p : result) {
      p.x /= kLaneGeographicScale;
      p.y /= kLaneGeographicScale;
    }
  }
  points = std::move(result);
  weightsIn = std::move(resultWeights);
  return true;
}

// Replaces each group of close corners by one Bézier curve that starts and ends half the largest
// weight away from the group. The end points of the line survive. If any group lacks room, the
// whole call returns false with both vectors unchanged, even if earlier groups were already done.
bool RoundCorners(std::vector<LaneVec3d>& points, std::vector<double>& weights) {
  const size_t n = points.size();
  if (n < 3 || weights.size() != n) return false;
  const double largest = *std::max_element(weights.begin(), weights.end());
  if (!(largest > 0.0)) return false;
  const double e = largest * 0.5;
  // Corners closer than `span` share a curve. Since `span` is twice `e`, the segment between two
  // groups has room for the end of one curve and the start of the next without overlap.
  const double span = largest;
  const double firstWeight = weights.front();
  const double lastWeight = weights.back();

  std::vector<LaneVec3d> out;
  std::vector<double> outWeights;
  if (LaneMath::Distance(points[1], points[0]) >= e) {
    out.push_back(points[0]);
    outWeights.push_back(weights[0]);
  }
  std::vector<LaneVec3d> controls;
  std::vector<double> controlWeights;
  std::vector<LaneVec3d> scratch;
  size_t h = 1;
  while (h + 1 < n) {
    // The group runs from h to w, up to the first segment at least `span` long, or to the last
    // inner point. With largest weight 4 and segments of 10, 3, 5 and 10, corners 1 and 2 form a
    // group and corner 3 stands alone; the segment of 5 gives 2 to each curve.
    size_t w = n - 2;
    for (size_t k = h; k + 2 < n; ++k) {
      if (LaneMath::Distance(points[k + 1], points[k]) >= span) {
        w = k;
        break;
      }
    }
    // A and B must lie on the segments before the first and after the last
    // corner.
    if (LaneMath::Distance(points[h], points[h - 1]) < e || LaneMath::Distance(points[w + 1], points[w]) < e) {
      return false;
    }
    controls.clear();
    controlWeights.clear();
    // The curve's first and last controls lie on the straight segments either side of the group,
    // so it leaves and joins them along their direction.
    controls.push_back(SmoothToward(points[h], points[h - 1], e));
    controlWeights.push_back(weights[h]);
    for (size_t k = h; k <= w; ++k) {
      controls.push_back(points[k]);
      controlWeights.push_back(weights[k]);
    }
    controls.push_back(SmoothToward(points[w], points[w + 1], e));
    controlWeights.push_back(weights[w]);
    // A group with too many controls is output as its bare control polygon, which bounds the cost
    // of evaluating a curve.
    if (controls.size() > kLaneMaxBezierControls) {
      out.insert(out.end(), controls.begin(), controls.end());
      outWeights.insert(outWeights.end(), controlWeights.begin(), controlWeights.end());
    } else {
      const int32_t samples =
          kLaneBezierSamplesPerControl * static_cast<int32_t>(controls.size()) - kLaneBezierSampleBase;
      // Both ends are included, giving samples + 1 points: t = 0 yields the first control and t =
      // 1 the last.
      for (int32_t s = 0; s <= samples; ++s) {
        const double t = static_cast<double>(s) / static_cast<double>(samples);
        out.push_back(SmoothBezierAt(controls, t, scratch));
        outWeights.push_back(lastWeight * t + firstWeight * (1.0 - t));
      }
    }
    h = w + 1;
  }
  if (LaneMath::Distance(points[n - 1], points[n - 2]) >= e) {
    out.push_back(points[n - 1]);
    outWeights.push_back(weights[n - 1]);
  }
  if (out.size() <= n) return false;
  points = std::move(out);
  weights = std::move(outWeights);
  return true;
}

bool OffsetLine(const std::vector<LaneVec3d>& centre, std::vector<LaneVec3f>& left, std::vector<LaneVec3f>& right,
                bool geographic, double width) {
  return OffsetLineEx(centre, left, right, std::vector<double>(centre.size(), width), geographic);
}

// Fills `left` and `right` with one point for each centre point, keeping its z. Both are cleared
// before the checks, so a false return leaves them empty. `widths` holds full widths, one per
// point, halved before use.
bool OffsetLineEx(const std::vector<LaneVec3d>& centre, std::vector<LaneVec3f>& left, std::vector<LaneVec3f>& right,
                  const std::vector<double>& widths, bool geographic) {
  left.clear();
  right.clear();
  const size_t n = centre.size();
  if (n < 2 || widths.size() != n) return false;
  std::vector<LaneVec3d> line = centre;
  std::vector<double> halves = widths;
  if (geographic) {
    const double latitude = line[0].y;
    for (double& w : halves) w = SmoothScaledDegrees(latitude, w);
    for (LaneVec3d& p : line) {
      p.x *= kLaneGeographicScale;
      p.y *= kLaneGeographicScale;
    }
  }
  for (double& w : halves) w *= 0.5;
  const LaneVec3d origin = line[0];
  SmoothTranslate(line, SmoothScale(origin, -1.0));

  // Unit plan direction of segment k (zero for a zero-length segment).
  const auto direction = [&](size_t k) {
    const double dx = line[k + 1].x - line[k].x;
    const double dy = line[k + 1].y - line[k].y;
    const double length = sqrt(dx * dx + dy * dy);
    if (!(length > 0.0)) return LaneVec2d{0.0, 0.0};
    return LaneVec2d{dx / length, dy / length};
  };
  // Heading along +x gives (0, -1), so `left`, which adds the normal, gets the smaller y and
  // `right` the larger.
  const auto perpendicular = [](const LaneVec2d& d) { return LaneVec2d{d.y, -d.x}; };

  left.reserve(n);
  right.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    LaneVec2d normal;
    if (i == 0) {
      normal = perpendicular(direction(0));
    } else if (i + 1 == n) {
      normal = perpendicular(direction(n - 2));
    } else {
      const LaneVec2d before = direction(i - 1);
      const LaneVec2d after = direction(i);
      LaneVec2d sum{before.x + after.x, before.y + after.y};
      const double length = sqrt(sum.x * sum.x + sum.y * sum.y);
      // A line that doubles back on itself gives a zero sum. The normal is then zero too, and both
      // sides fall on the centre point.
      if (length > 0.0) sum = {sum.x / length, sum.y / length};
      normal = perpendicular(sum);
      const LaneVec2d previousNormal = perpendicular(before);
      const double dot = normal.x * previousNormal.x + normal.y * previousNormal.y;
      double miter = 1.0;
      // `dot` is the cosine of half the turn, and dividing by it keeps the full width along both
      // segments. A right angle gives about 0.707 and so a factor near 1.414, subject to the
      // clamp, which limits the spike at sharp turns.
      if (fabs(dot) > kLaneZeroDot) miter = std::clamp(1.0 / dot, kLaneOffsetMiterMin, kLaneOffsetMiterMax);
      normal = {normal.x * miter, normal.y * miter};
    }
    LaneVec3d l{line[i].x + normal.x * halves[i], line[i].y + normal.y * halves[i], line[i].z};
    LaneVec3d r{line[i].x - normal.x * halves[i], line[i].y - normal.y * halves[i], line[i].z};
    // The origin goes back in while the values are still doubles and scaled; only then are they
    // unscaled and narrowed to float.
    l = SmoothAdd(l, origin);
    r = SmoothAdd(r, origin);
    if (geographic) {
      l.x /= kLaneGeographicScale;
      l.y /= kLaneGeographicScale;
      r.x /= kLaneGeographicScale;
      r.y /= kLaneGeographicScale;
    }
    left.push_back({static_cast<float>(l.x), static_cast<float>(l.y), static_cast<float>(l.z)});
    right.push_back({static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z)});
  }
  return true;
}

void ToFloatPoints(const std::vector<LaneVec3d>& in, std::vector<LaneVec3f>& out) {
  out.clear();
  out.reserve(in.size());
  for (const LaneVec3d& p : in) {
    out.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
}

void ToDoublePoints(const std::vector<LaneVec3f>& in, std::vector<LaneVec3d>& out) {
  out.clear();
  out.reserve(in.size());
  for (const LaneVec3f& p : in) {
    out.push_back({static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)});
  }
}

LaneVec3d PointAtParameter(const std::vector<LaneVec3d>& points, LaneLineParam param) {
  if (points.empty()) return {0.0, 0.0, 0.0};
  const size_t last = points.size() - 1;
  // A negative segment is read as the first one with its fraction kept, while a segment at or past
  // the last point gives that point whatever the fraction. The fraction isn't clamped: 0.25
  // between x = 4 and x = 12 gives 6, and 1.5 would go past the end to 16.
  const size_t segment = param.segment < 0 ? 0 : static_cast<size_t>(param.segment);
  if (segment >= last) return points[last];
  if (param.fraction == 0.0) return points[segment];
  const LaneVec3d& a = points[segment];
  const LaneVec3d& b = points[segment + 1];
  return SmoothAdd(a, SmoothScale(SmoothSub(b, a), param.fraction));
}

// Gives each vertex the vector that moves it by one unit of offset, for the caller to scale. Only
// x and y count. Fewer than two points yield zero vectors, so `out` matches `points` in length.
void OffsetPolygon(const std::vector<LaneVec3d>& points, bool closed, std::vector<LaneVec2d>& out) {
  out.clear();
  const size_t n = points.size();
  if (n < 2) {
    out.assign(n, LaneVec2d{0.0, 0.0});
    return;
  }
  std::vector<LaneVec2d> d(n);
  for (size_t k = 0; k < n; ++k) {
    size_t next = k + 1;
    if (next == n) {
      if (!closed) {
        // An open line has no segment after its last point, so the previous direction is reused
        // and the end gets a plain perpendicular. At least two points are present here, so k - 1
        // is valid.
        d[k] = d[k - 1];
        continue;
      }
      next = 0;
    }
    const double dx = points[next].x - points[k].x;
    const double dy = points[next].y - points[k].y;
    const double length = sqrt(dx * dx + dy * dy);
    d[k] = length > 0.0 ? LaneVec2d{dx / length, dy / length} : LaneVec2d{0.0, 0.0};
  }
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const LaneVec2d& previous = k > 0 ? d[k - 1] : (closed ? d[n - 1] : d[0]);
    const LaneVec2d s{d[k].x + previous.x, d[k].y + previous.y};
    // Straight on, s is twice the direction and the divisor 2, giving a unit vector. For a turn
    // from (1, 0) to (0, 1), s is (1, 1); if the floor is no higher than 1, the divisor is 1 and
    // the result (1, -1) is the mitre corner. The floor limits the length at near reversals and
    // prevents division by zero.
    const double divisor = std::max(kLanePolygonMiterFloor, fabs(s.y * d[k].y + s.x * d[k].x));
    out.push_back({s.y / divisor, -s.x / divisor});
  }
}

// Appends index triples to `out` without clearing it, judging shape by x and y only. Clipping
// alone gives count - 2 triangles, so five points add nine indices. When it returns false after
// some ears were cut, their triangles remain in `out`.
bool EarClip(const LaneVec3d* points, size_t count, std::vector<uint32_t>& out) {
  if (points == nullptr || count < 3) return false;
  std::vector<uint32_t> ring(count);
  for (size_t i = 0; i < count; ++i) ring[i] = static_cast<uint32_t>(i);
  // Twice the signed area: a corner is convex when it turns the way the
  // whole ring does (clockwise rings, the usual case, turn negatively).
  double area = 0.0;
  for (size_t i = 0, j = count - 1; i < count; j = i++) {
    area += (points[j].x - points[i].x) * (points[j].y + points[i].y);
  }
  // The unit square (0,0), (1,0), (1,1), (0,1) gives area 2, so turn is -1; its first corner has
  // cross product 1, and the product -1 passes as convex. Collinear corners give 0 and pass too,
  // so they are clipped as flat triangles.
  const double turn = area > 0.0 ? -1.0 : 1.0;
  while (ring.size() > 3) {
    bool clipped = false;
    // The window doesn't wrap round, so the ring's first and last entries are never tried as the
    // tip of an ear.
    for (size_t i = 0; i + 2 < ring.size(); ++i) {
      const SmoothPlane2 a = SmoothPlaneOf(points[ring[i]]);
      const SmoothPlane2 b = SmoothPlaneOf(points[ring[i + 1]]);
      const SmoothPlane2 c = SmoothPlaneOf(points[ring[i + 2]]);
      if (!(SmoothCross(a, b, c) * turn <= 0.0)) continue;
      bool empty = true;
      for (size_t k = 0; k < ring.size() && empty; ++k) {
        if (k >= i && k <= i + 2) continue;
        const SmoothPlane2 p = SmoothPlaneOf(points[ring[k]]);
        // A ring may visit a place more than once. Points on the border count as inside, so
        // without this skip a repeated corner would block the ears that touch it.
        if (SmoothSamePlace(p, a) || SmoothSamePlace(p, b) || SmoothSamePlace(p, c)) continue;
        empty = !SmoothInTriangle(p, a, b, c);
      }
      if (!empty) continue;
      out.push_back(ring[i]);
      out.push_back(ring[i + 1]);
      out.push_back(ring[i + 2]);
      // Only the tip leaves the ring; its neighbours become adjacent, which can change which
      // corners are ears, so the scan restarts from the front.
      ring.erase(ring.begin() + static_cast<ptrdiff_t>(i) + 1);
      clipped = true;
      break;
    }
    // The ears already cut stay in `out`, and the tessellator gets only the remaining ring.
    if (!clipped) return SmoothTessellateRest(points, ring, out);
  }
  out.push_back(ring[0]);
  out.push_back(ring[1]);
  out.push_back(ring[2]);
  return true;
}

}  // namespace LaneTool
}  // namespace lane
