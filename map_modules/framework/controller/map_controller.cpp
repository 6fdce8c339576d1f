#include "map_modules/framework/controller/map_controller.h"

#include <limits.h>
#include <stdio.h>

#include <algorithm>

#include "app/app_storage.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/sqlite/sqlite_blob_storage.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_styles_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/config/default_map_profile_document.h"
#include "map_modules/config/zv_config_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/controller/map_clear_background_cache_event.h"
#include "map_modules/framework/controller/map_controller_adapter.h"
#include "map_modules/framework/controller/map_monitor_manager.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "map_modules/framework/view_framework/zv_load_services.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "qtk/buffer.h"
#include "qtk/clock.h"
#include "qtk/file.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kSmartTileStoreFolder[] = "smart_tiles";

// The store folder of a blob store type (a data type): the directory name of
// its render folder kind's record; empty for a kind without a folder.
std::string StoreFolderName(int32_t storeType) {
  return data_engine::RenderStorageConfigManager::getInstance().getConfigForType(storeType).name;
}

}  // namespace

// The application-layer side of the POI layout cache and of the smart
// map's tiled layers: the blob stores of the map data directory (none
// without one), the layers' tiles in its "smart_tiles" folder.
class PoiLayoutStorageOwner : public orvo_app::IAppStorageOwner {
 public:
  explicit PoiLayoutStorageOwner(const std::string& directory) {
    if (directory.empty()) return;
    std::string tiles = directory;
    if (tiles.back() != '/') tiles.push_back('/');
    tiles += kSmartTileStoreFolder;
    // Without the folder the tiles are not kept; the other stores are.
    if (!qtk::IsDirectory(tiles.c_str()) && qtk::CreateDirectory(tiles.c_str(), true, false) != 0) tiles.clear();
    m_storage = std::make_unique<data_engine::SqliteBlobStorage>(directory, tiles, &StoreFolderName);
  }
  orvo_app::IAppStorage* GetStorage() override { return m_storage.get(); }

 private:
  std::unique_ptr<data_engine::SqliteBlobStorage> m_storage;
};

namespace {

constexpr char kCtrlTagInitTime[] = "lifecycle.inittime";
constexpr char kCtrlTagLifecycle[] = "lifecycle";
constexpr char kCtrlTagMaps[] = "maps";
// Posture of a new view: centre (world units), zoom.
constexpr double kCtrlInitialCenterX = 211642156.0;
constexpr double kCtrlInitialCenterY = 105354703.0;
constexpr float kCtrlInitialZoom = 3.0f;
// Suffix number of the configuration table texts ("%s_%d").
constexpr int32_t kCtrlConfigTableVersion = 25;

}  // namespace

std::string VersionedConfigTableName(const std::string& name) {
  char text[96];
  snprintf(text, sizeof text, "%s_%d", name.c_str(), kCtrlConfigTableVersion);
  return text;
}

namespace {

std::string CtrlTableText(const std::string& name) { return VersionedConfigTableName(name); }

}  // namespace

CZvOrvoController::CZvOrvoController()
    : m_devicesOperator(std::make_unique<CDevicesOperatorImpl>(&m_devices, 0)),
      m_languageController(std::make_unique<CZvLanguageController>()),
      m_viewQuery(std::make_unique<MapViewDeviceQuery>(&m_devices)) {
  MapLogPrint(256, kCtrlTagInitTime, __func__, __LINE__, "[this=%p][stage 1]", static_cast<void*>(this));
}

CZvOrvoController::~CZvOrvoController() {
  unInitialize();
  for (int32_t id = 0; id < kMaxRenderDevices; ++id) destroyDevice(id);
  m_devicesOperator.reset();
}

// ---------------------------------------------------------------------------
// Life cycle

