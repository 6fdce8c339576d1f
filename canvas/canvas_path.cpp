/*
 * Records path calls as a flat list of floats, flattens the list to polylines and expands those to
 * vertices for fills and strokes. PathCommandBuffer transforms each batch as it stores it but
 * remembers the last point untransformed, because QuadTo and ArcTo compute in the caller's
 * coordinates. FlattenPath has to fill the cache before ExpandFill or ExpandStroke runs. These
 * compute the joins, collect vertices in the cache's scratch and let Publish copy them and point
 * each sub-path into the shared vertex array, so one expansion replaces the result of the one
 * before.
 */
#include "canvas/canvas_path.h"

#include <math.h>

#include <algorithm>

#include "render/geometry/path_joins.h"

namespace canvas_2d {

namespace {

// Commands and coordinates share one float list, so the codes are stored as floats and cast back
// to integers when read.
constexpr float kMove = static_cast<float>(vitrel::kPathCommandMove);
constexpr float kLine = static_cast<float>(vitrel::kPathCommandLine);
constexpr float kBezier = static_cast<float>(vitrel::kPathCommandBezier);
constexpr float kClose = static_cast<float>(vitrel::kPathCommandClose);
constexpr float kBoundsStart = 1000000.0f;

// Appends sub-paths and points to the cache it was given, which it does not own. The points of the
// sub-paths lie back to back, so a point can be added to the last sub-path alone.
class Flattener {
 public:
  Flattener(PathCache* cache, float tess, float dist) : cache_(cache), tess_(tess), dist_(dist) {}

  void AddPath() {
    CanvasSubPath path;
    path.first = static_cast<int32_t>(cache_->points.size());
    cache_->paths.push_back(path);
  }

  // A point within the distance tolerance of its path's last point only
  // adds its flags to it.
  void AddPoint(float x, float y, uint8_t flags) {
    // A point needs a sub-path to belong to; without one it is dropped.
    if (cache_->paths.empty()) return;
    CanvasSubPath& path = cache_->paths.back();
    if (vitrel::AppendPathPoint(&cache_->points, path.count, x, y, flags, dist_)) ++path.count;
  }

  void Bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, uint8_t flags) {
    vitrel::SubdivideCubic(x1, y1, x2, y2, x3, y3, x4, y4, tess_, 0, flags,
                           [this](float x, float y, uint8_t point_flags) { AddPoint(x, y, point_flags); });
  }

 private:
  PathCache* cache_;
  float tess_;
  float dist_;
};

}  // namespace

void PathCommandBuffer::Append(const Affine2D& t, const float* values, int32_t count) {
  if (count <= 0) return;
  const int32_t first = static_cast<int32_t>(values[0]);
  // Reads the batch's last two floats as its end point, before the transform touches the stored
  // copy. That fails for a batch ending in a close, whose last float is a code, so the shape
  // methods call SetLastPoint afterwards. A batch that starts with a close or winding leaves the
  // point alone.
  if (first != vitrel::kPathCommandClose && first != vitrel::kPathCommandWinding && count >= 2) {
    last_x_ = values[count - 2];
    last_y_ = values[count - 1];
  }
  const size_t start = commands_.size();
  commands_.insert(commands_.end(), values, values + count);
  // Taken after the insert, which may move the list's storage.
  float* v = commands_.data() + start;
  int32_t i = 0;
  while (i < count) {
    const int32_t code = static_cast<int32_t>(v[i]);
    int32_t points = 0;
    int32_t operands = 0;
    if (code == vitrel::kPathCommandMove || code == vitrel::kPathCommandLine) {
      points = 1;
    } else if (code == vitrel::kPathCommandBezier) {
      points = 3;
    } else if (code == vitrel::kPathCommandWinding) {
      operands = 1;
    }
    // A command is its code, two floats per point and its operands. A bezier moves i on by 7, a
    // move or line by 3, a winding by 2 and a close by 1. Winding operands are stepped over and
    // not transformed.
    if (i + 1 + 2 * points + operands > count) break;  // only this class writes batches
    for (int32_t p = 0; p < points; ++p) {
      float* xy = v + i + 1 + 2 * p;
      const CanvasPoint q = TransformPoint(t, xy[0], xy[1]);
      xy[0] = q.x;
      xy[1] = q.y;
    }
    i += 1 + 2 * points + operands;
  }
}

