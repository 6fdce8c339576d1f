// The map view: the engine object of one map, bound to one render device.
//
// A CMapView owns everything that is per map and not per device: its
// per-view framework (CZvOrvoFramework), the observer manager, the gesture
// object with its selector, the style, the message builder, the JSON
// animation list and the lane-avoid block, and the parts it is cut into:
//   MapViewPosting    posts to the device's executors, thread checks, host
//                     proxy (map_view_posting.h)
//   MapViewFacetSet   the facet table commands reach the view through
//   MapViewPostures   the postures, the camera-control block and the posture
//                     step
//   MapViewFrameStep  the logic step and the render side with the frame
//                     flags, the FPS controller, the fluency statistics and
//                     the canvases
//   MapViewResources  the view configuration, collision objects, caches and
//                     smart-map service, the card drawers it hands out, and
//                     the GL-side teardown
//   MapViewSetup      the set-up between construction and the first frame
//   MapViewStyling    the style, style service, custom style path, theme and
//                     the themes (style/map_view_styling.h)
//   MapViewDeviceHooks device messages, the device link and first-frame
//                     flags, the background cache, lane avoid
//   MapViewDeviceStages the device's side: the flags, stages and render hooks
//                     the render device drives (deviceSide())
//   MapViewDiagnostics what the engine's dumps read of the view
//   MapViewConfigSide the configuration's side of the view (IMapConfigView,
//                     style/map_view_config_side.h)
// The parts work on the view through IMapViewOwner (map_view_parts.h): its
// IMapView operations, the parts table (parts()) and the per-view framework;
// they include this header's parts but never this header. The code that
// works on a view reaches a part through the view's parts table.
// The diagnostics and the configuration's side are in the framework's
// service table too, where the code below the view finds them by key.
// It lives inside its base view (the render engine's view of the map), which
// the view layer creates; the base-view pointer refers to that container. A
// view made on a base view it is not part of holds a counted reference to
// it, so its teardown never reaches a freed base view.
// Code below the view holds it through IMapView (map_base_api), which it
// implements, for the framework, the facets and the business code. The
// IMapView operations keep their interface's slots; their work is the
// parts'.
//
// Threads: the view is created, initialised, stepped (Culling) and deleted on
// its device's logic thread; the render side (CanRender, Render, Blend,
// destroyResource, InitMapStateAndRes) runs on the device's GL thread.
// Facets are reached from any thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/base_api/interface_base.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_engine_dumps.h"
#include "map_modules/business/map_view_element_collector.h"
#include "map_modules/business/messages/map_view_message_queue.h"
#include "map_modules/components/card_places/map_card_places.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "map_modules/framework/view/frame/map_view_device_stages.h"
#include "map_modules/framework/view/frame/map_view_diagnostics.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_view_device_hooks.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "map_modules/framework/view/map_view_device_side.h"
#include "map_modules/framework/view/map_view_facet_set.h"
#include "map_modules/framework/view/map_view_json_animations.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_posting.h"
#include "map_modules/framework/view/map_view_postures.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/map_view_setup.h"
#include "map_modules/framework/view/map_view_switches.h"
#include "map_modules/framework/view/map_view_viewport.h"
#include "map_modules/framework/view/map_view_viewport_state.h"
#include "map_modules/framework/view/style/map_view_config_side.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "overlay/core/i_map_overlay_scene_interface.h"
#include "qtk/lock.h"
#include "qtk/refcount.h"
#include "render/base/ref_counted.h"
#include "render/base/value.h"

namespace vitrel {
class BaseView;
class BaseControler;
class Framework;
class RenderTarget;
class StateMachine;
class VertexBufferResource;
}  // namespace vitrel
namespace qtk {
namespace dyobj {
class Dyobj;
}
}  // namespace qtk
namespace zrc {
class MapTextureCache;
class MapResourceCache;
class LocalFileProvider;
}  // namespace zrc

class CZvOrvoFramework;
class CZvInnerMapEnv;
class CZvMapUserParameter;
class CZvMapCameraControl;
class CMapStyle;
class COrvoSrvStyleBase;
class MapCollisionSystemProxy;
namespace veld {
namespace collision {
class IMapCollisionListener;
}  // namespace collision
}  // namespace veld
using veld::collision::IMapCollisionListener;

