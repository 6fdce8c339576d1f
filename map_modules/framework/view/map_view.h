// The map view: the engine object of one map, bound to one render device.
//
// A CMapView owns everything that is per map and not per device: its
// per-view framework (CZvOrvoFramework), the postures, the facets that
// commands reach it through, the collision controller and its proxies, the
// gesture object, the statistics, the FPS controller, the configuration, the
// observer manager and the host proxy, the caches and the two 2D canvases.
// It lives inside its base view (the render engine's view of the map), which
// the view layer creates; the base-view pointer refers to that container.
// Code below the view holds it through interfaces it implements: IMapView
// (map_base_api) for the framework, the facets and the business code, and
// IMapConfigView for the configuration.
//
// Threads: the view is created, initialised, stepped (Culling) and deleted on
// its device's logic thread; the render side (CanRender, Render, Blend,
// destroyResource, InitMapStateAndRes) runs on the device's GL thread.
// Facets are reached from any thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/framework/config/i_map_config_view.h"
#include "map_modules/base_api/device_attr.h"
#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/base_api/state_machine_controller.h"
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
}  // namespace zrc

class CZvOrvoFramework;
class CZvInnerMapEnv;
class CZvMapUserParameter;
class CZvMapCameraControl;
class CMapStyle;
class COrvoSrvStyleBase;
class MapCollisionController;
class MapCollisionSystemProxy;
class IMapCollisionListener;
class SmartMapService;

namespace maco {
class MapCorePluginRegistry;
}  // namespace maco

namespace veld {

class IRenderContext;
class MapViewResourceManager;
class IRenderOperator;
class IMapViewProxy;
class MapViewProxyImpl;
class IMapViewObserver;
class MapViewObserverMgr;
class MapViewSelector;
class CMapGesture;
class MapViewCanvasPair;
class MapViewStateDumper;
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
class CZvTripCollisionProxy;
class CZvLaneCollisionProxy;
class IMapImmersive;
struct DevicePerfConfig;

// A message handed to a map view on one of its device's executors.
class MapViewMessage {
 public:
  explicit MapViewMessage(int32_t type = 0) : m_type(type) {}
  virtual ~MapViewMessage() {}
  int32_t getType() const { return m_type; }

 private:
  int32_t m_type;
};

// Writes the keyed fields of `info` into the object `out` ("deviceId",
// "isPause", "pauseTraceId", "pauseTime", the failed-resume and resume
// fields, "currentTime", "currentViewState").
void WriteRenderPauseDebugInfo(const RenderPauseDebugInfo& info, qtk::dyobj::Dyobj* out);

// Render statistics of a view copied after each of its renders.
struct MapViewRenderInfo {
  uint8_t flag = 0;
  int32_t value0 = 0;
  int32_t value1 = 65537;
  int32_t value2 = 0;
  float value3 = 1.0f;
};

// A view's render settings as far as the render-target switch needs them.
struct MapViewRenderSettings {
  bool renderTargetFeature = false;
  bool targetFlag = false;
};

// Map scale of a screen of `width` x `height` pixels with `dpi` and density
// `density`: 1.0 up to 120 dpi; 1.2 up to 160 dpi when both sides are below
// 481 (else 1.0); up to 240 dpi 0.6 when a side exceeds 999 (else 0.7); up
// to 320 dpi the integer part of density x 50 percent; above 320 dpi 0.4
// beyond 480 dpi, else 0.5.
float ComputeDpiMapScale(int32_t width, int32_t height, int32_t dpi, float density);

class CMapView : public IMapView, public IMapConfigView {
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
  CMapView(const CMapView&) = delete;
  CMapView& operator=(const CMapView&) = delete;

