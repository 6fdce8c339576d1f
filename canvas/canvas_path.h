// Canvas paths: the command buffer of the current path (and of each clip),
// stored already transformed into target pixels, its shape operations, and
// the flattening of the commands into points and sub-paths that fills,
// strokes and clips expand into vertices.
//
// The command codes, point flags and point record are those of the vector
// path builder.
#pragma once

#include <stdint.h>

#include <vector>

#include "canvas/canvas_affine.h"
#include "render/geometry/vector_path.h"

namespace canvas_2d {

// Below this corner radius a rounded rectangle is a plain one.
inline constexpr float kMinRoundedRadius = 0.1f;
// Control-point factors: the quadratic-to-cubic lift, the rounded corner
// and the ellipse quarter.
inline constexpr float kQuadToCubic = 0.6666667f;
inline constexpr float kRoundedCornerKappa = 0.44771522f;
inline constexpr float kEllipseKappa = 0.5522848f;

// The commands of one path in target pixels.
class PathCommandBuffer {
 public:
  // Drops the commands; the last point stays.
  void Clear() { commands_.clear(); }
  bool Empty() const { return commands_.empty(); }
  const std::vector<float>& commands() const { return commands_; }
  // The last point given to a batch that did not start with close or
  // winding, before the transform.
  float last_x() const { return last_x_; }
  float last_y() const { return last_y_; }

  void MoveTo(const Affine2D& t, float x, float y);
  void LineTo(const Affine2D& t, float x, float y);
  void BezierTo(const Affine2D& t, float c1x, float c1y, float c2x, float c2y, float x, float y);
  // From the last point.
  void QuadTo(const Affine2D& t, float cx, float cy, float x, float y);
  void Rect(const Affine2D& t, float x, float y, float w, float h);
  // Corner radii are the radius clamped to half of each side.
  void RoundedRect(const Affine2D& t, float x, float y, float w, float h, float r);
  void Ellipse(const Affine2D& t, float cx, float cy, float rx, float ry);
  void Circle(const Affine2D& t, float cx, float cy, float r) { Ellipse(t, cx, cy, r, r); }
  // A circular arc (radians, kPathClockwise or counter-clockwise); its
  // first point is a move on an empty path, else a line.
  void Arc(const Affine2D& t, int32_t direction, float cx, float cy, float r, float a0, float a1);
  // A corner of radius `r` from the last point towards (x1, y1) and on to
  // (x2, y2); a line to (x1, y1) where the corner degenerates; nothing on
  // an empty path.
  void ArcTo(const Affine2D& t, float x1, float y1, float x2, float y2, float r, float dist_tolerance);
  void Close();

 private:
  // Appends one batch, transforming its points.
  void Append(const Affine2D& t, const float* values, int32_t count);
  // A closed shape leaves its starting point as the last point (its batch
  // ends with the close code, which is no coordinate).
  void SetLastPoint(float x, float y) {
    last_x_ = x;
    last_y_ = y;
  }

  std::vector<float> commands_;
  float last_x_ = 0.0f;
  float last_y_ = 0.0f;
};

// A vertex of canvas geometry: target pixels (y down), depth (1 for clip
// shapes, else 0) and texture or fringe coordinates.
struct RenderVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
};

// One flattened sub-path.
struct CanvasSubPath {
  int32_t first = 0;
  int32_t count = 0;
  bool closed = false;
  int32_t bevel_count = 0;
  int32_t winding = vitrel::kPathCounterClockwise;
  bool convex = false;
  // Signed (shoelace, y down) area; a path with a negative one has its
  // points stored reversed, the area kept.
  float area = 0.0f;
  // Expanded geometry, into the cache's vertices: the interior in fan order
  // and the fringe of a fill or the strip of a stroke.
  const RenderVertex* fill = nullptr;
  int32_t fill_count = 0;
  const RenderVertex* stroke = nullptr;
  int32_t stroke_count = 0;
};

// The flattened points and sub-paths of one path; the arrays only grow and
// are reused by every draw.
struct PathCache {
  std::vector<vitrel::PathPoint> points;
  std::vector<CanvasSubPath> paths;
  float bounds[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
  // What the last expansion made; the sub-paths point into it.
  std::vector<RenderVertex> vertices;
  std::vector<vitrel::PathVertex> scratch;
  std::vector<int32_t> ends;  // each path's fill and stroke ends in `scratch`
};

// Paths with a smaller area get no fill (they are still stroked).
inline constexpr float kMinFillArea = 0.001f;

// The fill of the flattened paths: each path's interior (fan order) and,
// with `w` > 0, its antialiasing fringe `w` wide; `fringe_width` is the
// context's (half of it offsets the interior). A single convex path gets
// half a fringe outside so that it needs no stencil; when it is a
// rectangle on pixel edges and the fringe one pixel wide, it is filled to
// its sides without a fringe (the same pixels).
void ExpandFill(PathCache* cache, float w, int32_t join, float miter_limit, float fringe_width);
// The stroke of the flattened paths, `w` half its width (fringe included),
// `aa` the fringe, with caps and joins (the vector path's codes).
void ExpandStroke(PathCache* cache, float w, float aa, int32_t cap, int32_t join, float miter_limit,
                  float tess_tolerance);

// Flattens `commands` into `cache` (emptied first) with the tessellation
// and distance tolerances of the context.
void FlattenPath(const PathCommandBuffer& commands, float tess_tolerance, float dist_tolerance, PathCache* cache);

}  // namespace canvas_2d
