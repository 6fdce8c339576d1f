// The map controller's frames: the logic frame and the render of a device (or
// of every device), the frame of a host-driven 3D integration, and the cache
// clearing. Declared below the controller (MapControllerFrameLoop,
// map_controller_frame_loop.h), the bodies built on it.
#include <GLES2/gl2.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_frame_loop.h"
#include "map_modules/framework/controller/scoped_statistics_event.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/properties.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kCtrlFrameTagCpu[] = "map.cputime";
constexpr char kCtrlFrameTagMaps[] = "maps";
// Render-system kinds above this one need no GPU error checks around the
// swap.
constexpr int32_t kCtrlFrameLastCheckedKind = 3;
// Render-system kind of a host-embedded device whose surface may be gone.
constexpr int32_t kCtrlFrameEmbeddedKind = 7;
// Logic tasks of a host-driven 3D integration frame (the views' set-up).
constexpr int32_t kCtrlFrameUnityLogicMask = kTaskMapViewInit;
// A frame call that lasts longer is logged when it ends.
constexpr int64_t kCtrlFrameScopeLogMillis = 100;

// The saved renderer text of the main map (older systems only), checked
// once per process.
constexpr int32_t kCtrlFrameRenderStringModule = 101;
constexpr char kCtrlFrameRenderStringFile[] = "map_renderer_string.kpz";
// The limit is inclusive: SDK 28 is still checked, 29 is not.
constexpr int32_t kCtrlFrameRenderStringMaxSdk = 28;
// Shared by all frame loops of the process, so a second controller does not repeat a check the
// first one has finished.
std::atomic<bool> g_ctrlFrameRenderStringChecked{false};

// The pthread handle as a number, used for log lines only; it is not the kernel's thread id.
long CtrlFrameThreadId() { return static_cast<long>(pthread_self()); }

// A timed scope of one frame call: logged when it lasted more than 100 ms.
class CtrlFrameDurationScope {
 public:
  // Keeps the pointers, not copies; callers pass __FILE__ and __func__, which last as long as the
  // program. The monotonic clock keeps a change of the system time out of the measured duration.
  CtrlFrameDurationScope(const char* file, int line, const char* name)
      : m_file(file), m_line(line), m_name(name), m_start(qtk::MonotonicMillis()) {}
  ~CtrlFrameDurationScope() {
    const int64_t cost = qtk::MonotonicMillis() - m_start;
    if (cost > kCtrlFrameScopeLogMillis) {
      VELD_LOGI("duration", "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}", m_file, m_line,
                static_cast<int>(cost), m_name);
    }
  }
  CtrlFrameDurationScope(const CtrlFrameDurationScope&) = delete;
  CtrlFrameDurationScope& operator=(const CtrlFrameDurationScope&) = delete;

 private:
  const char* m_file;
  int m_line;
  const char* m_name;
  int64_t m_start;
};

}  // namespace

// The report times have no initialiser in the class, so every slot is filled here. Starting from
// now also makes the first frame-rate report wait a full interval.
MapControllerFrameLoop::MapControllerFrameLoop(CZvOrvoController& controller) : m_controller(controller) {
  const int64_t now = qtk::WallClockMicros();
  for (int64_t& time : m_lastFrameRateReport) time = now;
}

// The release store pairs with the acquire load in frameObserverOf, so a render thread that sees
// the pointer also sees the finished observer. The observer is not owned. A frame that loaded the
// old pointer may still be calling it when this returns, so it has to outlive the frames in
// progress.
void MapControllerFrameLoop::setFrameObserver(EGLDeviceID deviceId, IMapFrameObserver* observer) {
  if (deviceId < 0 || deviceId >= kMaxRenderDevices) return;
  m_frameObservers[deviceId].store(observer, std::memory_order_release);
}

void MapControllerFrameLoop::clearFrameObservers() {
  for (std::atomic<IMapFrameObserver*>& observer : m_frameObservers) observer.store(nullptr);
}