void PathCommandBuffer::MoveTo(const Affine2D& t, float x, float y) {
  const float v[] = {kMove, x, y};
  Append(t, v, 3);
}

void PathCommandBuffer::LineTo(const Affine2D& t, float x, float y) {
  const float v[] = {kLine, x, y};
  Append(t, v, 3);
}

void PathCommandBuffer::BezierTo(const Affine2D& t, float c1x, float c1y, float c2x, float c2y, float x, float y) {
  const float v[] = {kBezier, c1x, c1y, c2x, c2y, x, y};
  Append(t, v, 7);
}

// Raises the curve to a cubic: each control point lies the fraction kQuadToCubic of the way from
// its end of the curve to the quadratic's control point. The start is the untransformed last
// point, since BezierTo applies t to everything it is given.
void PathCommandBuffer::QuadTo(const Affine2D& t, float cx, float cy, float x, float y) {
  const float x0 = last_x_;
  const float y0 = last_y_;
  BezierTo(t, x0 + kQuadToCubic * (cx - x0), y0 + kQuadToCubic * (cy - y0), x + kQuadToCubic * (cx - x),
           y + kQuadToCubic * (cy - y), x, y);
}

void PathCommandBuffer::Rect(const Affine2D& t, float x, float y, float w, float h) {
  // Four points of three floats and the close make the 13 passed to Append.
  const float v[] = {kMove, x, y, kLine, x + w, y, kLine, x + w, y + h, kLine, x, y + h, kClose};
  Append(t, v, 13);
  // Resets the last point to the corner the close returns to.
  SetLastPoint(x, y);
}

void PathCommandBuffer::RoundedRect(const Affine2D& t, float x, float y, float w, float h, float r) {
  if (r < kMinRoundedRadius) {
    Rect(t, x, y, w, h);
    return;
  }
  // The sign follows the side, so a negative width or height still rounds inwards. Each radius
  // stops at half its side: w = 10, h = 4 and r = 3 give 3 across and 2 down.
  const float rx = Sign(w) * MinFloat(r, AbsFloat(w) * 0.5f);
  const float ry = Sign(h) * MinFloat(r, AbsFloat(h) * 0.5f);
  // Control points lie this fraction of the radius away from the box's corner. Ellipse measures
  // its factor from the axis instead, so the two constants are not interchangeable.
  const float k = kRoundedCornerKappa;
  const float v[] = {kMove,      x,          y + ry,
                     kLine,      x,          y + h - ry,
                     kBezier,    x,          y + h - ry * k,
                     x + rx * k, y + h,      x + rx,
                     y + h,      kLine,      x + w - rx,
                     y + h,      kBezier,    x + w - rx * k,
                     y + h,      x + w,      y + h - ry * k,
                     x + w,      y + h - ry, kLine,
                     x + w,      y + ry,     kBezier,
                     x + w,      y + ry * k, x + w - rx * k,
                     y,          x + w - rx, y,
                     kLine,      x + rx,     y,
                     kBezier,    x + rx * k, y,
                     x,          y + ry * k, x,
                     y + ry,     kClose};
  Append(t, v, static_cast<int32_t>(sizeof(v) / sizeof(v[0])));
  // The outline starts below the corner, at the end of the last curve, and that is where the close
  // leaves off.
  SetLastPoint(x, y + ry);
}

void PathCommandBuffer::Ellipse(const Affine2D& t, float cx, float cy, float rx, float ry) {
  const float k = kEllipseKappa;
  // Four curves, one per quarter, starting at the leftmost point and going by way of cy + ry, so
  // the last point is set back to that start.
  const float v[] = {kMove,   cx - rx,     cy,      kBezier,     cx - rx,     cy + ry * k, cx - rx * k, cy + ry,
                     cx,      cy + ry,     kBezier, cx + rx * k, cy + ry,     cx + rx,     cy + ry * k, cx + rx,
                     cy,      kBezier,     cx + rx, cy - ry * k, cx + rx * k, cy - ry,     cx,          cy - ry,
                     kBezier, cx - rx * k, cy - ry, cx - rx,     cy - ry * k, cx - rx,     cy,          kClose};
  Append(t, v, static_cast<int32_t>(sizeof(v) / sizeof(v[0])));
  SetLastPoint(cx - rx, cy);
}

