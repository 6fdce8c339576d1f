// The per-view framework of a map view: stands between the view and the
// view's render framework. At construction it fills the render framework
// with what a map view needs (user parameters, render views, camera
// controls, the application-layer controllers, the numbered controllers,
// the texture resource manager, the task proxy and the binders); Create
// creates the database controller and starts the worker threads
// "Map-<engine>-<index>";
// InitMapCore builds the view's map core from its map configuration
// document (scenes, layers, layout tree) and starts the render
// framework; Shut and Destroy take everything down again in a fixed order.
//
// Its parts: what the view hands in and reads back (CZvViewHostSettings),
// the application-layer controllers with the style framework
// (CZvViewControlers), the task threads (CZvTaskThreads), the objects the
// map core finds in the object registry (CZvFrameworkBinders), what the
// map-core build registers (CZvMapCoreRegistrations) and the set-up of the
// plugins' services (zv_plugin_service_setup.h). The operations the view
// calls stay here, one-line delegations where a part does the work.
//
// Render framework states: 0 -> 1 at construction, 1 -> 2 in InitMapCore,
// 2 -> 1 in Shut, 1 -> 0 in Destroy. Construction runs where the view is
// made, Create, InitMapCore and Destroy on the view's logic thread; the
// framework takes no lock of its own.
#pragma once

#include <limits.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "glyph/resource/texture_resource_manager.h"
#include "labels/scene/label_scene_plugin.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/param/map_mode_state.h"
#include "map_base/weather/weather_interface_impl.h"
#include "map_base/weather/weather_play_interface_impl.h"
#include "map_lane/render/draw/lane_builtin_service.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/config/zv_config_manager.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/overlay_scene/map_overlay_scene_plugin.h"
#include "map_modules/framework/view_framework/binders/zv_framework_binders.h"
#include "map_modules/framework/view_framework/controllers/map_cache_controller.h"
#include "map_modules/framework/view_framework/controllers/zv_controler_registry.h"
#include "map_modules/framework/view_framework/controllers/zv_main_map_fbo_control.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_traffic_service.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/debug_save_picture_manager.h"
#include "map_modules/framework/view_framework/exception_trace_record.h"
#include "map_modules/framework/view_framework/zv_env_scene_view.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "map_modules/framework/view_framework/zv_load_services.h"
#include "map_modules/framework/view_framework/zv_map_core_registrations.h"
#include "map_modules/framework/view_framework/zv_map_operations.h"
#include "map_modules/framework/view_framework/zv_map_resource_provider.h"
#include "map_modules/framework/view_framework/zv_runtime_state.h"
#include "map_modules/framework/view_framework/zv_sky_layout_source.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "map_modules/framework/view_framework/zv_task_threads.h"
#include "map_modules/framework/view_framework/zv_view_host_settings.h"
#include "qtk/screen_rect.h"
#include "render/base/creator_registry.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "smartmap/dynamic_scene.h"

class CZvIndoorLabelFilters;
namespace maco {
struct IndoorBuilding;
}  // namespace maco
class CZvIndoorViewLinks;
class CZvStyleFramework;
class CZvStyleFrameworkHost;

namespace vitrel {
class Texture;
class BaseControler;
class Framework;
class RenderView;
}  // namespace vitrel
namespace maco {
struct IndoorBuilding;
}  // namespace maco
namespace veld {
struct MapParameter;
struct MsgData3DFilter;
class DataManagerImp;
class IMapView;
class PoiLayoutCache;
class ViewPointLabels;
class IMapCoreEventSink;
class IMapCoreProxySink;
class MapViewResourceManager;
struct MapViewInitParam;
class LineLabelTextRenderer;
}  // namespace veld

// Configuration document types and keys read by the view.
inline constexpr int32_t kMapConfigTypeLabel = 7;
inline constexpr int32_t kMapConfigKeyTextTextureSize = 4;

// Effect settings: the value of their last integer.
inline constexpr int32_t kFwEffectSettingsLast = 600;
// Task threads per view.
inline constexpr int32_t kFwMinTaskThreads = CZvTaskThreads::kMinThreads;
inline constexpr int32_t kFwMaxTaskThreads = CZvTaskThreads::kMaxThreads;
// Service slots of the user parameters that InitMapCore fills.
inline constexpr int32_t kFwServiceSlots = 8;
inline constexpr int32_t kFwSlotIndoorMap = 0;
inline constexpr int32_t kFwSlotIndoorParking = 1;
inline constexpr int32_t kFwSlotThird = 2;
inline constexpr int32_t kFwSlotVmcross = 3;

