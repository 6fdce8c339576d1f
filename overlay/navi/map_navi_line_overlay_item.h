// The 3D polyline item and the navigation line built on it: a polyline
// drawn from a second, three-dimensional point list while the view is in
// 3D, and from the polyline item's own 2D points otherwise. The line is
// built over three view sizes in each direction and rebuilt when the zoom
// moves by more than 0.3, the view leaves that region or the 3D mode
// changes.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "overlay/line/map_polyline_overlay_item.h"

namespace veld {

// Kind bits of the two items' type words.
inline constexpr uint64_t kMapPolyline3DItemBit = 0x800ull;
inline constexpr uint64_t kMapNaviLineItemBit = 0x1000ull;
// Fewest 3D points that make a 3D line.
inline constexpr int32_t kPolyline3DMinPoints = 2;
// From this zoom level on, every built segment is a line area that labels
// avoid.
inline constexpr float kPolyline3DAreaMinZoom = 17.0f;
// A point flag of this value drops the point from the line.
inline constexpr uint8_t kPolyline3DFlagSkipped = 1;
// Heights: world units per metre, and the share of a type-0 height that
// counts (type 0 heights are in centimetres of that scale).
inline constexpr double kPolyline3DWorldUnitsPerMetre = 4.219;
inline constexpr double kPolyline3DLonLatHeightScale = 0.01;
// The view state that forces the navigation line into 3D.
inline constexpr int32_t kNaviLineForce3DState = 109;
// Draw order (group, flag, order) of the line and side passes: the 3D
// polyline and, above it, the navigation line; each side pass one below its
// line pass.
inline constexpr uint32_t kPolyline3DOrderGroup = 2000001;
inline constexpr uint32_t kPolyline3DLineOrder = 243041;
inline constexpr uint32_t kPolyline3DSideOrder = 243040;
inline constexpr uint32_t kNaviLineOrderGroup = 2000014;
inline constexpr uint32_t kNaviLineLineOrder = 243056;
inline constexpr uint32_t kNaviLineSideOrder = 243055;

// The line texture of the 3D line and of its side.
struct Polyline3DTexture {
  int32_t textureId = kPolylineNoTexture;
  int32_t sideTextureId = kPolylineNoTexture;
  std::string textureName;
  std::string sideTextureName;
};

// The segment pattern of the 3D line.
struct Polyline3DLinePattern {
  int32_t kind = 0;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t flag = 0;
};

// The side parameter record of the 3D line: the side texture rectangle
// (u0, v0, u1, v1), as the polyline's own side record.
struct Polyline3DSidePattern {
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class MapPolyline3DOverlayItem : public MapPolylineOverlayItem {
 public:
  MapPolyline3DOverlayItem(int32_t priority, bool threadSafe);
  ~MapPolyline3DOverlayItem() override;

  // Hit tests over the list in use.
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool isIntersectRect(double left, double top, double right, double bottom) const override;
  // Builds the line from the 3D points when `allow3D` and there are at
  // least two of them, else from the 2D points; true when it was rebuilt.
  bool recalculate(IMapView* view, bool allow3D) override;
  // The line pass takes the 3D texture while the view draws overlay items
  // in 3D and the 3D texture id is above 0.
  void LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) override;
  vitrel::CommandToken linePassToken(bool second) const override;

  // Replaces the 3D points (locked): types 0 and 4 are longitude and
  // latitude in degrees, the others world units. Null points or a count of
  // 0 keep the points; a negative count is refused.
  virtual void setPoints3D(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType type);
  void setTexture3D(const Polyline3DTexture& texture);
  void getTexture3D(Polyline3DTexture& texture) const;
  void setLinePattern3D(const Polyline3DLinePattern& pattern);
  void setSidePattern3D(const Polyline3DSidePattern& pattern);
  // Builds the 3D line over the clip region, relative to the visible
  // region's corner at the height of the view's centre. With a 3D texture
  // id of 0 or more the 3D line and side patterns shape it, else the
  // polyline's own.
  void buildLine3D(IMapView* view);
  // Sets the 3D mode and clears the built state when the zoom, the visible
  // region or the mode changed.
  void updateClipRect(IMapView* view, bool allow3D);

