/*
 * Turns recorded path commands into vertex and index arrays for antialiased strokes and fills.
 * Commands go to a recorder; the first build or point query flattens them into sub-paths of
 * points, which stay cached until a reset. Each pass then works out the joins for its own width
 * and limits and writes vertices into one shared scratch buffer, with each sub-path noting its
 * ranges there, before they are copied out as triangle lists or strips. Since the next pass clears
 * the scratch and rewrites the join flags, a pass's output has to be copied before another one
 * starts. Fill interiors come from the contour tessellator for triangle lists and from a fan for
 * strips.
 */
#include "canvas/vector_path_builder.h"

#include <math.h>

#include <algorithm>

#include "render/geometry/contour_tessellator.h"

namespace canvas_2d {

using vitrel::PathPoint;

namespace {

constexpr double kPathPi = 3.14159265358979323846;
constexpr float kPathPiF = 3.14159265358979323846f;
// Extrusions and directions shorter than this are not normalised.
constexpr float kPathUnitMinLength = 1e-6f;
// The mean normal of a join is scaled up to at most this.
constexpr float kPathJoinMaxScale = 600.0f;
// Inner bevels: the limit's floor.
constexpr float kPathInnerBevelFloor = 1.01f;
// Miter limits of the fills' fringes and of the strokes.
constexpr float kPathFringeMiterLimit = 2.4f;
constexpr float kPathStrokeMiterLimit = 10.0f;
// A texture box value within this of zero counts as unset.
constexpr double kPathBoxZero = 1e-8;
// Default tolerances at device pixel ratio 1.
constexpr float kPathTessTolerance = 0.25f;
constexpr float kPathDistTolerance = 0.01f;
constexpr float kPathFringeWidth = 1.0f;

// Returns the length before normalising, which callers keep as the segment length. A vector no
// longer than the minimum is left as it is, which avoids a division by zero for coincident points.
float NormalizeInPlace(float* x, float* y) {
  const float d = sqrtf(*x * *x + *y * *y);
  if (d > kPathUnitMinLength) {
    *x /= d;
    *y /= d;
  }
  return d;
}

// Vertex counts of the caps, for sizing the scratch.
constexpr int32_t kPathClosedTail = 2;
// Each round cap writes 2 * ncap + 2 vertices, so two need 4 * ncap + 4; the constants here are
// upper bounds for reserving memory, not exact counts.
constexpr int32_t kPathRoundCapExtra = 6;
constexpr int32_t kPathButtCapsVertices = 14;
// Counted in pairs: the longest bevel join writes 2 + 6 + 2 = 10 vertices.
constexpr int32_t kPathBevelJoinVertices = 5;

}  // namespace

std::unique_ptr<VectorPathBuilder> VectorPathBuilder::create() { return std::make_unique<VectorPathBuilder>(); }

VectorPathBuilder::VectorPathBuilder() : recorder_(vitrel::CreateVectorPath()) {}

VectorPathBuilder::~VectorPathBuilder() { reset(); }

void VectorPathBuilder::beginPath() { reset(); }

// Empties the path but keeps widths, caps, joins and tolerances. Clearing sub_paths_ is what lets
// flatten run again: commands recorded after a flatten are not seen until this has been called.
void VectorPathBuilder::reset() {
  sub_paths_.clear();
  recorder_->Clear();
  points_.clear();
  scratch_.clear();
}

// The drawing calls just record; no point is produced before a build or a point query.
void VectorPathBuilder::moveTo(float x, float y) { recorder_->MoveTo(x, y); }
void VectorPathBuilder::lineTo(float x, float y) { recorder_->LineTo(x, y); }
void VectorPathBuilder::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  recorder_->BezierTo(c1x, c1y, c2x, c2y, x, y);
}
void VectorPathBuilder::quadTo(float cx, float cy, float x, float y) { recorder_->QuadTo(cx, cy, x, y); }
void VectorPathBuilder::arc(int32_t direction, float cx, float cy, float r, float a0, float a1) {
  recorder_->Arc(direction, cx, cy, r, a0, a1);
}
void VectorPathBuilder::arcTo(float x1, float y1, float x2, float y2, float r) { recorder_->ArcTo(x1, y1, x2, y2, r); }
void VectorPathBuilder::closePath() { recorder_->ClosePath(); }

// Scales the tolerances and the fringe to device pixels: ratio 2 gives 0.125, 0.005 and 0.5. A
// path that is already flattened keeps its points until a reset.
void VectorPathBuilder::setDevicePixelRatio(float ratio) {
  // The negated comparison also rejects NaN, which a plain `ratio <= 0` would let through.
  if (!(ratio > 0.0f) || !isfinite(ratio)) return;
  recorder_->SetDevicePixelRatio(ratio);
  device_pixel_ratio_ = ratio;
  tess_tolerance_ = kPathTessTolerance / ratio;
  dist_tolerance_ = kPathDistTolerance / ratio;
  fringe_width_ = kPathFringeWidth / ratio;
}

void VectorPathBuilder::appendPath(const VectorPathBuilder* other) {
  // Appending a path to itself would read from the same command list that the calls below are
  // growing.
  if (other == nullptr || other == this) return;
  const std::vector<float>& c = other->commands();
  size_t i = 0;
  while (i < c.size()) {
    const int32_t code = static_cast<int32_t>(c[i]);
    // Each length check keeps a command that is cut off at the end of the stream from being read
    // past the end.
    if (code == vitrel::kPathCommandMove && i + 3 <= c.size()) {
      recorder_->MoveTo(c[i + 1], c[i + 2]);
      i += 3;
    } else if (code == vitrel::kPathCommandLine && i + 3 <= c.size()) {
      recorder_->LineTo(c[i + 1], c[i + 2]);
      i += 3;
    } else if (code == vitrel::kPathCommandBezier && i + 7 <= c.size()) {
      recorder_->BezierTo(c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6]);
      i += 7;
    } else if (code == vitrel::kPathCommandClose) {
      recorder_->ClosePath();
      i += 1;
    } else {
      i += 1;
    }
  }
}

