// The triangles of one line at one zoom level. GLLineMesh turns the line's
// points into a triangle list of LineVertex records whose width is left
// open: each vertex carries its centre-line point and an extrusion in half
// widths, so one mesh serves every width and the line programs scale it in
// the vertex stage. It also keeps the distance along the line per point (the
// texture coordinate), the first vertex of each point's outgoing segment
// (the vertex ranges of runs of segments), and the footprint stamps placed
// along the line.
//
// Triangle layout: a segment's quad is six vertices, start-left,
// start-right, end-left, end-left, start-right, end-right; the joint's
// extra triangles (wedges, fans, the overlap triangle) and the caps follow
// the quad of the segment they end.
//
// Threads: the thread that draws the overlay layer.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "OrvoCommon/line/gl_line_constants.h"

// The GPU vertex of every line program (56 bytes).
struct LineVertex {
  float position[2];      // centre-line point relative to the frame origin
  float extrusion[2];     // in half widths
  float u;                // 0 left side, 0.5 centre, 1 right side
  float distance;         // along the line, world units
  float lengthFactor;     // along-line displacement in half widths
  float rebasedDistance;  // distance rebased on the texture period
  float color[4];
  int32_t pointIndex;    // the point the vertex sits on
  int32_t segmentStart;  // the first point of the vertex's segment
};
static_assert(sizeof(LineVertex) == 56, "the line programs read 56-byte vertices");

// The vertex of a footprint stamp (56 bytes).
struct LineStampVertex {
  float position[2];
  float extrudeX[2];
  float extrudeY[2];
  float texCoord[2];
  double center[2];
  int32_t segmentStart;
  int32_t unused;
};
static_assert(sizeof(LineStampVertex) == 56, "the footprint program reads 56-byte vertices");

// Byte offsets of the attributes the programs read.
inline constexpr int32_t kLineVertexPositionOffset = 0;
inline constexpr int32_t kLineVertexTextureOffset = 16;
inline constexpr int32_t kLineVertexColorOffset = 32;
inline constexpr int32_t kLineVertexStride = static_cast<int32_t>(sizeof(LineVertex));

// A contiguous range of vertices: borrowed from the mesh, or an owned copy
// when a partial segment end had to be rebuilt.
struct LineVertexRange {
  LineVertex* data = nullptr;
  int32_t count = 0;
  std::unique_ptr<LineVertex[]> owned;
  bool empty() const { return count <= 0 || data == nullptr; }
};

class GLLineMesh {
 public:
  GLLineMesh() = default;
  GLLineMesh(const GLLineMesh&) = delete;
  GLLineMesh& operator=(const GLLineMesh&) = delete;

  // With `copy` the points are copied (false when that allocation fails),
  // else only referenced. Drops the previous tessellation; its vertex
  // buffer is kept for the next one.
  bool SetPoints(const double* xy, int32_t count, bool copy);
  void SetJoinType(int32_t join) { join_ = join; }
  void SetCapType(int32_t cap) { cap_ = cap; }
  void SetMiterLimit(float limit) { miterLimit_ = limit; }
  void SetClosed(bool closed) { closed_ = closed; }
  // World units; the half width decides the overlap case of joints.
  void SetWidth(float width) {
    width_ = width;
    halfWidth_ = width / 2.0f;
  }
  float Width() const { return width_; }
  void SetFootprintGap(float gap) { footprintGap_ = gap; }
  void SetStampSize(float size) { stampSize_ = size; }

  // Upper bound of the vertices Tessellate writes for `count` points.
  static int64_t EstimateVertexCount(int32_t count, int32_t join, int32_t cap, bool closed);
  // Builds the vertex buffer; an empty mesh for fewer than two distinct
  // points or when an allocation fails.
  void Tessellate();
  // Gives back the room past the vertices written (for meshes kept long and
  // built once); the next larger tessellation allocates again.
  void ShrinkToFit();
  // Frees the vertices, for an owner that keeps what it needs of them:
  // VertexCount() stays the count written and Vertices() is null until the
  // next tessellation (which allocates again).
  void ReleaseVertices();

  const double* Points() const { return points_; }
  int32_t PointCount() const { return count_; }
  bool Closed() const { return closed_; }
  LineVertex* Vertices() { return vertices_.get(); }
  const LineVertex* Vertices() const { return vertices_.get(); }
  int32_t VertexCount() const { return used_; }
  // Cumulative distance per point (plus the closing segment when closed).
  const std::vector<float>& Distances() const { return distances_; }
  // Segments: count - 1, or count when closed.
  int32_t SegmentCount() const;

  // The vertices of segments [firstSegment, firstSegment + count).
  void RunVertexRange(int32_t firstSegment, int32_t segmentCount, int32_t* firstVertex, int32_t* vertexCount) const;
  // The part of a run between fractional point indexes `begin` and `end`;
  // partial end segments are rebuilt straight in an owned copy. Segment
  // ends shorter than `minimumPiece` (world units) are left out.
  LineVertexRange SplitRunForRange(int32_t firstSegment, int32_t segmentCount, double begin, double end,
                                   float minimumPiece) const;

  // Stamps every gap along the line; `offJoints` keeps them half a stamp
  // away from segment starts.
  void BuildFootprints(bool offJoints);
  LineStampVertex* Stamps() { return stamps_.data(); }
  int32_t StampVertexCount() const { return static_cast<int32_t>(stamps_.size()); }
  // The first stamp vertex of each point's segment (stamp count at the end).
  const std::vector<int32_t>& StampStarts() const { return stampStarts_; }

 private:
  struct Extrusion {
    float x = 0.0f;
    float y = 0.0f;
    float factor = 0.0f;
  };
  bool Push(float ex, float ey, float u, float distance, float factor, int32_t point, int32_t segment);
  void PushQuad(const Extrusion& startLeft, const Extrusion& startRight, float startDistance, int32_t startPoint,
                const Extrusion& endLeft, const Extrusion& endRight, float endDistance, int32_t endPoint,
                int32_t segment);
  void PushFan(float fromX, float fromY, float toX, float toY, int32_t steps, float rimU, int32_t point,
               int32_t segment, float distance);
  void PushCap(bool atEnd, float dx, float dy, float distance, int32_t point, int32_t segment);
  bool SegmentDirection(int32_t segment, float* dx, float* dy, double* length) const;

  int32_t join_ = orvo_common::kLineJoinBevel;
  int32_t cap_ = orvo_common::kLineCapButt;
  float miterLimit_ = orvo_common::kDefaultMiterLimit;
  bool closed_ = false;
  const double* points_ = nullptr;
  int32_t count_ = 0;
  std::unique_ptr<double[]> ownedPoints_;
  std::vector<float> distances_;
  std::vector<int32_t> firstVertex_;
  // Where each segment's quad starts (-1 for zero-length segments).
  std::vector<int32_t> quadStart_;
  struct FreeVertices {
    void operator()(LineVertex* vertices) const { free(vertices); }
  };
  // Room for `capacity_` vertices, `used_` of them written.
  std::unique_ptr<LineVertex, FreeVertices> vertices_;
  int64_t capacity_ = 0;
  int32_t used_ = 0;
  float width_ = orvo_common::kDefaultMeshWidth;
  float halfWidth_ = orvo_common::kDefaultMeshWidth / 2.0f;
  float footprintGap_ = 0.0f;
  float stampSize_ = 0.0f;
  std::vector<LineStampVertex> stamps_;
  std::vector<int32_t> stampStarts_;
};
