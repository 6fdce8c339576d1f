/*
 * Creates, drives and destroys the render devices, each known by its slot id in the device
 * manager. Life-cycle calls turn into device messages: pushDeviceMessage runs the matching proxy
 * handler at once on the device's GL thread, or posts it there and returns a flag that the caller
 * may wait on. Destruction marks the device first, so that created and changed messages still
 * queued do nothing, then tears down its views, then frees the slot. Slots, saved attributes,
 * engine bindings and value pairs have a mutex each, and no method here holds two of these at
 * once.
 */
#include "map_modules/framework/controller/devices_operator_impl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>

#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_operator.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

constexpr char kDevTagLifecycle[] = "lifecycle";
constexpr char kDevTagClosure[] = "closure";
constexpr char kDevTagDevice[] = "device";
constexpr char kDevTagEglContext[] = "egl.context";
constexpr char kDevTagRes[] = "d.res";

// The engine tables are plain arrays indexed by device id, so the engine methods test the id with
// this before they touch a row.
bool DeviceIdInRange(EGLDeviceID id) { return id >= 0 && id < kMaxRenderDevices; }

// These messages carry a surface record that the handler reads. The same set is what a posted
// message skips once its device is marked, because each of them would build something up on a
// device that is going away.
bool MessageNeedsSurface(GlESMessageType type) {
  return type == kGlESMsgSurfaceCreated || type == kGlESMsgSurfaceChanged || type == kGlESMsgDeviceCreated;
}

// A range test: it relies on the enum listing the five device messages one after another, from
// surface created to device destroyed. A message type added between them passes here and must then
// get its own case in CallHandler.
bool IsDeviceMessage(GlESMessageType type) { return type >= kGlESMsgSurfaceCreated && type <= kGlESMsgDeviceDestroyed; }

// Sets a message's done flag when the last copy of its posted closure goes,
// whichever way that happens (run, failed, dropped by a stopping thread).
struct DeviceMessageGuard {
  explicit DeviceMessageGuard(DeviceMessageDonePtr flag) : done(std::move(flag)) {}
  // The posted body and the failure callback set the flag as well. Setting it twice changes
  // nothing, so the guard only matters when neither of them ran.
  ~DeviceMessageGuard() { done->set(); }
  DeviceMessageGuard(const DeviceMessageGuard&) = delete;
  DeviceMessageGuard& operator=(const DeviceMessageGuard&) = delete;
  DeviceMessageDonePtr done;
};

// The handler of `type` on the proxy.
void CallHandler(OrvoDeviceMessageProxy* proxy, GlESMessageType type, const RenderDeviceWrap& device,
                 SurfaceAttr* surface) {
  // The three cases that take a surface dereference it without a test, so the caller must pass a
  // real record. Both callers pass the address of a copy made by pushDeviceMessage, which is an
  // empty record for the destroyed messages.
  switch (type) {
    case kGlESMsgSurfaceCreated:
      proxy->doProcessEGLSurfaceCreated(device, *surface);
      break;
    case kGlESMsgSurfaceChanged:
      proxy->doProcessEGLSurfaceChanged(device, *surface);
      break;
    case kGlESMsgSurfaceDestroyed:
      proxy->doProcessEGLSurfaceDestroyed(device);
      break;
    case kGlESMsgDeviceCreated:
      proxy->doProcessEGLDeviceCreated(device, *surface);
      break;
    case kGlESMsgDeviceDestroyed:
      proxy->doProcessEGLDeviceDestroyed(device);
      break;
    default:
      break;
  }
}

// The posted body of a device message on the GL thread: created and
// changed messages do nothing for a device marked in the meantime; the
// destroyed messages always run.
void RunPostedMessage(OrvoDeviceMessageProxy* proxy, GlESMessageType type, const RenderDeviceWrap& device,
                      SurfaceAttr* surface, int64_t tick) {
  // The mark is read when the task runs, not when it was posted, so a destroyDevice that came in
  // between is noticed. It is read once, so the logged value is the one the decision below uses.
  const bool marked = device->identity().isBeToDestroy();
  const EGLDeviceID deviceId = device->identity().getDeviceId();
  switch (type) {
    case kGlESMsgDeviceCreated:
      VELD_LOGI(kDevTagClosure, "getBeToDestroyFlag=%d, uTickCount=%ld", marked ? 1 : 0, static_cast<long>(tick));
      break;
    case kGlESMsgSurfaceCreated:
    case kGlESMsgSurfaceChanged:
      VELD_LOGI(kDevTagClosure, "deviceid=%d, getBeToDestroyFlag=%d, uTickCount=%ld", deviceId, marked ? 1 : 0,
                static_cast<long>(tick));
      break;
    case kGlESMsgSurfaceDestroyed:
      VELD_LOGI(kDevTagClosure, "deviceid=%d, uTickCount=%ld", deviceId, static_cast<long>(tick));
      break;
    case kGlESMsgDeviceDestroyed:
      VELD_LOGI(kDevTagClosure, "uTickCount=%ld", static_cast<long>(tick));
      break;
    default:
      return;
  }
  // The destroyed messages pass this test even though their device is normally marked by then;
  // otherwise destroyDevice would wait for a teardown that never happens.
  if (marked && MessageNeedsSurface(type)) return;
  CallHandler(proxy, type, device, surface);
}

}  // namespace

// ---------------------------------------------------------------------------
// Context scale