// Adds a point to the current sub-path unless it lies within the distance tolerance of the
// previous one, so that no segment is too short to have a direction. Points that come before the
// first move have no sub-path and are dropped.
void VectorPathBuilder::addPoint(float x, float y, uint8_t flags) {
  if (sub_paths_.empty()) return;
  SubPath& path = sub_paths_.back();
  // With an empty sub-path, points_.back() would belong to the one before it, and a new start
  // placed near the old end would be lost.
  if (path.count > 0) {
    const PathPoint& last = points_.back();
    if (vitrel::PathPointsNear(last.x, last.y, x, y, dist_tolerance_)) return;
  }
  PathPoint p;
  p.x = x;
  p.y = y;
  p.flags = flags;
  points_.push_back(p);
  ++path.count;
}

void VectorPathBuilder::flatten() {
  // The sub-paths double as the cache marker: if there are some, the points are already built.
  if (!sub_paths_.empty()) return;
  points_.clear();
  const std::vector<float>& c = commands();
  const size_t size = c.size();
  size_t i = 0;
  while (i < size) {
    const int32_t code = static_cast<int32_t>(c[i]);
    if (code == vitrel::kPathCommandMove && i + 3 <= size) {
      SubPath path;
      path.first = static_cast<int32_t>(points_.size());
      sub_paths_.push_back(path);
      addPoint(c[i + 1], c[i + 2], vitrel::kPathPointCorner);
      i += 3;
    } else if (code == vitrel::kPathCommandLine && i + 3 <= size) {
      addPoint(c[i + 1], c[i + 2], vitrel::kPathPointCorner);
      i += 3;
    } else if (code == vitrel::kPathCommandBezier && i + 7 <= size) {
      if (!sub_paths_.empty() && sub_paths_.back().count > 0) {
        // Copied, not referenced: the callback below appends to points_, which may move its
        // storage while the curve is still being divided.
        const PathPoint last = points_.back();
        vitrel::SubdivideCubic(last.x, last.y, c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6],
                               tess_tolerance_, 0, vitrel::kPathPointCorner,
                               [this](float x, float y, uint8_t flags) { addPoint(x, y, flags); });
      }
      i += 7;
    } else if (code == vitrel::kPathCommandClose) {
      if (!sub_paths_.empty()) sub_paths_.back().closed = 1;
      i += 1;
    } else if (code == vitrel::kPathCommandWinding && i + 2 <= size) {
      if (!sub_paths_.empty()) sub_paths_.back().winding = static_cast<int32_t>(c[i + 1]);
      i += 2;
    } else {
      i += 1;
    }
  }
  for (float& b : bounds_) b = 0.0f;
  // Seeding from the first point keeps the origin out of the bounds; a path spanning 10..20 would
  // otherwise report a minimum of 0.
  if (!points_.empty()) {
    bounds_[0] = bounds_[2] = points_[0].x;
    bounds_[1] = bounds_[3] = points_[0].y;
  }
  for (SubPath& path : sub_paths_) {
    PathPoint* pts = points_.data() + path.first;
    if (path.count > 1 &&
        vitrel::PathPointsNear(pts[path.count - 1].x, pts[path.count - 1].y, pts[0].x, pts[0].y, dist_tolerance_)) {
      // The repeated end point is left behind in points_ and only the count shrinks, so the start
      // offsets of later sub-paths remain valid.
      --path.count;
      path.closed = 1;
    }
    // Signed area as a fan of triangles around the first point. For (0, 0), (10, 0), (10, 10), (0,
    // 10) the two terms are -100 each, giving -100 after halving; a positive area is treated as
    // counter-clockwise.
    double area = 0.0;
    for (int32_t k = 2; k < path.count; ++k) {
      const double ax = pts[k - 1].x - pts[0].x, ay = pts[k - 1].y - pts[0].y;
      const double bx = pts[k].x - pts[0].x, by = pts[k].y - pts[0].y;
      area += bx * ay - ax * by;
    }
    path.area = static_cast<float>(area * 0.5);
    if (enforce_winding_ != 0 && path.count > 2 &&
        ((path.winding == vitrel::kPathCounterClockwise && path.area < 0.0f) ||
         (path.winding == vitrel::kPathClockwise && path.area > 0.0f))) {
      // Reversing must come before the loop below, because each point stores the direction and
      // length towards its successor. The stored area is not negated, so with enforcing on the
      // winding is read from path.winding instead.
      std::reverse(pts, pts + path.count);
    }
    for (int32_t k = 0; k < path.count; ++k) {
      // Starting with the last point as predecessor also gives the closing segment a direction.
      // With a single point both references are the same point, and its direction and length
      // become 0.
      PathPoint& p0 = pts[(k + path.count - 1) % path.count];
      const PathPoint& p1 = pts[k];
      p0.dx = p1.x - p0.x;
      p0.dy = p1.y - p0.y;
      p0.len = NormalizeInPlace(&p0.dx, &p0.dy);
      bounds_[0] = std::min(bounds_[0], p1.x);
      bounds_[1] = std::min(bounds_[1], p1.y);
      bounds_[2] = std::max(bounds_[2], p1.x);
      bounds_[3] = std::max(bounds_[3], p1.y);
    }
  }
}

