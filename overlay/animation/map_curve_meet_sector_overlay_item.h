// The curve-meet sector item: a textured ring-band sector centred on the
// own car and pointing at a vehicle coming the other way, turned towards
// its target bearing by at most a step per build, with a marker picture
// chosen from a list and cross-faded when the choice changes.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/overlay_animation_constants.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/point/map_sector_overlay_item.h"

namespace veld {

class MapCurveMeetSectorOverlayItem : public MapSectorOverlayItem, public SectorGrowTarget {
 public:
  static constexpr uint64_t kItemTypeBit = kMapOverlayItemTypeCurveMeetSector;
  // refAngle value meaning "no reference bearing".
  static constexpr double kNoRefAngle = -65535.0;
  static constexpr double kDefaultMaxAngleStep = 40.0;
  // The default width ratio, kept as the float it is stored from.
  static constexpr float kDefaultWidthRatio = 0.05f;
  static constexpr double kDefaultRadiusScale = 1.0;
  static constexpr int32_t kNoFadeDuration = -65535;
  static constexpr int64_t kNoFade = -1;
  // The animation kind whose settings are logged when handed over.
  static constexpr int32_t kSectorGrowKind = kAnimationKindSectorGrown;

  using Clock = int64_t (*)();

  // A marker picture: the overlay texture (held), its render texture and
  // size.
  struct MarkerTexture {
    vitrel::SmartPtr<IOverlayTexture> source;
    vitrel::Texture* texture = nullptr;  // borrowed from `source`
    int32_t width = 0;
    int32_t height = 0;
    bool valid() const { return static_cast<bool>(source); }
  };

  // The sector's bearing for the oncoming vehicle's bearing `angle`
  // (degrees in [0, 360)): with a reference bearing set and `angle` more
  // than `maxAngleStep` from it, the reference turned by `maxAngleStep`
  // towards `angle` (the step's sign as the shorter turn gives it).
  static double LimitBearing(double angle, double refAngle, double maxAngleStep);

  // The band's texture kind for a marker: radial for a square picture,
  // else linear.
  static int32_t MarkerTextureKind(const MarkerTexture& marker);

  MapCurveMeetSectorOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapCurveMeetSectorOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  bool recalculate(IMapView* view, bool force) override;
  void ensureComponent() override;
  bool setAnimationForce(const OverlayAnimationWrap& animation) override;

  void setSelfCarPos(const Coord3D<double>& pos, int32_t coordType);
  void setOncomingPos(const Coord3D<double>& pos, int32_t coordType);
  void setSpanAndStep(double span, double step);
  // |endAngle - startAngle| of the last computed sector.
  double getSpan() const;
  // Accepted only below 1.
  bool setWidthRatio(double ratio);
  double getWidthRatio() const;
  // The band's colour; the sector's own colour is the second colour.
  void setColor(int32_t color);
  int32_t getColor() const;
  void setMarkerIds(const std::vector<int32_t>& ids);
  void selectMarker(int32_t index, int32_t fadeMs);
  void setUseColors(bool use);
  void setSpan(double span);
  using MapSectorOverlayItem::setRadius;
  void setRadius(double radius);
  // The sector growth's radius and span.
  double growRadius() const override { return getRadius(); }
  void setGrowRadius(double radius) override { setRadius(radius); }
  double growSpan() const override { return getSpan(); }
  void setGrowSpan(double span) override { setSpan(span); }
  void setDirectionLimit(double refAngle, double maxAngleStep);
  void setRadiusScale(double scale);

  // The overlay texture of `markerId` made ready for the view; invalid
  // (and logged) when there is none.
  virtual MarkerTexture loadMarkerByMarkerId(IMapView* view, int32_t markerId);

  // Read under the lock.
  void getSectorAngles(double& start, double& end) const;
  int32_t getCurrentMarkerIndex() const;
  int32_t getPreviousMarkerIndex() const;
  float getFadeProgress() const;
  bool isFading() const;

  // Null restores the wall clock (milliseconds).
  void setClock(Clock clock) { m_clock = clock; }

 protected:
  // One draw of the band with `marker` at `alpha`.
  virtual void drawPass(vitrel::LayoutParameter* layout, const MarkerTexture& marker, float alpha);

 private:
  int64_t now() const;
  // A host position of `coordType` in world units (longitude and latitude
  // converted, the height by the type); false for a world position on an
  // axis (x or y 0), which is not taken.
  bool worldPosition(const Coord3D<double>& pos, int32_t coordType, Coord3D<double>* out) const;
  // Loads the missing marker textures; false unless both exist.
  bool loadMarkers(IMapView* view);
  void calcSectorAngles();
  void stepAnimation(IMapView* view);

  Coord3D<double> m_selfCar{0.0, 0.0, 0.0};
  Coord3D<double> m_oncoming{0.0, 0.0, 0.0};
  double m_refAngle = kNoRefAngle;
  double m_maxAngleStep = kDefaultMaxAngleStep;
  double m_span = 0.0;
  double m_widthRatio = kDefaultWidthRatio;
  double m_radiusScale = kDefaultRadiusScale;
  int32_t m_bandColor = arc::kColorUnset;
  bool m_useColors = true;
  std::vector<int32_t> m_markerIds;
  int32_t m_currentIndex = -1;
  int32_t m_previousIndex = -1;
  MarkerTexture m_currentMarker;
  MarkerTexture m_previousMarker;
  int32_t m_fadeDuration = kNoFadeDuration;
  int64_t m_fadeStart = kNoFade;
  float m_fadeProgress = 1.0f;
  Clock m_clock = nullptr;
};

class MapCurveMeetSectorOverlayItemProxy : public MapOverlayItemProxyOf<MapCurveMeetSectorOverlayItem> {
 public:
  using MapOverlayItemProxyOf<MapCurveMeetSectorOverlayItem>::MapOverlayItemProxyOf;

  void setSelfCarPos(const Coord3D<double>& p, int32_t t) { impl()->setSelfCarPos(p, t); }
  void setOncomingPos(const Coord3D<double>& p, int32_t t) { impl()->setOncomingPos(p, t); }
  void setSpanAndStep(double span, double step) { impl()->setSpanAndStep(span, step); }
  double getSpan() const { return impl()->getSpan(); }
  bool setWidthRatio(double ratio) { return impl()->setWidthRatio(ratio); }
  double getWidthRatio() const { return impl()->getWidthRatio(); }
  void setColor(int32_t color) { impl()->setColor(color); }
  int32_t getColor() const { return impl()->getColor(); }
  void setMarkerIds(const std::vector<int32_t>& ids) { impl()->setMarkerIds(ids); }
  void selectMarker(int32_t index, int32_t fadeMs) { impl()->selectMarker(index, fadeMs); }
  void setUseColors(bool use) { impl()->setUseColors(use); }
  void setSpan(double span) { impl()->setSpan(span); }
  void setRadius(double radius) { impl()->setRadius(radius); }
  void setDirectionLimit(double refAngle, double maxStep) { impl()->setDirectionLimit(refAngle, maxStep); }
  void setRadiusScale(double scale) { impl()->setRadiusScale(scale); }
};

}  // namespace veld
