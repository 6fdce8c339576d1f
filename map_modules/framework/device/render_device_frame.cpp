// Frame steps of a render device: the logic thread's half of a frame
// (PreCulling, DoCulling, commitFrameData), the GL thread's half (PreRender,
// DoRender, finishFrame), the render rate and the pause and resume records.
// The handshake between the two halves and the values a logic frame hands
// to the render are the device's RenderDeviceFrameSync.
#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/frame_rate_controller.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_operator.h"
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
  const size_t count = device->getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = device->getMapViewAt(i);
    if (view != nullptr && view->isAlive() && view->isMainView()) return view;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Logic thread

bool CGLRenderDevice::canStartLogicalFrame() { return m_frameSync->canStartLogicalFrame(qtk::MonotonicMillis()); }

void CGLRenderDevice::setLogicalFrameRate(int32_t fps) { m_frameSync->setLogicalFrameRate(fps); }

void CGLRenderDevice::PreCulling() {
  const bool flag = m_frameSync->latchResumeFlag();
  MapLogPrint(kMapLogDetail, kFrameTag, __func__, __LINE__, "[this=%p]devicdId=%d, bRenderResumeFlag=%d", this,
              mDeviceId, flag ? 1 : 0);
}

bool CGLRenderDevice::DoCulling() {
  const size_t count = getMapViewCount();
  if (count > 0) {
    MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
                "recordRenderStates TAG_MAP_DIV_PRECULLING BEGIN deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());
    for (size_t i = 0; i < count; ++i) {
      vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
      if (view == nullptr) continue;
      if (!m_culledOnce) m_culledOnce = true;
      view->stagePreCulling(kFrameCullArg);
    }
    MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
                "recordRenderStates TAG_MAP_DIV_PRECULLING END deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());

    MutexThreadLock();

    bool anyRenders = false;
    for (size_t i = 0; i < count; ++i) {
      vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
      if (view != nullptr && view->isAlive() && view->CanRender()) anyRenders = true;
    }
    if (anyRenders) {
      const bool flag = m_frameSync->logicResumeFlag();
      MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
                  "recordRenderStates TAG_MAP_DIV_CULLING BEGIN deviceID [%d] [%ld], bRenderResumeFlag=%d", mDeviceId,
                  FrameWallMillis(), flag ? 1 : 0);
      const int32_t frameValue = m_frameController != nullptr ? m_frameController->getFrameInterval() : 0;
      for (size_t i = 0; i < count; ++i) {
        vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
        if (view == nullptr) continue;
        if (flag) {
          view->stageCulling(kFrameCullArg);
          view->stageUpdate(frameValue);
        } else {
          vitrel::Variants* params = new vitrel::Variants();
          vitrel::Value paused;
          const uint8_t zero = 0;
          paused.SetBytes(&zero, 1, kFrameByteValueKind);
          params->Add(paused);
          view->stageParameter(vitrel::Variants::MakeShared(params));
          view->stagePausedFrame();
        }
      }
      MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
                  "recordRenderStates TAG_MAP_DIV_CULLING END deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());
    }
    UpdateFPS();
  }

  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates TAG_MAP_DIV_CANVAS_DRAW BEGIN deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());
  if (m_canvasViewManager != nullptr) m_canvasViewManager->recordFrame(mDeviceId);
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates TAG_MAP_DIV_CANVAS_DRAW END deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());
  return true;
}

void CGLRenderDevice::commitFrameData() {
  bool viewsAllow = false;
  if (m_frameSync->logicResumeFlag()) {
    // The device switch and-ed with the views: false only when a view with
    // render settings was examined and every examined one wants its own
    // render target.
    bool examined = false;
    const size_t count = getMapViewCount();
    for (size_t i = 0; i < count && !viewsAllow; ++i) {
      vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
      MapViewRenderSettings settings;
      if (view == nullptr || !view->getRenderSettings(&settings)) continue;
      examined = true;
      viewsAllow = !(settings.renderTargetFeature && settings.targetFlag);
    }
    if (!examined) viewsAllow = true;
  }
  m_frameSync->commitFrame(viewsAllow);
}

