// Frame steps of a render device (RenderDeviceFrame), and the device's side
// of them (forwarding to its RenderDeviceFrame and, for the handshake, to
// its RenderDeviceFrameSync).
#include "map_modules/framework/device/render_device_frame.h"

#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/pacing/device_frame_figures.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/pso_cache.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_pass_split_config.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/clock.h"
#include "qtk/dyobj.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

// Tag of the frame-phase lines (timed from the log).
constexpr char kFrameCpuTag[] = "map.cputime";
constexpr char kFrameTag[] = "render_device";

// Stage arguments handed to the views unchanged.
constexpr int32_t kFrameCullArg = 20;
constexpr int32_t kFrameRenderStageArg = 1000;
constexpr int32_t kFrameMapRenderArg = 30;

// Messages of the view's message hook.
constexpr int32_t kFrameMsgResume = 37;
constexpr int32_t kFrameMsgPause = 38;

// Kind of the one-byte value handed to a paused view's parameter hook.
constexpr uint32_t kFrameByteValueKind = 4;

// Frames after the first one before the pipeline-state cache is saved.
constexpr int32_t kFramePsoSaveAt = 10;
constexpr double kFrameEyeEpsilon = 1e-8;

// The naked-eye mode whose eye widths must both be set.
constexpr int32_t kFrameNakeEyeModeWidths = 3;

long FrameWallMillis() { return static_cast<long>(qtk::WallClockMillis()); }

// Snaps a render rate to 20, 30 or 60.
int32_t FrameTranslateFps(int32_t fps) {
  if (fps > 40) return 60;
  if (fps >= 25) return 30;
  if (fps >= 20) return 20;
  return fps;
}

// Shifts `history` by one and appends `value`.
void FramePushHistory(int64_t (&history)[RenderPauseDebugInfo::kHistory], int64_t value) {
  for (int i = 1; i < RenderPauseDebugInfo::kHistory; ++i) history[i - 1] = history[i];
  history[RenderPauseDebugInfo::kHistory - 1] = value;
}

// The first attached view that is alive and the main view, or null.
vitrel::SmartPtr<CMapView> FrameAliveMainView(CGLRenderDevice* device) {
  const size_t count = device->views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
    if (view != nullptr && view->isAlive() && view->deviceSide().isMainView()) return view;
  }
  return nullptr;
}

}  // namespace

RenderDeviceFrame::RenderDeviceFrame(CGLRenderDevice& device, bool checkSplit, bool renderInfoEnabled)
    : m_device(device),
      m_deviceId(device.identity().getDeviceId()),
      m_frameController(CreateRenderFrameController(device.identity().isVsyncMode())),
      m_renderInfoEnabled(renderInfoEnabled),
      m_checkSplit(checkSplit) {
  m_frameController->setDeviceId(m_deviceId);
  // The device asks for a frame once the idle time passed the margin.
  m_frameController->addIdleCallback(
      &m_device, [](int64_t first, int64_t second, int64_t margin) { return first - second - margin > 0; },
      m_frameController->getIdleMargin());
}

RenderDeviceFrame::~RenderDeviceFrame() = default;

// ---------------------------------------------------------------------------
// Frame-rate controller and render operator

void RenderDeviceFrame::detachFrameController() {
  if (m_frameController != nullptr) m_frameController->removeIdleCallback(&m_device);
}

void RenderDeviceFrame::destroyFrameController() { m_frameController.reset(); }

// ---------------------------------------------------------------------------
// Logic thread

void RenderDeviceFrame::PreCulling() {
  const bool flag = m_device.frameSync().latchResumeFlag();
  MapLogPrint(kMapLogDetail, kFrameTag, __func__, __LINE__, "[this=%p]devicdId=%d, bRenderResumeFlag=%d", &m_device,
              m_deviceId, flag ? 1 : 0);
}