float EffectiveContextScale(int32_t sdk, bool renderInfoSwitch, int32_t width, int32_t height, float requested) {
  // On an older system the request is ignored and the largest scale is used.
  if (sdk < kContextScaleMinSdk) return kContextScaleMax;
  // With the switch on, the request is only clamped to the allowed range; the surface size plays
  // no part.
  if (renderInfoSwitch) return std::min(kContextScaleMax, std::max(kContextScaleMin, requested));
  const int32_t shortSide = std::min(width, height);
  const int32_t longSide = std::max(width, height);
  // Without a surface there is nothing to scale down.
  if (shortSide <= 0) return kContextScaleMax;
  // The lowest scale that keeps both sides at or above their limits, hence the larger of the two
  // ratios. If the short side is 2 times its limit and the long side 1.25 times, the ratios are
  // 0.5 and 0.8; a request of 0.6 is raised to 0.8, provided the general range allows it. A
  // surface smaller than a limit gives a ratio above 1, which the outer clamp cuts to
  // kContextScaleMax.
  const float floor = std::max(kContextScaleShortSide / static_cast<float>(shortSide),
                               kContextScaleLongSide / static_cast<float>(longSide));
  return std::min(kContextScaleMax, std::max(kContextScaleMin, std::max(floor, requested)));
}

// Accepts the property only when the whole text is a positive number: "33" gives 33, while "33x",
// "-1" and an empty text give 0, which stands for an unknown level.
int32_t ReadSdkLevel() {
  const std::string text = platform::GetSystemProperty("ro.build.version.sdk");
  if (text.empty()) return 0;
  char* end = nullptr;
  const long level = strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || level <= 0 || level > INT32_MAX) return 0;
  return static_cast<int32_t>(level);
}

// ---------------------------------------------------------------------------
// DeviceMessageDone

void DeviceMessageDone::set() {
  {
    // The flag changes under the mutex so that a waiter cannot test it, find it unset and then
    // miss the notification before it sleeps. The notification follows after the unlock, so a
    // woken waiter does not run straight into a held mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
  }
  m_cond.notify_all();
}

bool DeviceMessageDone::isSet() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_done;
}

bool DeviceMessageDone::wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate is tested before the first sleep, so a flag that is already set returns true at
  // once, and a spurious wake-up goes back to sleep. False means that the time ran out with the
  // flag still unset.
  return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() { return m_done; });
}

// ---------------------------------------------------------------------------
// Construction

CDevicesOperatorImpl::CDevicesOperatorImpl(CRenderDevicesManager* devices, uint64_t value)
    : m_devices(devices), m_value(value) {
  // The value -1 marks a free place in a row. Binding searches for it, so rows left at zero would
  // look full, with engine 0 bound in every place.
  for (auto& row : m_engines) std::fill(std::begin(row), std::end(row), -1);
}

CDevicesOperatorImpl::~CDevicesOperatorImpl() {
  DestroyAllGLDevices();
  clearFinishedSlots();
  qtk::AutoLock lock(m_bindMutex);
  for (auto& row : m_engines) std::fill(std::begin(row), std::end(row), -1);
  std::fill(std::begin(m_engineCounts), std::end(m_engineCounts), 0);
  m_devicesInUse = 0;
}

// Null until the init plugin is set. The callers test the result: a message without a proxy counts
// as done and a scale change is refused.
OrvoDeviceMessageProxy* CDevicesOperatorImpl::proxy() const {
  return m_initPlugin != nullptr ? m_initPlugin->getDeviceMessageProxy() : nullptr;
}

// ---------------------------------------------------------------------------
// Creation

bool CDevicesOperatorImpl::getRenderDevicesMethod(int32_t mode, const DeviceAttr& attr, bool* threaded, bool* ownsEGL) {
  // Splits a mode into two independent answers: whether the device runs threaded, and whether it
  // owns its EGL objects. For an unknown mode the outputs stay untouched, so they mean something
  // only when true is returned.
  switch (mode) {
    case kDeviceModeThreadedEGL:
      *threaded = true;
      *ownsEGL = true;
      return true;
    case kDeviceModeSingleEGL:
      *threaded = false;
      *ownsEGL = true;
      return true;
    case kDeviceModeHostThread:
      *threaded = true;
      *ownsEGL = false;
      // The host must supply both its thread proxy and a thread id here. The id counts later too:
      // createGLDeviceInner picks the proxy thread mode only when it is not 0.
      return attr.threadProxy != nullptr && attr.threadId != 0;
    case kDeviceModeHostContext:
      *threaded = false;
      *ownsEGL = false;
      return true;
    default:
      return false;
  }
}

// Holds m_slotMutex from the search for a free slot until the device is stored, so two creations
// cannot pick the same slot. `make` therefore runs under the lock and must not call anything that
// takes m_slotMutex again. The finished slots are cleared before locking for the same reason. If
// `make` returns null, the slot stays free and -1 is returned.
EGLDeviceID CDevicesOperatorImpl::installDevice(const std::function<CGLRenderDevice*(EGLDeviceID)>& make) {
  clearFinishedSlots();
  std::lock_guard<std::mutex> lock(m_slotMutex);
  const EGLDeviceID slot = m_devices->FindFreeSlot();
  if (slot < 0) return -1;
  CGLRenderDevice* device = make(slot);
  if (device == nullptr) return -1;
  device->viewTasks().setCanvasViewManager(&m_canvasViews);
  // The device's event channels end in the controller's delegate: its
  // views' and the surface messages' (a surface change reaches the views'
  // size receivers through the latter, whichever path made the device).
  device->views().setDeviceEventSink(m_eventSink);
  if (OrvoDeviceMessageProxy* messageProxy = proxy()) messageProxy->setDeviceEventSink(m_eventSink);
  m_devices->SetDevice(slot, device);
  return slot;
}

// Marks under the mutex that also guards installation, so the device found is the one that gets
// the mark. The returned reference keeps the device alive while destroyDevice works on it, even
// after its slot is cleared.
RenderDeviceWrap CDevicesOperatorImpl::markForDestroy(EGLDeviceID deviceId) {
  std::lock_guard<std::mutex> lock(m_slotMutex);
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device != nullptr) device->identity().setBeToDestroy(true);
  return device;
}

