/*
 * Owns the map controller and turns an engine's records into the environment, devices and views
 * the controller works with. The usual order is initialize, allocateDevice, createMapView, and at
 * the end destroyMapView before the device is released. Each view made here gets an entry that the
 * caller owns, while the hub indexes it by engine id; mode and state calls find their view through
 * that index. The index has a reader-writer lock and the main-view fields have a mutex of their
 * own, and the two are not held at the same time.
 */
#include "engine/orvo_controller_hub.h"

#include <string.h>

#include <mutex>
#include <string>

#include "app/app_context.h"
#include "app/resource_request.h"
#include "engine/engine_init_params.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/orvo_map_view_proxy.h"
#include "map_data/provider/data_provider.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_styles_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/map_render_context.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/log.h"
#include "render/gles/egl_helper.h"

namespace {

constexpr char kHubLogTag[] = "paas.main";
// Longest map data path handed to the controller, in bytes.
constexpr size_t kHubMaxDataPath = 255;
// Controller states kept by the controller itself; all others belong to
// the engine's view.
constexpr int32_t kHubControllerStates[] = {2, 3, 17};

bool HubIsControllerState(int32_t type) {
  for (int32_t state : kHubControllerStates) {
    if (state == type) return true;
  }
  return false;
}

// The length counts 16-bit units and includes the closing zero. A text that does not fit is cut,
// not refused: "1.2.3" into 4 units gives "1.2" and the zero, and a length of 1 gives just the
// zero. A null buffer or a length below 1 answers -1 and writes nothing.
int32_t HubWriteVersion(uint16_t* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return -1;
  const char* version = veld::kMapEngineVersion;
  int32_t i = 0;
  // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended to 0xff80 and
  // up where char is signed.
  for (; i < length - 1 && version[i] != '\0'; ++i) buffer[i] = static_cast<uint16_t>(static_cast<uint8_t>(version[i]));
  buffer[i] = 0;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Controller factory

std::unique_ptr<veld::CZvOrvoController> OrvoControllerFactory::createController() {
  return std::make_unique<veld::CZvOrvoController>();
}

int32_t OrvoControllerFactory::getEngineVersion(uint16_t* buffer, int32_t length) {
  return HubWriteVersion(buffer, length);
}

// Gives the same text and the same results as getEngineVersion.
int32_t OrvoControllerFactory::getEngineVersion2(uint16_t* buffer, int32_t length) {
  return HubWriteVersion(buffer, length);
}

// ---------------------------------------------------------------------------
// Life cycle

OrvoControllerHub::OrvoControllerHub() : m_factory(std::make_unique<OrvoControllerFactory>()) {
  // The controller exists from here on, but it is initialised later, once initialize has a map
  // data path for it.
  m_controller = m_factory->createController();
}

OrvoControllerHub::~OrvoControllerHub() {
  // The controller stops asking the handler before the handler goes.
  if (m_controller != nullptr) m_controller->setResourceLoader(nullptr);
  m_resourceHandler.store(nullptr);
  m_resourceHandlerOwner.reset();
  if (m_controller != nullptr) {
    m_controller->unInitialize();
    m_controller.reset();
  }
  m_factory.reset();
  std::unique_lock<std::shared_mutex> lock(m_entriesLock);
  // The map holds plain pointers, so clearing it deletes no entry; those belong to the callers of
  // createMapView.
  m_entries.clear();
}

veld::MapEnv OrvoControllerHub::BuildMapEnv(const EngineInitParams& params, const std::string& mapDataPath) {
  veld::MapEnv env;
  // Keeps the low eight bits: a setting of 0x1ff arrives as 0xff.
  env.setting = static_cast<uint8_t>(params.setting & 0xff);
  env.mode = params.mode;
  env.language = OrvoLanguageCode(params.languageIndex);
  env.cloudConfigSwitch = true;
  const orvo_app::AppServices& services = orvo_app::AppContext::get().getServices();
  env.networkService = services.networkService;
  env.cloudConfigService = services.cloudConfigService;
  // A longer path is shortened rather than refused: of 300 bytes the first 255 are passed on.
  env.mapDataPath = mapDataPath.substr(0, kHubMaxDataPath);
  return env;
}

bool OrvoControllerHub::initialize(const EngineInitParams& params, data_engine::DataProvider* dataService) {
  data_engine::IMapDataPathProvider* paths = dataService != nullptr ? dataService->pathProvider() : nullptr;
  // Set before the path is checked, so the controller has the data service even when this method
  // answers false.
  m_controller->setDataService(dataService);
  const std::string path = paths != nullptr ? paths->getMapDataPath() : std::string();
  // One test covers three cases: no data service, a service without a path provider, and a
  // provider whose path is empty.
  if (path.empty()) {
    platform::LogPrint(platform::kLogError, kHubLogTag, "hub: no map data path, the controller stays uninitialised");
    return false;
  }
  return m_controller->initialize(BuildMapEnv(params, path));
}

// ---------------------------------------------------------------------------
// Engines and devices

void OrvoControllerHub::registerEngine(IOrvoEngine* engine, IOrvoEngineCallback* callback, bool enabled) {
  // The handler is made by the first engine that registers and shared by the later ones; call_once
  // keeps two engines registering at once from making two.
  std::call_once(m_resourceHandlerOnce, [this]() {
    m_resourceHandlerOwner = std::make_unique<orvo_app::ResourceRequestHandler>();
    m_resourceHandler.store(m_resourceHandlerOwner.get());
  });
  orvo_app::ResourceRequestHandler* handler = m_resourceHandler.load();
  if (enabled) {
    // A callback that serves no resource requests removes the engine too.
    std::shared_ptr<orvo_app::IResourceRequestListener> listener;
    if (callback != nullptr) listener = callback->getResourceListener();
    handler->registerListener(engine, std::move(listener), true);
  }
  // Done on every call, also with `enabled` false; in that case the engine's own registration
  // stays as it was.
  m_controller->setResourceLoader(handler);
}

void OrvoControllerHub::FillDeviceAttr(const EngineInitRecord& record, veld::DeviceAttr* attr) {
  attr->displayHandle = record.displayHandle;
  attr->surfaceHandle = record.surfaceHandle;
  attr->density = record.deviceFloat;
  attr->viewportDensity = record.firstFloat;
  attr->hostValue = record.thirdFloat;
  attr->unitScale = 1.0f;
  attr->reserved = 0;
  attr->flags = record.reserved16;
  attr->needAntialiasing = record.needAntialiasing != 0;
  attr->sampleCount = record.sampleCount;
  attr->sampleQuality = record.sampleExtra;
  attr->executor = record.executor;
  attr->executorId = -1;
  attr->threadId = record.threadId;
  attr->deviceThreadMode = record.deviceThreadMode;
  attr->videoMemoryBudget = 800;
  // A value that is not above 0 names no render system, which makes allocateDevice ask the display
  // instead.
  attr->renderVendor = -1;
  attr->threadProxy = record.threadProxy;
}

int32_t OrvoControllerHub::allocateDevice(const EngineInitRecord& record, bool inHostContext) {
  veld::DeviceCreateParam param;
  // In a host context the EGL objects belong to the host, so the device is told that it does not
  // own them.
  param.ownsEGL = !inHostContext;
  FillDeviceAttr(record, &param.attr);
  // The mode comes from the host as a plain number. It is cast to the enum only when it is one of
  // the three known modes; another number falls back to the owned thread.
  switch (param.attr.deviceThreadMode) {
    case veld::kThreadModeHost:
    case veld::kThreadModeOwned:
    case veld::kThreadModeProxy:
      param.threadMode = static_cast<veld::MessageThreadMode>(param.attr.deviceThreadMode);
      break;
    default:
      param.threadMode = veld::kThreadModeOwned;
      break;
  }
  param.proxy = param.attr.threadProxy;
  param.option = param.attr.executor;
  param.hostThread = param.attr.threadId;
  if (param.attr.renderVendor > 0) {
    param.vendor = param.attr.renderVendor;
  } else if (!vitrel::EglHelper::DisplayOffersGLES3()) {
    // A host that names no render system gets the one its display supports:
    // the OpenGL ES 3 render system refuses an ES 2 context, and views take
    // their device's render system when they are made, so the choice is made
    // here, before the device exists.
    param.vendor = veld::kVendorOpenGLES2;
  }
  return m_controller->createDevice(param);
}

bool OrvoControllerHub::releaseDevice(int32_t deviceId) {
  m_controller->destroyDevice(deviceId);
  // The answer is true for an unknown id as well, since the controller's own result is not looked
  // at.
  return true;
}

// ---------------------------------------------------------------------------
// Views

std::unique_ptr<veld::MapViewEntry> OrvoControllerHub::createMapView(int32_t deviceId, IOrvoEngineCallback* callback,
                                                                     const EngineFrameRecord& record) {
  // Works in four steps: fill the parameters, claim the main-view place, let the controller make
  // the view, then wrap view and proxy in an entry and index it. A refusal in the third step
  // returns null before an entry exists.
  veld::MapViewCreateParam param;
  param.deviceId = record.deviceValue;
  param.engineId = record.engineId;
  param.glThreadId = record.value64;
  param.taskThreadCount = record.taskThreadCount;
  param.wholeSurface = record.wholeSurface != 0;
  param.cachecount = record.cacheCount;
  param.x = record.viewX;
  param.y = record.viewY;
  param.width = record.viewWidth;
  param.height = record.viewHeight;
  param.screenWidth = record.screenWidth;
  param.screenHeight = record.screenHeight;
  param.configTableName = "config_1";
  {
    std::lock_guard<std::mutex> lock(m_mainViewLock);
    // Copied under the lock that setViewExtendConfig takes, so a later change of the config
    // applies to views made after it and not to this one.
    param.extendConfig = m_viewExtendConfig;
    // Claimed before the view is made: of two views made at once on two
    // devices only one is the main view.
    param.mainView = m_firstViewIsMain && !m_mainViewClaimed;
    if (param.mainView) m_mainViewClaimed = true;
  }

  // The controller gets a plain pointer while the unique_ptr keeps the ownership, so the early
  // return for a refused view deletes the proxy.
  auto proxy = std::make_unique<OrvoMapViewProxy>(callback);
  int32_t error = veld::kCreateViewOk;
  const uint32_t engineId = m_controller->createMapView(proxy.get(), proxy->observer(), deviceId, param, &error);
  // Only the view that holds the claim may write the result. If it comes back with id 5, the main
  // engine id becomes 5; a second view made meanwhile has no claim and leaves both fields alone. A
  // refusal returns 0, which clears the id together with the claim.
  if (param.mainView) {
    std::lock_guard<std::mutex> lock(m_mainViewLock);
    // A refused main view gives the place back.
    m_mainViewClaimed = engineId != 0;
    m_mainEngineId = static_cast<int32_t>(engineId);
  }
  if (engineId == 0) {
    // Nothing of a refused view stays behind: no entry, no proxy.
    platform::LogPrint(platform::kLogError, kHubLogTag, "hub: view of engine %d on device %d refused (%d)",
                       record.engineId, deviceId, error);
    return nullptr;
  }
  const int32_t id = static_cast<int32_t>(engineId);
  vitrel::SmartPtr<veld::CMapView> view;
  // The device is looked up by the new engine id. If the device or the view is not found, the
  // entry is still made, with a null view, which is why the methods below test the view as well as
  // the entry.
  const veld::EGLDeviceID holder = m_controller->findDeviceOfEngine(engineId);
  veld::RenderDeviceWrap device = m_controller->getDevicesManager().GetDevice(holder);
  if (device != nullptr) view = device->views().findMapView(id);
  // The entry takes over the proxy; the caller owns the entry and the hub
  // keeps a non-owning index of it until destroyMapView.
  auto entry = std::make_unique<veld::MapViewEntry>(id, view.Get(), proxy.release());
  // Lookups by engine id find the view from here on, when its entry is complete.
  std::unique_lock<std::shared_mutex> lock(m_entriesLock);
  // An engine id that already has an entry keeps it.
  m_entries.emplace(id, entry.get());
  return entry;
}

// Takes the view apart in the reverse direction: out of the index, main-view place freed, observer
// removed, entry emptied, and last the view itself destroyed by the controller. The entry object
// is not deleted here; its owner does that after this call.
bool OrvoControllerHub::destroyMapView(veld::MapViewEntry* entry) {
  if (entry == nullptr) return false;
  // Read before the entry is detached, because the last step still needs the id.
  const int32_t engineId = entry->getEngineId();
  {
    // Leaves the index first, so that no new lookup can reach the entry while it is being emptied.
    std::unique_lock<std::shared_mutex> lock(m_entriesLock);
    auto it = m_entries.find(engineId);
    // Only this entry leaves: another engine's entry under the id stays.
    if (it != m_entries.end() && it->second == entry) m_entries.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(m_mainViewLock);
    // Frees the place for the next view created while m_firstViewIsMain is on. Views that already
    // exist are not promoted.
    if (engineId == m_mainEngineId) {
      m_mainEngineId = 0;
      m_mainViewClaimed = false;
    }
  }
  // The view stops reporting to the proxy before the entry lets go of it.
  veld::CMapView* view = entry->getView();
  // The cast gives null for a proxy of another type, and then there is no observer to remove.
  auto* proxy = dynamic_cast<OrvoMapViewProxy*>(entry->getProxy());
  if (view != nullptr && proxy != nullptr) view->removeObserver(proxy->observer());
  entry->detach();
  entry->release();
  return m_controller->destroyMapView(static_cast<uint32_t>(engineId));
}

void OrvoControllerHub::setViewExtendConfig(const std::string& config) {
  std::lock_guard<std::mutex> lock(m_mainViewLock);
  m_viewExtendConfig = config;
}

void OrvoControllerHub::setFirstViewIsMain(bool on) {
  std::lock_guard<std::mutex> lock(m_mainViewLock);
  // Consulted when a view is created; switching it off does not take the place away from a view
  // that is already the main one.
  m_firstViewIsMain = on;
}

int32_t OrvoControllerHub::mainEngineId() const {
  std::lock_guard<std::mutex> lock(m_mainViewLock);
  // Answers 0 without a main view, and also while a view that has claimed the place is still being
  // made.
  return m_mainEngineId;
}

void OrvoControllerHub::render(int32_t deviceId) { m_controller->frameLoop().renderDevice(deviceId); }

// The lock covers the lookup but not the use of the result. The pointer is good as long as the
// entry's owner keeps the entry, so a caller must not hold it across destroyMapView.
veld::MapViewEntry* OrvoControllerHub::findEntry(int32_t engineId) const {
  std::shared_lock<std::shared_mutex> lock(m_entriesLock);
  auto it = m_entries.find(engineId);
  return it != m_entries.end() ? it->second : nullptr;
}

orvo_app::MapStateAccessor* OrvoControllerHub::findMapState(int32_t engineId) const {
  // Read under the lock: the engine deletes its entry only after
  // destroyMapView took it out of the map.
  std::shared_lock<std::shared_mutex> lock(m_entriesLock);
  auto it = m_entries.find(engineId);
  return it != m_entries.end() ? it->second->getMapState() : nullptr;
}

// Copies a counted reference to the view while the lock is held, so the caller can go on using it
// after the lock is gone, even if destroyMapView runs meanwhile. True means that an entry exists;
// its view may still be null.
bool OrvoControllerHub::viewOf(int32_t engineId, vitrel::SmartPtr<veld::CMapView>* view) const {
  std::shared_lock<std::shared_mutex> lock(m_entriesLock);
  auto it = m_entries.find(engineId);
  if (it == m_entries.end()) return false;
  *view = it->second->viewRef();
  return true;
}

size_t OrvoControllerHub::entryCount() const {
  std::shared_lock<std::shared_mutex> lock(m_entriesLock);
  return m_entries.size();
}

// ---------------------------------------------------------------------------
// Frames and controller forwards

void OrvoControllerHub::toggleRenderState(int32_t deviceId, bool engineDrewLast) {
  veld::RenderDeviceWrap device = m_controller->getDevicesManager().GetDevice(deviceId);
  if (device == nullptr) return;
  veld::CMapRenderContext* context = device->surface().getRenderContext();
  if (context == nullptr) return;
  veld::CMapRenderSystem* mapSystem = context->getMapRenderSystem();
  // Before the render system is initialised there is no remembered GL state to correct.
  if (mapSystem == nullptr || !mapSystem->isInitialized()) return;
  vitrel::RenderSystem* system = mapSystem->getRenderSystem();
  if (system == nullptr) return;
  // When the engine itself drew last, the remembered state still matches GL and the smaller reset
  // is enough.
  if (engineDrewLast) {
    system->ResetChangedState();
    return;
  }
  // The host drew with its own GL calls: what the render system remembers
  // of the GL state is no longer true.
  system->ResetState();
}

void OrvoControllerHub::setRenderFlags(int32_t deviceId, bool flag) {
  m_controller->setRenderResumeFlag(deviceId, flag);
}

void OrvoControllerHub::clearCache() { m_controller->frameLoop().clearCaches(); }

void OrvoControllerHub::switchLanguage(const char* language) {
  if (language == nullptr) return;
  m_controller->DynamicSwitchLanguage(language);
}

// Splits the host's single type number over two fields, of which at most one is non-zero. Type 1
// gives mapMode 1, type 3 gives mapMode 2, and type 2 leaves mapMode at 0 and sets mapState to 4;
// other types leave both at 0. The flag sets mapTime on its own, so type 2 with flag 1 yields mode
// 0, time 1, state 4.
veld::SetMapModeState OrvoControllerHub::MakeModeState(int32_t type, int32_t flag) {
  veld::SetMapModeState state;
  state.state.mapMode = type == 1 ? 1 : (type == 3 ? 2 : 0);
  state.state.mapTime = flag == 1 ? 1 : 0;
  state.state.mapState = type == 2 ? 4 : 0;
  state.force = 1;
  return state;
}

bool OrvoControllerHub::setMapModeState(int32_t engineId, int32_t type, int32_t flag) {
  vitrel::SmartPtr<veld::CMapView> view;
  // The view is needed only as proof that the id is live; the styles facet below is addressed by
  // the engine id.
  if (!viewOf(engineId, &view) || view == nullptr) return false;
  // The controller's styles facet hands the mode change to the view's
  // pending map-mode-state message.
  veld::CMapStylesOperatorImpl* styles = m_controller ? m_controller->getStylesOperator() : nullptr;
  if (styles == nullptr) return false;
  return styles->setStyleByMapMode(engineId, MakeModeState(type, flag));
}

// Sends a state down one of two routes. Types 2, 3 and 17 go to the controller's states operator
// under the engine id, without a look at the index. Another type, such as 5, goes to the states
// facet of the view, and is dropped when the id has no entry or the entry has no view.
void OrvoControllerHub::setControllerState(int32_t engineId, int32_t stateType, bool value) {
  if (HubIsControllerState(stateType)) {
    if (m_controller) {
      m_controller->getStatesOperator()->set(static_cast<uint32_t>(engineId),
                                             static_cast<veld::MapControllerStatesType>(stateType), value ? 1 : 0);
    }
    return;
  }
  vitrel::SmartPtr<veld::CMapView> view;
  if (!viewOf(engineId, &view) || view == nullptr) return;
  vitrel::SmartPtr<veld::CMapViewStatesOperatorImpl> facet = veld::GetMapViewStatesOperator(view.Get());
  if (facet != nullptr) facet->set(stateType, value ? 1 : 0, nullptr);
}

// Follows the same two routes as setControllerState, but asks for the entry first, so an unknown
// id answers false for controller states too. False therefore means either that the state is off
// or that it could not be read.
bool OrvoControllerHub::getControllerState(int32_t engineId, int32_t stateType) const {
  vitrel::SmartPtr<veld::CMapView> view;
  if (!viewOf(engineId, &view)) return false;
  if (HubIsControllerState(stateType)) {
    int32_t value = 0;
    if (!m_controller ||
        !m_controller->getStatesOperator()->get(static_cast<uint32_t>(engineId),
                                                static_cast<veld::MapControllerStatesType>(stateType), value)) {
      return false;
    }
    return value != 0;
  }
  // Tested after the controller states, which need just the entry; the states below live in the
  // view itself.
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::CMapViewStatesOperatorImpl> facet = veld::GetMapViewStatesOperator(view.Get());
  int32_t value = 0;
  // The facet reports an unreadable state through its return value, and a non-zero state counts as
  // on.
  if (facet == nullptr || !facet->get(stateType, &value)) return false;
  return value != 0;
}
