// What the filter and collision functors act on in a map view: POI filters,
// overlay collision definitions and mediator, the trip proxy, the filter
// rectangles and the free viewport.
#include "map_modules/framework/view/collision/map_view_filter_target.h"

#include "collision/mediator/collision_mediator_constants.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_ids.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/collision/controller/smart_map_collision_mediator.h"
#include "map_modules/collision/label/label_collision_mediator.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/route/cut/map_route_collision_item.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace veld {

// ---------------------------------------------------------------------------
// What the functors act on

namespace {

// Turns filter and collision requests into calls on objects the view or its collision services
// hold, looking each one up again on every call. POI filters go through the scene manager to the
// label scene's filter set, definitions and overlay areas through the collision controller, trip
// settings through the trip proxy, and label or viewport work through the user parameters. When a
// link in such a chain is null, the request is dropped with no error and nothing is queued, so
// settings sent before their receiver exists must be sent again. The one state kept here is the
// last list of filter rectangles.
PoiFilterSet* poiFilterSetOf(vitrel::Framework* env) {
  if (env == nullptr || env->GetSceneManager() == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Scene> scene = env->GetSceneManager()->FindScene(label_scene::kSceneTypeLabel);
  // A dynamic_cast of a null pointer yields null, so a scene that was not found and a scene of
  // another type both end in the null result below.
  auto* labels = dynamic_cast<LabelScene*>(scene.Get());
  LabelsManager* manager = labels != nullptr ? labels->GetLabelsManager() : nullptr;
  return manager != nullptr ? dynamic_cast<PoiFilterSet*>(manager->Filters().FindFilter(kLabelFilterTypePoiSet))
                            : nullptr;
}

}  // namespace

// The proxy is handed out as the services hold it, so the caller must be ready for null.
collision::MapCollisionSystemProxy* MapViewFilterTarget::viewCollisionSystemProxy() {
  return m_services.viewSystemProxy();
}

// Setters that need the controller return nothing when it is absent, so this query is how a caller
// can tell beforehand that a definition would be dropped.
bool MapViewFilterTarget::hasCollisionController() { return m_services.controller() != nullptr; }

bool MapViewFilterTarget::hasTripProxy() { return m_services.tripProxy() != nullptr; }

// The filter set receives the address of the caller's record, so the record must stay valid at
// least until this call returns.
void MapViewFilterTarget::addPoiFilter(const PoiFilterRecord& record) {
  if (PoiFilterSet* filters = poiFilterSetOf(m_view.GetMapEnv())) filters->Add(&record);
}

void MapViewFilterTarget::removePoiFilter(const std::string& name, int32_t filterType) {
  if (PoiFilterSet* filters = poiFilterSetOf(m_view.GetMapEnv())) filters->Remove(name, filterType);
}

void MapViewFilterTarget::clearPoiFilters(int32_t filterType, int32_t group) {
  if (PoiFilterSet* filters = poiFilterSetOf(m_view.GetMapEnv())) filters->Clear(filterType, group);
}

// The POI filter methods above do not call this themselves; it is a separate step that works
// through the user parameters and needs no label scene.
void MapViewFilterTarget::requestLabelRecollect() {
  if (CZvMapUserParameter* parameters = m_view.getFrameworkEnv()) parameters->RequestLabelRecollect();
}

// The list holds plain pointers and is forwarded unchecked, empty or not. This class keeps no
// copy, so definitions sent while there is no controller are not replayed when one is set later.
void MapViewFilterTarget::setLayerDefinitions(const MapOverlayCollisionGroupDef& group,
                                              const std::vector<const MapOverlayCollisionLayerDef*>& definitions) {
  if (MapCollisionController* controller = m_services.controller())
    controller->addOverlayGroupDefinitions(group, definitions);
}

void MapViewFilterTarget::setItemDefinitions(const MapOverlayCollisionGroupDef& group,
                                             const std::vector<const MapOverlayCollisionItemDef*>& items) {
  if (MapCollisionController* controller = m_services.controller()) controller->addOverlayItemDefinitions(group, items);
}

void MapViewFilterTarget::removeDefinition(int32_t groupId, int32_t layerId, int32_t itemCategory,
                                           int32_t markerIndex) {
  if (MapCollisionController* controller = m_services.controller())
    controller->removeOverlayCollisionDefinition(groupId, layerId, itemCategory, markerIndex);
}

void MapViewFilterTarget::setGroupActive(int32_t groupId, bool active) {
  if (MapCollisionController* controller = m_services.controller()) controller->setOverlayGroupActive(groupId, active);
}

void MapViewFilterTarget::setPoiCollisionAttribute(int32_t state, int32_t type, int32_t size) {
  if (MapCollisionController* controller = m_services.controller())
    controller->setPoiCollisionAttribute(state, type, size);
}

// Stricter than hasCollisionController: a controller may be set while its overlay mediator is
// still null, and the overlay calls below need both.
bool MapViewFilterTarget::hasOverlayMediator() {
  MapCollisionController* controller = m_services.controller();
  return controller != nullptr && controller->getOverlayMediator() != nullptr;
}

// The mediator is fetched through the controller each time rather than stored, so a replaced
// controller or mediator is picked up by the next call.
void MapViewFilterTarget::overlaySetViewFilter(const MapOverlayViewFilterList& areas) {
  if (OverlayCollisionMediator* overlay =
          m_services.controller() != nullptr ? m_services.controller()->getOverlayMediator() : nullptr) {
    overlay->SetViewFilter(areas);
  }
}

void MapViewFilterTarget::overlayRemoveViewFilter(const MapOverlayViewIdList& viewIds) {
  if (OverlayCollisionMediator* overlay =
          m_services.controller() != nullptr ? m_services.controller()->getOverlayMediator() : nullptr) {
    overlay->RemoveViewFilter(viewIds);
  }
}

void MapViewFilterTarget::overlayClearViewFilter() {
  if (OverlayCollisionMediator* overlay =
          m_services.controller() != nullptr ? m_services.controller()->getOverlayMediator() : nullptr) {
    overlay->ClearViewFilter();
  }
}

// The edges arrive here as left, top, right, bottom, unlike in tripSetScreenBound. They are copied
// as given, with no check that left is below right or top below bottom.
void MapViewFilterTarget::overlaySetScreenBound(const MapOverlayGroupIdSet& groupIds, int32_t left, int32_t top,
                                                int32_t right, int32_t bottom) {
  OverlayCollisionMediator* overlay =
      m_services.controller() != nullptr ? m_services.controller()->getOverlayMediator() : nullptr;
  if (overlay == nullptr) return;
  collision::CollisionRectI rect;
  rect.left = left;
  rect.top = top;
  rect.right = right;
  rect.bottom = bottom;
  overlay->SetScreenBound(groupIds, rect);
}

void MapViewFilterTarget::tripSetViewFilter(const MapOverlayViewFilterList& areas) {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->setViewFilters(areas);
}

void MapViewFilterTarget::tripRemoveViewFilter(const MapOverlayViewIdList& viewIds) {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->removeViewFilters(viewIds);
}

void MapViewFilterTarget::tripClearViewFilter() {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->clearViewFilters();
}

// The neutral parameter names hide an order that differs from overlaySetScreenBound: 10, 200, 30,
// 400 gives left 10, right 200, top 30, bottom 400. Passing the overlay order here would swap the
// right and top edges.
void MapViewFilterTarget::tripSetScreenBound(int32_t w0, int32_t w1, int32_t w2, int32_t w3) {
  // The rectangle arrives as left, right, top, bottom.
  TripRect rect;
  rect.left = w0;
  rect.right = w1;
  rect.top = w2;
  rect.bottom = w3;
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->setViewRect(rect);
}

void MapViewFilterTarget::tripSetDirectionConfig(const MapOverlayDirectionConfigValues& config) {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->setDirectionConfig(config);
}

void MapViewFilterTarget::tripSetViewOffset(float offset) {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->setViewOffset(offset);
}

void MapViewFilterTarget::tripSetAlgorithm(int32_t algorithm) {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->setCollisionAlgorithm(algorithm);
}

void MapViewFilterTarget::tripSetMapAreaFilter(const std::vector<MapCollisionMapArea>& areas) {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->setMapAreaFilters(areas);
}

void MapViewFilterTarget::tripRemoveMapAreaFilter(const MapOverlayViewIdList& viewIds) {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->removeMapAreaFilters(viewIds);
}

void MapViewFilterTarget::tripClearMapAreaFilter() {
  if (CZvTripCollisionProxy* trip = m_services.tripProxy()) trip->clearMapAreaFilters();
}

void MapViewFilterTarget::notifyFilterRects(const std::vector<MapFilterRect>& rects) {
  // The user parameters' notifier tells its kind-8 listeners and keeps the
  // copy; a view without user parameters keeps its own.
  if (CZvMapUserParameter* parameters = m_view.getFrameworkEnv()) {
    // This runs before the local copy changes, so a listener called during the notification that
    // reads getFilterRects still gets the previous list.
    parameters->GetLabelState().GetChangeNotifier().notifyFilterRects(rects);
  }
  // Outside the if, so the copy is replaced with or without user parameters. An empty list clears
  // it; the rectangles are never merged with earlier ones.
  m_filterRects = rects;
}

// An empty list is still passed on, as an empty viewport list; only missing user parameters stop
// the update. It neither reads nor changes the rectangles kept by notifyFilterRects.
void MapViewFilterTarget::updateFreeViewport(const std::vector<MapFilterRect>& rects) {
  CZvMapUserParameter* parameters = m_view.getFrameworkEnv();
  if (parameters == nullptr) return;
  std::vector<CZvMapUserParameter::ViewportRect> viewport;
  viewport.reserve(rects.size());
  // The values are matched by position, not by name, so this order must stay in step with
  // ViewportRect.
  for (const MapFilterRect& r : rects) viewport.push_back({r.left, r.top, r.right, r.bottom});
  parameters->UpdateFreeViewport(viewport);
}

// Works from the rectangles passed in, not from the stored copy, so calling notifyFilterRects
// first is not required for the values used here.
void MapViewFilterTarget::refreshLabelsForFilterRects(const std::vector<MapFilterRect>& rects) {
  CZvMapUserParameter* parameters = m_view.getFrameworkEnv();
  if (parameters == nullptr) return;
  CZvCameraControlSet* cameras = parameters->getCameraControlSet();
  CZvMapCameraControl* control = cameras != nullptr ? cameras->current() : nullptr;
  // Without a camera control set or a current control, the window size is 0 by 0 and the refresh
  // controller is still called, so it has to cope with a zero size.
  const int32_t width = control != nullptr ? control->param().windowWidth : 0;
  const int32_t height = control != nullptr ? control->param().windowHeight : 0;
  std::vector<RefreshLabelController::FilterRect> filterRects;
  filterRects.reserve(rects.size());
  for (const MapFilterRect& r : rects) filterRects.push_back({r.left, r.top, r.right, r.bottom});
  // The engine states come from the collision services, while the refresh controller belongs to
  // the user parameters' label state; this call brings the two together with the window size and
  // the converted rectangles.
  parameters->GetLabelState().GetRefreshController()->onFilterRectsChanged(m_services.collisionStates(), width, height,
                                                                           filterRects);
}

}  // namespace veld
