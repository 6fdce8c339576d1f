// The map-core start of a per-view framework (CZvOrvoFramework::InitMapCore):
// plugins, the map configuration document, server endpoints, the plugins'
// services in the user parameters' slots and the tile caches.
#include <float.h>

#include <memory>
#include <string>

#include "junction/vector_cross_plugin.h"
#include "map_base/areas/polygon/polygon_hooks.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/geometry/batch/line_build_effect.h"
#include "map_base/indoor/indoor_plugins.h"
#include "map_base/plugins/map_core_creators.h"
#include "map_base/plugins/map_core_startup_builder.h"
#include "map_base/roads/arrows/road_arrow_factories.h"
#include "map_base/roads/effect/line_build_adapter.h"
#include "map_base/roads/traffic/traffic_tile_parser.h"
#include "map_base/sky/env_scene_plugin.h"
#include "map_lane/render/draw/lane_plugin.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_map_core_plugins.h"
#include "map_modules/config/zv_map_core_startup.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_label_filters.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_view_links.h"
#include "map_modules/framework/view_framework/zv_background_effect_services.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_plugin_service_setup.h"
#include "qtk/buffer.h"
#include "qtk/file.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/render_pipeline.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/smart_heat_node.h"
#include "style/framework/zv_style_framework.h"