  // --- IMapView --------------------------------------------------------------
  void setMapViewProxy(IMapViewProxy* proxy) override;
  IMapViewProxy* getMapViewProxy() override { return m_hostProxy.load(std::memory_order_acquire); }
  void addObserver(IMapViewObserver* observer) override;
  void removeObserver(IMapViewObserver* observer) override;
  IMapViewObserver* const* getObservers(int32_t* count) override;
  zrc::MapTextureCache* getTextureCache() override { return m_textureCache.get(); }
  float calculateMapDpiScale(int32_t width, int32_t height) override;
  float calculateMapTextScale(int32_t width, int32_t height) override;
  int32_t getEngineId() const override { return m_engineId; }
  int32_t getInnerEnvValue() override;
  int32_t getDeviceId() const override { return m_initParam.deviceId; }
  uint64_t getGLThreadId() override { return m_glThreadId; }
  uint64_t getLogicThreadId() override { return m_logicThreadId; }
  void refresh(int32_t needFrames, int32_t adviseFPS, bool needResetFBO, int32_t useFlag) override;
  void dispatchFrameworkEvent(void* object, int32_t kind) override;
  void startTransitionOut(int32_t durationMs) override;
  void startTransitionIn(int32_t durationMs) override;
  bool isTransitionFinished() override;
  float getTransitionValue() override;
  const MapViewInitParam& getInitParam() const override { return m_initParam; }
  bool isAlive() override;
  int32_t getRenderFps() override { return 0; }
  void attachLaneEngineService(void* service) override;
  void addCollisionListener(IMapCollisionListener* listener) override;
  void removeCollisionListener(IMapCollisionListener* listener) override;
  void setTouchBuffer(void* data, int32_t size, int32_t capacity) override;
  bool isImmersive() override;
  void onNaviEvent(bool event) override;
  void setViewLogFlag(bool flag) override;
  bool getViewLogFlag() override { return m_viewLogFlag.load(std::memory_order_relaxed); }
  IInterfaceBase* getInterfaceInner(int32_t id) override;
  IMapViewPosture* getPosture() const override;
  IMapInnerEnv* getInnerEnv() const override;
  IMapUserParameter* getUserParameter() const override;

  // --- accessors (no new reference) -----------------------------------------
  CMapPostureImpl* getMapPosture() const { return m_posture.get(); }
  CMapPostureOperator* getPostureOperator() const { return m_postureOperator.Get(); }
  CMapPostureImpl* getAnimationPosture() const { return m_animPosture.get(); }
  // The view's animation controller (template animations), stepped once per
  // logic frame.
  Animation::MapAnimationController* getAnimationController() const override { return m_animationController.Get(); }
  CMapStyle* getMapStyle() const { return m_style; }
  void setMapStyle(CMapStyle* style);
  // The style service that loads the view's map profiles (not owned).
  COrvoSrvStyleBase* getStyleService() const override { return m_styleService; }
  void setStyleService(COrvoSrvStyleBase* service) { m_styleService = service; }
  IRenderContext* getRenderContext() const { return m_renderContext; }
  // The device attributes the view was created with.
  const DeviceAttr* getDeviceAttr() const { return &m_deviceAttr; }
  float getViewportDensity() const { return m_viewportDensity; }
  bool IsGlobeShown();
  vitrel::BaseView* getBaseView() const { return m_baseView; }
  CZvOrvoFramework* getFramework() const { return m_mapper.get(); }
  MapMessageBuilder* getMessageBuilder() const override { return m_messageBuilder.Get(); }
  MapViewObserverMgr* getObserverMgr() const { return m_observerMgr.get(); }
  MapViewSelector* getSelector() const { return m_selector.get(); }
  CMapGesture* getMapGesture() const override { return m_gesture.get(); }
  CZvInnerMapEnv* getInnerMapEnv() const;
  MapViewConfig* getViewConfig() const { return m_viewConfig.get(); }
  MapCollisionController* getCollisionController() const { return m_collisionController.get(); }
  FluencyStatistics* getFluencyStatistics() const { return m_fluencyStatistics.Get(); }
  MapViewFPSController* getFPSController() const { return m_fpsController.get(); }
  SmartMapService* getSmartMapService() const { return m_smartMap.get(); }
  zrc::MapResourceCache* getResourceCache() const { return m_resourceCache.get(); }
  IRenderOperator* getRenderOperator() const override { return m_renderOperator; }
  IMapThreadMessageProxy* getThreadMessageProxy() const { return m_messageProxy; }
  float getMapScale() const { return m_mapScale; }
  float getScreenScale() const override { return m_screenScale; }
  float getTextScaleBase() const { return m_textScaleBase; }
  bool isStateReady() const { return m_stateReady.load(std::memory_order_acquire); }

  // The base view's environment: state machine, object registry (null for a
  // bare view).
  vitrel::Framework* GetMapEnv() const override;
  // The framework's user parameters (null without a framework).
  CZvMapUserParameter* GetFrameworkEnv() const override;

  bool isOnGLThread() const override;
  bool isOnLogicThread() const override;

