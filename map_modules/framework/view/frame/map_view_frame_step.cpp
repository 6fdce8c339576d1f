/*
 * Drives one map view through a frame. On the logic side Culling applies host commands, messages,
 * states, posture and scene culling, and the boolean it leaves in m_logicResult decides whether
 * the framework's logic update runs; commitFrame then commits that work. On the render side
 * CanRender stores a verdict, beginRender turns it into m_renderEnabled, and Render and endOfFrame
 * act on that flag. bindRenderTarget chooses between the main buffer, the HUD buffer and the
 * surface itself, and Blend later brings the buffered image onto the surface. So beginRender has
 * to precede Render and endOfFrame, and bindRenderTarget has to precede Blend.
 */
#include "map_modules/framework/view/frame/map_view_frame_step.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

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
#include "map_modules/framework/view/map_view_device_side.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_postures.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/map_view_viewport_state.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "qtk/clock.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/pipeline/base_view.h"
#include "render/resources/vertex_buffer_resource.h"
#include "render/scene/renderer.h"
#include "render/shading/builtin_technique_library.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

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

// Writes the flag as one byte of the boolean kind, the exact form ViewFrameGetBool accepts; kind
// and size have to change in both together.
void ViewFrameSetBool(vitrel::Value* value, bool on) {
  const uint8_t byte = on ? 1 : 0;
  value->SetBytes(&byte, 1, kViewFrameBoolValueKind);
}

// A null value, another kind or another size reads as false, so an unexpected entry in the result
// list skips the framework update instead of being misread.
bool ViewFrameGetBool(const vitrel::Value* value) {
  if (value == nullptr || value->GetKind() != kViewFrameBoolValueKind || value->GetSize() != 1) return false;
  return *static_cast<const uint8_t*>(value->Data()) != 0;
}

// These three helpers accept a view without a state machine: reads give false or 0 and writes are
// dropped, so the frame code can use them without a check of its own.
bool ViewFrameBool(vitrel::StateMachine* states, int32_t id) { return states != nullptr && states->GetBool(id); }
int32_t ViewFrameInt(vitrel::StateMachine* states, int32_t id) { return states != nullptr ? states->GetInt(id) : 0; }
void ViewFrameSetStateBool(vitrel::StateMachine* states, int32_t id, bool on) {
  if (states != nullptr) states->SetBool(id, on);
}

constexpr char kFrameBuffersTagRender[] = "render";
constexpr char kFrameBuffersTagEagle[] = "eagle";

// Render-state presets of the quad draws: no depth test, no culling, alpha
// blending for the composite.
constexpr uint32_t kQuadDepthStencilPreset = 0;
constexpr uint32_t kQuadRasterizerPreset = 0;
constexpr uint32_t kCompositeBlendPreset = 2;
// The surface's depth and stencil after a view drew straight onto it.
constexpr float kSurfaceClearDepth = 1.0f;
constexpr int32_t kSurfaceClearStencil = 0;
// Stage members of the composite technique's pass: the vertex stage's
// matrix; the pixel stage's texture scale and transition value.
constexpr uint32_t kStageVertex = 0;
constexpr uint32_t kStagePixel = 1;
// Member indices count separately in each stage, so 0 names the matrix in the vertex stage and the
// texture scale in the pixel stage.
constexpr uint32_t kMemberMatrix = 0;
constexpr uint32_t kMemberTextureScale = 0;
constexpr uint32_t kMemberTransition = 1;

// Takes 64 bits so that a difference of screen coordinates can be formed without overflow and
// limited only here. 40000 becomes 32767 instead of wrapping to a negative viewport value.
int16_t ClampToInt16(int64_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

// Fills `command` to draw a 4-vertex strip of `quad` (interleaved position
// and texture coordinate) with `technique`; `textures` go to the units in
// order.
void SetUpQuadCommand(vitrel::RenderCommand* command, vitrel::RenderManager* manager, vitrel::Technique* technique,
                      uint32_t blend, vitrel::VertexBuffer* quad, vitrel::VertexBuffer* offsets,
                      vitrel::Texture** textures, uint32_t textureCount) {
  vitrel::ShaderParameterSet* set = command->GetShaderParameterSet();
  set->technique = technique;
  set->blend = manager->GetBlendStateByIndex(blend);
  set->depth_stencil = manager->GetDepthStencilStateByIndex(kQuadDepthStencilPreset);
  set->rasterizer = manager->GetRasterizerStateByIndex(kQuadRasterizerPreset);
  command->SetMode(vitrel::RenderCommand::kModeTechnique);
  // The quad buffer is bound twice because its vertices are interleaved. Both streams step 20
  // bytes per vertex; the first starts at byte 0 and reads the position, the second starts at byte
  // 12 and reads the texture coordinate.
  vitrel::VertexBuffer* buffers[3] = {quad, quad, offsets};
  const uint32_t strides[3] = {kHudQuadStride, kHudQuadStride, 3 * sizeof(float)};
  const uint32_t streamOffsets[3] = {0, kHudQuadTexcoordOffset, 0};
  // The third stream exists only when the caller passes offsets: blitMainFrameBuffer does,
  // blendIrregularShape passes null and gets two streams.
  const uint32_t streams = offsets != nullptr ? 3 : 2;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->SetVertexStreamsSimple(buffers, strides, streamOffsets, streams);
  // Four strip vertices make two triangles, which is the 2 here.
  geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
  geometry->SetPartTextures(textures, textureCount, 0);
}
}  // namespace

MapViewFrameStep::MapViewFrameStep(IMapViewOwner& view) : m_view(view), m_fluency(view) {}

MapViewFrameStep::~MapViewFrameStep() {}

// ---------------------------------------------------------------------------
// What the frame step owns

