// The devices facet of the map controller: creates a render device for a
// host surface, hands its EGL and surface life cycle to the device's GL
// thread as device messages (carried out by the init plugin's device
// message proxy), attaches, resizes and detaches the host window, changes
// the context scale, destroys devices and keeps the table of which engines
// are bound to which device.
//
// Threads: the host's UI and render threads call it. Slot claims and the
// destroy mark are serialised by the slot mutex, the engine table by the
// bind mutex; device look-ups take the registry's read lock. Host calls
// that need the GL thread (attach, size change, detach, destroy) post one
// device message and wait for that message's done flag, which is set on
// every path (handler run, handler skipped for a marked device, message
// dropped); after kDeviceMessageWaitMillis they log an error and fail.
// Called on the device's own GL thread they run the handler inline.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/device_event_sink.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_hooks.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/screen_shot_manager.h"
#include "map_modules/framework/device/surface_attr.h"
#include "map_modules/framework/initplugin/map_init_plugin.h"
#include "qtk/lock.h"

namespace veld {

class CMapRenderContext;
class CRenderOperatorImpl;

// Device modes (DeviceAttr::mode): which threads run the device and who
// owns its GL context.
enum DeviceMode : int32_t {
  kDeviceModeThreadedEGL = 0,  // own threads, own EGL context
  kDeviceModeSingleEGL = 1,    // no own threads, own EGL context
  kDeviceModeHostThread = 2,   // the host's thread and proxy, host's context
  kDeviceModeHostContext = 3,  // no own threads, host's context
};

// Longest wait of a host call for its device message (milliseconds).
inline constexpr uint32_t kDeviceMessageWaitMillis = 10000;
// Engines a device can be bound to.
inline constexpr int32_t kMaxEnginesPerDevice = 8;
// Memory budget of a device in MiB: clamped to this range (2047, not 2048:
// the budget is kept in bytes in a signed 32-bit value).
inline constexpr int32_t kDeviceMemoryBudgetMinMiB = 800;
inline constexpr int32_t kDeviceMemoryBudgetMaxMiB = 2047;
inline constexpr int32_t kDeviceMemoryBudgetShift = 20;
// Pause trace id of attach and detach.
inline constexpr int32_t kSurfacePauseTraceId = 2;
// Context scale: below this SDK level it is always 1; it stays within
// [min, max]; the shorter side renders at least kContextScaleShortSide
// pixels and the longer at least kContextScaleLongSide (unless the surface
// itself is smaller).
inline constexpr int32_t kContextScaleMinSdk = 26;
inline constexpr float kContextScaleMin = 0.5f;
inline constexpr float kContextScaleMax = 1.0f;
inline constexpr float kContextScaleShortSide = 720.0f;
inline constexpr float kContextScaleLongSide = 1280.0f;
// Longest text of getThreadCountInfo.
inline constexpr size_t kThreadCountInfoMax = 63;

// The effective context scale of a `width` x `height` surface for the
// requested scale at SDK level `sdk` (0 or below: unknown).
float EffectiveContextScale(int32_t sdk, bool renderInfoSwitch, int32_t width, int32_t height, float requested);
// The system's SDK level from "ro.build.version.sdk" (0 when unreadable).
int32_t ReadSdkLevel();

// The done flag of one device message: set once, waited on in a predicate
// loop.
class DeviceMessageDone {
 public:
  void set();
  bool isSet();
  // True when set within `timeoutMs`.
  bool wait(uint32_t timeoutMs);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_done = false;  // guarded by m_mutex
};
using DeviceMessageDonePtr = std::shared_ptr<DeviceMessageDone>;

// An object that must be released on one of its device's threads.
class IDeviceThreadObject {
 public:
  virtual ~IDeviceThreadObject() {}
  // True when it belongs to the GL thread, false for the logic thread.
  virtual bool belongsToGLThread() const = 0;
  // Runs on its thread right before the object is deleted there.
  virtual void onRelease() {}
};

// The screenshot operations of the devices facet, as the host's screenshot
// side sees them. Each looks the device up first; an unknown device or one
// marked to be destroyed does nothing (or answers 0).
class IDeviceScreenShotOperator {
 public:
  virtual ~IDeviceScreenShotOperator() {}
  // The screenshot manager's flag (caller's thread).
  virtual void setScreenShotFlag(EGLDeviceID deviceId, uint32_t flag) = 0;
  // Applied on the device's GL thread (at once when the caller is there,
  // else posted): the background-render flag for a back-surface mode, and
  // the mode in the screenshot manager.
  virtual void setScreenShotMode(EGLDeviceID deviceId, ScreenShotMode mode) = 0;
  // The mode stored in the screenshot manager; 0 without a device.
  virtual int32_t getScreenShotState(EGLDeviceID deviceId) = 0;
  // The method handed to the observer with each shot (GL thread).
  virtual void setScreenShotCallbackMethod(EGLDeviceID deviceId, int32_t method) = 0;
  // The region of the frame read back (caller's thread); a region that is
  // not inside the surface is refused when the shot is taken.
  virtual void setScreenShotRect(EGLDeviceID deviceId, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // Any manager parameter: the observer (BLGLParameterScreenCaptureCallback)
  // on the caller's thread, the others on the GL thread.
  virtual void setScreenShotParameter(int32_t parameter, EGLDeviceID deviceId, void* data, int32_t a, int32_t b,
                                      int32_t c, int32_t d) = 0;
};

class CDevicesOperatorImpl : public IDeviceScreenShotOperator {
 public:
  // `devices` is the controller's registry (not owned); `value` is kept.
  CDevicesOperatorImpl(CRenderDevicesManager* devices, uint64_t value);
  // DestroyAllGLDevices, then the engine table is cleared.
  ~CDevicesOperatorImpl() override;
  CDevicesOperatorImpl(const CDevicesOperatorImpl&) = delete;
  CDevicesOperatorImpl& operator=(const CDevicesOperatorImpl&) = delete;