  // --- posting work to the device's executors --------------------------------
  // Nothing is posted without a thread message proxy (the handle stays
  // empty).
  // With `outHandle` the post is cancelable and its holder is stored there.
  void postTask(EMsgExecutorThreadType type, const ExcectorFunc& task, unsigned long delayMillis,
                CancelableHolderPtr* outHandle) override;
  CancelableHolderPtr postCancelableTask(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                         unsigned long delayMillis, const FailedFunc& failed = FailedFunc());
  // Hands `message` to this view (by engine id) on the executor.
  void postViewMessage(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                       const FailedFunc& failed = FailedFunc());
  // The same, addressed by the inner environment's view value.
  void postViewMessageEx(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                         const FailedFunc& failed = FailedFunc());

  // --- JSON animation creators (MapViewJsonAnimations, under its own lock) --
  void attachJsonAnimation(CMapJSONCreateAnimations* creator);
  void detachJsonAnimation(CMapJSONCreateAnimations* creator);
  // Detaches every listed creator from the view (the destroy task, before
  // the view is deleted).
  void detachAllJsonAnimations();
  size_t getJsonAnimationCount();

  // --- initialisation and map state -------------------------------------------
  // Profile of the device performance configuration (logic thread, at view
  // creation).
  void setupMapProfile(const DevicePerfConfig& config);
  // Configuration pass at view creation (logic thread).
  void initMapState();
  // Scale application: recompute from the screen size or apply the stored
  // scales; `apply` hands them to the framework.
  void applyMapScale(bool apply, bool recompute, int32_t width, int32_t height);
  // Once per view, on the GL thread inside the device's init task.
  void InitMapStateAndRes(std::string& resPath);
  // The pending mode state of the message manager, when one was set before
  // initialisation.
  void initMapModeTimeState(MapModeState& state);
  // The current (or, resigned active, the restored) mode state.
  MapModeState getMapModeTimeState(bool resignActive) override;
  void InitLanguage(const std::string& language, int32_t langType) override;
  bool isNeedSmartMap();
  void createSmartMapService();
  // Process-wide text-texture size (negative until the first view set it).
  static int32_t GetTextTextureSize();

  // A render request of `reason` from any thread: the view's FPS controller
  // has the render operator schedule a frame of the view's device once the
  // view's map state is ready. Nothing once the view is no longer alive.
  void RequireMapRender(int32_t reason) override;

  // --- render string file -------------------------------------------------------
  // The text of the render string file, or empty.
  std::string ReadRenderStringFile();

  // --- destruction ----------------------------------------------------------------
  // The base view tells the view that its destruction begins; from then on
  // isAlive is false.
  void onDestroyBegin() { m_destroying.store(true, std::memory_order_release); }
  // GL thread, before the view is deleted: releases the GPU side.
  void destroyResource();

  // --- the device's side of the view -------------------------------------------
  // False once the view was removed from its device.
  bool isValid() const { return m_valid.load(std::memory_order_acquire); }
  void setValid(bool valid) { m_valid.store(valid, std::memory_order_release); }

  // The view's logic step, run by its device's culling on the logic thread.
  virtual void Culling();
  // A message posted to this view through its device.
  virtual void onDeviceMessage(const std::shared_ptr<MapViewMessage>& /*message*/) {}
  // The device's context scale changed (logic thread).
  virtual void changeContextScale(float /*scale*/) {}

  // Stages run by the device's frame steps. Each does nothing while the view
  // is invalid; the stage state is 2 during a stage and 8 after it.
  void stagePreCulling(int32_t arg) { runStage(&CMapView::onPreCulling, arg); }
  void stageCulling(int32_t arg) { runStage(&CMapView::onCulling, arg); }
  void stageUpdate(int32_t arg) { runStage(&CMapView::onUpdate, arg); }
  void stagePreRender(int32_t arg) { runStage(&CMapView::onPreRender, arg); }
  void stageRender(int32_t arg) { runStage(&CMapView::onRenderStage, arg); }
  void stageAfterRender(int32_t arg) { runStage(&CMapView::onAfterRender, arg); }
  void stageParameter(const qtk::shared_ptr<vitrel::Variants>& params) {
    if (!isValid()) return;
    m_stageState.store(kStageRunning, std::memory_order_relaxed);
    onParameter(params);
    m_stageState.store(kStageDone, std::memory_order_relaxed);
  }
  void stagePausedFrame() { runStage(&CMapView::onPausedFrame, 0); }
  void stageSkippedFrame() { runStage(&CMapView::onSkippedFrame, 0); }
  static constexpr int32_t kStageRunning = 2;
  static constexpr int32_t kStageDone = 8;
  int32_t getStageState() const { return m_stageState.load(std::memory_order_relaxed); }

