// The device events of CZvOrvoController (DeviceEventDelegate)
// (device_event_delegate.h), read off the controller they work on; declared
// below the controller, the bodies built on it.
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/clock.h"
#include "render/base/engine_types.h"

namespace veld {

namespace {

// Calls into the host that take longer than this are logged.
constexpr int64_t kDedSlowCallMs = 100;

// Cost measurement around a call into the host's observer: logs the code
// point when the call took over 100 ms.
class DedCostScope {
 public:
  // Only the pointers are kept, so the file and name strings must outlive the scope; the macro
  // below passes literals, which do. A null name is allowed and is logged as "none".
  DedCostScope(const char* file, int line, const char* name)
      : file_(file), line_(line), name_(name), start_(qtk::WallClockMillis()) {}
  // Runs on every way out of the enclosing block, so the early returns of a caller are timed as
  // well. A call of exactly 100 ms stays silent and one of 101 ms is logged. The logged code text
  // carries the place of the measured call, while __LINE__ here is this destructor's own.
  ~DedCostScope() {
    int64_t cost = qtk::WallClockMillis() - start_;
    if (cost <= kDedSlowCallMs) return;
    if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
      logger->Log(kRenderLoopLogInfo, 0, 1, "mapcore", "duration", __PRETTY_FUNCTION__, __LINE__,
                  "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}", file_, line_, static_cast<int>(cost),
                  name_ != nullptr ? name_ : "none");
    }
  }
  DedCostScope(const DedCostScope&) = delete;
  DedCostScope& operator=(const DedCostScope&) = delete;

 private:
  const char* file_;
  int line_;
  const char* name_;
  int64_t start_;
};

// The variable name is fixed, so a block can hold only one of these scopes. __LINE__ expands where
// the macro is used, which is how the log gets the caller's line. The scope has to stand before
// the observer call it measures.
#define DED_COST_SCOPE(name) DedCostScope ded_cost_scope_(__FILE__, __LINE__, name)

// Render kinds whose frames go through the engine-embedding render path.
bool DedIsEmbeddedKind(int32_t kind) { return kind == 7 || kind == 8; }

}  // namespace

DeviceEventDelegate::DeviceEventDelegate(CZvOrvoController* controller) : m_controller(controller) {}

DeviceEventDelegate::~DeviceEventDelegate() = default;

// Forgets the three pointers without deleting anything, since none of them is owned here. Each
// event method tests the pointers it uses, so an event that arrives afterwards does no more than
// write its log line.
void DeviceEventDelegate::clear() {
  m_observer = nullptr;
  m_secondObserver = nullptr;
  m_controller = nullptr;
}

void DeviceEventDelegate::onDeviceCreated(const EGLDeviceParam& param) {
  if (m_observer == nullptr) return;
  DED_COST_SCOPE("onDeviceCreated");
  RLOOP_LOG(kRenderLoopLogInitTime, "lifecycle.inittime", "[this=%p]deviceID=%d", static_cast<void*>(this),
            param.deviceId);
  m_observer->onDeviceCreated(param);
}

void DeviceEventDelegate::onDeviceDestroyed(const EGLDeviceParam& param) {
  // Logged ahead of the observer test, so a device's end shows in the log even when no host
  // observer is set.
  RLOOP_LOGI("lifecycle", "[this=%p]2--2, deviceID=%d", static_cast<void*>(this), param.deviceId);
  if (m_observer == nullptr) return;
  DED_COST_SCOPE("onDeviceDestroyed");
  m_observer->onDeviceDestroyed(param);
}

void DeviceEventDelegate::onSurfaceCreated(const EGLSurfaceParam& param) {
  RLOOP_LOG(kRenderLoopLogInitTime, "lifecycle.inittime", "[this=%p]deviceID=%d, width=%d, height=%d",
            static_cast<void*>(this), param.deviceId, param.width, param.height);
  if (m_observer != nullptr) {
    DED_COST_SCOPE("onSurfaceCreated");
    m_observer->onSurfaceCreated(param);
  }
  // Runs after the observer has returned and also when there is none: the controller's surface
  // flag must follow the surface whether or not a host listens.
  if (m_controller != nullptr) m_controller->setSurfaceAvailable(param.deviceId, true);
}

void DeviceEventDelegate::onSurfaceChanged(const EGLSurfaceParam& param) {
  RLOOP_LOG(kRenderLoopLogInitTime, "lifecycle.inittime", "[this=%p]deviceID=%d, width=%d, height=%d",
            static_cast<void*>(this), param.deviceId, param.width, param.height);
  if (m_observer == nullptr) return;
  DED_COST_SCOPE("onSurfaceChanged");
  m_observer->onSurfaceChanged(param);
}

