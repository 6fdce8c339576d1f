// The map-core start of a per-view framework (CZvOrvoFramework::InitMapCore):
// plugins, the map configuration document, server endpoints, the plugins'
// services in the user parameters' slots and the tile caches.
#include <float.h>

#include <string>

#include "map_base/arrow/road_arrow_factories.h"
#include "map_base/batch/line_build_effect.h"
#include "map_base/line_effect/line_build_adapter.h"
#include "map_base/building_effect/building_registration.h"
#include "map_base/common/common_class_names.h"
#include "map_base/config/map_config_builder.h"
#include "map_base/config/map_config_parser.h"
#include "map_base/config/map_core_plugin.h"
#include "map_base/plugins/builtin_plugin_registration.h"
#include "map_base/plugins/map_core_creators.h"
#include "map_base/plugins/map_core_startup_builder.h"
#include "map_base/poi/poi_plugin.h"
#include "map_base/polygon/polygon_hooks.h"
#include "map_base/subway/subway_plugin.h"
#include "map_base/traffic/traffic_tile_parser.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/config/zv_map_core_startup.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/buffer.h"
#include "style/framework/zv_style_framework.h"
#include "qtk/file.h"
#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/render_pipeline.h"
#include "render/base/state_machine.h"

namespace {

// The indoor-map plugin's authorisation path below the server base address.
constexpr char kFwIndoorAuthPath[] = "ws/transfer/auth/map/indoor_maps";

}  // namespace

void CZvOrvoFramework::InitMapCore(const std::string& builtinDocument) {
  vitrel::Framework* framework = m_pFramework;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;

  // The framework's plugin registry keeps one plugin per scene type for the
  // framework's life; the builder registers the built-in ones into it (a
  // type registered before keeps its plugin).
  maco::MapCoreStartupBuilder builder(framework, true, &m_pluginRegistry);
  // The built-in scene types get their plugins (the common, road and
  // standard scene types their own), with the class names they need. A name
  // registered first keeps its plugin.
  maco::RegisterCommonClassNames();
  // The standard plugin's tile expansion, layout nodes and polygon rules.
  maco::InstallPolygonHooks();
  // The POI scene type's own plugin.
  maco::RegisterPoiPlugin(&builder);
  // The subway scene type's own plugin.
  maco::RegisterSubwayPlugin(builder.GetPluginRegistry(), builder.GetFramework());
  // The building scene type's own plugin; it also adds the creators of
  // data type 200 to the map-core creator tables registered below.
  maco::RegisterBuildingPlugin(builder.GetPluginRegistry(), builder.GetFramework());
  maco::RegisterBuiltinMapCorePlugins(&builder);
  // The road scene's "arrow" layer and layout node.
  maco::InstallRoadArrowFactories();
  // The road source makes traffic grids and parsers for traffic tiles.
  maco::InstallTrafficTiles();
  maco::RegisterViewScenePlugins(&builder);
  maco::RegisterPluginServices(m_services.serviceRegistry.get(), framework, m_pluginRegistry);

  // The document of the resource directory wins when it reads whole.
  std::string document = builtinDocument;
  qtk::File file(m_services.innerEnv.GetResourceDirectory() + maco::kMapConfigFileName);
  if (file.Exists()) {
    const int64_t size = file.Size();
    if (size > 0) {
      // ReadAll reserves the room itself; a failed reservation reads nothing.
      qtk::Buffer buffer;
      if (file.ReadAll(static_cast<uint64_t>(size), &buffer) && buffer.Size() == static_cast<uint64_t>(size)) {
        document.assign(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(size));
      }
    }
  }
  maco::MapConfigParser::Parse(&builder, document);
  m_configDocument = document;

  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateConfigFlag)) {
    states->SetBool(vitrel::kBoolStateConfigFlag, builder.GetLightConfig());
  }
  if (vitrel::ComponentTable* table = builder.GetComponentTable()) {
    m_componentTable = table;
    // The map core finds the view's components through its user
    // parameters; the creators of effects, parsers, parameter buffers and
    // render styles by data type go into them.
    CorePointLights& lights = m_userParam.GetPointLights();
    if (lights.GetComponentTable() == nullptr) lights.SetComponentTable(m_engineId, table);
    // The line effects' builder of road and line batches.
    if (table->Find(maco::LineEffectFactoryId()) == nullptr) {
      table->Add(maco::LineEffectFactoryId(), maco::MakeWideLineEffectFactory().Get());
    }
    // The layout-rule factory of the view: the road, traffic and subway
    // line batches take their layout rules from it as they expand.
    if (!m_layoutRules) {
      auto rules = vitrel::MakeSmart<maco::LayoutRuleFactoryControler>(framework, table);
      if (rules->Start()) {
        m_layoutRules = rules;
      } else {
        VELD_LOGW(kFrameworkLogTag, "[this=%p]no layout-rule factory", static_cast<void*>(this));
      }
    }
    if (!maco::RegisterMapCoreCreators(framework, table)) {
      VELD_LOGW(kFrameworkLogTag, "[this=%p]map-core creators not registered", static_cast<void*>(this));
    }
  }
  // The road scenes' named queries.
  builder.RegisterRoadSceneQueries(&m_sceneOperations);
  RegisterBaseMapStyles();
  InitRenderPipeline();
  if (framework != nullptr) framework->Start();

  InitServerEndpoints();
  InitTileCaches();

  // Integer pairs to the "common" plugin, each as (second, first).
  vitrel::CreatorRegistry* registry = m_services.serviceRegistry.get();
  vitrel::SmartPtr<maco::MapCorePluginService> pairs =
      maco::GetPluginService<maco::MapCorePluginService>(registry, "common", maco::kPairRegistrationInterface);
  if (pairs) {
    pairs->BeginPairs();
    for (const auto& pair : m_services.intPairs) pairs->RegisterPair(pair.second, pair.first);
  }

  // The pick controller takes the framework; the click manager makes its
  // highlighter and hooks the frame.
  if (m_pickControler) m_pickControler->Attach(framework, {});
  if (m_clickManager) m_clickManager->Init();

  // Render settings of the current render view.
  if (CZvRenderSettings* settings = GetCurrentRenderSettings()) {
    settings->floatLimit = FLT_MAX;
    if (!settings->enabled) {
      settings->enabled = true;
      settings->companionEnabled = true;
    }
  }

  // The plugins' services in the user parameters' slots.
  if (registry != nullptr) {
    m_services.serviceSlots[kFwSlotIndoorMap] =
        maco::GetPluginService<vitrel::RefCounted>(registry, "senior_indoor", maco::kIndoorMapInterface);
    m_services.serviceSlots[kFwSlotIndoorParking] =
        maco::GetPluginService<vitrel::RefCounted>(registry, "indoor_parking", maco::kIndoorMapInterface);
    m_services.serviceSlots[kFwSlotThird] =
        maco::GetPluginService<vitrel::RefCounted>(registry, maco::kThirdSlotPlugin, maco::kThirdSlotInterface);
    m_services.serviceSlots[kFwSlotVmcross] =
        maco::GetPluginService<vitrel::RefCounted>(registry, "vmcross", maco::kVmcrossInterface);
    for (int32_t slot = kFwSlotVmcross + 1; slot < kFwServiceSlots; ++slot) m_services.serviceSlots[slot] = nullptr;
  }

  // The label controller works on this framework from now on.
  if (m_labelControler) m_labelControler->Bind(this);
}

