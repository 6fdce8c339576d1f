/*
 * Records drawing calls as a flat float command buffer and turns it on demand into triangle lists
 * for fills, strokes and fringes. Flatten parses the buffer into points_ and one PathRecord per
 * sub-path, and runs again only once flattened_ has been cleared by new commands or changed
 * settings. The Build methods call it first, then an Expand method sets the join flags through
 * PrepareJoins and writes triangle strips to vertices_, with their range kept in each record's
 * stroke_first and stroke_count. EmitStrips copies those strips out as indexed triangles. The
 * Expand methods share vertices_ and clear it, so a strip has to be emitted before the next
 * expansion. FillInterior reads points_ alone and leaves a pending strip intact.
 */
#include "render/geometry/vector_path.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "render/geometry/contour_tessellator.h"
#include "render/geometry/path_joins.h"

namespace vitrel {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Two thirds: the share of the way from an end point to a quadratic's control point at which the
// equivalent cubic has its control point.
constexpr float kQuadFactor = 0.6666667f;
constexpr size_t kMaxFillVertices = 1u << 24;

}  // namespace

// Compares squares to avoid a root. The test is strict, so points exactly `tolerance` apart are
// distinct, and a NaN coordinate makes them distinct too.
bool PathPointsNear(float x1, float y1, float x2, float y2, float tolerance) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  return dx * dx + dy * dy < tolerance * tolerance;
}

// Adds a point unless it falls on the previous one of the same path; returns whether it was added,
// so that the caller can keep its count. `count` is the current path's, not the vector's size: at
// 0 the last stored point belongs to an earlier path and must not absorb this one. A count above 0
// requires a non-empty vector.
bool AppendPathPoint(std::vector<PathPoint>* points, int32_t count, float x, float y, uint8_t flags, float tolerance) {
  if (count > 0) {
    PathPoint& last = points->back();
    if (PathPointsNear(last.x, last.y, x, y, tolerance)) {
      // The surviving point takes over the flags, so a corner merged into a smooth curve point
      // remains a corner.
      last.flags |= flags;
      return false;
    }
  }
  PathPoint point;
  point.x = x;
  point.y = y;
  point.flags = flags;
  points->push_back(point);
  return true;
}

VectorPath::VectorPath() = default;
VectorPath::~VectorPath() = default;

void VectorPath::Reset() { Clear(); }

void VectorPath::SetStrokeWidth(float width) { stroke_width_ = width; }
void VectorPath::SetLineJoin(int32_t join) { line_join_ = join; }
void VectorPath::SetLineCap(int32_t cap) { line_cap_ = cap; }

// Single entry for writing the buffer: `values` is one command, its code first and its end point
// in the last two floats. Close and winding carry no point, so they leave the current point where
// it was. Clearing flattened_ here makes the next query or build see the new command.
void VectorPath::AppendCommands(const float* values, int32_t count) {
  const int32_t code = static_cast<int32_t>(values[0]);
  if (code != kPathCommandClose && code != kPathCommandWinding && count >= 3) {
    current_x_ = values[count - 2];
    current_y_ = values[count - 1];
  }
  commands_.insert(commands_.end(), values, values + count);
  flattened_ = false;
}

void VectorPath::MoveTo(float x, float y) {
  const float values[] = {static_cast<float>(kPathCommandMove), x, y};
  AppendCommands(values, 3);
}

void VectorPath::LineTo(float x, float y) {
  const float values[] = {static_cast<float>(kPathCommandLine), x, y};
  AppendCommands(values, 3);
}

void VectorPath::BezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  const float values[] = {static_cast<float>(kPathCommandBezier), c1x, c1y, c2x, c2y, x, y};
  AppendCommands(values, 7);
}