void DeviceEventDelegate::onSurfaceDestroyed(const EGLSurfaceParam& param) {
  RLOOP_LOGI("lifecycle", "[this=%p]1--2, deviceID=%d", static_cast<void*>(this), param.deviceId);
  if (m_observer != nullptr) {
    DED_COST_SCOPE("onSurfaceDestroyed");
    m_observer->onSurfaceDestroyed(param);
  }
  // Comes after the host's handler, so the controller still counts the surface as available while
  // the observer deals with its loss. Turning the two round would change what the host sees from
  // inside its callback.
  if (m_controller != nullptr) m_controller->setSurfaceAvailable(param.deviceId, false);
}

// Unlike its neighbours this event does not go to the observer. It is spread over the views of the
// device, so each one learns the new size and scale.
void DeviceEventDelegate::onSurfaceSizeUpdate(const EGLSurfaceParam& param) {
  if (m_controller == nullptr) return;
  RenderDeviceWrap device = m_controller->getDevicesManager().GetDevice(param.deviceId);
  if (device.Get() == nullptr) return;
  const size_t count = device->views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
    if (view == nullptr) continue;
    // Taps and long presses made on the old surface point at the wrong place.
    if (param.isNew != 0) {
      if (CMapMessageManager* messages = view->getMessageManager()) {
        messages->remove(MapMessageTypeClick);
        messages->remove(MapMessageTypeLongPress);
      }
    }
    // The view follows its surface (on its own queue): its device hooks are
    // its size receiver.
    IMapViewSizeReceiver& receiver = view->parts().deviceHooks;
    MapViewSurfaceSize size;
    size.width = param.width;
    size.height = param.height;
    // A scale of 0 tells the receiver that the device has no context scale, rather than passing on
    // a number that was never set.
    size.scale = device->surface().hasContextScale() ? device->surface().contextScale() : 0.0f;
    receiver.onSurfaceSize(view->getEngineId(), size);
  }
}

void DeviceEventDelegate::onRender(EGLDeviceID deviceId) {
  if (m_controller == nullptr) return;
  RenderDeviceWrap device = m_controller->getDevicesManager().GetDevice(deviceId);
  // Only a threaded device that does not own its EGL context goes on to the host. Threaded and
  // owning gives the controller's own logic frame, and so does an unthreaded device. An id without
  // a device takes that path too; the frame loop looks the device up again and skips it when there
  // is none.
  if (device.Get() == nullptr || !device->identity().isThreaded() || device->identity().ownsEGL()) {
    m_controller->frameLoop().doLogicalFunction(deviceId);
    return;
  }
  // A threaded device whose GL context the host owns: the host runs the frame.
  if (m_observer == nullptr) return;
  DED_COST_SCOPE("onRender");
  RLOOP_LOG(kRenderLoopLogInitTime, "lifecycle.inittime", "[this=%p]deviceID=%d", static_cast<void*>(this), deviceId);
  EGLRenderParam param;
  param.deviceId = deviceId;
  param.reserved = 0;
  m_observer->onRender(param);
}

void DeviceEventDelegate::onRenderASync(EGLDeviceID deviceId) {
  if (m_controller == nullptr) return;
  RenderDeviceWrap device = m_controller->getDevicesManager().GetDevice(deviceId);
  if (device.Get() == nullptr) return;
  CMapRenderSystem* system = device->surface().getMapRenderSystem();
  // The kind is tested before EGL ownership, so kinds 7 and 8 take the embedded path even if the
  // device owns its context. With another kind, or no render system, the device is rendered only
  // when it owns its EGL context; otherwise nothing happens here.
  if (system != nullptr && DedIsEmbeddedKind(system->getKind())) {
    m_controller->frameLoop().doUnity3dRenderASync(deviceId);
  } else if (device->identity().ownsEGL()) {
    m_controller->frameLoop().doRenderASync(deviceId);
  }
}

void DeviceEventDelegate::onAutoDropFrame(EGLDeviceID deviceId) {
  RLOOP_LOGI("maps", "[this=%p]deviceID = %d", static_cast<void*>(this), deviceId);
  if (m_observer == nullptr) return;
  DED_COST_SCOPE("onAutoDropFrame");
  m_observer->onAutoDropFrame(deviceId);
}

void DeviceEventDelegate::onDeviceEvent(const EGLDeviceEventParam& param) {
  RLOOP_LOGI("maps", "[this=%p]deviceID=%d, event kind=%d, number=%d, engineid=%d", static_cast<void*>(this),
             param.deviceId, param.kind, param.record.number, param.record.engineId);
  if (m_observer == nullptr) return;
  DED_COST_SCOPE("onDeviceEvent");
  m_observer->onDeviceEvent(param);
}

void DeviceEventDelegate::onRenderEvent(const EGLRenderEventParam& param) {
  // The two observers are independent: the second gets the event when the first is missing, and
  // after it when both are set. Each call has its own block so that its cost is measured and
  // logged separately.
  if (m_observer != nullptr) {
    DED_COST_SCOPE("onRenderEvent");
    m_observer->onRenderEvent(param);
  }
  if (m_secondObserver != nullptr) {
    DED_COST_SCOPE("onRenderEvent");
    m_secondObserver->onRenderEvent(param);
  }
}

}  // namespace veld