void CZvOrvoFramework::InitMapCore(const std::string& builtinDocument) {
  vitrel::Framework* framework = m_pFramework;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;

  // The framework's plugin registry keeps one plugin per scene type for the
  // framework's life; the builder registers the built-in ones into it (a
  // type registered before keeps its plugin).
  maco::MapCoreStartupBuilder builder(framework, true, &m_pluginRegistry);
  // The standard plugin's tile expansion, layout nodes and polygon rules.
  maco::InstallPolygonHooks();
  // The built-in scene types, each by its own plugin, in their order; the
  // detailed indoor and car park plugins with the view's links (camera,
  // states, styles, the observer binder and the render controller as
  // collision service). The building plugin also adds the creators of data
  // type 200 to the map-core creator tables registered below. A name
  // registered first keeps its plugin.
  if (!m_indoorLinks) m_indoorLinks = std::make_unique<CZvIndoorViewLinks>(this);
  maco::RegisterMapCorePlugins(&builder, m_indoorLinks.get());
  // The lane scene type's own plugin, with the lane class names ("lane",
  // "lane_source", "lane_source_attr").
  lane::RegisterLanePlugin(builder.GetPluginRegistry(), builder.GetFramework());
  // The road scene's "arrow" layer and layout node.
  maco::InstallRoadArrowFactories();
  // The road source makes traffic grids and parsers for traffic tiles.
  maco::InstallTrafficTiles();
  // The environment scene type's own plugin, before the view's stand-ins;
  // its sky layouts read the view's camera, sky type and the sky textures
  // of the view's resource provider (from the resource directory unless the
  // host serves them).
  m_resourceProvider.SetFramework(framework);
  m_resourceProvider.SetDefaultImageSource(
      CZvMapResourceProvider::DirectoryImageSource(m_services.innerEnv.GetResourceDirectory()));
  maco::RegisterEnvScenePlugin(builder.GetPluginRegistry(), builder.GetFramework(), &m_envSceneView,
                               &m_skyLayoutSource);
  // What the fog layout wrote reaches the engine parameters and the main
  // pipeline's fog values when the layout pass ends.
  m_skyLayoutSource.AttachLayoutPass(framework != nullptr ? framework->GetLayoutTree() : nullptr);
  // The overlay scene type's own plugin with its insertion points, before
  // the view's stand-ins.
  m_overlaySceneView.SetCreatorRegistry(m_services.serviceRegistry.get());
  m_overlaySceneView.SetStyleUser(
      [this](const std::function<void(CZvStyleFramework*)>& use) { return m_viewControlers.UseStyleFramework(use); });
  veld::RegisterOverlayScenePlugin(builder.GetPluginRegistry(), builder.GetFramework(), &m_overlaySceneView);
  // The label scene type's own plugin with its render queue types, before
  // the view's stand-ins.
  if (!m_labelScenePlugin) {
    m_labelScenePlugin = vitrel::MakeSmart<veld::LabelScenePlugin>(
        &m_userParam,
        [this](const std::function<void(CZvStyleFramework*)>& use) { return m_viewControlers.UseStyleFramework(use); });
  }
  veld::RegisterLabelScenePlugin(builder.GetPluginRegistry(), builder.GetFramework(), m_labelScenePlugin.Get());
  // The dynamic scene type's own scene (the smart map's scene component
  // manager), before the view's stand-ins; its components come from the
  // process's factory, which outlives every scene.
  if (!m_dynamicScenePlugin) {
    m_dynamicScenePlugin = vitrel::MakeSmart<smartmap::DynamicScenePlugin>(
        nullptr, veld::SharedViewSceneComponentFactory(),
        [this](const std::function<void(CZvStyleFramework*)>& use) { return m_viewControlers.UseStyleFramework(use); });
  }
  smartmap::RegisterDynamicScenePlugin(builder.GetPluginRegistry(), builder.GetFramework(), m_dynamicScenePlugin.Get());
  // The smart map's heat layer node ("layout_3dheat").
  smartmap::RegisterHeatLayoutNode();
  // The junction view's scene type with its operator host, before the
  // view's stand-ins; it reads its named images (resource group 10)
  // through the view's resource provider, as the sky its textures.
  RegisterVectorCrossPlugin(builder.GetPluginRegistry(), builder.GetFramework(),
                            [this](int32_t group, const std::string& name, std::vector<uint8_t>* bytes) {
                              return m_resourceProvider.ReadResourceFile(group, name, bytes);
                            });
  maco::RegisterPluginServices(m_services.serviceRegistry.get(), framework, m_pluginRegistry);

  // The document of the resource directory wins when it reads whole.
  std::string document = builtinDocument;
  std::string configPath;
  const std::string& directory = m_services.innerEnv.GetResourceDirectory();
  qtk::File file(directory + maco::kMapConfigFileName);
  if (!directory.empty() && file.Exists()) {
    const int64_t size = file.Size();
    if (size > 0 && size <= maco::kMapConfigMaxFileBytes) {
      // ReadAll reserves the room itself; a failed reservation reads nothing.
      qtk::Buffer buffer;
      if (file.ReadAll(static_cast<uint64_t>(size), &buffer) && buffer.Size() == static_cast<uint64_t>(size)) {
        document.assign(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(size));
        configPath = directory + maco::kMapConfigFileName;
      }
    }
  }
  m_hostSettings.SetConfigPath(configPath);
  // The main pipeline exists before the document is read: its environment,
  // shadow, reflection, fog and light elements are written into the main
  // pipeline's settings and light lists (without it they would be dropped).
  m_mapCore.InitRenderPipeline(framework);
  maco::MapConfigParser::Parse(&builder, document);
  m_hostSettings.SetConfigDocument(document);
  // The map frame's layout goes through the main map's frame-buffer control.
  if (m_services.mapFBOControl) m_services.mapFBOControl->BindFrameNode();
  // The background layers' nodes make their effects (the tile ground)
  // through the view's render-effect services.
  BindBackgroundEffectServices(framework);

  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateConfigFlag)) {
    states->SetBool(vitrel::kBoolStateConfigFlag, builder.GetLightConfig());
  }
  if (vitrel::ComponentTable* table = builder.GetComponentTable()) {
    m_mapCore.TakeComponentTable(framework, table, &m_userParam.GetPointLights(), m_engineId);
  }
  // The road scenes' named queries.
  builder.RegisterRoadSceneQueries(m_mapCore.GetSceneOperations());
  // The feature style look-ups of the expansions, over the styles this
  // view shows.
  m_mapCore.RegisterBaseMapStyles(framework, [this](const std::function<void(maco::StyleManager*)>& use) {
    return m_viewControlers.UseStyleFramework([&use](CZvStyleFramework* styles) { use(styles->GetCurrentStyle()); });
  });
  m_mapCore.InitRenderPipeline(framework);
  if (framework != nullptr) framework->Start();
  // The configuration's lane scenes show lanes through the view's lane
  // view (a host's lane data replaces it through AttachLaneView).
  if (m_laneService) m_laneService->Attach(framework);

  InitPluginServerEndpoints(m_services.serviceRegistry.get(), m_services.innerEnv.GetOzkServer());
  // The keep rules read this framework's state when the caches trim.
  InitPluginTileCaches(m_services.serviceRegistry.get(), m_userParam.getCameraControlSet()->mapCamera(),
                       m_hostSettings.GetMapScale(), states, [this](int32_t kind) -> maco::TileKeepRule {
                         return [this, kind](const maco::TileCacheEntry* entry, vitrel::Framework*) {
                           return KeepViewTileEntry(kind, entry, m_pFramework, m_userParam.getMapModeState(),
                                                    m_services.idleLimit);
                         };
                       });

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
  if (maco::PickControler* pick = m_binders.GetPickControler()) pick->Attach(framework, {});
  if (maco::ClickManager* click = m_binders.GetClickManager()) click->Init();
  // The map core starts working: the next frame publishes its view for the
  // culls and the scenes ask for their first tiles.
  if (m_mapCoreControler != nullptr && !m_mapCoreControler->IsStarted() && !m_mapCoreControler->Start()) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]the map core did not start (render framework not running)",
              static_cast<void*>(this));
  }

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
  if (CZvLabelControler* labels = m_viewControlers.GetLabelControler()) {
    labels->Bind(this);
    // The indoor scenes' label filters join the labels manager's list.
    if (!m_indoorLabelFilters) m_indoorLabelFilters = std::make_unique<CZvIndoorLabelFilters>();
    m_indoorLabelFilters->Attach(m_mapCore.GetComponentTable(), labels->GetLabelsManager(),
                                 m_pFramework != nullptr ? m_pFramework->GetSceneManager() : nullptr);
  }
}
