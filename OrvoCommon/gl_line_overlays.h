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

#include <vector>

#include "OrvoCommon/core/gl_shape_overlay.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"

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

 private:
  std::vector<Hole> holes_;
  bool holesChanged_ = false;
};

// Placeholder: stores what its setters get and draws nothing.
class GLPolylineOverlay : public GLShapeOverlay, public GLSetterLog {
 public:
  void SetUseTexture(bool use);
  bool UseTexture() const { return useTexture_; }
  void SetGradient(bool gradient);
  bool Gradient() const { return gradient_; }
  // A flag handed to the overlay's line builder.
  void SetBuilderFlag(bool flag);
  bool BuilderFlag() const { return builderFlag_; }
  void SetUseEngine(bool use);
  bool UseEngine() const { return useEngine_; }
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

 private:
  bool useTexture_ = false;
  bool gradient_ = false;
  bool builderFlag_ = false;
  bool useEngine_ = false;
  std::vector<orvo_common::ColorF> colorList_;
  std::vector<orvo_common::ImageRef> textureList_;
  bool eraseVisible_ = false;
  orvo_common::ColorF eraseColor_;
  orvo_common::ImageRef eraseTexture_;
};

// Placeholder: stores what its setters get and draws nothing.
class GLPolygonOverlay : public GLShapeOverlay, public GLSetterLog {
 public:
  void SetFillColor(float r, float g, float b, float a);
  const orvo_common::ColorF& FillColor() const { return fillColor_; }
  void SetUsePolylineStroke(bool use);
  bool UsePolylineStroke() const { return usePolylineStroke_; }

 private:
  orvo_common::ColorF fillColor_;
  bool usePolylineStroke_ = false;
};