  // --- set by the controller ---
  void setVsyncSwitch(bool on) { m_vsyncSwitch = on; }
  void setDefaultRenderVendor(int32_t vendor) { m_defaultVendor = vendor; }
  int32_t getDefaultRenderVendor() const { return m_defaultVendor; }
  void setGles2WarningEnable(bool on) { m_gles2Warning = on; }
  void setRenderOperator(CRenderOperatorImpl* op) { m_renderOperator = op; }
  // Handed to the proxy on every device creation (not owned).
  void setDeviceEventDelegate(IDeviceEventSink* sink) { m_eventSink = sink; }
  void setInitPlugin(MapInitPlugin* plugin) { m_initPlugin = MapInitPluginWrap(plugin); }
  MapInitPlugin* getInitPlugin() const { return m_initPlugin.Get(); }
  uint64_t getValue() const { return m_value; }

  // --- devices ---

  // A device in the lowest free slot; -1 when no slot is free, the mode is
  // refused (mode 2 without a thread proxy and a thread id, a mode outside
  // 0..3), there is no init plugin or the vendor has no render system.
  EGLDeviceID createDevice(EGLDeviceID shareDeviceId, const DeviceAttr& attr);
  // Marks the device, destroys its views, tears its GL side down on its GL
  // thread and clears its slot. False for an id without a device, a device
  // already marked, or a teardown that did not finish in time.
  bool destroyDevice(EGLDeviceID deviceId);
  // destroyDevice for ids 8 down to 0.
  void DestroyAllGLDevices();
  // A copy of the device's attributes; false without such a device.
  bool getDeviceConfig(EGLDeviceID deviceId, DeviceAttr* out);

  // Host window created, destroyed, changed: each returns once the GL thread
  // handled the message (false without a device or after the bound).
  bool attachRenderTargetToDevice(EGLDeviceID deviceId, const SurfaceAttr& surface);
  bool detachRenderTargetFromDevice(EGLDeviceID deviceId);
  bool deviceSizeChanged(EGLDeviceID deviceId, const SurfaceAttr& surface);
  // The render-resolution scale (caller's thread); false without a device.
  bool deviceContextScaleChanged(EGLDeviceID deviceId, float scale);

  // --- forwards ---
  int32_t getScreenShotReserved(EGLDeviceID /*deviceId*/) { return 0; }
  bool prepareDeviceContext(EGLDeviceID deviceId);
  // Stage hook 4, the device's presentFrame, stage hook 5; the result of
  // presentFrame (false without a device).
  bool presentDevice(EGLDeviceID deviceId);
  // The device's render context (valid while the device lives), or null.
  CMapRenderContext* getRenderContext(EGLDeviceID deviceId);
  // 1 when the device owns its context, is not marked and its render target
  // is ready; else 0.
  int32_t queryRenderTargetState(EGLDeviceID deviceId);
  // Releases `object` on its thread of the device: at once when the caller
  // is there, else posted. Without such a device the object is handed back
  // untouched; otherwise the answer is null.
  std::unique_ptr<IDeviceThreadObject> releaseOnDeviceThread(std::unique_ptr<IDeviceThreadObject> object,
                                                             EGLDeviceID deviceId);
  void setDeviceValuePair(int32_t key, int32_t a, int32_t b);
  // a in the low half, b in the high half; 0 when absent.
  int64_t getDeviceValuePair(int32_t key);
  // The device's post filter: installed, given parameters and destroyed on
  // the device's GL thread (at once when the caller is there, else posted).
  // False without a device; setDeviceFilter on the GL thread also answers
  // false when the device has no filter.
  bool installDeviceFilter(EGLDeviceID deviceId, std::unique_ptr<IDevicePostFilter> filter);
  bool setDeviceFilter(EGLDeviceID deviceId, const DeviceFilterParam& param);
  bool destroyDeviceFilter(EGLDeviceID deviceId);
  // "logicThreadCount:%lu,glThreadCount:%lu"; false without a device.
  bool getThreadCountInfo(EGLDeviceID deviceId, std::string* out);

