// The navigation overlay set of a view: everything that follows the car
// during guidance (car logo and stencil, net car, compass ring with its
// letters, direction indicator, shine, user photo, skeletal car, search
// radar, end point and end line, the arc around the car, explore and
// shield, driver-assistance tips and the V2X radar wave). The controller
// draws nothing itself: it makes ordinary overlays through the view's
// overlays facet, fills them with items and then forwards the host's
// guidance state (positions, angles, textures, visibility, priorities,
// animations) to those items.
//
// The overlays facet creates one controller per request
// (createNaviOverlayController) and deletes it
// (destroyNaviOverlayController); the destructor removes the overlays from
// the view.
//
// Threads: every operation may come from the host's thread while the
// logic thread lays the overlays out. The operations that change items are
// commands of the view's overlays facet (SubmitOverlaysChange): while the view's logic thread drives the facet's
// command queue they apply there at the start of the next logic frame, in call order, else at once on the caller's
// thread; those that answer (a bool of the items they made) wait for theirs to run (RunOverlaysChange). A command of a
// controller destroyed before its turn is dropped. Made with `lock`, each
// operation holds the car-layer overlay's (re-entrant) mutex for its whole
// body, so one fix reaches all items at once and the getters read a whole
// operation's result; the items lock themselves in their setters as well.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/animation/animation_base.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/map_navi_effect_overlay_items.h"
#include "overlay/navi/map_navi_point_overlay_item.h"
#include "overlay/navi/map_radar_wave_overlay_item.h"
#include "overlay/navi/navi_car_logo.h"
#include "overlay/navi/navi_controller_constants.h"
#include "overlay/navi/navi_controller_types.h"
#include "overlay/navi/navi_guidance_marks.h"
#include "overlay/navi/navi_skeleton_part.h"
#include "overlay/navi/navi_tips_part.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace veld {

class IMapView;
class MapBaseOverlay;
class MapBaseOverlayItem;
class MapNaviOverlayControllerInnerImpl;

// The outer object the facet hands out: it owns the inner controller and
// forwards the set's operations to it; the skeletal car's and the tips'
// operations are reached through skeleton() and tips().
class MapNaviOverlayController {
 public:
  // Makes the inner controller for `view` (not null), which creates and adds
  // the overlays and items; null without the view's overlays facet.
  static std::unique_ptr<MapNaviOverlayController> Create(IMapView* view, bool threadSafe);
  ~MapNaviOverlayController();
  MapNaviOverlayController(const MapNaviOverlayController&) = delete;
  MapNaviOverlayController& operator=(const MapNaviOverlayController&) = delete;

  bool isEndPointAwayFromCenter();
  void setNaviTextures(const NaviResourceInfo& info);
  void setCompassLabels(const NaviCompassLabels& labels, const int32_t distances[navi::kCompassLabelCount]);
  void setCompassLabels4(const NaviCompassLabels4& labels, const int32_t distances[navi::kCompassLabel4Count]);
  void setCompassLabels4Uniform(const NaviCompassLabels4& labels, int32_t distance);
  void setEndPoint(const Coord3D<double>& point, OverlayCoordType type);
  void setEndPoint3d(const Coord3D<double>& point, OverlayCoordType type);
  void setEndLine(const EndLineInfo& info);
  void setNaviArcInfo(const NaviArcInfo& info);
  void setArcColorsAndAngles(const NaviArcOption& option);
  void setDirIndicatorAngle(int32_t angle);
  void setOcclusionCar(bool occlusion);
  bool isOcclusionCar() const;
  void setItemVisible(int32_t items, bool visible);
  void setItemRotateMode(int32_t items, int32_t mode);
  void setNaviOverlayTypePrority(int32_t type, int32_t priority, int32_t subPriority);
  bool setCarLayerItemsPriority(const int32_t* priorities, size_t count);
  void setItemPriority(int32_t item, int32_t priority);
  void setNaviOverlayTypeAnimation(int32_t type, const MapAnimationWrap& animation);
  void setNaviOverlayTypeProperty(int32_t type, int64_t value);
  void setNaviPositionInfo(const NaviPositionInfo& info, OverlayCoordType type);
  void setNaviPositionInfo3d(const NaviPositionInfo& info, OverlayCoordType type);
  void setMaxCameraDegree(float degree);
  bool setCarLayerScaleFactors(const float* factors, size_t count);
  bool singleTap(int32_t x, int32_t y, int32_t z, std::vector<OverlayFocusInfo>& focus);
  void setVisible(bool visible);
  bool isVisible() const;
  void setItemAnimation(int32_t item, const MapAnimationWrap& animation);
  NaviItemRect getItemScreenRect(int32_t index);
  IMapView* getMapView() const;
  void setVisibleCarType(int32_t type);
  int32_t getVisibleCarType() const;
  void setCarLogoScale(float scale);
  void setCarLogoScaleByItem(float scale, int32_t items);
  void setCarLogoAuxParams(int32_t logoType, float pitch, float zOffset);
  void setNaviOverlaySubType(int32_t type);
  void setClickable(bool clickable);
  bool isClickable() const;
  void setExploreData(const NaviExploreRecord& record);
  void setShieldData(const NaviShieldRecord& record);
  void setCarLayerTilt(float value);
  void showCompass(bool animated);
  void hideCompass(bool animated);