bool RenderDeviceFrame::DoCulling() {
  CCanvasViewManager* canvases = m_device.viewTasks().getCanvasViewManager();
  IRenderFrameController* controller = m_frameController.get();
  const size_t count = m_device.views().getMapViewCount();
  if (count > 0) {
    MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
                "recordRenderStates TAG_MAP_DIV_PRECULLING BEGIN deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());
    for (size_t i = 0; i < count; ++i) {
      vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
      if (view == nullptr) continue;
      if (!m_culledOnce) m_culledOnce = true;
      view->deviceSide().stagePreCulling(kFrameCullArg);
    }
    MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
                "recordRenderStates TAG_MAP_DIV_PRECULLING END deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());

    // A logic frame on the device's own GL thread (a host thread running
    // both, whose render loop may have skipped the last render) cannot wait
    // for that thread to take the frame left pending.
    m_device.frameSync().MutexThreadLock(m_device.threads().isInGLThread());

    bool anyRenders = false;
    for (size_t i = 0; i < count; ++i) {
      vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
      if (view != nullptr && view->isAlive() && view->deviceSide().CanRender()) anyRenders = true;
    }
    if (anyRenders) {
      const bool flag = m_device.frameSync().logicResumeFlag();
      MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
                  "recordRenderStates TAG_MAP_DIV_CULLING BEGIN deviceID [%d] [%ld], bRenderResumeFlag=%d", m_deviceId,
                  FrameWallMillis(), flag ? 1 : 0);
      const int32_t frameValue = controller != nullptr ? controller->getFrameInterval() : 0;
      for (size_t i = 0; i < count; ++i) {
        vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
        if (view == nullptr) continue;
        if (flag) {
          view->deviceSide().stageCulling(kFrameCullArg);
          view->deviceSide().stageUpdate(frameValue);
        } else {
          vitrel::Variants* params = new vitrel::Variants();
          vitrel::Value paused;
          const uint8_t zero = 0;
          paused.SetBytes(&zero, 1, kFrameByteValueKind);
          params->Add(paused);
          view->deviceSide().stageParameter(vitrel::Variants::MakeShared(params));
          view->deviceSide().stagePausedFrame();
        }
      }
      MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
                  "recordRenderStates TAG_MAP_DIV_CULLING END deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());
    }
    UpdateFPS();
  }

  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates TAG_MAP_DIV_CANVAS_DRAW BEGIN deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());
  if (canvases != nullptr) canvases->recordFrame(m_deviceId);
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates TAG_MAP_DIV_CANVAS_DRAW END deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());
  return true;
}

void RenderDeviceFrame::commitFrameData() {
  bool viewsAllow = false;
  if (m_device.frameSync().logicResumeFlag()) {
    // The device switch and-ed with the views: false only when a view with
    // render settings was examined and every examined one wants its own
    // render target.
    bool examined = false;
    const size_t count = m_device.views().getMapViewCount();
    for (size_t i = 0; i < count && !viewsAllow; ++i) {
      vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
      MapViewRenderSettings settings;
      if (view == nullptr || !view->deviceSide().getRenderSettings(&settings)) continue;
      examined = true;
      viewsAllow = !(settings.renderTargetFeature && settings.targetFlag);
    }
    if (!examined) viewsAllow = true;
  }
  m_device.frameSync().commitFrame(viewsAllow);
}

void RenderDeviceFrame::UpdateFPS() {
  IRenderFrameController* controller = m_frameController.get();
  if (controller == nullptr) return;
  const bool flag = m_device.frameSync().logicResumeFlag();
  const size_t count = m_device.views().getMapViewCount();
  if (flag) {
    int32_t maxFps = 0;
    int32_t maxFrames = 0;
    for (size_t i = 0; i < count; ++i) {
      vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
      if (view == nullptr || view->deviceSide().isRenderFpsExcluded()) continue;
      // A view that cannot tell its rate asks for none.
      const int32_t fps = view->getRenderFps();
      if (fps != IMapView::kRenderFpsUnknown) maxFps = std::max(maxFps, fps);
      if (vitrel::StateMachine* states = view->getStateMachine()) {
        maxFrames = std::max(maxFrames, states->GetInt(vitrel::kIntStateFrameRequest));
        states->SetInt(vitrel::kIntStateFrameRequest, 0);
      }
    }
    if (maxFps >= 1) {
      const bool translate = getTranslateFps();
      const int32_t fps = translate ? FrameTranslateFps(maxFps) : maxFps;
      MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__,
                  "[this=%p]setRenderFpsWithTimer deviceid=%d, fps=%d, translateFps=%d", &m_device, m_deviceId, maxFps,
                  fps);
      controller->setRenderFpsWithTimer(fps, true);
    }
    if (maxFrames >= 1) controller->addFrames(maxFrames);
    return;
  }
  if (count == 0) return;
  if (isStartFinished()) {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__,
                "[this=%p]setRenderFpsWithTimer deviceid=%d, fps=%d, translateFps=%d", &m_device, m_deviceId, 1, 1);
    controller->setRenderFpsWithTimer(1, true);
  } else {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]deviceid=%d, isStartFinished=false", &m_device,
                m_deviceId);
  }
}