// Raises the quadratic to a cubic from the current point, so the buffer needs no code for
// quadratics. From (0, 0) with control (3, 6) and end (6, 0) the control points become (2, 4) and
// (4, 4).
void VectorPath::QuadTo(float cx, float cy, float x, float y) {
  const float x0 = current_x_;
  const float y0 = current_y_;
  BezierTo(x0 + kQuadFactor * (cx - x0), y0 + kQuadFactor * (cy - y0), x + kQuadFactor * (cx - x),
           y + kQuadFactor * (cy - y), x, y);
}

void VectorPath::Arc(int32_t direction, float cx, float cy, float r, float a0, float a1) {
  float values[kArcCommandFloats];
  // An empty buffer makes the arc begin with a move, which opens a path; otherwise it begins with
  // a line from the current point to the arc's start.
  const int32_t count = BuildArcCommands(direction, cx, cy, r, a0, a1, commands_.empty(), values);
  for (int32_t i = 0; i < count; i += values[i] == static_cast<float>(kPathCommandBezier) ? 7 : 3) {
    AppendCommands(values + i, values[i] == static_cast<float>(kPathCommandBezier) ? 7 : 3);
  }
}

void VectorPath::ArcTo(float x1, float y1, float x2, float y2, float radius) {
  // Without a current point there is no first line to round, so the call adds nothing.
  if (commands_.empty()) return;
  ArcCircle circle;
  if (!ArcToCircle(current_x_, current_y_, x1, y1, x2, y2, radius, dist_tolerance_, &circle)) {
    LineTo(x1, y1);
    return;
  }
  // The buffer is not empty here, so Arc begins with the line that leads from the current point to
  // the start of the rounding. For (0, 0), corner (10, 0), next (10, 10) and radius 5, the result
  // is one line and one cubic ending at (10, 5).
  Arc(circle.direction, circle.cx, circle.cy, radius, circle.a0, circle.a1);
}

void VectorPath::ClosePath() {
  const float values[] = {static_cast<float>(kPathCommandClose)};
  AppendCommands(values, 1);
}

// Tolerances and fringe are lengths in path units that shrink as the ratio grows: a ratio of 2
// gives 0.125, 0.005 and 0.5. Points have to be flattened again because both tolerances decide
// which of them exist.
void VectorPath::SetDevicePixelRatio(float ratio) {
  // Written as a negation so that NaN is rejected along with zero and negative ratios; the
  // previous values then stay. fringe_width_ is a divisor in GetStrokeMultiplier.
  if (!(ratio > 0.0f) || !isfinite(ratio)) return;
  device_pixel_ratio_ = ratio;
  tess_tolerance_ = 0.25f / ratio;
  dist_tolerance_ = 0.01f / ratio;
  fringe_width_ = 1.0f / ratio;
  flattened_ = false;
}

// ---- Flattening ------------------------------------------------------------

void VectorPath::AddPath() {
  PathRecord path;
  path.first = static_cast<int32_t>(points_.size());
  path.winding = kPathCounterClockwise;
  paths_.push_back(path);
}

void VectorPath::AddPoint(float x, float y, uint8_t flags) {
  // Points before the first move have no path to belong to and are dropped, though their commands
  // stay in the buffer.
  if (paths_.empty()) return;
  PathRecord& path = paths_.back();
  if (AppendPathPoint(&points_, path.count, x, y, flags, dist_tolerance_)) ++path.count;
}