  // GL thread: whether this view renders the frame, its render (bound to its
  // render target) and its blend onto the surface.
  virtual bool CanRender();
  virtual bool isReadyToDraw();
  virtual void bindRenderTarget() {}
  virtual void unbindRenderTarget() {}
  // The view's render (true) and its blend onto the device surface (-1
  // when it has no frame buffer of its own to blend).
  virtual bool Render(int32_t frameArg);
  virtual int32_t Blend();

  // The view's typed engine states (null without a framework).
  vitrel::StateMachine* getStateMachine() override;
  // Render settings of the view's render state; false without one.
  virtual bool getRenderSettings(MapViewRenderSettings* /*out*/) { return false; }
  virtual void getRenderStatistics(MapViewRenderInfo* /*out*/) {}
  // Pause (false) or resume (true) of rendering with the device's record.
  virtual void setRenderResumeFlg(bool /*flag*/, const RenderPauseDebugInfo& /*info*/) {}
  // The view's message hook (types 37 resume and 38 pause from the device).
  virtual void onMessage(int32_t /*type*/, int32_t /*engineId*/, int32_t /*value*/) {}
  // The view rendered its first frame.
  virtual bool getFirstFrameFlag() { return false; }
  // Save the pipeline-state cache / the render-pass split configuration of
  // the view's framework; true when saved.
  virtual bool savePipelineStateCache() { return false; }
  virtual bool saveRenderPassSplitConfig() { return false; }
  // Naked-eye 3D display: configuration switch, mode, eye widths of the
  // camera, and the result handed back to the camera.
  virtual bool getNakeEyeEnabled() { return false; }
  virtual int32_t getNakeEyeMode() { return 0; }
  virtual void getNakeEyeWidths(float* left, float* right) {
    *left = 0.0f;
    *right = 0.0f;
  }
  virtual void setCameraNakeEye(bool /*on*/) {}

  // Set by the controller when it creates the view.
  bool isMainView() const { return m_mainView.load(std::memory_order_acquire); }
  void setMainView(bool mainView) { m_mainView.store(mainView, std::memory_order_release); }
  // A view with this flag set does not take part in the device's render rate.
  bool isRenderFpsExcluded() const { return m_renderFpsExcluded.load(std::memory_order_acquire); }
  void setRenderFpsExcluded(bool excluded) { m_renderFpsExcluded.store(excluded, std::memory_order_release); }

  // [frame step]
  // Logic thread: the view's logic step of one frame; the framework update
  // runs with `frameArg` when the step produced a frame (map_view_frame.cpp).
  void Culling(int32_t frameArg);
  // Logic thread: the framework's frame commit.
  void commitFrame(int32_t frameArg);
  // Applies the map messages of this frame to `posture` (mode: the scene
  // type of the scene animations).
  void doMapViewProcessEvent(CMapPostureImpl* posture, int32_t mode);
  void doPrintfPostureLog(const char* label, CMapPostureImpl* posture, bool result);
  // GL thread. CanRender: whether the view renders this frame (with the
  // frame-rate check, or the last result without it).
  bool CanRender(bool checkFrameRate);
  void beginRender(int32_t frameArg);
  void endOfFrame(int32_t frameArg);
  // The naked-eye drawing (outside naked-eye mode: one Render).
  void renderNakedEye(int32_t frameArg);
  // Render thread, when the host asks for memory.
  void ReclaimMemory();
  // Frame flags.
  void setFPSControl(bool on);
  void setFPSFixed(bool on);
  bool getFPSControl() const;
  bool getCanRenderFlag() const;
  bool getRenderEnabledFlag() const;
  bool getRenderedOnceFlag() const;
  bool getFrameRenderedFlag() const;
  // Copies the main or HUD frame buffer onto the device surface; -1 when the
  // view has none.
  int32_t blitMainFrameBuffer();
  int32_t blendIrregularShape();

