// Pacing between a render device's logic thread and its GL thread: the frame
// handshake (the logic thread runs at most one frame ahead of the GL thread;
// off in vsync mode), the hand-off channels a logic frame commits and the
// next render fetches (render-resume flag, render-target switch, resize
// request), the logic frame limiter, and the render operator's asynchronous
// render hand-off.
//
// Logic thread: latchResumeFlag, commitFrame, setResizeRequest,
// canStartLogicalFrame, MutexThreadLock. GL thread: fetchFrame,
// MutexThreadUnlock and the asynchronous hand-off. Any thread: the flags.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/render_device.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

class RenderDeviceFrameSync {
 public:
  // `destroying` is the device's destroy flag: a device being destroyed
  // renders no more frames, so the handshake stops waiting once it is set.
  // `logOwner` is the device, named in log lines only.
  RenderDeviceFrameSync(EGLDeviceID deviceId, bool vsyncMode, const std::atomic<bool>& destroying,
                        const void* logOwner);
  RenderDeviceFrameSync(const RenderDeviceFrameSync&) = delete;
  RenderDeviceFrameSync& operator=(const RenderDeviceFrameSync&) = delete;

  // --- handshake ---

  // Logic thread: waits while the previous frame was not taken by the GL
  // thread (a wake-up alone is not enough), then marks this one pending.
  // `rendersHere`: the calling thread is also the device's GL thread (one
  // host thread runs both), so the frame left pending can only be taken
  // after this call returns; the new frame replaces it without a wait.
  void MutexThreadLock(bool rendersHere = false);
  // GL thread: the pending frame is taken; the logic thread may go on.
  void MutexThreadUnlock();
  // The mutex the handshake waits on.
  qtk::Mutex& handshakeLock() { return m_frameLock; }

  // --- logic frame limiter ---

  // True when no rate is set or 1000 / rate milliseconds passed between the
  // last frame let through and `nowMillis` (a monotonic time).
  bool canStartLogicalFrame(int64_t nowMillis);
  void setLogicalFrameRate(int32_t fps) { m_logicalFrameRate.store(fps, std::memory_order_release); }

  // --- hand-off channels ---

  // Logic thread, start of a frame: counts it and latches the render-resume
  // flag into the resume channel; returns the latched flag.
  bool latchResumeFlag();
  // Logic thread: the latched flag of the frame being produced.
  bool logicResumeFlag() { return m_resumeChannel.writeSlot(); }
  // Logic thread, end of a frame: when the frame renders, commits the
  // render-target switch (and-ed with `viewsAllowTarget`) and the resize
  // request (a request not taken since is released); then commits the
  // resume flag and latches it again for the next frame.
  void commitFrame(bool viewsAllowTarget);
  // Logic thread: the resize request handed over with the next commit.
  void setResizeRequest(const vitrel::SmartPtr<ResizeSurfaceMessage>& request);
  // GL thread, start of a render: counts it and fetches the committed
  // values; a resize request is taken out of its channel (it runs once) into
  // `*request`. Returns the render's resume flag.
  bool fetchFrame(vitrel::SmartPtr<ResizeSurfaceMessage>* request);
  // The resume channel's write slot (logic side) or read slot (GL side).
  bool resumeFlag(bool logicSide) { return logicSide ? m_resumeChannel.writeSlot() : m_resumeChannel.readSlot(); }

  int64_t preCullingCount() const { return m_preCullingCount; }
  int64_t preRenderCount() const { return m_preRenderCount; }

  // --- flags ---

  bool renderResumeFlag() const { return m_renderResumeFlag.load(std::memory_order_acquire); }
  void setRenderResumeFlag(bool flag) { m_renderResumeFlag.store(flag, std::memory_order_release); }
  bool controllerPauseFlag() const { return m_controllerPauseFlag.load(std::memory_order_acquire); }
  void setControllerPauseFlag(bool flag) { m_controllerPauseFlag.store(flag, std::memory_order_release); }
  void setRenderTargetSwitch(bool on) { m_renderTargetSwitch.store(on, std::memory_order_release); }
  // Set and read by the render loop's immediate render request (a request
  // is on its way while it is set).
  std::atomic<bool>& requireRenderFlag() { return m_requireRender; }

  // --- asynchronous render hand-off (GL executor only) ---

  bool isAsyncReady() const { return m_asyncReady; }
  void setAsyncReady(bool ready) { m_asyncReady = ready; }
  bool isAsyncNotified() const { return m_asyncNotified; }
  void setAsyncNotified(bool notified) { m_asyncNotified = notified; }
  int64_t asyncRenderDuration() const { return m_asyncRenderDuration; }
  void setAsyncRenderDuration(int64_t millis) { m_asyncRenderDuration = millis; }
  // Any thread.
  bool sharedExecutorCheck() const { return m_sharedExecutorCheck.load(); }
  void setSharedExecutorCheck(bool check) { m_sharedExecutorCheck.store(check); }

 private:
  const EGLDeviceID m_deviceId;
  const bool m_vsyncMode;
  const std::atomic<bool>& m_destroying;
  const void* const m_logOwner;

  std::atomic<bool> m_needWait{false};
  qtk::Mutex m_frameLock;  // guards the handshake on m_needWait

  std::atomic<int32_t> m_logicalFrameRate{0};
  int64_t m_lastLogicalFrameMs = 0;  // logic thread

  // Render-target switch, render-resume flag and resize request, logic
  // thread to GL thread.
  FrameHandoffChannel<bool> m_renderTargetChannel{kHandoffLatestWins, false};
  FrameHandoffChannel<bool> m_resumeChannel{kHandoffLatestWins, true};
  FrameHandoffChannel<vitrel::SmartPtr<ResizeSurfaceMessage>> m_resizeChannel{kHandoffLatestWins};
  int64_t m_preCullingCount = 0;  // logic thread
  int64_t m_preRenderCount = 0;   // GL thread
  std::atomic<bool> m_renderResumeFlag{true};
  std::atomic<bool> m_controllerPauseFlag{false};
  std::atomic<bool> m_renderTargetSwitch{false};
  std::atomic<bool> m_requireRender{false};

  bool m_asyncReady = false;          // the GL side may render the next frame
  bool m_asyncNotified = true;        // a RenderASync arrived since the last render
  int64_t m_asyncRenderDuration = 0;  // ms of the last RenderASync; negative: none
  std::atomic<bool> m_sharedExecutorCheck{false};
};

}  // namespace veld