// Rebuilds paths_, points_ and bounds_ from the commands in two passes: the first parses and
// subdivides, the second settles closure, winding, directions and bounds per path. Clearing
// vertices_ as well discards strips made from the old points.
void VectorPath::Flatten() {
  if (flattened_) return;
  paths_.clear();
  points_.clear();
  vertices_.clear();
  const size_t size = commands_.size();
  size_t i = 0;
  while (i < size) {
    const int32_t code = static_cast<int32_t>(commands_[i]);
    switch (code) {
      case kPathCommandMove:
        if (i + 3 > size) return;
        AddPath();
        AddPoint(commands_[i + 1], commands_[i + 2], kPathPointCorner);
        i += 3;
        break;
      case kPathCommandLine:
        if (i + 3 > size) return;
        AddPoint(commands_[i + 1], commands_[i + 2], kPathPointCorner);
        i += 3;
        break;
      case kPathCommandBezier:
        if (i + 7 > size) return;
        // A curve starts at the last flattened point, so one without a preceding point in its path
        // is skipped while its seven floats are still consumed.
        if (!paths_.empty() && paths_.back().count > 0) {
          const PathPoint& last = points_.back();
          SubdivideCubic(last.x, last.y, commands_[i + 1], commands_[i + 2], commands_[i + 3], commands_[i + 4],
                         commands_[i + 5], commands_[i + 6], tess_tolerance_, 0, kPathPointCorner,
                         [this](float x, float y, uint8_t flags) { AddPoint(x, y, flags); });
        }
        i += 7;
        break;
      case kPathCommandClose:
        if (!paths_.empty()) paths_.back().closed = 1;
        i += 1;
        break;
      case kPathCommandWinding:
        if (i + 2 > size) return;
        if (!paths_.empty()) paths_.back().winding = static_cast<int32_t>(commands_[i + 1]);
        i += 2;
        break;
      default:
        // Only this class writes the buffer.
        i = size;
        break;
    }
  }

  // Inverted limits, so that the first point replaces them. A path without points keeps them, and
  // GetBounds then returns a minimum greater than the maximum.
  bounds_[0] = bounds_[1] = 1e6f;
  bounds_[2] = bounds_[3] = -1e6f;
  for (PathRecord& path : paths_) {
    PathPoint* pts = points_.data() + path.first;
    // A last point repeating the first would form a zero-length closing segment with no direction,
    // so it is dropped and the path counts as closed even without a close command. The five points
    // of a square that returns to its start become four.
    if (path.count > 1 &&
        PathPointsNear(pts[path.count - 1].x, pts[path.count - 1].y, pts[0].x, pts[0].y, dist_tolerance_)) {
      --path.count;
      path.closed = 1;
    }
    // Shoelace area, counter-clockwise positive.
    double area = 0.0;
    // The modulo joins the last point to the first, so an open path's area is that of the polygon
    // it would enclose. Sums are in double since the products of far-off coordinates nearly
    // cancel.
    for (int32_t k = 0; k < path.count; ++k) {
      const PathPoint& a = pts[k];
      const PathPoint& b = pts[(k + 1) % path.count];
      area += static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    }
    path.area = static_cast<float>(area * 0.5);
    // Only closed paths with at least three points are turned round. The square (0, 0), (0, 10),
    // (10, 10), (10, 0) has area -100; under the default counter-clockwise winding it is reversed
    // to start at (10, 0) and its area becomes 100.
    if (path.closed && enforce_winding_ && path.count > 2) {
      if ((path.winding == kPathCounterClockwise && path.area < 0.0f) ||
          (path.winding == kPathClockwise && path.area > 0.0f)) {
        std::reverse(pts, pts + path.count);
        path.area = -path.area;
      }
    }
    // This has to follow the reversal, because dx, dy and len describe the segment to the next
    // point in the final order. The last point of an open path gets the direction back to the
    // first.
    for (int32_t k = 0; k < path.count; ++k) {
      PathPoint& p0 = pts[k];
      const PathPoint& p1 = pts[(k + 1) % path.count];
      p0.dx = p1.x - p0.x;
      p0.dy = p1.y - p0.y;
      p0.len = NormalizePathVector(&p0.dx, &p0.dy);
      bounds_[0] = std::min(bounds_[0], p0.x);
      bounds_[1] = std::min(bounds_[1], p0.y);
      bounds_[2] = std::max(bounds_[2], p0.x);
      bounds_[3] = std::max(bounds_[3], p0.y);
    }
  }
  flattened_ = true;
}

// ---- Joins, strokes and fringes --------------------------------------------