void CDevicesOperatorImpl::clearMarkedSlot(EGLDeviceID deviceId) {
  if (!DeviceIdInRange(deviceId)) return;
  std::lock_guard<std::mutex> lock(m_slotMutex);
  if (m_devices->GetDevice(deviceId) == nullptr) m_devices->ClearDevice(deviceId);
}

// Takes the list out under the lock and clears the slots after releasing it. Clearing a slot stops
// the device's threads, and a device thread waiting for m_slotMutex at that moment could not be
// stopped while the mutex was held here. The swap also ensures that two callers never clear the
// same entry.
void CDevicesOperatorImpl::clearFinishedSlots() {
  std::vector<EGLDeviceID> finished;
  {
    std::lock_guard<std::mutex> lock(m_slotMutex);
    finished.swap(m_finishedSlots);
  }
  for (EGLDeviceID id : finished) m_devices->ClearDevice(id);
}

RenderDeviceWrap CDevicesOperatorImpl::createGLDeviceInner(const DeviceAttr& attr) {
  // A vendor of -1 asks for the operator's default; any other value is handed to the factory as it
  // is.
  const int32_t vendor = attr.renderVendor == -1 ? m_defaultVendor : attr.renderVendor;
  bool threaded = false;
  bool ownsEGL = false;
  VELD_LOGI(kDevTagLifecycle, "[this=%p][deviceid=%d] thread=%ld renderSystemVersion:%d, vendor:%d",
            static_cast<void*>(this), m_devices->FindFreeSlot(), static_cast<long>(attr.threadId), m_defaultVendor,
            vendor);
  if (!getRenderDevicesMethod(attr.mode, attr, &threaded, &ownsEGL)) {
    // Host input: refused, never fatal.
    VELD_LOGE(kDevTagLifecycle, "[this=%p][deviceid=%d]deviceMode=%d thread=%ld error input parameters",
              static_cast<void*>(this), -1, attr.mode, static_cast<long>(attr.threadId));
    return RenderDeviceWrap();
  }
  MapInitPlugin* plugin = m_initPlugin.Get();
  RenderDeviceFactory* factory = plugin != nullptr ? plugin->getRenderDeviceFactory() : nullptr;
  if (factory == nullptr) {
    VELD_LOGE(kDevTagLifecycle, "[this=%p]no device factory", static_cast<void*>(this));
    return RenderDeviceWrap();
  }
  MessageThreadMode threadMode = kThreadModeHost;
  // For a threaded device the thread id decides who supplies the threads: a non-zero id selects
  // the proxy mode, 0 makes the device own its threads. A device that is not threaded stays in
  // host mode whatever its id.
  if (threaded) threadMode = attr.threadId != 0 ? kThreadModeProxy : kThreadModeOwned;
  ISharedContextProvider* shared = plugin->getSharedContextProvider();
  // A reference of our own: the device may be destroyed by another thread
  // as soon as it is in its slot.
  RenderDeviceWrap made;
  const EGLDeviceID id = installDevice([&](EGLDeviceID slot) -> CGLRenderDevice* {
    CGLRenderDevice* device = factory->createDevice(slot, threaded, ownsEGL, shared, vendor, m_vsyncSwitch);
    // A device that asks for no anti-aliasing gets single-sampled views.
    device->surface().setRequestedSamples(attr.needAntialiasing ? attr.sampleCount : 0);
    // Refused before initThreads, so no thread has been set up for it yet. Release gives up the
    // factory's reference, and the null result leaves the slot free.
    if (device->surface().getRenderSystem() == nullptr) {
      VELD_REPORT(kDevTagLifecycle, "[this=%p]vendor %d has no render system, device refused", static_cast<void*>(this),
                  vendor);
      device->Release();
      return nullptr;
    }
    device->identity().setGles2WarningEnable(m_gles2Warning);
    if (m_renderOperator != nullptr) device->setRenderOperator(m_renderOperator);
    device->frameSync().setControllerPauseFlag(false);
    // Comes after the samples, the pause flag and the render operator are set, so that the
    // device's threads find these in place when they start.
    device->initThreads(attr.threadProxy, threadMode, attr.executor, attr.threadId);
    made = RenderDeviceWrap(device);
    return device;
  });
  if (id < 0) return RenderDeviceWrap();
  return made;
}