  bool is3DMode() const { return m_mode3D; }
  // Whether the view draws overlay items in 3D (tests inject it).
  virtual bool viewDrawsIn3D(IMapView* view) const;
  int32_t getPoints3DCount() const { return _points3DCount; }
  // Segments registered as line areas by the last 3D build.
  int32_t getAreaCount3D() const { return m_areaCount3D; }

 private:
  std::unique_ptr<vitrel::Vector3d[]> _points3D;
  int32_t _points3DCount = 0;
  Polyline3DTexture m_texture3D;
  Polyline3DLinePattern m_linePattern3D;
  Polyline3DSidePattern m_sidePattern3D;
  vitrel::SmartPtr<IOverlayTexture> m_cachedTexture3D;
  bool m_mode3D = false;
  int32_t m_areaCount3D = 0;
};

class MapNaviLineOverlayItem : public MapPolyline3DOverlayItem {
 public:
  // The end line's values as the navigation controller last handed them over.
  struct Record {
    float startWidth = 0.0f;
    float endWidth = 0.0f;
    bool switches[3] = {false, false, false};
    int32_t colors[2] = {0, 0};
    float style[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t textureRes = -1;
    int32_t textureColor = -1;
    Coord3D<double> points[2];
    OverlayCoordType pointsType = kOverlayCoordLonLat;
    int32_t pointsSetCount = 0;
    Coord3D<double> points3D[2];
    OverlayCoordType points3DType = kOverlayCoordLonLat;
    int32_t points3DSetCount = 0;
    float carWidth = 0.0f;
    float pitch = 0.0f;
  };

  MapNaviLineOverlayItem(int32_t priority, bool threadSafe);
  ~MapNaviLineOverlayItem() override;

  // The end line (from the end point to the car) of the navigation set. The
  // two points go to the line's 2D and 3D point setters.
  // The start width, the end width and the texture draw the line: it is
  // start width wide (without a border) at its first point and narrows or
  // widens evenly to the end width at its last; a texture id below 1
  // leaves it without a texture.
  // The switches, colours, style record, car width and pitch are kept in
  // the record and read back: the end line's drawing takes its widths and
  // its texture only (its look is the texture's; the controller gives the
  // texture colour -1, the texture as it is).
  void setLineWidths(float start, float end);
  void setSwitches(bool a, bool b, bool c);
  void setLineColors(int32_t first, int32_t second);
  void setStyleRecord(const float style[4]);
  void setLineTexture(int32_t res, int32_t color);
  void setEndPoints(const Coord3D<double> points[2], OverlayCoordType type);
  void setEndPoints3D(const Coord3D<double> points[2], OverlayCoordType type);
  void setCarWidth(float width);
  void setPitch(float pitch);
  Record getRecord() const;

  // View state 109 forces 3D.
  bool recalculate(IMapView* view, bool allow3D) override;
  // The tapering builder (NaviTaperLineBuilder) with the record's end
  // width over its start width. It has the globe mode: on a globe view the
  // line (2D or 3D) builds earth-centred and draws with the globe camera.
  void constructLineBuilder(IMapView* view) override;
  vitrel::CommandToken linePassToken(bool second) const override;
  // The line origin's height goes to the pass; in 3D mode the pass marks
  // the stencil.
  void adjustLinePass(IMapView* view, bool second, OverlayLinePass& pass) const override;

  // Two values the navigation controller hands over (locked).
  void setNaviLineIntValue(int32_t value);
  void setNaviLineDoubleValue(double value);
  int32_t getNaviLineIntValue() const;
  double getNaviLineDoubleValue() const;

 private:
  int32_t m_intValue = 0;
  double m_doubleValue = 0.0;
  Record m_record;
};

}  // namespace veld
