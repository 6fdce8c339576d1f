#include "map_modules/framework/view/frame/map_view_frame_step.h"

#include <inttypes.h>
#include <stdio.h>

#include "glyph/resource/map_resource_cache.h"
#include "glyph/resource/map_texture_cache.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/messages/map_view_message_queue.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/collision/lane_avoid_label_filter.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "map_modules/framework/view/frame/gesture_message_tracker.h"
#include "map_modules/framework/view/frame/map_view_canvas_pair.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/frame/map_view_transition.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view_device_hooks.h"
#include "map_modules/framework/view/map_view_device_side.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_postures.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/pipeline/base_view.h"
#include "render/resources/vertex_buffer_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"
#include "render/system/render_target.h"

namespace veld {

namespace {

constexpr char kViewFrameStepTagView[] = "mapview";
constexpr char kViewFrameStepTagCpuTime[] = "map.cputime";
// The frame's debug line.
constexpr size_t kFrameDebugTextBytes = 512;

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

MapViewFrameStep::MapViewFrameStep(IMapViewOwner& view) : m_view(view), m_fluency(view) {}

MapViewFrameStep::~MapViewFrameStep() {}

// ---------------------------------------------------------------------------
// What the frame step owns

void MapViewFrameStep::createCanvases() { m_canvases = std::make_unique<MapViewCanvasPair>(m_view.getEngineId()); }

void MapViewFrameStep::createFPSController(vitrel::RenderSystem* renderSystem, IRenderOperator* renderOperator) {
  m_fpsController.reset(new MapViewFPSController(&m_view, renderSystem, renderOperator));
}

void MapViewFrameStep::releaseFPSController() { m_fpsController.reset(); }

void MapViewFrameStep::releaseHudTargets() {
  m_hudQuadBuffer = nullptr;
  m_hudFrameBuffer = nullptr;
}

void MapViewFrameStep::releaseCanvases() { m_canvases.reset(); }

void MapViewFrameStep::releaseMainTarget() {
  m_boundTarget = nullptr;
  m_mainFrameBuffer = nullptr;
  m_copyQuadBuffer = nullptr;
  m_quadOffsetBuffer = nullptr;
}

// ---------------------------------------------------------------------------
// Render requests, refresh, navigation events

void MapViewFrameStep::RequireMapRender(int32_t reason) {
  if (m_fpsController) m_fpsController->RequireMapRender(reason);
}

void MapViewFrameStep::refresh(int32_t needFrames, int32_t adviseFPS, bool needResetFBO, int32_t useFlag) {
  VELD_LOGI("render", "[this=%p]refresh from vmap, needFrames=%d, adviseFPS=%d, needResetFBO=%d, useFlag=%d",
            static_cast<void*>(&m_view), needFrames, adviseFPS, needResetFBO ? 1 : 0, useFlag);
  // The background colours are re-read from the current style on the logic
  // thread, which owns the user parameters (a posted task runs only while
  // the view's life token lives).
  IMapViewOwner& view = m_view;
  auto refreshColors = [&view]() {
    if (CZvMapUserParameter* params = view.getFrameworkEnv()) params->RefreshZoomColors();
  };
  if (m_view.isOnLogicThread()) {
    refreshColors();
  } else {
    m_view.postTask(kExecutorLogical, refreshColors, 0, nullptr);
  }
  m_view.RequireMapRender(useFlag);
}

void MapViewFrameStep::onNaviEvent(bool event) {
  if (FluencyStatistics* statistics = m_fluency.getFluencyStatistics();
      statistics != nullptr && statistics->isNavigationEnabled())
    statistics->onNaviEvent(event);
}

// ---------------------------------------------------------------------------
// View transition

void MapViewFrameStep::startTransition(int32_t direction, float value, int32_t durationMs) {
  vitrel::SmartPtr<MapViewTransition> transition =
      vitrel::ServiceTable(m_view.GetMapEnv()).Find(kFadeTransitionService);
  if (transition) {
    transition->Start(direction, value, durationMs, qtk::MonotonicMillis());
  }
}

bool MapViewFrameStep::isTransitionFinished() {
  vitrel::SmartPtr<MapViewTransition> transition =
      vitrel::ServiceTable(m_view.GetMapEnv()).Find(kFadeTransitionService);
  return transition == nullptr || transition->GetState() == MapViewTransition::kStateFinished;
}

float MapViewFrameStep::getTransitionValue() {
  vitrel::SmartPtr<MapViewTransition> transition =
      vitrel::ServiceTable(m_view.GetMapEnv()).Find(kFadeTransitionService);
  return transition != nullptr ? transition->GetValue() : 1.0f;
}

// ---------------------------------------------------------------------------
// Logic step

void MapViewFrameStep::applyHostCommands() {
  if (vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays =
          GetTypedMapFacet<CMapOverlaysOperatorImpl>(&m_view, kFacetOverlays)) {
    overlays->hostCommands().applyPending();
  }
}

void MapViewFrameStep::Culling(int32_t frameArg) {
  // Nothing of a view that is not alive, not even its queues.
  if (!m_view.isAlive()) return;
  const int32_t engineId = m_view.getEngineId();
  const bool log = m_view.getViewLogFlag();
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d begin ====>", static_cast<void*>(&m_view),
              engineId, engineId);
  }
  // The logic result: one boolean, false until the inner step says more.
  if (m_logicResult.Count() == 0) {
    vitrel::Value value;
    ViewFrameSetBool(&value, false);
    m_logicResult.Add(value);
  } else {
    ViewFrameSetBool(m_logicResult.Get(0), false);
  }
  // The host's overlay commands first: everything this frame reads of the
  // overlays and items is written by this thread.
  applyHostCommands();
  logicInnerStep(&m_logicResult);
  // The view's typed messages (the overlays' remove rules among them).
  if (CMapViewMessageQueue* queue = m_view.getViewMessageQueue()) queue->dispatchPending();
  // Post-culling messages: texture business objects 7, then 6.
  CMapMessageManager* manager = m_view.getMessageManager();
  if (manager != nullptr) manager->processTextureObjects(&m_view);
  // Lane-avoid block and fluency statistics.
  if (FluencyStatistics* statistics = m_fluency.getFluencyStatistics()) statistics->Process();
  vitrel::Framework* env = m_view.GetMapEnv();
  vitrel::StateMachine* states = m_view.getStateMachine();
  // The framework update runs when the logic step produced a frame.
  if (m_logicResult.Count() < kViewFrameResultCountLimit && ViewFrameGetBool(m_logicResult.Get(0))) {
    if (log) {
      char text[kFrameDebugTextBytes];
      frameDebugText(ViewFrameBool(states, vitrel::kBoolStateShowEarth), text, sizeof text);
      MapLogPrint(kMapLogInfo, kViewFrameStepTagView, "Debug_doPrintMapViewLog(IMapViewOwner *)", __LINE__, "%s", text);
    }
    if (m_fpsControl) m_renderedOnce = false;
    if (env != nullptr) env->UpdateLogic(frameArg);
  }
  // End the canvas frame so its commands are flushed, then hand what both
  // canvases drew to the render thread over the view's viewport (canvas
  // units are the view's pixels).
  if (m_canvases) {
    m_canvases->beginDefault();
    m_canvases->endDefault();
    if (env != nullptr) {
      const int32_t* viewport = m_view.parts().metrics.viewport;
      vitrel::RenderObjectCommiter commiter(env);
      m_canvases->drawFrames(&commiter, viewport[0], viewport[1], viewport[2], viewport[3], 1.0f);
    }
  }
  // The render controller's post-render step, then the rate update.
  if (CZvOrvoFramework* framework = m_view.getFramework())
    framework->GetViewControlers()->GetRenderControler()->PostRenderMap();
  if (!m_fpsFixed && m_fpsController) m_fpsController->UpdateFPS();
  m_statusBoard.publishLogic(m_view);
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d end <====", static_cast<void*>(&m_view),
              engineId, engineId);
  }
}