void MapViewFrameStep::createCanvases() { m_canvases = std::make_unique<MapViewCanvasPair>(m_view.getEngineId()); }

// The controller keeps the view, the render system and the render operator as plain pointers and
// does not own them, so releaseFPSController has to run before any of them goes away. A second
// call replaces the controller together with its pending rate requests.
void MapViewFrameStep::createFPSController(vitrel::RenderSystem* renderSystem, IRenderOperator* renderOperator) {
  m_fpsController.reset(new MapViewFPSController(&m_view, renderSystem, renderOperator));
}

void MapViewFrameStep::releaseFPSController() { m_fpsController.reset(); }

// m_hudQuadSize keeps its old values here; the null quad buffer alone is enough to make
// blendIrregularShape build a new quad.
void MapViewFrameStep::releaseHudTargets() {
  m_hudQuadBuffer = nullptr;
  m_hudFrameBuffer = nullptr;
}

void MapViewFrameStep::releaseCanvases() { m_canvases.reset(); }

// Lets go of m_boundTarget without popping it from the render system, so a render that bound a
// target has to be closed with unbindRenderTarget first. The copy quad and the zero offsets go
// too, unlike in dropFrameBuffers.
void MapViewFrameStep::releaseMainTarget() {
  m_boundTarget = nullptr;
  m_mainFrameBuffer = nullptr;
  m_copyQuadBuffer = nullptr;
  m_quadOffsetBuffer = nullptr;
}

// ---------------------------------------------------------------------------
// Render requests, refresh, navigation events

void MapViewFrameStep::RequireMapRender(int32_t reason) {
  // Requests made before createFPSController or after releaseFPSController are dropped here, not
  // kept for later.
  if (m_fpsController) m_fpsController->RequireMapRender(reason);
}

void MapViewFrameStep::refresh(int32_t needFrames, int32_t adviseFPS, bool needResetFBO, int32_t useFlag) {
  VELD_LOGI("render", "[this=%p]refresh from vmap, needFrames=%d, adviseFPS=%d, needResetFBO=%d, useFlag=%d",
            static_cast<void*>(&m_view), needFrames, adviseFPS, needResetFBO ? 1 : 0, useFlag);
  // The background colours are re-read from the current style on the logic
  // thread, which owns the user parameters (a posted task runs only while
  // the view's life token lives).
  IMapViewOwner& view = m_view;
  // Captures the view and not this object, so a posted run depends on the view's lifetime alone.
  // The parameters are looked up when the task runs, because they may be gone by then.
  auto refreshColors = [&view]() {
    if (CZvMapUserParameter* params = view.getFrameworkEnv()) params->RefreshZoomColors();
  };
  // On the logic thread the colours are refreshed before the render request below goes out. From
  // another thread the refresh is queued, and the request may be served before it has run.
  if (m_view.isOnLogicThread()) {
    refreshColors();
  } else {
    m_view.postTask(kExecutorLogical, refreshColors, 0, nullptr);
  }
  m_view.RequireMapRender(useFlag);
}

void MapViewFrameStep::onNaviEvent(bool event) {
  // The event is passed on only while the statistics exist and have navigation enabled; otherwise
  // it is dropped.
  if (FluencyStatistics* statistics = m_fluency.getFluencyStatistics();
      statistics != nullptr && statistics->isNavigationEnabled())
    statistics->onNaviEvent(event);
}

// ---------------------------------------------------------------------------
// View transition

void MapViewFrameStep::startTransition(int32_t direction, float value, int32_t durationMs) {
  // A view whose service table has no fade transition ignores the start. isTransitionFinished and
  // getTransitionValue match this by answering finished and 1.0, so callers see such a view as
  // fully shown and do not wait for it.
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

// The logic half of a frame. Later steps read what earlier ones wrote: host commands come before
// the inner step, the inner step's result decides the framework update, and the rate decision
// comes near the end so that it sees the state this frame left behind. A view that is not alive
// returns at once, with m_logicResult as the previous call left it.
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
    // The slot is added on the first frame and reused afterwards, so entry 0 exists whenever
    // logicInnerStep writes through Get(0).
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
  // Runs after the inner step, which already handled the language object, the state queue and the
  // other business objects of this frame.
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
    // With frame-rate control on, a produced frame clears the mark that a stopped map sets in
    // logicInnerStep. The next beginRender may then set m_frameRendered, which blendIrregularShape
    // requires.
    if (m_fpsControl) m_renderedOnce = false;
    if (env != nullptr) env->UpdateLogic(frameArg);
  }
  // End the canvas frame so its commands are flushed, then hand what both
  // canvases drew to the render thread over the view's viewport (canvas
  // units are the view's pixels).
  if (m_canvases) {
    // Nothing is drawn between these two calls; the pair is there for the flush alone.
    m_canvases->beginDefault();
    m_canvases->endDefault();
    if (env != nullptr) {
      // The first four viewport entries are the rectangle handed to the canvases.
      // periodicScreenCapture reads entries 4 and 5 of the same array for its picture size.
      const int32_t* viewport = m_view.parts().metrics.viewport;
      vitrel::RenderObjectCommiter commiter(env);
      m_canvases->drawFrames(&commiter, viewport[0], viewport[1], viewport[2], viewport[3], 1.0f);
    }
  }
  // The render controller's post-render step, then the rate update.
  if (CZvOrvoFramework* framework = m_view.getFramework())
    framework->GetViewControlers()->GetRenderControler()->PostRenderMap();
  // A view with a fixed rate keeps that rate, so the per-frame decision is skipped for it. For the
  // others the call belongs after the message and animation steps, whose remaining activity is its
  // input.
  if (!m_fpsFixed && m_fpsController) m_fpsController->UpdateFPS();
  m_statusBoard.publishLogic(m_view);
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d end <====", static_cast<void*>(&m_view),
              engineId, engineId);
  }
}

