// The map view as the render device sees it: an engine reference-counted
// object with an engine id, a logic step run by the device's culling, and a
// receiver for the messages posted to it through its device.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>

#include "qtk/refcount.h"
#include "render/ref_counted.h"
#include "render/value.h"

namespace vitrel {
class StateMachine;
}
namespace qtk {
namespace dyobj {
class Dyobj;
}
}  // namespace qtk

namespace veld {

// A message handed to a map view on one of its device's executors.
class MapViewMessage {
 public:
  explicit MapViewMessage(int32_t type = 0) : m_type(type) {}
  virtual ~MapViewMessage() {}
  int32_t getType() const { return m_type; }

 private:
  int32_t m_type;
};

// [frame steps] records the device's frame steps hand to a view.
// Pause and resume history of a device, handed to its views with each change
// of the render-resume flag (times are wall-clock milliseconds).
struct RenderPauseDebugInfo {
  static constexpr int kHistory = 5;
  int32_t deviceId = -1;
  bool isPause = false;
  bool controllerPaused = false;  // the frame-rate controller's paused flag
  int64_t pauseTraceId = 0;
  int64_t pauseTime = 0;
  int64_t resumeFailedTraceId = 0;
  int64_t resumeFailedTime = 0;
  int64_t resumeFailedAppState = 0;
  std::string resumeFailedViewState;
  int64_t resumeSuccessTraceId = 0;
  int64_t resumeSuccessTime = 0;
  std::string resumeSuccessViewState;
  int64_t resumeTimes[kHistory] = {};  // oldest first
  int64_t pauseTimes[kHistory] = {};   // oldest first
  int64_t currentTime = 0;
  std::string currentViewState;
};

// Writes the keyed fields of `info` into the object `out` ("deviceId",
// "isPause", "pauseTraceId", "pauseTime", the failed-resume and resume
// fields, "currentTime", "currentViewState").
void WriteRenderPauseDebugInfo(const RenderPauseDebugInfo& info, qtk::dyobj::Dyobj* out);

// Render statistics of a view copied after each of its renders.
struct MapViewRenderInfo {
  uint8_t flag = 0;
  int32_t value0 = 0;
  int32_t value1 = 65537;
  int32_t value2 = 0;
  float value3 = 1.0f;
};

// A view's render settings as far as the render-target switch needs them.
struct MapViewRenderSettings {
  bool renderTargetFeature = false;
  bool targetFlag = false;
};

class CMapView : public vitrel::RefCounted {
 public:
  explicit CMapView(int32_t engineId) : m_engineId(engineId) {}
  ~CMapView() override {}

  int32_t getEngineId() const { return m_engineId; }
  // False once the view was removed from its device.
  bool isValid() const { return m_valid.load(std::memory_order_acquire); }
  void setValid(bool valid) { m_valid.store(valid, std::memory_order_release); }

  // The view's logic step, run by its device's culling on the logic thread.
  virtual void Culling() {}
  // A message posted to this view through its device.
  virtual void onDeviceMessage(const std::shared_ptr<MapViewMessage>& /*message*/) {}
  // The device's context scale changed (logic thread).
  virtual void changeContextScale(float /*scale*/) {}

  // [frame steps]
  // Stages run by the device's frame steps. Each does nothing while the view
  // is invalid; the stage state is 2 during a stage and 8 after it.
  void stagePreCulling(int32_t arg) { runStage(&CMapView::onPreCulling, arg); }
  void stageCulling(int32_t arg) { runStage(&CMapView::onCulling, arg); }
  void stageUpdate(int32_t arg) { runStage(&CMapView::onUpdate, arg); }
  void stagePreRender(int32_t arg) { runStage(&CMapView::onPreRender, arg); }
  void stageRender(int32_t arg) { runStage(&CMapView::onRenderStage, arg); }
  void stageAfterRender(int32_t arg) { runStage(&CMapView::onAfterRender, arg); }
  void stageParameter(const qtk::shared_ptr<vitrel::Variants>& params) {
    if (!isValid()) return;
    m_stageState.store(kStageRunning, std::memory_order_relaxed);
    onParameter(params);
    m_stageState.store(kStageDone, std::memory_order_relaxed);
  }
  void stagePausedFrame() { runStage(&CMapView::onPausedFrame, 0); }
  void stageSkippedFrame() { runStage(&CMapView::onSkippedFrame, 0); }
  static constexpr int32_t kStageRunning = 2;
  static constexpr int32_t kStageDone = 8;
  int32_t getStageState() const { return m_stageState.load(std::memory_order_relaxed); }