// Sets each point's join vector and flags for a half width `w`, and counts per sub-path the
// corners that need extra vertices. It runs once per pass, since the width and mitre limit differ
// between fringe and stroke.
void VectorPathBuilder::computeJoins(float w, int32_t join, float miter_limit) {
  const float iw = w > 0.0f ? 1.0f / w : 0.0f;
  for (SubPath& path : sub_paths_) {
    PathPoint* pts = points_.data() + path.first;
    int32_t left = 0;
    path.bevel_count = 0;
    for (int32_t j = 0; j < path.count; ++j) {
      const PathPoint& p0 = pts[(j + path.count - 1) % path.count];
      PathPoint& p1 = pts[j];
      // The mean of the two segment normals, each of which is (dy, -dx). For a right angle from
      // (1, 0) to (0, 1) this is (0.5, -0.5), with squared length 0.5.
      p1.dmx = (p0.dy + p1.dy) * 0.5f;
      p1.dmy = (-p0.dx - p1.dx) * 0.5f;
      const float r2 = p1.dmx * p1.dmx + p1.dmy * p1.dmy;
      if (r2 > kPathUnitMinLength) {
        // Dividing by the squared length stretches the mean to where the two offset edges meet:
        // (0.5, -0.5) becomes (1, -1), of length 1.41. The cap keeps a near reversal from shooting
        // off towards infinity.
        const float scale = std::min(1.0f / r2, kPathJoinMaxScale);
        p1.dmx *= scale;
        p1.dmy *= scale;
      }
      // Drops the flags of an earlier pass and keeps the corner mark, which comes from flattening.
      p1.flags = (p1.flags & vitrel::kPathPointCorner) ? vitrel::kPathPointCorner : 0;
      // Going straight on gives 0 and does not count as a left turn, so a sub-path with a point in
      // the middle of a straight edge is not marked convex.
      if (p1.dx * p0.dy - p0.dx * p1.dy > 0.0f) {
        ++left;
        p1.flags |= vitrel::kPathPointLeft;
      }
      // The inner mitre point must not lie further away than the shorter neighbouring segment is
      // long. For a right angle with w = 2.5, segments of 10 give a limit of 4 and 0.5 * 16 = 8
      // passes; segments of 2 give 0.8, raised to 1.01, and 0.51 is below 1, so the inner side is
      // bevelled.
      const float limit = std::max(kPathInnerBevelFloor, std::min(p0.len, p1.len) * iw);
      if (r2 * limit * limit < 1.0f) p1.flags |= vitrel::kPathPointInnerBevel;
      // A mitre longer than miter_limit times the half width is cut off. At 2.4 that means a
      // squared mean below about 0.17 and at 10 below 0.01, so a right angle, with 0.5, stays
      // mitred under both. Points inside a smooth curve lack the corner flag and are not bevelled
      // here.
      if ((p1.flags & vitrel::kPathPointCorner) &&
          (r2 * miter_limit * miter_limit < 1.0f || join == vitrel::kLineJoinRound || join == vitrel::kLineJoinBevel)) {
        p1.flags |= vitrel::kPathPointBevel;
      }
      if (p1.flags & (vitrel::kPathPointBevel | vitrel::kPathPointInnerBevel)) ++path.bevel_count;
    }
    path.convex = left == path.count ? 1 : 0;
  }
}

// Stores the anchor on the path and the extrusion as a unit direction, whatever length the caller
// passed in. Extrusions of (0, 0) stay zero and mark centre vertices.
void VectorPathBuilder::put(float x, float y, float ex, float ey, float u, float v) {
  PathVertex vertex;
  vertex.x = x;
  vertex.y = y;
  const float d = sqrtf(ex * ex + ey * ey);
  if (d > kPathUnitMinLength) {
    ex /= d;
    ey /= d;
  }
  vertex.ex = ex;
  vertex.ey = ey;
  vertex.u = u;
  vertex.v = v;
  scratch_.push_back(vertex);
}