void MapControllerFrameLoop::restartFrameRateReport(EGLDeviceID deviceId) {
  if (deviceId < 0 || deviceId >= kMaxRenderDevices) return;
  // Without this, a new device under a reused id would be measured from the last report of the
  // device before it.
  m_lastFrameRateReport[deviceId] = qtk::WallClockMicros();
}

// `out` needs room for kMaxRenderDevices ids. A single id is passed on without a range check,
// which is why callers test the device they look up for null before using it.
int32_t MapControllerFrameLoop::frameDeviceIds(EGLDeviceID deviceId, EGLDeviceID* out) {
  if (deviceId == kAllRenderDevices) return m_controller.getDeviceIds(out, kMaxRenderDevices);
  out[0] = deviceId;
  return 1;
}

IMapFrameObserver* MapControllerFrameLoop::frameObserverOf(EGLDeviceID deviceId) const {
  if (deviceId < 0 || deviceId >= kMaxRenderDevices) return nullptr;
  return m_frameObservers[deviceId].load(std::memory_order_acquire);
}

// Delivered directly on the calling thread, so the time a host spends in its handler is part of
// the frame being rendered.
void MapControllerFrameLoop::notifyRenderEvent(EGLDeviceID deviceId, int32_t event) {
  if (m_controller.getDeviceEventDelegate() == nullptr) return;
  EGLRenderEventParam param;
  param.deviceId = deviceId;
  param.eventCode = event;
  m_controller.getDeviceEventDelegate()->onRenderEvent(param);
}

void MapControllerFrameLoop::renderDevice(EGLDeviceID deviceId) {
  // Logic comes first, because it ends by committing the frame data that the render after it can
  // then draw. Both run on the calling thread.
  doLogicalFunction(deviceId);
  doRenderASync(deviceId);
}

// ---------------------------------------------------------------------------
// Logic frame

void MapControllerFrameLoop::doLogicalFunction(EGLDeviceID deviceId) {
  CtrlFrameDurationScope scope(__FILE__, __LINE__, __func__);
  m_firstLogicFrame = false;
  VELD_LOGI(kCtrlFrameTagCpu, "recordRenderStates TAG_MAP_LOGICAL_BEGIN deviceID [%d] [%ld]", deviceId,
            static_cast<long>(qtk::WallClockMillis()));
  EGLDeviceID ids[kMaxRenderDevices];
  const int32_t count = frameDeviceIds(deviceId, ids);
  // Judged by the argument and not by the count of devices found. It decides further down whether
  // the device's frame observer is told about the frame.
  const bool single = deviceId >= 0 && deviceId < kMaxRenderDevices;
  // Lives outside the loop for the closing log line, which prints the end of the last device
  // handled, or 0 when every device was skipped.
  int64_t end = 0;
  for (int32_t i = 0; i < count; ++i) {
    RenderDeviceWrap device = m_controller.getDevicesManager().GetDevice(ids[i]);
    // A device that is gone, about to be destroyed or not ready for a logic frame is passed over
    // before any of its state is touched; the remaining devices still get their frame, and no
    // observer call is made for the skipped one.
    if (device == nullptr || device->identity().isBeToDestroy() || !device->canStartLogicalFrame()) continue;
    // A logic frame on the device's GL thread (a host driving several maps
    // from one thread) may make GL objects while it lays the frame out:
    // they belong in this device's context, not in the one another map's
    // frame left current.
    if (device->identity().ownsEGL() && device->threads().isInGLThread()) device->canRender(false);
    // Taken after the context switch above, so the time of that switch is not counted in the logic
    // frame's cost.
    const int64_t start = qtk::WallClockMicros();
    device->PreCulling();
    m_controller.perf().ProcessPerfSchedule(device.Get());
    device->frame().markFrameStage(5);
    VELD_LOGI(kCtrlFrameTagMaps,
              "[this=%p][deviceid=%d][framecnt=%ld]curThreadId=%ld, logThreadId=%ld begin ===========>",
              static_cast<void*>(&m_controller), ids[i], static_cast<long>(device->frameSync().preCullingCount()),
              CtrlFrameThreadId(), static_cast<long>(device->threads().logicalThreadId()));
    // Handed over before the tasks run, so that they work with the current value. The tasks in
    // turn come before culling, so views set up by them can be part of this frame, and the commit
    // stays last because it hands over the finished result.
    device->viewTasks().setInitTime(m_controller.getInitTime());
    device->processLogicalTasks(kLogicFrameTaskMask);
    device->DoCulling();
    // Called on every logic frame, but once the process-wide flag is set it costs a single atomic
    // load.
    checkRenderString(device.Get());
    device->commitFrameData();
    end = qtk::WallClockMicros();
    VELD_LOGI(kCtrlFrameTagMaps, "[this=%p][timeanalysis][deviceid=%d][framecnt=%ld]end cost=%d ms %s<===========",
              static_cast<void*>(&m_controller), ids[i], static_cast<long>(device->frameSync().preCullingCount()),
              static_cast<int>((end - start) / 1000), "");
    // The pointer is loaded once into a local, so an observer removed between the test and the
    // call cannot turn it into null halfway.
    IMapFrameObserver* observer = single ? frameObserverOf(ids[i]) : nullptr;
    if (observer != nullptr) {
      MapLogicFrameInfo info;
      info.check = device->frame().isStartFinished();
      info.startMicros = start;
      info.endMicros = end;
      info.frameCount = device->frameSync().preCullingCount();
      observer->onLogicFrame(info);
    }
  }
  VELD_LOGI(kCtrlFrameTagCpu, "recordRenderStates TAG_MAP_LOGICAL_END deviceID [%d] [%ld]", deviceId,
            static_cast<long>(end / 1000));
}