void MapViewFrameStep::frameDebugText(bool showEarth, char* text, size_t size) const {
  const MapViewPostures& postures = m_view.parts().postures;
  // A view without a posture logs default values, so the debug line can be written at any point of
  // the view's life.
  const MapPostureValues v = postures.getMapPosture() ? postures.getMapPosture()->values() : MapPostureValues();
  const MapViewMetrics& metrics = m_view.parts().metrics;
  const int32_t* viewport = metrics.viewport;
  // snprintf cuts the text at `size` and still ends it with a zero, so a long line is shortened
  // and does not overrun the caller's 512 bytes.
  snprintf(text, size,
           "[engineid=%d]cameraCtl=%p, center=[%f,%f,%f], viewport=[%d,%d,%d,%d,%d,%d], zoom=%f, minmax=[%d,%d], "
           "zoomscale=%f, zoomvalue=%f, pitch=%f, angle=%f, fTextScale=%f, showEarth=%d, ",
           m_view.getEngineId(), static_cast<void*>(postures.getCameraControl()), v.centerX, v.centerY, v.centerZ,
           viewport[0], viewport[1], viewport[2], viewport[3], viewport[4], viewport[5],
           static_cast<double>(v.zoomLevel), static_cast<int32_t>(v.maxZoomLevel), static_cast<int32_t>(v.minZoomLevel),
           static_cast<double>(v.zoomScale), static_cast<double>(v.zoomLevel), static_cast<double>(v.pitch),
           static_cast<double>(v.mapAngle), static_cast<double>(metrics.textScaleBase), showEarth ? 1 : 0);
}

