/*
 * Drives a device's frames with messages that pass between a logic step and a GL step. A refresh
 * runs the delegate's logic frame, schedules the next refresh where the controller paces the
 * device, and pushes a render message. The GL step draws once it has both that notification and a
 * ready mark, which returns after the rest of the interval or with a vsync tick. Depending on the
 * device, a step is posted to an executor or run inline on the caller's thread. m_mutex ties a
 * posted message to its cancel slot and guards the marks that tell whether a refresh loop is
 * alive.
 */
#include "map_modules/framework/device/render_operator.h"

#include <algorithm>

#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/pacing/device_frame_figures.h"
#include "map_modules/framework/device/pacing/render_schedule_adjust.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "qtk/clock.h"

namespace veld {

namespace {

// The log tag of the frame steps' lines.
constexpr char kRopFrameTag[] = "render_device";
// Renders skipped in a row by any device; reset by every render.
std::atomic<int32_t> g_rop_skip_count{0};
// Skips tolerated before a vsync device is reported as possibly suspended.
constexpr int32_t kRopSkipWarnLimit = 10;
// Cost that makes the controller pace a frame at its set rate with no delay.
constexpr int64_t kRopRunAtRateCost = kFrameMaxDurationDefault;
// Notify values of RenderASync: the vsync GL side waits for its tick.
constexpr int32_t kRopNotifyVsync = 100;

using RopOperatorWrap = vitrel::SmartPtr<CRenderOperatorImpl>;
using RopProxyWrap = vitrel::SmartPtr<CRenderMessageProxy>;

// Accepts a null device, so callers can pass the result of a failed lookup straight in. A null
// result therefore means either no device or a device without a controller.
IRenderFrameController* RopController(CGLRenderDevice* device) {
  return device != nullptr ? device->frame().getFrameController() : nullptr;
}

bool RopVendorIs(CGLRenderDevice* device, int32_t a, int32_t b) {
  int32_t vendor = device->identity().getVendor();
  return vendor == a || vendor == b;
}

// True when the device runs refreshes on its own logic executor.
bool RopRefreshPosted(CGLRenderDevice* device) {
  // The two embedded vendors count here even when they are not threaded. This differs from the GL
  // step, which is posted for threaded devices and kVendorOpenGLES2Embedded2 but runs inline for
  // kVendorOpenGLES2Embedded.
  return device->identity().isThreaded() || RopVendorIs(device, kVendorOpenGLES2Embedded, kVendorOpenGLES2Embedded2);
}

// Each time is cut to whole milliseconds before the subtraction, so the result counts millisecond
// boundaries crossed: 1999 to 2000 micros gives 1, while 1000 to 1999 gives 0.
int64_t RopMillisBetween(int64_t startMicros, int64_t endMicros) { return endMicros / 1000 - startMicros / 1000; }

// Compares the pointer captured when the message was posted with the one the smart pointer holds
// when the closure runs. On a mismatch the handlers drop the message; only the refresh and
// drop-frame handlers also report it.
bool RopWrapMatches(CRenderOperatorImpl* raw, const RopOperatorWrap& wrap, bool report) {
  if (raw == wrap.Get()) return true;
  if (report) {
    RLOOP_REPORT("maps", "error p = %p, object = %p", static_cast<void*>(raw), static_cast<void*>(wrap.Get()));
  }
  return false;
}

// --- handlers of the posted closures ----------------------------------------

void RopRunRefresh(CRenderOperatorImpl* raw, const RopOperatorWrap& op, const RopProxyWrap& proxy, EGLDeviceID deviceId,
                   int64_t tick, bool logicalControl) {
  if (!RopWrapMatches(raw, op, true)) return;
  // The pause state is read when the message runs, not when it was posted, so a pause that came in
  // between still stops the refresh. A device that is gone counts as paused too.
  if (op->isRenderPaused(deviceId)) {
    RLOOP_LOGI("async_render", "deviceId = %d, isRenderPaused=true, uTickCount=%ld", deviceId, static_cast<long>(tick));
    return;
  }
  RLOOP_LOGI("async_render", "deviceId = %d, logicalControlFps=%d, uTickCount=%ld", deviceId, logicalControl ? 1 : 0,
             static_cast<long>(tick));
  // The closure carries only the id, so the device is looked up again here and may have
  // disappeared since the post.
  RenderDeviceWrap device = op->getDevicesManager()->GetDevice(deviceId);
  if (device.Get() != nullptr) proxy->doProcessEGLRenderRefreshByDevice(op.Get(), device.Get(), logicalControl);
}

// Unlike the refresh and drop-frame handlers, this one does not look at the pause state: the
// notification of a logic frame that has already run still reaches the GL step.
void RopRunAsync(CRenderOperatorImpl* raw, const RopOperatorWrap& op, const RopProxyWrap& proxy, EGLDeviceID deviceId,
                 int64_t tick, int64_t renderDuration, bool logicalNotify) {
  if (!RopWrapMatches(raw, op, false)) return;
  RLOOP_LOGI("mutil", "deviceId = %d, renderDuration=%ld, uTickCount=%ld", deviceId, static_cast<long>(renderDuration),
             static_cast<long>(tick));
  proxy->doProcessEGLRenderASync(op.Get(), deviceId, renderDuration, logicalNotify);
}

void RopRunReady(CRenderOperatorImpl* raw, const RopOperatorWrap& op, const RopProxyWrap& proxy, EGLDeviceID deviceId,
                 int64_t tick) {
  if (!RopWrapMatches(raw, op, false)) return;
  RLOOP_LOGI("mutil", "deviceId = %d, uTickCount=%ld", deviceId, static_cast<long>(tick));
  // The tick is the time the message was pushed, before any delay. It becomes the controller's
  // request time, so the executor's waiting time does not shift it.
  proxy->doProcessEGLRenderASyncReady(op.Get(), tick, deviceId);
}

void RopRunDropFrame(CRenderOperatorImpl* raw, const RopOperatorWrap& op, const RopProxyWrap& proxy,
                     EGLDeviceID deviceId, int64_t tick) {
  if (!RopWrapMatches(raw, op, true)) return;
  if (op->isRenderPaused(deviceId)) return;
  RLOOP_LOGI("maps", "deviceId = %d, uTickCount=%ld", deviceId, static_cast<long>(tick));
  proxy->doProcessEGLRenderDropFrame(op.Get(), deviceId);
}

}  // namespace

// ---------------------------------------------------------------------------
// Message proxy

CRenderMessageProxy::CRenderMessageProxy(bool scheduleAdjust)
    : m_scheduleAdjust(std::make_unique<RenderScheduleAdjust_Android>(scheduleAdjust)) {}

CRenderMessageProxy::~CRenderMessageProxy() = default;

int32_t CRenderMessageProxy::getSkipCount() { return g_rop_skip_count.load(); }

// The logic step of a frame: runs the delegate, decides who paces the next frame, then notifies
// the GL step. In vsync mode nothing is scheduled here. Otherwise either the GL step enforces the
// interval and the next logic frame may start early, or the measured cost is given to the
// controller, which works out the delay.
void CRenderMessageProxy::doProcessEGLRenderRefreshByDevice(CRenderOperatorImpl* op, CGLRenderDevice* device,
                                                            bool logicalControl) {
  (void)logicalControl;
  const EGLDeviceID id = device->identity().getDeviceId();
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d ==>", static_cast<void*>(this), id);
  // Repeated although the posted handler has already checked, because devices that run their
  // refresh inline reach this method without passing through that handler.
  if (op->isRenderPaused(id)) {
    RLOOP_LOGI("async_render", "[this=%p]deviceID:%d => doProcessEGLRenderRefreshByDevice render is pasue, return.",
               static_cast<void*>(this), id);
    return;
  }
  int64_t start = qtk::MonotonicMicros();
  // The pointer is loaded once, so the test and the call use the same value even if setDelegate
  // runs between them.
  if (IRenderLoopDelegate* delegate = m_delegate.load()) delegate->onRender(id);
  int64_t end = qtk::MonotonicMicros();
  int64_t cost = RopMillisBetween(start, end);

  // A negative duration tells the GL step not to space its renders: it marks itself ready again
  // right after drawing.
  int64_t renderDuration = -1;
  int32_t notify = 0;
  IRenderFrameController* controller = RopController(device);
  if (device->identity().isVsyncMode()) {
    RLOOP_LOGI("async_render",
               "[this=%p]doProcessEGLRenderRefreshByDevice => sendASyncRender deviceID:%d logicalFps:%d",
               static_cast<void*>(this), id, controller != nullptr ? controller->getFps() : 0);
    notify = kRopNotifyVsync;
  } else if (controller != nullptr) {
    int32_t interval = controller->getCurrentDuration();
    bool scheduled;
    // With an interval below the controller's maximum and the start phase over, the interval
    // itself goes to the GL step. With 33, for instance, the GL step keeps its renders about 33 ms
    // apart. During the start phase, or at the maximum interval, the logic side does the pacing
    // from its measured cost.
    if (interval < controller->getMaxDuration() && device->frame().isStartFinished()) {
      // The GL side enforces the rate: the next logic frame may start at once.
      scheduled = op->scheduleNextRefresh(kRopRunAtRateCost, device);
      renderDuration = interval;
    } else {
      scheduled = op->scheduleNextRefresh(cost, device);
    }
    // No next refresh was scheduled, as happens for a device whose host drives the frames. Making
    // the GL step wait for an interval would then hold back a frame that nobody is pacing, so the
    // spacing is taken out again.
    if (!scheduled) renderDuration = -1;
  }
  // Pushed after the next refresh is scheduled, because on inline devices this call runs the whole
  // GL step before it returns. Passing the address of a local is fine here: pushRenderMessage
  // reads it before returning, and the posted closure captures only the resulting bool.
  op->pushRenderMessage(kGlESMsgRenderAsync, id, 0, renderDuration, &notify);
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d <==", static_cast<void*>(this), id);
}

void CRenderMessageProxy::doProcessEGLRenderASync(CRenderOperatorImpl* op, EGLDeviceID deviceId, int64_t renderDuration,
                                                  bool logicalNotify) {
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d ==> logicalNotify:%d", static_cast<void*>(this), deviceId,
             logicalNotify ? 1 : 0);
  RenderDeviceWrap device = op->getDevicesManager()->GetDevice(deviceId);
  if (device.Get() == nullptr) return;
  doProcessEGLRenderASyncByDevice(op, device.Get(), renderDuration, logicalNotify);
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d <==", static_cast<void*>(this), deviceId);
}