bool RenderDeviceFrame::isStartFinished() {
  const size_t count = m_device.views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view == nullptr || !view->deviceSide().isMainView()) continue;
    vitrel::StateMachine* states = view->getStateMachine();
    if (states == nullptr || !states->GetBool(vitrel::kBoolStateStartFinished)) return false;
  }
  return true;
}

int32_t RenderDeviceFrame::getMaxRenderFps() {
  IRenderFrameController* controller = m_frameController.get();
  int32_t fps = controller != nullptr ? controller->getMaxFps() : kFrameMaxFps;
  const size_t count = m_device.views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
    if (states == nullptr) continue;
    // A view that sets no cap (0) does not stop the device rendering.
    const int32_t cap = states->GetInt(vitrel::kIntStateMaxFps);
    if (cap >= 1) fps = std::min(fps, cap);
  }
  return getTranslateFps() ? FrameTranslateFps(fps) : fps;
}

// ---------------------------------------------------------------------------
// GL thread

void RenderDeviceFrame::PreRender() {
  vitrel::SmartPtr<ResizeSurfaceMessage> request;
  const bool flag = m_device.frameSync().fetchFrame(&request);
  if (request != nullptr) request->Do(&m_device);
  MapLogPrint(kMapLogDetail, kFrameTag, __func__, __LINE__, "[this=%p]devicdId=%d, bRenderResumeFlag=%d", &m_device,
              m_deviceId, flag ? 1 : 0);
}

bool RenderDeviceFrame::DoRender() {
  CCanvasViewManager* canvases = m_device.viewTasks().getCanvasViewManager();
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates TAG_MAP_DIV_RENDER BEGIN deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());
  const int32_t canvasCount = canvases != nullptr ? canvases->fetchFrame(m_deviceId) : 0;
  processPSO();

  const size_t count = m_device.views().getMapViewCount();
  // A view alone on the surface (no other view, no canvas view) may draw
  // straight onto it.
  const bool alone = count == 1 && canvasCount == 0;
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates MapViewPreRender BEGIN deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view != nullptr) view->deviceSide().stagePreRender(kFrameRenderStageArg);
  }
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates MapViewPreRender END deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());

  if (m_device.identity().isVsyncMode() && m_renderOperator != nullptr) postOperatorRefresh();

  // The logic thread may produce the next frame from here on.
  m_device.frameSync().MutexThreadUnlock();

  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates MapViewRender BEGIN deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view == nullptr || !view->isAlive() || !view->deviceSide().isReadyToDraw()) continue;
    view->deviceSide().setSurfaceBuffers(m_device.surface().surfaceDepthBits(), m_device.surface().surfaceStencilBits(),
                                         m_device.surface().surfaceSamples(), alone);
    view->deviceSide().bindRenderTarget();
    view->deviceSide().Render(kFrameMapRenderArg);
    view->deviceSide().unbindRenderTarget();
  }
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view == nullptr) continue;
    view->deviceSide().stageRender(kFrameRenderStageArg);
    if (m_renderInfoEnabled) {
      MapViewRenderInfo info;
      view->deviceSide().getRenderStatistics(&info);
      qtk::AutoLock lock(m_renderInfoMutex);
      m_renderInfo[view->getEngineId()] = info;
    }
  }

  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates [MapViewRender END] => [MapViewAfterRender BEGIN] deviceID [%d] [%ld]", m_deviceId,
              FrameWallMillis());
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view != nullptr) view->deviceSide().stageAfterRender(kFrameMapRenderArg);
  }

  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates [MapViewAfterRender END] => [CanvasRender BEGIN] deviceID [%d] [%ld]", m_deviceId,
              FrameWallMillis());
  if (canvases != nullptr) canvases->executeFrame(m_deviceId, 0);
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view != nullptr && view->isAlive()) view->deviceSide().Blend();
  }
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__, "recordRenderStates CanvasRender END deviceID [%d] [%ld]",
              m_deviceId, FrameWallMillis());

  if (DeviceRenderTarget* target = m_device.surface().renderTarget()) target->endRender();
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates TAG_MAP_DIV_RENDER END deviceID [%d] [%ld]", m_deviceId, FrameWallMillis());
  return true;
}