bool CZvOrvoController::initialize(const MapEnv& env) {
  if (m_isInited) return false;
  const int64_t start = qtk::WallClockMillis();
  VELD_LOGI(kCtrlTagInitTime, "[this=%p][stage 2]begin, mapdatapath = %s, mapLanguage=%s, engine_version=%s",
            static_cast<void*>(this), env.mapDataPath.c_str(), env.language.c_str(),
            env.engineVersion.empty() ? kMapEngineVersion : env.engineVersion.c_str());
  {
    qtk::AutoLock lock(m_languageMutex);
    m_env = env;
  }
  // The cloud configuration, loaded from the host's service when asked for.
  m_cloudConfig = vitrel::MakeSmart<MapCloudConfigParam>();
  m_cloudConfig->setMapDataPath(env.mapDataPath);
  m_cloudConfig->setDebugFileSwitch(env.debugConfigFiles);
  m_cloudConfig->initialize(env.cloudConfigSwitch, env.cloudConfigService);
  m_networkType = 4;
  // The render operator paces the devices; the delegate runs their frames
  // through this controller and tells the host's observer of device events.
  m_renderOperator = vitrel::SmartPtr<CRenderOperatorImpl>::Adopt(new CRenderOperatorImplEx(&m_devices, false));
  m_eventDelegate = std::make_unique<DeviceEventDelegate>(this);
  m_renderOperator->setDelegate(m_eventDelegate.get());
  // The init plugin: the device factory and the device message proxy of
  // the devices facet, registered under a new process-wide id (the
  // registry keeps it alive).
  {
    MapInitPlugin* plugin = new MapInitPlugin();
    plugin->init(&env);
    MapInitPluginRegistry& plugins = MapInitPluginRegistry::instance();
    m_initPluginId = plugins.newId();
    plugins.registerPlugin(m_initPluginId, plugin);
    m_devicesOperator->setInitPlugin(plugin);
    plugin->Release();
  }
  // The performance schedule's debug file lives in the map data directory.
  m_perf.schedule().setDebugFileEnabled(env.debugConfigFiles);
  m_perf.schedule().setDataPath(env.mapDataPath);
  m_perf.startMonitor(m_cloudConfig.Get());
  m_devicesOperator->setDefaultRenderVendor(kVendorOpenGLES3);
  m_devicesOperator->setGles2WarningEnable(m_gles2WarningEnable);
  // New devices follow the cloud configuration's "VsyncThread" switch.
  m_devicesOperator->setVsyncSwitch(m_cloudConfig->vsyncThreadEnable);
  m_devicesOperator->setRenderOperator(m_renderOperator.Get());
  m_devicesOperator->setDeviceEventDelegate(m_eventDelegate.get());
  m_languageController->Initialize(&m_devices, env.language);
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = m_devices.GetDevice(id);
    if (device != nullptr) device->setRenderOperator(m_renderOperator.Get());
  }
  // Changes of the section reach the views of every device.
  m_cloudService = env.cloudConfigService;
  if (m_cloudService != nullptr) {
    m_cloudListener = std::make_unique<MapCloudConfigListener>(m_cloudConfig.Get(), &m_devices);
    m_cloudService->subscribe(kCloudConfigSection, m_cloudListener.get(), kCloudConfigListenerTag);
  } else {
    MapLogPrint(256, kCtrlTagInitTime, __func__, __LINE__, "[this=%p]m_cloudService is NULL", static_cast<void*>(this));
  }
  // The cloud-resource operator over the engine's bundle stores.
  if (veld::DataManagerImp* data = FindEngineDataManager()) {
    auto links = std::make_unique<maco::EngineDataServiceLinks>(data);
    if (links->getRuntimeCacheLoader() != nullptr) {
      m_cloudResLinks = std::move(links);
      m_cloudResDevices = std::make_unique<MapCloudResDevices>(&m_devices);
      m_cloudRes =
          std::make_unique<style_cloud::CZvCloudResUpdateOperator>(m_cloudResLinks.get(), m_cloudResDevices.get());
    }
  }
  makeStylesOperator();
  m_controllerEnv = std::make_unique<MapControllerEnv>(env, FindEngineDataManager());
  m_poiLayoutOwner = std::make_unique<PoiLayoutStorageOwner>(env.mapDataPath);
  m_poiLayoutCache = std::make_unique<PoiLayoutCache>(m_poiLayoutOwner.get());
  m_statesOperator.bind(this);
  m_businessDataOperator.bind(this);
  m_isInited = true;
  m_adapter = std::make_unique<CMapControllerAdapter>(this);
  m_initTime.store(qtk::WallClockMillis() - start, std::memory_order_release);
  MapLogPrint(256, kCtrlTagInitTime, __func__, __LINE__, "[this=%p][stage 3]end, step 2, m_initTime=%ld",
              static_cast<void*>(this), static_cast<long>(m_initTime.load(std::memory_order_relaxed)));
  return true;
}

