// Triangulation of polygons (area fills of the base map and the overlays)
// with the odd winding rule: the contours of one polygon are triangulated
// together, so a region is filled when the contours enclose it an odd
// number of times. A ring inside another ring is a hole, a ring inside that
// hole an island, whatever the rings' directions; a self-intersecting
// outline fills the regions it encloses an odd number of times.
//
// Rings that neither cross nor touch (the common case, checked exactly) are
// cut by the shared ear clipper (map_base/core/util/earcut.h), each ring at
// an even depth with the rings directly inside it as holes; the others go
// to GLU's sweep tessellator, which adds points where edges cross.
#pragma once

#include <stdint.h>

#include <vector>

namespace maco {

// Contours and, once triangulated, their triangles: vertices of three floats
// (x, y, z) and 16-bit indexes, three per triangle.
class TriangulatedPolygon {
 public:
  // Floats per vertex and per contour point.
  static constexpr int32_t kFloatsPerVertex = 3;
  // Highest vertex count 16-bit indexes address.
  static constexpr int32_t kMaxVertices = 65536;

  TriangulatedPolygon() = default;
  virtual ~TriangulatedPolygon() = default;

  // Appends a point to the current contour; only x and y take part in the
  // triangulation (the contours are taken to lie in the plane z = 0).
  void AppendPoint(float x, float y, float z = 0.0f);
  // Ends the current contour: the next point starts another one of the same
  // polygon. Nothing when the current contour has no point yet.
  void EndContour();
  // Removes the contours and the triangles.
  void Clear();

  int32_t GetVertexCount() const { return vertexCount_; }
  int32_t GetIndexCount() const { return indexCount_; }
  // x, y, z per vertex.
  const std::vector<float>& GetVertices() const { return vertices_; }
  const std::vector<uint16_t>& GetIndices() const { return indices_; }
  // x, y, z per contour point, the contours one after another.
  const std::vector<float>& GetContour() const { return contour_; }
  // Points of all contours.
  int32_t GetContourCount() const { return contourCount_; }
  // Number of contours with at least one point.
  int32_t GetRingCount() const;

 private:
  friend bool TriangulatePolygon(TriangulatedPolygon* polygon);

  int32_t vertexCount_ = 0;
  int32_t indexCount_ = 0;
  std::vector<float> vertices_;
  std::vector<uint16_t> indices_;
  std::vector<float> contour_;
  int32_t contourCount_ = 0;
  // The point count at the end of each ended contour, ascending; points
  // after the last one form the current contour.
  std::vector<int32_t> contourEnds_;
};

// Triangulates the polygon's contours together with the odd winding rule and
// replaces its vertices and indexes with the result: the contour points (in
// their order, contour after contour, z 0) and, where the sweep tessellator
// triangulated rings that cross, the points it adds where edges cross
// (vertices no triangle uses included), and three indexes per triangle. The
// triangles turn the way the contours do on the whole (counter-clockwise
// when the contours' signed areas add up to a positive sum). False, with
// the polygon unchanged, when a coordinate is not finite, when the
// tessellator cannot be made or fails, or when the result needs more than
// kMaxVertices vertices. A contour of fewer than three points encloses
// nothing and is left out (its points stay unused vertices). Reentrant:
// each thread keeps one ear clipper and one tessellator of its own.
bool TriangulatePolygon(TriangulatedPolygon* polygon);

}  // namespace maco
