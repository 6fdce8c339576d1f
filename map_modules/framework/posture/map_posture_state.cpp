/*
 * Decides which camera set a posture works on and routes camera, state machine and parameter
 * access through it. The set is either borrowed from the view or owned; cameraSet points to the
 * one in use, and ownedCameraSet is filled only in the owned case, so it alone decides deletion.
 * Binding a view or handing in a set comes first, as lookups before that fall back to defaults and
 * writes are dropped. The copy functions then move camera and posture values between states while
 * controlling the forced centred projection separately.
 */
#include "map_modules/framework/posture/map_posture_state.h"

#include <stdio.h>

#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// The current camera set of the view's user parameters.
CZvCameraControlSet* PostureStateViewCameraSet(IMapView* view) {
  // A null view and a view without user parameters are treated alike: there is no set to offer.
  IMapUserParameter* params = view != nullptr ? view->getUserParameter() : nullptr;
  if (params == nullptr) return nullptr;
  // Creates the view's camera sets once (later calls do nothing).
  params->BindFramework(view->GetMapEnv());
  return params->getCameraControlSet();
}

// The view's state machine takes precedence; the one of the camera's framework serves a posture
// whose view is absent or has none. The result may be null, so callers have to test it.
vitrel::StateMachine* PostureStateMachine(IMapView* view, CZvMapCameraControl* camera) {
  if (view != nullptr) {
    if (vitrel::StateMachine* states = view->getStateMachine()) return states;
  }
  if (camera != nullptr && camera->getFramework() != nullptr) return camera->getFramework()->GetStateMachine();
  return nullptr;
}

}  // namespace

MapPostureState::MapPostureState(const void* postureAddress) : owner(postureAddress) {}

// Defined in this file because deleting through unique_ptr needs the full CZvCameraControlSet
// type, which the header only forward-declares. A set borrowed from the view is left alone.
MapPostureState::~MapPostureState() { releaseCameraSet(); }

// Looked up afresh on each call, so callers should not hold the pointer across a scene switch or a
// change of set.
CZvMapCameraControl* MapPostureState::camera() const { return cameraSet != nullptr ? cameraSet->current() : nullptr; }

bool MapPostureState::logOn() const {
  // The posture-log switch of the view's user parameters (on without them).
  IMapUserParameter* params = view != nullptr ? view->getUserParameter() : nullptr;
  if (params == nullptr) return true;
  return view->getViewLogFlag();
}

bool MapPostureState::readBool(int32_t id) const {
  vitrel::StateMachine* states = PostureStateMachine(view, camera());
  return states != nullptr && states->GetBool(id);
}

