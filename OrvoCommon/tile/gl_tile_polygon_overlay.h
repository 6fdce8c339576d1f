// The polygons of one vector tile and one look: GLTilePolygonOptions holds
// the rings (outlines) and the tile square as a mask; GLTilePolygonOverlay
// fills the part of every ring inside the mask with its fill colour and
// strokes it with the shape stroke (colour and width). The tile's 3D shapes
// (GLPolyhedronOverlay, below) are its "_AS_CUBE" rings of one look.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_shape_overlay.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/shape/gl_polygon_geometry.h"

class GLTilePolygonOptions : public GLOverlayOptions {
 public:
  // One ring or mask: level-20 world points as x, y pairs; a mask with
  // `clip` set limits the fill to its inside.
  struct Outline {
    std::vector<double> xy;
    bool clip = false;
  };

  GLTilePolygonOptions();
  // Copies the lists; the overlay rebuilds its rings on its next draw.
  void SetOutlines(std::vector<Outline> outlines);
  void SetMasks(std::vector<Outline> masks);
  const std::vector<Outline>& Outlines() const { return outlines_; }
  const std::vector<Outline>& Masks() const { return masks_; }
  uint64_t Revision() const { return revision_; }

 private:
  std::vector<Outline> outlines_;
  std::vector<Outline> masks_;
  uint64_t revision_ = 0;
};

class GLTilePolygonOverlay : public GLShapeOverlay {
 public:
  GLTilePolygonOverlay();
  ~GLTilePolygonOverlay() override;

  void SetFillColor(float r, float g, float b, float a) { fillColor_ = orvo_common::ColorF{r, g, b, a}; }
  const orvo_common::ColorF& FillColor() const { return fillColor_; }

  void Draw() override;
  void Release() override;
  bool HitTest(double, double, double) const override { return false; }

  // The rings the last draw filled.
  size_t RingCount() const { return rings_.size(); }

 private:
  void Rebuild(const GLTilePolygonOptions& options);

  orvo_common::ColorF fillColor_;
  uint64_t builtRevision_ = 0;
  bool built_ = false;
  bool released_ = false;
  // Placeholder: one polygon overlay per ring part inside the mask (one
  // fill draw each, not one for the group); outlines are those of the
  // clipped parts, so a ring cut by the tile edge is stroked along it too.
  std::vector<std::unique_ptr<GLPolygonOptions>> ringOptions_;
  std::vector<std::unique_ptr<GLPolygonOverlay>> rings_;
};

// The 3D shapes of a vector tile: the rings of one style group lifted into
// prisms of one height, roofs in a top colour cut to the tile's square
// through the stencil buffer, walls in a side colour drawn whole. The
// vector tile overlay makes one per group of "_AS_CUBE" rings of a tile
// and draws it twice a frame: a depth pass among the tile's flat overlays
// and a colour pass after every tile, which blends in only the nearest
// faces (a see-through prism shows its front). Render thread only.

// Options (type code 23): the rings (x, y pairs of level-20 world points,
// copied; a ring may repeat its first point last) and the tile's rectangle
// (x, y, width, height in world units).
class GLPolyhedronOverlayOptions : public GLOverlayOptions {
 public:
  GLPolyhedronOverlayOptions();

  // Replaces the rings (empty ones left out) and marks them changed.
  void SetPolygons(std::vector<std::vector<double>> polygons);
  const std::vector<std::vector<double>>& Polygons() const { return polygons_; }
  bool PolygonsChanged() const { return polygonsChanged_; }
  void ClearPolygonsChanged() { polygonsChanged_ = false; }
  void SetTileRect(double x, double y, double width, double height);
  const double* TileRect() const { return tileRect_; }

 private:
  std::vector<std::vector<double>> polygons_;
  bool polygonsChanged_ = false;
  double tileRect_[4] = {0.0, 0.0, 0.0, 0.0};
};

// Floats of a roof or wall vertex: x, y, z relative to the map centre,
// then the premultiplied colour.
inline constexpr int32_t kPolyhedronVertexFloats = 7;
// The stencil value the tile square leaves.
inline constexpr uint8_t kPolyhedronTileStencil = 0x12;

class GLPolyhedronOverlay : public GLShapeOverlay {
 public:
  GLPolyhedronOverlay();
  ~GLPolyhedronOverlay() override;

  // Each stores the value and asks for a redraw when it changes.
  void SetTopColor(float r, float g, float b, float a);
  void SetSideColor(float r, float g, float b, float a);
  // Metres above the ground.
  void SetHeight(float metres);
  // Stored, not drawn.
  void SetAttachment(orvo_common::ImageRef image);
  // False: the depth pass (no colour written); true: the colour pass.
  void SetColorPass(bool colorPass) { colorPass_ = colorPass; }

  void Draw() override;
  // Empties the reduced rings.
  void Release() override;

  // What the last Draw built: the tolerance of each ring (world units) and
  // its roof and wall vertices.
  const std::vector<double>& Tolerances() const { return tolerances_; }
  const std::vector<std::vector<float>>& RoofMeshes() const { return roofMeshes_; }
  const std::vector<std::vector<float>>& WallMeshes() const { return wallMeshes_; }

 private:
  // What one ring keeps between frames and builds each frame.
  struct Ring {
    std::map<int32_t, std::shared_ptr<const std::vector<double>>> reduced;  // by integer zoom
    std::unique_ptr<PolygonClipper> clipper;
    std::unique_ptr<PolygonTriangulator> triangulator;
    std::vector<PolygonClipper::Ring> parts;
    std::vector<std::vector<uint32_t>> triangles;  // one list per part
  };

  void ComputeTolerances(const GLPolyhedronOverlayOptions& options);
  void BuildParts(const GLPolyhedronOverlayOptions& options, size_t index);
  void DrawTileSquare(const GLPolyhedronOverlayOptions& options, float z);
  void BuildMeshes(const Ring& ring, float z);
  void DrawMeshes();

  orvo_common::ColorF topColor_{0.0f, 0.0f, 0.0f, 0.0f};
  orvo_common::ColorF sideColor_{0.0f, 0.0f, 0.0f, 0.0f};
  float height_ = 0.0f;
  orvo_common::ImageRef attachment_;
  bool colorPass_ = false;
  int32_t integerZoom_ = 0;
  bool squareReady_ = false;
  std::vector<double> tolerances_;
  std::vector<Ring> rings_;
  std::vector<std::vector<float>> roofMeshes_;
  std::vector<std::vector<float>> wallMeshes_;
  std::vector<float> squareVertices_;
  std::shared_ptr<std::vector<uint16_t>> squareIndexes_;
  GLDrawCommand command_;
  GLDrawCommand squareCommand_;
};
