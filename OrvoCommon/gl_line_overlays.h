// Lines and areas of the SDK overlay engine: the polyline options (type
// codes 2 and 16: polylines and arcs) with the start indexes of their colour
// or texture runs, the polygon options (type codes 10 and 3: polygons and
// circles) with their holes, and the overlays that draw them: the polyline overlay
// and the polygon overlay on the shape base (core/gl_shape_overlay.h).
//
// The setters store a value when it differs from the held one, mark it
// changed and request a redraw.
//
// Threads: written by the overlay layer's peer under its lock (the bridge's
// readers) and read by the thread that draws the layer under the same lock.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_shape_overlay.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"
#include "OrvoCommon/line/gl_line_renderer.h"
#include "OrvoCommon/shape/gl_polygon_geometry.h"

// The base of the line options kinds.
class GLLineOptions : public GLOverlayOptions {
 public:
  explicit GLLineOptions(int32_t typeCode) : GLOverlayOptions(typeCode) {}
  // True when the bounds reach past the world's east edge.
  virtual bool CrossesWorldEdge() const;
};

class GLPolylineOptions : public GLLineOptions, public GLSetterLog {
 public:
  // kTypePolyline or kTypeArc.
  explicit GLPolylineOptions(int32_t typeCode);

  void SetPoints(const double* xy, int32_t count, bool copy) override;

  // Replaces the start indexes of the line's colour or texture runs.
  void SetSegmentIndexes(std::vector<int32_t> indexes);
  const std::vector<int32_t>& SegmentIndexes() const { return segmentIndexes_; }
  bool SegmentIndexesChanged() const { return segmentIndexesChanged_; }
  void ClearSegmentIndexesChanged() { segmentIndexesChanged_ = false; }

 private:
  std::vector<int32_t> segmentIndexes_;
  bool segmentIndexesChanged_ = false;
};

class GLPolygonOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  // One hole: its outline in level-20 world units (x, y pairs) and whether
  // it came from a polygon (or a circle). A hole may have no points.
  struct Hole {
    std::vector<double> xy;
    bool polygonHole = false;
    int32_t PointCount() const { return static_cast<int32_t>(xy.size() / 2); }
  };

  // kTypePolygon or kTypeCircle.
  explicit GLPolygonOptions(int32_t typeCode);

  void SetPoints(const double* xy, int32_t count, bool copy) override;

  // Replaces the holes (the options own them) and marks them changed.
  void SetHoles(std::vector<Hole> holes);
  const std::vector<Hole>& Holes() const { return holes_; }
  bool HolesChanged() const { return holesChanged_; }
  void ClearHolesChanged() { holesChanged_ = false; }

 private:
  std::vector<Hole> holes_;
  bool holesChanged_ = false;
};

// The polyline and arc overlay (type codes 2 and 16): it keeps the line's
// style, owns one line renderer, and at each draw picks the renderer kind
// its properties need (single, colour list, texture list, engine), pushes
// the changed properties to it and lets it draw.
class GLPolylineOverlay : public GLShapeOverlay, public GLSetterLog {
 public:
  GLPolylineOverlay();
  ~GLPolylineOverlay() override;

  // Stored only; read by the renderer choice.
  void SetUseTexture(bool use);
  bool UseTexture() const { return useTexture_; }
  void SetGradient(bool gradient);
  bool Gradient() const { return gradient_; }
  // A flag handed to the overlay's line builder.
  void SetBuilderFlag(bool flag);
  bool BuilderFlag() const { return builderFlag_; }
  void SetUseEngine(bool use);
  bool UseEngine() const { return useEngine_; }
  // Joins the last point back to the first.
  void SetClosed(bool closed);
  bool Closed() const { return closed_; }
  // The colours of the runs (replaced whole).
  void SetColorList(std::vector<orvo_common::ColorF> colors);
  const std::vector<orvo_common::ColorF>& ColorList() const { return colorList_; }
  // The textures of the runs (replaced whole).
  void SetTextureList(std::vector<orvo_common::ImageRef> textures);
  const std::vector<orvo_common::ImageRef>& TextureList() const { return textureList_; }
  // The erase settings, stored when the triple differs.
  void SetErase(bool visible, const orvo_common::ColorF& color, orvo_common::ImageRef image);
  bool EraseVisible() const { return eraseVisible_; }
  const orvo_common::ColorF& EraseColor() const { return eraseColor_; }
  const orvo_common::ImageRef& EraseTexture() const { return eraseTexture_; }

  void SetMapContext(GLOverlayMapContext* context) override;
  void Draw() override;
  // Drops the renderer's GPU resources; the properties stay.
  void Release() override;
  // Whether the world point (x, y) lies on the drawn line; the third value
  // is a width tolerance in pixels.
  bool HitTest(double x, double y, double tolerance) const override;