// Works in two parts. View states, language, the state queue and business objects are served even
// for a stopped map, so that messages can take effect while nothing is drawn. The second part,
// from the fade transition to the culling, runs only for a running map and writes the frame's
// result. `result` must already hold an entry 0.
void MapViewFrameStep::logicInnerStep(vitrel::Variants* result) {
  vitrel::StateMachine* states = m_view.getStateMachine();
  // Read once, before the pending states are applied. If those states start or stop the map, the
  // change counts from the next frame.
  const bool running = ViewFrameBool(states, vitrel::kBoolStateMapRunning);
  CMapMessageManager* manager = m_view.getMessageManager();
  MapViewPostures& postures = m_view.parts().postures;

  // View states, language, state queue and business objects 0-4.
  if (m_canvases) m_canvases->beginDefault();
  // Gathers two sources, the view states and the state queue. It is only ever raised, so a state
  // queue without changes cannot cancel a view-state change, and both together cause a single
  // render request.
  bool changed = false;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> viewStates =
      GetTypedMapFacet<CMapViewStatesOperatorImpl>(&m_view, kFacetViewStates);
  if (viewStates) changed = viewStates->applyPendingStates();
  if (manager != nullptr) {
    manager->processLanguageObject(&m_view);
    CMapPostureOperator* postureOperator = postures.getPostureOperator();
    // The posture is null when the view has no posture operator; the queue is processed all the
    // same.
    CMapPostureImpl* posture = postureOperator != nullptr ? postureOperator->getMapPosture() : nullptr;
    if (manager->processTypedQueue(MapMessageTypeState, posture)) changed = true;
    manager->processBusinessObjects(&m_view);
  }
  if (m_canvases) m_canvases->endDefault();
  if (changed) m_view.RequireMapRender(kViewFrameReasonViewStates);

  // A stopped map produces no frame.
  if (!running) {
    ViewFrameSetBool(result->Get(0), false);
    // Keeps beginRender from setting m_frameRendered until Culling has again produced a frame.
    // Without it the irregular-shape composite could show the old HUD image right after the map
    // starts again.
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
    // Both flags are cleared together and before UpdateTransitionProgress, so that call no longer
    // finds a finished change marked as running.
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
  // The scene animation manager and the posture's own controller are alternatives: the controller
  // is stepped here only when the manager is absent. With neither, the scene type stays 0 and the
  // posture step still runs.
  if (vitrel::SmartPtr<CMapSceneAnimationManager> scenes =
          vitrel::ServiceTable(m_view.GetMapEnv()).Find(kSceneAnimationManagerService)) {
    sceneType = scenes->update();
  } else if (Animation::MapAnimationController* animations = postures.getAnimationController()) {
    sceneType = animations->update();
  }
  // Has to follow the animation update, whose attributes it applies, and precede the screen
  // rectangle and state updates below, which work from the posture of this frame.
  postures.postureStep(sceneType);
  // The camera's screen for this frame, which the GL thread's HUD reads.
  if (framework != nullptr) framework->GetMapOperations()->UpdateScreenRect();
  // Cleared before the scenes cull, so that a value from an earlier frame is not taken for this
  // one's.
  ViewFrameSetStateBool(states, vitrel::kBoolStateCulled, false);
  // The route-name groups queued since the last frame, before the scenes cull.
  if (LabelScene* labelScene = FindViewLabelScene(m_view.GetMapEnv())) labelScene->ProcessRouteNameGroups();
  if (framework != nullptr) {
    // The camera values of this frame and the runtime state derived from
    // them first: the render controller enables the scenes from them, and
    // the scenes cull this frame's view.
    framework->GetViewControlers()->GetStateMachineController()->Update();
    // Follows the state machine controller's update, since the render controller chooses its
    // scenes from the states that update derives.
    framework->GetViewControlers()->GetRenderControler()->PreCulling();
    framework->GetUserParameter()->CompareMapState();
    framework->ServePoiLayoutCache();
  }
  // Read at the very end, after the culling and the state comparison, so the answer reflects
  // everything this step did. Culling runs the framework update only when it is true.
  ViewFrameSetBool(result->Get(0), ViewFrameBool(states, vitrel::kBoolStateLogicProducedFrame));
}

void MapViewFrameStep::commitFrame(int32_t frameArg) {
  if (FluencyStatistics* statistics = m_fluency.getFluencyStatistics()) statistics->ProcessShowMap();
  vitrel::Framework* env = m_view.GetMapEnv();
  // A view without a framework has nothing to commit, but the textures waiting for release are
  // still let go below.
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
  // Without frame-rate control the answer is true. With it, a call that does not check the rate
  // repeats the stored verdict, and a call that does check asks the frame gate of the base view.
  // The verdict is stored in each case, so beginRender and later unchecked calls see the same
  // decision.
  bool result = true;
  if (!m_fpsControl) {
    result = true;
  } else if (!checkFrameRate) {
    result = m_canRender.load(std::memory_order_acquire);
  } else {
    vitrel::BaseView* baseView = m_view.deviceSide().getBaseView();
    vitrel::FrameGate* gate = baseView != nullptr ? baseView->GetFrameGate() : nullptr;
    // A view without a gate counts as due, so a missing base view does not stop rendering. The
    // clock is the monotonic one, which a change of the device's wall time does not move.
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
  // The release store pairs with the acquire loads here and in beginRender.
  m_canRender.store(result, std::memory_order_release);
  return result;
}

void MapViewFrameStep::beginRender(int32_t frameArg) {
  vitrel::StateMachine* states = m_view.getStateMachine();
  const bool running = ViewFrameBool(states, vitrel::kBoolStateMapRunning);
  // Decided once per render and then reused by Render and endOfFrame. If the map stops or
  // rendering is paused in between, BeginRender and EndRender still come as a pair, which testing
  // the live states again could break.
  m_renderEnabled = m_canRender.load(std::memory_order_acquire) && running && m_view.isRenderResumed();
  vitrel::Framework* env = m_view.GetMapEnv();
  if (m_renderEnabled && env != nullptr) env->BeginRender(frameArg);
  // Updated only under frame-rate control; otherwise the member keeps its value. The frame counts
  // when the map runs and logicInnerStep has not marked it stopped since the last produced frame.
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
  // True is returned also when m_renderEnabled kept the framework from drawing, so the answer does
  // not say that a new image exists.
  return true;
}

void MapViewFrameStep::periodicScreenCapture() {
  vitrel::StateMachine* states = m_view.getStateMachine();
  // A state holds the engine id to capture, so of several views only the one with that id goes on.
  if (states == nullptr || m_view.getEngineId() != ViewFrameInt(states, vitrel::kIntStateCaptureEngine)) return;
  const int64_t now = qtk::MonotonicMicros();
  // The interval state is in milliseconds and the clock in microseconds. The value is widened
  // before the multiplication, because 3000000 ms times 1000 would overflow 32 bits.
  const int64_t interval = static_cast<int64_t>(ViewFrameInt(states, vitrel::kIntStateCaptureInterval)) * 1000;
  if (now - m_lastCaptureMicros < interval) return;
  // Set before the checks below, so an attempt that finds no viewport or no picture manager also
  // waits a full interval before the next one.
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
  // Ends exactly the renders that beginRender began, since both test the same flag and the
  // framework.
  if (m_renderEnabled && env != nullptr) {
    env->EndRender(frameArg);
    // Textures the views share are created on this view's context.
    if (CZvOrvoFramework* framework = m_view.getFramework()) framework->OnTexturesFrameEnd();
  }
  // From here on the work does not depend on m_renderEnabled: resources, render messages and the
  // status board are served even when the frame drew nothing.
  m_view.parts().resources.onFrameCompleted();
  // Render messages run with a posture of their own.
  CMapMessageManager* manager = m_view.getMessageManager();
  if (manager != nullptr) {
    CMapPostureImpl posture;
    manager->processRenderMessages(&posture);
  }
  // m_drewIntoTarget comes from bindRenderTarget, so the board learns whether this render went
  // into a buffer or directly to the surface.
  m_statusBoard.publishRender(m_view, m_drewIntoTarget);
}

void MapViewFrameStep::renderNakedEye(int32_t frameArg) {
  // Outside naked-eye mode the first eye's pipelines are drawn once (the
  // view's render, which a view type may replace).
  m_view.deviceSide().Render(frameArg);
}

// Sends the view's image to the surface through the HUD composite for an irregular shape and
// through the plain copy otherwise. Both return 0 when done and -1 when something they need is
// absent.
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
  // A second call within the same rendered frame returns the stored result and does not composite
  // again, which matters for the blended HUD quad. Frame 0, also used when there is no framework,
  // is excluded, so calls at that count do the work each time.
  if (frame != 0 && frame == m_blendedFrame) return m_blendedResult;
  const int32_t result = irregular ? blendIrregularShape() : blitMainFrameBuffer();
  m_blendedFrame = frame;
  // A failure is stored as well: after -1, further calls for that frame do not try again.
  m_blendedResult = result;
  if (log) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]engineId=%d end <====", static_cast<void*>(&m_view),
              engineId, engineId);
  }
  return result;
}