 private:
  void logicInnerStep(vitrel::Variants* result);
  void postureStep(int32_t sceneType);
  void showEarthCheck(CMapPostureImpl* posture);
  void stopSceneAnimations();
  void periodicScreenCapture();
  std::string frameDebugText(bool showEarth) const;
  // The logic result list, kept across frames (its first value is rewritten
  // each frame).
  vitrel::Variants m_logicResult;
  int64_t m_lastCaptureMicros = 0;

 public:

  // [facets]
  // Creates the facets of the view into the facet table (construction).
  void createFacets();
  // The message manager (kFacetMessageManager) without a new reference; null before
  // createFacets.
  CMapMessageManager* getMessageManager() const override;
  // Puts a facet into the table with a reference of the table's own (the
  // device's overlay-texture facet, id 10); null clears the entry. False for
  // an id outside 0..16.
  bool setFacet(int32_t id, IInterfaceBase* facet);
  // Registers the view's own scene types ("vmcross", "label", "overlay",
  // "dynamic", "env") with a map-core plugin registry, bound to no
  // framework; a view's framework registers them into its own registry
  // itself when it builds its map core.
  static void registerViewScenePlugins(maco::MapCorePluginRegistry* registry);
  // Applied by the business objects (logic thread): the custom style path
  // and a new map mode and state.
  void setCustomStylePath(const std::string& path) override;
  std::string getCustomStylePath();
  void onMapStateChanged(int32_t mode, int32_t state) override;
  void onMapModeStateSet(const SetMapModeState& request) override;

  // [messages]

  // [view states] The view-state registry: type to engine state, stored
  // switches (read through the user parameters, or here without them).
  CStateMachineController* getStateRegistry() const override { return m_stateRegistry.get(); }

 protected:
  virtual void onPreCulling(int32_t arg);
  // The logic step runs in the culling stage.
  virtual void onCulling(int32_t arg);
  virtual void onUpdate(int32_t arg);
  virtual void onPreRender(int32_t arg);
  virtual void onRenderStage(int32_t arg);
  virtual void onAfterRender(int32_t arg);
  virtual void onParameter(const qtk::shared_ptr<vitrel::Variants>& /*params*/) {}
  virtual void onPausedFrame(int32_t /*unused*/) {}
  virtual void onSkippedFrame(int32_t /*unused*/) {}

 private:
  void runStage(void (CMapView::*stage)(int32_t), int32_t arg) {
    if (!isValid()) return;
    m_stageState.store(kStageRunning, std::memory_order_relaxed);
    (this->*stage)(arg);
    m_stageState.store(kStageDone, std::memory_order_relaxed);
  }
  void constructOwned(const DeviceAttr* deviceAttr, MapViewResourceManager* resourceManager,
                      vitrel::BaseControler* controler);
  // Gives the framework its host value, starts it and loads the map
  // configuration of `resPath`.
  void createFramework(const std::string& resPath);
  // Sends a business message through the business-data facet (nothing
  // without one).
  void sendBusinessMessage(int32_t type, const void* record);
  // State observers of the view.
  void onMapRunningChanged(bool* value);
  void onShowMaskChanged(bool* value);
  void onCardResourcesChanged(bool* value);
  void removeStateObservers();
  // The token posted closures carry: the inner environment's, or the bare
  // view's own.
  std::shared_ptr<bool> lifeToken() const;
  // Drop the table's reference of one facet / of all but `keepId` (-1:
  // all); the facets' last references go outside the table lock.
  void releaseFacet(int32_t id);
  void releaseFacets(int32_t keepId);
  // Card resources of the view (for a true value).
  void runCardResourceStep(bool on);