EGLDeviceID CDevicesOperatorImpl::createDevice(EGLDeviceID shareDeviceId, const DeviceAttr& attr) {
  VELD_LOGI(kDevTagLifecycle,
            "[this=%p]eShareDeviceId = %d, mode=%d, attr=[needAnti=%d, samples=%d, executorid=%d,threadid=%ld], "
            "display=%ld, renderVendor=%d, threadProxy=%p",
            static_cast<void*>(this), shareDeviceId, attr.mode, attr.needAntialiasing ? 1 : 0, attr.sampleCount,
            attr.executorId, static_cast<long>(attr.threadId), static_cast<long>(attr.displayHandle), attr.renderVendor,
            static_cast<void*>(attr.threadProxy));
  // Empty when the mode, the factory, the slots or the render system refused the device. The steps
  // below are then skipped and -1 is returned.
  RenderDeviceWrap device = createGLDeviceInner(attr);
  EGLDeviceID id = -1;
  if (device != nullptr) {
    id = device->identity().getDeviceId();
    DeviceAttr copy = attr;
    copy.deviceId = id;
    // The saved record describes the device and not the call: executor, thread id and thread proxy
    // are dropped so that no host pointer outlives the creation, and scale and mode get fixed
    // values. getDeviceConfig therefore does not return the mode the caller asked for.
    copy.contextScale = 1.0f;
    // Without anti-aliasing the record says kDeviceDefaultSamples, while the surface itself was
    // asked for 0 samples in createGLDeviceInner.
    copy.sampleCount = attr.needAntialiasing ? attr.sampleCount : kDeviceDefaultSamples;
    copy.executor = nullptr;
    copy.executorId = -1;
    copy.threadId = 0;
    copy.mode = kDeviceModeThreadedEGL;
    copy.videoMemoryBudget =
        std::min(kDeviceMemoryBudgetMaxMiB, std::max(kDeviceMemoryBudgetMinMiB, attr.videoMemoryBudget));
    copy.threadProxy = nullptr;
    {
      qtk::AutoLock lock(m_attrMutex);
      m_deviceAttrs[id] = copy;
      m_hasAttrs[id] = true;
    }
    if (vitrel::RenderSystem* renderSystem = device->surface().getRenderSystem()) {
      // Uses the clamped budget and not the caller's number, so a zero or huge request still ends
      // up between the two limits once shifted.
      renderSystem->GetParameter().m_memoryBudget = copy.videoMemoryBudget << kDeviceMemoryBudgetShift;
    }
    VELD_LOGI(kDevTagEglContext, "[this=%p] createDevice deviceId=%d, configAttr=[%d,%d,%ld,%f,%f]",
              static_cast<void*>(this), id, copy.needAntialiasing ? 1 : 0, copy.sampleCount,
              static_cast<long>(copy.displayHandle), static_cast<double>(copy.density),
              static_cast<double>(copy.viewportDensity));
    SurfaceAttr surface;
    surface.display = static_cast<int64_t>(attr.displayHandle);
    // Posted after the attributes are saved, so a handler that asks for the configuration finds
    // it. The returned flag is not waited on: the id may reach the caller before the GL thread has
    // handled the message.
    pushDeviceMessage(kGlESMsgDeviceCreated, device, &surface);
  }
  VELD_LOGI(kDevTagLifecycle, "[this=%p][INITTIME],DEV,DeviceCreated,eDeviceId = %d", static_cast<void*>(this), id);
  return id;
}

bool CDevicesOperatorImpl::getDeviceConfig(EGLDeviceID deviceId, DeviceAttr* out) {
  // The device is looked up first, which also keeps an id without a device from being used as an
  // index into the arrays below.
  if (out == nullptr || m_devices->GetDevice(deviceId) == nullptr) return false;
  qtk::AutoLock lock(m_attrMutex);
  if (!m_hasAttrs[deviceId]) return false;
  *out = m_deviceAttrs[deviceId];
  return true;
}

// ---------------------------------------------------------------------------
// Destruction

bool CDevicesOperatorImpl::destroyDevice(EGLDeviceID deviceId) {
  clearFinishedSlots();
  // From here on, created and changed messages still waiting in the GL queue return without doing
  // anything. An id without a device ends the call, which lets DestroyAllGLDevices try every slot.
  RenderDeviceWrap device = markForDestroy(deviceId);
  if (device == nullptr) return false;
  VELD_LOGI(kDevTagLifecycle, "[this=%p]destroydevice destroy this = %p, eDeviceId = %d, pDevice = %p",
            static_cast<void*>(this), static_cast<void*>(this), deviceId, static_cast<void*>(device.Get()));
  VELD_LOGI(kDevTagLifecycle, "[this=%p]notifyThreadMutex  device=%d", static_cast<void*>(this), deviceId);
  device->frameSync().MutexThreadUnlock();
  // The views' queued GL-side initialisations let go of them first (a task
  // whose view is no longer alive only finishes), then the views go.
  RenderDeviceWrap keep = device;
  device->post(
      kExecutorGL, [keep]() { keep->processRenderTasks(kTaskMapViewInit); }, FailedFunc());
  device->destroyAllMapViews();
  device->destroyCanvasViews();
  const bool onGL = device->threads().isInGLThread();
  const bool onLogic = device->threads().isInLogicalThread();
  // Waiting only makes sense for a third thread. On the GL or the logic thread the wait would hold
  // up the very thread that has to do the work, and when both roles share one thread there is no
  // separate one to finish first. A timeout is logged and the teardown goes on.
  const bool twoThreads = device->threads().glThreadId() != device->threads().logicalThreadId();
  // The logic thread finishes the views' teardown here, while the GL
  // thread stays free for its GPU stages.
  if (twoThreads && !onGL && !onLogic && !WaitViewTasksFinished(device.Get(), kViewTasksWaitMillis)) {
    VELD_LOGE(kDevTagLifecycle, "[this=%p]destroy deviceId=%d: map-view tasks not done after %u ms",
              static_cast<void*>(this), deviceId, kViewTasksWaitMillis);
  }
  // On the GL thread the handler has already run inside the push, so this wait returns at once.
  // Elsewhere it blocks until the GL thread is through or the time is up. A timeout makes the
  // final result false, but the slot, the bindings and the attributes are still cleared.
  const bool done = waitMessage(pushDeviceMessage(kGlESMsgDeviceDestroyed, device, nullptr), deviceId, "destroy");
  // A thread cannot stop itself: called on one of the device's threads the
  // slot is cleared by the next call from elsewhere.
  if (onGL || onLogic) {
    std::lock_guard<std::mutex> lock(m_slotMutex);
    m_finishedSlots.push_back(deviceId);
  } else {
    m_devices->ClearDevice(deviceId);
  }
  clearBoundEngines(deviceId);
  {
    qtk::AutoLock lock(m_attrMutex);
    m_hasAttrs[deviceId] = false;
  }
  VELD_LOGI(kDevTagLifecycle, "[this=%p]destroy deviceId=%d, ref=%d end", static_cast<void*>(this), deviceId,
            device->GetRefCount() - vitrel::kRefCountBias + 1);
  return done;
}