void VectorPath::PrepareJoins(float w, int32_t join, float miter_limit) {
  for (PathRecord& path : paths_) {
    bool convex = false;
    ComputePathJoins(points_.data() + path.first, path.count, w, join, miter_limit, &path.bevel_count, &convex);
    path.convex = convex ? 1 : 0;
  }
}

// Builds one strip per path, alternating between the two edges of the stroke. `w` is half the
// stroke's width and `aa` the fringe width, 0 for hard edges. Closed paths join at every point and
// repeat their first pair; open paths join at inner points only and get a cap at either end.
void VectorPath::ExpandStroke(float w, float aa, int32_t cap, int32_t join, float miter_limit) {
  const int32_t ncap = PathCurveDivisions(w, kPi, tess_tolerance_);
  float u0 = 0.0f, u1 = 1.0f;
  // Half the fringe lies beyond the nominal edge: a stroke 3 wide with a fringe of 1 arrives as
  // 1.5 and reaches 2 to each side. ncap is taken before this, from the width without the fringe.
  w += aa * 0.5f;
  // Without a fringe there is nothing to fade across, so both edges get the u of the outline
  // itself.
  if (fabsf(aa) <= 1e-8f) u0 = u1 = 0.5f;
  PrepareJoins(w, join, miter_limit);

  size_t reserve = 0;
  for (const PathRecord& path : paths_) {
    const int32_t per_bevel = join == kLineJoinRound ? ncap + 2 : 5;
    reserve += static_cast<size_t>(path.count + path.bevel_count * per_bevel) * 2;
    reserve += path.closed ? 2 : (cap == kLineCapRound ? static_cast<size_t>(ncap) * 4 + 6 : 14);
  }
  vertices_.clear();
  vertices_.reserve(reserve);

  for (PathRecord& path : paths_) {
    path.stroke_first = static_cast<int32_t>(vertices_.size());
    path.stroke_count = 0;
    // A single point has no direction to stroke along.
    if (path.count < 2) continue;
    const PathPoint* pts = points_.data() + path.first;
    const bool loop = path.closed != 0;
    int32_t p0, p1, s, e;
    // p0 and p1 are the points before and at the join. A loop starts with the last point leading
    // into point 0; an open path starts at point 1 and stops before the last, so with two points
    // the join loop does not run.
    if (loop) {
      p0 = path.count - 1;
      p1 = 0;
      s = 0;
      e = path.count;
    } else {
      p0 = 0;
      p1 = 1;
      s = 1;
      e = path.count - 1;
    }
    if (!loop) {
      float dx = pts[p1].x - pts[p0].x;
      float dy = pts[p1].y - pts[p0].y;
      NormalizePathVector(&dx, &dy);
      if (cap == kLineCapButt) {
        // The shift depends on the fringe: with `aa` 1 and a widened half width of 5.5, it is -0.5
        // here and 4.5 for the square cap. With `aa` 0 these are 0 and the full half width.
        PathButtCapStart(&vertices_, pts[p0], dx, dy, w, -aa * 0.5f, aa, u0, u1);
      } else if (cap == kLineCapSquare) {
        PathButtCapStart(&vertices_, pts[p0], dx, dy, w, w - aa, aa, u0, u1);
      } else if (cap == kLineCapRound) {
        PathRoundCapStart(&vertices_, pts[p0], dx, dy, w, ncap, u0, u1);
      }
    }
    for (int32_t j = s; j < e; ++j) {
      const PathPoint& a = pts[p0];
      const PathPoint& b = pts[p1];
      if (b.flags & (kPathPointBevel | kPathPointInnerBevel)) {
        if (join == kLineJoinRound) {
          PathRoundJoin(&vertices_, a, b, w, w, u0, u1, ncap);
        } else {
          PathBevelJoin(&vertices_, a, b, w, w, u0, u1);
        }
      } else {
        PutPathVertex(&vertices_, b.x + b.dmx * w, b.y + b.dmy * w, u0, 1);
        PutPathVertex(&vertices_, b.x - b.dmx * w, b.y - b.dmy * w, u1, 1);
      }
      p0 = p1++;
    }
    if (loop) {
      // Copies rather than references, because appending may reallocate vertices_. Repeating the
      // first pair closes the ring without a gap.
      const PathVertex first = vertices_[path.stroke_first];
      const PathVertex second = vertices_[path.stroke_first + 1];
      PutPathVertex(&vertices_, first.x, first.y, u0, 1);
      PutPathVertex(&vertices_, second.x, second.y, u1, 1);
    } else {
      // The join loop has advanced p0 and p1 to the last two points, so this is the direction of
      // the final segment.
      float dx = pts[p1].x - pts[p0].x;
      float dy = pts[p1].y - pts[p0].y;
      NormalizePathVector(&dx, &dy);
      if (cap == kLineCapButt) {
        PathButtCapEnd(&vertices_, pts[p1], dx, dy, w, -aa * 0.5f, aa, u0, u1);
      } else if (cap == kLineCapSquare) {
        PathButtCapEnd(&vertices_, pts[p1], dx, dy, w, w - aa, aa, u0, u1);
      } else if (cap == kLineCapRound) {
        PathRoundCapEnd(&vertices_, pts[p1], dx, dy, w, ncap, u0, u1);
      }
    }
    path.stroke_count = static_cast<int32_t>(vertices_.size()) - path.stroke_first;
  }
}