  // The renderer kind in use (orvo_common::kLineRenderer*) and the renderer.
  int32_t RendererKind() const { return rendererKind_; }
  GLLineRenderer* Renderer() const { return renderer_.get(); }

 private:
  // Replaces the renderer when the properties need another kind.
  bool SelectRenderer();

  std::unique_ptr<GLLineRenderer> renderer_;
  int32_t rendererKind_ = orvo_common::kLineRendererSingle;
  bool useTexture_ = false;
  bool gradient_ = false;
  bool builderFlag_ = false;
  bool useEngine_ = false;
  bool closed_ = false;
  std::vector<orvo_common::ColorF> colorList_;
  std::vector<orvo_common::ImageRef> textureList_;
  bool eraseVisible_ = false;
  orvo_common::ColorF eraseColor_;
  orvo_common::ImageRef eraseTexture_;
};

// The polyline overlay with options of its own: the outline of polygons,
// circles and their holes.
class GLEmbeddedPolylineOverlay : public GLPolylineOverlay {
 public:
  GLEmbeddedPolylineOverlay();
  // Forwards to the owned options' SetPoints.
  void SetPoints(const double* xy, int32_t count, bool copy);
  GLPolylineOptions* OwnOptions() { return options_.get(); }

 private:
  std::unique_ptr<GLPolylineOptions> options_;
};

// The polygon and circle overlay (type codes 10 and 3): the fill is
// triangulated on the CPU, holes are cut out through the stencil buffer
// (each hole is a polygon overlay of its own that writes 2 there first),
// and the outline of the polygon and of each hole is a closed polyline.
// Rings of 100 points or more are clipped to the view first; the reduced
// ring and its outline are kept per integer zoom.
class GLPolygonOverlay : public GLShapeOverlay, public GLSetterLog {
 public:
  // What a polygon draws: everything, only its fill into the stencil (a
  // hole), or only its outline (a hole's outline).
  static constexpr int32_t kRoleNormal = 0;
  static constexpr int32_t kRoleHoleStencil = 1;
  static constexpr int32_t kRoleHoleOutline = 2;

  GLPolygonOverlay();
  ~GLPolygonOverlay() override;

  void SetFillColor(float r, float g, float b, float a);
  const orvo_common::ColorF& FillColor() const { return fillColor_; }
  void SetUsePolylineStroke(bool use);
  bool UsePolylineStroke() const { return usePolylineStroke_; }
  void SetStencilRole(int32_t role) { stencilRole_ = role; }

  void Draw() override;
  void Release() override;
  // Inside the fill: the level-20 point (x, y) lies inside the outline (by
  // the even-odd rule) and inside none of the holes; a hidden polygon, a
  // hole's own overlay and an outline of fewer than three points answer no
  // hit. `z` is not used.
  bool HitTest(double x, double y, double z) const override;

  // What the last Draw used: the reduction tolerance (world units), the
  // rings filled, fill draws submitted, and outlines drawn (holes' included).
  double ReductionTolerance() const { return reductionTolerance_; }
  size_t RingCount() const { return rings_.size(); }
  int32_t FillDraws() const { return fillDraws_; }
  int32_t OutlineDraws() const { return outlineDraws_; }
  size_t CurrentPointCount() const { return current_ ? current_->size() / 2 : 0; }

 private:
  int32_t CacheKey() const;
  void ChoosePoints(const GLOverlayOptions& options);
  void DrawFill(bool stencil);
  void DrawHoleStencil();
  void DrawOutline();
  void CopyStroke(GLShapeOverlay* to) const;

  orvo_common::ColorF fillColor_;
  bool usePolylineStroke_ = false;
  double reductionTolerance_ = 0.0;
  int32_t integerZoom_ = 0;
  int32_t stencilRole_ = kRoleNormal;
  std::map<int32_t, std::shared_ptr<std::vector<double>>> pointsCache_;
  std::shared_ptr<std::vector<double>> current_;
  std::vector<PolygonClipper::Ring> rings_;
  std::vector<std::vector<uint32_t>> triangles_;
  std::map<int32_t, std::unique_ptr<GLEmbeddedPolylineOverlay>> outlines_;
  std::vector<std::unique_ptr<GLPolygonOverlay>> holes_;
  std::vector<std::unique_ptr<GLPolygonOptions>> holeOptions_;
  std::unique_ptr<PolygonClipper> clipper_;
  std::unique_ptr<PolygonTriangulator> triangulator_;
  int32_t fillDraws_ = 0;
  int32_t outlineDraws_ = 0;
};