  // The overlay of a NaviOverlayType (empty outside the set or while a
  // lazily made one does not exist).
  MapOverlayWrap getOverlay(int32_t slot) const;
  // The id the controller kept for its item at `index` of its creation
  // order; -1 outside it.
  int32_t getItemId(int32_t index) const;
  int32_t getItemCount() const;

  // The skeletal car's and the tips' (with the V2X wave's) operations.
  NaviSkeletonPart& skeleton();
  NaviTipsPart& tips();

  MapNaviOverlayControllerInnerImpl* getInner() const { return m_inner.get(); }

 private:
  explicit MapNaviOverlayController(std::shared_ptr<MapNaviOverlayControllerInnerImpl> inner);
  // Shared with the commands running now (a command holds it for its run
  // only, so one running while the controller goes ends the set's life).
  std::shared_ptr<MapNaviOverlayControllerInnerImpl> m_inner;
};

class MapNaviOverlayControllerInnerImpl : public std::enable_shared_from_this<MapNaviOverlayControllerInnerImpl> {
 public:
  // Records the defaults, then creates, sets up and adds the overlays and
  // items through the view's overlays facet. `ok()` tells whether it had one.
  MapNaviOverlayControllerInnerImpl(IMapView* view, bool threadSafe);
  // Removes the overlays from the view (through the facet, while the view
  // still has it).
  ~MapNaviOverlayControllerInnerImpl();
  MapNaviOverlayControllerInnerImpl(const MapNaviOverlayControllerInnerImpl&) = delete;
  MapNaviOverlayControllerInnerImpl& operator=(const MapNaviOverlayControllerInnerImpl&) = delete;

  bool ok() const { return m_ok; }

  // --- textures, visibility, rotate modes, priorities, animations
  void setNaviTextures(const NaviResourceInfo& info);
  NaviResourceInfo getNaviTextures() const;
  void setOcclusionCar(bool occlusion);
  bool isOcclusionCar() const;
  void setItemVisible(int32_t items, bool visible);
  void setItemRotateMode(int32_t items, int32_t mode);
  void setNaviOverlayTypePrority(int32_t type, int32_t priority, int32_t subPriority);
  // `count` values, at least navi::kCarLayerPriorityCount; fewer (or null)
  // are refused with false.
  bool setCarLayerItemsPriority(const int32_t* priorities, size_t count);
  void setItemPriority(int32_t item, int32_t priority);
  void setNaviOverlayTypeAnimation(int32_t type, const MapAnimationWrap& animation);
  void setNaviOverlayTypeProperty(int32_t type, int64_t value);
  void setItemAnimation(int32_t item, const MapAnimationWrap& animation);
  void setMaxCameraDegree(float degree);
  // `count` values, at least navi::kCarLayerScaleCount; fewer (or null)
  // are refused with false. Each value above 0 and finite replaces its
  // entry of the point items' zoom scale tables.
  bool setCarLayerScaleFactors(const float* factors, size_t count);
  void setCarLogoAuxParams(int32_t logoType, float pitch, float zOffset);
  void setNaviOverlaySubType(int32_t type);
  void setVisibleCarType(int32_t type);
  int32_t getVisibleCarType() const;
  void setClickable(bool clickable);
  bool isClickable() const;
  bool singleTap(int32_t x, int32_t y, int32_t z, std::vector<OverlayFocusInfo>& focus);
  void setVisible(bool visible);
  bool isVisible() const;
  void showPointOverlay(bool show, int32_t itemId, bool animated);
  NaviItemRect getItemScreenRect(int32_t index);
  IMapView* getMapView() const;
  void setCarLayerTilt(float value);
  void setExploreData(const NaviExploreRecord& record);
  void setShieldData(const NaviShieldRecord& record);