void CGLRenderDevice::setResizeRequest(const vitrel::SmartPtr<ResizeSurfaceMessage>& request) {
  m_frameSync->setResizeRequest(request);
}

void CGLRenderDevice::setRenderTargetSwitch(bool on) { m_frameSync->setRenderTargetSwitch(on); }

int64_t CGLRenderDevice::getPreCullingCount() const { return m_frameSync->preCullingCount(); }

int64_t CGLRenderDevice::getPreRenderCount() const { return m_frameSync->preRenderCount(); }

void CGLRenderDevice::UpdateFPS() {
  if (m_frameController == nullptr) return;
  const bool flag = m_frameSync->logicResumeFlag();
  const size_t count = getMapViewCount();
  if (flag) {
    int32_t maxFps = 0;
    int32_t maxFrames = 0;
    for (size_t i = 0; i < count; ++i) {
      vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
      if (view == nullptr || view->isRenderFpsExcluded()) continue;
      maxFps = std::max(maxFps, view->getRenderFps());
      if (vitrel::StateMachine* states = view->getStateMachine()) {
        maxFrames = std::max(maxFrames, states->GetInt(vitrel::kIntStateFrameRequest));
        states->SetInt(vitrel::kIntStateFrameRequest, 0);
      }
    }
    if (maxFps >= 1) {
      const bool translate = getTranslateFps();
      const int32_t fps = translate ? FrameTranslateFps(maxFps) : maxFps;
      MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__,
                  "[this=%p]setRenderFpsWithTimer deviceid=%d, fps=%d, translateFps=%d", this, mDeviceId, maxFps, fps);
      m_frameController->setRenderFpsWithTimer(fps, true);
    }
    if (maxFrames >= 1) m_frameController->addFrames(maxFrames);
    return;
  }
  if (count == 0) return;
  if (isStartFinished()) {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__,
                "[this=%p]setRenderFpsWithTimer deviceid=%d, fps=%d, translateFps=%d", this, mDeviceId, 1, 1);
    m_frameController->setRenderFpsWithTimer(1, true);
  } else {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]deviceid=%d, isStartFinished=false", this,
                mDeviceId);
  }
}

bool CGLRenderDevice::isStartFinished() {
  const size_t count = getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view == nullptr || !view->isMainView()) continue;
    vitrel::StateMachine* states = view->getStateMachine();
    if (states == nullptr || !states->GetBool(vitrel::kBoolStateStartFinished)) return false;
  }
  return true;
}

int32_t CGLRenderDevice::getMaxRenderFps() {
  int32_t fps = m_frameController != nullptr ? m_frameController->getMaxFps() : kFrameMaxFps;
  const size_t count = getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
    if (states == nullptr) continue;
    // A view that sets no cap (0) does not stop the device rendering.
    const int32_t cap = states->GetInt(vitrel::kIntStateMaxFps);
    if (cap >= 1) fps = std::min(fps, cap);
  }
  return getTranslateFps() ? FrameTranslateFps(fps) : fps;
}

// ---------------------------------------------------------------------------
// Frame handshake

void CGLRenderDevice::MutexThreadLock() { m_frameSync->MutexThreadLock(); }

void CGLRenderDevice::MutexThreadUnlock() { m_frameSync->MutexThreadUnlock(); }

qtk::Mutex& CGLRenderDevice::frameLock() { return m_frameSync->handshakeLock(); }

// ---------------------------------------------------------------------------
// GL thread

void CGLRenderDevice::PreRender() {
  vitrel::SmartPtr<ResizeSurfaceMessage> request;
  const bool flag = m_frameSync->fetchFrame(&request);
  if (request != nullptr) request->Do(this);
  MapLogPrint(kMapLogDetail, kFrameTag, __func__, __LINE__, "[this=%p]devicdId=%d, bRenderResumeFlag=%d", this,
              mDeviceId, flag ? 1 : 0);
}