void CDevicesOperatorImpl::DestroyAllGLDevices() {
  VELD_LOGI(kDevTagLifecycle, "[this=%p]DestroyAllGLDevices", static_cast<void*>(this));
  for (EGLDeviceID id = kMaxRenderDevices - 1; id >= 0; --id) destroyDevice(id);
}

// ---------------------------------------------------------------------------
// Surfaces

bool CDevicesOperatorImpl::waitMessage(const DeviceMessageDonePtr& done, EGLDeviceID deviceId, const char* what) {
  // Must not be called with a message that the calling thread itself would have to run later. The
  // callers here are covered, because pushDeviceMessage handles a message directly when it is
  // already on the GL thread.
  if (done->wait(kDeviceMessageWaitMillis)) return true;
  VELD_REPORT(kDevTagLifecycle, "[this=%p]%s deviceId=%d: the GL thread did not answer within %u ms",
              static_cast<void*>(this), what, deviceId, kDeviceMessageWaitMillis);
  return false;
}

bool CDevicesOperatorImpl::attachRenderTargetToDevice(EGLDeviceID deviceId, const SurfaceAttr& surface) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return false;
  VELD_LOGI(kDevTagLifecycle, "[this=%p]6 eDeviceId = %d, display = %ld, nativeWindow = %p, width = %d, height = %d",
            static_cast<void*>(this), deviceId, static_cast<long>(surface.display),
            reinterpret_cast<void*>(surface.nativeWindow), surface.width, surface.height);
  const bool done = waitMessage(pushDeviceMessage(kGlESMsgSurfaceCreated, device, &surface), deviceId, "attach");
  // Ends the pause that detachRenderTargetFromDevice records under the same trace id. It runs even
  // when the wait above timed out, so the result of the attach does not decide whether rendering
  // resumes.
  if (m_renderOperator != nullptr) m_renderOperator->renderResume(deviceId, kSurfacePauseTraceId);
  VELD_LOGI(kDevTagLifecycle, "[this=%p]6 end", static_cast<void*>(this));
  return done;
}

bool CDevicesOperatorImpl::detachRenderTargetFromDevice(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return false;
  VELD_LOGI(kDevTagLifecycle, "[this=%p]destroy 1 this = %p\xef\xbc\x8c eDeviceId = %d", static_cast<void*>(this),
            static_cast<void*>(this), deviceId);
  IRenderFrameController* frames = device->frame().getFrameController();
  // Only a vsync-driven device whose frame controller is running gets a pause here. It is recorded
  // before the message goes out, so that it is already in place when the handler takes the surface
  // away.
  if (device->identity().isVsyncMode() && frames != nullptr && frames->isRunning()) {
    device->frame().recordRenderPause(kSurfacePauseTraceId);
  }
  const bool done = waitMessage(pushDeviceMessage(kGlESMsgSurfaceDestroyed, device, nullptr), deviceId, "detach");
  VELD_LOGI(kDevTagLifecycle, "[this=%p]destroy 1 end", static_cast<void*>(this));
  return done;
}

bool CDevicesOperatorImpl::deviceSizeChanged(EGLDeviceID deviceId, const SurfaceAttr& surface) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return false;
  VELD_LOGI(kDevTagLifecycle, "[this=%p]deviceId=%d wh[%d %d] display %ld wnd %ld", static_cast<void*>(this), deviceId,
            surface.width, surface.height, static_cast<long>(surface.display), static_cast<long>(surface.nativeWindow));
  // The caller's surface record only has to live for this call: the message carries its own copy,
  // so a task that runs after a timeout does not read the caller's memory.
  return waitMessage(pushDeviceMessage(kGlESMsgSurfaceChanged, device, &surface), deviceId, "size change");
}

bool CDevicesOperatorImpl::deviceContextScaleChanged(EGLDeviceID deviceId, float scale) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  OrvoDeviceMessageProxy* messageProxy = proxy();
  if (device == nullptr || messageProxy == nullptr) return false;
  VELD_LOGI(kDevTagRes, "[this=%p]DeviceId:%d, Scale:%f", static_cast<void*>(this), deviceId,
            static_cast<double>(scale));
  int32_t width = device->surface().surfaceWidth();
  int32_t height = device->surface().surfaceHeight();
  DeviceAttr attr;
  // A fixed render size replaces the surface size only when both of its sides are set; with one
  // side at 0 the surface size is used for both.
  if (getDeviceConfig(deviceId, &attr) && attr.fixedRenderWidth != 0 && attr.fixedRenderHeight != 0) {
    width = attr.fixedRenderWidth;
    height = attr.fixedRenderHeight;
  }
  // The init plugin's factory makes every device with its render-info
  // switch off.
  const float effective = EffectiveContextScale(ReadSdkLevel(), false, width, height, scale);
  VELD_LOGI(kDevTagLifecycle, "[this=%p]scale %f, %f, %f, %f", static_cast<void*>(this), static_cast<double>(width),
            static_cast<double>(height), static_cast<double>(scale), static_cast<double>(effective));
  // Called directly on the calling thread, unlike the surface messages, so there is no flag to
  // wait on. True means that the call was made.
  messageProxy->doProcessContextScaleChanged(device, effective);
  return true;
}

// ---------------------------------------------------------------------------
// Device messages