// What the framework takes from the view: its init parameters and the kind
// of its render system.
struct CZvFrameworkStartParam {
  int32_t engineId = 0;
  // Two opaque host values, handed to the render framework in swapped order.
  uint64_t hostValues[2] = {0, 0};
  int32_t taskThreadCount = 4;
  bool secondScreen = false;
  veld::MapModeState initModeState;
  // Render-system kind of the view's render context.
  int32_t renderSystemKind = 0;
  // The integer setting the view reports to its user parameters.
  int32_t viewSetting = 0;
  bool traceSetting = false;
  // The engine's data manager behind the view's data access manager (not
  // owned; it outlives the framework). Null: the data module's, and no load
  // services when there is none.
  veld::DataManagerImp* dataManager = nullptr;
};

// Five 32-bit fields and one 16-bit field (slot 2 of the user slots).
struct CZvStateRecord : public vitrel::RefCounted {
  int32_t fields[5] = {0, 0, 0, 0, 0};
  int16_t shortField = 0;
};

// What the user parameters carry for the map core: the copy of the inner
// map environment, the service registry and its process key, the service
// slots, the integer pairs, the idle limit, the render views, the
// frame-buffer control and the debug picture manager.
struct CZvUserParamServices {
  CZvInnerMapEnv innerEnv;
  std::unique_ptr<vitrel::CreatorRegistry> serviceRegistry;
  int32_t registryKey = INT_MAX;
  vitrel::SmartPtr<vitrel::RefCounted> serviceSlots[kFwServiceSlots];
  std::vector<std::pair<int32_t, int32_t>> intPairs;
  int32_t idleLimit = 0;
  std::vector<vitrel::RenderView*> renderViews;
  std::unique_ptr<CZvMainMapFBOControl> mapFBOControl;
  std::unique_ptr<CDebugSavePictureManager> debugPictures;
  std::unique_ptr<int32_t> collisionController;
  // The view's maximum cached file size, handed to the host's cache policy.
  int32_t cacheSettings = MapCacheController::kDefaultMaxFileSize;
  int32_t viewSetting = 0;
  vitrel::Framework* framework = nullptr;
};

// The view's weather requester and its play decision. Owned here until the
// map core's common component host files them as its weather services
// (after its depth read-back); then owned by the host, which this keeps
// alive until Release takes them back, before the data access they listen
// to goes. Logic thread.
class CZvViewWeather {
 public:
  CZvViewWeather() = default;
  ~CZvViewWeather() { Release(nullptr); }
  CZvViewWeather(const CZvViewWeather&) = delete;
  CZvViewWeather& operator=(const CZvViewWeather&) = delete;

  // Makes both over `links` and installs their makers in `framework`.
  void Create(vitrel::Framework* framework, const maco::WeatherLinks& links);
  // Takes them back from the host, destroys them and removes the makers
  // from `framework` (may be null).
  void Release(vitrel::Framework* framework);
  maco::WeatherInterfaceImpl* GetWeather() const { return m_weatherRef; }
  maco::WeatherPlayInterfaceImpl* GetWeatherPlay() const { return m_playRef; }
  vitrel::ComponentHost* GetHost() const { return m_host.Get(); }

 private:
  std::unique_ptr<maco::WeatherInterfaceImpl> m_weather;
  std::unique_ptr<maco::WeatherPlayInterfaceImpl> m_play;
  maco::WeatherInterfaceImpl* m_weatherRef = nullptr;
  maco::WeatherPlayInterfaceImpl* m_playRef = nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> m_host;
};

class CZvOrvoFramework {
 public:
  // As the view makes it: its render framework, engine id and resource
  // directory come from the view and its init parameters.
  CZvOrvoFramework(const std::string& resPath, const veld::MapViewInitParam* initParam,
                   veld::MapViewResourceManager* resourceManager, veld::IMapView* view,
                   vitrel::BaseControler* controler);
  // On a given render framework (`view` may be null).
  CZvOrvoFramework(const CZvFrameworkStartParam& start, const std::string& resPath, vitrel::Framework* renderFramework,
                   veld::IMapView* view);
  ~CZvOrvoFramework();
  CZvOrvoFramework(const CZvOrvoFramework&) = delete;
  CZvOrvoFramework& operator=(const CZvOrvoFramework&) = delete;