// Records that a logic frame is waiting to be drawn and tries to draw it. The notification stays
// set if the GL side is not ready yet, so the ready message that comes later completes the pair.
void CRenderMessageProxy::doProcessEGLRenderASyncByDevice(CRenderOperatorImpl* op, CGLRenderDevice* device,
                                                          int64_t renderDuration, bool logicalNotify) {
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d ==> logicalNotify:%d", static_cast<void*>(this),
             device->identity().getDeviceId(), logicalNotify ? 1 : 0);
  RenderDeviceFrameSync& sync = device->frameSync();
  sync.setAsyncNotified(true);
  // A shorter duration than the one in force ends the current wait, which was computed from the
  // longer one. Going from 100 to 33, or from 33 to -1, renders at once; 33 after 33 keeps waiting
  // for its ready message. The comparison has to come before the new value is stored.
  if (renderDuration < sync.asyncRenderDuration()) sync.setAsyncReady(true);
  sync.setAsyncRenderDuration(renderDuration);
  // In vsync mode the render waits for the ready message of a tick.
  if (logicalNotify) return;
  doRenderASync(op, device);
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d <==", static_cast<void*>(this), device->identity().getDeviceId());
}

// The gate of the GL step. A frame is drawn only when it has been notified and the GL side is
// ready; the two marks may arrive in either order, and whichever comes last triggers the draw. A
// call that finds one missing leaves both marks as they are for the next attempt.
void CRenderMessageProxy::doRenderASync(CRenderOperatorImpl* op, CGLRenderDevice* device) {
  const EGLDeviceID id = device->identity().getDeviceId();
  RenderDeviceFrameSync& sync = device->frameSync();
  bool canRender = sync.isAsyncNotified() && sync.isAsyncReady();
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d canRender=%d, notify=%d, isReady=%d ==>", static_cast<void*>(this),
             id, canRender ? 1 : 0, sync.isAsyncNotified() ? 1 : 0, sync.isAsyncReady() ? 1 : 0);
  if (!canRender || device->identity().isBeToDestroy()) {
    // fetch_add returns the value before the addition, so with a limit of 10 the first warning
    // comes on the eleventh skip in a row. A skip caused only by a device marked for destruction
    // is counted but not warned about.
    int32_t before = g_rop_skip_count.fetch_add(1);
    if (device->identity().isVsyncMode() && !canRender && before >= kRopSkipWarnLimit) {
      RLOOP_LOGI("async_render", "[this=%p]rendering may appear suspended,check it.", static_cast<void*>(this));
    }
  } else {
    const char* renderer = "";
    if (vitrel::RenderSystem* rs = device->surface().getRenderSystem())
      renderer = rs->GetParameter().m_rendererName.c_str();
    m_scheduleAdjust->Schedule(device->identity().getVendor(), renderer);
    g_rop_skip_count.store(0);
    int64_t start = qtk::MonotonicMicros();
    if (IRenderLoopDelegate* delegate = m_delegate.load()) delegate->onRenderASync(id);
    int64_t end = qtk::MonotonicMicros();
    // Both marks must be cleared before the ready message is pushed. On a device that is not
    // threaded the push runs this method again at once; the cleared notification makes that nested
    // call skip instead of drawing the same frame over and over.
    sync.setAsyncNotified(false);
    sync.setAsyncReady(false);
    // The rest of the frame interval passes before the next render.
    int64_t remaining = sync.asyncRenderDuration() - RopMillisBetween(start, end);
    if (sync.asyncRenderDuration() < 0 || remaining < 1 ||
        !op->pushRenderMessageAsyncRenderReady(id, static_cast<unsigned long>(std::max<int64_t>(remaining, 0)))) {
      // With no spacing wanted, no time left or the push refused, no ready message will come, so
      // the mark is set directly. Otherwise the gate would stay shut for the next notification.
      sync.setAsyncReady(true);
    }
  }
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d  <==", static_cast<void*>(this), id);
}