bool CZvOrvoController::unInitialize() {
  const bool wasInited = m_isInited;
  VELD_LOGI(kCtrlTagLifecycle, "[this=%p]begin, step 4 m_isInited = %d", static_cast<void*>(this), wasInited ? 1 : 0);
  if (!wasInited) return false;
  m_perf.stopMonitor();
  m_statesOperator.bind(nullptr);
  m_businessDataOperator.bind(nullptr);
  m_nextEngineId.store(0, std::memory_order_relaxed);
  if (m_cloudService != nullptr) m_cloudService->unsubscribe(m_cloudListener.get());
  m_cloudService = nullptr;
  m_cloudListener.reset();
  m_languageController->clear();
  // Every device goes, and its views with it: their GL side is torn down
  // on their GL threads by the devices facet.
  RenderDeviceWrap held[kMaxRenderDevices];
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    held[id] = m_devices.GetDevice(id);
    if (held[id] != nullptr) releaseQueuedViewInits(held[id].Get());
  }
  DestroyAllGLDevices();
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    // Devices marked before (their slots still held) go as well.
    destroyDevice(id);
    // The device's threads are gone: initialisation tasks that never ran
    // let go of their views here (the views are no longer alive, so the
    // tasks only finish), before the device and its views are deleted.
    if (held[id] != nullptr) held[id]->processRenderTasks(kTaskMapViewInit);
    held[id] = nullptr;
  }
  m_stylesOperator.reset();
  m_devicesOperator->setRenderOperator(nullptr);
  m_devicesOperator->setDeviceEventDelegate(nullptr);
  if (MapInitPlugin* plugin = m_devicesOperator->getInitPlugin()) {
    if (OrvoDeviceMessageProxy* proxy = plugin->getDeviceMessageProxy()) proxy->setDeviceEventSink(nullptr);
  }
  m_devicesOperator->setInitPlugin(nullptr);
  MapInitPluginRegistry::instance().unregisterPlugin(m_initPluginId);
  m_initPluginId = 0;
  m_frameLoop.clearFrameObservers();
  if (m_renderOperator != nullptr) m_renderOperator->setDelegate(nullptr);
  m_renderOperator = nullptr;
  if (m_eventDelegate != nullptr) m_eventDelegate->clear();
  m_eventDelegate.reset();
  // The views are gone: no task or posted update reaches the operator.
  m_cloudRes.reset();
  m_cloudResDevices.reset();
  m_cloudResLinks.reset();
  // The views are gone: what they left pending is written, then the cache
  // and its storage go.
  m_poiLayoutCache->Flush();
  m_poiLayoutCache.reset();
  m_poiLayoutOwner.reset();
  m_controllerEnv.reset();
  m_cloudConfig = nullptr;
  m_adapter.reset();
  m_isInited = false;
  VELD_LOGI(kCtrlTagLifecycle, "[this=%p]end, step 4", static_cast<void*>(this));
  return true;
}

// ---------------------------------------------------------------------------
// Devices

int32_t CZvOrvoController::createDevice(const DeviceCreateParam& param) {
  // The slot is claimed and filled under the devices facet's slot mutex, so
  // this path and the facet's never take one slot twice.
  // A device made without a provider of its own shares the contexts of the
  // host's provider on the init plugin, as the devices facet's path does.
  ISharedContextProvider* shared = param.sharedContextProvider;
  if (shared == nullptr) {
    MapInitPlugin* plugin = m_devicesOperator->getInitPlugin();
    shared = plugin != nullptr ? plugin->getSharedContextProvider() : nullptr;
  }
  const int32_t slot = m_devicesOperator->installDevice([&](EGLDeviceID id) -> CGLRenderDevice* {
    CGLRenderDevice* device =
        new CGLRenderDevice(id, param.threaded, param.ownsEGL, shared, param.vendor, param.vsync, false);
    // A device that asks for no anti-aliasing gets single-sampled views.
    device->surface().setRequestedSamples(param.attr.needAntialiasing ? param.attr.sampleCount : 0);
    if (device->surface().getRenderSystem() == nullptr) {
      // The render engine makes no render system of this vendor's kind, and
      // nothing of a device works without one.
      VELD_REPORT("config", "[this=%p]createDevice: vendor %d has no render system, device refused",
                  static_cast<void*>(this), param.vendor);
      device->Release();
      return nullptr;
    }
    device->identity().setGles2WarningEnable(m_gles2WarningEnable);
    if (m_renderOperator != nullptr) device->setRenderOperator(m_renderOperator.Get());
    device->setNetworkServiceType(m_networkType);
    MessageThreadMode mode = param.threadMode;
    if (!param.threaded) mode = kThreadModeHost;
    device->initThreads(param.proxy, mode, param.option, param.hostThread);
    {
      qtk::AutoLock lock(m_bindMutex);
      m_deviceAttrs[id] = param.attr;
      m_deviceAttrs[id].deviceId = id;
    }
    m_devicesOperator->clearBoundEngines(id);
    m_frameLoop.restartFrameRateReport(id);
    return device;
  });
  if (slot < 0) VELD_REPORT("config", "[this=%p]createDevice: no device made", static_cast<void*>(this));
  return slot;
}