// Looks for the main view and writes the renderer text only if that view's resources have none
// saved. The flag is set once a main view has been examined, whether or not anything was written.
// While the device has no main view it stays clear, and the next logic frame tries again.
void MapControllerFrameLoop::checkRenderString(CGLRenderDevice* device) {
  if (g_ctrlFrameRenderStringChecked.load(std::memory_order_acquire)) return;
  // The buffer starts zeroed: if it stays empty, atoi gives 0, which counts as an older system,
  // and the check goes on.
  char sdk[platform::kPropValueMax] = {};
  platform::GetSystemProperty("ro.build.version.sdk", sdk, sizeof sdk);
  if (atoi(sdk) > kCtrlFrameRenderStringMaxSdk) {
    g_ctrlFrameRenderStringChecked.store(true, std::memory_order_release);
    return;
  }
  const size_t count = device->views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
    if (view == nullptr || !view->deviceSide().isMainView()) continue;
    if (view->parts().resources.ReadRenderStringFile().empty()) {
      std::string renderer = device->frame().getRenderSystemText();
      HostFileStore* store = GetHostFileStore();
      if (!renderer.empty() && store != nullptr) {
        // Taking the address of the first character relies on the test for empty text above. The
        // length is passed along, so no terminating zero is written.
        store->write(kCtrlFrameRenderStringModule, kCtrlFrameRenderStringFile, 0, &renderer[0],
                     static_cast<int64_t>(renderer.size()), false);
      }
    }
    g_ctrlFrameRenderStringChecked.store(true, std::memory_order_release);
  }
}

// ---------------------------------------------------------------------------
// Render

void MapControllerFrameLoop::doRenderASync(EGLDeviceID deviceId) {
  CtrlFrameDurationScope scope(__FILE__, __LINE__, __func__);
  // Read once per call, so one decision covers all devices and events of this call; an observer
  // set midway gets its events from the next call on.
  const bool observed = m_controller.getDeviceEventDelegate() != nullptr &&
                        m_controller.getDeviceEventDelegate()->getObserver() != nullptr;
  EGLDeviceID ids[kMaxRenderDevices];
  const int32_t count = frameDeviceIds(deviceId, ids);
  const bool single = deviceId >= 0 && deviceId < kMaxRenderDevices;
  for (int32_t i = 0; i < count; ++i) {
    RenderDeviceWrap device = m_controller.getDevicesManager().GetDevice(ids[i]);
    if (device != nullptr) renderOneDevice(device.Get(), single, observed);
  }
}

