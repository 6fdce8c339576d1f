/*
 * Decides from a polyline whether an arrow twists, by what angle and from which point, and where
 * its head starts, with general line helpers beside that. FindAnchorOnLine fills the running
 * distances and picks an anchor index, which is the input ComputeEndDirections needs; DecideTwist
 * and DecideHead both rest on the two directions it returns. TwistAngleFor turns a decision into
 * signed degrees. The functions share no state, so distances must be computed again whenever the
 * points change. Lengths are measured in 3D, while directions and turn angles use x and y.
 */
#include "overlay/arrow/twist_arrow_geometry.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "overlay/arrow/twist_arrow_item_constants.h"

namespace veld {

namespace {

// The empty box is inverted, with its minimum above its maximum, so the first point merged by min
// and max replaces both sides.
constexpr double kTwistBoundEmptyMin = 2147483647.0;
constexpr double kTwistBoundEmptyMax = -2147483647.0;
constexpr double kTwistDeterminantEpsilon = 1e-8;
constexpr double kTwistRadiansToDegrees = 57.29577951308232;
// Room for one "%f,%f;" entry.
constexpr size_t kTwistLogEntryBytes = 50;
constexpr double kTwistGeomLengthEpsilon = 1e-12;

double TwistLength3(const TwistPoint& a, const TwistPoint& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double dz = b.z - a.z;
  return sqrt(dx * dx + dy * dy + dz * dz);
}

// Compares each axis on its own, so the tolerance is a box around the point and not a radius.
bool TwistNear(const TwistPoint& a, const TwistPoint& b, double tolerance) {
  return fabs(a.x - b.x) <= tolerance && fabs(a.y - b.y) <= tolerance && fabs(a.z - b.z) <= tolerance;
}

// The curve passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the slopes there.
double TwistCatmullRom(double p0, double p1, double p2, double p3, double t) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t3);
}

// The point of the line at distance `d` along it (the segment holding it
// searched from the end when `fromEnd`).
TwistPoint TwistPointAtDistance(const std::vector<TwistPoint>& p, const std::vector<double>& d, double at,
                                bool fromEnd) {
  // Needs at least two points and a running distance for each. With fewer, seg + 1 would index
  // past the end.
  const int32_t n = static_cast<int32_t>(p.size());
  int32_t seg = 0;
  if (fromEnd) {
    // From the end this finds the last segment starting at or before the distance; from the start,
    // the first one ending at or after it. The two differ where the distance falls on a vertex,
    // but give the same position.
    seg = n - 2;
    while (seg > 0 && d[static_cast<size_t>(seg)] > at) --seg;
  } else {
    while (seg < n - 2 && d[static_cast<size_t>(seg + 1)] < at) ++seg;
  }
  const TwistPoint& a = p[static_cast<size_t>(seg)];
  const TwistPoint& b = p[static_cast<size_t>(seg + 1)];
  const double len = d[static_cast<size_t>(seg + 1)] - d[static_cast<size_t>(seg)];
  // A segment of no length yields its start point instead of dividing by zero, and the clamp keeps
  // distances off the line at its ends.
  const double t =
      len > kTwistGeomLengthEpsilon ? std::min(std::max((at - d[static_cast<size_t>(seg)]) / len, 0.0), 1.0) : 0.0;
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

bool TwistNormalise2(double& x, double& y) {
  const double len = sqrt(x * x + y * y);
  // Written as a negated test so that a NaN length is refused too. On false, x and y keep their
  // values.
  if (!(len > kTwistGeomLengthEpsilon)) return false;
  x /= len;
  y /= len;
  return true;
}

bool TwistInRange(const TwistAngleRange& range, double angle) { return range.first <= angle && angle <= range.second; }

}  // namespace

LineBound GetInvalidBound() {
  LineBound b;
  b.minX = b.minY = kTwistBoundEmptyMin;
  b.maxX = b.maxY = kTwistBoundEmptyMax;
  return b;
}

void computeLineBounds(LineBound* out, const TwistPoint* points, int32_t count) {
  if (out == nullptr) return;
  *out = GetInvalidBound();
  // With no points the caller gets the inverted box, which it can tell by minX being above maxX.
  if (points == nullptr || count < 1) return;
  for (int32_t i = 0; i < count; ++i) {
    out->minX = std::min(out->minX, points[i].x);
    out->minY = std::min(out->minY, points[i].y);
    out->maxX = std::max(out->maxX, points[i].x);
    out->maxY = std::max(out->maxY, points[i].y);
  }
}