bool CZvOrvoController::destroyDevice(int32_t deviceId) {
  if (deviceId < 0 || deviceId >= kMaxRenderDevices) return false;
  if (m_devicesOperator->destroyDevice(deviceId)) return true;
  // A device already marked for destruction (its EGL side torn down) still
  // holds its slot and threads until the slot is cleared.
  m_devicesOperator->clearMarkedSlot(deviceId);
  m_devicesOperator->clearBoundEngines(deviceId);
  return false;
}

void CZvOrvoController::DestroyAllGLDevices() { m_devicesOperator->DestroyAllGLDevices(); }

std::unique_ptr<CMapClearBackGroundCacheEvent> CZvOrvoController::createDeviceEvent(int32_t kind,
                                                                                    EGLDeviceID deviceId) {
  if (kind != kDeviceEventClearBackgroundCache) return nullptr;
  return std::make_unique<CMapClearBackGroundCacheEvent>(this, static_cast<uint32_t>(deviceId));
}

bool CZvOrvoController::clearBackGroundCache(EGLDeviceID deviceId) {
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device == nullptr) return false;
  std::shared_ptr<CMapClearBackGroundCacheEvent> event = createDeviceEvent(kDeviceEventClearBackgroundCache, deviceId);
  device->post(
      kExecutorLogical, [event]() { event->run(); }, FailedFunc());
  return true;
}

void CZvOrvoController::setSurfaceAvailable(int32_t deviceId, bool available) {
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device != nullptr) device->frame().setRenderResumeFlg(available);
}

void CZvOrvoController::setNetworkServiceType(int32_t type) {
  VELD_LOGI(kCtrlTagLifecycle, "[this=%p]networkType =%d", static_cast<void*>(this), type);
  m_networkType = type;
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = m_devices.GetDevice(id);
    if (device != nullptr) device->setNetworkServiceType(type);
  }
}

void CZvOrvoController::setEGLDeviceEventObserver(IEGLDeviceEventObserver* observer) {
  if (m_eventDelegate == nullptr) return;
  VELD_LOGI(kCtrlTagLifecycle, "[this=%p]callback=%p", static_cast<void*>(this), static_cast<void*>(observer));
  m_eventDelegate->setObserver(observer);
}

int32_t CZvOrvoController::getDeviceIds(EGLDeviceID* out, int32_t capacity) {
  int32_t count = 0;
  for (EGLDeviceID id = 0; id < kMaxRenderDevices && count < capacity; ++id) {
    if (m_devices.GetDevice(id) != nullptr) out[count++] = id;
  }
  return count;
}

int32_t CZvOrvoController::getBoundEngineIds(EGLDeviceID deviceId, uint32_t* out, int32_t capacity) {
  int32_t engines[kMaxEnginesPerDevice];
  const int32_t count = m_devicesOperator->getBoundEngines(deviceId, engines, std::min(capacity, kMaxEnginesPerDevice));
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint32_t>(engines[i]);
  return count;
}

EGLDeviceID CZvOrvoController::findDeviceOfEngine(uint32_t engineId) {
  EGLDeviceID ids[kMaxRenderDevices];
  const int32_t deviceCount = getDeviceIds(ids, kMaxRenderDevices);
  for (int32_t i = 0; i < deviceCount; ++i) {
    uint32_t engines[kMaxEnginesPerDevice];
    const int32_t engineCount = getBoundEngineIds(ids[i], engines, kMaxEnginesPerDevice);
    for (int32_t j = 0; j < engineCount; ++j) {
      if (engines[j] == engineId) return ids[i];
    }
  }
  return -1;
}

bool CZvOrvoController::bindEngine(EGLDeviceID deviceId, uint32_t engineId, bool wholeSurface) {
  return m_devicesOperator->bindMapEngineToDevice(deviceId, static_cast<int32_t>(engineId), wholeSurface);
}

void CZvOrvoController::unbindEngine(EGLDeviceID deviceId, uint32_t engineId) {
  m_devicesOperator->unBindMapEngineFromDevice(deviceId, static_cast<int32_t>(engineId));
}

void CZvOrvoController::wakeDevice(uint32_t engineId) {
  // The device has nothing to wake; the look-up stays for the log.
  VELD_LOGI(kCtrlTagMaps, "[this=%p]engineid=%u, deviceid=%d", static_cast<void*>(this), engineId,
            findDeviceOfEngine(engineId));
}

void CZvOrvoController::setRenderResumeFlag(EGLDeviceID deviceId, bool flag) {
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device == nullptr) return;
  if (flag) m_languageController->ActiveSwitchLanguage();
  device->frame().setRenderResumeFlg(flag);
}

void CZvOrvoController::DynamicSwitchLanguage(const std::string& language) {
  VELD_LOGI(kCtrlTagLifecycle, "[this=%p]language=%s", static_cast<void*>(this), language.c_str());
  m_languageController->DynamicSwitchLanguage(language);
}

