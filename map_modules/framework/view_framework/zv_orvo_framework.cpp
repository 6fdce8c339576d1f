#include "map_modules/framework/view_framework/zv_orvo_framework.h"

#include "labels/card_info/label_style_provider.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_style.h"
#include "labels/line/line_label_text_renderer.h"
#include "labels/line/map_core_line_label_styles.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/node/common_component_host.h"
#include "map_base/core/state/feature_profile.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_data/provider/data_manager.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/config/zv_map_core_startup.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_label_filters.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_view_links.h"
#include "map_modules/framework/view_framework/controllers/zv_lod_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_performance_controler.h"
#include "network/network_service_manager.h"
#include "render/base/engine_tables.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/system/texture.h"
#include "style/framework/zv_style_framework.h"

namespace {

void FwSetInt(vitrel::StateMachine* states, int32_t id, int32_t value) {
  if (states != nullptr && states->IsValidId(vitrel::kStateTableInt, id)) states->SetInt(id, value);
}

int32_t FwGetInt(vitrel::StateMachine* states, int32_t id) {
  return states != nullptr && states->IsValidId(vitrel::kStateTableInt, id) ? states->GetInt(id) : 0;
}

bool FwGetBool(vitrel::StateMachine* states, int32_t id) {
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CZvOrvoFramework::CZvOrvoFramework(const std::string& resPath, const veld::MapViewInitParam* initParam,
                                   veld::MapViewResourceManager* resourceManager, veld::IMapView* view,
                                   vitrel::BaseControler* /*controler*/)
    : m_mapCore(this) {
  CZvFrameworkStartParam start;
  if (initParam != nullptr) {
    start.engineId = initParam->engineId;
    start.hostValues[0] = initParam->glThreadId;
    start.hostValues[1] = initParam->logicThreadId;
    start.taskThreadCount = initParam->taskThreadCount;
    start.secondScreen = initParam->secondScreen;
    start.initModeState = initParam->initModeState;
  }
  m_pView = view;
  if (view != nullptr) {
    start.engineId = view->getEngineId();
    start.traceSetting = view->getViewLogFlag();
    m_pFramework = view->GetMapEnv();
  }
  // The view's endpoints come from the host settings of the process.
  m_innerEnv.InitWithSettings(lbs::network::NetworkServiceManager::instance(), resPath);
  if (m_pFramework != nullptr && resourceManager != nullptr) m_pFramework->SetResourceManager(resourceManager);
  Construct(start);
}

CZvOrvoFramework::CZvOrvoFramework(const CZvFrameworkStartParam& start, const std::string& resPath,
                                   vitrel::Framework* renderFramework, veld::IMapView* view)
    : m_mapCore(this) {
  m_pView = view;
  m_pFramework = renderFramework;
  m_innerEnv.InitWithSettings(lbs::network::NetworkServiceManager::instance(), resPath);
  Construct(start);
}

void CZvOrvoFramework::ClearLineLabelGlyphSink() {
  // Only while the framework still holds this view's sink.
  if (m_pFramework != nullptr && veld::GetLineLabelGlyphSink(m_pFramework) == m_lineLabelGlyphs.get()) {
    veld::SetLineLabelGlyphSink(m_pFramework, nullptr);
  }
}

void CZvViewWeather::Create(vitrel::Framework* framework, const maco::WeatherLinks& links) {
  m_weather = std::make_unique<maco::WeatherInterfaceImpl>(links);
  m_play = std::make_unique<maco::WeatherPlayInterfaceImpl>(m_weather.get(), nullptr);
  m_weatherRef = m_weather.get();
  m_playRef = m_play.get();
  // The common component host files both after its depth read-back.
  maco::InstallCommonServiceMaker(
      framework, maco::CommonService::kWeather, maco::kWeatherServiceKey,
      [this](vitrel::Framework*, vitrel::ComponentHost* host) -> std::unique_ptr<vitrel::Component> {
        if (!m_weather || host == nullptr) return nullptr;
        m_host = host;
        return std::make_unique<maco::OwnedService<maco::WeatherInterfaceImpl>>(std::move(m_weather));
      });
  maco::InstallCommonServiceMaker(
      framework, maco::CommonService::kWeatherPlay, maco::kWeatherPlayServiceKey,
      [this](vitrel::Framework*, vitrel::ComponentHost* host) -> std::unique_ptr<vitrel::Component> {
        if (!m_play || host == nullptr || host != m_host.Get()) return nullptr;
        return std::make_unique<maco::OwnedService<maco::WeatherPlayInterfaceImpl>>(std::move(m_play));
      });
}

void CZvViewWeather::Release(vitrel::Framework* framework) {
  if (vitrel::ComponentHost* host = m_host.Get()) {
    using PlayService = maco::OwnedService<maco::WeatherPlayInterfaceImpl>;
    using WeatherService = maco::OwnedService<maco::WeatherInterfaceImpl>;
    if (auto* play = dynamic_cast<PlayService*>(host->GetComponent(maco::kWeatherPlayServiceKey))) {
      if (!m_play) m_play = play->Take();
    }
    if (auto* weather = dynamic_cast<WeatherService*>(host->GetComponent(maco::kWeatherServiceKey))) {
      if (!m_weather) m_weather = weather->Take();
    }
  }
  m_host = nullptr;
  m_playRef = nullptr;
  m_weatherRef = nullptr;
  // The play decision reads the requester: it goes first.
  m_play.reset();
  m_weather.reset();
  // A later host of the framework finds no makers of services that are gone.
  if (framework != nullptr) {
    maco::InstallCommonServiceMaker(framework, maco::CommonService::kWeather, 0, nullptr);
    maco::InstallCommonServiceMaker(framework, maco::CommonService::kWeatherPlay, 0, nullptr);
  }
}

void CZvOrvoFramework::RegisterControler(int32_t id, vitrel::RefCounted* controler) {
  if (!m_controlers.Register(id, controler)) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]controller %d not registered (none, or the id is taken)",
              static_cast<void*>(this), id);
  }
}

