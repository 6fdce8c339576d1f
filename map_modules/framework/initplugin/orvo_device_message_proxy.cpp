/*
 * Carries a render device through its EGL life: context and render system first, then the window
 * surface and its resizes, and at the end the teardown in the opposite order. A device that does
 * not own its EGL objects skips the context and surface calls, but its render system is still set
 * up and released here. Sink calls about creation and destruction are made directly in the
 * handlers. Size and scale changes go through handToLogicThread to deliverSurfaceChange, so the
 * sink gets them on the device's logic thread.
 */
#include "map_modules/framework/initplugin/orvo_device_message_proxy.h"

#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

constexpr char kProxyTagLifecycle[] = "lifecycle";
constexpr char kProxyTagDevice[] = "device";

// The render-system versions of the device-type table.
constexpr int32_t kRsVersionGles2 = 2;
constexpr int32_t kRsVersion3 = 3;
constexpr int32_t kRsVersion4 = 4;
constexpr int32_t kRsVersion5 = 5;
constexpr int32_t kRsVersion6 = 6;
constexpr int32_t kRsVersion7 = 7;

// Tasks of the GL list that the device-destroyed handler still runs: the
// canvas-view initialisations and destructions.
constexpr int32_t kDestroyRenderTaskMask = kTaskCanvasViewInit | kTaskCanvasViewDestroy;

// Boolean engine parameter 238 of each map view: no front surface exists.
constexpr int32_t kBoolStateNoFrontSurface = 238;

// The %p conversions in the log calls need a plain void pointer, not the counted wrapper.
void* Ptr(const RenderDeviceWrap& device) { return static_cast<void*>(device.Get()); }

// Engine parameter 238 on every map view of the device.
void SetViewsNoFrontSurface(CGLRenderDevice* device, bool noSurface) {
  const size_t count = device->views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    // The counted pointer holds the view while its parameter is set. Null entries and views
    // without a state machine are passed over.
    vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
    if (view == nullptr) continue;
    if (vitrel::StateMachine* states = view->getStateMachine()) states->SetBool(kBoolStateNoFrontSurface, noSurface);
  }
}

// The device's front-surface state: its render target and its views.
void SetFrontSurface(CGLRenderDevice* device, bool hasSurface) {
  // The two flags have opposite senses: with a surface, attached is true and parameter 238 is
  // false. Changing them together here keeps the render target and the views in agreement.
  device->setSurfaceAttached(hasSurface);
  SetViewsNoFrontSurface(device, !hasSurface);
}

}  // namespace

// Looks the device type up case by case because the types do not follow the version order:
// versions 3, 4, 5 and 6 give 1, 3, 4 and 5, while 7 gives 2.
int32_t DeviceTypeOfRenderSystem(int32_t renderSystemVersion, bool gles2Warning) {
  switch (renderSystemVersion) {
    case kRsVersionGles2:
      // With the warning on this is 1 - 1 = 0; with it off, 0 - 1 = -1, the same value as
      // kDeviceTypeUnknown.
      return (gles2Warning ? 1 : 0) - 1;
    case kRsVersion3:
      return 1;
    case kRsVersion4:
      return 3;
    case kRsVersion5:
      return 4;
    case kRsVersion6:
      return 5;
    case kRsVersion7:
      return 2;
    default:
      return kDeviceTypeUnknown;
  }
}

// Polls two conditions, pending logic tasks and views still being destroyed, and succeeds only
// when a single check finds both clear.
bool WaitViewTasksFinished(CGLRenderDevice* device, uint32_t timeoutMs) {
  RenderDeviceViewTasks& tasks = device->viewTasks();
  const int64_t start = qtk::MonotonicMillis();
  // The predicate itself decides; the signal only shortens the slices.
  while (device->getLogicalTaskExist() || tasks.getDestroyingViewCount() != 0) {
    // The deadline is tested only after the predicate has failed, so a timeout of 0 still returns
    // true when nothing is pending. The monotonic clock keeps changes of the wall clock out of the
    // measurement.
    if (qtk::MonotonicMillis() - start >= static_cast<int64_t>(timeoutMs)) return false;
    tasks.waitViewTasksSignal(kViewTasksPollMillis);
  }
  return true;
}