// ---------------------------------------------------------------------------
// Views

uint32_t CZvOrvoController::getNextEngineId() { return m_nextEngineId.fetch_add(1, std::memory_order_relaxed) + 1; }

bool CZvOrvoController::hasViewOfEngine(uint32_t engineId) {
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = m_devices.GetDevice(id);
    if (device != nullptr && device->views().findMapView(static_cast<int32_t>(engineId)) != nullptr) return true;
  }
  return findDeviceOfEngine(engineId) >= 0;
}

uint32_t CZvOrvoController::createMapView(IMapViewProxy* proxy, IMapViewObserver* observer, EGLDeviceID deviceId,
                                          const MapViewCreateParam& param, int32_t* error) {
  VELD_LOGI(kCtrlTagInitTime,
            "[this=%p]begin, [stage 4], this = %p, engineid = %d, proxy = %p, observer = %p, deviceId = %d, "
            "configTableName:%s screenWidth = %d, screenHeight = %d, width = %d, height = %d cachecount = %f "
            "onlineStoreCount = %d",
            static_cast<void*>(this), static_cast<void*>(this), param.engineId, static_cast<void*>(proxy),
            static_cast<void*>(observer), deviceId, param.configTableName.c_str(), param.screenWidth,
            param.screenHeight, param.width, param.height, static_cast<double>(param.cachecount),
            param.onlineStoreCount);
  int32_t code = kCreateViewOk;
  RenderDeviceWrap device;
  if (!m_isInited) {
    code = kCreateViewNotInitialized;
  } else if (deviceId < 0 || deviceId >= kMaxRenderDevices) {
    // Negative ids name no device either.
    code = kCreateViewBadDevice;
  } else if (param.width <= 0 || param.height <= 0 || param.screenWidth <= 0 || param.screenHeight <= 0) {
    code = kCreateViewZeroSize;
  } else if (param.engineId != 0 && hasViewOfEngine(static_cast<uint32_t>(param.engineId))) {
    code = kCreateViewEngineInUse;
  } else if ((device = m_devices.GetDevice(deviceId)) == nullptr) {
    code = kCreateViewNoDevice;
  } else if (param.configTableName.empty()) {
    code = kCreateViewNoConfigTable;
  }
  if (code == kCreateViewOk) {
    MapViewCreateParam init = param;
    code = createMapViewOnDevice(device.Get(), proxy, observer, init);
    if (code == kCreateViewOk) {
      if (error != nullptr) *error = kCreateViewOk;
      return static_cast<uint32_t>(init.engineId);
    }
  }
  if (error != nullptr) *error = code;
  VELD_LOGI(kCtrlTagLifecycle, "[this=%p]errorInfo:%d", static_cast<void*>(this), code);
  return 0;
}