void MapControllerFrameLoop::checkGLError(const char* format) {
  // Without a cloud configuration the limit is 0, which switches the check off.
  const int32_t limit =
      m_controller.getCloudConfig() != nullptr ? m_controller.getCloudConfig()->maxRecordGLErrorCount : 0;
  // Tested ahead of glGetError, so once the limit is reached later frames no longer pay for the GL
  // query.
  if (limit < 1 || m_glErrorLogCount.load(std::memory_order_relaxed) >= limit) return;
  // glGetError returns and clears one error flag at a time; if GL has recorded more, they remain
  // for the next call.
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  // Counted once per error found, never past the limit.
  int32_t logged = m_glErrorLogCount.load(std::memory_order_relaxed);
  // A failed exchange reloads `logged`, so the limit is tested against the fresh count each time.
  // With a limit of 5 and a count of 4, two threads may both try: one moves it to 5 and reports,
  // the other reads 5, leaves the loop and returns without reporting.
  while (logged < limit && !m_glErrorLogCount.compare_exchange_weak(logged, logged + 1)) {
  }
  if (logged >= limit) return;
  // The format has to take a pointer and then an int, as the "%p ... %d" texts of the callers do.
  MapLogReport(kCtrlFrameTagMaps, __func__, __LINE__, format, static_cast<void*>(&m_controller),
               static_cast<int>(error));
}

