#include "canvas/canvas_path.h"

#include <math.h>

#include <algorithm>

namespace canvas_2d {

namespace {

constexpr float kMove = static_cast<float>(vitrel::kPathCommandMove);
constexpr float kLine = static_cast<float>(vitrel::kPathCommandLine);
constexpr float kBezier = static_cast<float>(vitrel::kPathCommandBezier);
constexpr float kClose = static_cast<float>(vitrel::kPathCommandClose);
constexpr float kBoundsStart = 1000000.0f;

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
  if (first != vitrel::kPathCommandClose && first != vitrel::kPathCommandWinding && count >= 2) {
    last_x_ = values[count - 2];
    last_y_ = values[count - 1];
  }
  const size_t start = commands_.size();
  commands_.insert(commands_.end(), values, values + count);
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

void PathCommandBuffer::QuadTo(const Affine2D& t, float cx, float cy, float x, float y) {
  const float x0 = last_x_;
  const float y0 = last_y_;
  BezierTo(t, x0 + kQuadToCubic * (cx - x0), y0 + kQuadToCubic * (cy - y0), x + kQuadToCubic * (cx - x),
           y + kQuadToCubic * (cy - y), x, y);
}

void PathCommandBuffer::Rect(const Affine2D& t, float x, float y, float w, float h) {
  const float v[] = {kMove, x, y, kLine, x + w, y, kLine, x + w, y + h, kLine, x, y + h, kClose};
  Append(t, v, 13);
  SetLastPoint(x, y);
}

void PathCommandBuffer::RoundedRect(const Affine2D& t, float x, float y, float w, float h, float r) {
  if (r < kMinRoundedRadius) {
    Rect(t, x, y, w, h);
    return;
  }
  const float rx = Sign(w) * MinFloat(r, AbsFloat(w) * 0.5f);
  const float ry = Sign(h) * MinFloat(r, AbsFloat(h) * 0.5f);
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
  SetLastPoint(x, y + ry);
}

void PathCommandBuffer::Ellipse(const Affine2D& t, float cx, float cy, float rx, float ry) {
  const float k = kEllipseKappa;
  const float v[] = {kMove,   cx - rx,     cy,      kBezier,     cx - rx,     cy + ry * k, cx - rx * k, cy + ry,
                     cx,      cy + ry,     kBezier, cx + rx * k, cy + ry,     cx + rx,     cy + ry * k, cx + rx,
                     cy,      kBezier,     cx + rx, cy - ry * k, cx + rx * k, cy - ry,     cx,          cy - ry,
                     kBezier, cx - rx * k, cy - ry, cx - rx,     cy - ry * k, cx - rx,     cy,          kClose};
  Append(t, v, static_cast<int32_t>(sizeof(v) / sizeof(v[0])));
  SetLastPoint(cx - rx, cy);
}

void PathCommandBuffer::Close() {
  const float v[] = {kClose};
  Append(Affine2D{}, v, 1);
}

void FlattenPath(const PathCommandBuffer& buffer, float tess_tolerance, float dist_tolerance, PathCache* cache) {
  cache->points.clear();
  cache->paths.clear();
  Flattener flat(cache, tess_tolerance, dist_tolerance);
  const std::vector<float>& c = buffer.commands();
  const size_t size = c.size();
  size_t i = 0;
  while (i < size) {
    const int32_t code = static_cast<int32_t>(c[i]);
    if (code == vitrel::kPathCommandMove || code == vitrel::kPathCommandLine) {
      if (i + 3 > size) break;
      // A line with no path yet starts one.
      if (code == vitrel::kPathCommandMove || cache->paths.empty()) flat.AddPath();
      flat.AddPoint(c[i + 1], c[i + 2], vitrel::kPathPointCorner);
      i += 3;
    } else if (code == vitrel::kPathCommandBezier) {
      if (i + 7 > size) break;
      if (!cache->paths.empty() && cache->paths.back().count > 0) {
        const vitrel::PathPoint last = cache->points.back();
        flat.Bezier(last.x, last.y, c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6],
                    vitrel::kPathPointCorner);
      }
      i += 7;
    } else if (code == vitrel::kPathCommandClose) {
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
  b[0] = b[1] = kBoundsStart;
  b[2] = b[3] = -kBoundsStart;
  for (CanvasSubPath& path : cache->paths) {
    vitrel::PathPoint* pts = cache->points.data() + path.first;
    if (path.count > 1 &&
        vitrel::PathPointsNear(pts[path.count - 1].x, pts[path.count - 1].y, pts[0].x, pts[0].y, dist_tolerance)) {
      --path.count;
      path.closed = true;
    }
    // Positive for paths that turn counter-clockwise on screen (y down).
    double area = 0.0;
    for (int32_t k = 0; k < path.count; ++k) {
      const vitrel::PathPoint& p = pts[k];
      const vitrel::PathPoint& q = pts[(k + 1) % path.count];
      area += static_cast<double>(p.y) * q.x - static_cast<double>(p.x) * q.y;
    }
    path.area = static_cast<float>(area * 0.5);
    if (path.area < 0.0f) std::reverse(pts, pts + path.count);
    for (int32_t k = 0; k < path.count; ++k) {
      vitrel::PathPoint& p0 = pts[k];
      const vitrel::PathPoint& p1 = pts[(k + 1) % path.count];
      p0.dx = p1.x - p0.x;
      p0.dy = p1.y - p0.y;
      const float len = sqrtf(p0.dx * p0.dx + p0.dy * p0.dy);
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

}  // namespace canvas_2d