  // Creates the database controller (which opens no database yet) and
  // starts the worker threads (logic thread).
  void Create();
  // Registers the plugins, loads the map configuration document ("/orvo_config.xml"
  // of the resource directory, else `builtinDocument`), starts the render
  // framework, hands out the server endpoints, sizes the tile caches and
  // finishes the configuration.
  void InitMapCore(const std::string& builtinDocument);
  // Stops the task proxy and the render framework.
  void Shut();
  // Full teardown before deletion.
  void Destroy();
  bool IsCreated() const { return m_bInitialized != 0; }
  // The view's start: starts the map core from the resource directory's
  // configuration document, else from `builtinDocument` (the map-core
  // default when empty). The document text never names a directory.
  void LoadMapConfig(const std::string& builtinDocument);

  // --- the parts ---
  // What the view hands in and reads back (configuration document, scales,
  // host values, event counts).
  CZvViewHostSettings* GetHostSettings() { return &m_hostSettings; }
  // The application-layer controllers and the style framework.
  CZvViewControlers* GetViewControlers() { return &m_viewControlers; }
  // Framework tasks 0 (the worker threads) and 1 (the frame task runner).
  CZvTaskThreads* GetTaskThreads() { return &m_taskThreads; }
  // The binders, pick controller, click manager and card callback holders.
  CZvFrameworkBinders* GetBinders() { return &m_binders; }
  // The component table, style look-ups and scene operations of the map
  // core.
  CZvMapCoreRegistrations* GetMapCoreRegistrations() { return &m_mapCore; }

  // --- map operations (zv_map_operations.h): scales, mode state, indoor
  // building, lights, language, viewport, textures, tile and service names,
  // 3D filter, screen rectangle and business data ---
  CZvMapOperations* GetMapOperations() { return &m_operations; }
  // Whether the start parameters asked for trace logs.
  bool IsTraceSetting() const { return m_traceSetting; }
  // The view's observer (its observer manager); the observer binder
  // reports to it once it exists, and takes it when it is made.
  void SetViewObserver(veld::IMapCoreEventSink* observers) {
    m_hostSettings.SetObserverMgr(observers);
    m_binders.SetObserverSink(observers);
  }
  // The view's proxy; the proxy binder forwards to it.
  void SetProxySink(veld::IMapCoreProxySink* proxy) {
    m_hostSettings.SetProxySink(proxy);
    m_binders.SetProxySink(proxy);
  }
  // The view's services of the texture binder and the textures the views
  // of the controller share (neither owned; null: none).
  void SetTextureBinderHost(OrvoTextureBinderHost* host, veld::SharedTextureManager* shared) {
    m_binders.SetTextureHost(host, shared);
  }
  // After each rendered frame (GL thread): the texture binder's frame end.
  void OnTexturesFrameEnd() {
    if (OrvoTextureBinder* textures = m_binders.GetTextureBinder()) textures->OnFrameEnd();
  }