void MapViewFrameStep::frameDebugText(bool showEarth, char* text, size_t size) const {
  const MapViewPostures& postures = m_view.parts().postures;
  const MapPostureValues v = postures.getMapPosture() ? postures.getMapPosture()->values() : MapPostureValues();
  const MapViewMetrics& metrics = m_view.parts().metrics;
  const int32_t* viewport = metrics.viewport;
  snprintf(text, size,
           "[engineid=%d]cameraCtl=%p, center=[%f,%f,%f], viewport=[%d,%d,%d,%d,%d,%d], zoom=%f, minmax=[%d,%d], "
           "zoomscale=%f, zoomvalue=%f, pitch=%f, angle=%f, fTextScale=%f, showEarth=%d, ",
           m_view.getEngineId(), static_cast<void*>(postures.getCameraControl()), v.centerX, v.centerY, v.centerZ,
           viewport[0], viewport[1], viewport[2], viewport[3], viewport[4], viewport[5],
           static_cast<double>(v.zoomLevel), static_cast<int32_t>(v.maxZoomLevel), static_cast<int32_t>(v.minZoomLevel),
           static_cast<double>(v.zoomScale), static_cast<double>(v.zoomLevel), static_cast<double>(v.pitch),
           static_cast<double>(v.mapAngle), static_cast<double>(metrics.textScaleBase), showEarth ? 1 : 0);
}