void PathCommandBuffer::Arc(const Affine2D& t, int32_t direction, float cx, float cy, float r, float a0, float a1) {
  float v[vitrel::kArcCommandFloats];
  // The builder is told whether the buffer is still empty and returns how many floats it wrote;
  // Append ignores a count of 0 or less.
  const int32_t n = vitrel::BuildArcCommands(direction, cx, cy, r, a0, a1, commands_.empty(), v);
  Append(t, v, n);
}

void PathCommandBuffer::ArcTo(const Affine2D& t, float x1, float y1, float x2, float y2, float r,
                              float dist_tolerance) {
  // The arc needs a point to come from, so the call does nothing on an empty buffer.
  if (commands_.empty()) return;
  vitrel::ArcCircle circle;
  // The circle is found from the untransformed last point, and Arc then applies t to the result.
  // When there is no usable circle, the corner is joined by a straight line.
  if (!vitrel::ArcToCircle(last_x_, last_y_, x1, y1, x2, y2, r, dist_tolerance, &circle)) {
    LineTo(t, x1, y1);
    return;
  }
  Arc(t, circle.direction, circle.cx, circle.cy, r, circle.a0, circle.a1);
}

void PathCommandBuffer::Close() {
  const float v[] = {kClose};
  // A close has no points, so the identity will do, and Append keeps the last point as it was.
  Append(Affine2D{}, v, 1);
}

void FlattenPath(const PathCommandBuffer& buffer, float tess_tolerance, float dist_tolerance, PathCache* cache) {
  // Two passes follow: the commands become points first, then each finished sub-path is closed,
  // oriented and measured. The second needs the complete point list, because it keeps raw pointers
  // into it.
  cache->points.clear();
  cache->paths.clear();
  Flattener flat(cache, tess_tolerance, dist_tolerance);
  const std::vector<float>& c = buffer.commands();
  const size_t size = c.size();
  size_t i = 0;
  while (i < size) {
    const int32_t code = static_cast<int32_t>(c[i]);
    if (code == vitrel::kPathCommandMove || code == vitrel::kPathCommandLine) {
      // A command whose operands run past the end stops the reading; what came before it is kept.
      if (i + 3 > size) break;
      // A line with no path yet starts one.
      if (code == vitrel::kPathCommandMove || cache->paths.empty()) flat.AddPath();
      flat.AddPoint(c[i + 1], c[i + 2], vitrel::kPathPointCorner);
      i += 3;
    } else if (code == vitrel::kPathCommandBezier) {
      if (i + 7 > size) break;
      // A curve starts at the previous flattened point, already transformed like the operands.
      // Without such a point the curve is skipped, while its floats are still stepped over.
      if (!cache->paths.empty() && cache->paths.back().count > 0) {
        const vitrel::PathPoint last = cache->points.back();
        flat.Bezier(last.x, last.y, c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6],
                    vitrel::kPathPointCorner);
      }
      i += 7;
    } else if (code == vitrel::kPathCommandClose) {
      // Marks the sub-path without ending it: a line that follows with no move in between still
      // adds to the same one.
      if (!cache->paths.empty()) cache->paths.back().closed = true;
      i += 1;
    } else if (code == vitrel::kPathCommandWinding) {
      if (i + 2 > size) break;
      if (!cache->paths.empty()) cache->paths.back().winding = static_cast<int32_t>(c[i + 1]);
      i += 2;
    } else {
      break;
    }
  }

  float* b = cache->bounds;
  // Starts the box inside out, so the first point sets both sides. With no points it stays that
  // way, its minimum above its maximum.
  b[0] = b[1] = kBoundsStart;
  b[2] = b[3] = -kBoundsStart;
  for (CanvasSubPath& path : cache->paths) {
    vitrel::PathPoint* pts = cache->points.data() + path.first;
    if (path.count > 1 &&
        vitrel::PathPointsNear(pts[path.count - 1].x, pts[path.count - 1].y, pts[0].x, pts[0].y, dist_tolerance)) {
      // An end point on top of the first one would make an edge of no length. It stays in the
      // point list but leaves the sub-path, so the later sub-paths' first indices hold. A square
      // drawn back to its start goes from five points to four and counts as closed even without a
      // close command.
      --path.count;
      path.closed = true;
    }
    // Positive for paths that turn counter-clockwise on screen (y down).
    double area = 0.0;
    for (int32_t k = 0; k < path.count; ++k) {
      const vitrel::PathPoint& p = pts[k];
      const vitrel::PathPoint& q = pts[(k + 1) % path.count];
      // Summed in double, as the products of large coordinates nearly cancel. A 10 by 10 square
      // from Rect sums to -200, an area of -100, and is therefore reversed below.
      area += static_cast<double>(p.y) * q.x - static_cast<double>(p.x) * q.y;
    }
    path.area = static_cast<float>(area * 0.5);
    // Gives every sub-path the same turning direction, so that (dy, -dx) points inwards, which the
    // fill's insets count on. It has to come before the edge vectors, which depend on the order.
    // The stored area keeps its sign, so later code compares its absolute value.
    if (path.area < 0.0f) std::reverse(pts, pts + path.count);
    for (int32_t k = 0; k < path.count; ++k) {
      vitrel::PathPoint& p0 = pts[k];
      const vitrel::PathPoint& p1 = pts[(k + 1) % path.count];
      p0.dx = p1.x - p0.x;
      p0.dy = p1.y - p0.y;
      const float len = sqrtf(p0.dx * p0.dx + p0.dy * p0.dy);
      // An edge too short to divide by keeps its raw difference instead of a unit direction.
      if (len > 1e-6f) {
        p0.dx /= len;
        p0.dy /= len;
      }
      p0.len = len;
      b[0] = MinFloat(b[0], p0.x);
      b[1] = MinFloat(b[1], p0.y);
      b[2] = MaxFloat(b[2], p0.x);
      b[3] = MaxFloat(b[3], p0.y);
    }
  }
}