DeviceMessageDonePtr CDevicesOperatorImpl::pushDeviceMessage(GlESMessageType type, const RenderDeviceWrap& device,
                                                             const SurfaceAttr* surface) {
  // The flag is created first and returned on every path, so a caller can wait on it without a
  // null test. Where there is nothing to run it is set before returning, which keeps waitMessage
  // from sitting out its full time.
  DeviceMessageDonePtr done = std::make_shared<DeviceMessageDone>();
  OrvoDeviceMessageProxy* messageProxy = proxy();
  if (device == nullptr || messageProxy == nullptr || !IsDeviceMessage(type)) {
    done->set();
    return done;
  }
  const int64_t tick = qtk::MonotonicMicros();
  const bool inGL = device->threads().isInGLThread();
  const EGLDeviceID deviceId = device->identity().getDeviceId();
  switch (type) {
    case kGlESMsgSurfaceCreated:
      VELD_LOGI(kDevTagClosure,
                "[this=%p]GlESMessageTypeSurfaceCreated, deviceId=%d, inGlThread=%d, uTickCount=%ld, pSurfaceAttr=%p",
                static_cast<void*>(this), deviceId, inGL ? 1 : 0, static_cast<long>(tick),
                static_cast<const void*>(surface));
      break;
    case kGlESMsgSurfaceChanged:
      VELD_LOGI(kDevTagClosure,
                "[this=%p]GlESMessageTypeSurfaceChanged, deviceId=%d, inGlThread=%d, uTickCount=%ld, pSurfaceAttr=%p",
                static_cast<void*>(this), deviceId, inGL ? 1 : 0, static_cast<long>(tick),
                static_cast<const void*>(surface));
      break;
    case kGlESMsgSurfaceDestroyed:
      VELD_LOGI(kDevTagClosure, "[this=%p]GlESMessageTypeSurfaceDestroyed, deviceId=%d, inGlThread=%d, uTickCount=%ld",
                static_cast<void*>(this), deviceId, inGL ? 1 : 0, static_cast<long>(tick));
      break;
    case kGlESMsgDeviceCreated:
      VELD_LOGI(kDevTagClosure, "[this=%p]GlESMessageTypeDeviceCreated, deviceId=%d, inGlThread=%d, uTickCount=%ld",
                static_cast<void*>(this), deviceId, inGL ? 1 : 0, static_cast<long>(tick));
      break;
    default:
      VELD_LOGI(kDevTagClosure,
                "[this=%p]destroydevice GlESMessageTypeDeviceDestroyed, deviceId=%d, inGlThread=%d, uTickCount=%ld",
                static_cast<void*>(this), deviceId, inGL ? 1 : 0, static_cast<long>(tick));
      break;
  }
  if (MessageNeedsSurface(type) && surface == nullptr) {
    done->set();
    return done;
  }
  // Copied because a posted task can run after the caller's record is gone. The destroyed messages
  // come without a surface and get an empty record.
  SurfaceAttr copy = surface != nullptr ? *surface : SurfaceAttr();
  // Posting from the GL thread and then waiting would block the thread that has to run the task,
  // so the handler runs here and the flag is set before returning.
  if (inGL) {
    CallHandler(messageProxy, type, device, &copy);
    done->set();
    return done;
  }
  auto guard = std::make_shared<DeviceMessageGuard>(done);
  IDeviceMessageProxyWrap proxyRef(messageProxy);
  RenderDeviceWrap deviceRef = device;
  // The closure holds references to the proxy and the device, so both outlive the task. It is
  // mutable because the handlers take a non-const pointer to its surface copy. A post that fails
  // sets the flag as well, so a waiter is not held up by a message that will not run.
  device->post(
      kExecutorGL,
      [guard, proxyRef, deviceRef, copy, type, tick]() mutable {
        RunPostedMessage(proxyRef.Get(), type, deviceRef, &copy, tick);
        guard->done->set();
      },
      [guard]() { guard->done->set(); });
  return done;
}

// ---------------------------------------------------------------------------
// Forwards

bool CDevicesOperatorImpl::prepareDeviceContext(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  // True here means that there is nothing to prepare: either no such device exists, or the host
  // owns its context.
  if (device == nullptr || !device->identity().ownsEGL()) return true;
  return device->prepareContext();
}

bool CDevicesOperatorImpl::presentDevice(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return false;
  // Both hooks run around every presentation, also when presentFrame fails, so a hook pair that
  // saves and restores state stays balanced.
  device->hooks().runStageHook(kDeviceStageHookBeforePresent);
  const bool presented = device->presentFrame();
  device->hooks().runStageHook(kDeviceStageHookAfterPresent);
  return presented;
}

bool CDevicesOperatorImpl::installDeviceFilter(EGLDeviceID deviceId, std::unique_ptr<IDevicePostFilter> filter) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return false;
  // On the GL thread the filter is in place on return. From another thread true only means that
  // the installation was posted.
  if (device->threads().isInGLThread()) {
    device->hooks().installFilter(std::move(filter));
    return true;
  }
  // Boxed so that the closure stays copyable; a filter whose post never
  // ran goes with the box. The device's posts run only while it lives.
  auto box = std::make_shared<std::unique_ptr<IDevicePostFilter>>(std::move(filter));
  CGLRenderDevice* target = device.Get();
  device->post(
      kExecutorGL, [target, box]() { target->hooks().installFilter(std::move(*box)); }, FailedFunc());
  return true;
}

CMapRenderContext* CDevicesOperatorImpl::getRenderContext(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  // The pointer carries no reference, and the local one to the device ends with this call, so the
  // caller must see to it that the device stays alive while the context is used.
  return device != nullptr ? device->surface().getRenderContext() : nullptr;
}

int32_t CDevicesOperatorImpl::queryRenderTargetState(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  // A device on a host-owned context counts as having no render target here; 1 needs both an own
  // EGL and a surface that is not detached.
  if (device == nullptr || !device->identity().ownsEGL()) return 0;
  return device->identity().isSurfaceDettach() ? 0 : 1;
}

bool CDevicesOperatorImpl::setDeviceFilter(EGLDeviceID deviceId, const DeviceFilterParam& param) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return false;
  // Only this path returns the filter's own answer. The posted path returns true before the filter
  // has seen the parameters.
  if (device->threads().isInGLThread()) return device->hooks().setFilterMessage(param);
  CGLRenderDevice* target = device.Get();
  device->post(
      kExecutorGL, [target, param]() { target->hooks().setFilterMessage(param); }, FailedFunc());
  return true;
}

