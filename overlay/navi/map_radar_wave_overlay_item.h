// The radar-wave navigation point: the marker of a vehicle-to-everything
// object, drawn as one icon of two textures (a base image and a highlight)
// whose highlight sweeps back and forth across a sector centred on the
// object's direction relative to the icon's own rotation. The navigation
// overlay controller creates it through its proxy and reaches the three
// operations of this kind through getImpl.
#pragma once

#include <stdint.h>

#include "overlay/core/render/icon_quad.h"
#include "overlay/navi/map_radar_wave_animation.h"
#include "overlay/point/map_3d_point_overlay_item.h"

namespace veld {

// The V2X item data (copied as a whole).
struct NaviV2xsItemData {
  int32_t resID = -1;    // base texture in the view's overlay texture cache
  int32_t resHLID = -1;  // highlight texture
  int32_t width = 120;   // icon size in density-independent pixels
  int32_t height = 300;
  float angle = 40.0f;       // degrees: width of the swept sector
  float sweepMargin = 4.0f;  // degrees added on each side of the sweep
  float time = 120.0f;       // duration of one sweep (ms, as an int32)
};

// An animation of the sector angle: type 0 from `value` to the current
// angle, any other type from the current angle to `value`.
struct NaviV2xsItemAnimationParam {
  int32_t type = 0;
  float value = 0.0f;     // degrees
  float duration = 0.0f;  // ms, as an int32
};

// The radar-wave navigation point: a 3D point whose icon is a base image
// with a highlight sweeping across a sector around the object's direction.
// In the ghost-draw state it is drawn at its 3D position (with the 3D
// offset) when that is set, otherwise at the point's own position.
class MapNaviPointRadarWaveOverlayItem : public MapPoint3DOverlayItem, public RadarWaveTarget {
 public:
  // Draw-order keys of the icon and of its faded ghost copy.
  static constexpr uint32_t kIconKeyGroup = 2000000;
  static constexpr uint32_t kIconKey = 45424;
  static constexpr uint32_t kFadedIconKey = 123446;
  static constexpr float kFadedAlpha = 0.4f;
  // The item type bit of this kind.
  static constexpr uint64_t kItemTypeBit = 0x8;

  MapNaviPointRadarWaveOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapNaviPointRadarWaveOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  void setRotateAngle(double angle) override;
  bool recalculate(IMapView* view, bool force) override;
  void LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) override;

  void setAttributeData(const NaviV2xsItemData& data);
  void setAnimationParam(const NaviV2xsItemAnimationParam& param);
  void updateDirectionAngle(double angle);
  void updateRelativeAngle();
  // Called by the animations.
  void setSectorAngle(double value);
  double computeSweepOffset(double t) const;
  void setSweepOffset(double value);
  void applySweepValue(double value) override { setSweepOffset(computeSweepOffset(value)); }
  void applySectorAngle(double value) override { setSectorAngle(value); }

  NaviV2xsItemData getAttributeData() const;
  double getDirectionAngle() const { return m_directionAngle; }
  double getRelativeAngle() const { return m_relativeAngle; }
  double getSweepDirection() const { return m_sweepDirection; }
  OverlayAnimationWrap getSweepAnimation() const;
  OverlayAnimationWrap getAngleAnimation() const;

 protected:
  // Hands one icon record to the two-texture icon drawing.
  virtual bool drawRadarIcon(IMapView* view, vitrel::LayoutParameter* layout, DualTextureIconParam* param);

 private:
  // Steps `animation` for this item; true when its chain has ended or is
  // no longer valid.
  bool stepAnimation(IMapView* view, const OverlayAnimationWrap& animation);

  OverlayAnimationWrap m_angleAnimation;
  OverlayAnimationWrap m_sweepAnimation;
  NaviV2xsItemData m_itemData;
  double m_directionAngle = 0.0;
  double m_relativeAngle = 0.0;
  double m_sweepDirection = 0.0;
};

class MapNaviPointRadarWaveOverlayItemProxy : public MapOverlayItemProxyOf<MapNaviPointRadarWaveOverlayItem> {
 public:
  MapNaviPointRadarWaveOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}

  void setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
    impl()->setPosition(pos, type, refresh);
  }
  void getPosition(Coord3D<double>& out, OverlayCoordType type) const { impl()->getPosition(out, type); }
  void setBillboardType(int32_t type) { impl()->setBillboardType(type); }
  void setScale(double x, double y, double z) { impl()->setScale(x, y, z); }
  void getScale(double& x, double& y, double& z) const { impl()->getScale(x, y, z); }
  void setIconParam(const PointIconParam& p) { impl()->iconLayers().setIconParam(p); }
  void getIconParam(PointIconParam& p) const { impl()->iconLayers().getIconParam(p); }
  void setGhostDraw(bool on) { impl()->iconLayers().setGhostDraw(on); }
};

}  // namespace veld