namespace {

constexpr float kArcHalfTurn = 3.14159265358979323846f;
constexpr int32_t kBevelJoinVertices = 5;
// Coordinates this close to a whole number lie on a pixel edge.
constexpr float kPixelEdgeEpsilon = 1e-4f;

void PutScratch(PathCache* cache, float x, float y, float u, float v) { cache->scratch.push_back({x, y, u, v}); }

// The path's joins, bevel count and convexity at the offset w.
void ComputeJoins(PathCache* cache, float w, int32_t join, float miter_limit, CanvasSubPath* path) {
  // Both expansions run this for every path before they write a vertex, because the budget needs
  // the bevel counts and the vertex loops read the join flags and the offsets dmx and dmy.
  bool convex = false;
  vitrel::ComputePathJoins(cache->points.data() + path->first, path->count, w, join, miter_limit, &path->bevel_count,
                           &convex);
  path->convex = convex;
}

// The cap of an open stroke along the segment a to b: at a where it starts,
// at b where it ends.
void PutStrokeCap(PathCache* cache, const vitrel::PathPoint& a, const vitrel::PathPoint& b, bool at_end, int32_t cap,
                  float w, float aa, int32_t ncap, float u0, float u1) {
  float dx = b.x - a.x;
  float dy = b.y - a.y;
  vitrel::NormalizePathVector(&dx, &dy);
  // The direction runs from a to b for both caps; only the point and the helper change with the
  // end.
  const vitrel::PathPoint& p = at_end ? b : a;
  const auto straight = at_end ? vitrel::PathButtCapEnd : vitrel::PathButtCapStart;
  if (cap == vitrel::kLineCapButt) {
    // The two straight caps differ only in how far they reach along the line. With w = 3 and aa =
    // 1 the butt cap passes -0.5 and the square cap 2.
    straight(&cache->scratch, p, dx, dy, w, -aa * 0.5f, aa, u0, u1);
  } else if (cap == vitrel::kLineCapSquare) {
    straight(&cache->scratch, p, dx, dy, w, w - aa, aa, u0, u1);
  } else if (cap == vitrel::kLineCapRound) {
    (at_end ? vitrel::PathRoundCapEnd : vitrel::PathRoundCapStart)(&cache->scratch, p, dx, dy, w, ncap, u0, u1);
  }
}

// Moves the scratch vertices of every path into the cache's vertices and
// points the sub-paths at them; `fill_ends` and `stroke_ends` hold each
// path's scratch ranges (fill end, stroke end).
void Publish(PathCache* cache, const std::vector<int32_t>& ends) {
  // Sized once before any pointer is taken, since a later resize could move the storage and leave
  // the sub-paths pointing at freed memory.
  cache->vertices.resize(cache->scratch.size());
  for (size_t i = 0; i < cache->scratch.size(); ++i) {
    const vitrel::PathVertex& p = cache->scratch[i];
    cache->vertices[i] = RenderVertex{p.x, p.y, 0.0f, p.u, p.v};
  }
  int32_t at = 0;
  for (size_t i = 0; i < cache->paths.size(); ++i) {
    CanvasSubPath& path = cache->paths[i];
    // The list is interleaved, a fill end and a stroke end per path, each range starting where the
    // one before stopped. Ends of 4, 14, 18, 30 give path 0 four fill and ten stroke vertices, and
    // path 1 four and twelve.
    const int32_t fill_end = ends[2 * i];
    const int32_t stroke_end = ends[2 * i + 1];
    path.fill_count = fill_end - at;
    path.fill = path.fill_count > 0 ? cache->vertices.data() + at : nullptr;
    path.stroke_count = stroke_end - fill_end;
    path.stroke = path.stroke_count > 0 ? cache->vertices.data() + fill_end : nullptr;
    at = stroke_end;
  }
}

// Whether the path is a rectangle with its sides on pixel edges: pixel
// centres are then wholly inside or outside it, and its antialiasing fringe
// would give every pixel the value it has without one.
bool IsPixelAlignedRect(const vitrel::PathPoint* pts, int32_t count) {
  if (count != 4) return false;
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (int32_t j = 1; j < count; ++j) {
    x0 = std::min(x0, pts[j].x);
    x1 = std::max(x1, pts[j].x);
    y0 = std::min(y0, pts[j].y);
    y1 = std::max(y1, pts[j].y);
  }
  // Sides under one pixel are refused, and the negated form also refuses bounds that are not
  // numbers.
  if (!(x1 - x0 >= 1.0f && y1 - y0 >= 1.0f)) return false;
  const auto whole = [](float v) { return fabsf(v - roundf(v)) <= kPixelEdgeEpsilon; };
  if (!whole(x0) || !whole(x1) || !whole(y0) || !whole(y1)) return false;
  // Each corner on a different corner of the bounds.
  int32_t corners = 0;
  for (int32_t j = 0; j < count; ++j) {
    const bool left = pts[j].x == x0, right = pts[j].x == x1, top = pts[j].y == y0, bottom = pts[j].y == y1;
    // Equal flags mean the point is on neither side or on both, so a diamond standing on its tip
    // fails here.
    if (left == right || top == bottom) return false;
    // One bit per corner: top left 1, top right 2, bottom left 4, bottom right 8. Only four
    // different corners add up to 0xF; a repeated one leaves a gap.
    corners |= 1 << ((left ? 0 : 1) + (top ? 0 : 2));
  }
  return corners == 0xF;
}

}  // namespace