namespace veld {

class IRenderContext;
class MapViewResourceManager;
class IRenderOperator;
class IMapViewProxy;
class MapViewProxyImpl;
class IMapViewObserver;
class MapViewObserverMgr;
class MapViewTextureHost;
class MapViewThemes;
struct MapThemeParameter;
class MapViewSelector;
class CMapGesture;
class MapViewCanvasPair;
class MapViewStateDumper;
struct MapViewDebugInfo;
class MapViewConfig;
class FluencyStatistics;
class MapViewFPSController;
class MapMessageBuilder;
class CMapMessageManager;
class CMapPostureImpl;
class CMapPostureOperator;
class CMapJSONCreateAnimations;
class MapViewJsonAnimations;
class LaneAvoidBlock;
class CZvMapLaneAvoidLabelFilter;
struct MsgDataLaneAvoidInfo;
struct MsgDataSetGISState;
class CZvTripCollisionProxy;
class CZvLaneCollisionProxy;
class IMapImmersive;
struct DevicePerfConfig;

// Writes the keyed fields of `info` into the object `out` ("deviceId",
// "isPause", "pauseTraceId", "pauseTime", the failed-resume and resume
// fields, "currentTime", "currentViewState").
void WriteRenderPauseDebugInfo(const RenderPauseDebugInfo& info, qtk::dyobj::Dyobj* out);

// Map scale of a screen of `width` x `height` pixels with `dpi` and density
// `density`: 1.0 up to 120 dpi; 1.2 up to 160 dpi when both sides are below
// 481 (else 1.0); up to 240 dpi 0.6 when a side exceeds 999 (else 0.7); up
// to 320 dpi the integer part of density x 50 percent; above 320 dpi 0.4
// beyond 480 dpi, else 0.5.
float ComputeDpiMapScale(int32_t width, int32_t height, int32_t dpi, float density);

class CMapView;
// Where a view's card places find its resource cache: asked at each look-up,
// since the view makes its caches again when it rebuilds them.
MapCardPlaceFactory::ResourceSource CardPlaceResourcesOf(const CMapView* view);
// The view's card place factory: its skeleton cache, resource cache,
// "local" file reader and texture cache.
std::unique_ptr<MapCardPlaceFactory> MakeCardPlaceFactory(MapSkeletonComponentCache* skeletonCache, CMapView* view);

class CMapView : public IMapViewOwner {
 public:
  CMapView(vitrel::BaseView* baseView, IRenderContext* renderContext, const DeviceAttr* deviceAttr,
           const MapViewInitParam* initParam, MapViewResourceManager* resourceManager,
           IMapThreadMessageProxy* messageProxy, IRenderOperator* renderOperator, vitrel::BaseControler* controler);
  // A bare view: no base view, no framework, nothing owned but the facet
  // table. The device's side of a view (stages, render hooks), the thread
  // checks and posting through `proxy` are usable.
  explicit CMapView(int32_t engineId, IMapThreadMessageProxy* proxy = nullptr, uint64_t glThreadId = 0,
                    uint64_t logicThreadId = 0);
  ~CMapView() override;
  // Not copyable: the view owns each of its parts once.