// Entry for the posted ready message. It stores the push time as the controller's request time
// before drawing; devices handled inline go straight to the ByDevice variant and leave the request
// time unchanged.
void CRenderMessageProxy::doProcessEGLRenderASyncReady(CRenderOperatorImpl* op, int64_t tick, EGLDeviceID deviceId) {
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d  ==>", static_cast<void*>(this), deviceId);
  RenderDeviceWrap device = op->getDevicesManager()->GetDevice(deviceId);
  if (device.Get() == nullptr) return;
  if (IRenderFrameController* controller = RopController(device.Get())) controller->setRequestTime(tick);
  doProcessEGLRenderASyncReadyByDevice(op, device.Get());
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d  <==", static_cast<void*>(this), deviceId);
}

void CRenderMessageProxy::doProcessEGLRenderASyncReadyByDevice(CRenderOperatorImpl* op, CGLRenderDevice* device) {
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d  ==>", static_cast<void*>(this), device->identity().getDeviceId());
  device->frameSync().setAsyncReady(true);
  doRenderASync(op, device);
  RLOOP_LOGI("async_render", "[this=%p]deviceID = %d  <==", static_cast<void*>(this), device->identity().getDeviceId());
}

// The delegate is told first, whether or not the device still exists. The frame rate is then set
// to 0 only for a device whose start phase is over, so a device that is still starting keeps its
// rate.
void CRenderMessageProxy::doProcessEGLRenderDropFrame(CRenderOperatorImpl* op, EGLDeviceID deviceId) {
  if (IRenderLoopDelegate* delegate = m_delegate.load()) {
    RLOOP_LOGI("maps", "[this=%p]DropFrame processMessage deviceID = %d", static_cast<void*>(this), deviceId);
    delegate->onAutoDropFrame(deviceId);
  }
  RenderDeviceWrap device = op->getDevicesManager()->GetDevice(deviceId);
  if (device.Get() == nullptr || !device->frame().isStartFinished()) return;
  RLOOP_LOGI("maps", "[this=%p]setRenderFpsWithTimer deviceid=%d, fps=0", static_cast<void*>(this), deviceId);
  if (IRenderFrameController* controller = RopController(device.Get())) controller->setRenderFpsWithTimer(0, true);
}

// ---------------------------------------------------------------------------
// Operator