namespace {

// What every join at p1 starts from: the normals of the segments before and
// after it, the side it turns to, and the inner corner's two points (one
// where the corner is mitred, the two normals where it is bevelled).
struct JoinFrame {
  JoinFrame(const PathPoint& p0, const PathPoint& p1, float lw, float rw)
      : l0x(p0.dy), l0y(-p0.dx), l1x(p1.dy), l1y(-p1.dx), left((p1.flags & vitrel::kPathPointLeft) != 0) {
    // The inner side lies along the positive normals on a left turn and along the negative ones on
    // a right turn, hence the sign.
    const float w = left ? lw : -rw;
    if (p1.flags & vitrel::kPathPointInnerBevel) {
      b0x = l0x * w;
      b0y = l0y * w;
      b1x = l1x * w;
      b1y = l1y * w;
    } else {
      b0x = b1x = p1.dmx * w;
      b0y = b1y = p1.dmy * w;
    }
  }
  float l0x, l0y, l1x, l1y;
  bool left;
  float b0x = 0, b0y = 0, b1x = 0, b1y = 0;
};

// The joins and caps, writing through the builder's put(x, y, ex, ey, u, v).
template <typename Put>
void BevelJoin(const Put& put, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru) {
  const JoinFrame f(p0, p1, lw, rw);
  const float l0x = f.l0x, l0y = f.l0y, l1x = f.l1x, l1y = f.l1y;
  const float b0x = f.b0x, b0y = f.b0y, b1x = f.b1x, b1y = f.b1y;
  const bool left = f.left;
  const float x = p1.x, y = p1.y;
  // Vertices go out in pairs, left edge first and right edge second, in both branches. The strip
  // depends on this order, so neither half of a pair can be left out. On a left turn the inner
  // corner is on the left edge and the bevel on the right.
  if (left) {
    put(x, y, b0x, b0y, lu, 1);
    put(x, y, -l0x * rw, -l0y * rw, ru, 1);
    if (p1.flags & vitrel::kPathPointBevel) {
      put(x, y, b0x, b0y, lu, 1);
      put(x, y, -l0x * rw, -l0y * rw, ru, 1);
      put(x, y, b1x, b1y, lu, 1);
      put(x, y, -l1x * rw, -l1y * rw, ru, 1);
    } else {
      // Reached when just the inner side is bevelled: the outer side keeps its mitre tip, joined
      // to both normals through centre vertices.
      put(x, y, 0, 0, 0.5f, 1);
      put(x, y, -l0x * rw, -l0y * rw, ru, 1);
      put(x, y, -p1.dmx * rw, -p1.dmy * rw, ru, 1);
      // The tip is written twice to keep the strip's pairs in step; the triangles this adds have
      // no area.
      put(x, y, -p1.dmx * rw, -p1.dmy * rw, ru, 1);
      put(x, y, 0, 0, 0.5f, 1);
      put(x, y, -l1x * rw, -l1y * rw, ru, 1);
    }
    put(x, y, b1x, b1y, lu, 1);
    put(x, y, -l1x * rw, -l1y * rw, ru, 1);
  } else {
    put(x, y, l0x * lw, l0y * lw, lu, 1);
    put(x, y, b0x, b0y, ru, 1);
    if (p1.flags & vitrel::kPathPointBevel) {
      put(x, y, l0x * lw, l0y * lw, lu, 1);
      put(x, y, b0x, b0y, ru, 1);
      put(x, y, l1x * lw, l1y * lw, lu, 1);
      put(x, y, b1x, b1y, ru, 1);
    } else {
      // The mirror of the left turn: the outer mitre is now on the left edge and the centre
      // vertices take the right edge's place.
      put(x, y, l0x * lw, l0y * lw, lu, 1);
      put(x, y, 0, 0, 0.5f, 1);
      put(x, y, p1.dmx * lw, p1.dmy * lw, lu, 1);
      put(x, y, p1.dmx * lw, p1.dmy * lw, lu, 1);
      put(x, y, l1x * lw, l1y * lw, lu, 1);
      put(x, y, 0, 0, 0.5f, 1);
    }
    put(x, y, l1x * lw, l1y * lw, lu, 1);
    put(x, y, b1x, b1y, ru, 1);
  }
}

template <typename Put>
void RoundJoin(const Put& put, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru,
               int32_t ncap) {
  const JoinFrame f(p0, p1, lw, rw);
  const float l0x = f.l0x, l0y = f.l0y, l1x = f.l1x, l1y = f.l1y;
  const float b0x = f.b0x, b0y = f.b0y, b1x = f.b1x, b1y = f.b1y;
  const bool left = f.left;
  const float x = p1.x, y = p1.y;
  // Splits the arc in proportion to its share of a half circle: 1 radian with ncap 8 gives
  // ceil(2.55) = 3. The minimum of 2 keeps the n - 1 divisor below from being zero.
  auto steps = [ncap](double sweep) {
    const int32_t n = static_cast<int32_t>(ceil(ncap * sweep / kPathPi));
    return std::min(ncap, std::max(2, n));
  };
  if (left) {
    // The angle of the negative normal (-dy, dx), which points to the outer side on a left turn.
    const float a0 = atan2f(p0.dx, -p0.dy);
    float a1 = atan2f(p1.dx, -p1.dy);
    // A left turn sweeps towards smaller angles. With a0 = -3 and a1 = 3 the end becomes about
    // -3.28, a short arc of 0.28 instead of 6 radians round the wrong side.
    if (a1 > a0) a1 -= 2.0f * kPathPiF;
    put(x, y, b0x, b0y, lu, 1);
    put(x, y, -l0x * rw, -l0y * rw, ru, 1);
    const int32_t n = steps(static_cast<double>(a0) - a1);
    for (int32_t i = 0; i < n; ++i) {
      const float a = a0 + (a1 - a0) * (static_cast<float>(i) / static_cast<float>(n - 1));
      put(x, y, 0, 0, 0.5f, 1);
      put(x, y, cosf(a) * rw, sinf(a) * rw, ru, 1);
    }
    put(x, y, b1x, b1y, lu, 1);
    put(x, y, -l1x * rw, -l1y * rw, ru, 1);
  } else {
    const float a0 = atan2f(-p0.dx, p0.dy);
    float a1 = atan2f(-p1.dx, p1.dy);
    // A right turn sweeps towards larger angles, so the correction goes the other way.
    if (a1 < a0) a1 += 2.0f * kPathPiF;
    put(x, y, l0x * lw, l0y * lw, lu, 1);
    put(x, y, b0x, b0y, ru, 1);
    const int32_t n = steps(static_cast<double>(a1) - a0);
    for (int32_t i = 0; i < n; ++i) {
      const float a = a0 + (a1 - a0) * (static_cast<float>(i) / static_cast<float>(n - 1));
      put(x, y, cosf(a) * lw, sinf(a) * lw, lu, 1);
      put(x, y, 0, 0, 0.5f, 1);
    }
    put(x, y, l1x * lw, l1y * lw, lu, 1);
    put(x, y, b1x, b1y, ru, 1);
  }
}

// Butt (s = -aa / 2) or square (s = w - aa) cap at the start or the end.
template <typename Put>
void StraightCap(const Put& put, const PathPoint& p, float dx, float dy, float w, float s, float aa, float u0, float u1,
                 bool at_end) {
  // (nx, ny) is the left normal of the direction. A cap is two pairs: an outer one with v = 0 and
  // an inner one with v = 1, which makes the end fade out. For a butt cap with aa = 1 they lie 0.5
  // beyond the end point and 0.5 before it.
  const float nx = dy, ny = -dx;
  if (!at_end) {
    put(p.x, p.y, nx * w - dx * s - dx * aa, ny * w - dy * s - dy * aa, u0, 0);
    put(p.x, p.y, -nx * w - dx * s - dx * aa, -ny * w - dy * s - dy * aa, u1, 0);
    put(p.x, p.y, nx * w - dx * s, ny * w - dy * s, u0, 1);
    put(p.x, p.y, -nx * w - dx * s, -ny * w - dy * s, u1, 1);
  } else {
    put(p.x, p.y, nx * w + dx * s, ny * w + dy * s, u0, 1);
    put(p.x, p.y, -nx * w + dx * s, -ny * w + dy * s, u1, 1);
    put(p.x, p.y, nx * w + dx * s + dx * aa, ny * w + dy * s + dy * aa, u0, 0);
    put(p.x, p.y, -nx * w + dx * s + dx * aa, -ny * w + dy * s + dy * aa, u1, 0);
  }
}

template <typename Put>
void RoundCap(const Put& put, const PathPoint& p, float dx, float dy, float w, int32_t ncap, float u0, float u1,
              bool at_end) {
  const float nx = dy, ny = -dx;
  // At the end of a stroke the pair across the line comes before the fan and at the start it comes
  // after, so in both cases it connects the half circle to the stroke's body.
  if (at_end) {
    put(p.x, p.y, nx * w, ny * w, u0, 1);
    put(p.x, p.y, -nx * w, -ny * w, u1, 1);
  }
  for (int32_t i = 0; i < ncap; ++i) {
    // Runs from 0 to pi with both ends included, from the right edge round the tip to the left
    // edge. ncap must be at least 2 for the division, which extrudeStroke ensures.
    const float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPathPiF;
    const float c = cosf(a) * w, s = sinf(a) * w;
    if (at_end) {
      put(p.x, p.y, 0, 0, 0.5f, 1);
      put(p.x, p.y, -nx * c + dx * s, -ny * c + dy * s, u0, 1);
    } else {
      put(p.x, p.y, -nx * c - dx * s, -ny * c - dy * s, u0, 1);
      put(p.x, p.y, 0, 0, 0.5f, 1);
    }
  }
  if (!at_end) {
    put(p.x, p.y, nx * w, ny * w, u0, 1);
    put(p.x, p.y, -nx * w, -ny * w, u1, 1);
  }
}

}  // namespace