  veld::IMapView* GetView() const { return m_pView; }
  vitrel::Framework* GetRenderFramework() const { return m_pFramework; }
  CZvInnerMapEnv* GetInnerMapEnv() { return &m_innerEnv; }
  CZvMapUserParameter* GetUserParameter() { return &m_userParam; }
  // The view's load services; null without a data manager.
  CZvLoadServices* GetLoadServices() { return m_loadServices.get(); }
  // The view's built-in lane engine service (its default lane view over
  // the engine's lane tiles); null before Create.
  lane::CZvBuiltInLaneEngineService* GetBuiltInLaneService() { return m_laneService.get(); }
  // The view's point label services (its label style provider among them).
  veld::ViewPointLabels* GetPointLabels() const { return m_pointLabels.get(); }
  CZvUserParamServices* GetUserServices() { return &m_services; }
  // The map core's resource provider of the view (the sky textures).
  CZvMapResourceProvider* GetResourceProvider() { return &m_resourceProvider; }
  // The indoor scenes' label filters the labels manager runs (null before
  // InitMapCore).
  const CZvIndoorLabelFilters* GetIndoorLabelFilters() const { return m_indoorLabelFilters.get(); }
  CZvConfigManager* GetConfigManager() { return &m_configManager; }
  CZvControlerRegistry* GetControlerRegistry() { return &m_controlers; }
  // The view's weather requester and play decision (null before the
  // framework's initialisation and after its destruction). The map core's
  // common component host keeps them while it lives (its weather services).
  maco::WeatherInterfaceImpl* GetWeather() const { return m_weather.GetWeather(); }
  maco::WeatherPlayInterfaceImpl* GetWeatherPlay() const { return m_weather.GetWeatherPlay(); }
  // The common component host the weather services went to (null before).
  vitrel::ComponentHost* GetWeatherHost() const { return m_weather.GetHost(); }
  zrc::MapTextureResourceManager* GetTextureResourceManager() { return m_textureManager.get(); }
  CZvInterfaceTables* GetInterfaceTables() { return m_interfaceTables.Get(); }
  veld::ExceptionTraceRecord* GetExceptionTrace() { return m_exceptionTrace.get(); }
  CZvEffectSettings* GetEffectSettings() { return m_effectSettings.Get(); }
  CZvStateRecord* GetStateRecord() { return m_stateRecord.Get(); }
  // The render views (main first) and their settings.
  std::vector<CZvRenderViewSlot>& GetRenderViews() { return m_renderViews; }
  CZvRenderSettings* GetCurrentRenderSettings();
  int32_t GetEngineId() const { return m_engineId; }
  int32_t GetRenderSystemKind() const { return m_renderSystemKind; }
  // The render-system kind of the view's render context, when it is known
  // only after the framework was made.
  void SetRenderSystemKind(int32_t kind);
  // The texture whose alpha masks an irregular-shape view's HUD composite,
  // with a new reference (null when absent); any thread.
  vitrel::SmartPtr<vitrel::Texture> GetShapeTexture();
  void SetShapeTexture(vitrel::Texture* texture);
  // The map-core plugins of the view, one per scene type for the
  // framework's life; every map-core build registers into it.
  maco::MapCorePluginRegistry* GetPluginRegistry() { return &m_pluginRegistry; }

  // Whether the map-core controller started the map core's work (the
  // frames publish nothing before).
  bool IsMapCoreStarted() const { return m_mapCoreControler != nullptr && m_mapCoreControler->IsStarted(); }

  // Publishes the map camera's current view for this frame's culls. It
  // lives here rather than in the map-core camera: what it publishes comes
  // from the view's camera control, its user parameters and its label
  // refresh controller, all of which sit above the map core, which cannot
  // reach them. Nothing before the map-core
  // controller started the map core. The frame's visible area: the
  // ground quadrilateral of the camera's view (its screen corners on the
  // ground, the far edge at the sky row) with its bounding rectangles in
  // world units and degrees, the same for every family of data types, and
  // the camera's zoom with its integer part; the user parameters (the
  // view's cull services, installed into the render framework while this
  // framework lives) keep it and point the render framework's frame
  // visitor parameter at it. The state values and zoom states that are
  // read by id outside the cull pass take the same view. The high-flight
  // value is not written (a camera at rest). Called every logic frame
  // before the scenes cull; nothing without a render framework.
  void PublishCullView();
  // The runtime state of this frame (after PublishCullView, before the
  // scenes cull): made on the first frame of a running render framework,
  // released in Destroy; nothing without a render framework. The
  // environment scene takes a changed map mode state here too.
  void UpdateRuntimeState();
  CZvRuntimeState* GetRuntimeState() { return m_runtimeState.get(); }
  // The POI layout cache of the map controller (not owned; it outlives the
  // view), set before the view runs its first frame; null: none.
  void SetPoiLayoutCache(veld::PoiLayoutCache* cache) { m_poiLayoutCache = cache; }
  veld::PoiLayoutCache* GetPoiLayoutCache() const { return m_poiLayoutCache; }
  // Once per logic frame: initialises the POI layout cache on the first
  // frame and writes its pending layouts whenever enough are pending.
  // Nothing without a cache.
  void ServePoiLayoutCache();

 private:
  // Takes this view's line label glyph sink out of the render framework.
  void ClearLineLabelGlyphSink();
  void Construct(const CZvFrameworkStartParam& start);
  void RegisterControler(int32_t id, vitrel::RefCounted* controler);
  void ReleaseUserServices();
  // Takes the traffic service out of the global service registry.
  void ReleaseTrafficService();

