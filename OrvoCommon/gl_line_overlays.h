// Lines and areas of the SDK overlay engine: the polyline options (type
// codes 2 and 16: polylines and arcs) with the start indexes of their colour
// or texture runs, the polygon options (type codes 10 and 3: polygons and
// circles) with their holes, and the overlays that draw them: the line base
// shared by both kinds, the polyline overlay and the polygon overlay.
//
// The setters store a value when it differs from the held one, mark it
// changed and request a redraw.
//
// Threads: written by the overlay layer's peer under its lock (the bridge's
// readers) and read by the thread that draws the layer under the same lock.
#pragma once

#include <stdint.h>

#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"

namespace orvo_common {

// Red, green, blue, alpha, each 0..1.
struct ColorF {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  bool operator==(const ColorF& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const ColorF& o) const { return !(*this == o); }
};

}  // namespace orvo_common

class GLPolylineOptions : public GLOverlayOptions, public GLSetterLog {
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

// Placeholder: the line base stores what its setters get; Draw draws
// nothing and HitTest answers no hit (the line and area renderers are not in
// this build).
class GLLineOverlay : public GLOverlay, public GLSetterLog {
 public:
  void SetColor(float r, float g, float b, float a);
  const orvo_common::ColorF& Color() const { return color_; }
  void SetTexture(orvo_common::ImageRef image);
  const orvo_common::ImageRef& Texture() const { return texture_; }
  void SetFootprintTexture(orvo_common::ImageRef image);
  const orvo_common::ImageRef& FootprintTexture() const { return footprintTexture_; }
  void SetFootprintGap(double gap);
  double FootprintGap() const { return footprintGap_; }
  void SetWidth(double width);
  double Width() const { return width_; }
  void SetJoinType(int32_t type);
  int32_t JoinType() const { return joinType_; }
  void SetCapType(int32_t type);
  int32_t CapType() const { return capType_; }
  void SetDashType(int32_t type);
  int32_t DashType() const { return dashType_; }
  void SetShownRange(double begin, double end);
  double ShownRangeBegin() const { return shownBegin_; }
  double ShownRangeEnd() const { return shownEnd_; }
  void SetShownRangeEnabled(bool enabled);
  bool ShownRangeEnabled() const { return shownRangeEnabled_; }
  void SetReducePoint(bool reduce);
  bool ReducePoint() const { return reducePoint_; }

  void SetHidden(bool hidden) override;
  void SetAlpha(float alpha) override;

 private:
  orvo_common::ColorF color_;
  orvo_common::ImageRef texture_;
  orvo_common::ImageRef footprintTexture_;
  double footprintGap_ = 0.0;
  double width_ = 0.0;
  int32_t joinType_ = 0;
  int32_t capType_ = 0;
  int32_t dashType_ = 0;
  double shownBegin_ = 0.0;
  double shownEnd_ = 0.0;
  bool shownRangeEnabled_ = false;
  bool reducePoint_ = false;
};

// Placeholder: stores what its setters get and draws nothing.
class GLPolylineOverlay : public GLLineOverlay {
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
class GLPolygonOverlay : public GLLineOverlay {
 public:
  void SetFillColor(float r, float g, float b, float a);
  const orvo_common::ColorF& FillColor() const { return fillColor_; }
  void SetUsePolylineStroke(bool use);
  bool UsePolylineStroke() const { return usePolylineStroke_; }

 private:
  orvo_common::ColorF fillColor_;
  bool usePolylineStroke_ = false;
};
