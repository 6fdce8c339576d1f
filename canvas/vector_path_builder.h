// Vector path builder of the flat meshes and the canvas: a path of
// canvas-style commands (move, line, cubic and quadratic curves, arcs,
// close) becomes a tessellated fill, an antialiasing fringe and a stroke
// with joins and caps.
//
// Every output vertex stays at its anchor point on the path and carries the
// direction it is pushed out in as a unit extrusion (zero for centre
// vertices): the consumer scales it by the width it draws with. The width
// given here shapes the geometry only (round segment counts, inner bevels,
// the sign of each extrusion). Commands are recorded through
// vitrel::VectorPath's command code and curves flattened with its
// SubdivideCubic; the fill goes through vitrel::TessellateContoursOdd.
// One thread at a time.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/geometry/vector_path.h"

namespace canvas_2d {

// Floats of one output vertex: anchor x, y; unit extrusion x, y; u; v.
inline constexpr int32_t kPathVertexFloats = 6;
// The most vertices one fill tessellation may produce.
inline constexpr size_t kPathFillMaxVertices = 1u << 20;

// One output vertex. u runs across a stroke or fringe (0 and 1 on its edges,
// 0.5 on the centre line and filled interiors); v is 1 on the body, 0 on the
// outer antialiasing row of butt and square caps.
struct PathVertex {
  float x = 0, y = 0;
  float ex = 0, ey = 0;
  float u = 0, v = 0;
};

// One sub-path: its flattened points and, after an extrusion, its vertices
// in the builder's scratch.
struct SubPath {
  int32_t first = 0;
  int32_t count = 0;
  uint8_t closed = 0;
  int32_t bevel_count = 0;
  int32_t fill_first = 0;
  int32_t fill_count = 0;
  int32_t stroke_first = 0;
  int32_t stroke_count = 0;
  int32_t winding = vitrel::kPathCounterClockwise;
  int32_t convex = 0;
  float area = 0;
};

// One sub-path of a strip build: its fringe or stroke vertices and its fill
// vertices (first -1 when none), in whole vertices of their vectors.
struct PathDrawRange {
  int32_t first = 0;
  int32_t count = 0;
  int32_t fill_first = -1;
  int32_t fill_count = 0;
  uint8_t counter_clockwise = 0;
};

// The texture's extent in path coordinates; all four within 1e-8 of zero
// is no box.
struct PathTextureBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class VectorPathBuilder {
 public:
  static std::unique_ptr<VectorPathBuilder> create();
  VectorPathBuilder();
  virtual ~VectorPathBuilder();
  VectorPathBuilder(const VectorPathBuilder&) = delete;
  VectorPathBuilder& operator=(const VectorPathBuilder&) = delete;

  virtual void beginPath();
  virtual void setStrokeWidth(float width) { stroke_width_ = width; }
  virtual void setLineJoin(int32_t join) { line_join_ = join; }
  virtual void setLineCap(int32_t cap) { line_cap_ = cap; }
  virtual void moveTo(float x, float y);
  virtual void lineTo(float x, float y);
  virtual void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  virtual void quadTo(float cx, float cy, float x, float y);
  // Direction vitrel::kPathClockwise or counter-clockwise; angles in
  // radians; at most five Bézier segments.
  virtual void arc(int32_t direction, float cx, float cy, float r, float a0, float a1);
  virtual void arcTo(float x1, float y1, float x2, float y2, float r);
  virtual void closePath();
  virtual void setDevicePixelRatio(float ratio);
  // Triangle lists, appended: the fill interior (indexes from the start of
  // `fill_vertices`, which must hold no vertex before), the fringe (bit 0)
  // and the stroke (bit 1) into the stroke vectors. With texture
  // coordinates, fill u, v span `box` or, without one, the fill's extent.
  virtual void buildTriangleMesh(std::vector<float>* stroke_vertices, std::vector<int32_t>* stroke_indexes,
                                 std::vector<float>* fill_vertices, std::vector<int32_t>* fill_indexes,
                                 const PathTextureBox& box, uint32_t flags, bool make_texture_coordinates);
  virtual void getBounds(float out[4]);
  virtual int32_t getPathCount() const { return static_cast<int32_t>(sub_paths_.size()); }
  // The points of sub-path `index` (from 1), the first again when closed.
  virtual bool getPathPoints(int32_t index, std::vector<float>* out);
  virtual void setEnforceWinding(bool on) { enforce_winding_ = on ? 1 : 0; }
  virtual bool getEnforceWinding() const { return enforce_winding_ != 0; }
  virtual bool isFirstPathCounterClockwise() const;
  virtual float getStrokeMultiplier(bool use_fringe_width) const;
  virtual void reset();
  virtual void appendPath(const VectorPathBuilder* other);
  // Strip lists with one range per sub-path; each part empties `ranges`
  // first; indexes relative to each range's first vertex.
  virtual void buildStripMesh(std::vector<PathDrawRange>* ranges, std::vector<float>* stroke_vertices,
                              std::vector<int32_t>* stroke_indexes, std::vector<float>* fill_vertices,
                              std::vector<int32_t>* fill_indexes, uint32_t flags);

  const std::vector<float>& commands() const { return recorder_->commands(); }
  const std::vector<SubPath>& subPaths() const { return sub_paths_; }

 private:
  void flatten();
  void addPoint(float x, float y, uint8_t flags);
  void computeJoins(float w, int32_t join, float miter_limit);
  void extrudeStroke(float w, float aa, int32_t cap, int32_t join, float miter_limit);
  void extrudeFillFringe(float w, int32_t join, float miter_limit);
  void extrudeFillStrips(float w, int32_t join, float miter_limit);
  void fringe(SubPath& path, float w, float aa, bool convex_single);
  void tessellateFill(std::vector<float>* fill_vertices, std::vector<int32_t>* fill_indexes, const PathTextureBox& box,
                      bool make_texture_coordinates);
  void put(float x, float y, float ex, float ey, float u, float v);
  bool rangeCounterClockwise(const SubPath& path) const;
  static void appendStripTriangles(const PathVertex* v, int32_t n, std::vector<float>* vertices,
                                   std::vector<int32_t>* indexes);

  int32_t line_join_ = vitrel::kLineJoinMiter;
  int32_t line_cap_ = vitrel::kLineCapButt;
  float stroke_width_ = 1.0f;
  // The command stream, recorded with the vector path's command code.
  std::unique_ptr<vitrel::VectorPath> recorder_;
  std::vector<SubPath> sub_paths_;
  float tess_tolerance_ = 0.25f;
  float dist_tolerance_ = 0.01f;
  float fringe_width_ = 1.0f;
  float device_pixel_ratio_ = 1.0f;
  float bounds_[4] = {0, 0, 0, 0};
  std::vector<vitrel::PathPoint> points_;
  std::vector<PathVertex> scratch_;
  uint8_t enforce_winding_ = 1;
  // Scratch of the fill tessellation.
  std::vector<float> contour_points_;
  std::vector<int32_t> contour_ends_;
  std::vector<float> tess_vertices_;
  std::vector<uint32_t> tess_indexes_;
};

}  // namespace canvas_2d
