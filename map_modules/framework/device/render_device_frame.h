// The frame steps of a render device: the logic thread's half of a frame
// (PreCulling, DoCulling, commitFrameData, the render rate), the GL thread's
// half (PreRender, DoRender, finishFrame, skipRender), the pause and resume
// records, the per-engine render records, the pipeline-state cache save, the
// render-pass split check and the naked-eye check, the device's frame-rate
// controller with the render operator it reports to, and the forwards to
// the frame-rate controller and the render system.
//
// The handshake between the two halves and the values a logic frame hands
// to the render are the device's RenderDeviceFrameSync; the steps here use
// it and the device's attached views.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

#include "map_modules/framework/device/render_device.h"
#include "qtk/lock.h"

namespace veld {

class IPipelineCacheSource;

class RenderDeviceFrame {
 public:
  // `device` owns this object and outlives it. `checkSplit`: the render-pass
  // split configuration is to be saved (Vulkan devices); `renderInfoEnabled`:
  // per-engine render records and the extra end-of-frame call. Creates the
  // frame-rate controller of the device's vsync mode and registers the
  // device's idle callback with it.
  RenderDeviceFrame(CGLRenderDevice& device, bool checkSplit, bool renderInfoEnabled);
  ~RenderDeviceFrame();
  RenderDeviceFrame(const RenderDeviceFrame&) = delete;
  RenderDeviceFrame& operator=(const RenderDeviceFrame&) = delete;

  // --- frame-rate controller and render operator ---

  // Null once destroyed.
  IRenderFrameController* getFrameController() const { return m_frameController.get(); }
  // The device's teardown: the controller lets go of the device first
  // (detach), and is deleted later (destroy).
  void detachFrameController();
  void destroyFrameController();
  // Stores the operator (not owned) and hands it to the frame-rate
  // controller. Defined with the operator (render_operator.cpp), as is the
  // refresh post below: the frame steps call the operator they report to.
  void setRenderOperator(CRenderOperatorImpl* op);
  CRenderOperatorImpl* getRenderOperator() const { return m_renderOperator; }

  // --- logic thread (see CGLRenderDevice's functions of the same names) ---

  void PreCulling();
  bool DoCulling();
  void commitFrameData();
  void UpdateFPS();
  int32_t getMaxRenderFps();
  bool isStartFinished();

  // --- GL thread ---

  void PreRender();
  bool DoRender();
  void finishFrame();
  void skipRender();

  // --- pause and resume (any thread) ---

  void setRenderResumeFlg(bool flag);
  bool recordRenderPause(int64_t traceId);
  void recordRenderResume(int64_t traceId);
  void recordResumeFailed(int64_t traceId, int64_t appState);
  RenderPauseDebugInfo getRenderPauseDebugInfo();

  // --- render records, pipeline-state cache, split check, naked eye ---

  bool getRenderInfo(int32_t engineId, MapViewRenderInfo* out);
  // GL thread.
  void processPSO();
  void setPSOLoaded(bool loaded) { m_psoLoaded = loaded; }
  bool isPSOLoaded() const { return m_psoLoaded; }
  // The cache file was taken at start: it is saved again only when the
  // render system's pipeline states changed since (the driver refused some).
  void setPSOImported(bool imported) { m_psoImported = imported; }
  bool isPSOImported() const { return m_psoImported; }
  // At the save frame: whether the cache of `cache` is to be saved.
  bool isPSOSaveWanted(IPipelineCacheSource* cache) const;
  int32_t getPSOFrameCounter() const { return m_psoFrameCounter; }
  void CheckRenderSystemStatus();
  bool isCheckSplit() const { return m_checkSplit; }
  bool isNakeEyeDevices();
  // Snap render rates to 20, 30 or 60 (any thread).
  void setTranslateFps(bool translate) { m_translateFps.store(translate, std::memory_order_release); }
  bool getTranslateFps() const { return m_translateFps.load(std::memory_order_acquire); }

  // --- forwards ---

  // Of the frame-rate controller (0 without one).
  float getRealRenderFps();
  float getFrameLossRate();
  // True when the controller is not running, or there is none.
  bool isFrameControllerStopped();
  // The render system's draw counter (0 without one) and renderer text.
  int32_t getRenderSystemCounter();
  std::string getRenderSystemText();
  void markFrameStage(int32_t category);

 private:
  // A vsync device's render step posts the operator a refresh.
  void postOperatorRefresh();

  CGLRenderDevice& m_device;
  const EGLDeviceID m_deviceId;
  std::unique_ptr<IRenderFrameController> m_frameController;
  CRenderOperatorImpl* m_renderOperator = nullptr;  // not owned

  std::atomic<bool> m_translateFps{true};
  bool m_culledOnce = false;  // logic thread
  qtk::Mutex m_pauseInfoMutex;
  RenderPauseDebugInfo m_pauseInfo;  // guarded by m_pauseInfoMutex
  const bool m_renderInfoEnabled;
  qtk::Mutex m_renderInfoMutex;
  std::unordered_map<int32_t, MapViewRenderInfo> m_renderInfo;  // guarded by m_renderInfoMutex
  bool m_psoLoaded = false;                                     // GL thread
  bool m_psoImported = false;                                   // GL thread
  int32_t m_psoFrameCounter = -1;                               // GL thread
  bool m_checkSplit;
  bool m_isNakeEye = false;
};

}  // namespace veld