  // --- IMapView, in its slot order --------------------------------------------
  void setMapViewProxy(IMapViewProxy* proxy) override { m_posting.setHostProxy(proxy); }
  IMapViewProxy* getMapViewProxy() override { return m_posting.hostProxy(); }
  void addObserver(IMapViewObserver* observer) override;
  void removeObserver(IMapViewObserver* observer) override;
  IMapViewObserver* const* getObservers(int32_t* count) override;
  zrc::MapTextureCache* getTextureCache() override { return m_resources.getTextureCache(); }
  zrc::IMapResourceCache* getMapResourceCache() const override;
  // Reads below the resource directory of the view's environment, made on
  // the first call.
  const zrc::LocalFileProvider* getLocalFileProvider() const override;
  IMapCardPlaceFactory* getCardPlaceFactory() override;
  IStandardCardLabels* getStandardCardLabels() override;
  float calculateMapDpiScale(int32_t width, int32_t height) override;
  float calculateMapTextScale(int32_t width, int32_t height) override;
  int32_t getEngineId() const override { return m_engineId; }
  int32_t getInnerEnvValue() override;
  int32_t getDeviceId() const override { return m_initParam.deviceId; }
  uint64_t getGLThreadId() override { return m_posting.glThreadId(); }
  uint64_t getLogicThreadId() override { return m_posting.logicThreadId(); }
  void refresh(int32_t needFrames, int32_t adviseFPS, bool needResetFBO, int32_t useFlag) override {
    m_frame.refresh(needFrames, adviseFPS, needResetFBO, useFlag);
  }
  void dispatchFrameworkEvent(void* object, int32_t kind) override;
  void startTransitionOut(int32_t durationMs) override { m_frame.startTransition(0, 0.0f, durationMs); }
  void startTransitionIn(int32_t durationMs) override { m_frame.startTransition(1, 1.0f, durationMs); }
  bool isTransitionFinished() override { return m_frame.isTransitionFinished(); }
  float getTransitionValue() override { return m_frame.getTransitionValue(); }
  const MapViewInitParam& getInitParam() const override { return m_initParam; }
  // The ghost-draw state: the HD-mode display (boolean state 274) or the
  // no-dispatch state (56) is on.
  bool isGhostDrawState() const override;
  bool isAlive() override;
  // The rate the view's FPS controller decided last (kRenderFpsUnknown for
  // a view without one, or before its first decision).
  int32_t getRenderFps() override;
  void attachLaneEngineService(lane::ILaneEngineService* service) override {
    m_resources.attachLaneEngineService(service);
  }
  void addCollisionListener(IMapCollisionListener* listener) override { m_resources.addCollisionListener(listener); }
  void removeCollisionListener(IMapCollisionListener* listener) override {
    m_resources.removeCollisionListener(listener);
  }
  void setTouchBuffer(void* data, int32_t size, int32_t capacity) override {
    m_resources.setTouchBuffer(getInnerMapEnv(), data, size, capacity);
  }
  bool isImmersive() override;
  void onNaviEvent(bool event) override { m_frame.onNaviEvent(event); }
  void setViewLogFlag(bool flag) override;
  bool getViewLogFlag() override { return m_viewLogFlag.load(std::memory_order_relaxed); }
  IInterfaceBase* getInterfaceInner(int32_t id) override;
  IMapViewPosture* getPosture() const override;
  IMapInnerEnv* getInnerEnv() const override;
  IMapUserParameter* getUserParameter() const override;
  // The base view's environment: state machine, object registry (null for a
  // bare view).
  vitrel::Framework* GetMapEnv() const override;
  // The view's typed engine states (null without a framework).
  vitrel::StateMachine* getStateMachine() override;
  // The view-state registry: type to engine state, stored switches (read
  // through the user parameters, or here without them).
  CStateMachineController* getStateRegistry() const override { return m_stateRegistry.get(); }
  // The message manager (kFacetMessageManager) without a new reference; null
  // before createFacets.
  CMapMessageManager* getMessageManager() const override { return m_facets.messageManager(); }
  MapMessageBuilder* getMessageBuilder() const override { return m_messageBuilder.Get(); }
  CMapGesture* getMapGesture() const override { return m_gesture.get(); }
  IRenderOperator* getRenderOperator() const override { return m_renderOperator; }
  // The view's animation controller (template animations), stepped once per
  // logic frame.
  Animation::MapAnimationController* getAnimationController() const override {
    return m_postures.getAnimationController();
  }
  bool isOnGLThread() const override { return m_posting.isOnGLThread(); }
  bool isOnLogicThread() const override { return m_posting.isOnLogicThread(); }
  // Nothing is posted without a thread message proxy (the handle stays
  // empty). With `outHandle` the post is cancelable and its holder is stored
  // there.
  void postTask(EMsgExecutorThreadType type, const ExcectorFunc& task, unsigned long delayMillis,
                CancelableHolderPtr* outHandle) override {
    m_posting.post(type, task, delayMillis, outHandle);
  }
  // A render request of `reason` from any thread: the view's FPS controller
  // has the render operator schedule a frame of the view's device once the
  // view's map state is ready. Nothing once the view is no longer alive.
  // A request counts itself in flight first, so that the destructor waits
  // for one that saw the view alive before it takes the FPS controller away.
  void RequireMapRender(int32_t reason) override {
    m_renderRequestsInFlight.fetch_add(1, std::memory_order_seq_cst);
    if (isAlive()) m_frame.RequireMapRender(reason);
    m_renderRequestsInFlight.fetch_sub(1, std::memory_order_seq_cst);
  }
  // The device's event channel (MapViewDeviceHooks::postDeviceEvent).
  bool postDeviceEvent(int32_t kind, const MapDeviceEventRecord& record, int32_t flags,
                       const MapDeviceEventDone& done) override {
    return m_deviceHooks.postDeviceEvent(kind, record, flags, done);
  }
  // The current (or, resigned active, the restored) mode state.
  MapModeState getMapModeTimeState(bool resignActive) override { return m_setup.getMapModeTimeState(resignActive); }
  void InitLanguage(const std::string& language, int32_t langType) override {
    m_setup.InitLanguage(language, langType);
  }
  // From the business objects (logic thread): the custom style path is
  // kept, a new map mode and state is logged, and the mode-state record goes
  // to the view's style.
  // A new map state (other than 0, 4, 22 and 39) different from the inner
  // environment's current one lays the camera flat while boolean state 330
  // is on.
  void setCustomStylePath(const std::string& path) override;
  void onMapStateChanged(int32_t mode, int32_t state) override;
  void onMapModeStateSet(const SetMapModeState& request) override;
  float getScreenScale() const override { return m_metrics.screenScale; }
  void setMapViewport(const MapViewportParam& viewport) override;
  // The operator of the view's style service takes the message; false
  // without a style service or without an operator attached to it.
  bool processCloudResMessage(const std::string& text, int32_t requestId, int32_t hostFlag) override;
  void processBusinessCommand(int32_t type, const int32_t values[4]) override;
  bool getBusinessParameter(int32_t type, MapParameter* out) override;
  void processPointLightRecord(const uint8_t* bytes, size_t size) override;
  void set3DFilter(bool isOn, const MsgData3DFilter& filter) override;
  bool setInternalTexture(int32_t type, const std::string& name, const uint8_t* bytes, size_t size, bool flag) override;
  CMapViewMessageQueue* getViewMessageQueue() const override { return m_viewMessageQueue.get(); }
  // The overlay scene's interface from the framework's component table
  // (null before the map core made the scene or after it went).
  IMapOverlaySceneInterface* getOverlayScene() const override;
  // The exposure records the overlays facet keeps.
  ExposureItemSource* getOverlayExposureSource() const override;
  void getCurrentTheme(std::string* theme, int32_t* mode) const override;
  void setCurrentTheme(const std::string& theme, int32_t mode) override;