// One render of one device on its GL thread: pre-render step, queued render tasks, drawing and
// presenting, then the reports. The reports at the end also run when the drawing was skipped.
// `observed` governs the events for the host, `single` the calls to the device's own frame
// observer.
void MapControllerFrameLoop::renderOneDevice(CGLRenderDevice* device, bool single, bool observed) {
  const EGLDeviceID id = device->identity().getDeviceId();
  // Bookkeeping and the device's pre-render step.
  device->threads().checkInGLThread();
  const int64_t start = qtk::WallClockMicros();
  device->PreRender();
  device->frame().markFrameStage(6);
  VELD_LOGI(kCtrlFrameTagMaps,
            "[this=%p][deviceid=%d][framecnt=%ld][nVideeMemSizeStart=%.2f M]curThreadId=%ld, glThreadId=%ld begin "
            "===========>",
            static_cast<void*>(&m_controller), id, static_cast<long>(device->frameSync().preRenderCount()), 0.0,
            CtrlFrameThreadId(), static_cast<long>(device->threads().glThreadId()));
  // A second start time on the monotonic clock, kept for the frame controller at the end; the
  // wall-clock start serves the cost and the reports.
  const int64_t frameMillis = qtk::MonotonicMillis();
  // Sent before it is known whether the context can be made current, so a skipped frame gives the
  // host a begin event with no draw or swap events after it.
  if (observed) notifyRenderEvent(id, kRenderEventBegin);
  // Render tasks (canvas views and the views' GL-side set-up).
  device->processRenderTasks(kRenderStepTaskMask);
  // Draw into the device's surface when its context can be made
  // current; otherwise the frame is skipped.
  if (device->prepareContext()) {
    if (observed) {
      notifyRenderEvent(id, kRenderEventCurrent);
      notifyRenderEvent(id, kRenderEventBeforeDraw);
    }
    device->DoRender();
    if (observed) {
      notifyRenderEvent(id, kRenderEventAfterDraw);
      notifyRenderEvent(id, kRenderEventAfterDraw2);
    }
    // A pending screenshot reads the frame back before it is presented.
    device->captureFrame(std::string(), nullptr, false);
    CMapRenderSystem* system = device->surface().getMapRenderSystem();
    // Kind 3 is still checked and kind 4 is not. A missing render system counts as one to check.
    if (system != nullptr && system->getKind() > kCtrlFrameLastCheckedKind) {
      device->presentFrame();
    } else {
      // The check before presenting catches errors left by the drawing, the one after it those
      // found once the frame was presented; "glerrb" and "glerra" tell them apart in the log.
      checkGLError("[this=%p]glerrb %d");
      device->presentFrame();
      checkGLError("[this=%p]glerra %d");
    }
    if (observed) notifyRenderEvent(id, kRenderEventSwapped);
    // Every pass ends in exactly one of finishFrame and skipRender, so a new way out of the
    // drawing part must call one of them too.
    device->frame().finishFrame();
    m_firstRender.store(false, std::memory_order_relaxed);
  } else {
    VELD_LOGI(kCtrlFrameTagMaps, "[this=%p]deviceID=%d, bmake=false", static_cast<void*>(&m_controller), id);
    device->frame().skipRender();
  }
  // Cost, slow frames, frame rate and the frame information.
  const int64_t end = qtk::WallClockMicros();
  // Whole milliseconds, cut off and not rounded: 16,999 microseconds count as 16 ms.
  const int32_t cost = static_cast<int32_t>((end - start) / 1000);
  IMapFrameObserver* observer = single ? frameObserverOf(id) : nullptr;
  // Slow-frame counting and frame-rate reports happen only while the device has an observer and
  // was rendered by its own id.
  if (observer != nullptr) {
    if (cost > kSlowFrameMillis) {
      // fetch_add returns the old count, hence the + 1. A frame within the limit puts the count
      // back to 0, so only slow frames in an unbroken row add up. After the event it starts from 0
      // again, so a long slow stretch gives one event per full run and not one per frame.
      if (m_slowFrameCount.fetch_add(1, std::memory_order_relaxed) + 1 >= kSlowFrameRun) {
        notifyRenderEvent(id, kRenderEventSlowFrames);
        m_slowFrameCount.store(0, std::memory_order_relaxed);
      }
    } else {
      m_slowFrameCount.store(0, std::memory_order_relaxed);
    }
    // The distance of the low 32 bits wraps with them.
    const uint32_t sinceReport = static_cast<uint32_t>(end) - static_cast<uint32_t>(m_lastFrameRateReport[id]);
    // Unsigned subtraction stays right across the wrap: with a last report at 4294967000 and an
    // end at 704 in the low 32 bits, the distance is 296 + 704 = 1000 microseconds.
    if (sinceReport >= kFrameRateReportMicros) {
      m_lastFrameRateReport[id] = end;
      // The rate is reported in tenths of a frame per second, cut to a whole number: 59.94 becomes
      // 599.
      const int32_t fps = static_cast<int32_t>(device->frame().getRealRenderFps() * 10.0f);
      // Only the first bound engine is named in the report. The zero stays in place when the
      // device has no engine bound.
      uint32_t engines[1] = {0};
      m_controller.getBoundEngineIds(id, engines, 1);
      const int32_t setFps =
          m_controller.getRenderOperator() != nullptr ? m_controller.getRenderOperator()->getSetFps(id) : 0;
      observer->onFrameRate(fps, 0, static_cast<int32_t>(engines[0]), setFps);
      VELD_LOGI(kCtrlFrameTagMaps, "[this=%p][timeanalysis][deviceid=%d][framecnt=%ld] fpsObserver=%p, realFps=%d",
                static_cast<void*>(&m_controller), id, static_cast<long>(device->frameSync().preRenderCount()),
                static_cast<void*>(observer), fps);
    }
    // Sent for every observed frame, skipped ones included, and not only when a frame-rate report
    // is due.
    MapRenderFrameInfo info;
    info.startMicros = start;
    info.endMicros = end;
    info.frameCount = device->frameSync().preRenderCount();
    observer->onRenderFrame(info);
  }
  VELD_LOGI(kCtrlFrameTagMaps,
            "[this=%p][timeanalysis][deviceid=%d][framecnt=%ld][nVideeMemSizeEnd=%.2f M]end cost=%d ms %s <===========",
            static_cast<void*>(&m_controller), id, static_cast<long>(device->frameSync().preRenderCount()), 0.0, cost,
            "");
  // Frame pacing.
  if (IRenderFrameController* controller = device->frame().getFrameController()) controller->recordFrame(frameMillis);
}

