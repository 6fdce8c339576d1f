// Two-dimensional vector paths (moves, lines, cubic and quadratic curves,
// arcs, closing) turned into triangles: the interiors of fills (odd winding
// rule), antialiasing fringes along fill outlines, and stroked outlines with
// joins and caps. The canvas, the card and overlay mesh builders and the
// animation player upload what a build appends into their own geometries.
// Coordinates are floats in the caller's space; nothing here touches the
// GPU.
#pragma once

#include <math.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "render/geometry/path_points.h"

namespace vitrel {

// The deepest halving of a cubic curve when it is flattened.
inline constexpr int32_t kPathMaxSubdivisionLevel = 10;

// Whether (x1, y1) and (x2, y2) lie closer than `tolerance`.
bool PathPointsNear(float x1, float y1, float x2, float y2, float tolerance);

// Appends (x, y) with `flags` to `points`, whose last `count` points are the
// path being flattened; a point within `tolerance` of that path's last point
// only adds its flags to it. Returns whether a point was appended.
bool AppendPathPoint(std::vector<PathPoint>* points, int32_t count, float x, float y, uint8_t flags, float tolerance);

// Flattens the cubic curve from (x1, y1) over the controls (x2, y2) and
// (x3, y3) to (x4, y4) by halving it (down to kPathMaxSubdivisionLevel)
// until each piece is flat within `tolerance`: `add(x, y, flags)` receives
// the end of each piece, the curve's end with `flags`, the others with none.
template <typename AddPoint>
void SubdivideCubic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float tolerance,
                    int32_t level, uint8_t flags, const AddPoint& add) {
  if (level > kPathMaxSubdivisionLevel) return;
  const float dx = x4 - x1;
  const float dy = y4 - y1;
  const float d2 = fabsf((x2 - x4) * dy - (y2 - y4) * dx);
  const float d3 = fabsf((x3 - x4) * dy - (y3 - y4) * dx);
  if ((d2 + d3) * (d2 + d3) < tolerance * (dx * dx + dy * dy)) {
    add(x4, y4, flags);
    return;
  }
  const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
  const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
  const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
  const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
  const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
  const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
  SubdivideCubic(x1, y1, x12, y12, x123, y123, x1234, y1234, tolerance, level + 1, 0, add);
  SubdivideCubic(x1234, y1234, x234, y234, x34, y34, x4, y4, tolerance, level + 1, flags, add);
}

// One flattened path: its points in the point list, its stroke vertices in
// the vertex list.
struct PathRecord {
  int32_t first = 0;
  int32_t count = 0;
  uint8_t closed = 0;
  int32_t bevel_count = 0;
  int32_t stroke_first = 0;
  int32_t stroke_count = 0;
  int32_t winding = kPathCounterClockwise;
  uint8_t convex = 0;
  float area = 0;
};

class VectorPath {
 public:
  VectorPath();
  virtual ~VectorPath();
  VectorPath(const VectorPath&) = delete;
  VectorPath& operator=(const VectorPath&) = delete;

