// The map controller: the one controller of the process that owns the render
// devices (nine slots), creates and destroys the map view of each engine on
// a device, and runs each device's logic frame and render.
//
// Member functions live in: map_controller.cpp (construction,
// initialisation, devices, views), map_controller_frames.cpp (the logic
// frame, the render and the cache clearing) and
// map_controller_perf_schedule.cpp (the performance schedule of the views
// and the watchdog). The parts the controller holds are declared below it
// and their bodies, built on the controller, live in its own sources
// (map_controller_<part>.cpp).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/cloud_config_service.h"
#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/config/map_env.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_cloud_res_devices.h"
#include "map_modules/framework/controller/map_controller_canvas.h"
#include "map_modules/framework/controller/map_controller_env.h"
#include "map_modules/framework/controller/map_controller_frame_loop.h"
#include "map_modules/framework/controller/map_controller_perf.h"
#include "map_modules/framework/controller/map_controller_states.h"
#include "map_modules/framework/controller/map_perf_schedule_wrapper.h"
#include "map_modules/framework/controller/map_view_device_query.h"
#include "map_modules/framework/controller/zv_language_controller.h"
#include "map_modules/framework/device/map_cloud_config_listener.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace orvo_app {
class INetworkService;
class IResourceLoader;
}  // namespace orvo_app

namespace data_engine {
class DataProvider;
}  // namespace data_engine

namespace canvas_2d {
class CanvasView;
}  // namespace canvas_2d

namespace veld {

class CMapView;
class MonitorManger;
class CMapClearBackGroundCacheEvent;
class CMapControllerAdapter;
class PoiLayoutCache;
class PoiLayoutStorageOwner;
class IMapViewObserver;
class IMapViewProxy;
class CMapStylesOperatorImpl;

// How a device is to be created.
struct DeviceCreateParam {
  bool threaded = true;
  bool ownsEGL = true;
  int32_t vendor = kVendorOpenGLES3;
  bool vsync = false;
  // Mode 0 or 1 for threaded devices; 2 runs on `hostThread` through `proxy`.
  MessageThreadMode threadMode = kThreadModeOwned;
  IThreadExecutorProxy* proxy = nullptr;
  void* option = nullptr;
  uint64_t hostThread = 0;
  ISharedContextProvider* sharedContextProvider = nullptr;
  // Density and DPI of the device's screen, handed to its views.
  DeviceAttr attr;
};

// What a view creation needs beyond the view's own parameters.
struct MapViewCreateParam : public MapViewInitParam {
  // Configuration table of the view (the hub passes "config_1"); empty is
  // refused with kCreateViewNoConfigTable.
  std::string configTableName;
  // Global configuration tables 0 and 1; empty names take the defaults.
  std::string configName;
  std::string laneProfileName;
  // Feature profile of the view; empty: "mapfeatureprofile_1" for the main
  // map, none for other views.
  std::string featureProfileName;
  // The view covers the whole device surface (posture rectangle from 0, 0).
  bool wholeSurface = false;
  // Add the creation time to the controller's initialisation time.
  bool addToInitTime = false;
  int32_t onlineStoreCount = 5000;
};

// Error codes of createMapView.
enum CreateMapViewError : int32_t {
  kCreateViewOk = 0,
  kCreateViewNotInitialized = -1,
  kCreateViewBadDevice = -2,
  kCreateViewZeroSize = -3,
  kCreateViewEngineInUse = -4,
  kCreateViewNoDevice = -5,
  kCreateViewNoConfigTable = -7,
  // A configuration table could not be loaded or the device refused the
  // view: the view was detached and destroyed again.
  kCreateViewConfigFailed = -8,
};

// Frame information of a device's logic frame and render (wall clock,
// microseconds).
struct MapLogicFrameInfo {
  bool check = false;
  int64_t startMicros = 0;
  int64_t endMicros = 0;
  int64_t frameCount = 0;
};
struct MapRenderFrameInfo {
  int64_t startMicros = 0;
  int64_t endMicros = 0;
  int64_t frameCount = 0;
};

// Observer of one device's frames; called on the thread that runs the frame
// and only for single-device calls (never for kAllRenderDevices).
class IMapFrameObserver {
 public:
  virtual ~IMapFrameObserver() {}
  virtual void onLogicFrame(const MapLogicFrameInfo& /*info*/) {}
  virtual void onRenderFrame(const MapRenderFrameInfo& /*info*/) {}
  // At most once a second: the measured rate times 10, zero, the first
  // engine bound to the device and the device's set rate.
  virtual void onFrameRate(int32_t /*fpsTimes10*/, int32_t /*zero*/, int32_t /*engineId*/, int32_t /*setFps*/) {}
};

// Hands a performance configuration to the view's performance controller
// and names the view's map profile after it; false without a view or a
// performance controller (logic thread).
bool ApplyDevicePerfConfig(CMapView* view, const DevicePerfConfig& config);

// Device events of the render (EGLRenderEventParam::eventCode).
enum MapRenderEvent : int32_t {
  kRenderEventBegin = 0,
  kRenderEventCurrent = 1,
  kRenderEventBeforeDraw = 2,
  kRenderEventAfterDraw = 3,
  kRenderEventAfterDraw2 = 4,
  kRenderEventSwapped = 5,
  kRenderEventSlowFrames = 6,
};

// Renders above this many milliseconds are slow; this many in a row raise
// kRenderEventSlowFrames once.
inline constexpr int64_t kSlowFrameMillis = 200;
inline constexpr int32_t kSlowFrameRun = 5;
// Least distance of two frame-rate reports of a device (microseconds).
inline constexpr uint32_t kFrameRateReportMicros = 1000001;

// The name under which a view loads the configuration table `name` (a
// map profile, the lane profile, the view's configuration): the name with
// the tables' version appended ("mapprofile_1" -> "mapprofile_1_25"). A
// host's map profile file in the view's resource directory is named so,
// with kMapProfileFileSuffix.
std::string VersionedConfigTableName(const std::string& name);

// The global configuration tables of a view: the map profile and the lane
// profile.
inline constexpr int32_t kCtrlMapProfileTable = 0;
inline constexpr int32_t kCtrlLaneProfileTable = 1;

// Business data `type` with a 32-bit value for `view`; false without its
// business-data facet or when refused.
bool SendViewBusinessData(CMapView* view, int32_t type, int32_t value);

class CZvOrvoController {
 public:
  CZvOrvoController();
  // unInitialize, then destroys the devices still registered.
  virtual ~CZvOrvoController();
  CZvOrvoController(const CZvOrvoController&) = delete;
  CZvOrvoController& operator=(const CZvOrvoController&) = delete;