  // GL thread: whether this view renders the frame, its render (bound to its
  // render target) and its blend onto the surface.
  virtual bool CanRender() { return true; }
  virtual bool isReadyToDraw() { return true; }
  virtual void bindRenderTarget() {}
  virtual void unbindRenderTarget() {}
  virtual void Render(int32_t /*arg*/) {}
  virtual void Blend() {}
  // Alive and not being destroyed (read by both threads).
  virtual bool isAlive() { return isValid(); }

  // The view's typed engine states (null without a framework).
  virtual vitrel::StateMachine* getStateMachine() { return nullptr; }
  // The render rate this view wants (0: none).
  virtual int32_t getRenderFps() { return 0; }
  // Render settings of the view's render state; false without one.
  virtual bool getRenderSettings(MapViewRenderSettings* /*out*/) { return false; }
  virtual void getRenderStatistics(MapViewRenderInfo* /*out*/) {}
  // Pause (false) or resume (true) of rendering with the device's record.
  virtual void setRenderResumeFlg(bool /*flag*/, const RenderPauseDebugInfo& /*info*/) {}
  // The view's message hook (types 37 resume and 38 pause from the device).
  virtual void onMessage(int32_t /*type*/, int32_t /*engineId*/, int32_t /*value*/) {}
  // The view rendered its first frame.
  virtual bool getFirstFrameFlag() { return false; }
  // Save the pipeline-state cache / the render-pass split configuration of
  // the view's framework; true when saved.
  virtual bool savePipelineStateCache() { return false; }
  virtual bool saveRenderPassSplitConfig() { return false; }
  // Naked-eye 3D display: configuration switch, mode, eye widths of the
  // camera, and the result handed back to the camera.
  virtual bool getNakeEyeEnabled() { return false; }
  virtual int32_t getNakeEyeMode() { return 0; }
  virtual void getNakeEyeWidths(float* left, float* right) {
    *left = 0.0f;
    *right = 0.0f;
  }
  virtual void setCameraNakeEye(bool /*on*/) {}

  // Set by the controller when it creates the view.
  bool isMainView() const { return m_mainView.load(std::memory_order_acquire); }
  void setMainView(bool mainView) { m_mainView.store(mainView, std::memory_order_release); }
  // A view with this flag set does not take part in the device's render rate.
  bool isRenderFpsExcluded() const { return m_renderFpsExcluded.load(std::memory_order_acquire); }
  void setRenderFpsExcluded(bool excluded) { m_renderFpsExcluded.store(excluded, std::memory_order_release); }

 protected:
  virtual void onPreCulling(int32_t /*arg*/) {}
  // The logic step runs in the culling stage.
  virtual void onCulling(int32_t /*arg*/) { Culling(); }
  virtual void onUpdate(int32_t /*arg*/) {}
  virtual void onPreRender(int32_t /*arg*/) {}
  virtual void onRenderStage(int32_t /*arg*/) {}
  virtual void onAfterRender(int32_t /*arg*/) {}
  virtual void onParameter(const qtk::shared_ptr<vitrel::Variants>& /*params*/) {}
  virtual void onPausedFrame(int32_t /*unused*/) {}
  virtual void onSkippedFrame(int32_t /*unused*/) {}

 private:
  void runStage(void (CMapView::*stage)(int32_t), int32_t arg) {
    if (!isValid()) return;
    m_stageState.store(kStageRunning, std::memory_order_relaxed);
    (this->*stage)(arg);
    m_stageState.store(kStageDone, std::memory_order_relaxed);
  }
  std::atomic<int32_t> m_stageState{0};
  std::atomic<bool> m_mainView{false};
  std::atomic<bool> m_renderFpsExcluded{false};

 private:
  const int32_t m_engineId;
  std::atomic<bool> m_valid{true};
};

}  // namespace veld
