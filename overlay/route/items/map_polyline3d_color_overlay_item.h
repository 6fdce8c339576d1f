// The 3D coloured polyline item: a route-like coloured line given in two
// geometries at once, the 2D points of the polyline item and a list of 3D
// points with heights, each with its own colours. Points, flags and
// colours may be streamed in pieces into arrays allocated once at a
// declared total. Per frame the item is in one of four modes: plain 2D
// colours, status colours (the polyline item's switch), flow (a flow
// texture id of at least 1: a texture pattern moves along the line and a
// progress length grows over time) or 3D (3D points and the caller's
// permission). A change of mode rebuilds; the builder kind is fixed when the
// builder is created.
//
// Besides its own state the item keeps the host bridge's values
// (MapLineHostValues) and two colour flags the host sets.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "overlay/line/color_polyline_constants.h"
#include "overlay/line/line_host_values.h"
#include "overlay/line/map_polyline_color_overlay_item.h"
#include "overlay/route/items/map_polyline3d.h"

namespace veld {

class IMapPosture;
struct OverlayLinePass;

// The texture of the 3D line pass; the second id and name are only kept.
struct PolylineTexture3D {
  int32_t textureId = kPolylineNoTexture;
  int32_t secondTextureId = kPolylineNoTexture;
  std::string textureName;
  std::string secondTextureName;
};

// A segment pattern: a mode and the texture rectangle u0, v0, u1, v1 of
// the pattern.
struct PolylineLinePattern {
  int32_t mode = 0;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The flow settings, set whole.
struct PolylineFlowStyle {
  int32_t renderValues[2] = {kFlowNoRenderValue, kFlowNoRenderValue};
  // Time in which the pattern moves by the total length / divisor (> 0).
  float periodMs = kFlowDefaultPeriodMs;
  // At least 1.
  int32_t divisor = kFlowDefaultDivisor;
  // Periods the pattern moves; -1 endless.
  int32_t repeatCount = kFlowRepeatEndless;
  // Flow mode is on when it is at least 1.
  int32_t textureId = kFlowNoTexture;
  PolylineLinePattern pattern;
  // Pixels.
  float patternWidth = 0.0f;
  uint8_t spareFlag = 0;
  uint8_t renderFlag = 0;
  uint8_t secondRenderByte = 0;
  // Time in which the progress factor runs from 0 to 1; 0 or less: none.
  float progressDurationMs = 0.0f;
  // 1: the progress length grows; 0: it shrinks.
  uint8_t progressDirection = 1;
};

// What the flow mode computes per frame.
struct PolylineFlowState {
  double totalLength = 0.0;
  float flowOffset = 0.0f;
  int64_t flowStartMs = 0;
  int64_t progressStartMs = 0;
  float progressLength = 0.0f;
  bool animating = true;
};

// One frame of the flow: the offset runs modulo length / divisor while
// repeats remain (else it keeps its value), the progress length follows
// the unclamped progress factor. Returns whether the item was animating
// before this step (another frame is wanted).
bool StepPolylineFlow(const PolylineFlowStyle& style, PolylineFlowState& state, int64_t nowMs);

// The colour gradient over runs of equal colours: between the midpoints of
// consecutive runs every channel moves linearly. Returns false (input
// unchanged or partly interpolated, logged with `self`) for fewer than 2
// colours, fewer than 3 change points or midpoints out of order.
bool ApplyColorGradient(const void* self, std::vector<int32_t>& colors);

class MapPolyline3DColorOverlayItem : public MapPolylineColorOverlayItem, public MapLineHostValues {
 public:
  using Clock = int64_t (*)();

  MapPolyline3DColorOverlayItem(int32_t code, bool threadSafe);
  ~MapPolyline3DColorOverlayItem() override;

  using MapPolylineColorOverlayItem::getColors;
  using MapPolylineColorOverlayItem::setColors;

  // --- locked operations
  void setColors3D(const int32_t* colors, const int32_t* sideColors, int32_t count);
  void setAuxiliaryFlag(bool flag);
  bool getAuxiliaryFlag() const;
  // Nothing for null points or a count below 1. The item bound stays.
  void setPoints3D(const Coord3D<double>* points, int32_t count, OverlayCoordType type);
  void setTexture3D(const PolylineTexture3D& texture);
  void getTexture3D(PolylineTexture3D& texture) const;
  void setLinePattern3D(const PolylineLinePattern& pattern);
  void setSidePattern3D(const float side[4]);
  // Appends 2D points (and drop marks); the bound grows.
  void addPoints(const Coord3D<double>* points, int32_t count, OverlayCoordType type);
  // Colours of the last `count` 2D points; more colours than points are
  // refused.
  void addColors(const int32_t* colors, const int32_t* sideColors, int32_t count);
  void setColorList(const int32_t* colors, const int32_t* sideColors, int32_t count);
  void appendColorList(const int32_t* colors, const int32_t* sideColors, int32_t count);
  // Refuses a period of 0 or less (or not finite) and a divisor below 1.
  bool setFlowStyle(const PolylineFlowStyle& style);
  PolylineFlowStyle getFlowStyle() const;
  void addPointFlags(const uint8_t* flags, int32_t count);
  void addPoints3D(const Coord3D<double>* points, int32_t count, OverlayCoordType type);
  // Colours of the last `count` 3D points; more colours than points are
  // refused.
  void addColors3D(const int32_t* colors, const int32_t* sideColors, int32_t count);
  void setPointFlags(const uint8_t* flags, int32_t num) override;