bool segmentsIntersect(const float a0[2], const float a1[2], const float b0[2], const float b1[2], float* out) {
  // This box test is also what separates two segments on one line: there all the cross products
  // are 0, so the side tests below let them pass even when a gap lies between them.
  if (std::max(a0[0], a1[0]) < std::min(b0[0], b1[0]) || std::max(b0[0], b1[0]) < std::min(a0[0], a1[0]) ||
      std::max(a0[1], a1[1]) < std::min(b0[1], b1[1]) || std::max(b0[1], b1[1]) < std::min(a0[1], a1[1])) {
    return false;
  }
  // The sign tells on which side of the line o-p the point q lies; 0 means on it. Widening to
  // double before subtracting keeps digits that float differences would lose.
  auto cross = [](const float o[2], const float p[2], const float q[2]) {
    return (static_cast<double>(p[0]) - o[0]) * (static_cast<double>(q[1]) - o[1]) -
           (static_cast<double>(p[1]) - o[1]) * (static_cast<double>(q[0]) - o[0]);
  };
  // Each segment's ends lie on both sides of (or on) the other's line.
  if (cross(a0, a1, b0) * cross(a0, a1, b1) > 0.0) return false;
  if (cross(b0, b1, a0) * cross(b0, b1, a1) > 0.0) return false;
  if (out != nullptr) {
    const double rx = static_cast<double>(a1[0]) - a0[0];
    const double ry = static_cast<double>(a1[1]) - a0[1];
    const double sx = static_cast<double>(b1[0]) - b0[0];
    const double sy = static_cast<double>(b1[1]) - b0[1];
    const double det = rx * sy - ry * sx;
    // For a from (0,0) to (4,0) and b from (1,-1) to (1,1), det is 8 and t is 2 / 8 = 0.25, giving
    // (1,0). For parallel segments that touch there is no single crossing: the answer is still
    // true, but out is left as it was.
    if (fabs(det) > kTwistDeterminantEpsilon) {
      const double t = ((static_cast<double>(b0[0]) - a0[0]) * sy - (static_cast<double>(b0[1]) - a0[1]) * sx) / det;
      out[0] = static_cast<float>(a0[0] + t * rx);
      out[1] = static_cast<float>(a0[1] + t * ry);
    }
  }
  return true;
}

std::string formatPointsForLog(const TwistPoint* points, int32_t count) {
  std::string text;
  if (points == nullptr) return text;
  char entry[kTwistLogEntryBytes];
  for (int32_t i = 0; i < count; ++i) {
    const int written = snprintf(entry, sizeof entry, "%f,%f;", points[i].x, points[i].y);
    // snprintf returns the length the full text would have had, so a cut entry must be capped at
    // what the buffer really holds, 49 characters.
    if (written > 0) text.append(entry, std::min(static_cast<size_t>(written), sizeof entry - 1));
  }
  return text;
}

