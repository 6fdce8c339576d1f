// The render device's side of a map view: the flags the device reads and
// sets on a view (valid, main view, left out of the device's render rate),
// the stages its frame steps run and the render hooks it calls. The stages
// of a view inside a base view run the base view's phases; a bare view
// keeps the plain hooks. The map view (CMapView) owns one (its part
// MapViewDeviceStages); test views of the device override its hooks.
//
// Threads: the logic stages run on the device's logic thread, the render
// stages and hooks on its GL thread; the flags are read from both.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "map_modules/base_api/i_render_operator.h"
#include "qtk/refcount.h"
#include "render/base/ref_counted.h"
#include "render/base/value.h"

namespace vitrel {
class BaseView;
}  // namespace vitrel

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

// The size of the device surface a view is drawn onto, with the device's
// context scale (0 or below: the device set none; the view keeps its own).
struct MapViewSurfaceSize {
  int32_t width = 0;
  int32_t height = 0;
  float scale = 0.0f;
};

// Takes the size of a view's device surface whenever it changes (the
// device's logic executor); the view follows it on its own queue.
class IMapViewSizeReceiver {
 public:
  virtual ~IMapViewSizeReceiver() {}
  virtual void onSurfaceSize(int32_t engineId, const MapViewSurfaceSize& size) = 0;
};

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

// A base view that runs the logic step of the map view it contains (the
// view layer's container, MapBaseViewImpl): the device side of a view inside
// one steps through it.
class IMapViewLogicStep {
 public:
  virtual ~IMapViewLogicStep() {}
  virtual bool logicStep() = 0;
};

class MapViewDeviceSide {
 public:
  // The stage state: 2 during a stage, 8 after it.
  static constexpr int32_t kStageRunning = 2;
  static constexpr int32_t kStageDone = 8;

  // `baseView`: the base view the view works in (null for a bare view). The
  // view holds a counted reference to it, so the base view lasts until the
  // view's own teardown is over even when its creator lets go first.
  explicit MapViewDeviceSide(vitrel::BaseView* baseView);
  virtual ~MapViewDeviceSide();
  MapViewDeviceSide(const MapViewDeviceSide&) = delete;
  MapViewDeviceSide& operator=(const MapViewDeviceSide&) = delete;

  vitrel::BaseView* getBaseView() const { return m_baseView; }
  // Called by a base view that has this view as its member, once the view
  // is constructed: the view cannot outlive its container, and a reference
  // of its own would keep the container alive for ever.
  void dropBaseViewReference();

  // False once the view was removed from its device.
  bool isValid() const { return m_valid.load(std::memory_order_acquire); }
  void setValid(bool valid) { m_valid.store(valid, std::memory_order_release); }
  // Set by the controller when it creates the view.
  bool isMainView() const { return m_mainView.load(std::memory_order_acquire); }
  void setMainView(bool mainView) { m_mainView.store(mainView, std::memory_order_release); }
  // A view with this flag set does not take part in the device's render rate.
  bool isRenderFpsExcluded() const { return m_renderFpsExcluded.load(std::memory_order_acquire); }
  void setRenderFpsExcluded(bool excluded) { m_renderFpsExcluded.store(excluded, std::memory_order_release); }

  // The auxiliary flag that the controller's device-wide queries set and
  // read: the first query asks whether it is set, the second for its value.
  void setAuxFlag(int32_t flag) { m_auxFlag.store(flag, std::memory_order_release); }
  bool hasAuxFlag() const { return m_auxFlag.load(std::memory_order_acquire) != 0; }
  int32_t getAuxFlagValue() const { return m_auxFlag.load(std::memory_order_acquire); }

  // The view's render option word and its changed mark (taken by whoever
  // applies the options). The mode update of a device's views: mode 0
  // clears kRenderOptionDeviceMode and marks the options changed when that
  // bit was set; true when something changed. Other modes change nothing.
  static constexpr uint32_t kRenderOptionDeviceMode = 1u << 13;
  bool updateRenderOptionMode(int32_t mode);
  void setRenderOptionBits(uint32_t bits) { m_renderOptions.fetch_or(bits, std::memory_order_acq_rel); }
  uint32_t getRenderOptions() const { return m_renderOptions.load(std::memory_order_acquire); }
  bool takeRenderOptionsChanged() { return m_renderOptionsChanged.exchange(false, std::memory_order_acq_rel); }