void CZvOrvoFramework::ReleaseMapCoreRegistrations() {
  m_sceneOperations = maco::SceneOperationRegistry();
  if (vitrel::ObjectRegistry* registry = m_pFramework != nullptr ? m_pFramework->GetObjectRegistry() : nullptr) {
    if (m_standardStyles) registry->Remove(maco::StandardStyleLookup::RegistryId());
    if (m_roadStyles) registry->Remove(maco::RoadLineStyleLookup::RegistryId());
  }
  m_standardStyles = nullptr;
  m_roadStyles = nullptr;
  maco::UnregisterMapCoreCreators(m_pFramework);
  m_layoutRules = nullptr;
  if (m_componentTable && m_userParam.GetPointLights().GetComponentTable() == m_componentTable.Get()) {
    m_userParam.GetPointLights().SetComponentTable(CoreUserParameter::kNoComponentTable, nullptr);
  }
}

void CZvOrvoFramework::RegisterBaseMapStyles() {
  vitrel::ObjectRegistry* registry = m_pFramework != nullptr ? m_pFramework->GetObjectRegistry() : nullptr;
  if (registry == nullptr || m_standardStyles || m_roadStyles) return;
  auto cache = vitrel::MakeSmart<CZvBaseMapStyleCache>(
      [this](const std::function<void(maco::StyleManager*)>& use) {
        return UseStyleFramework([&use](CZvStyleFramework* styles) { use(styles->GetCurrentStyle()); });
      });
  // A look-up registered before the view's (a test's) keeps its place.
  auto standard = vitrel::MakeSmart<CZvStandardStyles>(cache);
  if (registry->Add(maco::StandardStyleLookup::RegistryId(), standard.Get())) m_standardStyles = standard;
  auto roads = vitrel::MakeSmart<CZvRoadLineStyles>(cache);
  if (registry->Add(maco::RoadLineStyleLookup::RegistryId(), roads.Get())) m_roadStyles = roads;
}

