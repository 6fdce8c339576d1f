// The mesh pieces of the line component whose ribbons carry the distance
// along the line: 36-byte vertices (position, extrusion, texture
// coordinate, then the distance of the vertex's input point) built by the
// map core's distance builder. The distance piece draws the body and
// border of a plain two-pass line in distance mode with the two-pass
// renderers' fixed texture window; the textured piece draws road-like
// lines with the texture window of their class (the border with the second
// pass's window); the class-5 piece smooths its points first. Logic thread
// only.
#pragma once

#include <stdint.h>

#include "map_base/geometry/line/distance_line_mesh_builder.h"
#include "scene/line_component/line_mesh_pieces.h"

namespace veld {

inline constexpr int32_t kLineVertexCodeDistance = 5;
inline constexpr uint32_t kLineDistanceVertexBytes = 36;

class DistanceLinePiece : public LineMeshPiece {
 public:
  bool setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) override;
  bool setupBorder(const LineDescription& line, const LineSecondPass* second, const LineRenderParams& params,
                   const float* width) override;
  void build(const LinePointVector& polyline, const LineDescription& line, const LineRenderParams& params,
             OverlayMeshData* mesh, const LineAttributeArray* attributes) override;
  bool upload(OverlayMeshData* mesh) override;

  const maco::DistanceLineMeshBuilder& builder() const { return builder_; }

 protected:
  // Widths, bytes and caps of the ribbon; false for a zero width.
  bool SetupStroke(const LineDescription& line, const LineRenderParams& params, float width, float edge);
  // Feeds points already in mesh coordinates and grows the mesh's box.
  void Feed(const vitrel::Vector3d* points, size_t count, OverlayMeshData* mesh);
  // Distances over all sub-lines (true) or per sub-line.
  virtual bool continuousDistances() const { return true; }

  maco::DistanceLineMeshBuilder builder_;
};

// Road-like lines: the body with the main line's texture window, the
// border with the second pass's; widths from their width blocks or the
// geometry set's override. Distances run over the whole line in distance
// mode, per sub-line otherwise.
class TexturedLinePiece : public DistanceLinePiece {
 public:
  explicit TexturedLinePiece(bool distance_mode) : distance_mode_(distance_mode) {}
  bool setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) override;
  bool setupBorder(const LineDescription& line, const LineSecondPass* second, const LineRenderParams& params,
                   const float* width) override;

 protected:
  bool continuousDistances() const override { return distance_mode_; }
  // The width the last setup used (the class-5 piece smooths with it).
  float kept_width_ = 0;

 private:
  bool distance_mode_;
};

// The side whose corners the class-5 smoothing cleans for the line's width
// (maco::FitPolyline's side): 2 (both) for render class 19, 1 for 20, 0
// for the others.
int32_t Class5CornerSide(int32_t render_class);

// Class-5 textured lines: the points in world units are simplified,
// smoothed into cubic curves (10 samples a segment) and cleaned of corners
// too tight for the line's width on the class's side before they are fed,
// so that the textured edges of these lines follow curves instead of
// corners. Rings (last point on the first) are smoothed closed.
class Class5LinePiece : public TexturedLinePiece {
 public:
  explicit Class5LinePiece(bool distance_mode) : TexturedLinePiece(distance_mode) {}
  void build(const LinePointVector& polyline, const LineDescription& line, const LineRenderParams& params,
             OverlayMeshData* mesh, const LineAttributeArray* attributes) override;
};

}  // namespace veld