// Writes the stroke of each sub-path as one strip: a start cap, the joins and an end cap, or for a
// closed one the joins and a repeat of its first pair. `w` is half the stroke width, and `aa`
// widens the stroke by half a fringe on each side.
void VectorPathBuilder::extrudeStroke(float w, float aa, int32_t cap, int32_t join, float miter_limit) {
  // Steps for a half circle, chosen so that a chord strays from the curve by no more than the
  // tolerance. For w = 3 and tolerance 0.25, acos(3 / 3.25) is about 0.395 and pi / 0.79 rounds up
  // to 4.
  const int32_t ncap =
      std::max(2, static_cast<int32_t>(ceil(kPathPi / (2.0 * acos(static_cast<double>(w) / (w + tess_tolerance_))))));
  w += aa * 0.5f;
  float u0 = 0.0f, u1 = 1.0f;
  // Without a fringe both edges take u = 0.5, the value that centre vertices carry, so there is no
  // ramp across the stroke.
  if (fabsf(aa) < kPathUnitMinLength) u0 = u1 = 0.5f;
  computeJoins(w, join, miter_limit);
  size_t worst = 0;
  for (const SubPath& path : sub_paths_) {
    // Pairs per join: a round one writes two pairs around at most ncap steps.
    const int32_t k = join == vitrel::kLineJoinRound ? ncap + 2 : kPathBevelJoinVertices;
    worst += static_cast<size_t>(2 * path.count + 2 * path.bevel_count * k);
    worst += path.closed ? kPathClosedTail
                         : (cap == vitrel::kLineCapRound ? 4 * ncap + kPathRoundCapExtra : kPathButtCapsVertices);
  }
  scratch_.clear();
  scratch_.reserve(worst);
  auto put_fn = [this](float x, float y, float ex, float ey, float u, float v) { put(x, y, ex, ey, u, v); };
  for (SubPath& path : sub_paths_) {
    path.fill_first = static_cast<int32_t>(scratch_.size());
    path.fill_count = 0;
    path.stroke_first = static_cast<int32_t>(scratch_.size());
    path.stroke_count = 0;
    // One point has no direction to stroke along.
    if (path.count < 2) continue;
    const PathPoint* pts = points_.data() + path.first;
    const bool loop = path.closed != 0;
    // A loop begins with the last point before the first and visits each point. An open path
    // begins at its second point and stops before its last, since the caps handle the ends; with
    // two points there are no joins at all.
    int32_t p0 = loop ? path.count - 1 : 0;
    int32_t p1 = loop ? 0 : 1;
    const int32_t s = loop ? 0 : 1;
    const int32_t e = loop ? path.count : path.count - 1;
    if (!loop) {
      float dx = pts[1].x - pts[0].x, dy = pts[1].y - pts[0].y;
      NormalizeInPlace(&dx, &dy);
      if (cap == vitrel::kLineCapButt) StraightCap(put_fn, pts[0], dx, dy, w, -aa * 0.5f, aa, u0, u1, false);
      if (cap == vitrel::kLineCapSquare) StraightCap(put_fn, pts[0], dx, dy, w, w - aa, aa, u0, u1, false);
      if (cap == vitrel::kLineCapRound) RoundCap(put_fn, pts[0], dx, dy, w, ncap, u0, u1, false);
    }
    for (int32_t j = s; j < e; ++j) {
      const PathPoint& a = pts[p0];
      const PathPoint& b = pts[p1];
      if (b.flags & (vitrel::kPathPointBevel | vitrel::kPathPointInnerBevel)) {
        if (join == vitrel::kLineJoinRound) {
          RoundJoin(put_fn, a, b, w, w, u0, u1, ncap);
        } else {
          BevelJoin(put_fn, a, b, w, w, u0, u1);
        }
      } else {
        put(b.x, b.y, b.dmx * w, b.dmy * w, u0, 1);
        put(b.x, b.y, -b.dmx * w, -b.dmy * w, u1, 1);
      }
      // Moves both indexes on by one. For an open path the loop ends with p1 on the last point and
      // p0 on the one before, which the end cap uses.
      p0 = p1++;
    }
    if (loop) {
      // Repeating the first pair closes the strip. The vertices are copied first because put
      // appends to the same buffer.
      const PathVertex first = scratch_[path.stroke_first];
      const PathVertex second = scratch_[path.stroke_first + 1];
      put(first.x, first.y, first.ex, first.ey, u0, 1);
      put(second.x, second.y, second.ex, second.ey, u1, 1);
    } else {
      float dx = pts[p1].x - pts[p0].x, dy = pts[p1].y - pts[p0].y;
      NormalizeInPlace(&dx, &dy);
      if (cap == vitrel::kLineCapButt) StraightCap(put_fn, pts[p1], dx, dy, w, -aa * 0.5f, aa, u0, u1, true);
      if (cap == vitrel::kLineCapSquare) StraightCap(put_fn, pts[p1], dx, dy, w, w - aa, aa, u0, u1, true);
      if (cap == vitrel::kLineCapRound) RoundCap(put_fn, pts[p1], dx, dy, w, ncap, u0, u1, true);
    }
    path.stroke_count = static_cast<int32_t>(scratch_.size()) - path.stroke_first;
  }
}