  // --- screenshots ---
  void setScreenShotFlag(EGLDeviceID deviceId, uint32_t flag) override;
  void setScreenShotMode(EGLDeviceID deviceId, ScreenShotMode mode) override;
  int32_t getScreenShotState(EGLDeviceID deviceId) override;
  void setScreenShotCallbackMethod(EGLDeviceID deviceId, int32_t method) override;
  void setScreenShotRect(EGLDeviceID deviceId, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void setScreenShotParameter(int32_t parameter, EGLDeviceID deviceId, void* data, int32_t a, int32_t b, int32_t c,
                              int32_t d) override;
  IDeviceScreenShotOperator* getScreenShotOperator() { return this; }
  // Applies a shot mode on the device's GL thread; `tick` is the
  // monotonic microsecond the host asked for it.
  static void doSetScreenShotMode_(CGLRenderDevice* device, int32_t mode, int64_t tick);

  // --- engine table ---
  // False for a device id above 8, an engine already bound there or a full
  // device. `wholeSurface` has no effect.
  bool bindMapEngineToDevice(EGLDeviceID deviceId, int32_t engineId, bool wholeSurface);
  // False for a device id above 8 or an engine not bound there.
  bool unBindMapEngineFromDevice(EGLDeviceID deviceId, int32_t engineId);
  // Devices with bound engines in device order, at most `max`.
  int32_t getBoundDevices(int32_t* out, int32_t max);
  // Engines of the device's occupied slots in slot order, at most `max`.
  int32_t getBoundEngines(EGLDeviceID deviceId, int32_t* out, int32_t max);
  // Unbinds every engine of the device (its slot was cleared).
  void clearBoundEngines(EGLDeviceID deviceId);

  // --- device messages ---

  // Runs (on the GL thread) or posts the message of `type` for `device`;
  // surface created, surface changed and device created need `surface`.
  // Returns the message's done flag, already set when nothing was posted.
  DeviceMessageDonePtr pushDeviceMessage(GlESMessageType type, const RenderDeviceWrap& device,
                                         const SurfaceAttr* surface);

  // The threaded and owns-EGL flags of a device mode; false for a mode
  // that cannot be served (mode 2 without thread proxy and thread id, or a
  // mode outside 0..3).
  static bool getRenderDevicesMethod(int32_t mode, const DeviceAttr& attr, bool* threaded, bool* ownsEGL);

  // Claims the lowest free registry slot and stores the device `make`
  // returns for it, under the slot mutex (so two creators never take one
  // slot). -1 when no slot is free or `make` returns null.
  EGLDeviceID installDevice(const std::function<CGLRenderDevice*(EGLDeviceID)>& make);
  // Marks the device of `deviceId` to be destroyed under the slot mutex;
  // the device, or null when there is none or it was marked already.
  RenderDeviceWrap markForDestroy(EGLDeviceID deviceId);
  // Clears the slot of a device marked to be destroyed (or an empty slot);
  // a live device stays.
  void clearMarkedSlot(EGLDeviceID deviceId);
  // Clears the slots of devices whose teardown finished on their own
  // thread (a thread cannot stop itself).
  void clearFinishedSlots();

 private:
  RenderDeviceWrap createGLDeviceInner(const DeviceAttr& attr);
  // Waits for a message; logs `what` when the bound passed.
  bool waitMessage(const DeviceMessageDonePtr& done, EGLDeviceID deviceId, const char* what);
  // The message bodies on the GL thread.
  void runMessage(GlESMessageType type, const RenderDeviceWrap& device, SurfaceAttr* surface, int64_t tick);
  OrvoDeviceMessageProxy* proxy() const;

  CRenderDevicesManager* m_devices;  // not owned
  bool m_vsyncSwitch = false;
  int32_t m_defaultVendor = 0;
  bool m_gles2Warning = true;
  qtk::Mutex m_valueMutex;
  std::map<int32_t, std::pair<int32_t, int32_t>> m_valuePairs;  // guarded by m_valueMutex
  uint64_t m_value;
  CRenderOperatorImpl* m_renderOperator = nullptr;  // not owned
  IDeviceEventSink* m_eventSink = nullptr;          // not owned
  MapInitPluginWrap m_initPlugin;

  // The canvas views of every device made here (each device reaches its
  // list through its view tasks).
  CCanvasViewManager m_canvasViews;
  std::mutex m_slotMutex;
  // Devices whose teardown ran on their own thread; their slots are
  // cleared by the next call from another thread.
  std::vector<EGLDeviceID> m_finishedSlots;  // guarded by m_slotMutex
  qtk::Mutex m_attrMutex;
  DeviceAttr m_deviceAttrs[kMaxRenderDevices];  // guarded by m_attrMutex
  bool m_hasAttrs[kMaxRenderDevices] = {};      // guarded by m_attrMutex

  qtk::Mutex m_bindMutex;
  int32_t m_engines[kMaxRenderDevices][kMaxEnginesPerDevice];  // guarded by m_bindMutex; -1 free
  int32_t m_engineCounts[kMaxRenderDevices] = {};              // guarded by m_bindMutex
  int32_t m_devicesInUse = 0;                                  // guarded by m_bindMutex
};

}  // namespace veld