void CZvOrvoFramework::InitRenderPipeline() {
  vitrel::RenderView* view = m_pFramework != nullptr ? m_pFramework->GetRenderView() : nullptr;
  if (view == nullptr || view->GetRenderQueueSet() != nullptr) return;
  // A static link keeps the pipeline library's own registration out.
  if (vitrel::GetRenderPipelineFactory() == nullptr) vitrel::RenderPipeline::RegisterFactory();
  vitrel::RenderPipelineBase* pipeline = view->CreatePipeline();
  if (pipeline == nullptr) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]no render pipeline", static_cast<void*>(this));
    return;
  }
  view->SetMainPipeline(pipeline);
  // The camera the control set handed to the render view; later camera
  // switches go to this pipeline (the render view's default one).
  view->SetCamera(view->GetCamera(), pipeline);
}

void CZvOrvoFramework::InitServerEndpoints() {
  vitrel::CreatorRegistry* registry = m_services.serviceRegistry.get();
  if (registry == nullptr) return;
  const std::string& base = m_services.innerEnv.GetOzkServer();
  vitrel::SmartPtr<maco::MapCorePluginService> indoor =
      maco::GetPluginService<maco::MapCorePluginService>(registry, "senior_indoor", maco::kIndoorMapInterface);
  if (indoor && !base.empty()) indoor->SetAuthUrl(base + kFwIndoorAuthPath);
  for (const char* plugin : {"common", "indoor_parking"}) {
    vitrel::SmartPtr<maco::MapCorePluginService> server =
        maco::GetPluginService<maco::MapCorePluginService>(registry, plugin, maco::kServerAddressInterface);
    if (server) server->SetServerBaseUrl(base);
  }
}

bool CZvOrvoFramework::KeepTileEntry(int32_t ruleKind, const void* entry) {
  maco::TileKeepRuleKind kind = ruleKind == 0   ? maco::TileKeepRuleKind::kA
                                : ruleKind == 1 ? maco::TileKeepRuleKind::kB
                                                : maco::TileKeepRuleKind::kC;
  return maco::TileKeepRuleDecide(kind, static_cast<const maco::TileCacheEntry*>(entry), m_pFramework,
                                  m_userParam.getMapModeState(), m_services.idleLimit, vitrel::EngineTimeMillis());
}

void CZvOrvoFramework::InitTileCaches() {
  vitrel::CreatorRegistry* registry = m_services.serviceRegistry.get();
  if (registry == nullptr) return;
  // The screen of the map camera at the view's map scale.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  if (CZvMapCameraControl* camera = m_userParam.getCameraControlSet()->mapCamera()) {
    const CamViewport& viewport = camera->param().viewport;
    left = viewport.left;
    top = viewport.top;
    right = viewport.left + viewport.width;
    bottom = viewport.top + viewport.height;
  }
  vitrel::StateMachine* states = m_pFramework != nullptr ? m_pFramework->GetStateMachine() : nullptr;
  float factor = 0.0f;
  if (states != nullptr && states->IsValidId(vitrel::kStateTableFloat, vitrel::kFloatStateCacheFactor)) {
    factor = states->GetFloat(vitrel::kFloatStateCacheFactor);
  }
  const maco::TileCacheSizes sizes = maco::ComputeTileCacheSizes(left, top, right, bottom, m_mapScale, factor);

  auto rule = [this](int32_t kind) {
    return [this, kind](const maco::TileCacheEntry* entry, vitrel::Framework*) { return KeepTileEntry(kind, entry); };
  };
  auto cacheOf = [registry](const char* plugin) {
    return maco::GetPluginService<maco::TileCache>(registry, plugin, maco::kTileCacheInterface);
  };
  if (vitrel::SmartPtr<maco::TileCache> road = cacheOf("road")) {
    road->SetCapacity(sizes.capacity);
    road->SetSecondCapacity(sizes.roadSecond);
    road->AddKeepRule(2, rule(0));
    road->AddKeepRule(5, rule(0));
  }
  if (vitrel::SmartPtr<maco::TileCache> subway = cacheOf("subway")) {
    subway->SetCapacity(sizes.capacity);
    subway->AddKeepRule(38, rule(0));
  }
  if (vitrel::SmartPtr<maco::TileCache> building = cacheOf("building")) {
    building->SetCapacity(sizes.capacity);
    building->AddKeepRule(19, rule(1));
  }
  if (vitrel::SmartPtr<maco::TileCache> standard = cacheOf("standard")) {
    standard->SetCapacity(sizes.capacity);
    standard->AddKeepRule(1, rule(0));
  }
  if (vitrel::SmartPtr<maco::TileCache> poi = cacheOf("poi")) poi->SetCapacity(sizes.capacity);
  for (const char* plugin : {"dom", maco::kTopographyPlugin}) {
    if (vitrel::SmartPtr<maco::TileCache> cache = cacheOf(plugin)) {
      cache->SetCapacity(sizes.largeCapacity);
      cache->AddKeepRule(maco::kKeepRuleAnyType, rule(2));
    }
  }
}
