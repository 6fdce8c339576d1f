/*
 * Stores a map view's facets by integer id and hands them out as counted pointers, then implements
 * three of those facets: view states, business data and animations. The typed getters name a facet
 * class and its id, while the untyped lookup asks the view and checks that the facet answers to
 * the requested id. View states collect changes under a mutex until the next update reads and
 * clears the changed flag. Business messages are counted by type, then forwarded to objects held
 * by the view's message manager.
 */
#include "map_modules/business/map_view_facets.h"

#include "map_modules/base_api/animation/animationimpl/map_animations_operator_impl.h"
#include "map_modules/business/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/map_message_manager.h"
#include "map_modules/business/map_overlays_operator_impl.h"
#include "map_modules/business/map_style_elements_operator_impl.h"
#include "map_modules/business/map_view_states_operator_impl.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/map_mode_state.h"
#include "map_modules/framework/map_posture_operator.h"
#include "map_modules/framework/map_thread_message_proxy.h"
#include "map_modules/framework/map_view.h"

namespace veld {

namespace {
constexpr char kFacetTag[] = "interface";
}  // namespace

// --- facet table ------------------------------------------------------------

bool MapFacetTable::set(int32_t id, IInterfaceBase* facet) {
  if (!isValidId(id)) return false;
  m_entries[id] = facet;
  return true;
}

// Takes over a reference the caller already holds. It is wrapped before the id check, so a
// rejected id still gives the reference up on return and the caller must not release it again.
bool MapFacetTable::adopt(int32_t id, IInterfaceBase* facet) {
  vitrel::SmartPtr<IInterfaceBase> owned(facet, vitrel::AdoptRef());
  if (!isValidId(id)) return false;
  m_entries[id] = std::move(owned);
  return true;
}

vitrel::SmartPtr<IInterfaceBase> MapFacetTable::get(int32_t id) const {
  if (!isValidId(id)) return vitrel::SmartPtr<IInterfaceBase>();
  return m_entries[id];
}

// The pointer is borrowed: no reference is added, so it is good only while the table or someone
// else keeps the facet alive.
IInterfaceBase* MapFacetTable::peek(int32_t id) const { return isValidId(id) ? m_entries[id].Get() : nullptr; }

void MapFacetTable::release(int32_t id) {
  if (isValidId(id)) m_entries[id].Reset();
}

// A keepId outside the table matches no slot, so every entry is released.
void MapFacetTable::releaseAll(int32_t keepId) {
  for (int32_t id = 0; id < kMapFacetTableSize; ++id) {
    if (id != keepId) m_entries[id].Reset();
  }
}

// --- getters ----------------------------------------------------------------

void CheckFacetIdOrDie(const IInterfaceBase* facet, int32_t id) {
  // An absent facet is not an error here; callers see it as a null pointer.
  if (facet == nullptr) return;
  const int32_t answered = facet->getInterfaceId();
  if (answered != id) {
    VELD_FATAL(kFacetTag, "[facet=%p] IDType[%d] answers id %d", static_cast<const void*>(facet), id, answered);
  }
}

vitrel::SmartPtr<IInterfaceBase> GetMapFacet(CMapView* view, int32_t id) {
  if (view == nullptr) return vitrel::SmartPtr<IInterfaceBase>();
  // getInterfaceInner hands out a reference of its own.
  vitrel::SmartPtr<IInterfaceBase> facet(view->getInterfaceInner(id), vitrel::AdoptRef());
  CheckFacetIdOrDie(facet.Get(), id);
  return facet;
}

vitrel::SmartPtr<MapStyleElementsOperatorImpl> GetMapStyleElementsOperator(CMapView* view) {
  return GetTypedMapFacet<MapStyleElementsOperatorImpl>(view, kFacetStyleElements);
}
vitrel::SmartPtr<OverlayTextureHandler> GetMapBusinessMessageFacet(CMapView* view) {
  return GetTypedMapFacet<OverlayTextureHandler>(view, kFacetOverlayTextures);
}
vitrel::SmartPtr<CMapOverlaysOperatorImpl> GetMapOverlaysOperator(CMapView* view) {
  return GetTypedMapFacet<CMapOverlaysOperatorImpl>(view, kFacetOverlays);
}
vitrel::SmartPtr<CMapBusinessDataOperatorImpl> GetMapBusinessDataOperator(CMapView* view) {
  return GetTypedMapFacet<CMapBusinessDataOperatorImpl>(view, kFacetBusinessData);
}
vitrel::SmartPtr<CMapViewStatesOperatorImpl> GetMapViewStatesOperator(CMapView* view) {
  return GetTypedMapFacet<CMapViewStatesOperatorImpl>(view, kFacetViewStates);
}
vitrel::SmartPtr<CMapAnimationsOperatorImpl> GetMapAnimationsOperator(CMapView* view) {
  return GetTypedMapFacet<CMapAnimationsOperatorImpl>(view, kFacetAnimations);
}
vitrel::SmartPtr<CMapMessageManager> GetMapMessageManager(CMapView* view) {
  return GetTypedMapFacet<CMapMessageManager>(view, kFacetMessageManager);
}
vitrel::SmartPtr<CMapPostureOperator> GetMapPostureOperator(CMapView* view) {
  return GetTypedMapFacet<CMapPostureOperator>(view, kFacetPosture);
}

// --- view states (13) -------------------------------------------------------

bool CMapViewStatesOperatorImpl::setState(int32_t id, int32_t value, int32_t /*reserved*/) {
  qtk::AutoLock lock(&m_mutex);
  auto found = m_states.find(id);
  // A first write counts as a change whatever its value: setting 1001 to 0 on an empty map returns
  // true, and repeating it returns false without touching the flag.
  if (found != m_states.end() && found->second == value) return false;
  m_states[id] = value;
  m_changed = true;
  return true;
}

bool CMapViewStatesOperatorImpl::getState(int32_t id, int32_t* out) {
  qtk::AutoLock lock(&m_mutex);
  auto found = m_states.find(id);
  // A null out is allowed, which lets a caller test only whether the state was ever set.
  if (found == m_states.end()) return false;
  if (out != nullptr) *out = found->second;
  return true;
}

void CMapViewStatesOperatorImpl::setStateMachine(vitrel::StateMachine* states) {
  qtk::AutoLock lock(&m_mutex);
  m_stateMachine = states;
}

vitrel::StateMachine* CMapViewStatesOperatorImpl::getStateMachine() {
  qtk::AutoLock lock(&m_mutex);
  return m_stateMachine;
}

bool CMapViewStatesOperatorImpl::update() {
  qtk::AutoLock lock(&m_mutex);
  // Reading and clearing happen under one lock, so a setState from another thread lands either in
  // this answer or in the next. Setting a state to 1 and back to 0 between updates still reports
  // true.
  const bool changed = m_changed;
  m_changed = false;
  return changed;
}

// --- business data (12) -----------------------------------------------------

int32_t CMapBusinessDataOperatorImpl::sendBusinessMessage(int32_t type, const void* record) {
  {
    // The count goes up before any check, so it includes messages that then fail with -1 or have
    // an unknown type. The block ends the lock early, so the calls into the manager and its
    // objects run without holding m_mutex.
    qtk::AutoLock lock(&m_mutex);
    ++m_sent[type];
  }
  if (m_view == nullptr) return -1;
  CMapMessageManager* manager = m_view->getMessageManager();
  if (manager == nullptr) return -1;
  switch (type) {
    case MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE: {
      if (record == nullptr) return -1;
      // The cast relies on the manager keeping a Business_SetMapModeState under this id; record
      // must likewise point to a MapModeState.
      auto* object = static_cast<Business_SetMapModeState*>(manager->getBusinessObject(kBusinessMapModeState));
      if (object == nullptr) return -1;
      const MapModeState& state = *static_cast<const MapModeState*>(record);
      SetMapModeState value;
      value.mode = state.mode;
      value.time = state.time;
      value.state = state.state;
      value.flag = state.flag1;
      value.force = state.force ? 1 : 0;
      object->set(m_view, value, nullptr);
      return 0;
    }
    case MAP_BUSINESSDATA_REFRESH_BASEMAP: {
      auto* object = static_cast<Business_RefreshRequest*>(manager->getBusinessObject(kBusinessRefreshRequest));
      if (object == nullptr) return -1;
      object->set(m_view);
      return 0;
    }
    default:
      return -1;
  }
}

bool CMapBusinessDataOperatorImpl::getBusinessData(int32_t type, int32_t /*reserved*/, void* out) {
  if (m_view == nullptr || out == nullptr) return false;
  // Both mode-state types read the same value from the view, and out must point to a MapModeState.
  // For other types out stays untouched.
  if (type != MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE && type != MAP_MAPCONTROLLER_BUSINESSDATA_GETMAPMODESTATE) {
    return false;
  }
  *static_cast<MapModeState*>(out) = m_view->getMapModeTimeState(false);
  return true;
}

int32_t CMapBusinessDataOperatorImpl::getSentCount(int32_t type) const {
  qtk::AutoLock lock(&m_mutex);
  // Uses find rather than indexing, so asking about a type never sent gives 0 without inserting an
  // entry.
  auto found = m_sent.find(type);
  return found == m_sent.end() ? 0 : found->second;
}

// --- animations (14) --------------------------------------------------------

int32_t CMapAnimationsOperatorImpl::addAnimationData(const MapAnimationData& /*data*/) { return m_nextId.fetch_add(1); }

void CMapAnimationsOperatorImpl::stop(int32_t /*kind*/, bool /*finish*/, int32_t /*id*/) {}

}  // namespace veld
