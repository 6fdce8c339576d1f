// What the filter and collision functors of the business messages act on in
// a map view: the label service's POI filters, the collision controller's
// overlay definitions and overlay mediator, the trip collision proxy, the
// filter rectangles and the free viewport. A part of the view's collision
// services, which hold the controller and the proxies.
//
// Threads: the view's logic thread (the functors that may run elsewhere
// only forward to objects that serialise themselves).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/business/map_filter_collision_functors.h"

class CZvMapUserParameter;
namespace vitrel {
class StateMachine;
}  // namespace vitrel

namespace veld {

class IMapViewOwner;
class MapCollisionController;
class CZvTripCollisionProxy;

// The collision objects the filter target acts on, as the view's collision
// services hold them (each may be null), and the engine states the label
// refresh reads.
class IMapViewCollisionObjects {
 public:
  virtual MapCollisionController* controller() const = 0;
  virtual CZvTripCollisionProxy* tripProxy() const = 0;
  virtual collision::MapCollisionSystemProxy* viewSystemProxy() const = 0;
  virtual vitrel::StateMachine* collisionStates() = 0;

 protected:
  ~IMapViewCollisionObjects() = default;
};

class MapViewFilterTarget : public MapFilterCollisionTarget {
 public:
  MapViewFilterTarget(IMapViewOwner& view, IMapViewCollisionObjects& services) : m_view(view), m_services(services) {}
  MapViewFilterTarget(const MapViewFilterTarget&) = delete;
  MapViewFilterTarget& operator=(const MapViewFilterTarget&) = delete;

  // --- MapFilterCollisionTarget ---
  collision::MapCollisionSystemProxy* viewCollisionSystemProxy() override;
  void addPoiFilter(const PoiFilterRecord& record) override;
  void removePoiFilter(const std::string& name, int32_t filterType) override;
  void clearPoiFilters(int32_t filterType, int32_t group) override;
  void requestLabelRecollect() override;
  bool hasCollisionController() override;
  void setLayerDefinitions(const MapOverlayCollisionGroupDef& group,
                           const std::vector<const MapOverlayCollisionLayerDef*>& definitions) override;
  void setItemDefinitions(const MapOverlayCollisionGroupDef& group,
                          const std::vector<const MapOverlayCollisionItemDef*>& items) override;
  void removeDefinition(int32_t groupId, int32_t layerId, int32_t itemCategory, int32_t markerIndex) override;
  void setGroupActive(int32_t groupId, bool active) override;
  void setPoiCollisionAttribute(int32_t state, int32_t type, int32_t size) override;
  bool hasOverlayMediator() override;
  void overlaySetViewFilter(const MapOverlayViewFilterList& areas) override;
  void overlayRemoveViewFilter(const MapOverlayViewIdList& viewIds) override;
  void overlayClearViewFilter() override;
  void overlaySetScreenBound(const MapOverlayGroupIdSet& groupIds, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) override;
  bool hasTripProxy() override;
  void tripSetViewFilter(const MapOverlayViewFilterList& areas) override;
  void tripRemoveViewFilter(const MapOverlayViewIdList& viewIds) override;
  void tripClearViewFilter() override;
  void tripSetScreenBound(int32_t w0, int32_t w1, int32_t w2, int32_t w3) override;
  void tripSetDirectionConfig(const MapOverlayDirectionConfigValues& config) override;
  void tripSetViewOffset(float offset) override;
  void tripSetAlgorithm(int32_t algorithm) override;
  void tripSetMapAreaFilter(const std::vector<MapCollisionMapArea>& areas) override;
  void tripRemoveMapAreaFilter(const MapOverlayViewIdList& viewIds) override;
  void tripClearMapAreaFilter() override;
  void notifyFilterRects(const std::vector<MapFilterRect>& rects) override;
  void updateFreeViewport(const std::vector<MapFilterRect>& rects) override;
  void refreshLabelsForFilterRects(const std::vector<MapFilterRect>& rects) override;

  // The rectangles of the last notifyFilterRects.
  const std::vector<MapFilterRect>& getFilterRects() const { return m_filterRects; }

 private:
  IMapViewOwner& m_view;
  IMapViewCollisionObjects& m_services;
  std::vector<MapFilterRect> m_filterRects;
};

}  // namespace veld
