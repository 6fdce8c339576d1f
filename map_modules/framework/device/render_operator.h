// The render operator: paces the frames of every render device of a map
// controller when the engine drives rendering.
//
// Render requests become render messages (GlESMessageType) posted as
// cancelable closures to the logic or GL executor of a device; a device keeps
// at most one pending message of each kind (a new push replaces the waiting
// one). When a message runs, the operator's message proxy runs the logic
// frame or the render of the device through the device event delegate.
//
// One frame (threaded device, not vsync):
//  1. RenderRefresh on the logic executor: the logic frame runs; the next
//     refresh is posted after the delay the frame-rate controller derives from
//     the frame's cost; a RenderASync carrying the frame interval goes to the
//     GL executor.
//  2. RenderASync on the GL executor: the device renders when it is ready and
//     becomes ready again at once or, through RenderASync_Ready, when the rest
//     of the frame interval has passed.
// In vsync mode the GL side renders on the vsync ticks instead, and the
// device's render step pushes the next refresh.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

class RenderScheduleAdjust_Android;
class CRenderDevicesManager;
class CRenderOperatorImpl;

// Delay of the drop-frame message after the last timed frame-rate request.
inline constexpr unsigned long kDropFrameDelayMs = 500;

// What the render messages run a device's frames through: the map
// controller's device event delegate.
class IRenderLoopDelegate {
 public:
  virtual ~IRenderLoopDelegate() {}
  // The logic frame of a device (logic executor).
  virtual void onRender(EGLDeviceID deviceId) = 0;
  // The render of a device (GL executor).
  virtual void onRenderASync(EGLDeviceID deviceId) = 0;
  // The drop-frame handling of the render loop (logic executor).
  virtual void onAutoDropFrame(EGLDeviceID deviceId) = 0;
};

// Runs the render messages of the operator on the executors: the logic
// frame, the asynchronous render hand-off and the drop-frame handling.
class CRenderMessageProxy : public vitrel::RefCounted {
 public:
  explicit CRenderMessageProxy(bool scheduleAdjust);
  ~CRenderMessageProxy() override;
  CRenderMessageProxy(const CRenderMessageProxy&) = delete;
  CRenderMessageProxy& operator=(const CRenderMessageProxy&) = delete;

  void setDelegate(IRenderLoopDelegate* delegate) { m_delegate.store(delegate); }
  IRenderLoopDelegate* getDelegate() const { return m_delegate.load(); }
  RenderScheduleAdjust_Android* getScheduleAdjust() const { return m_scheduleAdjust.get(); }

  // Logic executor: runs the logic frame and schedules what follows.
  void doProcessEGLRenderRefreshByDevice(CRenderOperatorImpl* op, CGLRenderDevice* device, bool logicalControl);
  // GL executor: the asynchronous render hand-off.
  void doProcessEGLRenderASync(CRenderOperatorImpl* op, EGLDeviceID deviceId, int64_t renderDuration,
                               bool logicalNotify);
  void doProcessEGLRenderASyncByDevice(CRenderOperatorImpl* op, CGLRenderDevice* device, int64_t renderDuration,
                                       bool logicalNotify);
  void doRenderASync(CRenderOperatorImpl* op, CGLRenderDevice* device);
  void doProcessEGLRenderASyncReady(CRenderOperatorImpl* op, int64_t tick, EGLDeviceID deviceId);
  void doProcessEGLRenderASyncReadyByDevice(CRenderOperatorImpl* op, CGLRenderDevice* device);
  // Logic executor.
  void doProcessEGLRenderDropFrame(CRenderOperatorImpl* op, EGLDeviceID deviceId);

  // Renders skipped in a row by any device (feeds the suspension warning).
  static int32_t getSkipCount();

 private:
  std::atomic<IRenderLoopDelegate*> m_delegate{nullptr};
  std::unique_ptr<RenderScheduleAdjust_Android> m_scheduleAdjust;
};

class CRenderOperatorImpl : public IRenderOperator, public IRenderFrameListener, public vitrel::RefCounted {
 public:
  // `devices` is not owned. `scheduleAdjust` switches the render-thread
  // schedule adjustment on.
  CRenderOperatorImpl(CRenderDevicesManager* devices, bool scheduleAdjust);
  ~CRenderOperatorImpl() override;
  CRenderOperatorImpl(const CRenderOperatorImpl&) = delete;
  CRenderOperatorImpl& operator=(const CRenderOperatorImpl&) = delete;

  // Stores the delegate in the operator and in the message proxy.
  void setDelegate(IRenderLoopDelegate* delegate);
  IRenderLoopDelegate* getDelegate() const { return m_delegate.load(); }
  CRenderMessageProxy* getMessageProxy() const { return m_messageProxy.Get(); }
  CRenderDevicesManager* getDevicesManager() const { return m_devices; }

  // --- render messages ----------------------------------------------------

  // Posts a render message of `type` for the device (or runs it at once for
  // devices without their own executors). False when the device is missing
  // or being destroyed; types 6 and 7 and types outside 3..8 do nothing and
  // answer true. `value` is RenderASync's render duration, `extra` points to
  // its notify value.
  bool pushRenderMessage(GlESMessageType type, EGLDeviceID deviceId, unsigned long delayTime, int64_t value,
                         void* extra);
  bool pushRenderMessageAsyncRenderReady(EGLDeviceID deviceId, unsigned long delayTime);
  // Starts (or wakes) the loop of a device. With isDropFrame, only a device
  // whose loop has fallen idle is woken. From any thread.
  void RequireRenderImmediately(EGLDeviceID deviceId, bool isDropFrame);
  // A vsync tick: adds frames (newTickcount >= 1) and releases the GL side.
  bool resetTickcountVsync(int32_t newTickcount, EGLDeviceID deviceId);
  // Schedules the refresh that follows a frame of `costMs`; false when no
  // next frame is scheduled.
  bool scheduleNextRefresh(int64_t costMs, CGLRenderDevice* device);
  // Drops the pending drop-frame message of a threaded device.
  void cancelDropFrame(EGLDeviceID deviceId);