CRenderOperatorImpl::CRenderOperatorImpl(CRenderDevicesManager* devices, bool scheduleAdjust)
    : m_devices(devices), m_messageProxy(RopProxyWrap::Adopt(new CRenderMessageProxy(scheduleAdjust))) {}

// Only clears the slots; the objects behind the pointers are not released here.
CRenderOperatorImpl::~CRenderOperatorImpl() {
  for (auto& pointer : m_devicePointers) pointer.store(nullptr);
}

// The delegate is kept in two places: the operator's copy serves onAutoDropFrameEvent, the proxy's
// copy the frame steps. Both have to change together.
void CRenderOperatorImpl::setDelegate(IRenderLoopDelegate* delegate) {
  m_delegate.store(delegate);
  if (m_messageProxy.Get() != nullptr) m_messageProxy->setDelegate(delegate);
}

// The caller must hold m_mutex. Posting the closure and storing its holder have to be one step for
// renderPause and cancelDropFrame, which clear the slots under the same lock; otherwise a slot
// could be cleared just before the holder arrives and the message would escape the cancellation.
// There is one slot per message type, so a newer message takes the place of an older one.
void CRenderOperatorImpl::postMessageLocked(CGLRenderDevice* device, EMsgExecutorThreadType executor,
                                            GlESMessageType type, unsigned long delayTime, const ExcectorFunc& func) {
  CancelableHolderPtr holder = device->cancelablePostDelayed(executor, func, delayTime, FailedFunc());
  device->threads().setCancelableHolder(holder, type);
}