  // --- passes and builds
  virtual void layoutLine3D(IMapView* view, vitrel::LayoutParameter* layout, bool side);
  virtual void layoutColorLine3D(IMapView* view, vitrel::LayoutParameter* layout, bool side);
  virtual void layoutFlowLine(IMapView* view, vitrel::LayoutParameter* layout, bool side);
  virtual void buildLine3D(IMapView* view);
  virtual void buildFlowLine(IMapView* view);
  // 3D mode = 3D points (at least 2) and allow3D; rebuild when the zoom
  // moved by more than 0.3, the mode changed or the visible rectangle left
  // the clip rectangle (then three view sizes in each direction).
  virtual void updateClipRect(IMapView* view, bool allow3D);

  // --- overrides
  bool recalculate(IMapView* view, bool allow3D) override;
  void LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) override;
  void updateRenderParams(IMapView* view) override;
  void moveTo(double x, double y, double z, bool isFirst, int32_t index) override;
  void lineTo(double x, double y, double z, int32_t index) override;
  void constructLineBuilder(IMapView* view) override;
  void destroyLineBuilder() override;
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool isIntersectRect(double left, double top, double right, double bottom) const override;

  // --- reads (locked copies) and the host bridge's values
  std::vector<Coord3D<double>> getPoints3D() const;
  int32_t getPoints3DCount() const;
  // Line (side) colours of the 2D or the 3D points.
  std::vector<int32_t> getColors(bool threeD) const;
  std::vector<int32_t> getSideColors(bool threeD) const;
  std::vector<int32_t> getColorList() const;
  PolylineFlowState getFlowState() const;
  bool isMode3D() const { return m_mode3D; }
  bool isFlowMode() const;
  int32_t getBuilderKind() const { return m_builderKind; }
  void setColorFlag2D(uint8_t flag) { m_colorFlag2D.store(flag); }
  void setColorFlag3D(uint8_t flag) { m_colorFlag3D.store(flag); }
  uint8_t getColorFlag2D() const { return m_colorFlag2D.load(); }
  uint8_t getColorFlag3D() const { return m_colorFlag3D.load(); }
  // The wall clock in milliseconds unless a test installs its own (null
  // restores it).
  void setClock(Clock clock) { m_clock.store(clock); }

 protected:
  int64_t nowMs() const;
  // Marks the mesh for a rebuild when the zoom moved past the rebuild step,
  // the 2D/3D choice `mode3D` changed (dropping the cached line texture)
  // or the visible map left the build region (which then grows to it).
  void updateBuildMode(IMapPosture* posture, bool mode3D);
  // Builder settings of the 3D build.
  void configure3DBuilder(OverlayLineBuilder* builder);
  // Walks `points` by the clip rule with strips of at most 2000 segments;
  // x relative to (rx, ry). `skip` (may be null) marks dropped points;
  // `wrap` brings x to the world copy nearest rx.
  void emitClipped(const vitrel::Vector3d* points, int32_t count, const uint8_t* skip, double rx, double ry, bool useZ,
                   bool wrap);
  void fillFlowPass(OverlayLinePass& pass) const;
  // The builder as a colour builder when its kind is the colour kind.
  ColorLineBuilder* colorBuilderOf() const;
  // With the colour gradient on: hands the whole stored colour lists,
  // graded, to the line and answers true; false when the gradient is off.
  bool setGradedColorLists();

  MapPolyline3D m_store;
  LineColorArray _colors3D;
  LineColorArray _sideColors3D;
  PolylineTexture3D m_texture3D;
  PolylineLinePattern m_linePattern3D;
  float m_sidePattern3D[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  PolylineFlowStyle m_flowStyle;
  PolylineFlowState m_flowState;
  std::vector<int32_t> m_colorList;
  std::vector<int32_t> m_sideColorList;
  // Distance along the walked points at every 2D point (flow builds).
  std::vector<float> m_walkDistances;
  int32_t m_flagCapacity = 0;
  int32_t m_builderKind = kLineBuilderKindNone;
  bool m_auxiliaryFlag = false;
  bool m_mode3D = false;
  std::atomic<Clock> m_clock{nullptr};
  std::atomic<uint8_t> m_colorFlag2D{0};
  std::atomic<uint8_t> m_colorFlag3D{0};
};

}  // namespace veld
