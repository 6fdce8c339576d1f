// The sector item, a filled circular shape around a centre with an optional
// centre marker, and the arc item derived from it, a ring band from one
// bearing to another with an optional marker at the band's start. Both
// build their meshes with an arc component in `recalculate` and draw them
// in `Layout`.
#pragma once

#include <stdint.h>

#include <memory>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/point/arc/map_arc_component.h"

namespace veld {

class MapSectorOverlayItem : public MapBaseOverlayItem {
 public:
  static constexpr uint64_t kItemTypeBit = 0x8000;
  // Radius units.
  static constexpr int32_t kUnitWorld20 = 0;
  static constexpr int32_t kUnitScreen = 1;
  static constexpr int32_t kUnitMetres = 2;
  static constexpr double kDefaultStepAngle = 2.0;
  static constexpr float kSectorArcWidth = 8.0f;
  static constexpr int32_t kNoTexture = -1;
  static constexpr int32_t kViewStateGhost = 55;
  // Render-order key (a, b, c) of the centre marker.
  static constexpr uint32_t kMarkerKeyA = 2000000;
  static constexpr uint32_t kMarkerKeyC = 131215;

  MapSectorOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapSectorOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  bool recalculate(IMapView* view, bool force) override;

  virtual void setCenter(const Coord3D<double>& center, int32_t coordType);
  Coord3D<double> getCenter() const;
  void setRadius(int32_t unit, double value);
  double getRadius() const;
  void setAngles(double start, double end, double step);
  void getAngles(double* start, double* end, double* step) const;
  void setMarkerRotation(double rotation);
  double getMarkerRotation() const;
  void setColor(int32_t color);
  int32_t getColor() const;
  void setMarkerResId(int32_t id);
  int32_t getMarkerResId() const;
  // Two values kept for the caller; the drawing does not use them.
  void setMarkerPair(const float pair[2]);
  void getMarkerPair(float pair[2]) const;
  void setSelectedMarkerResId(int32_t id);
  int32_t getSelectedMarkerResId() const;
  // The centre marker: the selected or the normal marker texture of the
  // view's overlay textures, at the centre, screen-facing, of the
  // texture's size, turned by the marker rotation. False (nothing drawn)
  // without the texture, while it is not ready or when it has no size.
  virtual bool drawCenterMarker(IMapView* view, vitrel::LayoutParameter* layout, bool selected);
  virtual void ensureComponent();

  bool isBuilt() const { return m_built; }
  CMapArcComponent* component() const { return m_component.get(); }
  // The sweep of the sector: end - start, plus 360 when negative.
  static double SectorSweep(double start, double end);

 protected:
  // The radius (or another length) in `unit` as level-20 pixels at the
  // centre; 0 for a unit that cannot be converted here.
  double toWorld20(IMapView* view, int32_t unit, double value) const;
  // The pre-check of the item's frame: a view, a visible item in its zoom
  // range, and in the view's state 55 an item shown in that state.
  bool frameCheck(IMapView* view) const;
  IMapView* ownerView() const;
  // Draws one marker icon of the view's overlay textures at world point
  // `world` (size in pixels; null or 0 x 0: the texture's own).
  static bool DrawMarkerIcon(IMapView* view, vitrel::LayoutParameter* layout, int32_t textureId, const double world[3],
                             const float size[2], double rotation, float alpha, uint32_t keyA, uint32_t keyC);
  // x moved by whole world widths to the copy nearest the view centre.
  static double WrappedX(IMapView* view, double x);

  Coord3D<double> m_center{0.0, 0.0, 0.0};
  double m_radius = 0.0;
  int32_t m_radiusUnit = kUnitWorld20;
  int32_t m_color = arc::kColorUnset;
  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
  double m_stepAngle = kDefaultStepAngle;
  double m_markerRotation = 0.0;
  int32_t m_markerResId = kNoTexture;
  int32_t m_selectedMarkerResId = kNoTexture;
  float m_markerPair[2] = {0.0f, 0.0f};
  bool m_built = false;
  std::unique_ptr<CMapArcComponent> m_component;
};

class MapArcOverlayItem : public MapSectorOverlayItem {
 public:
  static constexpr uint64_t kArcTypeBit = 0x10000;
  static constexpr double kDefaultArcWidth = 10.0;
  static constexpr double kMinRadius = 0.5;
  // Render-order key (a, b, c) of the point marker.
  static constexpr uint32_t kPointMarkerKeyC = 433321;

  MapArcOverlayItem(int32_t itemCode, bool threadSafe);

  void Layout(vitrel::LayoutParameter* layout) override;
  bool recalculate(IMapView* view, bool force) override;
  void ensureComponent() override;
  void setCenter(const Coord3D<double>& center, int32_t coordType) override;

  // Stores the width; true when it is smaller than the radius.
  bool setArcWidth(double width);
  double getArcWidth() const;
  void setPointMarkerResId(int32_t id);
  void setPointMarkerSize(const float size[2]);
  void setGradientColors(int32_t first, int32_t second, int32_t third);
  void setGradientOn(bool on);
  // The point marker at the band's start point: the point marker texture,
  // screen-facing, of its own size (or the stored size times the screen
  // scale), turned by the item's rotation. False as for the centre marker.
  virtual bool drawPointMarker(IMapView* view, vitrel::LayoutParameter* layout);

  // The band's course for start and end bearings: always the shorter way.
  struct Course {
    double start = 0.0;
    int32_t sweep = 0;
    bool increasing = true;
  };
  static Course ArcCourse(double start, double end);

 private:
  double m_arcWidth = kDefaultArcWidth;
  // The view centre the builder's kept point is relative to.
  double m_keptOrigin[2] = {0.0, 0.0};
  int32_t m_pointMarkerResId = kNoTexture;
  float m_pointMarkerSize[2] = {0.0f, 0.0f};
  int32_t m_gradientColors[3] = {arc::kColorUnset, arc::kColorUnset, arc::kColorUnset};
  bool m_gradientOn = false;
};

}  // namespace veld