void ExpandFill(PathCache* cache, float w, int32_t join, float miter_limit, float fringe_width) {
  const float woff = fringe_width * 0.5f;
  size_t budget = 0;
  for (CanvasSubPath& path : cache->paths) {
    ComputeJoins(cache, w, join, miter_limit, &path);
    // The same area limit applies when vertices are written, so a sliver gets neither room nor
    // vertices.
    if (fabsf(path.area) < kMinFillArea) continue;
    // An estimate for the reserve alone. Four corners without bevels get 3 * 4 + 3 = 15, and the
    // loops write 14: four for the fill, eight for the fringe and two to close it.
    budget += w > 0.0f ? static_cast<size_t>(3 * path.count + 11 * path.bevel_count + 3)
                       : static_cast<size_t>(path.count + path.bevel_count + 1);
  }
  cache->scratch.clear();
  cache->scratch.reserve(budget);
  const bool one_convex = cache->paths.size() == 1 && cache->paths[0].convex;
  // A pixel-aligned rectangle with a fringe of one pixel is filled to its
  // sides, without the fringe.
  const bool one_pixel = fabsf(w - 1.0f) <= kPixelEdgeEpsilon && fabsf(fringe_width - 1.0f) <= kPixelEdgeEpsilon;
  const bool aligned = one_convex && one_pixel && cache->paths[0].count > 0 &&
                       IsPixelAlignedRect(cache->points.data() + cache->paths[0].first, cache->paths[0].count);
  // A single convex shape has its fringe begin exactly on the inset fill outline, at the fill's
  // own u of 0.5. In other cases the strip reaches further in and starts from u = 0. With w and
  // the fringe at 1, lw is 0.5 or 1.5 and rw is 0.5.
  const float lw = one_convex ? woff : w + woff;
  const float lu = one_convex ? 0.5f : 0.0f;
  const float rw = w - woff;
  const float ru = 1.0f;
  std::vector<int32_t>& ends = cache->ends;
  ends.clear();
  for (CanvasSubPath& path : cache->paths) {
    const vitrel::PathPoint* pts = cache->points.data() + path.first;
    if (fabsf(path.area) >= kMinFillArea && path.count > 0) {
      for (int32_t j = 0; j < path.count; ++j) {
        const vitrel::PathPoint& p0 = pts[(j + path.count - 1) % path.count];
        const vitrel::PathPoint& p1 = pts[j];
        // Without a fringe the outline is used as it is; the strip further down is skipped under
        // the same conditions.
        if (w <= 0.0f || aligned) {
          PutScratch(cache, p1.x, p1.y, 0.5f, 1.0f);
        } else if ((p1.flags & vitrel::kPathPointBevel) != 0 && (p1.flags & vitrel::kPathPointLeft) == 0) {
          // A bevelled corner gets two vertices, one moved in along each neighbouring edge's
          // normal, where other corners get one along the joint offset.
          PutScratch(cache, p1.x + p0.dy * woff, p1.y - p0.dx * woff, 0.5f, 1.0f);
          PutScratch(cache, p1.x + p1.dy * woff, p1.y - p1.dx * woff, 0.5f, 1.0f);
        } else {
          PutScratch(cache, p1.x + p1.dmx * woff, p1.y + p1.dmy * woff, 0.5f, 1.0f);
        }
      }
    }
    ends.push_back(static_cast<int32_t>(cache->scratch.size()));
    if (fabsf(path.area) >= kMinFillArea && path.count > 0 && w > 0.0f && !aligned) {
      const size_t first = cache->scratch.size();
      for (int32_t j = 0; j < path.count; ++j) {
        const vitrel::PathPoint& p0 = pts[(j + path.count - 1) % path.count];
        const vitrel::PathPoint& p1 = pts[j];
        if ((p1.flags & (vitrel::kPathPointBevel | vitrel::kPathPointInnerBevel)) != 0) {
          vitrel::PathBevelJoin(&cache->scratch, p0, p1, lw, rw, lu, ru);
        } else {
          PutScratch(cache, p1.x + p1.dmx * lw, p1.y + p1.dmy * lw, lu, 1.0f);
          PutScratch(cache, p1.x - p1.dmx * rw, p1.y - p1.dmy * rw, ru, 1.0f);
        }
      }
      // Copied by value, because adding to scratch may move its storage. Repeating the first pair
      // closes the strip around the path.
      const vitrel::PathVertex a = cache->scratch[first];
      const vitrel::PathVertex b = cache->scratch[first + 1];
      PutScratch(cache, a.x, a.y, lu, 1.0f);
      PutScratch(cache, b.x, b.y, ru, 1.0f);
    }
    ends.push_back(static_cast<int32_t>(cache->scratch.size()));
  }
  Publish(cache, ends);
}

