// The frame step of a map view: the logic step Culling (logic thread) with
// its inner stages, and the render side (GL thread): CanRender, begin render,
// Render, end of frame, Blend, plus the frame commit and ReclaimMemory. The
// posture step the logic step runs is in map_view_posture.cpp.
//
// The render device drives a view through the device-facing hooks at the
// end of this file; a view inside a base view routes them through the base
// view's phases (status marks, the view's task queues, hooks), which call
// back into the operations here.
#include <inttypes.h>
#include <stdio.h>

#include "map_modules/business/map_animations_operator_impl.h"
#include "map_modules/business/map_message_manager.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/business/map_view_states_operator_impl.h"
#include "map_modules/framework/view/fluency_statistics.h"
#include "map_modules/framework/view/lane_avoid_block.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_resource_cache.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_texture_cache.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_canvas_pair.h"
#include "map_modules/framework/view/map_view_fps_controller.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_render_controler.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/pipeline/base_view.h"
#include "render/system/render_system.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

constexpr char kViewFrameStepTagView[] = "mapview";
constexpr char kViewFrameStepTagCpuTime[] = "map.cputime";


// Registry objects of the base view.
constexpr int32_t kViewFrameRegistryTransition = 5;

// Render request reasons of the frame step.
constexpr int32_t kViewFrameReasonViewStates = 32;

// The boolean value of the logic result list: one byte of kind 4.
constexpr uint32_t kViewFrameBoolValueKind = 4;
// Lists of at least this many values are not taken as a logic result.
constexpr int32_t kViewFrameResultCountLimit = 1 << 26;

void ViewFrameSetBool(vitrel::Value* value, bool on) {
  const uint8_t byte = on ? 1 : 0;
  value->SetBytes(&byte, 1, kViewFrameBoolValueKind);
}

bool ViewFrameGetBool(const vitrel::Value* value) {
  if (value == nullptr || value->GetKind() != kViewFrameBoolValueKind || value->GetSize() != 1) return false;
  return *static_cast<const uint8_t*>(value->Data()) != 0;
}

bool ViewFrameBool(vitrel::StateMachine* states, int32_t id) { return states != nullptr && states->GetBool(id); }
int32_t ViewFrameInt(vitrel::StateMachine* states, int32_t id) { return states != nullptr ? states->GetInt(id) : 0; }
void ViewFrameSetStateBool(vitrel::StateMachine* states, int32_t id, bool on) {
  if (states != nullptr) states->SetBool(id, on);
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame flags


void CMapView::setFPSControl(bool on) { m_fpsControl = on; }
void CMapView::setFPSFixed(bool on) { m_fpsFixed = on; }
bool CMapView::getFPSControl() const { return m_fpsControl; }
bool CMapView::getCanRenderFlag() const { return m_canRender; }
bool CMapView::getRenderEnabledFlag() const { return m_renderEnabled; }
bool CMapView::getRenderedOnceFlag() const { return m_renderedOnce; }
bool CMapView::getFrameRenderedFlag() const { return m_frameRendered; }

// ---------------------------------------------------------------------------
// Logic step

void CMapView::Culling(int32_t frameArg) {
  // Nothing of a view that is not alive, not even its queues.
  if (!isAlive()) return;
  const bool log = getViewLogFlag();
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d begin ====>", static_cast<void*>(this),
              m_engineId, m_engineId);
  }
  // The logic result: one boolean, false until the inner step says more.
  if (m_logicResult.Count() == 0) {
    vitrel::Value value;
    ViewFrameSetBool(&value, false);
    m_logicResult.Add(value);
  } else {
    ViewFrameSetBool(m_logicResult.Get(0), false);
  }
  logicInnerStep(&m_logicResult);
  // Post-culling messages: texture business objects 7, then 6.
  CMapMessageManager* manager = getMessageManager();
  if (manager != nullptr) manager->processTextureObjects(this);
  // Lane-avoid block and fluency statistics.
  if (m_fluencyStatistics) m_fluencyStatistics->Process();
  vitrel::Framework* env = GetMapEnv();
  vitrel::StateMachine* states = getStateMachine();
  // The framework update runs when the logic step produced a frame.
  if (m_logicResult.Count() < kViewFrameResultCountLimit && ViewFrameGetBool(m_logicResult.Get(0))) {
    if (log) {
      MapLogPrint(kMapLogInfo, kViewFrameStepTagView, "Debug_doPrintMapViewLog(CMapView *)", __LINE__, "%s",
                  frameDebugText(ViewFrameBool(states, vitrel::kBoolStateShowEarth)).c_str());
    }
    if (m_fpsControl) m_renderedOnce = false;
    if (env != nullptr) env->UpdateLogic(frameArg);
  }
  // End the canvas frame so its commands are flushed.
  if (m_canvases) {
    m_canvases->beginDefault();
    m_canvases->endDefault();
  }
  // 11., 12.
  if (m_mapper) m_mapper->GetRenderControler()->PostRenderMap();
  if (!m_fpsFixed && m_fpsController) m_fpsController->UpdateFPS();
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d end <====", static_cast<void*>(this), m_engineId,
              m_engineId);
  }
}