  // --- the device's side -------------------------------------------------------------
  // The flags, stages and render hooks the render device drives
  // (map_view_device_stages.h).
  MapViewDeviceSide& deviceSide() const override { return *m_deviceSide; }

  // --- the element collector (logic thread) -----------------------------------
  // Made on first use, lives as long as the view.
  MapViewElementCollector* GetElementCollector() override;
  MapFilterCollisionTarget* getFilterCollisionTarget() const override;
  void notifyEventData(int32_t engineId, const vitrel::Variants& event) override;

  // --- the parts and accessors (no new reference) -------------------------------
  const MapViewParts& parts() const override { return m_parts; }
  CZvOrvoFramework* getFramework() const override { return m_mapper.get(); }
  CZvInnerMapEnv* getInnerMapEnv() const override;
  CZvMapUserParameter* getFrameworkEnv() const override { return m_configSide->GetFrameworkEnv(); }
  bool isResourcesReady() const override { return m_resources.isReady(); }
  CMapPostureImpl* getMapPosture() const override { return m_postures.getMapPosture(); }
  CMapPostureOperator* getPostureOperator() const override { return m_postures.getPostureOperator(); }
  COrvoSrvStyleBase* getStyleService() const override { return m_styling.getStyleService(); }
  CMapStyle* getMapStyle() const override { return m_styling.getMapStyle(); }
  MapViewFPSController* getFPSController() const override { return m_frame.getFPSController(); }
  IMapViewDeviceLink* getDeviceLink() const override { return m_deviceHooks.getDeviceLink(); }
  MapViewCanvasPair* getCanvases() const override { return m_frame.getCanvases(); }
  FluencyStatistics* getFluencyStatistics() override { return m_frame.getFluency().getFluencyStatistics(); }
  MapViewFluencyTracking& getFluencyTracking() override { return m_frame.getFluency(); }
  bool isRenderResumed() const override { return m_deviceHooks.isRenderResumed(); }
  MapViewSmartController* getSmartMap() const override { return m_resources.getSmartMap(); }
  IMapViewSmartSide* getSmartSide() const override;
  orvo_app::IAppStorage* getSmartTileStore() const override { return m_resources.getSmartTileStore(); }
  MapViewConfig* getViewConfig() const override { return m_resources.getViewConfig(); }
  void applyMapScale(bool apply, bool recompute, int32_t width, int32_t height) override {
    m_setup.applyMapScale(apply, recompute, width, height);
  }

  // --- destruction ------------------------------------------------------------------
  // GL thread, before the view is deleted: releases the GPU side and every
  // facet but the overlays; the view is no longer alive.
  void destroyResource();

