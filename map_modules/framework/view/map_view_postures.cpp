/*
 * Runs one logic frame of posture work on a working copy obtained from the operator's frameSync()
 * and hands that copy back through updatePostureInner. Within the step, posture messages come
 * first, then the globe check, then either gestures or animations, with one navigation pass placed
 * after whichever of the two ran. Each stage that changes something asks the view for a render,
 * and the main ones leave a bit in the copy's change flags. create() has to run before the step
 * has any effect, and after release() the step does nothing again. The log lines between the
 * stages show how the posture moves through the frame.
 */
#include "map_modules/framework/view/map_view_postures.h"

#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/frame/map_view_canvas_pair.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr char kViewPostureTagAnimation[] = "animation";
constexpr char kViewPostureTagPosture[] = "MapPosture";

// Engine states the posture step reads and writes.
constexpr int32_t kViewPostureStateSceneId = 46;        // int
constexpr int32_t kViewPostureStateMinZoom = 99;        // int
constexpr int32_t kViewPostureStateGlobeAllowed = 122;  // bool
constexpr int32_t kViewPostureStateShowEarth = 305;     // bool

// Render request reasons of the posture step.
constexpr int32_t kViewPostureReasonGesture = 1;
constexpr int32_t kViewPostureReasonPosture = 30;
constexpr int32_t kViewPostureReasonNavigation = 31;
constexpr int32_t kViewPostureReasonAnimation = 33;

// Change flags a posture collects in doMapViewProcessEvent.
constexpr int32_t kViewPostureChangePosture = 1;
constexpr int32_t kViewPostureChangeGesture = 2;
constexpr int32_t kViewPostureChangeAnimation = 4;
constexpr int32_t kViewPostureChangeNavigation = 8;

// Animation states of the posture step.
constexpr int32_t kViewPostureAnimationIdle = 0;
constexpr int32_t kViewPostureAnimationRunning = 1;
constexpr int32_t kViewPostureAnimationFinished = 2;

// A missing state machine reads as false here and as 0 in the integer reader, so callers need no
// null check of their own.
bool ViewPostureBool(vitrel::StateMachine* states, int32_t id) { return states != nullptr && states->GetBool(id); }
int32_t ViewPostureInt(vitrel::StateMachine* states, int32_t id) { return states != nullptr ? states->GetInt(id) : 0; }
void ViewPostureSetStateBool(vitrel::StateMachine* states, int32_t id, bool on) {
  if (states != nullptr) states->SetBool(id, on);
}

}  // namespace

// No posture or operator exists yet after construction; until create() runs, postureStep returns
// at its first check.
MapViewPostures::MapViewPostures(IMapViewOwner& view)
    : m_view(view), m_animationController(vitrel::MakeSmart<Animation::MapAnimationController>()) {}

// Defined here rather than in the header because the unique_ptr members need the complete posture
// and camera-control types to delete them, and the header only forward-declares those.
MapViewPostures::~MapViewPostures() {}

void MapViewPostures::createCameraControl() { m_cameraControl.reset(new CZvMapCameraControl()); }

void MapViewPostures::releaseCameraControl() { m_cameraControl.reset(); }

// The operator receives a raw pointer to the view posture, which stays owned by this object. The
// posture is therefore made and bound to its framework and view before the operator is built over
// it.
void MapViewPostures::create(vitrel::Framework* mapEnv) {
  m_posture.reset(new CMapPostureImpl());
  m_posture->state().framework = mapEnv;
  m_posture->state().bindView(&m_view, 0);
  m_postureOperator = vitrel::SmartPtr<CMapPostureOperator>::Adopt(new CMapPostureOperator(&m_view, m_posture.get()));
  // The posture the view's camera animations drive.
  m_animPosture.reset(new CMapPostureImpl());
  m_animPosture->frameRecord().animation = true;
  m_animPosture->state().framework = mapEnv;
  m_animPosture->state().bindView(&m_view, 0);
}

void MapViewPostures::release() {
  // The reference to the operator is dropped before the posture it points at. Clearing it also
  // turns later postureStep calls into no-ops.
  m_postureOperator = nullptr;
  m_posture.reset();
  m_animPosture.reset();
}

bool MapViewPostures::isGlobeShown() const {
  vitrel::StateMachine* states = m_view.getStateMachine();
  // The id is checked against the bool table before it is read, so an engine state table without
  // the globe entry counts as globe not shown.
  if (states == nullptr || !states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateGlobe)) return false;
  return states->GetBool(vitrel::kBoolStateGlobe);
}

// ---------------------------------------------------------------------------
// Posture step (logic thread, inside the view's frame step); also the globe
// check and the posture log.

void MapViewPostures::postureStep(int32_t sceneType) {
  if (!m_postureOperator) return;
  // The step never deletes the copy; the same pointer goes back to frameSync() in
  // updatePostureInner.
  CMapPostureImpl* posture = m_postureOperator->frameSync().cloneMapPostureInner();
  if (posture == nullptr) return;
  doPrintfPostureLog("after cloneMapPostureInner", posture, true);
  doMapViewProcessEvent(posture, sceneType);
}

