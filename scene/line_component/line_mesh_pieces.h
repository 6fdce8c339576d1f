// Mesh pieces of the line component: a piece configures one mesh builder
// from the line description, feeds it each polyline and uploads the result
// into an overlay mesh of the component's mesh cache. This holds the piece
// interface, the point conversion, the upload rule they share, and the
// thin-line and coloured-route pieces. Logic thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "render/math/math.h"
#include "scene/line/colored_line_stroke_builder.h"
#include "scene/line_component/line_geometry.h"
#include "scene/line_component/line_mesh_data_cache.h"
#include "scene/line_component/line_render_description.h"
#include "scene/mesh/overlay_mesh_data.h"

namespace veld {

// Vertex codes (the overlay mesh's vertex type) and sizes of the pieces.
inline constexpr int32_t kLineVertexCodeThin = 1;
inline constexpr int32_t kLineVertexCodeRibbon = 4;
inline constexpr int32_t kLineVertexCodeColoredDistance = 6;
inline constexpr uint32_t kLineThinVertexBytes = 8;
// Ribbon vertices: position, extrusion (three floats each), (u, v).
inline constexpr uint32_t kLineRibbonVertexBytes = 32;
inline constexpr uint32_t kLineColoredDistanceVertexBytes = 40;
// Where a coloured vertex keeps its point's value (a float).
inline constexpr size_t kLineColourSlotOffset = 32;
// Vertices per point the mesh cache reserves for a piece.
inline constexpr int32_t kLineThinVerticesPerPoint = 2;
inline constexpr int32_t kLineBuilderVerticesPerPoint = 6;
// World units per metre of height.
inline constexpr double kLineHeightToWorldScale = 6.698324;
// Coloured routes: the distance scale, the world's width in x, the points
// of one sub-line at most, the texture period per camera scale, the jump
// beyond which a wrapped point starts a new sub-line.
inline constexpr double kLineRouteDistanceScale = 0.001;
inline constexpr double kLineRouteWorldWidth = 268435456.0;
inline constexpr int32_t kLineRouteSubLinePoints = 2000;
inline constexpr float kLineRoutePeriodPerCameraScale = 150.0f;
inline constexpr double kLineRouteWrapJump = 1.0;
// An empty bounding box of the coloured route piece.
inline constexpr double kLineEmptyBoundMin = 2147483647.0;
inline constexpr double kLineEmptyBoundMax = -2147483647.0;
// Segments are tested against the rebuild area widened by this.
inline constexpr double kLineAreaTolerance = 1e-7;

// A point of the description's mode relative to `origin`, with the height
// offset: mode 3 subtracts the origin, mode 1 keeps x and y, other modes
// convert longitude and latitude to world units at zoom 20 (heights in
// metres become world units).
vitrel::Vector3d ConvertLinePoint(int32_t mode, const vitrel::Vector3d& origin, double height_offset,
                                  const LinePoint& point);
// Whether the segment a-b meets the rectangle (min x, min y, max x, max y).
bool SegmentIntersectsRect(const double rect[4], const vitrel::Vector3d& a, const vitrel::Vector3d& b);
// Appends vertices, then (only when they were accepted) the vertex code and
// the indexes, unchanged. False when the mesh refused either.
bool uploadPieceMesh(OverlayMeshData* mesh, int32_t vertex_code, const void* vertices, uint32_t vertex_count,
                     uint32_t vertex_size, const uint16_t* indexes, uint32_t index_count);

class LineMeshPiece {
 public:
  virtual ~LineMeshPiece() = default;
  virtual void prepare() {}
  // Configures the piece for the line body or the border; false when that
  // pass is not drawn (its width is 0). `width` overrides the description's.
  virtual bool setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) = 0;
  virtual bool setupBorder(const LineDescription& line, const LineSecondPass* second, const LineRenderParams& params,
                           const float* width) = 0;
  // Feeds one polyline and grows the mesh's bounding box.
  virtual void build(const LinePointVector& polyline, const LineDescription& line, const LineRenderParams& params,
                     OverlayMeshData* mesh, const LineAttributeArray* attributes) = 0;
  // Appends what was built to the mesh; false when nothing was or the mesh
  // refused it.
  virtual bool upload(OverlayMeshData* mesh) = 0;
  virtual int32_t verticesPerPoint() const { return kLineBuilderVerticesPerPoint; }
};