void RenderDeviceFrame::finishFrame() {
  if (!m_renderInfoEnabled && !(m_device.identity().isThreaded() && !m_device.identity().ownsEGL())) return;
  if (CMapRenderSystem* system = m_device.surface().getMapRenderSystem()) system->endFrame();
}

void RenderDeviceFrame::skipRender() {
  DeviceRenderTarget* target = m_device.surface().renderTarget();
  const bool current = target != nullptr && target->makeCurrent(false);
  m_device.frameSync().MutexThreadUnlock();
  if (!current) return;
  const size_t count = m_device.views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view != nullptr) view->deviceSide().stageSkippedFrame();
  }
}

// ---------------------------------------------------------------------------
// Pipeline-state cache, render-pass split, naked eye

bool RenderDeviceFrame::isPSOSaveWanted(IPipelineCacheSource* cache) const {
  if (m_psoLoaded) return true;
  return m_psoImported && cache != nullptr && cache->changedSinceImport();
}

void RenderDeviceFrame::processPSO() {
  if (!m_psoLoaded && !m_psoImported) return;
  vitrel::SmartPtr<CMapView> mainView = FrameAliveMainView(&m_device);
  if (mainView == nullptr) {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]mapView is nullptr", &m_device);
    m_psoLoaded = false;
    m_psoImported = false;
    return;
  }
  if (mainView->deviceSide().getFirstFrameFlag() && m_psoFrameCounter < 0) {
    m_psoFrameCounter = 2;
  } else if (m_psoFrameCounter >= 1) {
    ++m_psoFrameCounter;
    if (m_psoFrameCounter == kFramePsoSaveAt) {
      vitrel::Framework* framework = mainView->GetMapEnv();
      RenderSystemPipelineCache cache = FrameworkPipelineCache(framework);
      // A taken cache file whose states the driver then refused would be
      // refused again on every start: it is replaced like a missing one.
      if (isPSOSaveWanted(&cache)) {
        MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]to save pso cache.", &m_device);
        if (!mainView->deviceSide().savePipelineStateCache()) PSOCache::SavePSOCache(framework, &cache);
      }
      m_psoLoaded = false;
      m_psoImported = false;
      m_psoFrameCounter = 0;
    }
  }
}

void RenderDeviceFrame::CheckRenderSystemStatus() {
  if (!m_checkSplit) return;
  vitrel::SmartPtr<CMapView> mainView = FrameAliveMainView(&m_device);
  if (mainView == nullptr) {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]QueryNeedSplitRenderPass mapView is nullptr",
                &m_device);
    return;
  }
  if (mainView->deviceSide().saveRenderPassSplitConfig() || RenderPassSplitConfig::SaveConfig(mainView->GetMapEnv())) {
    m_checkSplit = false;
  }
}

bool RenderDeviceFrame::isNakeEyeDevices() {
  if (m_device.views().getMapViewCount() != 1) return false;
  vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(0);
  if (view == nullptr) return false;
  bool nakeEye = view->deviceSide().getNakeEyeEnabled();
  if (nakeEye && view->deviceSide().getNakeEyeMode() == kFrameNakeEyeModeWidths) {
    float left = 0.0f;
    float right = 0.0f;
    view->deviceSide().getNakeEyeWidths(&left, &right);
    if (std::abs(static_cast<double>(left)) < kFrameEyeEpsilon ||
        std::abs(static_cast<double>(right)) < kFrameEyeEpsilon) {
      nakeEye = false;
      MapLogPrint(kMapLogInfo, "NakeEye", __func__, __LINE__, "[this=%p]lw:%f,rw:%f m_isNakeEye:%d", &m_device,
                  static_cast<double>(left), static_cast<double>(right), 0);
    }
  }
  m_isNakeEye = nakeEye;
  if (vitrel::StateMachine* states = view->getStateMachine()) states->SetBool(vitrel::kBoolStateNakedEye, nakeEye);
  view->deviceSide().setCameraNakeEye(nakeEye);
  return nakeEye;
}