void MapViewFrameStep::ReclaimMemory() {
  // Each cache is optional and swept on its own, so a missing one does not keep the others from
  // being reclaimed.
  if (zrc::MapTextureCache* textures = m_view.getTextureCache()) {
    zrc::ReclaimParameter parameter;
    // The time comes from the texture cache's own clock, so ages are measured on the same scale
    // the cache uses.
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

// ---------------------------------------------------------------------------
// Targets

vitrel::RenderSystem* MapViewFrameStep::renderSystem() const {
  vitrel::Framework* env = m_view.GetMapEnv();
  return env != nullptr ? env->GetRenderSystem() : nullptr;
}

vitrel::VertexBuffer* MapViewFrameStep::quadOffsets(vitrel::RenderSystem* rs) {
  // Four vertices of three zero floats, 48 bytes, for the third stream of the copy. The buffer is
  // made on first use and kept until releaseMainTarget; if creating it fails, the next call tries
  // again.
  if (m_quadOffsetBuffer == nullptr) {
    const float zeros[kHudQuadVertexCount * 3] = {};
    m_quadOffsetBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, zeros, sizeof(zeros), kHudQuadUsage, kViewTargetTraceId));
  }
  return m_quadOffsetBuffer.Get();
}

// Runs for each getRenderTarget call of an irregular-shape view, so the usual path has to be
// cheap: a valid target of the right size only gets its texture scale refreshed. Attachments are
// made when the rounded size changes or the target is not valid.
void MapViewFrameStep::CreateHUDFBO() {
  VELD_LOGI(kFrameBuffersTagRender, "CreateHUDFBO begin");
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr) return;
  // The framework's screen: its camera's rectangle (an irregular-shape
  // view's posture draws at (0, 0) into a screen of the viewport's size).
  CZvOrvoFramework* framework = m_view.getFramework();
  if (framework == nullptr) return;
  const veld::Rect<int32_t> screen = framework->GetMapOperations()->GetScreenRect();
  // Extents that do not fit (or are negative) are refused as 0.
  const auto extent = [](int32_t low, int32_t high) {
    // Subtracted in 64 bits: edges of -2000000000 and 2000000000 are 4000000000 apart, more than
    // an int32_t holds. The 0 returned then makes HudTargetSizeOf refuse the size.
    const int64_t length = static_cast<int64_t>(high) - low;
    return length > 0 && length <= INT32_MAX ? static_cast<int32_t>(length) : 0;
  };
  const int32_t screenWidth = extent(screen.left, screen.right);
  const int32_t screenHeight = extent(screen.top, screen.bottom);
  const HudTargetSize size = HudTargetSizeOf(screenWidth, screenHeight);
  if (!size.valid) {
    VELD_LOGE(kFrameBuffersTagRender, "[this=%p][engineid=%d]CreateHUDFBO screen %dx%d refused",
              static_cast<void*>(&m_view), m_view.getEngineId(), screenWidth, screenHeight);
    return;
  }
  if (m_hudFrameBuffer == nullptr) {
    rs->SetGraphTraceInfo(kViewTargetTraceId, kViewTargetTraceName);
    m_hudFrameBuffer = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
    if (m_hudFrameBuffer == nullptr) return;
  }
  // A target of this size is kept as it is (also one that took no stencil:
  // asking again each frame would remake it each frame).
  const vitrel::RenderTargetAttach* current =
      m_hudFrameBuffer->IsValid() ? m_hudFrameBuffer->GetAttachment(vitrel::kAttachColor0) : nullptr;
  // The rounded sizes are compared, not the screen's. Going from 1080 x 1920 to 1100 x 2000 keeps
  // the 2048 x 2048 target and only moves the scales, from about 0.527 and 0.938 to 0.537 and
  // 0.977.
  if (current != nullptr && current->width == size.width && current->height == size.height) {
    m_hudTextureScale[0] = size.scaleX;
    m_hudTextureScale[1] = size.scaleY;
    return;
  }
  vitrel::RenderTargetAttach attachments[3];
  const uint32_t points[3] = {vitrel::kAttachColor0, vitrel::kAttachDepth, vitrel::kAttachStencil};
  const uint32_t formats[3] = {kViewTargetColorFormat, kHudTargetDepthFormat, kViewTargetStencilFormat};
  for (int i = 0; i < 3; ++i) {
    attachments[i].index = points[i];
    attachments[i].width = size.width;
    attachments[i].height = size.height;
    attachments[i].format = formats[i];
    attachments[i].flags = 0;
  }
  int32_t result = m_hudFrameBuffer->Create(attachments, 3, kViewTargetTraceId);
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kFrameBuffersTagEagle, "[this=%p][engineid=%d][eagle]:euResult = %d", static_cast<void*>(&m_view),
              m_view.getEngineId(), result);
  }
  if (result != 0) {
    // The stencil is last in the array, so a count of 2 retries with colour and depth alone.
    result = m_hudFrameBuffer->Create(attachments, 2, kViewTargetTraceId);
    VELD_LOGI(kFrameBuffersTagEagle, "[this=%p][engineid=%d][eagle]:retry euResult = %d", static_cast<void*>(&m_view),
              m_view.getEngineId(), result);
  }
  // Stored even if both attempts failed. That does no harm, because blendIrregularShape refuses an
  // invalid target before it reads the scales.
  m_hudTextureScale[0] = size.scaleX;
  m_hudTextureScale[1] = size.scaleY;
  VELD_LOGI(kFrameBuffersTagRender, "CreateHUDFBO end");
}