void MapViewFrameStep::logicInnerStep(vitrel::Variants* result) {
  vitrel::StateMachine* states = m_view.getStateMachine();
  const bool running = ViewFrameBool(states, vitrel::kBoolStateMapRunning);
  CMapMessageManager* manager = m_view.getMessageManager();
  MapViewPostures& postures = m_view.parts().postures;

  // View states, language, state queue and business objects 0-4.
  if (m_canvases) m_canvases->beginDefault();
  bool changed = false;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> viewStates =
      GetTypedMapFacet<CMapViewStatesOperatorImpl>(&m_view, kFacetViewStates);
  if (viewStates) changed = viewStates->applyPendingStates();
  if (manager != nullptr) {
    manager->processLanguageObject(&m_view);
    CMapPostureOperator* postureOperator = postures.getPostureOperator();
    CMapPostureImpl* posture = postureOperator != nullptr ? postureOperator->getMapPosture() : nullptr;
    if (manager->processTypedQueue(MapMessageTypeState, posture)) changed = true;
    manager->processBusinessObjects(&m_view);
  }
  if (m_canvases) m_canvases->endDefault();
  if (changed) m_view.RequireMapRender(kViewFrameReasonViewStates);

  // A stopped map produces no frame.
  if (!running) {
    ViewFrameSetBool(result->Get(0), false);
    if (m_fpsControl) m_renderedOnce = true;
    return;
  }

  vitrel::Framework* env = m_view.GetMapEnv();
  // The fade transition advances.
  if (ViewFrameBool(states, vitrel::kBoolStateAdvanceFadeTransition)) {
    vitrel::SmartPtr<MapViewTransition> transition = vitrel::ServiceTable(env).Find(kFadeTransitionService);
    if (transition) transition->Update(0);
  }
  // Parameters, posture, camera and culling.
  CZvOrvoFramework* framework = m_view.getFramework();
  // A finished style change ends; a running one takes this frame's
  // progress before the scenes lay out.
  if (ViewFrameBool(states, vitrel::kBoolStateTransitionDone)) {
    ViewFrameSetStateBool(states, vitrel::kBoolStateTransitionRuns, false);
    ViewFrameSetStateBool(states, vitrel::kBoolStateTransitionDone, false);
  }
  if (framework != nullptr) {
    framework->GetUserParameter()->UpdateTransitionProgress();
    framework->GetUserParameter()->GetSetupRecord().FrameUpdate();
    framework->GetViewControlers()->GetRenderControler()->OnFrameBegin();
  }
  // The scene animations write their attributes first; the posture step
  // applies them with the scene type the manager answers (a view without
  // the manager steps its controller itself).
  int32_t sceneType = 0;
  if (vitrel::SmartPtr<CMapSceneAnimationManager> scenes =
          vitrel::ServiceTable(m_view.GetMapEnv()).Find(kSceneAnimationManagerService)) {
    sceneType = scenes->update();
  } else if (Animation::MapAnimationController* animations = postures.getAnimationController()) {
    sceneType = animations->update();
  }
  postures.postureStep(sceneType);
  // The camera's screen for this frame, which the GL thread's HUD reads.
  if (framework != nullptr) framework->GetMapOperations()->UpdateScreenRect();
  ViewFrameSetStateBool(states, vitrel::kBoolStateCulled, false);
  // The route-name groups queued since the last frame, before the scenes cull.
  if (LabelScene* labelScene = FindViewLabelScene(m_view.GetMapEnv())) labelScene->ProcessRouteNameGroups();
  if (framework != nullptr) {
    // The camera values of this frame and the runtime state derived from
    // them first: the render controller enables the scenes from them, and
    // the scenes cull this frame's view.
    framework->GetViewControlers()->GetStateMachineController()->Update();
    framework->GetViewControlers()->GetRenderControler()->PreCulling();
    framework->GetUserParameter()->CompareMapState();
    framework->ServePoiLayoutCache();
  }
  ViewFrameSetBool(result->Get(0), ViewFrameBool(states, vitrel::kBoolStateLogicProducedFrame));
}

