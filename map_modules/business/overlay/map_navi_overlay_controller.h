// The navigation overlay set of a view: the overlays and items that show
// guidance (the route line, the 3D point, the arc, the car and end markers,
// explore and shield markers, the skeleton car). The overlays facet creates
// one controller per request (createNaviOverlayController) and deletes it
// (destroyNaviOverlayController); the controller makes its seven overlays
// through the facet, adds them to the view and keeps them, with their items,
// for its whole life. Its destructor removes the overlays from the view.
//
// Threads: created and destroyed on the caller's thread; the overlays and
// items it makes are locked (lock flag true), so their operations take the
// facet's mutex once attached.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>

#include "map_modules/business/overlay/map_overlay_types.h"

namespace veld {

class IMapView;
class MapNaviOverlayControllerInnerImpl;

// The seven overlays of the set, in creation (and drawing-array) order.
enum NaviOverlaySlot : int32_t {
  kNaviOverlayLine = 0,
  kNaviOverlayPoint3D = 1,
  kNaviOverlayArc = 2,
  kNaviOverlayMarker = 3,
  kNaviOverlaySecondPoint = 4,
  kNaviOverlaySecondaryMarker = 5,
  kNaviOverlaySkeleton = 6,
  kNaviOverlayCount = 7,
};

// Codes of the navigation item factory (its table in
// map_overlay_type_codes.h), by the names the controller's table uses.
enum NaviItemCode : int32_t {
  kNaviItemLine = kMapNaviItemTypeLine,
  kNaviItemArc = kMapNaviItemTypeArc,
  kNaviItemPoint = kMapNaviItemTypePoint,
  kNaviItemExplore = kMapNaviItemTypeExplore,
  kNaviItemShield = kMapNaviItemTypeShield,
};

// What every coordinate of the controller holds while it has no position.
inline constexpr double kNaviNoPosition = -9999999.0;

// The outer object the facet hands out: it owns the inner controller and
// forwards to it.
class MapNaviOverlayController {
 public:
  // Makes the inner controller for `view` (not null), which creates and adds
  // the overlays and items; null without the view's overlays facet.
  static std::unique_ptr<MapNaviOverlayController> Create(IMapView* view, bool threadSafe);
  ~MapNaviOverlayController();
  MapNaviOverlayController(const MapNaviOverlayController&) = delete;
  MapNaviOverlayController& operator=(const MapNaviOverlayController&) = delete;

  // Occlusion drawing of the car (the construction switches it on).
  void setOcclusionCar(bool occlusion);
  bool isOcclusionCar() const;
  // The overlay of a slot (empty for a slot outside the set).
  MapOverlayWrap getOverlay(int32_t slot) const;
  // The id the controller kept for its item at `index` of its creation
  // order; -1 outside it.
  int32_t getItemId(int32_t index) const;
  int32_t getItemCount() const;

  MapNaviOverlayControllerInnerImpl* getInner() const { return m_inner.get(); }

 private:
  explicit MapNaviOverlayController(std::unique_ptr<MapNaviOverlayControllerInnerImpl> inner);
  std::unique_ptr<MapNaviOverlayControllerInnerImpl> m_inner;
};

// Placeholder: the inner controller makes and keeps the set and answers
// occlusion and the look-ups above; the other guidance operations (car
// position, textures, per-type priorities, animations, taps) are not built
// yet and the defaults below are only stored.
class MapNaviOverlayControllerInnerImpl {
 public:
  // Records the defaults, then creates, sets up and adds the overlays and
  // items through the view's overlays facet. `ok()` tells whether it had one.
  MapNaviOverlayControllerInnerImpl(IMapView* view, bool threadSafe);
  // Removes the seven overlays from the view (through the facet, while the
  // view still has it).
  ~MapNaviOverlayControllerInnerImpl();
  MapNaviOverlayControllerInnerImpl(const MapNaviOverlayControllerInnerImpl&) = delete;
  MapNaviOverlayControllerInnerImpl& operator=(const MapNaviOverlayControllerInnerImpl&) = delete;

  bool ok() const { return m_ok; }
  void setOcclusionCar(bool occlusion) { m_occlusionCar = occlusion; }
  bool isOcclusionCar() const { return m_occlusionCar; }
  MapOverlayWrap getOverlay(int32_t slot) const;
  int32_t getItemId(int32_t index) const;
  int32_t getItemCount() const { return m_itemCount; }

  // The creation table of the items: 15 rows, one of them making two items.
  static constexpr int32_t kMaxItems = 17;

 private:
  IMapView* const m_view;
  const bool m_threadSafe;
  bool m_ok = false;
  int32_t m_itemIds[kMaxItems];
  int32_t m_itemCount = 0;
  double m_carPosition[3] = {kNaviNoPosition, kNaviNoPosition, kNaviNoPosition};
  double m_endPosition[3] = {kNaviNoPosition, kNaviNoPosition, kNaviNoPosition};
  int32_t m_angleLimit = 360;
  int32_t m_cameraDegree = 45;
  int32_t m_turnAngle = 90;
  int32_t m_textureId = 2111;
  float m_scale = -1.0f;
  float m_range[2] = {0.0f, 1.0f};
  bool m_firstFlag = false;
  bool m_secondFlag = true;
  int32_t m_extra = 0;
  bool m_occlusionCar = false;
  std::map<int32_t, int32_t> m_typePriorities;
  MapOverlayWrap m_overlays[kNaviOverlayCount];
};

}  // namespace veld