void MapViewFrameStep::createMainFrameBuffer() {
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr) return;
  rs->SetGraphTraceInfo(kViewTargetTraceId, kViewTargetTraceName);
  m_mainFrameBuffer = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
  // Cleared before the attachments are made, so a failed attempt is not repeated every frame. The
  // target then exists without being valid, bindRenderTarget leaves drawing on the surface, and
  // getRenderTarget tries again once the viewport or the surface's bits change.
  m_view.parts().viewportState.clearRenderTargetOutdated();
  if (m_mainFrameBuffer == nullptr || m_mainFrameBuffer->IsValid()) return;
  const MapViewportParam viewport = m_view.parts().viewportState.getViewport();
  vitrel::RenderTargetAttach attachments[3];
  const uint32_t count = MainTargetAttachments(viewport.width, viewport.height, m_surfaceDepthBits,
                                               m_surfaceStencilBits, m_surfaceSamples, attachments);
  // No attachments are possible for an empty viewport or a side above 65535; the target stays
  // without storage and is treated like a failed one.
  if (count == 0) return;
  const int32_t result = m_mainFrameBuffer->Create(attachments, count, kViewTargetTraceId);
  if (result != 0) {
    VELD_LOGE(kFrameBuffersTagRender, "[this=%p][engineid=%d]main frame buffer %dx%d: result %d",
              static_cast<void*>(&m_view), m_view.getEngineId(), viewport.width, viewport.height, result);
    return;
  }
  vitrel::Texture* color = m_mainFrameBuffer->GetAttachmentTexture(vitrel::kAttachColor0);
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::SamplerState* sampler =
      manager != nullptr ? manager->GetSamplerStateByIndex(kMainTargetSamplerPreset) : nullptr;
  if (color != nullptr && sampler != nullptr) color->SetSamplerState(sampler);
}

// Returns the target this render should use, making or remaking it when needed, or null without a
// render system. The result holds a reference of its own, which bindRenderTarget keeps so that the
// target outlives a replacement made during the render.
vitrel::SmartPtr<vitrel::RenderTarget> MapViewFrameStep::getRenderTarget() {
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr) return vitrel::SmartPtr<vitrel::RenderTarget>();
  vitrel::SmartPtr<vitrel::RenderTarget> target;
  if (m_view.getInitParam().supportIrregularShape) {
    CreateHUDFBO();
    target = m_hudFrameBuffer;
  } else {
    CZvOrvoFramework* framework = m_view.getFramework();
    const int32_t kind = framework != nullptr ? framework->GetRenderSystemKind() : 0;
    if (kind == kRenderKindSurfaceTargetA || kind == kRenderKindSurfaceTargetB) {
      // Made once and not remade when the viewport changes, since this target has no attachments
      // that depend on a size.
      if (m_mainFrameBuffer == nullptr) {
        m_mainFrameBuffer = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
        if (m_mainFrameBuffer != nullptr) m_mainFrameBuffer->Create(nullptr, 0, kSurfaceTargetTraceId);
      }
    } else if (m_mainFrameBuffer == nullptr || m_view.parts().viewportState.isRenderTargetOutdated() ||
               m_surfaceBitsChanged) {
      // The member's reference is dropped before the new target is created, so the memory of both
      // is not needed at once unless m_boundTarget still holds the old one.
      m_mainFrameBuffer = nullptr;
      m_surfaceBitsChanged = false;
      createMainFrameBuffer();
    }
    target = m_mainFrameBuffer;
  }
  if (target != nullptr && target->GetRefCount() <= vitrel::kRefCountBias) {
    VELD_FATAL(kFrameBuffersTagRender, "[this=%p][engineid=%d]render target %p count %d", static_cast<void*>(&m_view),
               m_view.getEngineId(), static_cast<void*>(target.Get()), target->GetRefCount());
  }
  return target;
}

// m_boundTarget is left alone, so a render that is still open can pop its target. The copy quad
// and the zero offsets stay too, because neither depends on the viewport's size.
void MapViewFrameStep::dropFrameBuffers() {
  m_mainFrameBuffer = nullptr;
  m_hudFrameBuffer = nullptr;
  m_hudQuadBuffer = nullptr;
  m_hudQuadSize[0] = 0;
  m_hudQuadSize[1] = 0;
}

void MapViewFrameStep::setSurfaceBuffers(int32_t depthBits, int32_t stencilBits, int32_t samples, bool aloneOnSurface) {
  // Stored ahead of the early return: being alone on the surface affects the choice in
  // bindRenderTarget but not the buffer's storage, so a change of it alone must not remake the
  // buffer.
  m_aloneOnSurface = aloneOnSurface;
  depthBits = depthBits > 0 ? depthBits : 0;
  stencilBits = stencilBits > 0 ? stencilBits : 0;
  // 0 and 1 both mean no multisampling and become 0, so a surface changing between them is not
  // seen as a change. The same holds for negative depth and stencil bits, which become 0 above.
  samples = samples > 1 ? samples : 0;
  if (depthBits == m_surfaceDepthBits && stencilBits == m_surfaceStencilBits && samples == m_surfaceSamples) return;
  m_surfaceDepthBits = depthBits;
  m_surfaceStencilBits = stencilBits;
  m_surfaceSamples = samples;
  // Only a mark: the buffer is replaced at the next getRenderTarget, not in the middle of whatever
  // uses it now.
  m_surfaceBitsChanged = true;
}