bool RenderDeviceFrame::getRenderInfo(int32_t engineId, MapViewRenderInfo* out) {
  if (out == nullptr) return false;
  qtk::AutoLock lock(m_renderInfoMutex);
  auto it = m_renderInfo.find(engineId);
  if (it == m_renderInfo.end()) return false;
  *out = it->second;
  return true;
}

// ---------------------------------------------------------------------------
// Pause and resume

void RenderDeviceFrame::setRenderResumeFlg(bool flag) {
  IRenderFrameController* controller = m_frameController.get();
  MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]deviceId=%d, bFlg=%d", &m_device, m_deviceId,
              flag ? 1 : 0);
  const size_t count = m_device.views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view == nullptr) continue;
    RenderPauseDebugInfo info;
    {
      qtk::AutoLock lock(m_pauseInfoMutex);
      m_pauseInfo.deviceId = m_deviceId;
      m_pauseInfo.currentViewState = controller != nullptr ? controller->getName() : "";
      m_pauseInfo.controllerPaused = controller != nullptr && controller->isPaused();
      m_pauseInfo.currentTime = qtk::WallClockMillis();
      info = m_pauseInfo;
    }
    view->deviceSide().setRenderResumeFlg(flag, info);
    {
      qtk::AutoLock lock(m_pauseInfoMutex);
      FramePushHistory(flag ? m_pauseInfo.resumeTimes : m_pauseInfo.pauseTimes, qtk::WallClockMillis());
    }
    if (view->deviceSide().isMainView()) {
      view->deviceSide().onMessage(flag ? kFrameMsgResume : kFrameMsgPause, view->getEngineId(), flag ? 1 : 0);
    }
  }
}

bool RenderDeviceFrame::recordRenderPause(int64_t traceId) {
  IRenderFrameController* controller = m_frameController.get();
  {
    qtk::AutoLock lock(m_pauseInfoMutex);
    m_pauseInfo.deviceId = m_deviceId;
    m_pauseInfo.pauseTime = qtk::WallClockMillis();
    if (!m_pauseInfo.isPause) {
      m_pauseInfo.isPause = true;
      m_pauseInfo.pauseTraceId = traceId;
    }
    m_pauseInfo.resumeFailedTraceId = 0;
    m_pauseInfo.resumeFailedTime = 0;
    m_pauseInfo.resumeFailedAppState = 0;
    m_pauseInfo.resumeFailedViewState.clear();
    m_pauseInfo.resumeSuccessTraceId = 0;
    m_pauseInfo.resumeSuccessTime = 0;
    m_pauseInfo.resumeSuccessViewState.clear();
  }
  m_device.frameSync().setRenderResumeFlag(false);
  const bool controllerPause = m_device.frameSync().controllerPauseFlag();
  if (controllerPause && controller != nullptr) controller->pause();
  return controllerPause;
}

void RenderDeviceFrame::recordRenderResume(int64_t traceId) {
  IRenderFrameController* controller = m_frameController.get();
  {
    qtk::AutoLock lock(m_pauseInfoMutex);
    m_pauseInfo.deviceId = m_deviceId;
    m_pauseInfo.resumeSuccessTraceId = traceId;
    m_pauseInfo.resumeSuccessTime = qtk::WallClockMillis();
    if (controller != nullptr) m_pauseInfo.resumeSuccessViewState = controller->getName();
    m_pauseInfo.isPause = false;
    m_pauseInfo.pauseTime = 0;
    m_pauseInfo.pauseTraceId = 0;
    m_pauseInfo.resumeFailedTraceId = 0;
    m_pauseInfo.resumeFailedTime = 0;
    m_pauseInfo.resumeFailedAppState = 0;
    m_pauseInfo.resumeFailedViewState.clear();
  }
  m_device.frameSync().setRenderResumeFlag(true);
  if (controller != nullptr) controller->resume();
}