bool CGLRenderDevice::getRenderResumeFlag(bool logicSide) { return m_frameSync->resumeFlag(logicSide); }

bool CGLRenderDevice::DoRender() {
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates TAG_MAP_DIV_RENDER BEGIN deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());
  if (m_canvasViewManager != nullptr) m_canvasViewManager->fetchFrame(mDeviceId);
  processPSO();

  const size_t count = getMapViewCount();
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates MapViewPreRender BEGIN deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view != nullptr) view->stagePreRender(kFrameRenderStageArg);
  }
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates MapViewPreRender END deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());

  if (m_vsyncMode && m_renderOperator != nullptr) {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__,
                "Device::Render => post GlESMessageTypeRenderRefresh, deviceID: [%d]", mDeviceId);
    m_renderOperator->pushRenderMessage(kGlESMsgRefresh, mDeviceId, 0, -1, nullptr);
  }

  // The logic thread may produce the next frame from here on.
  MutexThreadUnlock();

  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates MapViewRender BEGIN deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view == nullptr || !view->isAlive() || !view->isReadyToDraw()) continue;
    view->bindRenderTarget();
    view->Render(kFrameMapRenderArg);
    view->unbindRenderTarget();
  }
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view == nullptr) continue;
    view->stageRender(kFrameRenderStageArg);
    if (m_renderInfoEnabled) {
      MapViewRenderInfo info;
      view->getRenderStatistics(&info);
      qtk::AutoLock lock(m_renderInfoMutex);
      m_renderInfo[view->getEngineId()] = info;
    }
  }

  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates [MapViewRender END] => [MapViewAfterRender BEGIN] deviceID [%d] [%ld]", mDeviceId,
              FrameWallMillis());
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view != nullptr) view->stageAfterRender(kFrameMapRenderArg);
  }

  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates [MapViewAfterRender END] => [CanvasRender BEGIN] deviceID [%d] [%ld]", mDeviceId,
              FrameWallMillis());
  if (m_canvasViewManager != nullptr) m_canvasViewManager->executeFrame(mDeviceId, 0);
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view != nullptr && view->isAlive()) view->Blend();
  }
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates CanvasRender END deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());

  if (DeviceRenderTarget* target = getRenderTarget()) target->endRender();
  MapLogPrint(kMapLogInfo, kFrameCpuTag, __func__, __LINE__,
              "recordRenderStates TAG_MAP_DIV_RENDER END deviceID [%d] [%ld]", mDeviceId, FrameWallMillis());
  return true;
}

void CGLRenderDevice::finishFrame() {
  if (!m_renderInfoEnabled && !(m_threaded && !m_ownsEGL)) return;
  if (CMapRenderSystem* system = getMapRenderSystem()) system->endFrame();
}

void CGLRenderDevice::skipRender() {
  DeviceRenderTarget* target = getRenderTarget();
  const bool current = target != nullptr && target->makeCurrent(false);
  MutexThreadUnlock();
  if (!current) return;
  const size_t count = getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view != nullptr) view->stageSkippedFrame();
  }
}

// ---------------------------------------------------------------------------
// Pipeline-state cache, render-pass split, naked eye

void CGLRenderDevice::processPSO() {
  if (!m_psoLoaded) return;
  vitrel::SmartPtr<CMapView> mainView = FrameAliveMainView(this);
  if (mainView == nullptr) {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]mapView is nullptr", this);
    m_psoLoaded = false;
    return;
  }
  if (mainView->getFirstFrameFlag() && m_psoFrameCounter < 0) {
    m_psoFrameCounter = 2;
  } else if (m_psoFrameCounter >= 1) {
    ++m_psoFrameCounter;
    if (m_psoFrameCounter == kFramePsoSaveAt) {
      MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]to save pso cache.", this);
      m_psoLoaded = false;
      mainView->savePipelineStateCache();
      m_psoFrameCounter = 0;
    }
  }
}