// Sends one message to a device, posted or inline depending on the device and the type. False
// means that it was refused: no proxy, no device, or a device marked for destruction. True does
// not promise that a frame is drawn. The value and extra arguments matter only to the render
// message, and delayTime has no effect on a step that runs inline.
bool CRenderOperatorImpl::pushRenderMessage(GlESMessageType type, EGLDeviceID deviceId, unsigned long delayTime,
                                            int64_t value, void* extra) {
  if (m_messageProxy.Get() == nullptr) return false;
  RenderDeviceWrap wrap = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  CGLRenderDevice* device = wrap.Get();
  if (device == nullptr || device->identity().isBeToDestroy()) {
    RLOOP_LOGI("mutil", "[this=%p]deviceId=%d, deviceMessageType=%d device had destroy return",
               static_cast<void*>(this), deviceId, static_cast<int>(type));
    return false;
  }
  const int64_t tick = qtk::MonotonicMicros();
  // Types outside the refresh to drop-frame range, and the types 6 and 7, are accepted without
  // doing anything.
  if (type < kGlESMsgRefresh || type > kGlESMsgDropFrame || type == 6 || type == 7) return true;

  CRenderOperatorImpl* raw = this;
  RopOperatorWrap self(this);
  RopProxyWrap proxy = m_messageProxy;
  const bool threaded = device->identity().isThreaded();
  switch (type) {
    case kGlESMsgRefresh: {
      const bool logicalControl =
          device->identity().isVsyncMode() || RopVendorIs(device, kVendorOpenGLES2Embedded, kVendorOpenGLES2Embedded2);
      RLOOP_LOGI("async_render",
                 "[this=%p]deviceId=%d, GlESMessageTypeRenderRefresh, logicalControlFps=%d, bRenderThread=%d, "
                 "delayTime=%lu, uTickCount=%ld",
                 static_cast<void*>(this), deviceId, logicalControl ? 1 : 0, threaded ? 1 : 0, delayTime,
                 static_cast<long>(tick));
      if (RopRefreshPosted(device)) {
        qtk::AutoLock lock(m_mutex);
        // Numbers the refreshes posted for this device id. The closure carries its own number, so
        // that when it ends it can tell whether a later refresh has been posted.
        const uint64_t serial = ++m_refreshSerial[deviceId];
        postMessageLocked(device, kExecutorLogical, type, delayTime,
                          [raw, self, proxy, deviceId, tick, logicalControl, serial]() {
                            RopRunRefresh(raw, self, proxy, deviceId, tick, logicalControl);
                            // Runs after the handler, so a next refresh scheduled inside the
                            // handler has already raised the serial. It also runs when the handler
                            // returned early for a pause, which lets the loop be marked as
                            // stopped.
                            if (RopWrapMatches(raw, self, false)) self->onRefreshDone(deviceId, serial);
                          });
        // Marked under the lock that onRefreshDone takes: the mark cannot be
        // cleared before it is set.
        m_refreshLoop[deviceId] = device->threads().lifeCycleFlag();
        // Unlike m_refreshLoop, this mark stays when the loop ends or is paused. It tells a loop
        // that has stopped from a device that the operator never paced.
        m_pacedDevice[deviceId] = m_refreshLoop[deviceId];
      } else {
        // Called without m_mutex, since the step pushes messages of its own and those may take the
        // lock.
        m_messageProxy->doProcessEGLRenderRefreshByDevice(this, device, logicalControl);
      }
      break;
    }
    case kGlESMsgRenderAsync: {
      RLOOP_LOGI("mutil",
                 "[this=%p]deviceId=%d, GlESMessageTypeRenderASync, bRenderThread=%d, delayTime=%lu, uTickCount=%ld",
                 static_cast<void*>(this), deviceId, threaded ? 1 : 0, delayTime, static_cast<long>(tick));
      // When the check is on and both executors share one thread, the GL step is not run from
      // here. The message still counts as accepted.
      if (device->frameSync().sharedExecutorCheck() &&
          device->threads().glThreadId() == device->threads().logicalThreadId()) {
        RLOOP_LOGI("mutil", "[this=%p]deviceId=%d,[auto] glExecutorId==logicalExecutorId break!!!",
                   static_cast<void*>(this), deviceId);
        return true;
      }
      // Counted when the render is requested, on the pushing thread, and not when the draw takes
      // place.
      device->frameFigures().onRenderRequest(device->frame().getFrameController());
      const int64_t renderDuration = value;
      // Read here and not in the closure, because extra points to a local of the caller that is
      // gone by the time a posted closure runs. The refresh step passes 100 in vsync mode and 0
      // otherwise; any value from 1 up counts.
      const bool logicalNotify =
          device->identity().isVsyncMode() && extra != nullptr && *static_cast<int32_t*>(extra) >= 1;
      if (threaded || device->identity().getVendor() == kVendorOpenGLES2Embedded2) {
        qtk::AutoLock lock(m_mutex);
        postMessageLocked(device, kExecutorGL, type, delayTime,
                          [raw, self, proxy, deviceId, tick, renderDuration, logicalNotify]() {
                            RopRunAsync(raw, self, proxy, deviceId, tick, renderDuration, logicalNotify);
                          });
      } else {
        m_messageProxy->doProcessEGLRenderASyncByDevice(this, device, renderDuration, logicalNotify);
      }
      break;
    }
    case kGlESMsgRenderReady: {
      RLOOP_LOGI("mutil",
                 "[this=%p]deviceId=%d, GlESMessageTypeRenderASync_Ready, bRenderThread=%d, delayTime=%lu, "
                 "uTickCount=%ld",
                 static_cast<void*>(this), deviceId, threaded ? 1 : 0, delayTime, static_cast<long>(tick));
      if (threaded) {
        qtk::AutoLock lock(m_mutex);
        postMessageLocked(device, kExecutorGL, type, delayTime,
                          [raw, self, proxy, deviceId, tick]() { RopRunReady(raw, self, proxy, deviceId, tick); });
      } else {
        // Inline, so the delay is not waited for and the controller's request time is not set.
        m_messageProxy->doProcessEGLRenderASyncReadyByDevice(this, device);
      }
      break;
    }
    case kGlESMsgDropFrame: {
      RLOOP_LOGI("mutil",
                 "[this=%p]deviceId=%d, GlESMessageTypeRenderDropFrame, bRenderThread=%d, delayTime=%lu, "
                 "uTickCount=%ld",
                 static_cast<void*>(this), deviceId, threaded ? 1 : 0, delayTime, static_cast<long>(tick));
      if (threaded) {
        qtk::AutoLock lock(m_mutex);
        postMessageLocked(device, kExecutorLogical, type, delayTime,
                          [raw, self, proxy, deviceId, tick]() { RopRunDropFrame(raw, self, proxy, deviceId, tick); });
      } else {
        m_messageProxy->doProcessEGLRenderDropFrame(this, deviceId);
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// Makes the GL side ready after delayTime. doRenderASync calls it with the rest of the frame
// interval, and resetTickcountVsync with 0 for each tick. On false nothing was sent and the caller
// has to set the ready mark itself if it needs one.
bool CRenderOperatorImpl::pushRenderMessageAsyncRenderReady(EGLDeviceID deviceId, unsigned long delayTime) {
  if (m_messageProxy.Get() == nullptr) return false;
  RenderDeviceWrap wrap = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  CGLRenderDevice* device = wrap.Get();
  if (device == nullptr || device->identity().isBeToDestroy()) {
    RLOOP_LOGI("mutil", "[this=%p]AsyncRenderReady deviceId=%d device had destroy return", static_cast<void*>(this),
               deviceId);
    return false;
  }
  const int64_t tick = qtk::MonotonicMicros();
  const bool threaded = device->identity().isThreaded();
  RLOOP_LOGI("mutil",
             "[this=%p]deviceId=%d, GlESMessageTypeRenderASync_Ready, bRenderThread=%d, delayTime=%lu, uTickCount=%ld",
             static_cast<void*>(this), deviceId, threaded ? 1 : 0, delayTime, static_cast<long>(tick));
  if (threaded) {
    CRenderOperatorImpl* raw = this;
    RopOperatorWrap self(this);
    RopProxyWrap proxy = m_messageProxy;
    qtk::AutoLock lock(m_mutex);
    postMessageLocked(device, kExecutorGL, kGlESMsgRenderReady, delayTime,
                      [raw, self, proxy, deviceId, tick]() { RopRunReady(raw, self, proxy, deviceId, tick); });
  } else {
    m_messageProxy->doProcessEGLRenderASyncReadyByDevice(this, device);
  }
  return true;
}

// Asks the controller when the next frame is due and posts a refresh for that moment. False means
// the operator does not pace this device or the controller gave a negative delay; the refresh step
// then drops the GL spacing as well. The check on the device comes first so that the controller of
// a host-driven device is not asked for a next frame.
bool CRenderOperatorImpl::scheduleNextRefresh(int64_t costMs, CGLRenderDevice* device) {
  if (device == nullptr || !RopRefreshPosted(device)) return false;
  IRenderFrameController* controller = RopController(device);
  if (controller == nullptr) return false;
  long delay = controller->sendNextFrameMessage(std::max<int64_t>(costMs, 0));
  if (delay < 0) return false;
  pushRenderMessage(kGlESMsgRefresh, device->identity().getDeviceId(), static_cast<unsigned long>(delay), -1, nullptr);
  return true;
}

// Wakes the device for one frame outside its normal pacing. At most one request per device is
// under way, tracked by the require-render flag, so a burst of calls produces a single wake-up.
void CRenderOperatorImpl::RequireRenderImmediately(EGLDeviceID deviceId, bool isDropFrame) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (device.Get() == nullptr) return;
  IRenderFrameController* controller = RopController(device.Get());
  // Drop-frame requests need a device that is in the drop-frame state and past its start phase;
  // others return before touching the flag.
  if (isDropFrame) {
    // A running loop picks the request up with its next frame; only an idle
    // one is woken.
    if (controller == nullptr || !controller->getDropFrameState() || !device->frame().isStartFinished()) return;
  }
  if (device->frameSync().requireRenderFlag().exchange(true)) return;  // a request is on its way
  RLOOP_LOGI("render", "[this=%p]send RequireRenderImmediately deviceID=%d, isDropFrame=%d, isSended=1",
             static_cast<void*>(this), deviceId, isDropFrame ? 1 : 0);

  RopOperatorWrap self(this);
  ExcectorFunc request = [self, deviceId]() {
    CRenderOperatorImpl* op = self.Get();
    RenderDeviceWrap dev = op->m_devices->GetDevice(deviceId);
    if (dev.Get() == nullptr) return;
    // Cleared before the messages go out, so that a request made while this one is being carried
    // out is not swallowed.
    dev->frameSync().requireRenderFlag().store(false);
    if (dev->identity().isThreaded()) {
      op->pushRenderMessage(kGlESMsgRefresh, deviceId, 0, -1, nullptr);
      // The refresh alone would let the GL side sit out the rest of its interval. The ready
      // message opens that half of the gate at once.
      op->pushRenderMessage(kGlESMsgRenderReady, deviceId, 0, -1, nullptr);
    } else {
      int32_t fps = dev->frame().getMaxRenderFps();
      RLOOP_LOGI("render", "[this=%p]setRenderFpsWithTimer curMaxFps=%d", static_cast<void*>(op), fps);
      if (IRenderFrameController* ctl = RopController(dev.Get())) ctl->setRenderFpsWithTimer(fps, true);
    }
  };
  // On the logic thread the request runs directly, and before m_mutex is taken, because it pushes
  // messages that take that lock themselves.
  if (device->threads().isInLogicalThread()) {
    request();
    return;
  }
  qtk::AutoLock lock(m_mutex);
  CancelableHolderPtr holder = device->cancelablePost(kExecutorLogical, request, FailedFunc());
  // Nothing was posted: let the next request try again.
  if (holder == nullptr) device->frameSync().requireRenderFlag().store(false);
  device->threads().setCancelableHolder(holder, kGlESMsgRequireRender);
}

// Feeds one vsync tick to a device: adds its frames to the controller and makes the GL side ready.
// A device that is not running yields true although nothing is sent; false means an unknown device
// or a tick that was lost.
bool CRenderOperatorImpl::resetTickcountVsync(int32_t newTickcount, EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (device.Get() == nullptr) return false;
  IRenderFrameController* controller = RopController(device.Get());
  if (controller == nullptr || !controller->isRunning()) return true;
  if (newTickcount >= 1) controller->addFrames(newTickcount);
  RLOOP_LOGI("render", "[this=%p]resetTickcountVsync,deviceId=%d, newTickcount=%d", static_cast<void*>(this), deviceId,
             newTickcount);
  pushRenderMessageAsyncRenderReady(deviceId, 0);
  // Read after the push, so a cancellation mark set up to that point is reported for this tick.
  uint16_t flags = device->threads().logicalNotifyFlag();
  if (flags & kNotifyFlagRenderAsyncCanceled) {
    // A ready message was called off while pending: this tick did not reach
    // the GL side.
    device->threads().setLogicalNotifyFlag(static_cast<uint16_t>(flags & ~kNotifyFlagRenderAsyncCanceled));
    return false;
  }
  return true;
}

// Handles a change on the map that needs drawing. It notes the request time, then chooses between
// starting a stopped loop, bringing the next refresh forward, and leaving the frame to the loop or
// the host.
void CRenderOperatorImpl::onRequireRenderMap(EGLDeviceID deviceId, int32_t unused) {
  (void)unused;
  if (isRenderPaused(deviceId)) return;
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  if (controller == nullptr) return;
  controller->setRequestTime(qtk::MonotonicMicros());
  // A device without executors of its own runs its frames when its host
  // calls it; running one inside the request could re-enter a frame that is
  // in progress on the same thread.
  if (!RopRefreshPosted(device.Get())) return;
  if (!isRefreshLoopRunning(device.Get())) {
    // A host that drives the frames itself draws the change with its next
    // frame.
    if (!wasPacedByOperator(device.Get())) return;
    // The loop has stopped (or never started): start it as a render request
    // does, with a refresh and the GL side made ready.
    pushRenderMessage(kGlESMsgRefresh, deviceId, 0, -1, nullptr);
    pushRenderMessage(kGlESMsgRenderReady, deviceId, 0, -1, nullptr);
    return;
  }
  // A running loop with frames left and no down-sampling draws the change
  // with its next frame; else the next refresh is brought forward (a frame in
  // progress replaces it with its own next one).
  bool scheduledSoon = controller->getRemainFrames() > 0 && controller->queryDownSample() == 0;
  if (!scheduledSoon) pushRenderMessage(kGlESMsgRefresh, deviceId, 0, -1, nullptr);
  RLOOP_LOGI("mutil", "[this=%p]onRequireRenderMap, deviceId=%d, setfps=%d, realfps=%f", static_cast<void*>(this),
             deviceId, controller->getFps(), static_cast<double>(controller->getRealRenderFps()));
}

bool CRenderOperatorImpl::isRefreshLoopRunning(CGLRenderDevice* device) {
  const EGLDeviceID id = device->identity().getDeviceId();
  if (id < 0 || id >= kMaxRenderDevices) return false;
  std::shared_ptr<std::atomic<bool>> life = device->threads().lifeCycleFlag();
  qtk::AutoLock lock(m_mutex);
  // The null test is needed because a stopped loop is stored as null: without it, a device with no
  // life-cycle flag would compare equal and look as if it were running. Comparing the flags
  // instead of the ids keeps the mark of an earlier device with the same id from matching a new
  // device that has its own flag.
  return life != nullptr && m_refreshLoop[id] == life;
}

// True once a refresh has been posted for this very device, even if its loop has stopped since.
// onRequireRenderMap uses it to avoid starting a loop on a device whose host drives the frames.
bool CRenderOperatorImpl::wasPacedByOperator(CGLRenderDevice* device) {
  const EGLDeviceID id = device->identity().getDeviceId();
  if (id < 0 || id >= kMaxRenderDevices) return false;
  std::shared_ptr<std::atomic<bool>> life = device->threads().lifeCycleFlag();
  qtk::AutoLock lock(m_mutex);
  return life != nullptr && m_pacedDevice[id] == life;
}

// Marks the loop as stopped if no newer refresh exists. If refresh 7 scheduled refresh 8 while
// running, the stored serial is 8 and the mark stays; if it scheduled nothing, 7 equals 7 and the
// mark is cleared.
void CRenderOperatorImpl::onRefreshDone(EGLDeviceID deviceId, uint64_t serial) {
  if (deviceId < 0 || deviceId >= kMaxRenderDevices) return;
  qtk::AutoLock lock(m_mutex);
  // A refresh posted meanwhile (by this one or by anyone) keeps the loop
  // running.
  if (m_refreshSerial[deviceId] == serial) m_refreshLoop[deviceId] = nullptr;
}

// Records the pause and calls off what is pending. The statistics hear of every call for an
// existing device, but if recordRenderPause returns false the pending messages are left alone.
// Outside vsync mode, require-render and render messages stay in their slots.
void CRenderOperatorImpl::renderPause(EGLDeviceID deviceId, int32_t pauseTraceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (device.Get() == nullptr) return;
  RLOOP_LOGI("render", "[this=%p]renderPause deviceID:%d, pause_trace_id:%d", static_cast<void*>(this), deviceId,
             pauseTraceId);
  device->frameFigures().statistics()->OnRenderPause();
  if (!device->frame().recordRenderPause(pauseTraceId)) return;
  qtk::AutoLock lock(m_mutex);
  device->threads().setCancelableHolder(CancelableHolderPtr(), kGlESMsgDropFrame);
  device->threads().setCancelableHolder(CancelableHolderPtr(), kGlESMsgRefresh);
  // A cancelled refresh does not get to onRefreshDone, so the mark has to be cleared here.
  // Otherwise the loop would look alive after the resume and onRequireRenderMap might not start it
  // again.
  m_refreshLoop[deviceId] = nullptr;
  if (device->identity().isVsyncMode()) {
    device->threads().setCancelableHolder(CancelableHolderPtr(), kGlESMsgRequireRender);
    device->threads().setCancelableHolder(CancelableHolderPtr(), kGlESMsgRenderAsync);
    // A cancelled request never clears the require-render flag itself;
    // clear it so that the next request after the resume goes through.
    device->frameSync().requireRenderFlag().store(false);
  }
}

// Records the resume and gives the statistics the controller's rate, or 0 without a controller. It
// pushes no refresh itself; a loop that the pause marked as stopped comes back with a later
// refresh message, such as the one from onRequireRenderMap.
void CRenderOperatorImpl::renderResume(EGLDeviceID deviceId, int32_t pauseTraceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (device.Get() == nullptr) return;
  RLOOP_LOGI("render", "[this=%p]renderResume deviceID:%d pause_trace_id:%d\n", static_cast<void*>(this), deviceId,
             pauseTraceId);
  device->frame().recordRenderResume(pauseTraceId);
  IRenderFrameController* controller = device->frame().getFrameController();
  device->frameFigures().statistics()->OnRenderResume(controller != nullptr ? static_cast<float>(controller->getFps())
                                                                            : 0.0f);
}

// Limited to threaded devices because only they have the drop-frame message posted; on others it
// runs inside the push and leaves nothing to cancel.
void CRenderOperatorImpl::cancelDropFrame(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (device.Get() == nullptr || !device->identity().isThreaded()) return;
  qtk::AutoLock lock(m_mutex);
  device->threads().setCancelableHolder(CancelableHolderPtr(), kGlESMsgDropFrame);
}

// Tells the delegate at once and leaves the frame rate alone, whereas the drop-frame message also
// sets the rate to 0.
void CRenderOperatorImpl::onAutoDropFrameEvent(EGLDeviceID deviceId) {
  if (IRenderLoopDelegate* delegate = m_delegate.load()) {
    RLOOP_LOGI("render", "[this=%p]onAutoDropFrameEvent deviceID = %d", static_cast<void*>(this), deviceId);
    delegate->onAutoDropFrame(deviceId);
  }
}

// On a threaded device the drop waits for kDropFrameDelayMs, during which cancelDropFrame or
// renderPause can call it off; the handler checks for a pause once more when it runs. On other
// devices the drop happens immediately.
void CRenderOperatorImplEx::hanelDropFrameEvent(EGLDeviceID deviceId) {
  if (isRenderPaused(deviceId)) return;
  RLOOP_LOGI("maps", "[this=%p] DropFramesend GlESMessageTypeRenderDropFrame deviceId=%d, DELAY_TIME=%d",
             static_cast<void*>(this), deviceId, static_cast<int>(kDropFrameDelayMs));
  pushRenderMessage(kGlESMsgDropFrame, deviceId, kDropFrameDelayMs, -1, nullptr);
}

// --- facet queries ------------------------------------------------------------

int32_t CRenderOperatorImpl::getMaxRenderFps(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  return device.Get() != nullptr ? device->frame().getMaxRenderFps() : kFrameMaxFps;
}

int32_t CRenderOperatorImpl::getLowerFpsBound(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  return controller != nullptr ? controller->getLowerFpsBound() : 0;
}

// Returns the controller's getFps(), while getFps below returns its fps(). The two are separate
// controller calls, so one query must not be swapped for the other.
int32_t CRenderOperatorImpl::getSetFps(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  return controller != nullptr ? controller->getFps() : 0;
}

float CRenderOperatorImpl::getRealRenderFps(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  return controller != nullptr ? controller->getRealRenderFps() : 0.0f;
}

int64_t CRenderOperatorImpl::getFrameCount(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  return controller != nullptr ? controller->getFrameCount() : 0;
}

// An unknown device or one without a controller counts as paused, so a message that outlives its
// device is dropped by the handlers that ask here. Paused means that isRunning() is false, which
// is a different controller query from the isPaused() used in getPauseResumeRecord.
bool CRenderOperatorImpl::isRenderPaused(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  return controller == nullptr || !controller->isRunning();
}

void CRenderOperatorImpl::recordResumeFailed(EGLDeviceID deviceId, int32_t traceId, int32_t appState) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (device.Get() != nullptr) device->frame().recordResumeFailed(traceId, appState);
}

// For an unknown device the default record is returned, without the current time filled in.
// Otherwise currentTime is wall-clock milliseconds, which cannot be compared with the monotonic
// microsecond ticks of the messages.
RenderPauseDebugInfo CRenderOperatorImpl::getPauseResumeRecord(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (device.Get() == nullptr) return RenderPauseDebugInfo();
  RenderPauseDebugInfo info = device->frame().getRenderPauseDebugInfo();
  IRenderFrameController* controller = RopController(device.Get());
  info.controllerPaused = controller == nullptr || controller->isPaused();
  info.currentTime = qtk::WallClockMillis();
  return info;
}

void CRenderOperatorImpl::setMaxDuration(EGLDeviceID deviceId, int32_t ms) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (IRenderFrameController* controller = RopController(device.Get())) controller->setMaxDuration(ms);
}

void CRenderOperatorImpl::setSecondMaxDuration(EGLDeviceID deviceId, int32_t ms) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  if (IRenderFrameController* controller = RopController(device.Get())) controller->setSecondMaxDuration(ms);
}