// Replaces the start of a long segment that leaves a sharp corner by points on a Catmull-Rom
// curve. Both end points are kept as they are. The output is cleared first, so it must not be the
// input vector.
void DensifyCorners(const std::vector<TwistPoint>& in, std::vector<TwistPoint>* out) {
  out->clear();
  const size_t n = in.size();
  if (n == 0) return;
  out->push_back(in[0]);
  for (size_t i = 1; i + 1 < n; ++i) {
    const TwistPoint& prev = in[i - 1];
    const TwistPoint& p = in[i];
    const TwistPoint& next = in[i + 1];
    const double l0 = TwistLength3(p, prev);
    const double l1 = TwistLength3(p, next);
    // The angle is the one between the two neighbours seen from p: 180 is straight on and small
    // values are sharp. A neighbour at the same place leaves 180, so duplicates add nothing.
    double angle = 180.0;
    if (l0 > kTwistGeomLengthEpsilon && l1 > kTwistGeomLengthEpsilon) {
      // The 2D dot product of the 3D unit vectors.
      const double dot = ((prev.x - p.x) * (next.x - p.x) + (prev.y - p.y) * (next.y - p.y)) / (l0 * l1);
      // Height lengthens the divisor but not the dot product: a straight climb at 45 degrees gives
      // -0.5, thus 120 degrees. The clamp stops rounding from taking acos out of its domain.
      angle = acos(std::min(std::max(dot, -1.0), 1.0)) * kTwistRadiansToDegrees;
    }
    if (angle < kTwistDensifyMaxAngle && l1 > kTwistDensifyStep) {
      // A segment 7.3 steps long asks for 8 points before the limits apply.
      const int32_t count = std::min(std::max(static_cast<int32_t>(l1 / kTwistDensifyStep) + 1, kTwistDensifyMinPoints),
                                     kTwistDensifyMaxPoints);
      // The last segment has no point after it, so its end stands in for the fourth control point.
      const TwistPoint& after = i + 2 < n ? in[i + 2] : next;
      for (int32_t j = 0; j < count; ++j) {
        // t starts at 0, which yields the corner itself, and stays below 1, because the next point
        // is added by the next round or by the final push. Reaching 1 would duplicate it.
        const double t = static_cast<double>(j) / count;
        out->push_back({TwistCatmullRom(prev.x, p.x, next.x, after.x, t),
                        TwistCatmullRom(prev.y, p.y, next.y, after.y, t),
                        TwistCatmullRom(prev.z, p.z, next.z, after.z, t)});
      }
    } else {
      out->push_back(p);
    }
  }
  if (n > 1) out->push_back(in[n - 1]);
}

// Picks the first point near the anchor from fromIndex on, or else the first vertex at or past
// half the length. The distances are filled before any return, so they match the points even when
// nothing matches.
AnchorOnLine FindAnchorOnLine(const std::vector<TwistPoint>& points, const TwistPoint& anchor,
                              std::vector<double>* distances, int32_t fromIndex, bool halfAsFloat) {
  AnchorOnLine result;
  distances->assign(points.size(), 0.0);
  for (size_t i = 1; i < points.size(); ++i)
    (*distances)[i] = (*distances)[i - 1] + TwistLength3(points[i - 1], points[i]);
  if (points.empty()) return result;
  result.total = distances->back();
  for (size_t i = static_cast<size_t>(std::max(fromIndex, 0)); i < points.size(); ++i) {
    if (TwistNear(points[i], anchor, kTwistAnchorMatch)) {
      result.index = static_cast<int32_t>(i);
      result.matched = true;
      break;
    }
  }
  // Rounding half to float can move it slightly, which may change the vertex chosen when one lies
  // almost exactly in the middle.
  const double half = halfAsFloat ? static_cast<double>(static_cast<float>(result.total * 0.5)) : result.total * 0.5;
  if (!result.matched) {
    for (size_t i = 0; i < points.size(); ++i) {
      if ((*distances)[i] >= half) {
        result.index = static_cast<int32_t>(i);
        break;
      }
    }
    if (result.index < 0) result.index = static_cast<int32_t>(points.size()) - 1;
  }
  if (result.total > 0.0) {
    // Without a match the ratio is exactly one half, although the index names a vertex that may
    // lie further on. On vertices at 0, 30 and 100 the index is 2 and the ratio 0.5.
    const double at = result.matched ? (*distances)[static_cast<size_t>(result.index)] : result.total * 0.5;
    result.ratio = static_cast<float>(at / result.total);
  }
  return result;
}

bool IsHairpinAtAnchor(const std::vector<TwistPoint>& points, int32_t a) {
  const int32_t n = static_cast<int32_t>(points.size());
  // The loop reads kTwistHairpinSpan points on both sides, so an anchor nearer to an end is
  // answered with false.
  if (points.empty() || a < kTwistHairpinSpan || a >= n - kTwistHairpinSpan) return false;
  double b[3] = {0.0, 0.0, 0.0};
  double f[3] = {0.0, 0.0, 0.0};
  const TwistPoint& p = points[static_cast<size_t>(a)];
  for (int32_t k = 1; k <= kTwistHairpinSpan; ++k) {
    const TwistPoint& q = points[static_cast<size_t>(a - k)];
    const TwistPoint& r = points[static_cast<size_t>(a + k)];
    // Summing the vectors to several neighbours evens out a single jagged point; further
    // neighbours weigh more as the sums are not normalised.
    b[0] += q.x - p.x;
    b[1] += q.y - p.y;
    b[2] += q.z - p.z;
    f[0] += r.x - p.x;
    f[1] += r.y - p.y;
    f[2] += r.z - p.z;
  }
  const double lb = sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  const double lf = sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  if (!(lb > kTwistGeomLengthEpsilon) || !(lf > kTwistGeomLengthEpsilon)) return false;
  // Both vectors point away from the anchor, so a straight line gives about 180 degrees and a line
  // doubling back about 0.
  const float dot = static_cast<float>((b[0] * f[0] + b[1] * f[1]) / (lb * lf));
  const double angle = acosf(std::min(std::max(dot, -1.0f), 1.0f)) * kTwistRadiansToDegrees;
  return angle <= kTwistHairpinDegrees;
}