void CGLRenderDevice::CheckRenderSystemStatus() {
  if (!m_checkSplit) return;
  vitrel::SmartPtr<CMapView> mainView = FrameAliveMainView(this);
  if (mainView == nullptr) {
    MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]QueryNeedSplitRenderPass mapView is nullptr",
                this);
    return;
  }
  if (mainView->saveRenderPassSplitConfig()) m_checkSplit = false;
}

bool CGLRenderDevice::isNakeEyeDevices() {
  if (getMapViewCount() != 1) return false;
  vitrel::SmartPtr<CMapView> view = getMapViewAt(0);
  if (view == nullptr) return false;
  bool nakeEye = view->getNakeEyeEnabled();
  if (nakeEye && view->getNakeEyeMode() == kFrameNakeEyeModeWidths) {
    float left = 0.0f;
    float right = 0.0f;
    view->getNakeEyeWidths(&left, &right);
    if (std::abs(static_cast<double>(left)) < kFrameEyeEpsilon ||
        std::abs(static_cast<double>(right)) < kFrameEyeEpsilon) {
      nakeEye = false;
      MapLogPrint(kMapLogInfo, "NakeEye", __func__, __LINE__, "[this=%p]lw:%f,rw:%f m_isNakeEye:%d", this,
                  static_cast<double>(left), static_cast<double>(right), 0);
    }
  }
  m_isNakeEye = nakeEye;
  if (vitrel::StateMachine* states = view->getStateMachine()) states->SetBool(vitrel::kBoolStateNakedEye, nakeEye);
  view->setCameraNakeEye(nakeEye);
  return nakeEye;
}

bool CGLRenderDevice::getRenderInfo(int32_t engineId, MapViewRenderInfo* out) {
  if (out == nullptr) return false;
  qtk::AutoLock lock(m_renderInfoMutex);
  auto it = m_renderInfo.find(engineId);
  if (it == m_renderInfo.end()) return false;
  *out = it->second;
  return true;
}

// ---------------------------------------------------------------------------
// Pause and resume

void CGLRenderDevice::setRenderResumeFlg(bool flag) {
  MapLogPrint(kMapLogInfo, kFrameTag, __func__, __LINE__, "[this=%p]deviceId=%d, bFlg=%d", this, mDeviceId,
              flag ? 1 : 0);
  const size_t count = getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view == nullptr) continue;
    RenderPauseDebugInfo info;
    {
      qtk::AutoLock lock(m_pauseInfoMutex);
      m_pauseInfo.deviceId = mDeviceId;
      m_pauseInfo.currentViewState = m_frameController != nullptr ? m_frameController->getName() : "";
      m_pauseInfo.controllerPaused = m_frameController != nullptr && m_frameController->isPaused();
      m_pauseInfo.currentTime = qtk::WallClockMillis();
      info = m_pauseInfo;
    }
    view->setRenderResumeFlg(flag, info);
    {
      qtk::AutoLock lock(m_pauseInfoMutex);
      FramePushHistory(flag ? m_pauseInfo.resumeTimes : m_pauseInfo.pauseTimes, qtk::WallClockMillis());
    }
    if (view->isMainView()) {
      view->onMessage(flag ? kFrameMsgResume : kFrameMsgPause, view->getEngineId(), flag ? 1 : 0);
    }
  }
}