// Builds a ring along each outline for the soft edge of a fill. Rings are closed whether or not
// the path is, as the interior is filled that way too.
void VectorPath::ExpandFillFringe(float w, int32_t join, float miter_limit) {
  const float aa = fringe_width_;
  PrepareJoins(w, join, miter_limit);
  size_t reserve = 0;
  for (const PathRecord& path : paths_) reserve += static_cast<size_t>(path.count + path.bevel_count * 5 + 1) * 2;
  vertices_.clear();
  vertices_.reserve(reserve);
  // The convex flag counts only for a lone path, since a second one may cut a hole or overlap.
  const bool convex = paths_.size() == 1 && paths_[0].convex;
  for (PathRecord& path : paths_) {
    path.stroke_first = static_cast<int32_t>(vertices_.size());
    path.stroke_count = 0;
    if (path.count < 2) continue;
    const PathPoint* pts = points_.data() + path.first;
    // Half a fringe outside a single convex outline (the interior reaches
    // the outline), a whole one across every other.
    const float g = convex ? 0.0f : w;
    // u matches the offset: 0.5 when the outer vertices sit on the outline, 0 when they lie
    // outside it. For a 10 by 10 square not flagged convex and a fringe of 1, the ring runs from
    // 12 by 12 to 8 by 8.
    const float lu = convex ? 0.5f : 0.0f;
    for (int32_t j = 0; j < path.count; ++j) {
      const PathPoint& p0 = pts[(j + path.count - 1) % path.count];
      const PathPoint& p1 = pts[j];
      if (p1.flags & (kPathPointBevel | kPathPointInnerBevel)) {
        PathBevelJoin(&vertices_, p0, p1, g + aa * 0.5f, w - aa * 0.5f, lu, 1.0f);
      } else {
        PutPathVertex(&vertices_, p1.x + p1.dmx * g, p1.y + p1.dmy * g, lu, 1);
        PutPathVertex(&vertices_, p1.x - p1.dmx * w, p1.y - p1.dmy * w, 1.0f, 1);
      }
    }
    const PathVertex first = vertices_[path.stroke_first];
    const PathVertex second = vertices_[path.stroke_first + 1];
    PutPathVertex(&vertices_, first.x, first.y, lu, 1);
    PutPathVertex(&vertices_, second.x, second.y, 1.0f, 1);
    path.stroke_count = static_cast<int32_t>(vertices_.size()) - path.stroke_first;
  }
}