void CZvOrvoFramework::Construct(const CZvFrameworkStartParam& start) {
  // Engine id, render-system kind, render framework.
  m_engineId = start.engineId;
  m_renderSystemKind = start.renderSystemKind;
  m_traceSetting = start.traceSetting;
  vitrel::Framework* framework = m_pFramework;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;

  // Render framework settings, then its initialisation (0 -> 1).
  m_frameworkHostValues[0] = start.hostValues[1];
  m_frameworkHostValues[1] = start.hostValues[0];
  if (framework != nullptr) {
    // The device runs the view's logic half on its logic thread and the
    // render half on its GL thread: the pipelines the render view creates
    // hand their frames over under locks.
    framework->GetFrameRecord().threading_mode = vitrel::kThreadingTwoThreads;
    framework->GetFrameRecord().settings[0] = CZvTaskThreads::ClampThreadCount(start.taskThreadCount);
    framework->Init();
  }
  // The view's state tables are sized before anything sets or observes a
  // state: the user parameters, the controllers and the map view write
  // their first states below.
  veld::CStateMachineController::InitStateTables(states);
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;

  // Effect settings (slot 1) and the process's render-system kind.
  m_effectSettings = vitrel::MakeSmart<CZvEffectSettings>();
  m_effectSettings->values[7] = kFwEffectSettingsLast;
  if (slots != nullptr) slots[1] = m_effectSettings.Get();
  SetEngineProperty(kEnginePropertyRenderSystemKind, m_renderSystemKind);

  // User parameters (slot 0).
  m_userParam.SetEngineId(m_engineId);
  m_userParam.GetConfigWriter().SetConfigManager(&m_configManager);
  m_userParam.BindFramework(framework);
  // The user parameters are the view's cull services, found by the culls in
  // the framework's slot.
  m_userParam.InstallCullServices();
  // The view's load services (its data access manager and frame requests),
  // found by the loaders in the framework's slot; none without the engine's
  // data manager.
  veld::DataManagerImp* dataManager = start.dataManager != nullptr ? start.dataManager : FindEngineDataManager();
  // The view's lane engine service: its lane view reads the engine's lane
  // tiles (none without the data manager).
  m_laneService = std::make_unique<lane::CZvBuiltInLaneEngineService>(m_engineId, dataManager);
  if (dataManager != nullptr) {
    m_loadServices = std::make_unique<CZvLoadServices>(dataManager, &m_userParam);
    if (!m_loadServices->Install(framework)) {
      VELD_LOGW(kFrameworkLogTag, "[this=%p]load services not installed (no render framework)",
                static_cast<void*>(this));
    }
  }
  // The view's point label services: map features expand into point
  // labels of the view's label styles. Labels of an earlier start may
  // still be in the grids: they keep the provider they were made with.
  if (!m_pointLabels) m_pointLabels = std::make_unique<veld::ViewPointLabels>();
  // The label styles are read from the style the view shows, with its card
  // styles.
  m_pointLabels->GetProvider()->SetStyleAccess(
      [this](const std::function<void(maco::StyleManager*)>& use) {
        return m_viewControlers.UseStyleFramework(
            [&use](CZvStyleFramework* styles) { use(styles->GetCurrentStyle()); });
      },
      [this]() {
        std::shared_ptr<const CZvCardStyleTable> cards;
        m_viewControlers.UseStyleFramework(
            [&cards](CZvStyleFramework* styles) { cards = styles->GetCardStyleTable(); });
        return cards;
      });
  if (!m_pointLabels->Install(framework)) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]label services not installed (no render framework)",
              static_cast<void*>(this));
  }
  // Road names draw their glyphs with the card text renderer of the point
  // labels, asked at every draw: it is made later, and again for a new
  // render system.
  if (!m_lineLabelGlyphs) {
    veld::ViewPointLabels* pointLabels = m_pointLabels.get();
    m_lineLabelGlyphs = std::make_unique<veld::LineLabelTextRenderer>(
        veld::kLineLabelGlyphEngine, [pointLabels]() { return pointLabels->GetCardText(); });
  }
  veld::SetLineLabelGlyphSink(framework, m_lineLabelGlyphs.get());
  // The weather requester over the view's data access and the play
  // decision over it. The view has no adcode accessor yet: positions give
  // no adcode, so only weather asked for by adcode is requested.
  maco::WeatherLinks weatherLinks;
  weatherLinks.access = m_loadServices ? m_loadServices->GetDataAccessMgr() : nullptr;
  m_weather.Create(framework, weatherLinks);
  m_services.framework = framework;
  m_services.innerEnv.CopyTextsFrom(m_innerEnv);
  m_services.viewSetting = start.viewSetting;
  if (slots != nullptr) slots[0] = &m_userParam;

  // State record (slot 2).
  m_stateRecord = vitrel::MakeSmart<CZvStateRecord>();
  if (slots != nullptr) slots[2] = m_stateRecord.Get();

  // Camera controls 0 and 2 and the render views.
  CZvCameraControlSet* cameras = m_userParam.getCameraControlSet();
  RegisterControler(kControlerMapCamera, cameras->mapCamera());
  if (framework != nullptr && framework->GetRenderView() != nullptr) {
    CZvRenderViewSlot main;
    main.view = framework->GetRenderView();
    m_renderViews.push_back(main);
    if (start.secondScreen) {
      m_secondRenderView = std::make_unique<vitrel::RenderView>(framework);
      CZvRenderViewSlot second;
      second.view = m_secondRenderView.get();
      second.secondView = true;
      m_renderViews.push_back(second);
    }
  }
  for (const CZvRenderViewSlot& slot : m_renderViews) m_services.renderViews.push_back(slot.view);
  RegisterControler(kControlerEarthCamera, cameras->globeCamera());

  // The user parameters' service registry, entered in the process table.
  m_services.serviceRegistry = std::make_unique<vitrel::CreatorRegistry>();
  m_services.registryKey = maco::AddServiceRegistry(m_services.serviceRegistry.get());
  // The main-map hook service, which the overlay scene reports the hooked
  // items of every culling pass to.
  veld::RegisterMainMapHookService(m_services.serviceRegistry.get());

  // Frame-buffer control of the main map.
  m_services.mapFBOControl = std::make_unique<CZvMainMapFBOControl>(framework, &m_userParam);
  m_services.mapFBOControl->SetView(m_pView);
  m_userParam.GetFrameRequests().SetFrameBufferControl(m_services.mapFBOControl.get());

  // Application-layer controllers, the style framework and the view-state
  // registry.
  m_viewControlers.Create(this, framework, &m_userParam);

  // The initial map mode state.
  const veld::MapModeState& mode = start.initModeState;
  VELD_LOGI(kFrameworkLogTag, "[this=%p]engineid= %d initMapState mapMode =%d mapTime=%d mapState=%d ",
            static_cast<void*>(this), m_engineId, mode.mapMode, mode.mapTime, mode.mapState);
  m_userParam.setMapModeState(mode);
  m_innerEnv.setCurrentModeState(mode);
  FwSetInt(states, vitrel::kIntStateMapMode, mode.mapMode);
  FwSetInt(states, vitrel::kIntStateMapState, mode.mapState);
  FwSetInt(states, vitrel::kIntStateMapTime, mode.mapTime);
  FwSetInt(states, vitrel::kIntStateMapModeTimeState, veld::MapModeTimeStateKey(mode));
  FwSetInt(states, vitrel::kIntStateMapModeState, veld::MapModeStateKey(mode));

  // Texture resource manager.
  if (framework != nullptr && framework->GetResourceQueue() != nullptr) {
    m_textureManager = std::make_unique<zrc::MapTextureResourceManager>(framework->GetResourceQueue());
  }

  // Framework task 0 (the worker threads) and 1 (the frame task runner),
  // entered in the render framework's task table.
  m_taskThreads.Start(framework);

  // The fade transition, the interface tables and the application-layer controllers.
  {
    // The map view finds the fade in the render framework's registry.
    vitrel::SmartPtr<FadeTransitionControler> fade = vitrel::MakeSmart<FadeTransitionControler>();
    fade->BindStates(states);
    RegisterControler(kControlerFadeTransition, fade.Get());
    vitrel::ServiceTable(framework).Add(kFadeTransitionService, fade.Get());
  }
  m_interfaceTables = vitrel::MakeSmart<CZvInterfaceTables>();
  RegisterControler(kControlerPerformance, vitrel::MakeSmart<PerformanceControler>(this).Get());
  // The LOD controller enters the map core's distance controller in the
  // render framework's registry, where the layout rules find it.
  RegisterControler(kControlerLod, vitrel::MakeSmart<maco::LodControler>(framework, &m_userParam).Get());
  RegisterControler(kControlerFeatureProfile, vitrel::MakeSmart<maco::FeatureProfileControler>(framework).Get());
  // Colour picking and click highlight; the framework's object registry
  // also holds them, where the pick nodes and the highlighters find them.
  RegisterControler(kControlerPick, m_binders.CreatePickControler(framework));
  RegisterControler(kControlerClick, m_binders.CreateClickManager(framework));

  // Binders, the map-core initialisation controller, the card callback holders.
  m_binders.CreateBinders(framework, m_textureManager.get(), m_engineId, m_hostSettings.GetObserverMgr(),
                          m_hostSettings.GetProxySink());
  // Text cards take their styles where the point labels take theirs.
  if (OrvoLabelsBinder* labels = m_binders.GetLabelsBinder()) {
    labels->SetStyleProvider(m_pointLabels ? m_pointLabels->GetProvider() : nullptr);
  }
  // Road names read their text styles where the point labels read theirs.
  if (auto* lineStyles =
          dynamic_cast<veld::MapCoreLineLabelStyles*>(veld::FindLineLabelStyleService(framework).Get())) {
    maco::LabelStyleProvider* provider = m_pointLabels ? m_pointLabels->GetProvider() : nullptr;
    if (provider != nullptr) {
      lineStyles->SetRecordFinder([provider](int32_t styleId, int32_t subId) {
        return vitrel::SmartPtr<maco::StyleRecordTable>(provider->FindTextStyleRecord(styleId, subId).Get());
      });
    }
  }
  {
    // The registry keeps it; the frames read it through m_mapCoreControler.
    vitrel::SmartPtr<maco::MapCoreControler> controler6 = vitrel::MakeSmart<maco::MapCoreControler>();
    if (m_controlers.Register(kControlerMapCoreInit, controler6.Get()) && controler6->Init(framework)) {
      m_mapCoreControler = controler6.Get();
    }
  }
  m_binders.AddToRegistry(framework);
  // The engine's traffic service, which a forced traffic refresh of the
  // state machine finds by the engine id.
  m_trafficService = vitrel::MakeSmart<CZvTrafficService>(framework);
  if (!vitrel::GlobalServiceRegistry::Register(m_engineId, vitrel::kGlobalServiceTraffic, m_trafficService.Get())) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]engine %d has a traffic service already", static_cast<void*>(this),
              m_engineId);
  }

  m_bInitialized = 1;
  m_exceptionTrace =
      std::make_unique<veld::ExceptionTraceRecord>(framework, &m_userParam, m_engineId, m_traceSetting ? 1 : 0);
  VELD_LOGI(
      kFrameworkLogTag, "[this=%p]engineId=%d m_userParam=%p m_pFramework=%p m_mapFBOControl=%p m_messageConsumer=%p",
      static_cast<void*>(this), m_engineId, static_cast<void*>(&m_userParam), static_cast<void*>(framework),
      static_cast<void*>(m_services.mapFBOControl.get()), static_cast<void*>(m_viewControlers.GetMessageConsumer()));
  VELD_LOGI(kFrameworkLogTag,
            "[this=%p]engineId=%d m_dbControler=%p m_cacheControler=%p m_renderControler=%p m_styleFramework=%p "
            "m_labelControler=%p",
            static_cast<void*>(this), m_engineId, static_cast<void*>(m_viewControlers.GetDbControler()),
            static_cast<void*>(m_viewControlers.GetCacheControler()),
            static_cast<void*>(m_viewControlers.GetRenderControler()),
            static_cast<void*>(m_viewControlers.GetStyleFramework()),
            static_cast<void*>(m_viewControlers.GetLabelControler()));
}