OrvoDeviceMessageProxy::OrvoDeviceMessageProxy() = default;
OrvoDeviceMessageProxy::~OrvoDeviceMessageProxy() = default;

// The version is read from the live render system, so the result is meaningful only between
// initRenderSystem and releaseRenderSystem; a null render system gives -1. The device itself must
// not be null.
int32_t OrvoDeviceMessageProxy::deviceTypeOf(CGLRenderDevice* device) {
  vitrel::RenderSystem* renderSystem = device->surface().getRenderSystem();
  if (renderSystem == nullptr) return kDeviceTypeUnknown;
  return DeviceTypeOfRenderSystem(static_cast<int32_t>(renderSystem->GetVersion()),
                                  device->identity().getGles2WarningEnable());
}

// The pixel format is compared directly with the event code, so only a format value of 0 is
// reported as 0; a value of 1, for example, becomes 2.
int32_t OrvoDeviceMessageProxy::colorBitsOf(CGLRenderDevice* device) {
  return device->surface().pixelFormat() == kSurfaceColorBits565 ? kSurfaceColorBits565 : kSurfaceColorBitsOther;
}

// ---------------------------------------------------------------------------
// Device created

void OrvoDeviceMessageProxy::doProcessEGLDeviceCreated(const RenderDeviceWrap& device, SurfaceAttr& surface) {
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:<INITTIME>:EGL,doProcessEGLDeviceCreated Enter message.ptr = %p",
            static_cast<void*>(this), static_cast<void*>(&surface));
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:5--1 message.ptr = %p", static_cast<void*>(this),
            static_cast<void*>(&surface));
  if (device == nullptr) return;
  // Starts as true so that a device on a foreign EGL context, which skips the creation below,
  // still gets its render system.
  bool contextMade = true;
  if (device->identity().ownsEGL()) {
    contextMade = device->createEGLContext();
    VELD_LOGI(kProxyTagDevice, "[this=%p][lifecycle]:<INITTIME>:EGL,createEGLContext bCreate = %d",
              static_cast<void*>(this), contextMade ? 1 : 0);
  }
  // Without a context there is nothing to initialise the render system on,
  // and the host is told that no usable device came.
  if (contextMade) device->initRenderSystem();
  // The sink is loaded once into a local, so the null test and the call use the same pointer even
  // if another thread sets a new sink in between.
  if (IDeviceEventSink* sink = getDeviceEventSink()) {
    EGLDeviceParam param;
    param.deviceId = device->identity().getDeviceId();
    // Must follow initRenderSystem, since the type comes from the render system's version. After a
    // failed context the event still carries the device id, but with type -1.
    param.deviceType = contextMade ? deviceTypeOf(device.Get()) : kDeviceTypeUnknown;
    sink->onDeviceCreated(param);
  }
  VELD_LOGI(kProxyTagDevice, "[this=%p][lifecycle]:<INITTIME>:EGL,doProcessEGLDeviceCreated Leave",
            static_cast<void*>(this));
}

// ---------------------------------------------------------------------------
// Surface created