  // Fields in the order the view is laid out.
  vitrel::BaseView* m_baseView = nullptr;                   // not owned
  std::unique_ptr<SmartMapService> m_smartMap;              // created by InitMapStateAndRes
  // The host proxy is set and cleared from the host's thread while the
  // view's threads call it: calls and changes hold m_hostProxyMutex, so once
  // setMapViewProxy(nullptr) returns the old proxy is no longer in use.
  std::atomic<IMapViewProxy*> m_hostProxy{nullptr};        // not owned
  qtk::Mutex m_hostProxyMutex;
  std::unique_ptr<MapViewProxyImpl> m_proxyImpl;
  float m_mapScale = 0.0f;
  float m_screenScale = 0.0f;
  float m_textScaleBase = 0.0f;
  vitrel::SmartPtr<MapMessageBuilder> m_messageBuilder;
  int32_t m_engineId = 0;
  uint64_t m_glThreadId = 0;
  uint64_t m_logicThreadId = 0;
  vitrel::SmartPtr<vitrel::RenderTarget> m_hudFrameBuffer;
  float m_hudTextureScale[2] = {1.0f, 1.0f};
  int32_t m_hudRect[4] = {0, 0, 0, 0};
  int16_t m_hudQuadSize[2] = {0, 0};
  vitrel::SmartPtr<vitrel::VertexBufferResource> m_hudQuadBuffer;
  std::atomic<bool> m_stateReady{false};
  std::unique_ptr<MapViewObserverMgr> m_observerMgr;
  std::unique_ptr<CZvOrvoFramework> m_mapper;
  std::unique_ptr<CZvMapCameraControl> m_cameraControl;
  int32_t m_viewport[6] = {0, 0, 0, 0, 0, 0};  // x, y, width, height, screen width, screen height
  std::unique_ptr<CMapGesture> m_gesture;
  CMapStyle* m_style = nullptr;  // owns one reference
  COrvoSrvStyleBase* m_styleService = nullptr;  // not owned
  MapViewInitParam m_initParam;
  std::atomic<bool> m_alive{false};
  std::unique_ptr<MapViewCanvasPair> m_canvases;
  std::unique_ptr<MapViewSelector> m_selector;
  std::unique_ptr<MapViewStateDumper> m_stateDumper;
  std::unique_ptr<MapViewJsonAnimations> m_jsonAnimations;  // made by both constructors
  std::unique_ptr<MapViewConfig> m_viewConfig;
  std::unique_ptr<MapCollisionController> m_collisionController;
  std::unique_ptr<MapCollisionSystemProxy> m_collisionSystemProxy;
  std::unique_ptr<CZvTripCollisionProxy> m_tripCollisionProxy;
  vitrel::SmartPtr<vitrel::RenderTarget> m_mainFrameBuffer;
  // Frame flags.
  bool m_fpsControl = false;
  bool m_fpsFixed = false;
  bool m_renderTargetOutdated = false;
  bool m_canRender = true;
  bool m_renderEnabled = true;
  bool m_themeRecordPending = true;
  bool m_renderedOnce = true;
  bool m_frameRendered = false;
  // The resource cache refers to the texture cache: declared after it so it is
  // destroyed first.
  std::unique_ptr<zrc::MapTextureCache> m_textureCache;
  std::unique_ptr<zrc::MapResourceCache> m_resourceCache;
  std::unique_ptr<CZvLaneCollisionProxy> m_laneCollisionProxy;
  std::unique_ptr<MapViewFPSController> m_fpsController;
  qtk::Mutex m_mutex;  // guards m_customStylePath
  std::string m_customStylePath;  // guarded by m_mutex
  IRenderOperator* m_renderOperator = nullptr;         // not owned
  IMapThreadMessageProxy* m_messageProxy = nullptr;    // not owned
  vitrel::SmartPtr<FluencyStatistics> m_fluencyStatistics;
  float m_viewportDensity = 0.0f;
  std::atomic<bool> m_viewLogFlag{true};
  MapFacetTable m_facets;
  qtk::Mutex m_facetMutex;  // guards m_facets against release while read
  std::unique_ptr<LaneAvoidBlock> m_laneAvoid;
  IRenderContext* m_renderContext = nullptr;  // not owned
  vitrel::SmartPtr<CMapPostureOperator> m_postureOperator;
  std::unique_ptr<CMapPostureImpl> m_animPosture;
  vitrel::SmartPtr<Animation::MapAnimationController> m_animationController =
      vitrel::MakeSmart<Animation::MapAnimationController>();
  std::unique_ptr<CMapPostureImpl> m_posture;
  bool m_firstFrameFlag = false;
  bool m_labelAnimationFlag = false;
  std::unique_ptr<CStateMachineController> m_stateRegistry{new CStateMachineController()};

  DeviceAttr m_deviceAttr;
  std::shared_ptr<bool> m_bareToken;  // a bare view's life token
  // Set by the base view when the view's destruction begins.
  std::atomic<bool> m_destroying{false};
  // The device's side.
  std::atomic<int32_t> m_stageState{0};
  std::atomic<bool> m_mainView{false};
  std::atomic<bool> m_renderFpsExcluded{false};
  std::atomic<bool> m_valid{true};
};

}  // namespace veld