int32_t CZvOrvoController::createMapViewOnDevice(CGLRenderDevice* device, IMapViewProxy* proxy,
                                                 IMapViewObserver* observer, MapViewCreateParam& init) {
  // Engine id, device and its threads.
  const int64_t start = qtk::WallClockMillis();
  if (init.engineId == 0) init.engineId = static_cast<int32_t>(getNextEngineId());
  const EGLDeviceID deviceId = device->identity().getDeviceId();
  init.deviceId = deviceId;
  init.glThreadId = device->threads().glThreadId();
  init.logicThreadId = device->threads().logicalThreadId();
  // The view's resource directory (where it reads its map configuration
  // document): the host's, else the engine environment's map data path.
  if (init.resPath.empty() && m_controllerEnv != nullptr)
    init.resPath = m_controllerEnv->innerEnv().GetResourceDirectory();
  DeviceAttr attr;
  if (!m_devicesOperator->getDeviceConfig(deviceId, &attr)) {
    qtk::AutoLock lock(m_bindMutex);
    attr = m_deviceAttrs[deviceId];
  }

  // The view factory of the device's render type makes the view; the
  // device prepares it.
  MapBusinessFactory* factory = GetMapBusinessFactory(device->identity().getVendor());
  MapBaseViewImpl* base = factory->createMapView(nullptr, &attr, &init, &m_resources,
                                                 device->threads().getThreadMessageProxy(), m_renderOperator.Get());
  CMapView* view = &base->getMapView();
  // Its texture and resource caches fetch through the host's resource loader.
  view->parts().resources.setHostResourceLoader(getResourceLoader());
  // Its framework initialises and flushes the controller's POI layout
  // cache.
  if (CZvOrvoFramework* framework = view->getFramework()) framework->SetPoiLayoutCache(m_poiLayoutCache.get());
  // Its smart map keeps the tiles of its tiled layers in the same stores.
  view->parts().resources.setSmartTileStore(m_poiLayoutOwner != nullptr ? m_poiLayoutOwner->GetStorage() : nullptr);
  device->prepareMapView(nullptr, view, &init);
  // Its widget overlays draw into canvas views of this controller.
  if (vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(view)) {
    overlays->widgetHosting().setWidgetCanvasViewFactory(
        [this](int32_t engine, int32_t size, const std::string& name) {
          return createCanvasView(static_cast<uint32_t>(engine), size, size, name);
        },
        [this](std::unique_ptr<canvas_2d::CanvasView> canvas) { destroyCanvasView(std::move(canvas)); });
    // Their pictures come through the host's resource loader.
    overlays->widgetHosting().setWidgetImageLoader(MakeHostWidgetImageLoader([this]() { return getResourceLoader(); }));
  }

  // Language, observer, style and proxy.
  view->InitLanguage(m_languageController->getLanguageTag(), m_languageController->getLanguageType());
  if (observer != nullptr) view->addObserver(observer);
  CMapStyle* style = new CMapStyle();
  view->parts().styling.setMapStyle(style);
  style->Release();
  style->setCloudResUpdateOperator(m_cloudRes.get());
  view->setMapViewProxy(proxy);
  style->GetStyleIconsList();
  style->StartUsageReport();

  // The cloud configuration of the view.
  MapCloudConfigForView(&view->parts().config, m_cloudConfig.Get(), std::string());

  // Attach the view to the device; the device hosts it from here on.
  const int32_t position = device->viewTasks().addMapBaseView(base);
  base->Release();
  if (position == INT_MAX) {
    VELD_LOGE(kCtrlTagLifecycle, "[this=%p]device %d refused engineid = %d", static_cast<void*>(this), deviceId,
              init.engineId);
    return kCreateViewEngineInUse;
  }

  // Density.
  vitrel::StateMachine* states = view->getStateMachine();
  if (states != nullptr) states->SetFloat(vitrel::kFloatStateDensity, attr.density);
  // The performance configuration waiting for this engine (or every view).
  m_perf.applyInitialPerfSchedule(view);

  // Configuration tables. A failure takes the attached view away again:
  // nothing of a half-made view may stay on the device.
  if (!loadConfigTables(view, init)) {
    device->destroyMapView(init.engineId);
    return kCreateViewConfigFailed;
  }

  // Bind the engine to the device (a refused binding takes the view away
  // again, like a failed table); the view's map state.
  if (!bindEngine(deviceId, static_cast<uint32_t>(init.engineId), init.wholeSurface)) {
    VELD_LOGE(kCtrlTagLifecycle, "[this=%p]device %d cannot bind engineid = %d", static_cast<void*>(this), deviceId,
              init.engineId);
    releaseQueuedViewInits(device);
    device->destroyMapView(init.engineId);
    return kCreateViewConfigFailed;
  }
  view->parts().setup.initMapState();

  // The network type.
  SendViewBusinessData(view, MAP_BUSINESSDATA_NETWORK_TYPE, m_networkType);

  // The view's initial posture: its rectangle on the device (the
  // whole surface from 0, 0 when asked), centred projection, zoom 3.
  if (CMapPostureImpl* posture = view->parts().postures.getMapPosture()) {
    MapPostureViewport viewport;
    viewport.left = init.wholeSurface ? 0 : init.x;
    viewport.top = init.wholeSurface ? 0 : init.y;
    viewport.width = init.width;
    viewport.height = init.height;
    posture->controls().setMapViewport(viewport, init.screenWidth, init.screenHeight, attr.density);
    posture->setMapCenter(kCtrlInitialCenterX, kCtrlInitialCenterY, 0.0);
    posture->setProjectionCenter(static_cast<float>(init.width) / 2.0f, static_cast<float>(init.height) / 2.0f);
    posture->setZoomLevel(kCtrlInitialZoom);
    posture->setRollAngle(0.0f);
    posture->setPitchAngle(0.0f);
    // The posture facet's working copy was made before the view had its
    // rectangle; it takes the initial posture, or its 1 x 1 viewport would
    // come back to the view as a pending change with the first frame.
    if (vitrel::SmartPtr<CMapPostureOperator> facet = GetMapPostureOperator(view))
      facet->frameSync().syncWorkingFromView();
  }

  // DPI and cloud states. They are written before the view's initialisation
  // task is queued: from then on the GL thread owns the view's state table
  // (the task reads and writes it), and the queue hand-over orders these
  // writes before it.
  const float dpi = init.mainView ? static_cast<float>(attr.dpi) : 1.0f;
  VELD_LOGI(kCtrlTagLifecycle, "[this=%p]carplay error check: isMainMap:%d, mainMapDpi:%f", static_cast<void*>(this),
            init.mainView ? 1 : 0, static_cast<double>(dpi));
  if (states != nullptr) {
    states->SetFloat(vitrel::kFloatStateDpi, dpi);
    const int32_t dpiValue =
        states->GetBool(vitrel::kBoolStateHalfWidthBorder) ? init.width / 2 : static_cast<int32_t>(dpi * 100);
    states->SetInt(vitrel::kIntStateDpiPercent, dpiValue);
    states->SetBool(vitrel::kBoolStateCloudState, m_cloudConfig->viewFlag235);
  }

  // The view's initialisation task runs with the device's next render.
  device->addTask(factory->createViewInitTask(view, deviceId), false);

  if (init.addToInitTime) m_initTime.fetch_add(qtk::WallClockMillis() - start, std::memory_order_acq_rel);

  // The main map starts rendering at once.
  if (init.mainView && m_renderOperator != nullptr) m_renderOperator->RequireRenderImmediately(deviceId, false);

  MapLogPrint(256, kCtrlTagInitTime, __func__, __LINE__, "[this=%p]end, engineId=%d", static_cast<void*>(this),
              init.engineId);
  return kCreateViewOk;
}