void MapViewFrameStep::commitFrame(int32_t frameArg) {
  if (FluencyStatistics* statistics = m_fluency.getFluencyStatistics()) statistics->ProcessShowMap();
  vitrel::Framework* env = m_view.GetMapEnv();
  if (env != nullptr) env->CommitFrame(frameArg);
  // Overlay textures destroyed during the frame's logic step are released
  // once the step is committed.
  if (vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(&m_view)) {
    textures->releasePendingTextures();
  }
}

// ---------------------------------------------------------------------------
// Render side

bool MapViewFrameStep::CanRender(bool checkFrameRate) {
  bool result = true;
  if (!m_fpsControl) {
    result = true;
  } else if (!checkFrameRate) {
    result = m_canRender.load(std::memory_order_acquire);
  } else {
    vitrel::BaseView* baseView = m_view.deviceSide().getBaseView();
    vitrel::FrameGate* gate = baseView != nullptr ? baseView->GetFrameGate() : nullptr;
    const bool due = gate == nullptr || gate->ShouldRender(qtk::MonotonicMillis());
    const int32_t fps = gate != nullptr ? gate->GetRenderFrameRate() : 0;
    if (!due && m_fpsFixed) {
      // An overview render of the environment would keep the frame; there
      // is none in this build.
      const bool overviewBusy = false;
      result = !overviewBusy;
      if (m_view.getViewLogFlag()) {
        VELD_LOGI(kViewFrameStepTagView,
                  "[this=%p][engineid=%d][fpscontroll] canRender eagleEye engineId=%d m_canRender=%d\n",
                  static_cast<void*>(&m_view), m_view.getEngineId(), m_view.getEngineId(), result ? 1 : 0);
      }
    } else {
      result = due;
    }
    if (m_view.getViewLogFlag()) {
      VELD_LOGI(kViewFrameStepTagView,
                "[this=%p][engineid=%d][fpscontroll] canRender engineId=%d canRender=%d fps=%d\n",
                static_cast<void*>(&m_view), m_view.getEngineId(), m_view.getEngineId(), result ? 1 : 0, fps);
    }
  }
  m_canRender.store(result, std::memory_order_release);
  return result;
}

void MapViewFrameStep::beginRender(int32_t frameArg) {
  vitrel::StateMachine* states = m_view.getStateMachine();
  const bool running = ViewFrameBool(states, vitrel::kBoolStateMapRunning);
  m_renderEnabled =
      m_canRender.load(std::memory_order_acquire) && running && m_view.parts().deviceHooks.isRenderResumed();
  vitrel::Framework* env = m_view.GetMapEnv();
  if (m_renderEnabled && env != nullptr) env->BeginRender(frameArg);
  if (m_fpsControl) m_frameRendered = running && !m_renderedOnce;
}

bool MapViewFrameStep::Render(int32_t frameArg) {
  (void)frameArg;
  vitrel::Framework* env = m_view.GetMapEnv();
  const int32_t engineId = m_view.getEngineId();
  const bool log = m_view.getViewLogFlag();
  if (log) {
    vitrel::RenderSystem* renderSystem = env != nullptr ? env->GetRenderSystem() : nullptr;
    vitrel::Viewport viewport;
    if (renderSystem != nullptr) viewport = renderSystem->GetViewport();
    VELD_LOGI(kViewFrameStepTagView,
              "[this=%p][engineid=%d][render system viewport]:engineid = %u, x = %d, y = %d, w = %d, h = %d",
              static_cast<void*>(&m_view), engineId, static_cast<unsigned>(engineId), viewport.x, viewport.y,
              viewport.width, viewport.height);
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d render begin", static_cast<void*>(&m_view),
              engineId, engineId);
  }
  if (m_renderEnabled && env != nullptr) env->Render();
  periodicScreenCapture();
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d render end", static_cast<void*>(&m_view),
              engineId, engineId);
  }
  return true;
}