float CRenderOperatorImpl::getFrameLossRate(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  return controller != nullptr ? controller->getFrameLossRate() : 0.0f;
}

int32_t CRenderOperatorImpl::getFps(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  return controller != nullptr ? controller->fps() : 0;
}

bool CRenderOperatorImpl::getDropFrameState(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  IRenderFrameController* controller = RopController(device.Get());
  return controller != nullptr && controller->getDropFrameState();
}

// Looks at device 0 only. Kinds 1 to 8 index the table from zero, so kind 4 gives 3 and kind 7
// gives 2. Kinds 1 and 3 both give 1, and kind 2 gives 0, the same result as a missing device, a
// missing render system or a kind out of range.
int32_t CRenderOperatorImpl::getRenderVendor() {
  static const int32_t kVendorOfKind[8] = {1, 0, 1, 3, 4, 5, 2, 6};
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(0) : RenderDeviceWrap();
  if (device.Get() == nullptr) return 0;
  CMapRenderSystem* system = device->surface().getMapRenderSystem();
  if (system == nullptr) return 0;
  int32_t kind = system->getKind();
  return (kind >= 1 && kind <= 8) ? kVendorOfKind[kind - 1] : 0;
}

// Keeps the pointer as it is, without taking ownership; an id out of range is ignored. The slots
// are atomic, so setting and reading need no lock.
void CRenderOperatorImpl::setDevicePointer(EGLDeviceID deviceId, void* pointer) {
  if (deviceId < 0 || deviceId >= kMaxRenderDevices) return;
  m_devicePointers[deviceId].store(pointer);
}

