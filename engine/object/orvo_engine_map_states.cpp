// OrvoEngineMapStates: map-state objects and camera queries of an engine's
// view.
#include "engine/object/orvo_engine_map_states.h"

#include <memory>

#include "engine/map_state_accessor.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_view_binding.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "platform/log.h"

OrvoEngineMapStates::OrvoEngineMapStates(const OrvoEngineViewBinding& binding) : m_binding(binding) {}

// Looked up again on each call and never kept, so a query sees the state the binding holds at that
// moment. Callers must test the result for null.
orvo_app::MapStateAccessor* OrvoEngineMapStates::ownState() { return m_binding.findMapState(m_binding.engineId()); }

// ---------------------------------------------------------------------------
// The host's map-state objects

orvo_app::MapStateAccessor* OrvoEngineMapStates::newMapState(int32_t engineId) {
  // An id with no view entry gives null, so the host must test the result before using it.
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  // A plain pointer by the interface's contract: the caller gives it back to
  // destroyMapState, which takes the ownership back.
  return entry != nullptr ? entry->newMapState().release() : nullptr;
}

void OrvoEngineMapStates::destroyMapState(orvo_app::MapStateAccessor* state) {
  // Null is accepted because newMapState can return it; the host may hand back whatever it got.
  if (state == nullptr) return;
  const orvo_app::MapStateAccessor* own = ownState();
  // Only states made by newMapState belong to the caller; the map-state
  // object of any view entry (this engine's or another's) stays.
  if (state == m_binding.currentMapState() || state == own || !state->ownsPosture()) {
    // A refused state is only logged and stays alive, so pointers to it remain usable after the
    // call.
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "invalid state delete, m_mapState delete by ~VeldOrvoEngine()!!!");
    return;
  }
  // The unique_ptr deletes the state when the method ends, so releasePosture still runs on a whole
  // object. The caller's pointer is dead afterwards.
  std::unique_ptr<orvo_app::MapStateAccessor> owned(state);  // from newMapState
  owned->releasePosture();
}

orvo_app::MapStateAccessor* OrvoEngineMapStates::getCurrentMapState(int32_t engineId) {
  // The result is borrowed from the view and must not be deleted by the caller.
  return m_binding.findMapState(engineId);
}

void OrvoEngineMapStates::setMapState(int32_t engineId, orvo_app::MapStateAccessor* state) {
  // A null state is ignored, so this call cannot be used to clear the state of a view.
  if (state == nullptr) return;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  if (entry != nullptr) entry->setMapState(state);
}

void OrvoEngineMapStates::setProjectionCenter(int32_t engineId, float x, float y) {
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  if (entry == nullptr) return;
  // The posture facet can be missing even when the entry exists, hence the second test; the call
  // then does nothing.
  vitrel::SmartPtr<veld::CMapPostureOperator> posture = entry->postureFacet();
  if (posture) posture->setProjectionCenter(x, y);
}

// ---------------------------------------------------------------------------
// Camera queries

OrvoSize2D OrvoEngineMapStates::getViewSize() {
  // Comes from the binding alone, so unlike the other camera queries it does not depend on a map
  // state.
  OrvoSize2D size;
  size.width = m_binding.viewWidth();
  size.height = m_binding.viewHeight();
  return size;
}

// On a turned or tilted map the four corners do not form an upright rectangle, so the result can
// cover ground that is not on the screen.
OrvoRect2D OrvoEngineMapStates::getVisibleWorldRect() {
  // Without a map state the quad is all zeros and so is its rectangle.
  return BoundingRectOf(OrvoEngineMapStates::getVisibleWorldQuad());
}

OrvoQuad2D OrvoEngineMapStates::getVisibleWorldQuad() {
  orvo_app::MapStateAccessor* state = ownState();
  if (state == nullptr) return OrvoQuad2D();
  // The sky height goes in with the view size because a tilted map can show sky at the top of the
  // screen, where no ground point exists for a corner.
  return state->quadBelowSky(state->getSkyHeight(), static_cast<float>(m_binding.viewWidth()),
                             static_cast<float>(m_binding.viewHeight()));
}