// Needs a posture operator, because both branches hand the posture back through it without a
// check; postureStep has made sure of it. Once the null check has passed there is no early return,
// so a canvas frame begun here is also ended here.
void MapViewPostures::doMapViewProcessEvent(CMapPostureImpl* posture, int32_t mode) {
  if (posture == nullptr) return;
  CMapMessageManager* manager = m_view.getMessageManager();
  MapViewCanvasPair* canvases = m_view.getCanvases();
  int32_t flags = 0;
  // The canvas records the frame's posture work.
  if (canvases) canvases->beginDefault();

  // Posture messages, then the globe check.
  const bool postureApplied = manager != nullptr && manager->processPostureMessages(posture);
  // Runs in each step, whether or not a posture message arrived, so the minimum zoom is on the
  // posture before gestures or animations work on it.
  showEarthCheck(posture);
  doPrintfPostureLog("after ProcessPostureMsg", posture, postureApplied);
  if (postureApplied) {
    m_view.RequireMapRender(kViewPostureReasonPosture);
    flags |= kViewPostureChangePosture;
  }
  // Gestures, else animations.
  const bool realCity = posture->state().sceneType == kPostureSceneRealCity;

  // The call itself consumes the gesture messages. When it returns true, the else branch is
  // skipped: pending animation data is not converted and no template animation advances in this
  // frame.
  if (manager != nullptr && manager->processGestureMessages(posture)) {
    // Gestures win the frame: navigation follows them, animations wait.
    posture->frameRecord().changeFlags = flags | kViewPostureChangeGesture;
    doPrintfPostureLog("after ProcessGestureMsg", posture, true);
    // The result is only logged. The change flags were stored before this call, so navigation adds
    // neither its flag nor its render reason in a gesture frame.
    const bool navi = manager->processNaviMessages(posture, true);
    doPrintfPostureLog("after ProcessNaviMsg true", posture, navi);
    // From here on the log line prints the operator's posture instead of the working copy, which
    // shows what was actually taken over.
    m_postureOperator->frameSync().updatePostureInner(posture);
    doPrintfPostureLog("after updatePostureInner 1", m_postureOperator->getMapPosture(), true);
    m_view.RequireMapRender(kViewPostureReasonGesture);
  } else {
    // Animations.
    int32_t animation = kViewPostureAnimationIdle;
    vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations =
        GetTypedMapFacet<CMapAnimationsOperatorImpl>(&m_view, kFacetAnimations);
    // Pending camera animation data becomes template animations.
    const bool preProcessed = animations && animations->processAnimationData(posture);
    if (realCity) {
      // Comes after processAnimationData, so animations just created from this frame's data are
      // removed together with the older ones.
      if (animations) animations->removeEverything();
      stopSceneAnimations();
      if (m_view.getViewLogFlag()) {
        MapLogPrint(kMapLogInfo, kViewPostureTagAnimation, __func__, __LINE__,
                    "[this=%p][engineid=%d]SCENE_TYPE_REALCITY MapAnimationStateTypeFinished",
                    static_cast<void*>(&m_view), m_view.getEngineId());
      }
      // Finished is chosen even if nothing was playing. The navigation pass below then runs, and
      // the observers get onAnimationFinished in each real-city frame without a gesture.
      animation = kViewPostureAnimationFinished;
    } else {
      const int32_t played = animations ? animations->doAnimations(posture) : 0;
      // When no template animation reports a state, converted data decides first: preProcessed
      // true gives running in all modes. Otherwise mode 1 gives running, mode 2 finished and other
      // values idle. For example, mode 2 with no converted data ends as finished and notifies the
      // observers, while mode 0 ends as idle and does not.
      if (played == 0) {
        if (mode == 1) {
          animation = kViewPostureAnimationRunning;
        } else if (mode == 2) {
          animation = preProcessed ? kViewPostureAnimationRunning : kViewPostureAnimationFinished;
        } else {
          animation = preProcessed ? kViewPostureAnimationRunning : kViewPostureAnimationIdle;
        }
      } else {
        // A state reported by the template animations overrides the mode, so mode 1 does not keep
        // the frame running once they return finished.
        animation = played;
      }
      posture->animation().syncAnimAttr();
      doPrintfPostureLog("after doAnimations", posture, animation == kViewPostureAnimationRunning);
      if (animation == kViewPostureAnimationRunning) {
        // As after a gesture, the navigation result is only logged; the render request below is
        // made for the running animation either way.
        const bool navi = manager != nullptr && manager->processNaviMessages(posture, true);
        doPrintfPostureLog("after ProcessNaviMsg true", posture, navi);
        m_view.RequireMapRender(kViewPostureReasonAnimation);
        flags |= kViewPostureChangeAnimation;
      }
    }
    // Navigation, then the posture becomes the current one.
    if (realCity || animation != kViewPostureAnimationRunning) {
      // The counterpart of the two calls with true: a frame makes one navigation pass, and passes
      // false only if neither a gesture nor a running animation holds the posture. Only this pass
      // can set the navigation flag.
      const bool navi = manager != nullptr && manager->processNaviMessages(posture, false);
      if (navi) {
        m_view.RequireMapRender(kViewPostureReasonNavigation);
        flags |= kViewPostureChangeNavigation;
      }
      doPrintfPostureLog("after ProcessNaviMsg false", posture, navi);
    }
    // The flags must be on the posture before it is handed over. Applied posture messages followed
    // by applied navigation store 1 | 8 = 9; posture messages with a running animation store 1 | 4
    // = 5.
    posture->frameRecord().changeFlags = flags;
    m_postureOperator->frameSync().updatePostureInner(posture);
    doPrintfPostureLog("after updatePostureInner 2", m_postureOperator->getMapPosture(), true);
    // Observers are told after updatePostureInner, so one that asks for the current posture gets
    // the result of this frame.
    if (animation == kViewPostureAnimationFinished && m_view.parts().observerMgr.get() != nullptr) {
      m_view.parts().observerMgr.get()->onAnimationFinished(m_view.getEngineId());
    }
  }

  // The parallel view animations; a real-city scene logs their stop
  // again.
  if (realCity) {
    if (m_view.getViewLogFlag()) {
      MapLogPrint(kMapLogInfo, kViewPostureTagAnimation, __func__, __LINE__,
                  "[this=%p][engineid=%d]SCENE_TYPE_REALCITY MapAnimationStateTypeFinished",
                  static_cast<void*>(&m_view), m_view.getEngineId());
    }
  } else {
    vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations =
        GetTypedMapFacet<CMapAnimationsOperatorImpl>(&m_view, kFacetAnimations);
    // Runs in gesture frames too, and after the posture was handed over. A running result
    // therefore asks for another render but no longer appears in the change flags.
    if (animations && animations->doAnimationEx(posture) == kViewPostureAnimationRunning) {
      m_view.RequireMapRender(kViewPostureReasonAnimation);
    }
  }
  doPrintfPostureLog("after doAnimationEx", posture, false);
  // The canvas ends its frame.
  if (canvases) canvases->endDefault();
}