// ---------------------------------------------------------------------------
// Destruction

void CZvOrvoFramework::SetRenderSystemKind(int32_t kind) {
  m_renderSystemKind = kind;
  SetEngineProperty(kEnginePropertyRenderSystemKind, kind);
}

vitrel::SmartPtr<vitrel::Texture> CZvOrvoFramework::GetShapeTexture() {
  std::lock_guard<std::mutex> lock(m_shapeTextureMutex);
  return m_shapeTexture;
}

void CZvOrvoFramework::SetShapeTexture(vitrel::Texture* texture) {
  std::lock_guard<std::mutex> lock(m_shapeTextureMutex);
  m_shapeTexture = vitrel::SmartPtr<vitrel::Texture>(texture);
}

CZvOrvoFramework::~CZvOrvoFramework() {
  VELD_LOGI("lifecycle", "[this=%p]~CZvOrvoFramework", static_cast<void*>(this));
  // The render framework may keep the label scene longer than the user
  // parameters it reads.
  if (m_labelScenePlugin) m_labelScenePlugin->UnbindScenes();
  if (m_dynamicScenePlugin) m_dynamicScenePlugin->UnbindScenes();
  m_runtimeState.reset();
  VELD_LOGI(kFrameworkLogTag, "[this=%p]release CZvOrvoFramework %p", static_cast<void*>(this),
            static_cast<void*>(this));
  m_taskThreads.DestroyThreadPool();
  m_taskThreads.DropProxies();
  // No expand task makes labels any more, and no road name draws with the
  // card text renderer.
  ClearLineLabelGlyphSink();
  if (m_pointLabels) {
    m_pointLabels->Uninstall();
    m_pointLabels->GetProvider()->SetStyleAccess(nullptr);
  }
  m_viewControlers.Release(&m_userParam);
  m_userParam.GetFrameRequests().SetFrameBufferControl(nullptr);
  // The weather requester leaves the data access's listeners first.
  m_weather.Release(m_pFramework);
  if (m_loadServices) m_loadServices->Uninstall(m_pFramework);
  // Out of the render framework (its cull services slot included) before it
  // goes; a view's render framework may outlive this one.
  m_userParam.DetachFramework();
  // The indoor label filters leave the labels manager of a render framework
  // that may outlive this object (Destroy may not have run).
  if (m_indoorLabelFilters) m_indoorLabelFilters->Detach(m_pFramework);
  vitrel::Framework* framework = m_pFramework;
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  if (slots != nullptr) {
    m_services.renderViews.clear();
    slots[0] = nullptr;
    slots[1] = nullptr;
    slots[2] = nullptr;
  }
  m_stateRecord = nullptr;
  m_effectSettings = nullptr;
  // Registrations that Destroy did not take back.
  m_binders.ReleaseRegistrations(m_pFramework);
  ReleaseUserServices();
  ReleaseTrafficService();
  // The scene components hold the scenes with their tile sources, whose
  // grid tables reach the framework's reclaim list: they go before a render
  // framework of this object's own is torn down.
  m_mapCore.Release(m_pFramework, &m_userParam.GetPointLights());
  m_pointLabels.reset();
  // A render framework of its own is destroyed here; a view's goes with
  // the view's base view, which owns it.
  if (framework != nullptr && m_pView == nullptr) {
    framework->Stop();
    framework->Uninit();
  }
  m_pFramework = nullptr;
  m_taskThreads.DropObservers();
  m_binders.DropBinders();
}