// ---------------------------------------------------------------------------
// Host-driven 3D integration

void MapControllerFrameLoop::doUnity3dRenderMap(EGLDeviceID deviceId) {
  VELD_LOGI(kCtrlFrameTagMaps, "[this=%p][deviceid=%d]begin ===========>", static_cast<void*>(&m_controller), deviceId);
  const int64_t start = qtk::WallClockMillis();
  // The range is checked before the lookup; an id outside it skips the naked-eye test and gets the
  // single frame below.
  if (deviceId >= 0 && deviceId < kMaxRenderDevices) {
    RenderDeviceWrap device = m_controller.getDevicesManager().GetDevice(deviceId);
    if (device != nullptr && device->frame().isNakeEyeDevices()) {
      // The first eye's frame; the second follows below.
      device = nullptr;
      // The device reference is let go first, since both calls look the device up themselves. A
      // naked-eye device therefore runs logic, render, logic, render, and any other device logic
      // and render once.
      doUnity3dLogical(deviceId);
      doUnity3dRenderASync(deviceId);
    }
  }
  doUnity3dLogical(deviceId);
  doUnity3dRenderASync(deviceId);
  VELD_LOGI(kCtrlFrameTagMaps, "[this=%p][deviceid=%d]end cost=%d ms <===========", static_cast<void*>(&m_controller),
            deviceId, static_cast<int>(qtk::WallClockMillis() - start));
}

// A shorter logic frame than doLogicalFunction: it runs only the views' set-up tasks, does not ask
// canStartLogicalFrame, leaves the GL context alone and tells no frame observer. The order of
// tasks, culling and commit is the same.
void MapControllerFrameLoop::doUnity3dLogical(EGLDeviceID deviceId) {
  EGLDeviceID ids[kMaxRenderDevices];
  const int32_t count = frameDeviceIds(deviceId, ids);
  for (int32_t i = 0; i < count; ++i) {
    RenderDeviceWrap device = m_controller.getDevicesManager().GetDevice(ids[i]);
    if (device == nullptr || device->identity().isBeToDestroy()) continue;
    const int64_t start = qtk::WallClockMillis();
    device->PreCulling();
    VELD_LOGI(kCtrlFrameTagMaps, "[this=%p][deviceid=%d][framecnt=%ld]begin ===========>",
              static_cast<void*>(&m_controller), ids[i], static_cast<long>(device->frameSync().preCullingCount()));
    device->viewTasks().setInitTime(m_controller.getInitTime());
    device->processLogicalTasks(kCtrlFrameUnityLogicMask);
    device->DoCulling();
    device->commitFrameData();
    VELD_LOGI(kCtrlFrameTagMaps,
              "[this=%p][deviceid=%d][framecnt=%ld]end cost=%d ms <===========", static_cast<void*>(&m_controller),
              ids[i], static_cast<long>(device->frameSync().preCullingCount()),
              static_cast<int>(qtk::WallClockMillis() - start));
  }
}