void OrvoDeviceMessageProxy::doProcessEGLSurfaceCreated(const RenderDeviceWrap& device, SurfaceAttr& surface) {
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:<INITTIME>:EGL,doProcessEGLSurfaceCreated Enter message.ptr = %p",
            static_cast<void*>(this), static_cast<void*>(&surface));
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:6--1 message.ptr = %p", static_cast<void*>(this),
            static_cast<void*>(&surface));
  if (device == nullptr) return;
  const EGLDeviceID deviceId = device->identity().getDeviceId();
  if (device->identity().ownsEGL()) {
    VELD_LOGI(kProxyTagLifecycle, "[this=%p][stage 6-2-1] begin deviceid=%d devicePtr=%p", static_cast<void*>(this),
              deviceId, Ptr(device));
    const bool visible = SurfaceHasWindow(surface);
    VELD_LOGI(kProxyTagLifecycle,
              "[this=%p][stage 6-2-2] deviceid=%d display=%ld, nativewindow=%ld(%p), bSameWindow = %d, bVisible=%d, "
              "isOnlyCreatePBSurface=%d",
              static_cast<void*>(this), deviceId, static_cast<long>(surface.display),
              static_cast<long>(surface.nativeWindow), reinterpret_cast<void*>(surface.nativeWindow), 0,
              visible ? 1 : 0, surface.isOnlyCreatePBSurface);
    // Only a surface with a window changes the stored window state and gets an EGL surface.
    // Without one the case is just reported, and the capture size and the events below still
    // follow.
    if (visible) {
      VELD_LOGI(kProxyTagLifecycle, "[this=%p][stage 6-2-5] deviceid=%d foreGround", static_cast<void*>(this),
                deviceId);
      device->identity().setSurfaceDettach(false);
      device->surface().setSurfaceSize(surface.width, surface.height);
      // createEGLSurface receives only the width and height, so the display and window have to be
      // stored in the device before it is called.
      device->surface().setDisplayAndWindow(surface.display, surface.nativeWindow);
      SetFrontSurface(device.Get(), true);
      device->createEGLSurface(surface.width, surface.height);
    } else {
      VELD_REPORT(kProxyTagLifecycle, "[this=%p][stage 6-2-6] deviceid=%d foreGround, window=%ld, screen=%ld",
                  static_cast<void*>(this), deviceId, static_cast<long>(surface.nativeWindow),
                  static_cast<long>(surface.display));
    }
    // The capture size follows the message even when no window came with it.
    device->changeScreenCaptureSize(surface.width, surface.height);
    VELD_LOGI(kProxyTagLifecycle, "[this=%p][stage 6-2-7] deviceid=%d deal need2ProcessContext end",
              static_cast<void*>(this), deviceId);
  }
  if (IDeviceEventSink* sink = getDeviceEventSink()) {
    EGLSurfaceParam param;
    param.deviceId = deviceId;
    param.width = surface.width;
    param.height = surface.height;
    param.colorBits = colorBitsOf(device.Get());
    // 1 marks a newly created surface; the other handlers that send a surface event set 0.
    param.isNew = 1;
    VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:<INITTIME>:EGL,Callback", static_cast<void*>(this));
    // The sink hears of the creation here on the GL thread before the views' size update is handed
    // over, so onSurfaceCreated comes before the matching onSurfaceChanged.
    sink->onSurfaceCreated(param);
    handToLogicThread(device, param);
  }
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:<INITTIME>:EGL,doProcessEGLSurfaceCreated Leave",
            static_cast<void*>(this));
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:6--1 end", static_cast<void*>(this));
}

// ---------------------------------------------------------------------------
// Surface changed

void OrvoDeviceMessageProxy::doProcessEGLSurfaceChanged(const RenderDeviceWrap& device, SurfaceAttr& surface) {
  if (device == nullptr) return;
  const EGLDeviceID deviceId = device->identity().getDeviceId();
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][stage 7-2-1] begin deviceid=%d devicePtr=%p", static_cast<void*>(this),
            deviceId, Ptr(device));
  if (device->identity().ownsEGL()) {
    device->surface().setSurfaceSize(surface.width, surface.height);
    const bool visible = SurfaceHasWindow(surface);
    VELD_LOGI(kProxyTagLifecycle,
              "[this=%p][stage 7-2-2] deviceid=%d, display=%ld, nativewindow=%ld(%p), wh=[%d/%d], issame=%d, "
              "isvisible=%d",
              static_cast<void*>(this), deviceId, static_cast<long>(surface.display),
              static_cast<long>(surface.nativeWindow), reinterpret_cast<void*>(surface.nativeWindow), surface.width,
              surface.height, 0, visible ? 1 : 0);
    // The new display and window are stored before the surface is changed, because the call below
    // is given only the size and the scale.
    device->surface().setDisplayAndWindow(surface.display, surface.nativeWindow);
    const bool changed = device->changeEGLSurfaceInner(surface.width, surface.height, device->surface().contextScale());
    device->changeScreenCaptureSize(surface.width, surface.height);
    // An unchanged surface ends the handler without an event, so the views are not updated for
    // nothing; the stored size, window and capture size are already refreshed by then. A device
    // that does not own its EGL objects never takes this exit and passes the event on each time.
    if (!changed) return;
  }
  // The sink is only tested here, to spare a pointless post; deliverSurfaceChange loads it again
  // when it runs.
  if (getDeviceEventSink() != nullptr) {
    EGLSurfaceParam param;
    param.deviceId = deviceId;
    param.width = surface.width;
    param.height = surface.height;
    param.colorBits = colorBitsOf(device.Get());
    param.isNew = 0;
    handToLogicThread(device, param);
  }
}