bool CGLRenderDevice::recordRenderPause(int64_t traceId) {
  {
    qtk::AutoLock lock(m_pauseInfoMutex);
    m_pauseInfo.deviceId = mDeviceId;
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
  m_frameSync->setRenderResumeFlag(false);
  const bool controllerPause = m_frameSync->controllerPauseFlag();
  if (controllerPause && m_frameController != nullptr) m_frameController->pause();
  return controllerPause;
}

void CGLRenderDevice::recordRenderResume(int64_t traceId) {
  {
    qtk::AutoLock lock(m_pauseInfoMutex);
    m_pauseInfo.deviceId = mDeviceId;
    m_pauseInfo.resumeSuccessTraceId = traceId;
    m_pauseInfo.resumeSuccessTime = qtk::WallClockMillis();
    if (m_frameController != nullptr) m_pauseInfo.resumeSuccessViewState = m_frameController->getName();
    m_pauseInfo.isPause = false;
    m_pauseInfo.pauseTime = 0;
    m_pauseInfo.pauseTraceId = 0;
    m_pauseInfo.resumeFailedTraceId = 0;
    m_pauseInfo.resumeFailedTime = 0;
    m_pauseInfo.resumeFailedAppState = 0;
    m_pauseInfo.resumeFailedViewState.clear();
  }
  m_frameSync->setRenderResumeFlag(true);
  if (m_frameController != nullptr) m_frameController->resume();
}

void CGLRenderDevice::recordResumeFailed(int64_t traceId, int64_t appState) {
  qtk::AutoLock lock(m_pauseInfoMutex);
  m_pauseInfo.deviceId = mDeviceId;
  m_pauseInfo.resumeFailedTraceId = traceId;
  m_pauseInfo.resumeFailedTime = qtk::WallClockMillis();
  m_pauseInfo.resumeFailedAppState = appState;
  if (m_frameController != nullptr) m_pauseInfo.resumeFailedViewState = m_frameController->getName();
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

bool CGLRenderDevice::getRenderResumeFlg() const { return m_frameSync->renderResumeFlag(); }

void CGLRenderDevice::setControllerPauseFlag(bool flag) { m_frameSync->setControllerPauseFlag(flag); }

bool CGLRenderDevice::getControllerPauseFlag() const { return m_frameSync->controllerPauseFlag(); }

RenderPauseDebugInfo CGLRenderDevice::getRenderPauseDebugInfo() {
  qtk::AutoLock lock(m_pauseInfoMutex);
  return m_pauseInfo;
}

// ---------------------------------------------------------------------------
// Asynchronous render hand-off

bool CGLRenderDevice::isAsyncReady() const { return m_frameSync->isAsyncReady(); }

void CGLRenderDevice::setAsyncReady(bool ready) { m_frameSync->setAsyncReady(ready); }

bool CGLRenderDevice::isAsyncNotified() const { return m_frameSync->isAsyncNotified(); }

void CGLRenderDevice::setAsyncNotified(bool notified) { m_frameSync->setAsyncNotified(notified); }

int64_t CGLRenderDevice::getAsyncRenderDuration() const { return m_frameSync->asyncRenderDuration(); }

void CGLRenderDevice::setAsyncRenderDuration(int64_t millis) { m_frameSync->setAsyncRenderDuration(millis); }

bool CGLRenderDevice::getSharedExecutorCheck() const { return m_frameSync->sharedExecutorCheck(); }

void CGLRenderDevice::setSharedExecutorCheck(bool check) { m_frameSync->setSharedExecutorCheck(check); }

// ---------------------------------------------------------------------------
// Forwards and hooks

float CGLRenderDevice::getRealRenderFps() {
  return m_frameController != nullptr ? m_frameController->getRealRenderFps() : 0.0f;
}

float CGLRenderDevice::getFrameLossRate() {
  return m_frameController != nullptr ? m_frameController->getFrameLossRate() : 0.0f;
}

bool CGLRenderDevice::isFrameControllerStopped() {
  return m_frameController == nullptr || !m_frameController->isRunning();
}

int32_t CGLRenderDevice::getRenderSystemCounter() {
  vitrel::RenderSystem* system = getRenderSystem();
  return system != nullptr ? system->GetParameter().m_drawCount.load(std::memory_order_acquire) : 0;
}

std::string CGLRenderDevice::getRenderSystemText() {
  vitrel::RenderSystem* system = getRenderSystem();
  return system != nullptr ? system->GetParameter().m_rendererName : std::string();
}

void CGLRenderDevice::markFrameStage(int32_t category) {
  MapLogPrint(kMapLogDetail, kFrameTag, __func__, __LINE__, "[this=%p]deviceId=%d stage=%d", this, mDeviceId,
              category);
}

}  // namespace veld
