// The flat polygons of one vector tile and one look. The options hold the
// rings to fill and the clip areas the fill is kept inside (the vector tile
// overlay passes the tile's square); the overlay fills every ring in one
// colour, strokes it when its stroke width is above 0, and keeps both its
// reduced rings and its outlines per whole zoom. Each clip area is a child
// overlay of the same class that writes the stencil value the parent's fill
// then tests. The tile's 3D shapes (GLPolyhedronOverlay, below) are its
// "_AS_CUBE" rings of one look.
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

// Change bits of the options' 64-bit update flags.
inline constexpr uint64_t kTilePolygonsChanged = uint64_t{1} << 0;
inline constexpr uint64_t kTileClipAreasChanged = uint64_t{1} << 41;

// Options (type code 10). A ring is a list of x, y pairs of level-20 world
// points and may repeat its first point last.
class GLTilePolygonOverlayOptions : public GLOverlayOptions {
 public:
  using Ring = std::shared_ptr<const std::vector<double>>;
  struct ClipArea {
    Ring ring;
    // Reduce the area's ring per zoom (as the polygons are), or keep it.
    bool simplify = true;
  };

  GLTilePolygonOverlayOptions();

  // Replace their list and set their change bit. Rings that are null or
  // have no whole point are left out; with `copy` each kept ring is copied,
  // else the options share the caller's rings.
  void SetPolygons(const std::vector<Ring>& polygons, bool copy);
  void SetClipAreas(const std::vector<ClipArea>& areas, bool copy);
  const std::vector<Ring>& GetPolygons() const { return polygons_; }
  const std::vector<ClipArea>& GetClipAreas() const { return clipAreas_; }

 private:
  std::vector<Ring> polygons_;
  std::vector<ClipArea> clipAreas_;
};

// From this many points over all parts on, each part is a draw of its own.
inline constexpr size_t kTilePolygonOneDrawPoints = 32767;
// The stencil value clip areas leave and the fill tests.
inline constexpr uint8_t kTilePolygonClipStencil = 2;

class GLTilePolygonOverlay : public GLShapeOverlay {
 public:
  // How a draw fills: the normal fill and outline, or (a clip area) only
  // the stencil value over the ring.
  static constexpr int32_t kDrawNormal = 0;
  static constexpr int32_t kDrawClipArea = 1;

  GLTilePolygonOverlay();
  ~GLTilePolygonOverlay() override;

  // Colour in 0..1; stored and a redraw asked for when it differs.
  void SetFillColor(float r, float g, float b, float a);
  const orvo_common::ColorF& FillColor() const { return fillColor_; }
  void SetDrawMode(int32_t mode) { drawMode_ = mode; }

  void Draw() override;
  // Releases the outlines and clip children and empties the ring caches.
  void Release() override;
  bool HitTest(double, double, double) const override { return false; }

  // What the last Draw did: its whole zoom, the fill draws it submitted
  // (clip children's not counted), the parts it filled, the tolerances
  // (world units, one a polygon), and per polygon the zooms whose reduced
  // ring and outline are cached.
  int32_t ZoomKey() const { return zoomKey_; }
  int32_t FillDraws() const { return fillDraws_; }
  size_t PartCount() const;
  const std::vector<double>& Tolerances() const { return tolerances_; }
  std::vector<int32_t> CachedRingZooms(size_t polygon) const;
  std::vector<int32_t> CachedOutlineZooms(size_t polygon) const;

 private:
  // What one polygon keeps between frames and builds each frame.
  struct PolygonRecord {
    std::map<int32_t, GLTilePolygonOverlayOptions::Ring> simplified;
    std::map<int32_t, std::unique_ptr<GLEmbeddedPolylineOverlay>> outlines;
    GLTilePolygonOverlayOptions::Ring ring;  // this frame's, or null
    std::unique_ptr<PolygonClipper> clipper;
    std::unique_ptr<PolygonTriangulator> triangulator;
    std::vector<PolygonClipper::Ring> parts;
    std::vector<std::vector<uint32_t>> triangles;  // one list per part
  };
  struct Batch {
    std::vector<float> vertices;  // x, y, z about the map centre
    std::vector<uint32_t> indexes;
  };

  int32_t CacheKey() const;
  void ApplyOptionChanges(GLTilePolygonOverlayOptions* options);
  void ComputeSimplifyTolerances(const GLTilePolygonOverlayOptions& options);
  void SimplifyPolygons(const GLTilePolygonOverlayOptions& options);
  void ClipPolygons();
  void TriangulatePolygons();
  void DrawClipAreas();
  void DrawFill(bool stencil);
  void DrawOutline();
  void ClearStencil();
  void ConfigureOutline(GLEmbeddedPolylineOverlay* outline) const;
  void ReleaseOutlines();

  orvo_common::ColorF fillColor_{1.0f, 1.0f, 0.0f, 1.0f};
  int32_t drawMode_ = kDrawNormal;
  int32_t zoomKey_ = 0;
  int32_t fillDraws_ = 0;
  std::vector<double> tolerances_;
  std::vector<PolygonRecord> records_;
  std::vector<Batch> batches_;
  GLDrawCommand command_;
  std::vector<std::unique_ptr<GLTilePolygonOverlayOptions>> clipOptions_;
  std::vector<std::unique_ptr<GLTilePolygonOverlay>> clipChildren_;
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