  // --- life cycle -------------------------------------------------------------

  // Loads the cloud configuration (and follows its "engine_render" section
  // when the host has a service), makes the render operator and the device
  // event delegate and marks the controller initialised; false (and nothing
  // changes) when it already is.
  virtual bool initialize(const MapEnv& env);
  // Destroys every device and what initialize made; returns whether the
  // controller was initialised.
  virtual bool unInitialize();
  bool isInitialized() const { return m_isInited; }
  // Milliseconds initialize took, plus the creations that asked to be added.
  int64_t getInitTime() const { return m_initTime.load(std::memory_order_acquire); }

  // --- views ------------------------------------------------------------------

  // Creates the map view of an engine on device `deviceId` and returns its
  // engine id (the parameters' id, or the next one when that is 0); 0 on
  // failure. `error` (optional) receives a CreateMapViewError.
  virtual uint32_t createMapView(IMapViewProxy* proxy, IMapViewObserver* observer, EGLDeviceID deviceId,
                                 const MapViewCreateParam& param, int32_t* error);
  // Unbinds the engine from its device and has the device destroy its view;
  // false when no device holds the engine.
  virtual bool destroyMapView(uint32_t engineId);
  // A canvas view of `width` x `height` named `name` for the map of
  // `engineId`, with the scale of the device that holds the map; none when
  // no device holds it. The device attaches it to its render system on the
  // render thread. The widget overlays of the controller's views get their
  // canvas view here.
  std::unique_ptr<canvas_2d::CanvasView> createCanvasView(uint32_t engineId, int32_t width, int32_t height,
                                                          const std::string& name);
  // Disposes of a canvas view made by createCanvasView: its device tears
  // down its render side and deletes it on the render thread (here when no
  // device holds it any more).
  void destroyCanvasView(std::unique_ptr<canvas_2d::CanvasView> view);
  // Adds one to the engine id counter and returns it (the first id is 1).
  uint32_t getNextEngineId();
  // The device that holds the engine, or -1.
  EGLDeviceID findDeviceOfEngine(uint32_t engineId);
  // Engine ids bound to the device in the order of the devices facet's
  // engine slots (at most eight are written to `out`); returns the count
  // written.
  int32_t getBoundEngineIds(EGLDeviceID deviceId, uint32_t* out, int32_t capacity);
  // Ids of the existing devices (at most nine); returns the count.
  int32_t getDeviceIds(EGLDeviceID* out, int32_t capacity);
  // Wakes the device of an engine (the device has nothing to wake).
  void wakeDevice(uint32_t engineId);
  // Pauses (false) or resumes (true) the rendering of a device; a resume
  // first has the language controller re-read the host's language.
  void setRenderResumeFlag(EGLDeviceID deviceId, bool flag);
  // The language of every view: the language controller takes the tag and
  // posts it to the views of every device.
  void DynamicSwitchLanguage(const std::string& language);
  // The language controller (its tag: the current language).
  CZvLanguageController* getLanguageController() const { return m_languageController.get(); }

