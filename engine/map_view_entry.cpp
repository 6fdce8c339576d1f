/*
 * Carries camera, building-hiding, overlay, map-mode and tile-name requests from the host to one
 * map view. Requests reach the view through m_view and end early when it is null, so clearing that
 * reference in release() is what makes the entry inert. Facets are looked up from the view for
 * each request; the posture facet kept in m_postureFacet serves only the long-lived map-state
 * object. detach() has to run before release(), because it finds the proxy slot through the view.
 */
#include "engine/map_view_entry.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/map_state_accessor.h"
#include "engine/overlay_facade.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_map_operations.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"

namespace veld {

namespace {

// The hide request of a polygon: the value and the tag the engine's
// hidings carry.
constexpr float kEntryHideValue = 1000.0f;
constexpr int32_t kEntryHideTag = 9;

}  // namespace

// The accessor is created even when there is no view or facet, over a null posture in that case,
// so release() and getMapState() can use m_mapState without a check.
MapViewEntry::MapViewEntry(int32_t engineId, CMapView* view, IMapViewProxy* proxy)
    : m_engineId(engineId), m_view(view), m_proxy(proxy) {
  if (view != nullptr) m_postureFacet = GetMapPostureOperator(view);
  m_mapState = std::make_unique<orvo_app::MapStateAccessor>(m_postureFacet.Get());
}

// m_proxy is freed with the members after this body, so the view must drop its pointer to it here.
// An owner that already called both methods causes them to run a second time, so they have to stay
// repeatable.
MapViewEntry::~MapViewEntry() {
  detach();
  release();
}

void MapViewEntry::detach() {
  CMapView* view = m_view.Get();
  // The slot is cleared only while it still holds this entry's proxy; a different proxy set on the
  // view since then stays in place.
  if (view != nullptr && m_proxy != nullptr && view->getMapViewProxy() == m_proxy.get()) {
    view->setMapViewProxy(nullptr);
  }
}

void MapViewEntry::release() {
  // The map-state object stays (the engine may still hold it) but forgets
  // the facet before the facet reference goes.
  m_mapState->releasePosture();
  m_postureFacet = nullptr;
  m_view = nullptr;
}

vitrel::SmartPtr<CMapPostureOperator> MapViewEntry::postureFacet() const {
  CMapView* view = m_view.Get();
  if (view == nullptr) return nullptr;
  return GetMapPostureOperator(view);
}

std::unique_ptr<orvo_app::MapStateAccessor> MapViewEntry::newMapState() const {
  vitrel::SmartPtr<CMapPostureOperator> facet = postureFacet();
  if (!facet) return nullptr;
  IMapPosture* copy = facet->clone();
  if (copy == nullptr) return nullptr;
  // The accessor takes over the reference that clone() returned, so it is not released here.
  return orvo_app::MapStateAccessor::AdoptPosture(copy);
}

bool MapViewEntry::setMapState(const orvo_app::MapStateAccessor* state) {
  if (state == nullptr || state->posture() == nullptr) return false;
  vitrel::SmartPtr<CMapPostureOperator> facet = postureFacet();
  if (!facet) return false;
  IMapPosture* source = state->posture();
  if (source == static_cast<IMapPosture*>(facet.Get())) return true;  // the view's own camera
  // A CMapPostureImpl can be handed to updatePosture as it is. Any other kind is cloned below and
  // the clone is tested for that type, so false is still possible for a state that has a posture.
  if (const auto* posture = dynamic_cast<const CMapPostureImpl*>(source)) {
    facet->updatePosture(posture);
    return true;
  }
  // Another view's facet, or another posture kind: copy its camera through
  // a detached copy.
  vitrel::SmartPtr<IMapPosture> copy = vitrel::SmartPtr<IMapPosture>::Adopt(source->clone());
  const auto* posture = dynamic_cast<const CMapPostureImpl*>(copy.Get());
  if (posture == nullptr) return false;
  facet->updatePosture(posture);
  return true;
}

int32_t MapViewEntry::hideBuildings(const std::vector<MapHidePoint>& polygon) {
  CMapView* view = m_view.Get();
  if (view == nullptr) return -1;
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(view);
  if (!facet) return -1;
  MsgDataBuildingsHidden request;
  request.kind = kBuildingsHiddenAddPolygon;
  request.value = kEntryHideValue;
  request.id = kEntryHideTag;
  request.polygon = polygon;
  std::vector<MapBuildingId> hidden;
  // The facet reports the identifiers it hid through `hidden`; an empty list counts as failure.
  // Handles start at 0, so the first success returns 0 and callers must compare with -1 rather
  // than test for zero.
  facet->set(MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &request, &hidden, nullptr);
  if (hidden.empty()) return -1;
  const int32_t handle = m_nextHideHandle;
  m_hiddenBuildings[handle] = std::move(hidden);
  ++m_nextHideHandle;
  return handle;
}

void MapViewEntry::showBuildings(int32_t handle) {
  auto it = m_hiddenBuildings.find(handle);
  if (it == m_hiddenBuildings.end()) return;
  std::vector<MapBuildingId> ids = std::move(it->second);
  // The handle is forgotten before the view is looked up, so it is gone even when the view was
  // released and nothing can be shown.
  m_hiddenBuildings.erase(it);
  CMapView* view = m_view.Get();
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet =
      view != nullptr ? GetMapBusinessDataOperator(view) : vitrel::SmartPtr<CMapBusinessDataOperatorImpl>();
  if (!facet) return;
  for (const MapBuildingId& id : ids) {
    // Value 0 shows the hiding's buildings again.
    MsgDataBuildingsHidden request;
    request.kind = kBuildingsHiddenById;
    request.value = 0.0f;
    request.id = id.first;
    facet->set(MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &request, nullptr, nullptr);
  }
}

int32_t MapViewEntry::mapMode() const {
  CMapView* view = m_view.Get();
  if (view == nullptr) return 0;
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(view);
  if (!facet) return 0;
  uint8_t record[32] = {};  // mode, time, state and a flag
  if (!facet->get(MAP_BUSINESSDATA_MAPMODESTATE, nullptr, record)) return 0;
  int32_t mode = 0;
  // The mode is the first four bytes of the record; copying them avoids reading an int through a
  // byte array of unsuitable alignment.
  memcpy(&mode, record, sizeof mode);
  return mode;
}

orvo_app::OverlayWrapper* MapViewEntry::createOverlay(int32_t kind) {
  CMapView* view = m_view.Get();
  if (view == nullptr) return nullptr;
  // Mode 0 serves only to test whether the kind is known, before a facade is built; the overlay
  // itself is created with the view's real map mode.
  if (orvo_app::DefaultOverlayPriorityIndex(kind, 0) < 0) return nullptr;
  std::unique_ptr<orvo_app::OverlayFacade> facade = orvo_app::OverlayFacade::ForView(view);
  if (!facade) return nullptr;
  return facade->createOverlay(kind, mapMode()).release();
}

bool MapViewEntry::queryView(uint8_t* buffer, size_t capacity, int32_t key) {
  if (buffer == nullptr || capacity == 0) return false;
  memset(buffer, 0, capacity);
  CMapView* view = m_view.Get();
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  if (framework == nullptr) return false;
  // The view's writer takes a 32-bit length; a larger buffer is only
  // partly used.
  const size_t usable = std::min(capacity, static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  // Casting an unclamped capacity of 3000000000 would not fit the 32-bit length; the clamp passes
  // 2147483647 instead.
  framework->GetMapOperations()->GetTileNames(buffer, static_cast<int32_t>(usable), key);
  return true;
}

}  // namespace veld