  // Members in the order the map core knows them.
  vitrel::Framework* m_pFramework = nullptr;  // not owned
  CZvConfigManager m_configManager;           // outlives the user parameters that read it
  CZvMapUserParameter m_userParam;
  vitrel::SmartPtr<CZvStateRecord> m_stateRecord;
  CZvViewControlers m_viewControlers;
  CZvTaskThreads m_taskThreads;
  veld::IMapView* m_pView = nullptr;  // not owned
  uint8_t m_bInitialized = 0;
  vitrel::SmartPtr<CZvEffectSettings> m_effectSettings;
  std::unique_ptr<veld::ExceptionTraceRecord> m_exceptionTrace;
  // In the render framework's load-services slot while installed.
  std::unique_ptr<CZvLoadServices> m_loadServices;
  // Made in Create with the view's data manager, its lane view attached in
  // InitMapCore and taken back in Destroy; it outlives the lane tasks.
  std::unique_ptr<lane::CZvBuiltInLaneEngineService> m_laneService;
  // In the render framework's label services slot while installed; kept
  // until the map core's grids with their labels are gone.
  std::unique_ptr<veld::ViewPointLabels> m_pointLabels;
  // In the render framework's line label glyph slot while installed; draws
  // with the point labels' card text renderer.
  std::unique_ptr<veld::LineLabelTextRenderer> m_lineLabelGlyphs;
  std::unique_ptr<CZvRuntimeState> m_runtimeState;
  veld::PoiLayoutCache* m_poiLayoutCache = nullptr;

  // Further parts of the framework.
  CZvUserParamServices m_services;
  CZvControlerRegistry m_controlers;
  // Controller kControlerMapCoreInit (the registry holds it); null when it
  // was not registered.
  maco::MapCoreControler* m_mapCoreControler = nullptr;
  std::vector<CZvRenderViewSlot> m_renderViews;
  std::unique_ptr<vitrel::RenderView> m_secondRenderView;
  std::unique_ptr<zrc::MapTextureResourceManager> m_textureManager;
  vitrel::SmartPtr<CZvInterfaceTables> m_interfaceTables;
  CZvViewWeather m_weather;
  CZvFrameworkBinders m_binders;
  int32_t m_engineId = 0;
  int32_t m_renderSystemKind = 0;
  // The render camera's snapshots PublishCullView hands each frame's
  // context.
  maco::MapCoreCameraCopies m_cullCameras;
  std::mutex m_shapeTextureMutex;
  vitrel::SmartPtr<vitrel::Texture> m_shapeTexture;  // guarded by m_shapeTextureMutex
  // The camera's viewport as UpdateScreenRect took it.
  uint64_t m_frameworkHostValues[2] = {0, 0};
  bool m_traceSetting = false;
  CZvMapOperations m_operations{*this};

  // What the view reads and sets.
  CZvInnerMapEnv m_innerEnv;
  // What the environment scene reads of the view; it outlives the plugins
  // and scenes that point at it.
  CZvEnvSceneView m_envSceneView{&m_userParam};
  // The map core's resource provider (the sky textures) and what the sky
  // layouts read of the view; both outlive the plugins and layouts that
  // point at them.
  CZvMapResourceProvider m_resourceProvider;
  CZvSkyLayoutSource m_skyLayoutSource{&m_userParam, &m_resourceProvider};
  // What the overlay scene reads of the view; it outlives the plugins and
  // scenes that point at it.
  veld::UserParameterOverlaySceneView m_overlaySceneView{&m_userParam, nullptr};
  // What the indoor scenes read of the view, made by InitMapCore; it
  // outlives the plugins and scenes that point at it.
  std::unique_ptr<CZvIndoorViewLinks> m_indoorLinks;
  // The indoor scenes' label filters in the labels manager, from
  // InitMapCore until Destroy.
  std::unique_ptr<CZvIndoorLabelFilters> m_indoorLabelFilters;
  // The plugin of the view's label scene; its scenes are unbound before the
  // user parameters go.
  vitrel::SmartPtr<veld::LabelScenePlugin> m_labelScenePlugin;
  // The dynamic scene type's plugin, whose scenes listen to the view's styles.
  vitrel::SmartPtr<smartmap::DynamicScenePlugin> m_dynamicScenePlugin;
  maco::MapCorePluginRegistry m_pluginRegistry;
  CZvMapCoreRegistrations m_mapCore;
  // The engine's traffic service in the global service registry, from
  // construction until Destroy (or the destructor).
  vitrel::SmartPtr<CZvTrafficService> m_trafficService;
  CZvViewHostSettings m_hostSettings;
};