// ---------------------------------------------------------------------------
// Surface destroyed

void OrvoDeviceMessageProxy::doProcessEGLSurfaceDestroyed(const RenderDeviceWrap& device) {
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:destroy 1--1 message.ptr = %p", static_cast<void*>(this),
            Ptr(device));
  if (device == nullptr) return;
  // For a device with foreign EGL objects this message changes nothing and the sink is not called.
  if (device->identity().ownsEGL()) {
    VELD_LOGI(kProxyTagLifecycle,
              "[this=%p][lifecycle]:destroy 1--1 step 1 device msg handle: GlESMessageTypeSurfaceDestroyed",
              static_cast<void*>(this));
    // The window handles and the front-surface flags are cleared before destroyEGLSurface, so the
    // device and its views already count as having no surface when it goes.
    device->surface().setDisplayAndWindow(0, kNoNativeWindow);
    SetFrontSurface(device.Get(), false);
    device->identity().setSurfaceDettach(true);
    device->destroyEGLSurface();
    if (IDeviceEventSink* sink = getDeviceEventSink()) {
      EGLSurfaceParam param;
      param.deviceId = device->identity().getDeviceId();
      // This message brings no surface attributes, so the event takes its size from what the
      // device has stored.
      param.width = device->surface().surfaceWidth();
      param.height = device->surface().surfaceHeight();
      param.colorBits = colorBitsOf(device.Get());
      param.isNew = 0;
      VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:destroy 1--1 step 2", static_cast<void*>(this));
      // Called on this thread after the EGL surface has been dropped; unlike a size change,
      // nothing is handed to the logic thread.
      sink->onSurfaceDestroyed(param);
    }
  }
  VELD_LOGI(kProxyTagLifecycle, "[this=%p][lifecycle]:destroy 1--1 end", static_cast<void*>(this));
}

// ---------------------------------------------------------------------------
// Device destroyed