  // --- facets (MapViewFacetSet) ----------------------------------------------------
  // Creates the facets of the view into the facet table (construction).
  void createFacets() { m_facets.create(this); }

 protected:
  // A test view's device side with hooks of its own takes the place of the
  // view's link (construction, before the view is handed to a device).
  void setDeviceSide(std::unique_ptr<MapViewDeviceStages> side) { m_deviceSide = std::move(side); }

 private:
  // The device's side goes last: it holds the counted reference to the base
  // view, which outlasts the view's teardown.
  std::unique_ptr<MapViewDeviceStages> m_deviceSide;
  // What the view took from its init parameters and device attributes.
  MapViewMetrics m_metrics;
  MapViewInitParam m_initParam;
  int32_t m_engineId = 0;
  MapViewPosting m_posting;
  vitrel::SmartPtr<MapMessageBuilder> m_messageBuilder;
  std::unique_ptr<MapViewObserverMgr> m_observerMgr;
  // The texture binder's services; the framework lets them go first.
  std::unique_ptr<MapViewTextureHost> m_textureHost;
  MapViewStyling m_styling{*this};
  std::unique_ptr<CZvOrvoFramework> m_mapper;
  std::unique_ptr<CMapGesture> m_gesture;
  std::atomic<bool> m_alive{false};
  // Render requests of other threads between their alive check and their end.
  std::atomic<int32_t> m_renderRequestsInFlight{0};
  std::unique_ptr<MapViewSelector> m_selector;
  std::unique_ptr<MapViewJsonAnimations> m_jsonAnimations = std::make_unique<MapViewJsonAnimations>();
  IRenderOperator* m_renderOperator = nullptr;  // not owned
  std::atomic<bool> m_viewLogFlag{true};
  // The typed message queue and the overlay scene outlive the facets that
  // use them.
  std::unique_ptr<CMapViewMessageQueue> m_viewMessageQueue{new CMapViewMessageQueue()};
  MapViewFacetSet m_facets;
  IRenderContext* m_renderContext = nullptr;  // not owned
  // The parts that work on the view through its public operations (and on
  // the facet table and the posting).
  MapViewResources m_resources{*this, m_facets};
  MapViewSetup m_setup{*this, m_facets, m_posting};
  MapViewFrameStep m_frame{*this};
  MapViewPostures m_postures{*this};
  MapViewSwitches m_switches{*this};
  MapViewViewportState m_viewportState{*this};
  // Counted: the framework's service table holds them too while the view
  // lives.
  vitrel::SmartPtr<MapViewDiagnostics> m_diagnostics = vitrel::MakeSmart<MapViewDiagnostics>(*this);
  vitrel::SmartPtr<MapViewConfigSide> m_configSide = vitrel::MakeSmart<MapViewConfigSide>(*this, m_styling, m_mapper);
  // The map-core context's render requests (the fixed-rate source).
  vitrel::SmartPtr<MapViewRenderRequests> m_renderRequests = vitrel::MakeSmart<MapViewRenderRequests>(*this);
  // The skeleton components card places share, swept when the view
  // reclaims memory.
  vitrel::SmartPtr<MapSkeletonComponentCache> m_skeletonCache = vitrel::MakeSmart<MapSkeletonComponentCache>(true);
  // The places of the cards' external views, with the caches above and
  // the view's resource cache.
  std::unique_ptr<MapCardPlaceFactory> m_placeFactory = MakeCardPlaceFactory(m_skeletonCache.Get(), this);
  // The reader of "local" resources: made on first use under its lock,
  // then read without it.
  mutable std::mutex m_localFilesLock;
  mutable std::unique_ptr<zrc::LocalFileProvider> m_localFiles;
  mutable std::atomic<const zrc::LocalFileProvider*> m_localFilesReady{nullptr};
  MapViewDeviceHooks m_deviceHooks{*this};
  std::unique_ptr<CStateMachineController> m_stateRegistry{new CStateMachineController()};
  // The labels the element collector reports (the label scene's), and the
  // collector, which goes first: it sends to the observer manager.
  std::unique_ptr<LabelStore> m_elementLabels;
  std::unique_ptr<MapViewElementCollector> m_elementCollector;
  // The parts table, over the members above.
  MapViewParts m_parts{m_posting,     m_facets,        m_frame,           m_postures,    m_resources,   m_setup,
                       m_switches,    m_viewportState, *m_jsonAnimations, m_styling,     m_deviceHooks, *m_diagnostics,
                       *m_configSide, m_metrics,       m_renderContext,   m_observerMgr, m_selector};
};

}  // namespace veld
