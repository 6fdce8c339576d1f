#include "engine/orvo_engine_app.h"

#include <pthread.h>

#include "app/app_context.h"
#include "engine/map_module.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_app_service_object.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_track_adcodes.h"
#include "engine/overlay_facade.h"
#include "map_data/engine/data_module.h"
#include "map_data/provider/data_provider.h"
#include "platform/log.h"

namespace {

pthread_once_t gAppOnce = PTHREAD_ONCE_INIT;
OrvoEngineApp* gAppInstance = nullptr;

// The view of an engine's entry in the process-wide hub.
veld::CMapView* AppResolveView(int32_t engineId) {
  OrvoControllerHub* hub = OrvoEngineApp::GetInstance()->getHub();
  veld::MapViewEntry* entry = hub != nullptr ? hub->findEntry(engineId) : nullptr;
  return entry != nullptr ? entry->getView() : nullptr;
}

class AppSingleton : public OrvoEngineApp {
 public:
  AppSingleton() = default;
};

void AppMakeInstance() { gAppInstance = new AppSingleton(); }

}  // namespace

OrvoEngineApp* OrvoEngineApp::GetInstance() {
  pthread_once(&gAppOnce, AppMakeInstance);
  return gAppInstance;
}

OrvoEngineApp::~OrvoEngineApp() {}

bool OrvoEngineApp::init(const EngineInitParams* params) {
  if (params == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_initMutex);
  orvo_app::AppContext& context = orvo_app::AppContext::get();

  // The first initialisation keeps the host's record for the service
  // object and the modules, then takes the data provider as data service.
  if (m_dataService.load() == nullptr) {
    KeepEngineInitParams(*params);
    OrvoAppServiceObject* service = OrvoAppServiceObject::instance();
    if (service != nullptr) m_dataService.store(service->getDataProvider());
    // The tracking records and the smart map's city checks look their
    // positions' codes up in the provider's code service.
    OrvoTrackAdcodes::InstallFor(m_dataService.load());
  }

  // The hub exists only for modes 0 and 1.
  const uint32_t mode = static_cast<uint32_t>(params->mode);
  m_mode.store(mode);
  if (m_hub.load() == nullptr && mode < 2) {
    m_hub.store(new OrvoControllerHub());
    orvo_app::SetEngineViewResolver(AppResolveView);
  }

  // The map module, and the controller it serves.
  if (m_mapModuleHolder.load() == nullptr) m_mapModuleHolder.store(new orvo_app::MapModuleHolder());
  orvo_app::MapModuleHolder* holder = m_mapModuleHolder.load();
  OrvoControllerHub* hub = m_hub.load();
  if (hub != nullptr && mode < 2) holder->module()->setController(hub->getController());

  // Region and language.
  context.setRegion(params->languageIndex, OrvoLanguageCode(params->languageIndex), params->latitude,
                    params->longitude);

  context.registerModule(orvo_app::AppContext::kModuleMap, holder);
  context.initMapModule();

  // The controller is initialised once; a failure (no map data yet) is
  // reported and tried again by the next call.
  if (hub != nullptr && !m_hubInitialized.load()) {
    const bool ok = hub->initialize(*params, getDataService());
    m_hubInitialized.store(ok);
    if (!ok) platform::LogPrint(platform::kLogError, "paas.main", "engine app: the map controller is not initialised");
  }

  context.startMapModule();
  return hub == nullptr || m_hubInitialized.load();
}

OrvoControllerHub* OrvoEngineApp::getHub() { return m_hub.load(); }

data_engine::DataProvider* OrvoEngineApp::getDataService() { return m_dataService.load(); }

void OrvoEngineApp::clearMapDataCache() {
  data_engine::DataModule* module =
      data_engine::DataModule::FromFacet(orvo_app::AppContext::get().getService(orvo_app::kServiceDataModule));
  if (module != nullptr) module->clearCache();
}