// ---------------------------------------------------------------------------
// Create, Shut, Destroy

void CZvOrvoFramework::Create() {
  // Databases.
  m_viewControlers.GetDbControler()->Create();
  m_viewControlers.GetDbControler()->ReopenGlyphDB();

  // Worker threads.
  m_taskThreads.CreateThreads(m_pFramework, m_engineId, this);

  // The view's cache settings.
  MapCacheController::getInstance()->init(&m_services.cacheSettings);

  // Debug pictures.
  vitrel::StateMachine* states = m_pFramework != nullptr ? m_pFramework->GetStateMachine() : nullptr;
  if (!m_services.debugPictures && FwGetInt(states, vitrel::kIntStateCaptureEngine) > 0) {
    m_services.debugPictures = std::make_unique<CDebugSavePictureManager>(m_pFramework);
  }

  // Render settings of the current render view.
  if (CZvRenderSettings* settings = GetCurrentRenderSettings()) {
    if (m_renderSystemKind == 7 || m_renderSystemKind == 8) settings->featureMask &= ~kRenderFeatureBitsOffForKind7And8;
    settings->lighting = FwGetBool(states, vitrel::kBoolStateLighting);
  }

  m_bInitialized = 1;
  VELD_LOGI(kFrameworkLogTag, "[this=%p]m_engineID=%d <==", static_cast<void*>(this), m_engineId);
}