// Gives unit x, y directions pointing outwards at both ends: A beyond the last point and B back
// beyond the first. Path (0,0), (10,0), (10,10) has A = (0,1) and B = (-1,0). The distances must
// belong to these points, and out is written only on success.
bool ComputeEndDirections(const std::vector<TwistPoint>& p, const std::vector<double>& d, int32_t a,
                          EndDirections* out) {
  const int32_t n = static_cast<int32_t>(p.size());
  if (n < 2 || static_cast<int32_t>(d.size()) != n || a < 0 || a >= n) return false;
  const double total = d.back();
  const double da = d[static_cast<size_t>(a)];
  // The anchor needs some length on both sides; one at an end, or parted from it just by duplicate
  // points, is refused.
  if (!(std::min(total - da, da - d[0]) > 0.0)) return false;
  const TwistPoint& last = p[static_cast<size_t>(n - 1)];
  const TwistPoint& first = p[0];
  double ax = last.x - p[static_cast<size_t>(n - 2)].x;
  double ay = last.y - p[static_cast<size_t>(n - 2)].y;
  double az = last.z - p[static_cast<size_t>(n - 2)].z;
  // When the last segment is short against the stretch behind the anchor, its direction says
  // little, so vectors from samples further back are added. Height counts in this test but not in
  // the result.
  if (sqrt(ax * ax + ay * ay + az * az) < kTwistEndDirectionShare * (total - da)) {
    for (int32_t k = 1; k <= kTwistEndDirectionSamples; ++k) {
      const TwistPoint q = TwistPointAtDistance(p, d, total - k * (total - da) / kTwistEndDirectionStep, true);
      ax += last.x - q.x;
      ay += last.y - q.y;
    }
  }
  double bx = first.x - p[1].x;
  double by = first.y - p[1].y;
  double bz = first.z - p[1].z;
  if (sqrt(bx * bx + by * by + bz * bz) < kTwistEndDirectionShare * (da - d[0])) {
    for (int32_t k = 1; k <= kTwistEndDirectionSamples; ++k) {
      // Samples run forward from the first point towards the anchor, mirroring those at the other
      // end.
      const TwistPoint q = TwistPointAtDistance(p, d, k * (da - d[0]) / kTwistEndDirectionStep, false);
      bx += first.x - q.x;
      by += first.y - q.y;
    }
  }
  if (!TwistNormalise2(ax, ay) || !TwistNormalise2(bx, by)) return false;
  out->ax = ax;
  out->ay = ay;
  out->bx = bx;
  out->by = by;
  return true;
}

double AngleBetweenDegrees(double ux, double uy, double vx, double vy) {
  const double lu = sqrt(ux * ux + uy * uy);
  const double lv = sqrt(vx * vx + vy * vy);
  // A vector of no length reads as 0 degrees, that is as aligned, so a zero camera direction does
  // not fail an upper limit.
  if (!(lu > kTwistGeomLengthEpsilon) || !(lv > kTwistGeomLengthEpsilon)) return 0.0;
  const double c = (ux * vx + uy * vy) / (lu * lv);
  return acos(std::min(std::max(c, -1.0), 1.0)) * kTwistRadiansToDegrees;
}