  // Clears the path (Clear).
  virtual void Reset();
  virtual void SetStrokeWidth(float width);
  virtual void SetLineJoin(int32_t join);
  virtual void SetLineCap(int32_t cap);
  virtual void MoveTo(float x, float y);
  virtual void LineTo(float x, float y);
  virtual void BezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  // A quadratic curve, appended as the equal cubic.
  virtual void QuadTo(float cx, float cy, float x, float y);
  // A circular arc about (cx, cy) from angle a0 to a1 (radians) in the
  // given direction (kPathClockwise, else counter-clockwise), in at most
  // five cubic pieces. It starts with a move when the path is empty, else
  // with a line to its first point.
  virtual void Arc(int32_t direction, float cx, float cy, float r, float a0, float a1);
  // A rounded corner of `radius` between the lines from the current point
  // to (x1, y1) and on to (x2, y2); a line to (x1, y1) where the corner
  // degenerates. Nothing on an empty path.
  virtual void ArcTo(float x1, float y1, float x2, float y2, float radius);
  virtual void ClosePath();
  // Scales the tessellation and distance tolerances and the fringe width
  // to a device pixel ratio; a ratio that is not positive and finite is
  // ignored.
  virtual void SetDevicePixelRatio(float ratio);
  // The fill interior, and the stroke without fringe. Positions are x, y
  // pairs, indices three per triangle; everything is appended, the indices
  // counted from the start of their position output.
  virtual void BuildPlain(std::vector<float>* positions, std::vector<int32_t>* indices,
                          std::vector<float>* fill_positions, std::vector<int32_t>* fill_indices, uint32_t flags);
  // The fill interior with an outline strip along the fill's contours in
  // the main outputs, and the stroke widened by half the fringe. `uvs` (u, v
  // pairs) may be null.
  virtual void BuildWithOutline(std::vector<float>* positions, std::vector<int32_t>* indices, std::vector<float>* uvs,
                                std::vector<float>* fill_positions, std::vector<int32_t>* fill_indices, uint32_t flags);
  // The fill interior with its antialiasing fringe, and the stroke with its
  // fringe. The uv outputs may be null. `stroke_multiplier` gets
  // GetStrokeMultiplier(flags), `reserved` -1 (either may be null).
  virtual void BuildAntialiased(std::vector<float>* positions, std::vector<int32_t>* indices, std::vector<float>* uvs,
                                std::vector<float>* fill_positions, std::vector<int32_t>* fill_indices,
                                std::vector<float>* fill_uvs, float* stroke_multiplier, float* reserved,
                                uint32_t flags);
  // Min x, min y, max x, max y of the flattened points.
  virtual void GetBounds(float bounds[4]);
  virtual int32_t GetPathCount();
  // The flattened points of path `number` (1-based) as x, y pairs into
  // `output` (replaced), the first point repeated at the end of a closed
  // path. False for a path that does not exist.
  virtual bool GetPathPoints(int32_t number, std::vector<float>* output);
  virtual void SetEnforceWinding(uint8_t enforce);
  virtual uint8_t GetEnforceWinding() const;
  virtual bool IsFirstPathPositive();
  virtual void Clear();
  virtual float GetStrokeMultiplier(uint32_t flags) const;

  void SetAntialias(uint8_t antialias) { antialias_ = antialias; }
  // kFillRuleOdd (the default) or kFillRuleNonZero; another value is odd.
  void SetFillRule(int32_t rule) { fill_rule_ = rule; }
  const std::vector<PathRecord>& paths() const { return paths_; }
  const std::vector<PathPoint>& points() const { return points_; }
  const std::vector<float>& commands() const { return commands_; }

 private:
  void AppendCommands(const float* values, int32_t count);
  void Flatten();
  void AddPath();
  void AddPoint(float x, float y, uint8_t flags);
  void PrepareJoins(float w, int32_t join, float miter_limit);
  void ExpandStroke(float w, float aa, int32_t cap, int32_t join, float miter_limit);
  void ExpandFillFringe(float w, int32_t join, float miter_limit);
  void ExpandOutline(float w, int32_t join, float miter_limit);
  void FillInterior(std::vector<float>* positions, std::vector<int32_t>* indices, std::vector<float>* uvs);
  void EmitStrips(std::vector<float>* positions, std::vector<int32_t>* indices, std::vector<float>* uvs,
                  int32_t min_vertices) const;
  bool StrokeWanted(uint32_t flags) const;

  float current_x_ = 0, current_y_ = 0;
  int32_t line_join_ = kLineJoinMiter;
  int32_t line_cap_ = kLineCapButt;
  float stroke_width_ = 1.0f;
  std::vector<float> commands_;
  std::vector<PathRecord> paths_;
  float tess_tolerance_ = 0.25f;
  float dist_tolerance_ = 0.01f;
  float fringe_width_ = 1.0f;
  float device_pixel_ratio_ = 1.0f;
  float bounds_[4] = {0, 0, 0, 0};
  std::vector<PathPoint> points_;
  std::vector<PathVertex> vertices_;
  uint8_t enforce_winding_ = 1;
  uint8_t antialias_ = 1;
  int32_t fill_rule_ = kFillRuleOdd;
  // The paths and points describe the commands as they are now.
  bool flattened_ = false;
  // Scratch of the interior tessellation.
  std::vector<float> contour_points_;
  std::vector<int32_t> contour_ends_;
  std::vector<float> tess_vertices_;
  std::vector<uint32_t> tess_indices_;
};

std::unique_ptr<VectorPath> CreateVectorPath();

}  // namespace vitrel