std::string CMapView::frameDebugText(bool showEarth) const {
  const MapPostureValues v = m_posture ? m_posture->values() : MapPostureValues();
  char text[512];
  snprintf(text, sizeof text,
           "[engineid=%d]cameraCtl=%p, center=[%f,%f,%f], viewport=[%d,%d,%d,%d,%d,%d], zoom=%f, minmax=[%d,%d], "
           "zoomscale=%f, zoomvalue=%f, pitch=%f, angle=%f, fTextScale=%f, showEarth=%d, ",
           m_engineId, static_cast<void*>(m_cameraControl.get()), v.centerX, v.centerY, v.centerZ, m_viewport[0],
           m_viewport[1], m_viewport[2], m_viewport[3], m_viewport[4], m_viewport[5],
           static_cast<double>(v.zoomLevel), static_cast<int32_t>(v.maxZoomLevel),
           static_cast<int32_t>(v.minZoomLevel), static_cast<double>(v.zoomScale),
           static_cast<double>(v.zoomLevel), static_cast<double>(v.pitch), static_cast<double>(v.mapAngle),
           static_cast<double>(m_textScaleBase), showEarth ? 1 : 0);
  return text;
}

void CMapView::logicInnerStep(vitrel::Variants* result) {
  vitrel::StateMachine* states = getStateMachine();
  const bool running = ViewFrameBool(states, vitrel::kBoolStateMapRunning);
  CMapMessageManager* manager = getMessageManager();

  // View states, language, state queue and business objects 0-4.
  if (m_canvases) m_canvases->beginDefault();
  bool changed = false;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> viewStates =
      GetTypedMapFacet<CMapViewStatesOperatorImpl>(this, kFacetViewStates);
  if (viewStates) changed = viewStates->applyPendingStates();
  if (manager != nullptr) {
    manager->processLanguageObject(this);
    CMapPostureImpl* posture = m_postureOperator ? m_postureOperator->getMapPosture() : nullptr;
    if (manager->processTypedQueue(MapMessageTypeState, posture)) changed = true;
    manager->processBusinessObjects(this);
  }
  if (m_canvases) m_canvases->endDefault();
  if (changed) RequireMapRender(kViewFrameReasonViewStates);

  // A stopped map produces no frame.
  if (!running) {
    ViewFrameSetBool(result->Get(0), false);
    if (m_fpsControl) m_renderedOnce = true;
    return;
  }

  vitrel::Framework* env = GetMapEnv();
  vitrel::ObjectRegistry* registry = env != nullptr ? env->GetObjectRegistry() : nullptr;
  // The fade transition advances.
  if (ViewFrameBool(states, vitrel::kBoolStateAdvanceFadeTransition) && registry != nullptr) {
    vitrel::SmartPtr<vitrel::RegistryObject> transition = registry->Find(kViewFrameRegistryTransition);
    if (transition) transition->Update(0);
    if (ViewFrameBool(states, vitrel::kBoolStateTransitionDone)) {
      ViewFrameSetStateBool(states, vitrel::kBoolStateTransitionRuns, false);
      ViewFrameSetStateBool(states, vitrel::kBoolStateTransitionDone, false);
    }
  }
  // Parameters, posture, camera and culling.
  if (m_mapper) {
    m_mapper->GetUserParameter()->FrameUpdate();
    m_mapper->GetRenderControler()->PreUpdate();
  }
  // Template animations write their attributes first; the posture step
  // applies them (its mode is the controller's result).
  postureStep(m_animationController ? m_animationController->update() : 0);
  ViewFrameSetStateBool(states, vitrel::kBoolStateCulled, false);
  if (m_mapper) {
    m_mapper->GetRenderControler()->PreCulling();
    m_mapper->GetUserParameter()->CompareMapState();
    // The scenes cull the camera's view of this frame, with this frame's
    // runtime state.
    m_mapper->PublishCullView();
    m_mapper->UpdateRuntimeState();
  }
  ViewFrameSetBool(result->Get(0), ViewFrameBool(states, vitrel::kBoolStateLogicProducedFrame));
}