bool CZvOrvoController::loadConfigTables(CMapView* view, const MapViewCreateParam& init) {
  const std::string table = CtrlTableText(init.configTableName);
  VELD_LOGI(kCtrlTagLifecycle, "[this=%p]step 7, engineid = %d strConfigName: %s", static_cast<void*>(this),
            init.engineId, table.c_str());
  if (!SetConfigTable(view, table)) {
    VELD_REPORT(kCtrlTagLifecycle, "[this=%p]load config fail.", static_cast<void*>(this));
    return false;
  }
  std::string feature = init.featureProfileName;
  if (feature.empty() && init.mainView) feature = "mapfeatureprofile_1";
  VELD_LOGI(kCtrlTagMaps, "[this=%p]===feattureprofileigname:[%s]==", static_cast<void*>(this), feature.c_str());
  // The view loads its profile now, and again with every theme switch.
  if (MapViewThemes* themes = view != nullptr ? view->parts().styling.getThemes() : nullptr) {
    themes->setFeatureProfileName(feature);
  }
  if (!HasGlobalConfigTable(view)) {
    const std::string config = CtrlTableText(init.configName.empty() ? std::string("mapprofile_1") : init.configName);
    VELD_LOGI(kCtrlTagMaps, "[this=%p]===configname:[%s]==", static_cast<void*>(this), config.c_str());
    if (!SetGlobalConfigTable(view, kCtrlMapProfileTable, config)) {
      VELD_REPORT(kCtrlTagLifecycle, "[this=%p]load mapprofile fail.", static_cast<void*>(this));
      return false;
    }
    const std::string lane =
        CtrlTableText(init.laneProfileName.empty() ? std::string("laneprofile_1") : init.laneProfileName);
    VELD_LOGI(kCtrlTagMaps, "[this=%p]===configname:[%s]==", static_cast<void*>(this), lane.c_str());
    if (!SetGlobalConfigTable(view, kCtrlLaneProfileTable, lane)) {
      // The lane table is optional; the config manager warned with its name.
      VELD_LOGI(kCtrlTagLifecycle, "[this=%p]load laneProfile fail.", static_cast<void*>(this));
    }
    SelectConfigTable(view, kCtrlMapProfileTable);
  }
  return true;
}

bool CZvOrvoController::SetConfigTable(CMapView* view, const std::string& table) {
  CMapStyle* style = view != nullptr ? view->parts().styling.getMapStyle() : nullptr;
  if (style == nullptr || table.empty()) return false;
  return style->SetConfigTable(table);
}

bool CZvOrvoController::HasGlobalConfigTable(CMapView* /*view*/) { return false; }

void CZvOrvoController::SelectConfigTable(CMapView* view, int32_t index) {
  CZvMapUserParameter* parameters = view != nullptr ? view->parts().config.GetFrameworkEnv() : nullptr;
  CZvConfigManager* config = parameters != nullptr ? parameters->GetConfigWriter().GetConfigManager() : nullptr;
  if (config != nullptr) config->SetCurrentSet(index);
}