  // --- services handed in by the controller hub ------------------------------

  // The loader of asynchronous resource requests (not owned; null: none).
  void setResourceLoader(orvo_app::IResourceLoader* loader) { m_resourceLoader.store(loader); }
  orvo_app::IResourceLoader* getResourceLoader() const { return m_resourceLoader.load(); }
  // The map data service (not owned); set before initialize.
  void setDataService(data_engine::DataProvider* service) { m_dataService.store(service); }
  data_engine::DataProvider* getDataService() const { return m_dataService.load(); }

  // The POI layout cache of every view, made by initialize (its store files
  // in the map data directory; no storage without one); null before
  // initialize and after unInitialize. Views call its Init once and its
  // Flush whenever NeedsFlush holds.
  PoiLayoutCache* getPoiLayoutCache() const { return m_poiLayoutCache.get(); }

  // --- devices ----------------------------------------------------------------

  // Creates a device in the lowest free slot and returns its id; -1 when no
  // slot is free or the vendor's render system cannot be created. After
  // initialize the device is given the controller's render operator.
  int32_t createDevice(const DeviceCreateParam& param);
  // Marks the device to be destroyed and clears its slot (its threads stop;
  // the device goes with its last reference). False for an unknown id.
  bool destroyDevice(int32_t deviceId);
  // The host surface of a device came (true) or went (false): rendering of
  // its views resumes or pauses.
  void setSurfaceAvailable(int32_t deviceId, bool available);
  // The GLES2-warning switch of new devices (this controller's and its
  // devices facet's).
  void setGles2WarningEnable(bool enable) {
    m_gles2WarningEnable = enable;
    m_devicesOperator->setGles2WarningEnable(enable);
  }
  void setNetworkServiceType(int32_t type);
  int32_t getNetworkServiceType() const { return m_networkType; }

  CRenderDevicesManager& getDevicesManager() { return m_devices; }
  // The controller-level operators (bound from initialize to unInitialize;
  // unbound they answer false).
  CMapControllerStatesOperator* getStatesOperator() { return &m_statesOperator; }
  CMapControllerBusinessDataOperator* getBusinessDataOperator() { return &m_businessDataOperator; }
  // The devices facet (lives as long as the controller; it creates devices
  // once initialize gave it the init plugin).
  CDevicesOperatorImpl* getDevicesOperator() const { return m_devicesOperator.get(); }
  // The styles facet over the views of every device and the cloud-resource
  // operator (map_controller_styles.cpp; null outside initialize and
  // unInitialize).
  CMapStylesOperatorImpl* getStylesOperator() const { return m_stylesOperator.get(); }
  // The views of every device by engine id.
  MapViewDeviceQuery* getViewQuery() const { return m_viewQuery.get(); }
  // The flat adapter over the controller (null before initialize).
  CMapControllerAdapter* getAdapter() const { return m_adapter.get(); }
  // The controller's environment bundle (null outside initialise and
  // uninitialise).
  MapControllerEnv* getControllerEnv() const { return m_controllerEnv.get(); }
  // Id of the init plugin in the process-wide registry (0 before
  // initialize).
  uint32_t getInitPluginId() const { return m_initPluginId; }
  // Destroys every device through the devices facet, 8 down to 0.
  void DestroyAllGLDevices();
  // The device event of `kind` for a device (kind 1: clear the background
  // caches); none for other kinds.
  std::unique_ptr<CMapClearBackGroundCacheEvent> createDeviceEvent(int32_t kind, EGLDeviceID deviceId);
  // Runs the clear-background-cache event on the device's logic thread;
  // false without such a device.
  bool clearBackGroundCache(EGLDeviceID deviceId);
  // Null before initialize.
  CRenderOperatorImpl* getRenderOperator() const { return m_renderOperator.Get(); }
  DeviceEventDelegate* getDeviceEventDelegate() const { return m_eventDelegate.get(); }
  // Stored in the device event delegate (nothing before initialize).
  void setEGLDeviceEventObserver(IEGLDeviceEventObserver* observer);
  // The cloud configuration (null before initialize). Its
  // maxRecordGLErrorCount limits the GPU error logs per controller lifetime
  // (below 1: no checks); viewFlag235 goes to new views.
  MapCloudConfigParam* getCloudConfig() const { return m_cloudConfig.Get(); }
  style_cloud::CZvCloudResUpdateOperator* getCloudResOperator() const { return m_cloudRes.get(); }