bool CDevicesOperatorImpl::destroyDeviceFilter(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return false;
  if (device->threads().isInGLThread()) {
    device->hooks().destroyFilter();
    return true;
  }
  CGLRenderDevice* target = device.Get();
  device->post(
      kExecutorGL, [target]() { target->hooks().destroyFilter(); }, FailedFunc());
  return true;
}

std::unique_ptr<IDeviceThreadObject> CDevicesOperatorImpl::releaseOnDeviceThread(
    std::unique_ptr<IDeviceThreadObject> object, EGLDeviceID deviceId) {
  if (object == nullptr) return nullptr;
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  // The object goes back to the caller when there is no device, so the caller still owns it and
  // must release it. A null result means that it was released here or that the device's thread has
  // taken it over.
  if (device == nullptr) return object;
  const bool onGL = object->belongsToGLThread();
  if (onGL ? device->threads().isInGLThread() : device->threads().isInLogicalThread()) {
    object->onRelease();
    object.reset();
    return nullptr;
  }
  // The closure holds the object through a shared slot so that it stays
  // copyable; the task empties the slot itself, so the object is deleted on
  // the device's thread however many copies of the closure are still alive
  // (the caller's copy can outlive a quick task). Only when the task never
  // runs (the device went first) does the last copy delete the object.
  auto slot = std::make_shared<std::unique_ptr<IDeviceThreadObject>>(std::move(object));
  device->post(
      onGL ? kExecutorGL : kExecutorLogical,
      [slot]() {
        if (*slot == nullptr) return;
        (*slot)->onRelease();
        slot->reset();
      },
      FailedFunc());
  return nullptr;
}

void CDevicesOperatorImpl::setDeviceValuePair(int32_t key, int32_t a, int32_t b) {
  qtk::AutoLock lock(m_valueMutex);
  m_valuePairs[key] = std::make_pair(a, b);
}

int64_t CDevicesOperatorImpl::getDeviceValuePair(int32_t key) {
  qtk::AutoLock lock(m_valueMutex);
  auto it = m_valuePairs.find(key);
  if (it == m_valuePairs.end()) return 0;
  // The casts to 32 bits without sign keep a negative first value from filling the upper half:
  // (-1, 0) gives 4294967295. The pair (1, 2) gives 1 + 2 * 2^32 = 8589934593. A missing key and a
  // stored pair (0, 0) both read as 0.
  const uint64_t low = static_cast<uint32_t>(it->second.first);
  const uint64_t high = static_cast<uint32_t>(it->second.second);
  return static_cast<int64_t>(low | (high << 32));
}

bool CDevicesOperatorImpl::getThreadCountInfo(EGLDeviceID deviceId, std::string* out) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr || out == nullptr) return false;
  // One byte more than the longest text, for the terminator; snprintf cuts anything beyond that
  // instead of writing past the end.
  char text[kThreadCountInfoMax + 1];
  snprintf(text, sizeof text, "logicThreadCount:%lu,glThreadCount:%lu",
           static_cast<unsigned long>(device->threads().logicalThreadCount()),
           static_cast<unsigned long>(device->threads().glThreadCount()));
  *out = text;
  return true;
}

// ---------------------------------------------------------------------------
// Screenshots

void CDevicesOperatorImpl::setScreenShotFlag(EGLDeviceID deviceId, uint32_t flag) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return;
  device->screenShots().setScreenShotFlag(static_cast<int32_t>(flag));
}

void CDevicesOperatorImpl::doSetScreenShotMode_(CGLRenderDevice* device, int32_t mode, int64_t tick) {
  VELD_LOGI(kDevTagDevice, "deviceid=%d, mode=%d, uTickCount=%ld", device->identity().getDeviceId(), mode,
            static_cast<long>(tick));
  // A device without a render target skips the EGL helper but still stores the mode. Background
  // rendering is asked for only by kScreenShotBack, so a switch to any other mode turns it off
  // again.
  if (DeviceRenderTarget* target = device->surface().renderTarget()) {
    target->eglHelper().SetNeedBackgroudRender(mode == kScreenShotBack);
  }
  device->screenShots().setShotMode(mode);
}

void CDevicesOperatorImpl::setScreenShotMode(EGLDeviceID deviceId, ScreenShotMode mode) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return;
  const int64_t tick = qtk::MonotonicMicros();
  const bool inGL = device->threads().isInGLThread();
  VELD_LOGI(kDevTagDevice, "[this=%p]deviceid=%d, mode=%d, inGlThread=%d, uTickCount=%ld", static_cast<void*>(this),
            deviceId, static_cast<int>(mode), inGL ? 1 : 0, static_cast<long>(tick));
  if (inGL) {
    doSetScreenShotMode_(device.Get(), mode, tick);
    return;
  }
  CGLRenderDevice* target = device.Get();
  // From another thread the mode changes only when the GL thread reaches the task, so
  // getScreenShotState may still return the old mode right after this call.
  const int32_t value = mode;
  device->post(
      kExecutorGL, [target, value, tick]() { doSetScreenShotMode_(target, value, tick); }, FailedFunc());
}

int32_t CDevicesOperatorImpl::getScreenShotState(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  return device != nullptr ? device->screenShots().getShotMode() : kScreenShotOff;
}

void CDevicesOperatorImpl::setScreenShotCallbackMethod(EGLDeviceID deviceId, int32_t method) {
  setScreenShotParameter(kBLGLParameterCallbackMethod, deviceId, nullptr, method, 0, 0, 0);
}