void OrvoDeviceMessageProxy::doProcessEGLDeviceDestroyed(const RenderDeviceWrap& device) {
  if (device == nullptr) return;
  const EGLDeviceID deviceId = device->identity().getDeviceId();
  VELD_LOGI(kProxyTagLifecycle, "[this=%p]2--1, step 0, deviceId=%d", static_cast<void*>(this), deviceId);
  const bool ownsEGL = device->identity().ownsEGL();
  // The status check is made only for a device that owns its EGL objects and cannot render. It is
  // repeated after the remaining render tasks, which may run in between.
  if (ownsEGL && !device->canRender(true)) device->frame().CheckRenderSystemStatus();
  if (IDeviceEventSink* sink = getDeviceEventSink()) {
    VELD_LOGI(kProxyTagLifecycle, "[this=%p]2--1, step 1, deviceId=%d", static_cast<void*>(this), deviceId);
    EGLDeviceParam param;
    param.deviceId = deviceId;
    param.deviceType = kDeviceTypeUnknown;
    // The sink is told before the teardown, while the render system and the context have not yet
    // been released by this handler.
    sink->onDeviceDestroyed(param);
  }
  // The logic thread finishes the device's map-view tasks first. The devices
  // facet waits for them before it posts this message (their GPU stages run
  // on this thread), so this wait is normally over at once; on one shared
  // thread there is nothing to wait for.
  const bool twoThreads = device->threads().glThreadId() != device->threads().logicalThreadId();
  if (twoThreads && device->viewTasks().isViewTasksDone()) {
    const int64_t start = qtk::MonotonicMillis();
    const bool done = WaitViewTasksFinished(device.Get(), kViewTasksWaitMillis);
    const int64_t cost = qtk::MonotonicMillis() - start;
    // A timeout is only logged: the teardown goes on after about 10 seconds, so a stuck logic
    // thread cannot block the GL thread for good.
    if (!done) {
      VELD_LOGE(kProxyTagLifecycle, "[this=%p]2--1, deviceId=%d map-view tasks not done after %ld ms",
                static_cast<void*>(this), deviceId, static_cast<long>(cost));
    } else if (cost > kViewTasksWaitLogMillis) {
      // Reached only for waits that succeeded but took more than 100 ms: 100 logs nothing, 101
      // logs its cost.
      VELD_LOGI(kProxyTagLifecycle,
                "[this=%p]../../../../../../modules/map_modules/initplugin/orvo/orvo_device_message_proxy:112 "
                "cost %ld ms",
                static_cast<void*>(this), static_cast<long>(cost));
    }
  }
  // These last canvas-view tasks have to run before releaseRenderSystem, while there is still a
  // render system to work with.
  device->processRenderTasks(kDestroyRenderTaskMask);
  if (ownsEGL && !device->canRender(true)) device->frame().CheckRenderSystemStatus();
  VELD_LOGI(kProxyTagLifecycle, "[this=%p]2--1, step 2, deviceId=%d", static_cast<void*>(this), deviceId);
  // The render system goes first because releasing its GL objects needs the context. A context the
  // device does not own is left to its owner.
  device->releaseRenderSystem();
  if (ownsEGL) device->destroyEGLContext();
  // Signalled last, so whoever waits for it wakes only after the render system and an owned
  // context are gone.
  device->surface().signalEGLDestroyed();
  VELD_LOGI(kProxyTagLifecycle, "[this=%p]2--1, end", static_cast<void*>(this));
}

// ---------------------------------------------------------------------------
// Context scale

void OrvoDeviceMessageProxy::doProcessContextScaleChanged(const RenderDeviceWrap& device, float scale) {
  if (device == nullptr) return;
  // The size is read before the scale is applied, so both the capture size and the event carry the
  // surface size from before the change.
  const int32_t width = device->surface().surfaceWidth();
  const int32_t height = device->surface().surfaceHeight();
  // A device with foreign EGL objects keeps its scale, yet the event below is still sent.
  if (device->identity().ownsEGL()) {
    device->changeContextScale(scale);
    device->changeScreenCaptureSize(width, height);
  }
  if (getDeviceEventSink() != nullptr) {
    EGLSurfaceParam param;
    param.deviceId = device->identity().getDeviceId();
    param.width = width;
    param.height = height;
    param.colorBits = colorBitsOf(device.Get());
    param.isNew = 0;
    handToLogicThread(device, param);
  }
}

// ---------------------------------------------------------------------------
// Logic hand-off

void OrvoDeviceMessageProxy::deliverSurfaceChange(const EGLSurfaceParam& param) {
  // Loaded at delivery time, because a posted call can run after the sink was replaced or cleared;
  // with no sink the event is dropped.
  IDeviceEventSink* sink = getDeviceEventSink();
  if (sink == nullptr) return;
  // Both calls get the same event, the change first and the size update second.
  sink->onSurfaceChanged(param);
  sink->onSurfaceSizeUpdate(param);
}

void OrvoDeviceMessageProxy::handToLogicThread(const RenderDeviceWrap& device, const EGLSurfaceParam& param) {
  // On the logic thread the event is delivered before this call returns; otherwise the caller goes
  // on without waiting for it.
  if (device->threads().isInLogicalThread()) {
    deliverSurfaceChange(param);
    return;
  }
  // The counted reference keeps the proxy alive until the posted task has run. The event is
  // captured by value because the caller's copy is a local that is gone by then.
  IDeviceMessageProxyWrap self(this);
  device->post(
      kExecutorLogical, [self, param]() { self->deliverSurfaceChange(param); }, FailedFunc());
}

}  // namespace veld