void ExpandStroke(PathCache* cache, float w, float aa, int32_t cap, int32_t join, float miter_limit,
                  float tess_tolerance) {
  // The number of steps for half a turn at radius w, shared by the round caps and round joins.
  const int32_t ncap = vitrel::PathCurveDivisions(w, kArcHalfTurn, tess_tolerance);
  const float u0 = 0.0f, u1 = 1.0f;
  size_t budget = 0;
  for (CanvasSubPath& path : cache->paths) {
    ComputeJoins(cache, w, join, miter_limit, &path);
    const int32_t per_bevel = join == vitrel::kLineJoinRound ? ncap + 2 : kBevelJoinVertices;
    budget += static_cast<size_t>(2 * (path.count + path.bevel_count * per_bevel));
    // Closing a loop takes two vertices, so a closed square without bevels needs 8 + 2 = 10. An
    // open path gets room for two caps instead.
    budget += path.closed ? 2 : (cap == vitrel::kLineCapRound ? static_cast<size_t>(4 * ncap + 6) : 14);
  }
  cache->scratch.clear();
  cache->scratch.reserve(budget);
  std::vector<int32_t>& ends = cache->ends;
  ends.clear();
  for (CanvasSubPath& path : cache->paths) {
    // Recording the start as the fill end makes the fill range empty, so Publish gives the path a
    // null fill.
    ends.push_back(static_cast<int32_t>(cache->scratch.size()));
    const size_t first = cache->scratch.size();
    // A single point has no direction to stroke along.
    if (path.count >= 2) {
      const vitrel::PathPoint* pts = cache->points.data() + path.first;
      const bool loop = path.closed;
      // A loop joins every point, beginning with the edge from the last to the first. An open path
      // joins only its inner points and leaves both ends to the caps: three points give one join,
      // two give none.
      int32_t p0 = loop ? path.count - 1 : 0;
      int32_t p1 = loop ? 0 : 1;
      const int32_t s = loop ? 0 : 1;
      const int32_t e = loop ? path.count : path.count - 1;
      if (!loop) PutStrokeCap(cache, pts[p0], pts[p1], false, cap, w, aa, ncap, u0, u1);
      for (int32_t j = s; j < e; ++j) {
        const vitrel::PathPoint& a = pts[p0];
        const vitrel::PathPoint& b = pts[p1];
        if ((b.flags & (vitrel::kPathPointBevel | vitrel::kPathPointInnerBevel)) != 0) {
          // Any other join style ends up here as a bevel, since only corners flagged by the join
          // computation reach this branch; the rest take the plain offset pair below.
          if (join == vitrel::kLineJoinRound) {
            vitrel::PathRoundJoin(&cache->scratch, a, b, w, w, u0, u1, ncap);
          } else {
            vitrel::PathBevelJoin(&cache->scratch, a, b, w, w, u0, u1);
          }
        } else {
          PutScratch(cache, b.x + b.dmx * w, b.y + b.dmy * w, u0, 1.0f);
          PutScratch(cache, b.x - b.dmx * w, b.y - b.dmy * w, u1, 1.0f);
        }
        // Moves on one segment. After an open path's joins, p0 and p1 are its last two points,
        // which the end cap uses.
        p0 = p1++;
      }
      if (loop) {
        // The loop closes on its first pair, copied by value for the same reason as in ExpandFill.
        const vitrel::PathVertex a = cache->scratch[first];
        const vitrel::PathVertex b = cache->scratch[first + 1];
        PutScratch(cache, a.x, a.y, u0, 1.0f);
        PutScratch(cache, b.x, b.y, u1, 1.0f);
      } else {
        PutStrokeCap(cache, pts[p0], pts[p1], true, cap, w, aa, ncap, u0, u1);
      }
    }
    ends.push_back(static_cast<int32_t>(cache->scratch.size()));
  }
  Publish(cache, ends);
}

}  // namespace canvas_2d