// Draws without making a context current, presenting or running the device's render tasks. It must
// therefore be called on a thread where the host's context is already current.
void MapControllerFrameLoop::doUnity3dRenderASync(EGLDeviceID deviceId) {
  const bool observed = m_controller.getDeviceEventDelegate() != nullptr &&
                        m_controller.getDeviceEventDelegate()->getObserver() != nullptr;
  EGLDeviceID ids[kMaxRenderDevices];
  const int32_t count = frameDeviceIds(deviceId, ids);
  for (int32_t i = 0; i < count; ++i) {
    RenderDeviceWrap device = m_controller.getDevicesManager().GetDevice(ids[i]);
    if (device == nullptr) continue;
    const EGLDeviceID id = ids[i];
    const int64_t start = qtk::WallClockMillis();
    CMapRenderSystem* system = device->surface().getMapRenderSystem();
    // Both conditions are needed: a detached surface with another kind is still drawn. The test
    // stands before the first event, so the host gets no begin event for a frame that is not
    // drawn.
    if (device->identity().isSurfaceDettach() && system != nullptr && system->getKind() == kCtrlFrameEmbeddedKind) {
      VELD_LOGI(kCtrlFrameTagMaps, "[this=%p][deviceid=%d] SurfaceDettachFlag %d", static_cast<void*>(&m_controller),
                id, 1);
      continue;
    }
    // The host owns the context: it is current on this thread already.
    if (observed) notifyRenderEvent(id, kRenderEventBegin);
    device->PreRender();
    if (observed) {
      notifyRenderEvent(id, kRenderEventCurrent);
      notifyRenderEvent(id, kRenderEventBeforeDraw);
    }
    device->DoRender();
    if (observed) {
      notifyRenderEvent(id, kRenderEventAfterDraw);
      // Closes the event sequence for the host although this method presents nothing itself.
      notifyRenderEvent(id, kRenderEventSwapped);
    }
    device->frame().finishFrame();
    VELD_LOGI(kCtrlFrameTagMaps,
              "[this=%p][timeanalysis][deviceid=%d][framecnt=%ld][nVideeMemSizeEnd=%.2f M]end cost=%d ms %s "
              "<===========",
              static_cast<void*>(&m_controller), id, static_cast<long>(device->frameSync().preRenderCount()), 0.0,
              static_cast<int>(qtk::WallClockMillis() - start), "");
  }
}

// ---------------------------------------------------------------------------
// Caches

bool MapControllerFrameLoop::clearCaches() {
  orvo_app::IStatisticsService* service = orvo_app::GetStatisticsService();
  if (service != nullptr && service->isEnabled(kStatisticsMainTypeMap, kStatisticsSubTypeMap)) {
    // The event exists only inside this block, so it has ended before the clearing starts. Without
    // an enabled statistics service the caches are cleared all the same.
    ScopedStatisticsEvent event(service, kStatisticsMainTypeMap, kStatisticsSubTypeMap);
    event.addText("clearcache", "MAP_MAPCONTROLLER_BUSINESSDATA_CLEAR_CACHE");
  }
  // Every bound view switches its cache database off, cleans its cache
  // files and switches the database on again, each step for all views
  // before the next.
  vitrel::SmartPtr<CMapView> views[kMaxRenderDevices * 8];
  // Cannot run past the array: at most kMaxRenderDevices devices with at most 8 engines each are
  // collected, which is the array's size. The smart pointers hold the views through all three
  // steps.
  size_t count = 0;
  EGLDeviceID ids[kMaxRenderDevices];
  const int32_t deviceCount = m_controller.getDeviceIds(ids, kMaxRenderDevices);
  for (int32_t i = 0; i < deviceCount; ++i) {
    RenderDeviceWrap device = m_controller.getDevicesManager().GetDevice(ids[i]);
    if (device == nullptr) continue;
    // This 8 and the one in the size of `views` belong together; raising only this one would let
    // the collecting loop write past the array.
    uint32_t engines[8];
    const int32_t engineCount = m_controller.getBoundEngineIds(ids[i], engines, 8);
    for (int32_t j = 0; j < engineCount; ++j) {
      vitrel::SmartPtr<CMapView> view = device->views().findMapView(static_cast<int32_t>(engines[j]));
      if (view != nullptr) views[count++] = view;
    }
  }
  const int32_t steps[3][2] = {{MAP_BUSINESSDATA_ON_OFF_DBLITE, 0},
                               {MAP_BUSINESSDATA_CLEAN_OL_FILE_CACHE, 0},
                               {MAP_BUSINESSDATA_ON_OFF_DBLITE, 1}};
  // The outer loop goes over the steps. With views A and B the order is off A, off B, clean A,
  // clean B, on A, on B, so no database is switched on again before the last clean request has
  // been sent.
  for (const auto& step : steps) {
    for (size_t i = 0; i < count; ++i) SendViewBusinessData(views[i].Get(), step[0], step[1]);
  }
  // True even when no view was bound and nothing was sent.
  return true;
}

}  // namespace veld