float MapPostureState::readFloat(int32_t id) const {
  vitrel::StateMachine* states = PostureStateMachine(view, camera());
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

// The value is dropped silently when no state machine can be reached.
void MapPostureState::writeFloat(int32_t id, float value) {
  if (vitrel::StateMachine* states = PostureStateMachine(view, camera())) states->SetFloat(id, value);
}

MapModeState MapPostureState::modeState() const {
  IMapUserParameter* params = view != nullptr ? view->getUserParameter() : nullptr;
  return params != nullptr ? params->getMapModeState() : MapModeState();
}

// Builds the note in a fixed buffer of 256 bytes: a prefix with engine and mode values when a view
// is bound, then the function, line and text. Overlong text is cut, not rejected.
void MapPostureState::takePostureNote(const char* name, int32_t line, const char* text) const {
  char note[256];
  int used = 0;
  if (view != nullptr) {
    const MapModeState mode = modeState();
    used = snprintf(note, sizeof note, "EngineId:%d&mapMode:%d&mapState:%d&mapTime:%d&", engineId, mode.mapMode,
                    mode.mapState, mode.mapTime);
    // snprintf returns a negative number on error, and otherwise the length it wanted to write,
    // which can exceed the buffer. A wanted length of 300 becomes 255, which leaves one byte for
    // the second call, enough for its terminator. Without this clamp the remaining size would wrap
    // around.
    if (used < 0) used = 0;
    if (used >= static_cast<int>(sizeof note)) used = static_cast<int>(sizeof note) - 1;
  }
  snprintf(note + used, sizeof note - static_cast<size_t>(used), "func:%s&lineno:%d&%s", name != nullptr ? name : "",
           line, text != nullptr ? text : "");
  VELD_REPORT(kPostureTag, "[this=%p]%s", owner, note);
}

// ---------------------------------------------------------------------------
// The camera set.

void MapPostureState::bindView(IMapView* owningView, int32_t flags) {
  // The view is replaced even by null, but a null view leaves the engine id, framework and camera
  // set as they were.
  view = owningView;
  if (owningView == nullptr) return;
  engineId = owningView->getEngineId();
  // A framework already in place is kept, unlike in useOwnCameraSet, which overwrites it.
  if (framework == nullptr) framework = owningView->GetMapEnv();
  // Binding another view does not change the set in use; releaseCameraSet has to run first for
  // that.
  if (cameraSet != nullptr) return;
  CZvCameraControlSet* viewSet = PostureStateViewCameraSet(owningView);
  if (viewSet == nullptr) return;
  // A detached posture works on a clone, so its camera changes stay out of the view's set. The
  // forced centred projection is set on the clone's current control only.
  if ((flags & kPostureFlagDetached) != 0) {
    ownedCameraSet = viewSet->clone();
    cameraSet = ownedCameraSet.get();
    if (CZvMapCameraControl* control = camera()) control->mutableParam().forceCentredProjection = true;
  } else {
    cameraSet = viewSet;  // the view's set: observed, not owned
  }
}

void MapPostureState::useOwnCameraSet(IMapView* owningView, std::unique_ptr<CZvCameraControlSet> set) {
  // The raw pointer is taken before the move, because `set` is null afterwards. The move then
  // deletes any set owned before, which cameraSet no longer points to.
  cameraSet = set.get();
  ownedCameraSet = std::move(set);
  view = owningView;
  if (owningView != nullptr) {
    engineId = owningView->getEngineId();
    framework = owningView->GetMapEnv();
  }
}

void MapPostureState::releaseCameraSet() {
  // The pointer is cleared first, so it never refers to a deleted set; for a borrowed set this is
  // all that happens.
  cameraSet = nullptr;
  ownedCameraSet.reset();
}

vitrel::Framework* MapPostureState::getFramework() const {
  if (framework != nullptr) return framework;
  return cameraSet != nullptr ? cameraSet->getFramework() : nullptr;
}

int32_t MapPostureState::getCurrentCameraType() const { return cameraSet != nullptr ? cameraSet->getCurrentType() : 0; }

// The caller owns the clone; null means that there was no set to copy.
std::unique_ptr<CZvCameraControlSet> MapPostureState::cloneCameraSet() const {
  return cameraSet != nullptr ? cameraSet->clone() : nullptr;
}

void MapPostureState::setRequestedZoom(float zoom) {
  if (cameraSet != nullptr) cameraSet->setRequestedZoom(zoom);
}

// Without a set the answer is 20, the same number as the fallback for the maximum zoom.
float MapPostureState::getRequestedZoom() const { return cameraSet != nullptr ? cameraSet->getRequestedZoom() : 20.0f; }

void MapPostureState::switchCameraScene(uint32_t type) {
  // Type 2 and anything above 3 are ignored, leaving the stored scene type unchanged. An accepted
  // type is stored even when there is no camera set.
  if (type != kPostureSceneNormal && type != kPostureSceneRealCity && type != kPostureSceneIndoor) return;
  sceneType = type;
  if (cameraSet != nullptr) cameraSet->switchScene(static_cast<int32_t>(type));
}

// ---------------------------------------------------------------------------
// Copies.

MapScreenAdapterParam MapPostureState::screenAdapterWith(const MapScreenAdapter& adapter) const {
  // Works on a copy, so the stored record stays as it is until the caller assigns the result.
  MapScreenAdapterParam param = screenAdapter;
  param.screenType = adapter.type;
  param.use_nx = adapter.x;
  param.use_ny = adapter.y;
  param.width = adapter.width;
  param.height = adapter.height;
  return param;
}

void MapPostureState::copyFrom(const MapPostureState* other, bool detached) {
  if (other == nullptr || other == this) return;
  // Two postures may observe the same view set; the pointer comparison avoids copying a set onto
  // itself. The posture's own values below are copied in either case.
  if (cameraSet != nullptr && other->cameraSet != nullptr && cameraSet != other->cameraSet) {
    cameraSet->copyFrom(*other->cameraSet);
  }
  // Done after the set copy, so that `detached` decides the flag whatever the copy brought along.
  if (CZvMapCameraControl* control = camera()) control->mutableParam().forceCentredProjection = detached;
  movableArea = other->movableArea;
  screenAdapter = other->screenAdapter;
  sceneType = other->sceneType;
}

// The camera set is not copied here. One has to be in place already for the flag to be cleared,
// since without a control that step is skipped.
void MapPostureState::takeCloneOf(const MapPostureState& source) {
  framework = source.framework;
  if (CZvMapCameraControl* control = camera()) control->mutableParam().forceCentredProjection = false;
  movableArea = source.movableArea;
  mapZoomScale = source.mapZoomScale;
  screenAdapter = source.screenAdapter;
}

void MapPostureState::takeSnapshot(const MapPostureState& snapshot) {
  CZvMapCameraControl* control = camera();
  // Read before copyFrom, which overwrites the flag; passing the saved value back keeps this
  // posture attached or detached as it was.
  const bool detached = control != nullptr && control->param().forceCentredProjection;
  copyFrom(&snapshot, detached);
  mapZoomScale = snapshot.mapZoomScale;
  // Only the stored word changes: taking over kPostureFlagDetached this way does not create a
  // private camera set.
  postureFlags = snapshot.postureFlags;
  sceneType = snapshot.sceneType;
}

}  // namespace veld