void MapViewFrameStep::bindRenderTarget() {
  // Reset before the returns below, so each way out without a push leaves unbindRenderTarget
  // nothing to pop.
  m_boundTarget = nullptr;
  m_drewIntoTarget = false;
  m_drewStraight = false;
  // A view draws into its main frame buffer (of the surface's depth,
  // stencil and samples), copied onto the surface in Blend; switched off, it
  // draws straight onto the surface.
  const bool irregular = m_view.getInitParam().supportIrregularShape;
  // The switch concerns the main buffer alone. An irregular shape goes on, because its composite
  // needs the HUD target.
  if (!irregular && !m_mainFrameBufferOn) return;
  const MapViewportParam viewport = m_view.parts().viewportState.getViewport();
  StraightDrawInputs straight;
  straight.aloneOnSurface = m_aloneOnSurface;
  // The origin and both sides have to match: a 1080 x 2300 viewport on a 1080 x 2400 screen still
  // draws into its buffer.
  straight.wholeSurface = viewport.x == 0 && viewport.y == 0 && viewport.width == viewport.screenWidth &&
                          viewport.height == viewport.screenHeight;
  straight.irregularShape = irregular;
  straight.samples = m_surfaceSamples;
  // A gated view has to keep a buffer, from which the last image can be shown again when a frame
  // is skipped.
  straight.frameRateGated = m_fpsControl;
  if (ViewDrawsStraightOntoSurface(straight)) {
    // The buffer's storage goes; it is made again when the view stops
    // drawing straight.
    m_mainFrameBuffer = nullptr;
    m_drewStraight = true;
    return;
  }
  vitrel::SmartPtr<vitrel::RenderTarget> target = getRenderTarget();
  // A target without a frame buffer of its own (kinds 7 and 8, or one whose
  // attachments failed) leaves drawing on the surface.
  if (target == nullptr || !target->IsValid()) return;
  // The target is recorded only after a successful push, so unbindRenderTarget pops exactly what
  // was pushed. The render system is not null here, as getRenderTarget returns null without one.
  if (renderSystem()->PushRenderTarget(target.Get())) {
    m_boundTarget = std::move(target);
    m_drewIntoTarget = true;
  }
}

void MapViewFrameStep::unbindRenderTarget() {
  // The target bound for this render, even when a viewport change made a
  // new one meanwhile.
  if (m_boundTarget == nullptr) return;
  if (vitrel::RenderSystem* rs = renderSystem()) rs->PopRenderTarget(m_boundTarget.Get());
  // Released even when the render system is already gone and nothing could be popped, so the old
  // target is not kept alive by this member.
  m_boundTarget = nullptr;
}

// ---------------------------------------------------------------------------
// Blend

int32_t MapViewFrameStep::blitMainFrameBuffer() {
  // Set by bindRenderTarget, which dropped the main buffer in that case, so there is no copy to
  // make.
  if (m_drewStraight) {
    // The frame is on the surface already, with the scene's depth (drawn
    // there, or handed over by the pipeline's final copy): what the host
    // draws onto the surface after the frame (its GL slot) is tested against
    // the map's buildings and ground. The stencil goes back to its clear
    // value; whoever draws with it next clears its own.
    vitrel::RenderSystem* rs = renderSystem();
    if (rs == nullptr) return -1;
    rs->Clear(vitrel::kClearStencil, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, kSurfaceClearStencil,
              kSurfaceClearDepth);
    return 0;
  }
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr || m_mainFrameBuffer == nullptr || !m_mainFrameBuffer->IsValid()) return -1;
  vitrel::Texture* color = m_mainFrameBuffer->GetAttachmentTexture(vitrel::kAttachColor0);
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::Technique* technique =
      manager != nullptr ? manager->FindTechnique(vitrel::builtin::TECH_TEXTURE_CHECK) : nullptr;
  vitrel::TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  if (color == nullptr || pass == nullptr) return -1;

  // Built once: the corners are already in clip space and the viewport set below places them, so a
  // resize does not touch this buffer. The identity matrix goes with it.
  if (m_copyQuadBuffer == nullptr) {
    // The whole target in clip space.
    const float vertices[kHudQuadVertexCount * kHudQuadFloatsPerVertex] = {
        -1.0f, -1.0f, 0.0f, 0.0f, 0.0f,  //
        1.0f,  -1.0f, 0.0f, 1.0f, 0.0f,  //
        -1.0f, 1.0f,  0.0f, 0.0f, 1.0f,  //
        1.0f,  1.0f,  0.0f, 1.0f, 1.0f,
    };
    m_copyQuadBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, vertices, sizeof(vertices), kHudQuadUsage, kViewTargetTraceId));
  }
  vitrel::VertexBuffer* offsets = quadOffsets(rs);
  const vitrel::SmartPtr<vitrel::RenderCommand> command =
      vitrel::SmartPtr<vitrel::RenderCommand>::Adopt(rs->CreateRenderObject());
  // The last failure exit comes before the viewport is changed, so every path that changes it also
  // restores it.
  if (m_copyQuadBuffer == nullptr || offsets == nullptr || command == nullptr) return -1;

  const MapViewportParam viewport = m_view.parts().viewportState.getViewport();
  const vitrel::Viewport saved = rs->GetViewport();
  vitrel::Viewport target;
  target.x = ClampToInt16(viewport.x);
  // The view's y counts from the top of the screen and the render viewport's from the bottom. On a
  // 2400 high screen, a view 800 high at y = 100 starts at 2400 - 800 - 100 = 1500.
  target.y = ClampToInt16(static_cast<int64_t>(viewport.screenHeight) - viewport.height - viewport.y);
  target.width = ClampToInt16(viewport.width);
  target.height = ClampToInt16(viewport.height);
  target.min_depth = 0.0f;
  target.max_depth = 1.0f;
  rs->SetViewport(target);
  float identity[16];
  ViewQuadIdentityMatrix(identity);
  vitrel::SetPassMat4(pass, kStageVertex, kMemberMatrix, identity);
  SetUpQuadCommand(command.Get(), manager, technique, kMainTargetCopyBlendPreset, m_copyQuadBuffer.Get(), offsets,
                   &color, 1);
  rs->Render(command.Get());
  rs->SetViewport(saved);
  return 0;
}