void MapViewFrameStep::periodicScreenCapture() {
  vitrel::StateMachine* states = m_view.getStateMachine();
  if (states == nullptr || m_view.getEngineId() != ViewFrameInt(states, vitrel::kIntStateCaptureEngine)) return;
  const int64_t now = qtk::MonotonicMicros();
  const int64_t interval = static_cast<int64_t>(ViewFrameInt(states, vitrel::kIntStateCaptureInterval)) * 1000;
  if (now - m_lastCaptureMicros < interval) return;
  m_lastCaptureMicros = now;
  const int32_t* viewport = m_view.parts().metrics.viewport;
  if (viewport[4] == 0 || viewport[5] == 0) return;
  CZvOrvoFramework* framework = m_view.getFramework();
  CDebugSavePictureManager* pictures =
      framework != nullptr ? framework->GetUserServices()->debugPictures.get() : nullptr;
  if (pictures == nullptr) return;
  char name[kSavePictureNameBytes];
  snprintf(name, sizeof name, "engineid-%d", m_view.getEngineId());
  pictures->debug_doScreenCap(m_view.GetMapEnv(), viewport[4], viewport[5], name);
}

void MapViewFrameStep::endOfFrame(int32_t frameArg) {
  vitrel::Framework* env = m_view.GetMapEnv();
  if (m_renderEnabled && env != nullptr) {
    env->EndRender(frameArg);
    // Textures the views share are created on this view's context.
    if (CZvOrvoFramework* framework = m_view.getFramework()) framework->OnTexturesFrameEnd();
  }
  m_view.parts().resources.onFrameCompleted();
  // Render messages run with a posture of their own.
  CMapMessageManager* manager = m_view.getMessageManager();
  if (manager != nullptr) {
    CMapPostureImpl posture;
    manager->processRenderMessages(&posture);
  }
  m_statusBoard.publishRender(m_view, m_drewIntoTarget);
}

void MapViewFrameStep::renderNakedEye(int32_t frameArg) {
  // Outside naked-eye mode the first eye's pipelines are drawn once (the
  // view's render, which a view type may replace).
  m_view.deviceSide().Render(frameArg);
}

int32_t MapViewFrameStep::Blend() {
  const int32_t engineId = m_view.getEngineId();
  const bool log = m_view.getViewLogFlag();
  const bool irregular = m_view.getInitParam().supportIrregularShape;
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d supportIrregularShape = %d begin ====>",
              static_cast<void*>(&m_view), engineId, engineId, irregular ? 1 : 0);
  }
  vitrel::Framework* env = m_view.GetMapEnv();
  const int64_t frame = env != nullptr ? env->GetFrameRecord().render_frame_count : 0;
  if (frame != 0 && frame == m_blendedFrame) return m_blendedResult;
  const int32_t result = irregular ? blendIrregularShape() : blitMainFrameBuffer();
  m_blendedFrame = frame;
  m_blendedResult = result;
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d end <====", static_cast<void*>(&m_view),
              engineId, engineId);
  }
  return result;
}

void MapViewFrameStep::ReclaimMemory() {
  if (zrc::MapTextureCache* textures = m_view.getTextureCache()) {
    zrc::ReclaimParameter parameter;
    parameter.nowMs = textures->Now();
    textures->Reclaim(&parameter, 0);
  }
  if (zrc::MapResourceCache* resources = m_view.parts().resources.getResourceCache()) {
    zrc::ReclaimParameter parameter;
    resources->Reclaim(&parameter);
  }
  // Skeleton components no card has used for a while.
  if (vitrel::SmartPtr<MapSkeletonComponentCache> skeletons =
          vitrel::ServiceTable(m_view.GetMapEnv()).Find(kSkeletonComponentCacheService)) {
    skeletons->sweep();
  }
  MapLogPrint(kMapLogInfo, kViewFrameStepTagCpuTime, __func__, __LINE__, "recordRenderStates TextureCache End [%ld]",
              static_cast<long>(qtk::WallClockMillis()));
}

}  // namespace veld