void CMapView::commitFrame(int32_t frameArg) {
  vitrel::Framework* env = GetMapEnv();
  if (env != nullptr) env->CommitFrame(frameArg);
}

// ---------------------------------------------------------------------------
// Render side

bool CMapView::CanRender(bool checkFrameRate) {
  bool result = true;
  if (!m_fpsControl) {
    result = true;
  } else if (!checkFrameRate) {
    result = m_canRender;
  } else {
    vitrel::FrameGate* gate = getBaseView() != nullptr ? getBaseView()->GetFrameGate() : nullptr;
    const bool due = gate == nullptr || gate->ShouldRender(qtk::MonotonicMillis());
    const int32_t fps = gate != nullptr ? gate->GetRenderFrameRate() : 0;
    if (!due && m_fpsFixed) {
      // An overview render of the environment would keep the frame; there
      // is none in this build.
      const bool overviewBusy = false;
      result = !overviewBusy;
      if (getViewLogFlag()) {
        VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d][fpscontroll] canRender eagleEye engineId=%d m_canRender=%d\n",
                  static_cast<void*>(this), m_engineId, m_engineId, result ? 1 : 0);
      }
    } else {
      result = due;
    }
    if (getViewLogFlag()) {
      VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d][fpscontroll] canRender engineId=%d canRender=%d fps=%d\n",
                static_cast<void*>(this), m_engineId, m_engineId, result ? 1 : 0, fps);
    }
  }
  m_canRender = result;
  return result;
}

void CMapView::beginRender(int32_t frameArg) {
  vitrel::StateMachine* states = getStateMachine();
  const bool running = ViewFrameBool(states, vitrel::kBoolStateMapRunning);
  m_renderEnabled = m_canRender && running;
  vitrel::Framework* env = GetMapEnv();
  if (m_renderEnabled && env != nullptr) env->BeginRender(frameArg);
  if (m_fpsControl) m_frameRendered = running && !m_renderedOnce;
}