void MapViewPostures::stopSceneAnimations() {
  vitrel::SmartPtr<CMapSceneAnimationManager> scenes =
      vitrel::ServiceTable(m_view.GetMapEnv()).Find(kSceneAnimationManagerService);
  // An environment without the scene animation service has nothing to stop.
  if (scenes) scenes->stop(kAnimationElementNone, true, -1);
}

void MapViewPostures::showEarthCheck(CMapPostureImpl* posture) {
  vitrel::StateMachine* states = m_view.getStateMachine();
  // No scene zoom-range table is loaded in this build: the scene of state 46
  // has no enabled record, so the globe stays off.
  (void)ViewPostureInt(states, kViewPostureStateSceneId);
  (void)ViewPostureBool(states, kViewPostureStateGlobeAllowed);
  // Without a state machine the minimum zoom becomes 0.
  posture->setMinZoomLevel(static_cast<float>(ViewPostureInt(states, kViewPostureStateMinZoom)));
  // Written in each step, so a true value set elsewhere lasts no longer than the next posture
  // step.
  ViewPostureSetStateBool(states, kViewPostureStateShowEarth, false);
}

void MapViewPostures::doPrintfPostureLog(const char* label, CMapPostureImpl* posture, bool result) {
  // Checked before anything is read, so the many calls in a step cost little while the view log is
  // off.
  if (!m_view.getViewLogFlag() || posture == nullptr) return;
  const MapPostureValues& v = posture->values();
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  if (m_postureOperator) {
    // The bound comes from the operator, not from `posture`. In lines logged before
    // updatePostureInner it need not match the centre and zoom printed beside it; without an
    // operator it stays all zeros.
    const MapPostureRect bound = m_postureOperator->getMapBound();
    left = bound.left;
    top = bound.top;
    right = bound.right;
    bottom = bound.bottom;
  }
  const double pixelToWorld = 0.0;  // the posture keeps no pixel scale in this build
  MapLogPrint(kMapLogInfo, kViewPostureTagPosture, __func__, __LINE__,
              "[this=%p][engineid=%d][engineId]:%d [posture]=%p, :%s, retValue=%d, centerXYZ=[%f,%f,%f], "
              "zoomLeve=%f, pitchAngle=%f, mapAngle=%f, screenXY=[%f,%f], wh=[%f,%f], pixelToWorld=%f, "
              "bound=[%f,%f,%f,%f]",
              static_cast<void*>(&m_view), m_view.getEngineId(), m_view.getEngineId(), static_cast<void*>(posture),
              label, result ? 1 : 0, v.centerX, v.centerY, v.centerZ, static_cast<double>(v.zoomLevel),
              static_cast<double>(v.pitch), static_cast<double>(v.mapAngle), static_cast<double>(v.projectionCenterX),
              static_cast<double>(v.projectionCenterY), static_cast<double>(v.screenWidth),
              static_cast<double>(v.screenHeight), pixelToWorld, left, top, right, bottom);
}

}  // namespace veld
