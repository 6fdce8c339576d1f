/*
 * Computes the corners, joins, caps and arcs of stroked paths with functions that keep no state.
 * ComputePathJoins has to run over a sub-path's points before the joins are made: it writes the
 * extrusion (dmx, dmy) and the flags that PathRoundJoin and PathBevelJoin read. Joins and caps
 * append to the caller's vector in the order of travel along the line, with u telling the two
 * edges and the centre (0.5) apart. ArcToCircle finds the circle that rounds a corner, in the
 * angles and direction that BuildArcCommands takes to write move, line and Bezier commands.
 */
#include "render/geometry/path_joins.h"

#include <math.h>

#include <algorithm>

namespace vitrel {
namespace {

constexpr float kArcPi = 3.14159265358979323846f;
// Extrusions of sharp corners are held to this squared scale.
constexpr float kMaxExtrusionScale = 600.0f;
// Lowest limit for the inner bevel test: turns below about 16 degrees, whose miter is shorter than
// 1.01 half widths, never get an inner bevel.
constexpr float kInnerBevelLimit = 1.01f;
constexpr int32_t kMaxArcSegments = 5;

// The two end vertices of a bevelled corner on the side `w` points to.
void ChooseBevel(bool bevel, const PathPoint& p0, const PathPoint& p1, float w, float* x0, float* y0, float* x1,
                 float* y1) {
  // A bevel takes the normals (dy, -dx) of the two segments, giving two separate points; otherwise
  // both ends are the one miter point. A negative w gives the points on the other side.
  if (bevel) {
    *x0 = p1.x + p0.dy * w;
    *y0 = p1.y - p0.dx * w;
    *x1 = p1.x + p1.dy * w;
    *y1 = p1.y - p1.dx * w;
  } else {
    *x0 = p1.x + p1.dmx * w;
    *y0 = p1.y + p1.dmy * w;
    *x1 = p1.x + p1.dmx * w;
    *y1 = p1.y + p1.dmy * w;
  }
}

}  // namespace

// Returns the length from before the scaling. Vectors of length 1e-6 or less stay as they are, so
// nothing is divided by zero.
float NormalizePathVector(float* x, float* y) {
  const float d = sqrtf((*x) * (*x) + (*y) * (*y));
  if (d > 1e-6f) {
    const float id = 1.0f / d;
    *x *= id;
    *y *= id;
  }
  return d;
}

// Squared distance from (x, y) to the segment p-q.
float PathSegmentDistanceSquared(float x, float y, float px, float py, float qx, float qy) {
  const float pqx = qx - px;
  const float pqy = qy - py;
  float dx = x - px;
  float dy = y - py;
  const float d = pqx * pqx + pqy * pqy;
  float t = pqx * dx + pqy * dy;
  // When p and q coincide, t is already 0 and the result is the distance to p.
  if (d > 0) t /= d;
  // Beyond the ends the nearer end counts: for (3, 4) and the segment (0, 0)-(2, 0), t is 6 / 4,
  // held to 1, and the result is 1 + 16 = 17.
  t = std::min(1.0f, std::max(0.0f, t));
  dx = px + t * pqx - x;
  dy = py + t * pqy - y;
  return dx * dx + dy * dy;
}

int32_t CountWithin(float count, int32_t lo, int32_t hi) {
  // The negated test also sends NaN to lo. Both limits are tested as floats, so the cast sees only
  // values between them.
  if (!(count >= static_cast<float>(lo))) return lo;
  return count >= static_cast<float>(hi) ? hi : static_cast<int32_t>(count);
}

int32_t PathCurveDivisions(float r, float arc, float tolerance) {
  // The angle of a chord that strays from its circle by the tolerance. Radius 10 and tolerance
  // 0.25 give acos(0.9756) * 2, about 0.443, so a half turn needs 7.1 steps, rounded up to 8
  // before the limits apply.
  const float da = acosf(r / (r + tolerance)) * 2.0f;
  // Widths and tolerances come from callers' documents and commands: no
  // number (NaN, an infinite width) gives the fewest divisions, a huge
  // count the most (a half turn in that many steps is finer than a pixel
  // for any width a screen shows), before the count becomes an integer.
  return CountWithin(ceilf(arc / da), 2, kPathMaxCurveDivisions);
}

void PutPathVertex(std::vector<PathVertex>* out, float x, float y, float u, float v) { out->push_back({x, y, u, v}); }

// Rounds the outer side of a corner with a fan about p1, while the inner side gets its miter point
// or bevel from ChooseBevel. The vertices come in twos: one pair on the first segment's normal, n
// fan pairs, one pair on the second segment's normal. ncap has to be at least 2, as the fan
// divides by n - 1.
void PathRoundJoin(std::vector<PathVertex>* out, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu,
                   float ru, int32_t ncap) {
  const float dlx0 = p0.dy, dly0 = -p0.dx;
  const float dlx1 = p1.dy, dly1 = -p1.dx;
  if (p1.flags & kPathPointLeft) {
    float lx0, ly0, lx1, ly1;
    ChooseBevel((p1.flags & kPathPointInnerBevel) != 0, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
    const float a0 = atan2f(-dly0, -dlx0);
    float a1 = atan2f(-dly1, -dlx1);
    // Keeps the sweep on the short outer way when the angles wrap: from -170 to 170 degrees, a1
    // becomes -190 and the sweep is 20 degrees, not 340.
    if (a1 > a0) a1 -= kArcPi * 2;
    PutPathVertex(out, lx0, ly0, lu, 1);
    PutPathVertex(out, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
    // The fan gets its share of the ncap steps of a half turn: a right angle with ncap 7 needs
    // 3.5, so 4. The inner max keeps the upper limit from falling below the lower one.
    const int32_t n = std::min(ncap, CountWithin(ceilf((a0 - a1) / kArcPi * ncap), 2, std::max(2, ncap)));
    for (int32_t i = 0; i < n; ++i) {
      const float a = a0 + (a1 - a0) * (static_cast<float>(i) / static_cast<float>(n - 1));
      PutPathVertex(out, p1.x, p1.y, 0.5f, 1);
      PutPathVertex(out, p1.x + cosf(a) * rw, p1.y + sinf(a) * rw, ru, 1);
    }
    PutPathVertex(out, lx1, ly1, lu, 1);
    PutPathVertex(out, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
  } else {
    float rx0, ry0, rx1, ry1;
    ChooseBevel((p1.flags & kPathPointInnerBevel) != 0, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
    const float a0 = atan2f(dly0, dlx0);
    float a1 = atan2f(dly1, dlx1);
    // The mirror of the left turn: here the angle grows, so a wrapped a1 is moved up by a turn.
    if (a1 < a0) a1 += kArcPi * 2;
    PutPathVertex(out, p1.x + dlx0 * rw, p1.y + dly0 * rw, lu, 1);
    PutPathVertex(out, rx0, ry0, ru, 1);
    const int32_t n = std::min(ncap, CountWithin(ceilf((a1 - a0) / kArcPi * ncap), 2, std::max(2, ncap)));
    for (int32_t i = 0; i < n; ++i) {
      const float a = a0 + (a1 - a0) * (static_cast<float>(i) / static_cast<float>(n - 1));
      PutPathVertex(out, p1.x + cosf(a) * lw, p1.y + sinf(a) * lw, lu, 1);
      PutPathVertex(out, p1.x, p1.y, 0.5f, 1);
    }
    PutPathVertex(out, p1.x + dlx1 * rw, p1.y + dly1 * rw, lu, 1);
    PutPathVertex(out, rx1, ry1, ru, 1);
  }
}

// Ten vertices: the corner cut straight (bevel) or folded at the miter
// point on the inner side.
void PathBevelJoin(std::vector<PathVertex>* out, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu,
                   float ru) {
  const float dlx0 = p0.dy, dly0 = -p0.dx;
  const float dlx1 = p1.dy, dly1 = -p1.dx;
  if (p1.flags & kPathPointLeft) {
    float lx0, ly0, lx1, ly1;
    ChooseBevel((p1.flags & kPathPointInnerBevel) != 0, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
    PutPathVertex(out, lx0, ly0, lu, 1);
    PutPathVertex(out, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
    // The straight cut adds four vertices, which makes eight for the join; the miter fold below
    // adds six, which makes ten.
    if (p1.flags & kPathPointBevel) {
      PutPathVertex(out, lx0, ly0, lu, 1);
      PutPathVertex(out, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
      PutPathVertex(out, lx1, ly1, lu, 1);
      PutPathVertex(out, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
      // Without the bevel flag the outer side still reaches its full miter point, though the inner
      // side may be bevelled. That point is put twice, so that the vertices stay in twos.
      const float rx0 = p1.x - p1.dmx * rw;
      const float ry0 = p1.y - p1.dmy * rw;
      PutPathVertex(out, p1.x, p1.y, 0.5f, 1);
      PutPathVertex(out, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
      PutPathVertex(out, rx0, ry0, ru, 1);
      PutPathVertex(out, rx0, ry0, ru, 1);
      PutPathVertex(out, p1.x, p1.y, 0.5f, 1);
      PutPathVertex(out, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    }
    PutPathVertex(out, lx1, ly1, lu, 1);
    PutPathVertex(out, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
  } else {
    float rx0, ry0, rx1, ry1;
    ChooseBevel((p1.flags & kPathPointInnerBevel) != 0, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
    PutPathVertex(out, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
    PutPathVertex(out, rx0, ry0, ru, 1);
    if (p1.flags & kPathPointBevel) {
      PutPathVertex(out, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
      PutPathVertex(out, rx0, ry0, ru, 1);
      PutPathVertex(out, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
      PutPathVertex(out, rx1, ry1, ru, 1);
    } else {
      const float lx0 = p1.x + p1.dmx * lw;
      const float ly0 = p1.y + p1.dmy * lw;
      PutPathVertex(out, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
      PutPathVertex(out, p1.x, p1.y, 0.5f, 1);
      PutPathVertex(out, lx0, ly0, lu, 1);
      PutPathVertex(out, lx0, ly0, lu, 1);
      PutPathVertex(out, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
      PutPathVertex(out, p1.x, p1.y, 0.5f, 1);
    }
    PutPathVertex(out, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
    PutPathVertex(out, rx1, ry1, ru, 1);
  }
}

// Puts two rows across the line, the outer one first: the cap's edge lies d behind p, and the
// other row a further aa behind it. With p (10, 0), direction (1, 0), w 2, d 2 and aa 1, the rows
// are at x = 7 and x = 8, each from y = -2 to 2. A negative d pulls the edge into the line.
void PathButtCapStart(std::vector<PathVertex>* out, const PathPoint& p, float dx, float dy, float w, float d, float aa,
                      float u0, float u1) {
  const float px = p.x - dx * d;
  const float py = p.y - dy * d;
  const float dlx = dy, dly = -dx;
  PutPathVertex(out, px + dlx * w - dx * aa, py + dly * w - dy * aa, u0, 1);
  PutPathVertex(out, px - dlx * w - dx * aa, py - dly * w - dy * aa, u1, 1);
  PutPathVertex(out, px + dlx * w, py + dly * w, u0, 1);
  PutPathVertex(out, px - dlx * w, py - dly * w, u1, 1);
}

// The same two rows ahead of p, the inner one first, because the line arrives from that side.
void PathButtCapEnd(std::vector<PathVertex>* out, const PathPoint& p, float dx, float dy, float w, float d, float aa,
                    float u0, float u1) {
  const float px = p.x + dx * d;
  const float py = p.y + dy * d;
  const float dlx = dy, dly = -dx;
  PutPathVertex(out, px + dlx * w, py + dly * w, u0, 1);
  PutPathVertex(out, px - dlx * w, py - dly * w, u1, 1);
  PutPathVertex(out, px + dlx * w + dx * aa, py + dly * w + dy * aa, u0, 1);
  PutPathVertex(out, px - dlx * w + dx * aa, py - dly * w + dy * aa, u1, 1);
}

void PathRoundCapStart(std::vector<PathVertex>* out, const PathPoint& p, float dx, float dy, float w, int32_t ncap,
                       float u0, float u1) {
  const float dlx = dy, dly = -dx;
  // The rim runs from the right edge (angle 0) round behind p to the left edge (angle pi), each
  // rim point paired with the centre. ncap has to be at least 2, or the step would be 0 / 0.
  for (int32_t i = 0; i < ncap; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kArcPi;
    const float ax = cosf(a) * w, ay = sinf(a) * w;
    PutPathVertex(out, p.x - dlx * ax - dx * ay, p.y - dly * ax - dy * ay, u0, 1);
    PutPathVertex(out, p.x, p.y, 0.5f, 1);
  }
  PutPathVertex(out, p.x + dlx * w, p.y + dly * w, u0, 1);
  PutPathVertex(out, p.x - dlx * w, p.y - dly * w, u1, 1);
}

void PathRoundCapEnd(std::vector<PathVertex>* out, const PathPoint& p, float dx, float dy, float w, int32_t ncap,
                     float u0, float u1) {
  const float dlx = dy, dly = -dx;
  // The pair across the line comes before the fan here, since it closes off the body of the
  // stroke; the start cap puts its pair last to begin the body.
  PutPathVertex(out, p.x + dlx * w, p.y + dly * w, u0, 1);
  PutPathVertex(out, p.x - dlx * w, p.y - dly * w, u1, 1);
  for (int32_t i = 0; i < ncap; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kArcPi;
    const float ax = cosf(a) * w, ay = sinf(a) * w;
    PutPathVertex(out, p.x, p.y, 0.5f, 1);
    PutPathVertex(out, p.x - dlx * ax + dx * ay, p.y - dly * ax + dy * ay, u0, 1);
  }
}

void ComputePathJoins(PathPoint* pts, int32_t count, float w, int32_t join, float miter_limit, int32_t* bevel_count,
                      bool* convex) {
  // A width of zero gives 0 rather than a division by zero, which leaves the inner limit at its
  // lowest value.
  const float iw = w > 0.0f ? 1.0f / w : 0.0f;
  int32_t left = 0;
  int32_t bevels = 0;
  for (int32_t j = 0; j < count; ++j) {
    // The point before the first is the last one, so the points are treated as a closed ring, for
    // open paths too.
    const PathPoint& p0 = pts[(j + count - 1) % count];
    PathPoint& p1 = pts[j];
    const float dlx0 = p0.dy, dly0 = -p0.dx;
    const float dlx1 = p1.dy, dly1 = -p1.dx;
    // The mean of two unit normals has the length cos(half the turn). Dividing by its square makes
    // it 1 / cos(half the turn), which reaches the crossing of the two offset edges: normals (1,
    // 0) and (0, 1) give (0.5, 0.5), a square of 0.5, and so (1, 1).
    p1.dmx = (dlx0 + dlx1) * 0.5f;
    p1.dmy = (dly0 + dly1) * 0.5f;
    const float dmr2 = p1.dmx * p1.dmx + p1.dmy * p1.dmy;
    if (dmr2 > 1e-6f) {
      const float scale = std::min(1.0f / dmr2, kMaxExtrusionScale);
      p1.dmx *= scale;
      p1.dmy *= scale;
    }
    // Just the corner flag survives, so that points can be worked through again with another width
    // or join without old flags adding up.
    p1.flags = (p1.flags & kPathPointCorner) ? kPathPointCorner : 0;
    if (p1.dx * p0.dy - p0.dx * p1.dy > 0.0f) {
      ++left;
      p1.flags |= kPathPointLeft;
    }
    // The length of the shorter neighbouring segment in units of w. A miter longer than this would
    // reach past the segment on the inner side. For a right angle and w 2, segments of 10 give 0.5
    // * 25, no bevel; segments of 2 give 0.5 * 1.0201, a bevel.
    const float limit = std::max(kInnerBevelLimit, std::min(p0.len, p1.len) * iw);
    if (dmr2 * limit * limit < 1.0f) p1.flags |= kPathPointInnerBevel;
    if (p1.flags & kPathPointCorner) {
      // The miter's length is 1 / sqrt(dmr2), so this compares it with the limit without a root: a
      // right angle is cut at limit 1.4 (0.98) but not at 1.5 (1.125). Round joins set the flag
      // too, and the choice between the two shapes is left to the caller.
      if (dmr2 * miter_limit * miter_limit < 1.0f || join == kLineJoinBevel || join == kLineJoinRound) {
        p1.flags |= kPathPointBevel;
      }
    }
    if (p1.flags & (kPathPointBevel | kPathPointInnerBevel)) ++bevels;
  }
  *bevel_count = bevels;
  *convex = left == count;
}

// Writes three floats for the first point and seven for each piece, and returns how many: 31 for a
// full turn in four pieces. Room for 38 covers the limit of five pieces. Clockwise means growing
// angles, counter-clockwise falling ones, and sweeps of a turn or more become exactly one turn.
int32_t BuildArcCommands(int32_t direction, float cx, float cy, float r, float a0, float a1, bool start_with_move,
                         float* out) {
  float da = a1 - a0;
  if (direction == kPathClockwise) {
    if (fabsf(da) >= kArcPi * 2) {
      da = kArcPi * 2;
    } else {
      while (da < 0.0f) da += kArcPi * 2;
    }
  } else {
    if (fabsf(da) >= kArcPi * 2) {
      da = -kArcPi * 2;
    } else {
      while (da > 0.0f) da -= kArcPi * 2;
    }
  }
  // Rounds to the nearest number of quarter turns, with at least one piece: a half turn gives 2.5,
  // so 2. A sweep that is NaN also gives one.
  const int32_t n = CountWithin(fabsf(da) / (kArcPi * 0.5f) + 0.5f, 1, kMaxArcSegments);
  const float hda = (da / static_cast<float>(n)) / 2.0f;
  // An empty sweep has straight (zero) tangents rather than 0 / 0.
  const float sin_hda = sinf(hda);
  // Length of the Bezier handles relative to the radius, about 0.552 for a quarter turn.
  float kappa = sin_hda != 0.0f ? fabsf(4.0f / 3.0f * (1.0f - cosf(hda)) / sin_hda) : 0.0f;
  // The tangent (-dy, dx) points to growing angles, so the handles are turned round for a falling
  // sweep.
  if (direction == kPathCounterClockwise) kappa = -kappa;
  float px = 0, py = 0, ptanx = 0, ptany = 0;
  int32_t written = 0;
  for (int32_t i = 0; i <= n; ++i) {
    const float a = a0 + da * (static_cast<float>(i) / static_cast<float>(n));
    const float dx = cosf(a);
    const float dy = sinf(a);
    const float x = cx + dx * r;
    const float y = cy + dy * r;
    const float tanx = -dy * r * kappa;
    const float tany = dx * r * kappa;
    if (i == 0) {
      out[written++] = static_cast<float>(start_with_move ? kPathCommandMove : kPathCommandLine);
      out[written++] = x;
      out[written++] = y;
    } else {
      // The first handle leaves the last point along its tangent, and the second one comes in
      // against the tangent of the new point.
      const float bezier[7] = {
          static_cast<float>(kPathCommandBezier), px + ptanx, py + ptany, x - tanx, y - tany, x, y};
      for (float f : bezier) out[written++] = f;
    }
    px = x;
    py = y;
    ptanx = tanx;
    ptany = tany;
  }
  return written;
}

bool ArcToCircle(float x0, float y0, float x1, float y1, float x2, float y2, float radius, float dist_tolerance,
                 ArcCircle* out) {
  // No circle fits when two points coincide, when the corner lies almost on the line between its
  // neighbours, or when the radius is below the tolerance; out is then left untouched.
  if (PathPointsNear(x0, y0, x1, y1, dist_tolerance) || PathPointsNear(x1, y1, x2, y2, dist_tolerance) ||
      PathSegmentDistanceSquared(x1, y1, x0, y0, x2, y2) < dist_tolerance * dist_tolerance || radius < dist_tolerance) {
    return false;
  }
  float dx0 = x0 - x1, dy0 = y0 - y1;
  float dx1 = x2 - x1, dy1 = y2 - y1;
  NormalizePathVector(&dx0, &dy0);
  NormalizePathVector(&dx1, &dy1);
  // Rounding can push the product of two unit vectors just past 1, where acosf would give NaN.
  const float a = acosf(std::min(1.0f, std::max(-1.0f, dx0 * dx1 + dy0 * dy1)));
  // Distance from the corner to the points where the circle touches the two sides: equal to the
  // radius for a right angle, and growing without end as the sides fold together.
  const float d = radius / tanf(a / 2.0f);
  // Written as a negation so that NaN is refused along with distances that are too long.
  if (!(d <= 10000.0f)) return false;
  // The side the path turns to decides where the centre lies. For (0, 0), (10, 0), (10, 10) and
  // radius 5 the value is 1: the centre is (5, 5) and the angles run from -pi / 2 to 0, which is
  // from (5, 0) to (10, 5).
  if (dx1 * dy0 - dx0 * dy1 > 0.0f) {
    out->cx = x1 + dx0 * d + dy0 * radius;
    out->cy = y1 + dy0 * d + -dx0 * radius;
    out->a0 = atan2f(dx0, -dy0);
    out->a1 = atan2f(-dx1, dy1);
    out->direction = kPathClockwise;
  } else {
    out->cx = x1 + dx0 * d + -dy0 * radius;
    out->cy = y1 + dy0 * d + dx0 * radius;
    out->a0 = atan2f(-dx0, dy0);
    out->a1 = atan2f(dx1, -dy1);
    out->direction = kPathCounterClockwise;
  }
  return true;
}

}  // namespace vitrel