bool CMapView::Render(int32_t frameArg) {
  (void)frameArg;
  vitrel::Framework* env = GetMapEnv();
  const bool log = getViewLogFlag();
  if (log) {
    vitrel::RenderSystem* renderSystem = env != nullptr ? env->GetRenderSystem() : nullptr;
    vitrel::Viewport viewport;
    if (renderSystem != nullptr) viewport = renderSystem->GetViewport();
    VELD_LOGI(kViewFrameStepTagView,
              "[this=%p][engineid=%d][render system viewport]:engineid = %u, x = %d, y = %d, w = %d, h = %d",
              static_cast<void*>(this), m_engineId, static_cast<unsigned>(m_engineId), viewport.x, viewport.y,
              viewport.width, viewport.height);
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d render begin", static_cast<void*>(this),
              m_engineId, m_engineId);
  }
  if (m_renderEnabled && env != nullptr) env->Render();
  periodicScreenCapture();
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d render end", static_cast<void*>(this), m_engineId,
              m_engineId);
  }
  return true;
}

void CMapView::periodicScreenCapture() {
  vitrel::StateMachine* states = getStateMachine();
  if (states == nullptr || m_engineId != ViewFrameInt(states, vitrel::kIntStateCaptureEngine)) return;
  const int64_t now = qtk::MonotonicMicros();
  const int64_t interval = static_cast<int64_t>(ViewFrameInt(states, vitrel::kIntStateCaptureInterval)) * 1000;
  if (now - m_lastCaptureMicros < interval) return;
  m_lastCaptureMicros = now;
  if (m_viewport[4] == 0 || m_viewport[5] == 0) return;
  // The picture itself is taken by the environment's debug picture manager,
  // which this build does not have.
}

void CMapView::endOfFrame(int32_t frameArg) {
  vitrel::Framework* env = GetMapEnv();
  if (m_renderEnabled && env != nullptr) env->EndRender(frameArg);
  // Render messages run with a posture of their own.
  CMapMessageManager* manager = getMessageManager();
  if (manager != nullptr) {
    CMapPostureImpl posture;
    manager->processRenderMessages(&posture);
  }
}

void CMapView::renderNakedEye(int32_t frameArg) {
  // Outside naked-eye mode the first eye's pipelines are drawn once.
  Render(frameArg);
}

int32_t CMapView::Blend() {
  const bool log = getViewLogFlag();
  const bool irregular = m_initParam.supportIrregularShape;
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d supportIrregularShape = %d begin ====>",
              static_cast<void*>(this), m_engineId, m_engineId, irregular ? 1 : 0);
  }
  const int32_t result = irregular ? blendIrregularShape() : blitMainFrameBuffer();
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d end <====", static_cast<void*>(this), m_engineId,
              m_engineId);
  }
  return result;
}

int32_t CMapView::blitMainFrameBuffer() {
  // Without its own target the view drew straight onto the device surface.
  if (m_mainFrameBuffer == nullptr) return -1;
  return 0;
}

int32_t CMapView::blendIrregularShape() {
  if (m_hudFrameBuffer == nullptr || !m_frameRendered) return -1;
  return 0;
}

void CMapView::ReclaimMemory() {
  vitrel::Framework* env = GetMapEnv();
  vitrel::RenderSystem* renderSystem = env != nullptr ? env->GetRenderSystem() : nullptr;
  if (m_textureCache != nullptr) m_textureCache->reclaim(getBaseView(), renderSystem);
  if (m_resourceCache != nullptr) m_resourceCache->reclaim(getBaseView(), renderSystem);
  MapLogPrint(kMapLogInfo, kViewFrameStepTagCpuTime, __func__, __LINE__, "recordRenderStates TextureCache End [%ld]",
              static_cast<long>(qtk::WallClockMillis()));
}

// ---------------------------------------------------------------------------
// The device's side: a view inside a base view runs the base view's frame
// step; a bare view renders every frame.

bool CMapView::CanRender() {
  vitrel::BaseView* baseView = getBaseView();
  if (baseView == nullptr) return true;
  if (MapBaseViewImpl* container = dynamic_cast<MapBaseViewImpl*>(baseView)) return container->logicStep();
  return CanRender(true);
}

bool CMapView::isReadyToDraw() { return getBaseView() == nullptr || isStateReady(); }

}  // namespace veld