  // --- further queries ----------------------------------------------------

  float getFrameLossRate(EGLDeviceID deviceId);
  void setSecondMaxDuration(EGLDeviceID deviceId, int32_t ms);
  int32_t getFps(EGLDeviceID deviceId);
  bool getDropFrameState(EGLDeviceID deviceId);
  void* getDevicePointer(EGLDeviceID deviceId) const;

  // --- IRenderOperator ------------------------------------------------------

  int32_t getMaxRenderFps(EGLDeviceID deviceId) override;
  int32_t getLowerFpsBound(EGLDeviceID deviceId) override;
  int32_t getSetFps(EGLDeviceID deviceId) override;
  float getRealRenderFps(EGLDeviceID deviceId) override;
  int64_t getFrameCount(EGLDeviceID deviceId) override;
  void renderPause(EGLDeviceID deviceId, int32_t pauseTraceId) override;
  void renderResume(EGLDeviceID deviceId, int32_t pauseTraceId) override;
  bool isRenderPaused(EGLDeviceID deviceId) override;
  void recordResumeFailed(EGLDeviceID deviceId, int32_t traceId, int32_t appState) override;
  RenderPauseDebugInfo getPauseResumeRecord(EGLDeviceID deviceId) override;
  void setMaxDuration(EGLDeviceID deviceId, int32_t ms) override;
  int32_t getRenderVendor() override;
  void setRenderRequestFlag(bool flag) override { m_renderRequest.store(flag); }
  bool getRenderRequestFlag() override { return m_renderRequest.load(); }
  void setDevicePointer(EGLDeviceID deviceId, void* pointer) override;
  int32_t getRenderSystemCounter(EGLDeviceID deviceId) override;
  void autoDropFrame(EGLDeviceID deviceId) override { onAutoDropFrameEvent(deviceId); }
  void onRequireRenderMap(EGLDeviceID deviceId, int32_t unused) override;
  bool vsyncTick(EGLDeviceID deviceId) override { return resetTickcountVsync(-1, deviceId); }

  // --- IRenderFrameListener (the frame-rate controllers) -------------------

  void onAutoDropFrame(int32_t deviceId) override { autoDropFrame(deviceId); }
  bool onVsyncTick(int32_t deviceId) override { return vsyncTick(deviceId); }
  void onCancelDropFrame(int32_t deviceId) override { cancelDropFrame(deviceId); }

 protected:
  // Auto drop frame of the base operator: tells the delegate at once.
  virtual void onAutoDropFrameEvent(EGLDeviceID deviceId);

  // Whether the device's refresh loop runs (see m_refreshLoop).
  bool isRefreshLoopRunning(CGLRenderDevice* device);
  // Whether this operator has paced the device with a refresh.
  bool wasPacedByOperator(CGLRenderDevice* device);
  // The refresh of `serial` ended: the loop stops unless a newer refresh was
  // posted.
  void onRefreshDone(EGLDeviceID deviceId, uint64_t serial);

  // Posts `func` for the device and keeps its holder as `type`; caller holds
  // m_mutex.
  void postMessageLocked(CGLRenderDevice* device, EMsgExecutorThreadType executor, GlESMessageType type,
                         unsigned long delayTime, const ExcectorFunc& func);

  qtk::Mutex m_mutex;
  CRenderDevicesManager* m_devices;
  // Per device slot: the life-cycle flag of the device whose refresh loop
  // runs, i.e. a refresh is posted, or runs and has not ended without a next
  // one (null: stopped). Kept by flag so that a new device in the slot does
  // not take over the old one's state. Guarded by m_mutex, as is the serial
  // of the slot's last posted refresh.
  std::shared_ptr<std::atomic<bool>> m_refreshLoop[kMaxRenderDevices];
  uint64_t m_refreshSerial[kMaxRenderDevices] = {};
  // Per device slot: the life-cycle flag of the device whose frames this
  // operator has paced with a refresh at least once. A device whose host
  // drives every frame itself is never marked, and a render request must not
  // start a refresh loop of its own beside the host's frames.
  std::shared_ptr<std::atomic<bool>> m_pacedDevice[kMaxRenderDevices];
  std::atomic<IRenderLoopDelegate*> m_delegate{nullptr};
  std::atomic<bool> m_renderRequest{false};
  std::atomic<void*> m_devicePointers[kMaxRenderDevices] = {};
  vitrel::SmartPtr<CRenderMessageProxy> m_messageProxy;
};

// The operator the map controller creates: a timed frame rate is dropped
// through a delayed drop-frame message.
class CRenderOperatorImplEx : public CRenderOperatorImpl {
 public:
  CRenderOperatorImplEx(CRenderDevicesManager* devices, bool scheduleAdjust)
      : CRenderOperatorImpl(devices, scheduleAdjust) {}

  void autoDropFrame(EGLDeviceID deviceId) override { hanelDropFrameEvent(deviceId); }

 protected:
  // Pushes the drop-frame message 500 ms later (replacing the pending one).
  void hanelDropFrameEvent(EGLDeviceID deviceId);
};

}  // namespace veld