  // --- frames (map_controller_frame_loop.h) ----------------------------------
  MapControllerFrameLoop& frameLoop() { return m_frameLoop; }

  // --- performance schedules and the watchdog (map_controller_perf.h) --------
  MapControllerPerf& perf() { return m_perf; }

 protected:
  // Configuration tables of a new view: the style configuration table
  // through the view's style service; whether the view has its global
  // tables already (it never has: they are set for every new view); global
  // table 0, the map profile (the style service's, else the built-in
  // default profile), and 1, the lane profile. False when a table was not
  // loaded.
  // The lane profile comes from the style service or the host's file of
  // that name; it has no built-in default.
  virtual bool SetConfigTable(CMapView* view, const std::string& table);
  virtual bool HasGlobalConfigTable(CMapView* view);
  virtual bool SetGlobalConfigTable(CMapView* view, int32_t index, const std::string& table);
  // Makes global table `index` the view's current one.
  void SelectConfigTable(CMapView* view, int32_t index);

 private:
  // createMapView after validation; returns an error code.
  int32_t createMapViewOnDevice(CGLRenderDevice* device, IMapViewProxy* proxy, IMapViewObserver* observer,
                                MapViewCreateParam& init);
  bool loadConfigTables(CMapView* view, const MapViewCreateParam& init);
  // Before views of the device are destroyed.
  void releaseQueuedViewInits(CGLRenderDevice* device);
  // Is a view of `engineId` attached to any device?
  bool hasViewOfEngine(uint32_t engineId);
  // False when the devices facet refused the binding.
  bool bindEngine(EGLDeviceID deviceId, uint32_t engineId, bool wholeSurface);
  void unbindEngine(EGLDeviceID deviceId, uint32_t engineId);

  CRenderDevicesManager m_devices;
  // The canvas views made by createCanvasView and not given back yet.
  CanvasViewHosts m_canvasHosts;
  CMapControllerStatesOperator m_statesOperator;
  CMapControllerBusinessDataOperator m_businessDataOperator;
  MapEnv m_env;
  std::unique_ptr<MapControllerEnv> m_controllerEnv;
  MapControllerPerf m_perf{*this};
  int32_t m_networkType = 4;
  std::unique_ptr<DeviceEventDelegate> m_eventDelegate;
  bool m_isInited = false;
  std::atomic<int64_t> m_initTime{0};
  std::atomic<uint32_t> m_nextEngineId{0};
  vitrel::SmartPtr<CRenderOperatorImpl> m_renderOperator;
  MapViewResourceManager m_resources;
  vitrel::SmartPtr<MapCloudConfigParam> m_cloudConfig;
  orvo_app::ICloudConfigService* m_cloudService = nullptr;
  std::unique_ptr<MapCloudConfigListener> m_cloudListener;
  // The cloud resources of every view: one update operator over the
  // engine's stores (none without a data manager and its runtime cache).
  std::unique_ptr<maco::DataServiceLinks> m_cloudResLinks;
  std::unique_ptr<MapCloudResDevices> m_cloudResDevices;
  std::unique_ptr<style_cloud::CZvCloudResUpdateOperator> m_cloudRes;
  // The storage owner outlives the cache that reaches storage through it.
  std::unique_ptr<PoiLayoutStorageOwner> m_poiLayoutOwner;
  std::unique_ptr<PoiLayoutCache> m_poiLayoutCache;
  MapControllerFrameLoop m_frameLoop{*this};
  bool m_gles2WarningEnable = true;
  std::atomic<orvo_app::IResourceLoader*> m_resourceLoader{nullptr};
  std::atomic<data_engine::DataProvider*> m_dataService{nullptr};
  // Guards the language of m_env once views are being created.
  mutable qtk::Mutex m_languageMutex;

  // The attributes of the devices made by createDevice (the devices
  // facet keeps those of its own devices).
  qtk::Mutex m_bindMutex;
  DeviceAttr m_deviceAttrs[kMaxRenderDevices];  // guarded by m_bindMutex
  // The devices facet holds the engine table; the language controller the
  // language of every view; both live as long as the controller.
  std::unique_ptr<CDevicesOperatorImpl> m_devicesOperator;
  std::unique_ptr<CZvLanguageController> m_languageController;
  std::unique_ptr<MapViewDeviceQuery> m_viewQuery;
  std::unique_ptr<CMapControllerAdapter> m_adapter;
  uint32_t m_initPluginId = 0;
  // Made once the cloud-resource operator is there, destroyed before it.
  std::unique_ptr<CMapStylesOperatorImpl> m_stylesOperator;
  void makeStylesOperator();
};

}  // namespace veld