void CDevicesOperatorImpl::setScreenShotRect(EGLDeviceID deviceId, int32_t x, int32_t y, int32_t width,
                                             int32_t height) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return;
  int32_t rect[4] = {x, y, width, height};
  device->screenShots().setParameter(kBLGLParameterCaptureRect, rect, 0, 0, 0, 0);
}

void CDevicesOperatorImpl::setScreenShotParameter(int32_t parameter, EGLDeviceID deviceId, void* data, int32_t a,
                                                  int32_t b, int32_t c, int32_t d) {
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  if (device == nullptr) return;
  // The capture callback is set at once from whichever thread calls; other parameters wait for the
  // GL thread unless the call is already on it.
  if (parameter == kBLGLParameterScreenCaptureCallback || device->threads().isInGLThread()) {
    device->screenShots().setParameter(parameter, data, a, b, c, d);
    return;
  }
  // A rectangle is copied now: the caller's record need not outlive the
  // post. Other data pointers are the host's own objects (observer, cache
  // elements) and are handed on as they are.
  int32_t rect[4] = {0, 0, 0, 0};
  const bool isRect = parameter == kBLGLParameterCaptureRect && data != nullptr;
  // Reads four 32-bit integers (x, y, width, height), so `data` must point to at least that many
  // for this parameter.
  if (isRect) memcpy(rect, data, sizeof rect);
  CGLRenderDevice* target = device.Get();
  device->post(
      kExecutorGL,
      [target, parameter, data, isRect, rect, a, b, c, d]() mutable {
        // Points to the closure's own copy of the rectangle; the lambda is mutable because
        // setParameter takes a non-const pointer.
        target->screenShots().setParameter(parameter, isRect ? static_cast<void*>(rect) : data, a, b, c, d);
      },
      FailedFunc());
}

// ---------------------------------------------------------------------------
// Engine table

bool CDevicesOperatorImpl::bindMapEngineToDevice(EGLDeviceID deviceId, int32_t engineId, bool /*wholeSurface*/) {
  VELD_LOGI(kDevTagDevice, "[this=%p]this = %p\xef\xbc\x8c eDeviceId = %d, nEngineID = %d", static_cast<void*>(this),
            static_cast<void*>(this), deviceId, engineId);
  if (!DeviceIdInRange(deviceId)) return false;
  qtk::AutoLock lock(m_bindMutex);
  int32_t* row = m_engines[deviceId];
  // An engine can be bound only once per device, which lets the count match the used places. An id
  // of -1 is refused too: it either matches a free place here or finds none below.
  if (std::find(row, row + kMaxEnginesPerDevice, engineId) != row + kMaxEnginesPerDevice) return false;
  int32_t* free = std::find(row, row + kMaxEnginesPerDevice, -1);
  if (free == row + kMaxEnginesPerDevice) return false;
  *free = engineId;
  // m_devicesInUse counts devices with at least one engine. The first engine raises the row's
  // count from 0 to 1 and adds the device; a second one raises it to 2 and leaves the number of
  // devices alone.
  if (m_engineCounts[deviceId]++ == 0) ++m_devicesInUse;
  return true;
}

bool CDevicesOperatorImpl::unBindMapEngineFromDevice(EGLDeviceID deviceId, int32_t engineId) {
  VELD_LOGI(kDevTagDevice, "[this=%p]this = %p\xef\xbc\x8c eDeviceId = %d, nEngineID = %d", static_cast<void*>(this),
            static_cast<void*>(this), deviceId, engineId);
  // Because -1 marks a free place, it would match the unused places below and lower the count
  // without removing an engine.
  if (!DeviceIdInRange(deviceId) || engineId == -1) return false;
  qtk::AutoLock lock(m_bindMutex);
  bool freed = false;
  for (int32_t& slot : m_engines[deviceId]) {
    if (slot == engineId) {
      slot = -1;
      freed = true;
    }
  }
  if (!freed) return false;
  // Lowered once per call, since a bound id sits in one place only. The device stops counting as
  // in use when its last engine goes.
  if (--m_engineCounts[deviceId] == 0) --m_devicesInUse;
  return true;
}

void CDevicesOperatorImpl::clearBoundEngines(EGLDeviceID deviceId) {
  if (!DeviceIdInRange(deviceId)) return;
  qtk::AutoLock lock(m_bindMutex);
  std::fill(std::begin(m_engines[deviceId]), std::end(m_engines[deviceId]), -1);
  // Tested before the count is reset: a device without engines was never counted, so taking it off
  // would make m_devicesInUse too small.
  if (m_engineCounts[deviceId] != 0) --m_devicesInUse;
  m_engineCounts[deviceId] = 0;
}

int32_t CDevicesOperatorImpl::getBoundDevices(int32_t* out, int32_t max) {
  if (out == nullptr) return 0;
  qtk::AutoLock lock(m_bindMutex);
  int32_t count = 0;
  // Lists the ids in ascending order and stops when the caller's array is full, so a return value
  // equal to `max` can mean that more devices are bound. With `max` at 0 or below nothing is
  // written.
  for (EGLDeviceID id = 0; id < kMaxRenderDevices && count < max; ++id) {
    if (m_engineCounts[id] != 0) out[count++] = id;
  }
  return count;
}

int32_t CDevicesOperatorImpl::getBoundEngines(EGLDeviceID deviceId, int32_t* out, int32_t max) {
  if (out == nullptr || !DeviceIdInRange(deviceId)) return 0;
  qtk::AutoLock lock(m_bindMutex);
  int32_t count = 0;
  // Unbinding leaves gaps, so the whole row is searched and not just its first places: a row
  // starting 7, -1, 9 with the rest free writes 7 and 9 and returns 2.
  for (int32_t engineId : m_engines[deviceId]) {
    if (count >= max) break;
    if (engineId != -1) out[count++] = engineId;
  }
  return count;
}

}  // namespace veld