namespace {

// A profile name names a file of the resource directory only when it is a
// plain name: letters, digits, '_' and '-'.
bool CtrlPlainProfileName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// The map profile `name` of the view's resource directory: true with its
// text when the file exists and reads whole within the size limit.
bool CtrlReadResourceProfile(CMapView* view, const std::string& name, std::string* text) {
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  if (framework == nullptr || !CtrlPlainProfileName(name)) return false;
  const std::string& directory = framework->GetInnerMapEnv()->GetResourceDirectory();
  if (directory.empty()) return false;
  const qtk::File file(directory + "/" + name + kMapProfileFileSuffix);
  if (!file.Exists()) return false;
  const int64_t size = file.Size();
  if (size <= 0 || size > kMapProfileMaxFileBytes) return false;
  qtk::Buffer buffer;
  if (!file.ReadAll(static_cast<uint64_t>(size), &buffer) || buffer.Size() != static_cast<uint64_t>(size)) return false;
  text->assign(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(size));
  return true;
}

}  // namespace

// Table 0 is the map profile: the one of that name the view's style service
// has, else the host's file of that name in the view's resource directory
// (where its map configuration document is), else the built-in default
// profile.
bool CZvOrvoController::SetGlobalConfigTable(CMapView* view, int32_t index, const std::string& table) {
  if (table.empty()) return false;
  if (index != kCtrlMapProfileTable && index != kCtrlLaneProfileTable) return false;
  CZvMapUserParameter* parameters = view != nullptr ? view->parts().config.GetFrameworkEnv() : nullptr;
  CZvConfigManager* config = parameters != nullptr ? parameters->GetConfigWriter().GetConfigManager() : nullptr;
  if (config == nullptr) return false;
  config->SetCurrentSet(index);
  COrvoSrvStyleBase* style = view->parts().styling.getStyleService();
  if (index == kCtrlLaneProfileTable) {
    // The lane profile has no built-in default: the style service's, else
    // the host's file; neither is a failure the caller goes on from.
    if (style != nullptr && style->SetGlobalConfigTable(config, table.c_str())) return true;
    std::string laneProfile;
    if (!CtrlReadResourceProfile(view, table, &laneProfile)) return false;
    config->ResetCurrentSet();
    config->SetDataWithBuffer(laneProfile.data(), static_cast<int32_t>(laneProfile.size()));
    return true;
  }
  if (style != nullptr && style->SetGlobalConfigTable(config, table.c_str())) return true;
  std::string hostProfile;
  if (CtrlReadResourceProfile(view, table, &hostProfile)) {
    config->ResetCurrentSet();
    config->SetDataWithBuffer(hostProfile.data(), static_cast<int32_t>(hostProfile.size()));
    if (config->IsLoaded()) return true;
    VELD_LOGW(kCtrlTagMaps,
              "[this=%p]the map profile %s of the resource directory does not read: the built-in one is used",
              static_cast<void*>(this), table.c_str());
  }
  VELD_LOGI(kCtrlTagMaps, "[this=%p]no map profile %s installed: the built-in default profile is used",
            static_cast<void*>(this), table.c_str());
  const std::string document = DefaultMapProfileDocument();
  config->ResetCurrentSet();
  config->SetDataWithBuffer(document.data(), static_cast<int32_t>(document.size()));
  return config->IsLoaded();
}

void CZvOrvoController::releaseQueuedViewInits(CGLRenderDevice* device) {
  // A view destroyed before its first render still has its initialisation
  // task queued for the GL thread, and the task holds the view. The queued
  // initialisation tasks run there first: posted ahead of the view's
  // teardown (whose GPU stage goes to the same thread), they let go of the
  // view before it is deleted (a task whose view is no longer alive only
  // finishes).
  device->post(
      kExecutorGL, [device]() { device->processRenderTasks(kTaskMapViewInit); }, FailedFunc());
}

bool SendViewBusinessData(CMapView* view, int32_t type, int32_t value) {
  IInterfaceBase* facet = view != nullptr ? view->getInterfaceInner(kFacetBusinessData) : nullptr;
  if (facet == nullptr) return false;
  bool taken = false;
  if (facet->getInterfaceId() == kFacetBusinessData) {
    MapParameter parameter;
    parameter.value1 = value;
    taken = static_cast<CMapBusinessDataOperatorImpl*>(facet)->set(type, &parameter, nullptr, nullptr);
  }
  facet->Release();
  return taken;
}

bool CZvOrvoController::destroyMapView(uint32_t engineId) {
  const EGLDeviceID deviceId = findDeviceOfEngine(engineId);
  if (deviceId < 0) return false;
  VELD_LOGI(kCtrlTagInitTime, "[this=%p]deviceid=%d, engineid=%d", static_cast<void*>(this), deviceId,
            static_cast<int32_t>(engineId));
  unbindEngine(deviceId, engineId);
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device == nullptr) return true;
  releaseQueuedViewInits(device.Get());
  device->destroyMapView(static_cast<int32_t>(engineId));
  return true;
}

}  // namespace veld