OrvoPoint2D OrvoEngineMapStates::getMapCenter() {
  OrvoPoint2D point;
  orvo_app::MapStateAccessor* state = ownState();
  if (state == nullptr) return point;
  const orvo_app::MapStatePoint centre = state->getMapCenter();
  point.x = centre.x;
  point.y = centre.y;
  return point;
}

float OrvoEngineMapStates::getMapZoomer() {
  orvo_app::MapStateAccessor* state = ownState();
  return state != nullptr ? state->getMapZoomer() : 0.0f;
}

float OrvoEngineMapStates::getCameraDegree() {
  orvo_app::MapStateAccessor* state = ownState();
  return state != nullptr ? state->getCameraDegree() : 0.0f;
}

float OrvoEngineMapStates::getMapAngle() {
  orvo_app::MapStateAccessor* state = ownState();
  return state != nullptr ? state->getMapAngle() : 0.0f;
}

float OrvoEngineMapStates::getFieldOfView() {
  orvo_app::MapStateAccessor* state = ownState();
  return state != nullptr ? state->fieldOfView() : 0.0f;
}

// The matrices are returned by value: each caller gets its own copy, so maps
// on different threads never overwrite each other's answer.
OrvoMatrix4 OrvoEngineMapStates::getViewMatrix() {
  // The accessor's names do not tell the two matrices apart: A is the view matrix and B, used in
  // getProjectionMatrix, is the projection. Exchanging them would also spoil the product in
  // getViewProjectionMatrix.
  orvo_app::MapStateAccessor* state = ownState();
  return state != nullptr ? MatrixOf(state->cacheMatrixA()) : OrvoMatrix4();
}

OrvoMatrix4 OrvoEngineMapStates::getProjectionMatrix() {
  orvo_app::MapStateAccessor* state = ownState();
  return state != nullptr ? MatrixOf(state->cacheMatrixB()) : OrvoMatrix4();
}

// Projection is the first factor and view the second. Matrix products do not commute, so the order
// must stay.
OrvoMatrix4 OrvoEngineMapStates::getViewProjectionMatrix() { return ProductOf(getProjectionMatrix(), getViewMatrix()); }

void OrvoEngineMapStates::screenToP20Point(float screenX, float screenY, double* outX, double* outY) {
  orvo_app::MapStateAccessor* state = ownState();
  // Without a state the outputs keep what the caller put there, so set them before the call.
  // Either pointer may be null when only one coordinate is wanted.
  if (state == nullptr) return;
  const orvo_app::MapStatePoint p = state->screenToWorld(screenX, screenY);
  if (outX != nullptr) *outX = p.x;
  if (outY != nullptr) *outY = p.y;
}

void OrvoEngineMapStates::p20ToScreenPoint(double x, double y, double z, float* outX, float* outY) {
  orvo_app::MapStateAccessor* state = ownState();
  if (state == nullptr) return;
  const orvo_app::MapStatePoint p = state->p20ToScreenPoint(x, y, z);
  // World coordinates come in as doubles; only the screen result is narrowed. A float holds whole
  // numbers exactly up to 16,777,216, far beyond any screen position.
  if (outX != nullptr) *outX = static_cast<float>(p.x);
  if (outY != nullptr) *outY = static_cast<float>(p.y);
}

float OrvoEngineMapStates::getGLUnitWithWin(int32_t pixels, float zoom) {
  // Declared outside the branch so that a temporary state lives until the return statement has
  // used it through `state`.
  std::unique_ptr<orvo_app::MapStateAccessor> temporary;
  orvo_app::MapStateAccessor* state = nullptr;
  // A positive zoom asks about that zoom, not the one on screen: 15 is answered by a temporary
  // state, while 0 or a negative value uses the current state. The temporary state keeps the
  // visible map's zoom untouched.
  if (zoom > 0.0f) {
    veld::MapViewEntry* entry = m_binding.findEntry(m_binding.engineId());
    if (entry != nullptr) temporary = entry->newMapState();
    if (temporary == nullptr) return 0.0f;
    temporary->setMapZoomer(zoom);
    // Must follow setMapZoomer, so that the values derived from the zoom are up to date before the
    // unit is read.
    temporary->recalculate();
    state = temporary.get();
  } else {
    state = ownState();
    if (state == nullptr) return 0.0f;
  }
  return state->getGLUnitWithWin(pixels);
}