// A line list of 8-byte (x, y) vertices.
class ThinLinePiece : public LineMeshPiece {
 public:
  bool setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) override;
  bool setupBorder(const LineDescription& line, const LineSecondPass* second, const LineRenderParams& params,
                   const float* width) override;
  void build(const LinePointVector& polyline, const LineDescription& line, const LineRenderParams& params,
             OverlayMeshData* mesh, const LineAttributeArray* attributes) override;
  bool upload(OverlayMeshData* mesh) override;
  int32_t verticesPerPoint() const override { return kLineThinVerticesPerPoint; }

 private:
  std::vector<float> vertices_;
  std::vector<uint16_t> indexes_;
};

// A route coloured per point: a smooth ribbon of 40-byte vertices carrying
// each point's value and its distance along the route (in thousandths of
// world units), wrapped across the antimeridian, only where it meets the
// rebuild area, in sub-lines of at most 2,000 points.
class ColoredDistanceLinePiece : public LineMeshPiece {
 public:
  bool setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) override;
  bool setupBorder(const LineDescription& line, const LineSecondPass* second, const LineRenderParams& params,
                   const float* width) override;
  void build(const LinePointVector& polyline, const LineDescription& line, const LineRenderParams& params,
             OverlayMeshData* mesh, const LineAttributeArray* attributes) override;
  bool upload(OverlayMeshData* mesh) override;

  const ColoredDistanceLineStrokeBuilder& builder() const { return builder_; }

 private:
  bool Setup(float width, const LineRenderParams& params);

  ColoredDistanceLineStrokeBuilder builder_;
  uint32_t last_distance_ = 0;
  // The colours of the polyline being built, by point.
  std::vector<uint32_t> colours_;
};

// A plain wide line: a ribbon of 32-byte vertices (position, extrusion,
// texture coordinate) whose texture comes from the main line's window and
// repeats along the line, with the description's caps. It builds with the
// scene's stroke builder, whose ribbons are the root's 3D build.
class PlainLinePiece : public LineMeshPiece {
 public:
  bool setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) override;
  bool setupBorder(const LineDescription& line, const LineSecondPass* second, const LineRenderParams& params,
                   const float* width) override;
  void build(const LinePointVector& polyline, const LineDescription& line, const LineRenderParams& params,
             OverlayMeshData* mesh, const LineAttributeArray* attributes) override;
  bool upload(OverlayMeshData* mesh) override;

  const LineStrokeBuilder& builder() const { return builder_; }

 protected:
  // The widths and bytes every ribbon piece sets; false for a zero width.
  bool SetupStroke(const LineDescription& line, float width, float left, float right);

  LineStrokeBuilder builder_;
};

// The line body and border of a two-pass line: ribbons as the plain piece
// builds them, with the fixed texture window of the two-pass renderers (u
// across from -0.25 to 0.75 with the window enabled, else 0 to 1; v 0.5)
// instead of a repeating one.
class SecondPassLinePiece : public PlainLinePiece {
 public:
  bool setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) override;
  bool setupBorder(const LineDescription& line, const LineSecondPass* second, const LineRenderParams& params,
                   const float* width) override;

 private:
  bool Setup(const LineDescription& line, const LineRenderParams& params, float width, float edge);
};

// The build pass: every polyline of every geometry set through the piece
// into meshes of the cache's first list, then, when the second pass is
// given, visible and set up, into the second list. A polyline too long for
// one mesh is cut into runs that fit (each run starting at the previous
// run's last point, with its slice of the attributes), so that no part of
// it is refused. The geometry is released afterwards unless it is kept.
// False when a mesh refused a polyline.
bool buildLineMeshes(LineGeometryList* geometry, LineMeshPiece* piece, const LineDescription& line,
                     const LineSecondPass* second, const LineRenderParams& params, LineMeshDataCache* cache);

}  // namespace veld