  // --- positions and the update pass
  void setNaviPositionInfo(const NaviPositionInfo& info, OverlayCoordType type);
  void setNaviPositionInfo3d(const NaviPositionInfo& info, OverlayCoordType type);
  NaviPositionInfo getPosition2D() const;
  NaviPositionInfo getPosition3D() const;

  // --- the parts: guidance marks (end point and line, arc, compass
  // letters), car logo (scale, type, lift), tips with the V2X wave, and the
  // skeletal car
  NaviGuidanceMarks& marks() { return m_marks; }
  NaviCarLogo& carLogo() { return m_carLogo; }
  NaviTipsPart& tips() { return m_tips; }
  NaviSkeletonPart& skeleton() { return m_skeleton; }

  // --- look-ups
  MapOverlayWrap getOverlay(int32_t slot) const;
  int32_t getItemId(int32_t index) const;
  int32_t getItemCount() const { return m_itemCount; }
  // The item at `index` of the creation order (empty when it is gone).
  MapOverlayItemWrap findItem(int32_t index) const;

  // The creation table of the items: 15 rows, two of them making two items.
  static constexpr int32_t kMaxItems = NaviItemIndexCount;

 private:
  // The parts work on the set's overlays and items under its lock
  // (NAVI_SET_LOCKED) and read the car's positions of the update pass.
  friend class NaviGuidanceMarks;
  friend class NaviCarLogo;
  friend class NaviTipsPart;
  friend class NaviSkeletonPart;

  void applyItemSetup();
  MapBaseOverlay* mainOverlay() const;
  IMapView* mainView() const;
  MapNaviPointOverlayItem* pointItem(int32_t index) const;
  MapBaseOverlayItem* baseItem(int32_t index) const;
  MapSkeletonOverlayItem* skeletonItem() const;
  void setPointVisible(int32_t index, bool visible);
  void setBaseVisible(int32_t index, bool visible);
  void hideSkeletonFrame(bool visible);
  void restartAnimation(MapBaseOverlayItem* item, const MapAnimationWrap& animation);
  void applyItemPriority(int32_t index, int32_t priority);
  void updatePass(const NaviRenderAttr& attr);
  void updateCarOverlay(const NaviRenderAttr& attr);
  void positionPoint(MapPointOverlayItem* item, const NaviRenderAttr& attr);
  void rotateItem(MapBaseOverlayItem* item, double bearing, bool animate);

  IMapView* const m_view;
  const bool m_lock;
  bool m_ok = false;
  int32_t m_itemIds[kMaxItems];
  int32_t m_itemCount = 0;
  NaviPositionInfo m_car2D;
  OverlayCoordType m_coordType2D = kOverlayCoordLonLat;
  NaviPositionInfo m_car3D;
  OverlayCoordType m_coordType3D = kOverlayCoordLonLat;
  bool m_occlusionCar = false;
  MapOverlayWrap m_overlays[navi::kOverlayTypeCount];
  NaviResourceInfo m_resources;
  bool m_visible = true;
  int32_t m_visibleCarType = 0;
  bool m_clickable = false;
  bool m_has3DPosition = false;
  NaviGuidanceMarks m_marks{*this};
  NaviCarLogo m_carLogo{*this};
  NaviTipsPart m_tips{*this};
  NaviSkeletonPart m_skeleton{*this};
};

// Runs `op` (a change of `set`'s items) as a command of its view's overlays
// facet (SubmitOverlaysChange), at once without the facet; dropped when the
// set is gone by its turn. True when queued.
bool SubmitNaviSetChange(MapNaviOverlayControllerInnerImpl& set, std::function<void()> op);
// The same for an operation that answers: returns once `op` ran
// (RunOverlaysChange); false when it did not run.
bool AskNaviSetChange(MapNaviOverlayControllerInnerImpl& set, const std::function<void()>& op);

}  // namespace veld