// Runs its tests in order and leaves at the first that fails, with the default index; side may
// already be set by then, so on is the field that tells whether to twist.
TwistDecision DecideTwist(const std::vector<TwistPoint>& points, const std::vector<double>& pointDistances,
                          int32_t anchorIndexFull, const TwistPoint& finalFirst, const TwistPoint& finalLast,
                          const std::vector<TwistAngleRange>& ranges, double cameraX, double cameraY,
                          int32_t defaultIndex, int32_t finalAnchorIndex) {
  TwistDecision decision;
  decision.twistIndex = defaultIndex;
  EndDirections e;
  if (!ComputeEndDirections(points, pointDistances, anchorIndexFull, &e)) return decision;
  const double alpha = AngleBetweenDegrees(e.ax, e.ay, e.bx, e.by);
  // In the path (0,0), (10,0), (10,10) the cross product is 0 x 0 - 1 x (-1) = 1, so an
  // anticlockwise turn has side true. Alpha is 90 there, and 180 for a straight path.
  decision.side = e.ax * e.by - e.ay * e.bx > 0.0;
  bool found = false;
  // With this exact number of ranges, entry 1 serves side true and entry 0 side false. Any other
  // number is a plain list in which one match is enough, and an empty list never twists.
  if (ranges.size() == kTwistSidedRangeCount) {
    found = TwistInRange(ranges[decision.side ? 1 : 0], alpha);
  } else {
    for (const TwistAngleRange& r : ranges) {
      if (TwistInRange(r, alpha)) {
        found = true;
        break;
      }
    }
  }
  if (!found) return decision;
  double dx = finalLast.x - finalFirst.x;
  double dy = finalLast.y - finalFirst.y;
  if (!TwistNormalise2(dx, dy)) return decision;
  // The chord from the first to the last point lies on the turn's side of
  // the start direction: for a turn of side true (A x B > 0) the chord
  // runs clockwise of B (B x D < 0), for side false anticlockwise. A line
  // whose last stretch hooks back against its turn fails here.
  const double s = e.bx * dy - e.by * dx;
  if (decision.side ? !(s < 0.0) : !(s > 0.0)) return decision;
  const double beta = AngleBetweenDegrees(e.bx, e.by, cameraX, cameraY);
  if (beta > kTwistCameraMaxDegrees) return decision;
  decision.on = true;
  // The twist starts at the anchor instead when the camera direction is far enough from B and does
  // not lie on the same side of B's line as A.
  if (beta >= kTwistCameraMinDegrees && (cameraX * e.by - cameraY * e.bx > 0.0) == !decision.side) {
    decision.twistIndex = finalAnchorIndex;
  }
  return decision;
}

// Half the clamped elevation, signed by the side: 30 degrees within the limit gives 15 or -15. It
// does not look at decision.on, so the caller must.
float TwistAngleFor(const TwistDecision& decision, float elevationDegrees) {
  const float e = std::min(std::max(elevationDegrees, 0.0f), kTwistMaxElevation);
  return decision.side ? e * 0.5f : -e * 0.5f;
}

// Applies the range and camera tests of DecideTwist but not its chord or side tests, so a head can
// be accepted on a line that does not twist.
bool DecideHead(const std::vector<TwistPoint>& points, const std::vector<double>& distances, int32_t anchorIndex,
                const std::vector<TwistAngleRange>& headRanges, double cameraX, double cameraY) {
  EndDirections e;
  if (!ComputeEndDirections(points, distances, anchorIndex, &e)) return false;
  const double alpha = AngleBetweenDegrees(e.ax, e.ay, e.bx, e.by);
  bool found = false;
  for (const TwistAngleRange& r : headRanges) found = found || TwistInRange(r, alpha);
  if (!found) return false;
  return AngleBetweenDegrees(e.bx, e.by, cameraX, cameraY) <= kTwistCameraMaxDegrees;
}

int32_t HeadStartIndex(const std::vector<double>& distances, double total, float lengthRatio, double maxLength) {
  // The smaller of the two lengths wins: with total 100, ratio 0.5 and maxLength 15 the head wants
  // 15, so the last point at distance 85 or less is returned. A line too short for that starts at
  // 0, as does an empty one.
  const double want = std::min(total * lengthRatio, maxLength);
  for (int32_t i = static_cast<int32_t>(distances.size()) - 1; i >= 0; --i) {
    if (total - distances[static_cast<size_t>(i)] >= want) return i;
  }
  return 0;
}

}  // namespace veld