// Appends the antialiasing strip around one sub-path's edge and records its range. It relies on
// the join flags from computeJoins and treats the sub-path as closed, whatever its flag says.
void VectorPathBuilder::fringe(SubPath& path, float w, float aa, bool convex_single) {
  path.stroke_first = static_cast<int32_t>(scratch_.size());
  path.stroke_count = 0;
  // An empty sub-path must leave here, since the closing pair below reads the first two vertices
  // of this strip.
  if (!(w > 0.0f) || path.count < 1) return;
  const float woff = aa * 0.5f;
  float lw = w + woff, lu = 0.0f;
  const float rw = w - woff, ru = 1.0f;
  // With w = aa = 1 the edges are 1.5 to the left and 0.5 to the right, with u from 0 to 1. For a
  // single convex shape the left edge moves to 0.5 and u starts at 0.5, leaving just the falling
  // half of the ramp.
  if (convex_single) {
    lw = woff;
    lu = 0.5f;
  }
  auto put_fn = [this](float x, float y, float ex, float ey, float u, float v) { put(x, y, ex, ey, u, v); };
  const PathPoint* pts = points_.data() + path.first;
  for (int32_t j = 0; j < path.count; ++j) {
    const PathPoint& p0 = pts[(j + path.count - 1) % path.count];
    const PathPoint& p1 = pts[j];
    if (p1.flags & (vitrel::kPathPointBevel | vitrel::kPathPointInnerBevel)) {
      BevelJoin(put_fn, p0, p1, lw, rw, lu, ru);
    } else {
      put(p1.x, p1.y, p1.dmx * lw, p1.dmy * lw, lu, 1);
      put(p1.x, p1.y, -p1.dmx * rw, -p1.dmy * rw, ru, 1);
    }
  }
  const PathVertex first = scratch_[path.stroke_first];
  const PathVertex second = scratch_[path.stroke_first + 1];
  put(first.x, first.y, first.ex, first.ey, lu, 1);
  put(second.x, second.y, second.ex, second.ey, 1.0f, 1);
  path.stroke_count = static_cast<int32_t>(scratch_.size()) - path.stroke_first;
}

// The fringe alone, for fills whose interior comes from the tessellator; that is why each fill
// range is left empty.
void VectorPathBuilder::extrudeFillFringe(float w, int32_t join, float miter_limit) {
  computeJoins(w, join, miter_limit);
  size_t worst = 0;
  for (const SubPath& path : sub_paths_) {
    // The 1 stands for the closing pair, and bevelled corners are counted with their longest form.
    worst += static_cast<size_t>(2 * (path.count + path.bevel_count * kPathBevelJoinVertices + 1));
  }
  scratch_.clear();
  scratch_.reserve(worst);
  const bool convex_single = sub_paths_.size() == 1 && sub_paths_[0].convex != 0;
  for (SubPath& path : sub_paths_) {
    path.fill_first = static_cast<int32_t>(scratch_.size());
    path.fill_count = 0;
    fringe(path, w, w, convex_single);
  }
}

// Writes for each sub-path its outline points, to be fanned, followed directly by its fringe
// strip, so one scratch buffer holds both parts.
void VectorPathBuilder::extrudeFillStrips(float w, int32_t join, float miter_limit) {
  computeJoins(w, join, miter_limit);
  size_t worst = 0;
  for (const SubPath& path : sub_paths_) {
    worst += static_cast<size_t>(path.count + path.bevel_count + 1) +
             static_cast<size_t>(2 * (path.count + path.bevel_count * kPathBevelJoinVertices + 1));
  }
  scratch_.clear();
  scratch_.reserve(worst);
  const bool convex_single = sub_paths_.size() == 1 && sub_paths_[0].convex != 0;
  const bool with_fringe = w > 0.0f;
  const float woff = w * 0.5f;
  for (SubPath& path : sub_paths_) {
    path.fill_first = static_cast<int32_t>(scratch_.size());
    const PathPoint* pts = points_.data() + path.first;
    for (int32_t j = 0; j < path.count; ++j) {
      const PathPoint& p0 = pts[(j + path.count - 1) % path.count];
      const PathPoint& p1 = pts[j];
      // On a bevelled turn that is not to the left, the corner is replaced by two points moved
      // half a fringe along the normals of its two segments. These are real position changes, not
      // extrusions. Left turns have their outer side on the other edge and keep the plain point.
      if (with_fringe && (p1.flags & vitrel::kPathPointBevel) && !(p1.flags & vitrel::kPathPointLeft)) {
        put(p1.x + p0.dy * woff, p1.y - p0.dx * woff, 0, 0, 0.5f, 1);
        put(p1.x + p1.dy * woff, p1.y - p1.dx * woff, 0, 0, 0.5f, 1);
      } else {
        put(p1.x, p1.y, 0, 0, 0.5f, 1);
      }
    }
    path.fill_count = static_cast<int32_t>(scratch_.size()) - path.fill_first;
    fringe(path, w, w, convex_single);
  }
}