// Builds a band from the contour itself (u 0.5) to an offset line (u 0), on one side only, unlike
// the fringe ring.
void VectorPath::ExpandOutline(float w, int32_t join, float miter_limit) {
  const float aa = fringe_width_;
  PrepareJoins(w, join, miter_limit);
  // With the caller's width of 1.5 fringes this is two fringes. The sign selects the side: a
  // positive first path needs it negated for the band to fall inside, and that one sign serves all
  // paths. A 10 by 10 square with fringe 1 gets the band between it and the inner 6 by 6 square.
  float g = 2.0f * (w - aa * 0.5f);
  if (IsFirstPathPositive()) g = -g;
  size_t reserve = 0;
  for (const PathRecord& path : paths_) reserve += static_cast<size_t>(path.count + path.bevel_count + 1) * 2;
  vertices_.clear();
  vertices_.reserve(reserve);
  for (PathRecord& path : paths_) {
    path.stroke_first = static_cast<int32_t>(vertices_.size());
    path.stroke_count = 0;
    if (path.count < 2) continue;
    const PathPoint* pts = points_.data() + path.first;
    for (int32_t j = 0; j < path.count; ++j) {
      const PathPoint& p0 = pts[(j + path.count - 1) % path.count];
      const PathPoint& p1 = pts[j];
      if (p1.flags & (kPathPointBevel | kPathPointInnerBevel)) {
        // Cut straight across: the contour point against each segment's
        // offset end.
        PutPathVertex(&vertices_, p1.x, p1.y, 0.5f, 1);
        // (dy, -dx) is a segment's normal: first the incoming segment's, then the outgoing one's.
        // Using both instead of the mean normal avoids a long spike at a sharp corner, at the cost
        // of four vertices rather than two.
        PutPathVertex(&vertices_, p1.x + p0.dy * g, p1.y - p0.dx * g, 0.0f, 1);
        PutPathVertex(&vertices_, p1.x, p1.y, 0.5f, 1);
        PutPathVertex(&vertices_, p1.x + p1.dy * g, p1.y - p1.dx * g, 0.0f, 1);
      } else {
        PutPathVertex(&vertices_, p1.x, p1.y, 0.5f, 1);
        PutPathVertex(&vertices_, p1.x + p1.dmx * g, p1.y + p1.dmy * g, 0.0f, 1);
      }
    }
    const PathVertex first = vertices_[path.stroke_first];
    const PathVertex second = vertices_[path.stroke_first + 1];
    PutPathVertex(&vertices_, first.x, first.y, first.u, 1);
    PutPathVertex(&vertices_, second.x, second.y, second.u, 1);
    path.stroke_count = static_cast<int32_t>(vertices_.size()) - path.stroke_first;
  }
}

// ---- Output ----------------------------------------------------------------

void VectorPath::FillInterior(std::vector<float>* positions, std::vector<int32_t>* indices, std::vector<float>* uvs) {
  if (positions == nullptr || indices == nullptr) return;
  contour_points_.clear();
  contour_ends_.clear();
  for (const PathRecord& path : paths_) {
    const PathPoint* pts = points_.data() + path.first;
    for (int32_t k = 0; k < path.count; ++k) {
      contour_points_.push_back(pts[k].x);
      contour_points_.push_back(pts[k].y);
    }
    // Ends are running totals in points, not floats or per-path counts: two squares give 4 and 8.
    contour_ends_.push_back(static_cast<int32_t>(contour_points_.size() / 2));
  }
  ContourSet contours;
  contours.points = contour_points_.data();
  contours.point_count = contour_points_.size() / 2;
  contours.stride = 2;
  contours.contour_ends = contour_ends_.data();
  contours.contour_count = contour_ends_.size();
  const bool filled = fill_rule_ == kFillRuleNonZero
                          ? TessellateContoursNonZero(contours, kMaxFillVertices, &tess_vertices_, &tess_indices_)
                          : TessellateContoursOdd(contours, kMaxFillVertices, &tess_vertices_, &tess_indices_);
  if (!filled) return;
  // Taken before the insertion, so that indices count from the vertices already present: with 10
  // of them, tessellator index 3 becomes 13.
  const int32_t base = static_cast<int32_t>(positions->size() / 2);
  positions->insert(positions->end(), tess_vertices_.begin(), tess_vertices_.end());
  if (uvs != nullptr) {
    // One pair per vertex keeps `uvs` parallel to `positions`; 0.5 marks the interior as fully
    // inside, matching the outline's u.
    for (size_t k = 0; k < tess_vertices_.size() / 2; ++k) {
      uvs->push_back(0.5f);
      uvs->push_back(1.0f);
    }
  }
  for (uint32_t index : tess_indices_) indices->push_back(base + static_cast<int32_t>(index));
}