void* CRenderOperatorImpl::getDevicePointer(EGLDeviceID deviceId) const {
  if (deviceId < 0 || deviceId >= kMaxRenderDevices) return nullptr;
  return m_devicePointers[deviceId].load();
}

int32_t CRenderOperatorImpl::getRenderSystemCounter(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : RenderDeviceWrap();
  return device.Get() != nullptr ? device->frame().getRenderSystemCounter() : 0;
}

// ---------------------------------------------------------------------------
// The frame steps' calls into the operator they report to

void RenderDeviceFrame::setRenderOperator(CRenderOperatorImpl* op) {
  // The pointer is stored without a counted reference. A controller that exists at this moment
  // also gets the operator as its listener; one created later does not get it from here.
  m_renderOperator = op;
  if (m_frameController != nullptr) m_frameController->setListener(op);
}

// Requests a refresh without delay through the operator, so setRenderOperator must have been
// called with a non-null operator first. The -1 is not used by refresh messages.
void RenderDeviceFrame::postOperatorRefresh() {
  MapLogPrint(kMapLogInfo, kRopFrameTag, "DoRender", __LINE__,
              "Device::Render => post GlESMessageTypeRenderRefresh, deviceID: [%d]", m_deviceId);
  m_renderOperator->pushRenderMessage(kGlESMsgRefresh, m_deviceId, 0, -1, nullptr);
}

}  // namespace veld