  // Stages run by the device's frame steps. Each does nothing while the view
  // is invalid.
  void stagePreCulling(int32_t arg) { runStage(&MapViewDeviceSide::onPreCulling, arg); }
  void stageCulling(int32_t arg) { runStage(&MapViewDeviceSide::onCulling, arg); }
  void stageUpdate(int32_t arg) { runStage(&MapViewDeviceSide::onUpdate, arg); }
  void stagePreRender(int32_t arg) { runStage(&MapViewDeviceSide::onPreRender, arg); }
  void stageRender(int32_t arg) { runStage(&MapViewDeviceSide::onRenderStage, arg); }
  void stageAfterRender(int32_t arg) { runStage(&MapViewDeviceSide::onAfterRender, arg); }
  void stageParameter(const qtk::shared_ptr<vitrel::Variants>& params) {
    if (!isValid()) return;
    m_stageState.store(kStageRunning, std::memory_order_relaxed);
    onParameter(params);
    m_stageState.store(kStageDone, std::memory_order_relaxed);
  }
  void stagePausedFrame() { runStage(&MapViewDeviceSide::onPausedFrame, 0); }
  void stageSkippedFrame() { runStage(&MapViewDeviceSide::onSkippedFrame, 0); }
  int32_t getStageState() const { return m_stageState.load(std::memory_order_relaxed); }

  // The view's logic step of a bare view, run by its culling stage.
  virtual void Culling() {}
  // A message posted to this view through its device; true when the view
  // took it (a view without a handler takes none).
  virtual bool onDeviceMessage(const std::shared_ptr<MapViewMessage>& /*message*/) { return false; }
  // The device's context scale changed (logic thread).
  virtual void changeContextScale(float /*scale*/) {}

  // GL thread: whether this view renders the frame, its render (bound to its
  // render target) and its blend onto the surface.
  virtual bool CanRender() = 0;
  virtual bool isReadyToDraw() = 0;
  // The depth and stencil bits and samples of the device surface the view
  // is drawn onto (its own frame buffer takes the same), and whether the
  // view is the only thing the device draws onto it this frame (no other
  // map view, no canvas view).
  virtual void setSurfaceBuffers(int32_t /*depthBits*/, int32_t /*stencilBits*/, int32_t /*samples*/,
                                 bool /*aloneOnSurface*/) {}
  virtual void bindRenderTarget() {}
  virtual void unbindRenderTarget() {}
  // The view's render (true) and its blend onto the device surface (-1
  // when it has no frame buffer of its own to blend).
  virtual bool Render(int32_t frameArg) = 0;
  virtual int32_t Blend() = 0;

  // Render settings of the view's render state; false without one.
  virtual bool getRenderSettings(MapViewRenderSettings* /*out*/) { return false; }
  virtual void getRenderStatistics(MapViewRenderInfo* /*out*/) {}
  // Pause (false) or resume (true) of rendering with the device's record.
  virtual void setRenderResumeFlg(bool /*flag*/, const RenderPauseDebugInfo& /*info*/) {}
  // The view's message hook (types 37 resume and 38 pause from the device).
  virtual void onMessage(int32_t /*type*/, int32_t /*engineId*/, int32_t /*value*/) {}
  // The view rendered its first frame (false until it knows it did).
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

 protected:
  // The stages' work. In a base view they run its phases (pre-culling,
  // culling, logic and post-logic, pre-render, post-render); a bare view's
  // culling runs Culling().
  virtual void onPreCulling(int32_t arg);
  virtual void onCulling(int32_t arg);
  virtual void onUpdate(int32_t arg);
  virtual void onPreRender(int32_t arg);
  virtual void onRenderStage(int32_t arg);
  virtual void onAfterRender(int32_t /*arg*/) {}
  virtual void onParameter(const qtk::shared_ptr<vitrel::Variants>& /*params*/) {}
  virtual void onPausedFrame(int32_t /*unused*/) {}
  virtual void onSkippedFrame(int32_t /*unused*/) {}

  // The owner's destruction stops reaching the base view; the reference
  // goes with this object, after everything the owner tore down.
  void detachBaseView() { m_baseView = nullptr; }

 private:
  void runStage(void (MapViewDeviceSide::*stage)(int32_t), int32_t arg) {
    if (!isValid()) return;
    m_stageState.store(kStageRunning, std::memory_order_relaxed);
    (this->*stage)(arg);
    m_stageState.store(kStageDone, std::memory_order_relaxed);
  }

  vitrel::BaseView* m_baseView = nullptr;
  vitrel::SmartPtr<vitrel::BaseView> m_baseViewRef;  // null when the view is its base view's member
  std::atomic<int32_t> m_stageState{0};
  std::atomic<bool> m_mainView{false};
  std::atomic<bool> m_renderFpsExcluded{false};
  std::atomic<bool> m_valid{true};
  std::atomic<int32_t> m_auxFlag{0};
  std::atomic<uint32_t> m_renderOptions{0};
  std::atomic<bool> m_renderOptionsChanged{false};
};

}  // namespace veld