int32_t MapViewFrameStep::blendIrregularShape() {
  vitrel::StateMachine* states = m_view.getStateMachine();
  const bool running = states != nullptr && states->GetBool(vitrel::kBoolStateMapRunning);
  vitrel::RenderSystem* rs = renderSystem();
  // m_frameRendered keeps an image from before a stop from being composited. The HUD target must
  // be valid because its texture and stored scales are used below.
  if (!m_frameRendered || !running || rs == nullptr || m_hudFrameBuffer == nullptr || !m_hudFrameBuffer->IsValid()) {
    return -1;
  }
  vitrel::SmartPtr<MapViewTransition> object = vitrel::ServiceTable(m_view.GetMapEnv()).Find(kFadeTransitionService);
  MapViewTransition* transition = object.Get();
  CZvOrvoFramework* framework = m_view.getFramework();
  vitrel::SmartPtr<vitrel::Texture> shape =
      framework != nullptr ? framework->GetShapeTexture() : vitrel::SmartPtr<vitrel::Texture>();
  // Also covers a null framework, whose shape texture is null above. This is why the framework can
  // be used without a check further down.
  if (transition == nullptr || shape == nullptr) return -1;
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::Technique* technique =
      manager != nullptr ? manager->FindTechnique(vitrel::renderer_tech::TECH_FBOEAGLEEYE) : nullptr;
  vitrel::TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  vitrel::Texture* hud = m_hudFrameBuffer->GetAttachmentTexture(vitrel::kAttachColor0);
  if (pass == nullptr || hud == nullptr) return -1;

  const MapViewportParam viewport = m_view.parts().viewportState.getViewport();
  const float scale = m_view.parts().viewportState.getViewportScale();
  // Viewport values are multiplied by the scale and cut to whole pixels: 1081 at a scale of 0.5
  // becomes 540. Size, position and screen height are scaled alike, so the flip below stays
  // consistent.
  const int32_t width = static_cast<int32_t>(static_cast<float>(viewport.width) * scale);
  const int32_t height = static_cast<int32_t>(static_cast<float>(viewport.height) * scale);
  const int32_t x = static_cast<int32_t>(static_cast<float>(viewport.x) * scale);
  const int32_t y = static_cast<int32_t>(static_cast<float>(viewport.y) * scale);
  const int32_t screenHeight = static_cast<int32_t>(static_cast<float>(viewport.screenHeight) * scale);
  if (width <= 0 || height <= 0) return -1;

  const int32_t kind = framework->GetRenderSystemKind();
  const bool surfaceKind = kind == kRenderKindSurfaceTargetA || kind == kRenderKindSurfaceTargetB;
  const vitrel::Viewport saved = rs->GetViewport();
  float matrix[16];
  // For kinds 7 and 8 the current viewport is left as it is, and the matching test at the end
  // skips the restore.
  if (surfaceKind) {
    HudSurfaceKindTransform(viewport.height, matrix);
  } else {
    vitrel::Viewport target;
    target.x = ClampToInt16(x);
    // The same flip from a top to a bottom origin as in blitMainFrameBuffer, here with the scaled
    // values.
    target.y = ClampToInt16(static_cast<int64_t>(screenHeight) - height - y);
    target.width = ClampToInt16(width);
    target.height = ClampToInt16(height);
    target.min_depth = 0.0f;
    target.max_depth = 1.0f;
    rs->SetViewport(target);
    HudCompositeProjection(width, height, matrix);
  }
  // The quad's texture coordinates run from 0 to 1 while the image fills only part of the
  // power-of-two texture. For a 1080 wide screen in a 2048 texture, 1 has to become about 0.527.
  const float textureScale[2] = {m_hudTextureScale[0], m_hudTextureScale[1]};
  const float transitionValue = transition->GetValue();
  vitrel::SetPassMat4(pass, kStageVertex, kMemberMatrix, matrix);
  vitrel::SetPassVec2(pass, kStagePixel, kMemberTextureScale, textureScale);
  vitrel::SetPassFloat(pass, kStagePixel, kMemberTransition, &transitionValue);

  // The quad is rebuilt only when the rectangle's size changed.
  if (m_hudQuadBuffer == nullptr || m_hudQuadSize[0] != width || m_hudQuadSize[1] != height) {
    float vertices[kHudQuadVertexCount * kHudQuadFloatsPerVertex];
    HudQuadVertices(width, height, vertices);
    m_hudQuadBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, vertices, kHudQuadBytes, kHudQuadUsage, kViewTargetTraceId));
    m_hudQuadSize[0] = ClampToInt16(width);
    m_hudQuadSize[1] = ClampToInt16(height);
    m_hudRect[0] = x;
    m_hudRect[1] = y;
    m_hudRect[2] = width;
    m_hudRect[3] = height;
  }
  const vitrel::SmartPtr<vitrel::RenderCommand> command =
      vitrel::SmartPtr<vitrel::RenderCommand>::Adopt(rs->CreateRenderObject());
  // From here there is no early return: a missing buffer or command leaves -1, and the viewport is
  // still restored.
  int32_t result = -1;
  if (m_hudQuadBuffer != nullptr && command != nullptr) {
    // The order matters, as textures are assigned to units by position: the HUD image first, the
    // shape second.
    vitrel::Texture* textures[2] = {hud, shape.Get()};
    // Null offsets give this technique two vertex streams, and the blend preset mixes the shaped
    // image with what the surface already shows, where the main buffer's copy replaces it.
    SetUpQuadCommand(command.Get(), manager, technique, kCompositeBlendPreset, m_hudQuadBuffer.Get(), nullptr, textures,
                     2);
    rs->Render(command.Get());
    result = 0;
  }
  if (!surfaceKind) rs->SetViewport(saved);
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kViewFrameStepTagView, "[this=%p][engineid=%d]HUD composite %d,%d %dx%d result %d",
              static_cast<void*>(&m_view), m_view.getEngineId(), x, y, width, height, result);
  }
  return result;
}

}  // namespace veld