// Expands a strip into a triangle list: 6 vertices give (0, 1, 2), (1, 2, 3), (2, 3, 4) and (3, 4,
// 5), so the triangles alternate in orientation. One call per sub-path keeps triangles from
// bridging two strips. Fewer than three vertices add no indexes.
void VectorPathBuilder::appendStripTriangles(const PathVertex* v, int32_t n, std::vector<float>* vertices,
                                             std::vector<int32_t>* indexes) {
  if (vertices == nullptr) return;
  // Taken before the insert, so indexes refer to the new vertices even when the array already
  // holds other meshes.
  const int32_t base = static_cast<int32_t>(vertices->size() / kPathVertexFloats);
  for (int32_t i = 0; i < n; ++i) vertices->insert(vertices->end(), {v[i].x, v[i].y, v[i].ex, v[i].ey, v[i].u, v[i].v});
  if (indexes == nullptr) return;
  for (int32_t i = 0; i + 2 < n; ++i) indexes->insert(indexes->end(), {base + i, base + i + 1, base + i + 2});
}

// Fills all sub-paths together, so that one contour can cut a hole in another, and appends the
// result with zero extrusions. If an output is missing or the tessellator fails, the arrays are
// left as they were.
void VectorPathBuilder::tessellateFill(std::vector<float>* fill_vertices, std::vector<int32_t>* fill_indexes,
                                       const PathTextureBox& box, bool make_texture_coordinates) {
  if (fill_vertices == nullptr || fill_indexes == nullptr) return;
  contour_points_.clear();
  contour_ends_.clear();
  for (const SubPath& path : sub_paths_) {
    const PathPoint* pts = points_.data() + path.first;
    for (int32_t k = 0; k < path.count; ++k) contour_points_.insert(contour_points_.end(), {pts[k].x, pts[k].y});
    if (path.closed && path.count > 0) contour_points_.insert(contour_points_.end(), {pts[0].x, pts[0].y});
    // Ends are running totals in points, not lengths: two closed squares give 5 and 10, each with
    // its first point repeated.
    contour_ends_.push_back(static_cast<int32_t>(contour_points_.size() / 2));
  }
  vitrel::ContourSet set;
  // The pointers are taken after the last insert, because growing the arrays could move them.
  set.points = contour_points_.data();
  set.point_count = contour_points_.size() / 2;
  set.stride = 2;
  set.contour_ends = contour_ends_.data();
  set.contour_count = contour_ends_.size();
  if (!vitrel::TessellateContoursOdd(set, kPathFillMaxVertices, &tess_vertices_, &tess_indexes_)) return;
  const size_t n = tess_vertices_.size() / 2;
  // A box whose four values are all practically zero counts as absent, and the extent of the
  // tessellated vertices is used in its place.
  const bool has_box = fabs(box.x0) > kPathBoxZero || fabs(box.y0) > kPathBoxZero || fabs(box.x1) > kPathBoxZero ||
                       fabs(box.y1) > kPathBoxZero;
  double x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
  if (make_texture_coordinates && !has_box && n > 0) {
    x0 = x1 = tess_vertices_[0];
    y0 = y1 = tess_vertices_[1];
    for (size_t i = 0; i < n; ++i) {
      x0 = std::min<double>(x0, tess_vertices_[2 * i]);
      x1 = std::max<double>(x1, tess_vertices_[2 * i]);
      y0 = std::min<double>(y0, tess_vertices_[2 * i + 1]);
      y1 = std::max<double>(y1, tess_vertices_[2 * i + 1]);
    }
  }
  const double width = x1 - x0, height = y1 - y0;
  // A box or extent without width or height would divide by zero, so its vertices keep u = 0.5 and
  // v = 1.
  const bool mapped = make_texture_coordinates && width > 0.0 && height > 0.0;
  const int32_t base = static_cast<int32_t>(fill_vertices->size() / kPathVertexFloats);
  for (size_t i = 0; i < n; ++i) {
    const double x = tess_vertices_[2 * i], y = tess_vertices_[2 * i + 1];
    float u = 0.5f, v = 1.0f;
    // For y = 2 in a range of 0..10 a box gives v = (2 - 10) / 10 = -0.8, while the extent gives
    // 0.2.
    if (mapped) {
      u = static_cast<float>((x - x0) / width);
      // With a box v runs from its far edge, as the texture's rows do;
      // from the extent, from its near edge.
      v = static_cast<float>(has_box ? (y - y1) / height : (y - y0) / height);
    }
    fill_vertices->insert(fill_vertices->end(), {static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f, u, v});
  }
  for (uint32_t index : tess_indexes_) fill_indexes->push_back(base + static_cast<int32_t>(index));
}

// Appends to the arrays and does not clear them, so several paths can share one mesh. With both
// flags set, the fill's fringe comes first in the stroke arrays and the stroke follows it.
void VectorPathBuilder::buildTriangleMesh(std::vector<float>* stroke_vertices, std::vector<int32_t>* stroke_indexes,
                                          std::vector<float>* fill_vertices, std::vector<int32_t>* fill_indexes,
                                          const PathTextureBox& box, uint32_t flags, bool make_texture_coordinates) {
  flatten();
  if (flags & vitrel::kPathBuildFill) {
    tessellateFill(fill_vertices, fill_indexes, box, make_texture_coordinates);
    // Run after the tessellation but independent of it: the tessellator reads the flattened
    // points, and this pass changes just their join data and the scratch.
    extrudeFillFringe(fringe_width_, line_join_, kPathFringeMiterLimit);
    for (const SubPath& path : sub_paths_) {
      appendStripTriangles(scratch_.data() + path.stroke_first, path.stroke_count, stroke_vertices, stroke_indexes);
    }
  }
  if (flags & vitrel::kPathBuildStroke) {
    // This clears the scratch, so the fringe strips above must already have been copied out.
    extrudeStroke(stroke_width_ * 0.5f, fringe_width_, line_cap_, line_join_, kPathStrokeMiterLimit);
    for (const SubPath& path : sub_paths_) {
      appendStripTriangles(scratch_.data() + path.stroke_first, path.stroke_count, stroke_vertices, stroke_indexes);
    }
  }
}