void RenderDeviceFrame::recordResumeFailed(int64_t traceId, int64_t appState) {
  IRenderFrameController* controller = m_frameController.get();
  qtk::AutoLock lock(m_pauseInfoMutex);
  m_pauseInfo.deviceId = m_deviceId;
  m_pauseInfo.resumeFailedTraceId = traceId;
  m_pauseInfo.resumeFailedTime = qtk::WallClockMillis();
  m_pauseInfo.resumeFailedAppState = appState;
  if (controller != nullptr) m_pauseInfo.resumeFailedViewState = controller->getName();
}

void WriteRenderPauseDebugInfo(const RenderPauseDebugInfo& info, qtk::dyobj::Dyobj* out) {
  if (out == nullptr) return;
  out->SetMember("deviceId", static_cast<int64_t>(info.deviceId));
  out->SetMember("isPause", info.isPause);
  out->SetMember("pauseTraceId", info.pauseTraceId);
  out->SetMember("pauseTime", info.pauseTime);
  out->SetMember("resumeFaildTraceId", info.resumeFailedTraceId);
  out->SetMember("resumeFaildTime", info.resumeFailedTime);
  out->SetMember("resumeFaildAppState", info.resumeFailedAppState);
  out->SetMember("resumeFaildViewState", info.resumeFailedViewState);
  out->SetMember("resumeSuccessTraceId", info.resumeSuccessTraceId);
  out->SetMember("resumeSuccessTime", info.resumeSuccessTime);
  out->SetMember("resumeSuccessViewState", info.resumeSuccessViewState);
  out->SetMember("currentTime", info.currentTime);
  out->SetMember("currentViewState", info.currentViewState);
}

RenderPauseDebugInfo RenderDeviceFrame::getRenderPauseDebugInfo() {
  qtk::AutoLock lock(m_pauseInfoMutex);
  return m_pauseInfo;
}

// ---------------------------------------------------------------------------
// Forwards and hooks

float RenderDeviceFrame::getRealRenderFps() {
  IRenderFrameController* controller = m_frameController.get();
  return controller != nullptr ? controller->getRealRenderFps() : 0.0f;
}

float RenderDeviceFrame::getFrameLossRate() {
  IRenderFrameController* controller = m_frameController.get();
  return controller != nullptr ? controller->getFrameLossRate() : 0.0f;
}

bool RenderDeviceFrame::isFrameControllerStopped() {
  IRenderFrameController* controller = m_frameController.get();
  return controller == nullptr || !controller->isRunning();
}

int32_t RenderDeviceFrame::getRenderSystemCounter() {
  vitrel::RenderSystem* system = m_device.surface().getRenderSystem();
  return system != nullptr ? system->GetParameter().m_drawCount.load(std::memory_order_acquire) : 0;
}

std::string RenderDeviceFrame::getRenderSystemText() {
  vitrel::RenderSystem* system = m_device.surface().getRenderSystem();
  return system != nullptr ? system->GetParameter().m_rendererName : std::string();
}

void RenderDeviceFrame::markFrameStage(int32_t category) {
  MapLogPrint(kMapLogDetail, kFrameTag, __func__, __LINE__, "[this=%p]deviceId=%d stage=%d", &m_device, m_deviceId,
              category);
}

// ---------------------------------------------------------------------------
// The device's frame steps

bool CGLRenderDevice::canStartLogicalFrame() { return m_frameSync->canStartLogicalFrame(qtk::MonotonicMillis()); }

void CGLRenderDevice::PreCulling() {
  m_frame->PreCulling();
  m_frameFigures->statistics()->OnLogicFrameBegin();
}

bool CGLRenderDevice::DoCulling() { return m_frame->DoCulling(); }

void CGLRenderDevice::commitFrameData() { m_frame->commitFrameData(); }

void CGLRenderDevice::PreRender() {
  m_frameFigures->statistics()->OnRenderBegin();
  m_frame->PreRender();
}

bool CGLRenderDevice::DoRender() { return m_frame->DoRender(); }

}  // namespace veld