void VectorPath::EmitStrips(std::vector<float>* positions, std::vector<int32_t>* indices, std::vector<float>* uvs,
                            int32_t min_vertices) const {
  if (positions == nullptr || indices == nullptr) return;
  for (const PathRecord& path : paths_) {
    // Fewer than three vertices make no triangle, so a `min_vertices` of 0 acts like 3.
    if (path.stroke_count < min_vertices || path.stroke_count < 3) continue;
    const int32_t base = static_cast<int32_t>(positions->size() / 2);
    for (int32_t k = 0; k < path.stroke_count; ++k) {
      const PathVertex& v = vertices_[path.stroke_first + k];
      positions->push_back(v.x);
      positions->push_back(v.y);
      if (uvs != nullptr) {
        uvs->push_back(v.u);
        uvs->push_back(v.v);
      }
    }
    // A strip of n vertices yields n - 2 triangles, 30 giving 28. Corners are not swapped on odd
    // steps, so neighbouring triangles of a zigzag strip have opposite orientation.
    for (int32_t k = 0; k + 2 < path.stroke_count; ++k) {
      indices->push_back(base + k);
      indices->push_back(base + k + 1);
      indices->push_back(base + k + 2);
    }
  }
}

// A NaN width fails the comparison and, like widths up to 1e-6, draws no stroke.
bool VectorPath::StrokeWanted(uint32_t flags) const {
  return (flags & kPathBuildStroke) != 0 && stroke_width_ > 1e-6f && !paths_.empty();
}

void VectorPath::BuildPlain(std::vector<float>* positions, std::vector<int32_t>* indices,
                            std::vector<float>* fill_positions, std::vector<int32_t>* fill_indices, uint32_t flags) {
  Flatten();
  if (flags & kPathBuildFill) FillInterior(fill_positions, fill_indices, nullptr);
  if (StrokeWanted(flags)) {
    ExpandStroke(stroke_width_ * 0.5f, 0.0f, line_cap_, line_join_, 10.0f);
    EmitStrips(positions, indices, nullptr, 0);
  }
}

void VectorPath::BuildWithOutline(std::vector<float>* positions, std::vector<int32_t>* indices, std::vector<float>* uvs,
                                  std::vector<float>* fill_positions, std::vector<int32_t>* fill_indices,
                                  uint32_t flags) {
  Flatten();
  if (flags & kPathBuildFill) {
    float total_area = 0.0f;
    // Absolute areas, so that paths of opposite winding add up instead of cancelling. A square of
    // side 1 stays under the threshold and gets no outline.
    for (const PathRecord& path : paths_) total_area += fabsf(path.area);
    const bool outline = antialias_ != 0 && total_area > 3.0f;
    if (outline) ExpandOutline(1.5f * fringe_width_, kLineJoinMiter, 2.4f);
    FillInterior(fill_positions, fill_indices, nullptr);
    if (outline) EmitStrips(positions, indices, uvs, 3);
  }
  if (StrokeWanted(flags)) {
    const float aa = antialias_ ? fringe_width_ : 0.0f;
    const float half = stroke_width_ * 0.5f + (antialias_ ? fringe_width_ * 0.5f : 0.0f);
    ExpandStroke(half, aa, line_cap_, line_join_, 10.0f);
    EmitStrips(positions, indices, uvs, 0);
  }
}