// With enforcing on, the requested winding counts, because the points have been turned to match
// it; otherwise the sign of the measured area decides.
bool VectorPathBuilder::rangeCounterClockwise(const SubPath& path) const {
  return enforce_winding_ != 0 ? path.winding == vitrel::kPathCounterClockwise : path.area > 0.0f;
}

// Copies each sub-path's strips and describes them by ranges instead of expanding them to
// triangles. Vertices are appended, so a range's first values include what the arrays held before,
// but each pass empties the range list before adding its own.
void VectorPathBuilder::buildStripMesh(std::vector<PathDrawRange>* ranges, std::vector<float>* stroke_vertices,
                                       std::vector<int32_t>* stroke_indexes, std::vector<float>* fill_vertices,
                                       std::vector<int32_t>* fill_indexes, uint32_t flags) {
  flatten();
  auto append = [](std::vector<float>* vertices, std::vector<int32_t>* indexes, const PathVertex& v, int32_t index) {
    if (vertices != nullptr) vertices->insert(vertices->end(), {v.x, v.y, v.ex, v.ey, v.u, v.v});
    if (indexes != nullptr) indexes->push_back(index);
  };
  // A missing array counts as empty, so the offsets stay at 0 while the counts are still reported.
  auto count_of = [](const std::vector<float>* vertices) {
    return vertices != nullptr ? static_cast<int32_t>(vertices->size() / kPathVertexFloats) : 0;
  };
  if (flags & vitrel::kPathBuildFill) {
    extrudeFillStrips(fringe_width_, line_join_, kPathFringeMiterLimit);
    if (ranges != nullptr) ranges->clear();
    for (const SubPath& path : sub_paths_) {
      PathDrawRange range;
      range.fill_first = count_of(fill_vertices);
      range.fill_count = path.fill_count;
      const PathVertex* fill = scratch_.data() + path.fill_first;
      // The fan around vertex 0 as one strip: 0, 1, n-1, 2, n-2, ...
      int32_t out = 0;
      if (path.fill_count > 0) append(fill_vertices, fill_indexes, fill[0], out++);
      // Taking points from both ends in turn makes the strip zigzag across the shape: five points
      // come out as 0, 1, 4, 2, 3, whose triangles are (0, 1, 4), (1, 4, 2) and (4, 2, 3).
      int32_t lo = 1, hi = path.fill_count - 1;
      while (lo <= hi) {
        append(fill_vertices, fill_indexes, fill[lo++], out++);
        if (lo <= hi) append(fill_vertices, fill_indexes, fill[hi--], out++);
      }
      range.first = count_of(stroke_vertices);
      range.count = path.stroke_count;
      const PathVertex* edge = scratch_.data() + path.stroke_first;
      // Indexes restart at 0 for each range, so they are relative to the range's first vertex and
      // not to the whole array.
      for (int32_t i = 0; i < path.stroke_count; ++i) append(stroke_vertices, stroke_indexes, edge[i], i);
      range.counter_clockwise = rangeCounterClockwise(path) ? 1 : 0;
      if (ranges != nullptr) ranges->push_back(range);
    }
  }
  if (flags & vitrel::kPathBuildStroke) {
    extrudeStroke(stroke_width_ * 0.5f, fringe_width_, line_cap_, line_join_, kPathStrokeMiterLimit);
    if (ranges != nullptr) ranges->clear();
    for (const SubPath& path : sub_paths_) {
      PathDrawRange range;
      range.first = count_of(stroke_vertices);
      range.count = path.stroke_count;
      const PathVertex* v = scratch_.data() + path.stroke_first;
      for (int32_t i = 0; i < path.stroke_count; ++i) append(stroke_vertices, stroke_indexes, v[i], i);
      range.counter_clockwise = rangeCounterClockwise(path) ? 1 : 0;
      if (ranges != nullptr) ranges->push_back(range);
    }
  }
}

// Does not flatten by itself: the values are those of the last flatten, so a build or
// getPathPoints has to come first.
void VectorPathBuilder::getBounds(float out[4]) {
  for (int32_t i = 0; i < 4; ++i) out[i] = bounds_[i];
}

// Indexes count from 1. The points are added to the end of `out` without clearing it, and a closed
// sub-path repeats its first point, so a triangle gives 8 floats.
bool VectorPathBuilder::getPathPoints(int32_t index, std::vector<float>* out) {
  flatten();
  if (out == nullptr || index < 1 || index > static_cast<int32_t>(sub_paths_.size())) return false;
  const SubPath& path = sub_paths_[index - 1];
  const PathPoint* pts = points_.data() + path.first;
  for (int32_t k = 0; k < path.count; ++k) out->insert(out->end(), {pts[k].x, pts[k].y});
  if (path.closed && path.count > 0) out->insert(out->end(), {pts[0].x, pts[0].y});
  return true;
}

// Reads the flattened data as it stands, so the answer is false until a build or getPathPoints has
// run.
bool VectorPathBuilder::isFirstPathCounterClockwise() const {
  return !sub_paths_.empty() && rangeCounterClockwise(sub_paths_[0]);
}

// Half the widened stroke measured in fringe widths: width 4 with fringe 1 gives (2 + 0.5) / 1 =
// 2.5. The fringe width cannot be zero here as long as setDevicePixelRatio accepts just finite,
// positive ratios.
float VectorPathBuilder::getStrokeMultiplier(bool use_fringe_width) const {
  const float w = use_fringe_width ? fringe_width_ : stroke_width_;
  return (w * 0.5f + fringe_width_ * 0.5f) / fringe_width_;
}

}  // namespace canvas_2d