void CZvOrvoFramework::Shut() {
  m_taskThreads.ShutTasks();
  if (m_pFramework != nullptr) m_pFramework->Stop();
  VELD_LOGI(kFrameworkLogTag, "[this=%p]m_engineID=%d <==", static_cast<void*>(this), m_engineId);
}

void CZvOrvoFramework::ReleaseTrafficService() {
  if (!m_trafficService) return;
  vitrel::GlobalServiceRegistry::Unregister(m_engineId, vitrel::kGlobalServiceTraffic, m_trafficService.Get());
  m_trafficService->Detach();
  m_trafficService = nullptr;
}

void CZvOrvoFramework::ReleaseUserServices() {
  for (auto& slot : m_services.serviceSlots) slot = nullptr;
  if (m_services.registryKey != INT_MAX) maco::RemoveServiceRegistry(m_services.registryKey);
  m_services.registryKey = INT_MAX;
  m_services.serviceRegistry.reset();
}

void CZvOrvoFramework::Destroy() {
  m_bInitialized = 0;
  // The map core stops working before anything it reaches goes.
  if (m_mapCoreControler != nullptr) m_mapCoreControler->Stop();
  Shut();
  // The lane scenes lose the view's lane view before anything else goes.
  if (m_laneService) m_laneService->Detach(m_pFramework);
  // No report reaches the view's loaders from here on.
  // The weather requester leaves the data access's listeners first.
  m_weather.Release(m_pFramework);
  if (m_loadServices) m_loadServices->Uninstall(m_pFramework);
  // The runtime state's observers leave the state tables.
  m_runtimeState.reset();
  // The user parameters' services and the view's service registry; the
  // engine's services leave the global registry.
  ReleaseUserServices();
  ReleaseTrafficService();
  m_exceptionTrace.reset();
  MapCacheController::getInstance()->clearAll(MapCacheController::kMapMainType, true, 0);
  // Worker threads.
  m_taskThreads.DestroyThreadPool();
  ClearLineLabelGlyphSink();
  if (m_pointLabels) {
    m_pointLabels->Uninstall();
    m_pointLabels->GetProvider()->SetStyleAccess(nullptr);
  }
  // Collision controller of the user parameters.
  m_services.collisionController.reset();
  if (CZvCacheControler* cache = m_viewControlers.GetCacheControler()) cache->Release();
  // The indoor label filters leave the labels manager before the scenes go.
  if (m_indoorLabelFilters) m_indoorLabelFilters->Detach(m_pFramework);
  if (CZvLabelControler* labels = m_viewControlers.GetLabelControler()) labels->Release();
  if (m_services.mapFBOControl) m_services.mapFBOControl->Release();
  // Every registered texture goes with the texture resource manager.
  if (m_textureManager) {
    m_textureManager->Clear();
    m_textureManager.reset();
  }
  // So do the sky textures; nothing is loaded from here on.
  m_resourceProvider.Clear();
  // Binders and card callback holders.
  m_binders.ReleaseRegistrations(m_pFramework);
  // The scenes' components.
  m_mapCore.Release(m_pFramework, &m_userParam.GetPointLights());
  m_taskThreads.DropProxies();
  m_viewControlers.ReleaseStyleFramework(&m_userParam);
  m_userParam.UninstallCullServices();
  // The render framework goes back to state 0.
  if (m_pFramework != nullptr) m_pFramework->Uninit();
  VELD_LOGI(kFrameworkLogTag, "[this=%p]m_engineID=%d <==", static_cast<void*>(this), m_engineId);
}

CZvRenderSettings* CZvOrvoFramework::GetCurrentRenderSettings() {
  return m_renderViews.empty() ? nullptr : &m_renderViews.front().settings;
}

// ---------------------------------------------------------------------------
// What the view reads and sets

void CZvOrvoFramework::LoadMapConfig(const std::string& builtinDocument) {
  // The argument is a document, never a directory: the resource directory
  // the view reads "orvo_config.xml" from came with the view's init
  // parameters (the engine's map data path unless the host named one).
  InitMapCore(builtinDocument.empty() ? std::string(CZvViewHostSettings::GetBuiltinMapConfig()) : builtinDocument);
}