void VectorPath::BuildAntialiased(std::vector<float>* positions, std::vector<int32_t>* indices, std::vector<float>* uvs,
                                  std::vector<float>* fill_positions, std::vector<int32_t>* fill_indices,
                                  std::vector<float>* fill_uvs, float* stroke_multiplier, float* reserved,
                                  uint32_t flags) {
  Flatten();
  if (flags & kPathBuildFill) {
    FillInterior(fill_positions, fill_indices, fill_uvs);
    ExpandFillFringe(fringe_width_, kLineJoinMiter, 2.4f);
    // The fringe goes to the fill outputs behind the interior, and has to be emitted before
    // ExpandStroke clears vertices_.
    EmitStrips(fill_positions, fill_indices, fill_uvs, 0);
  }
  if (StrokeWanted(flags)) {
    ExpandStroke(stroke_width_ * 0.5f, fringe_width_, line_cap_, line_join_, 4.0f);
    EmitStrips(positions, indices, uvs, 0);
  }
  if (stroke_multiplier != nullptr) *stroke_multiplier = GetStrokeMultiplier(flags);
  if (reserved != nullptr) *reserved = -1.0f;
}

// ---- Queries ---------------------------------------------------------------

void VectorPath::GetBounds(float bounds[4]) {
  Flatten();
  for (int32_t i = 0; i < 4; ++i) bounds[i] = bounds_[i];
}

int32_t VectorPath::GetPathCount() {
  Flatten();
  return static_cast<int32_t>(paths_.size());
}

// `number` counts from 1. A closed path repeats its first point at the end, so a square gives 10
// floats. On false, `output` is untouched.
bool VectorPath::GetPathPoints(int32_t number, std::vector<float>* output) {
  Flatten();
  if (output == nullptr || number < 1 || number > static_cast<int32_t>(paths_.size())) return false;
  const PathRecord& path = paths_[number - 1];
  output->clear();
  const PathPoint* pts = points_.data() + path.first;
  for (int32_t k = 0; k < path.count; ++k) {
    output->push_back(pts[k].x);
    output->push_back(pts[k].y);
  }
  if (path.closed && path.count > 0) {
    output->push_back(pts[0].x);
    output->push_back(pts[0].y);
  }
  return true;
}

void VectorPath::SetEnforceWinding(uint8_t enforce) {
  // Reversal happens in place in points_, so the drawn order can be regained only by flattening
  // the commands again.
  if (enforce_winding_ != enforce) flattened_ = false;
  enforce_winding_ = enforce;
}

uint8_t VectorPath::GetEnforceWinding() const { return enforce_winding_; }

bool VectorPath::IsFirstPathPositive() {
  Flatten();
  if (paths_.empty()) return false;
  // With enforcement on, the requested winding answers and the area's sign is not consulted.
  if (enforce_winding_) return paths_[0].winding == kPathCounterClockwise;
  return paths_[0].area > 0.0f;
}

// Drops the geometry and current point but keeps width, cap, join, tolerances and winding
// enforcement for the next path.
void VectorPath::Clear() {
  commands_.clear();
  paths_.clear();
  points_.clear();
  vertices_.clear();
  current_x_ = current_y_ = 0.0f;
  flattened_ = false;
}

// Half the width plus half a fringe, measured in fringes. A stroke of 3 with fringe 1 gives 2;
// with bit 0 set the fringe replaces the width and the result is 1.
float VectorPath::GetStrokeMultiplier(uint32_t flags) const {
  const float f = fringe_width_;
  const float s = (flags & 1u) ? fringe_width_ : stroke_width_;
  return (s * 0.5f + f * 0.5f) / f;
}

std::unique_ptr<VectorPath> CreateVectorPath() { return std::make_unique<VectorPath>(); }

}  // namespace vitrel
