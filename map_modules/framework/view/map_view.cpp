#include "map_modules/framework/view/map_view.h"

#include <stdio.h>
#include <stdlib.h>

#include <thread>
#include <utility>

#include "glyph/resource/local_file_provider.h"
#include "glyph/resource/map_resource_cache.h"
#include "glyph/resource/map_texture_cache.h"
#include "labels/manager/labels_manager.h"
#include "labels/point/standard_card_labels.h"
#include "labels/point/view_label_component.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/animation/map_json_create_animations.h"
#include "map_modules/framework/view/collision/lane_avoid_label_filter.h"
#include "map_modules/framework/view/collision/map_view_collision_services.h"
#include "map_modules/framework/view/frame/map_view_state_dumper.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view_business_target.h"
#include "map_modules/framework/view/map_view_config.h"
#include "map_modules/framework/view/map_view_json_animations.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/map_view_selector.h"
#include "map_modules/framework/view/map_view_texture_host.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/pipeline/base_view.h"
#include "style/cloud/cloud_res_update_operator.h"

namespace veld {

namespace {

constexpr char kMapViewTagLifecycle[] = "lifecycle";
constexpr char kMapViewTagInterface[] = "interface";
constexpr char kMapViewTagMaps[] = "maps";
// Systems at or below this SDK level keep the render string in a file.
constexpr int32_t kMapViewRenderStringMaxSdk = 28;

uint64_t MapViewCurrentThreadId() {
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  return factory != nullptr ? factory->currentThreadId() : orvo_app::CurrentKernelThreadId();
}

// The SDK level of the system; 0 when unreadable.
int32_t MapViewSystemSdkLevel() {
  std::string text = platform::GetSystemProperty("ro.build.version.sdk");
  if (text.empty()) return 0;
  char* end = nullptr;
  long level = strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || level <= 0 || level > 100000) return 0;
  return static_cast<int32_t>(level);
}

// The labels the label scene's manager shows, for the element collector.
class ViewShownLabels : public LabelStore {
 public:
  explicit ViewShownLabels(CMapView& view) : m_view(view) {}
  void CollectByType(int32_t kind, uint32_t typeMask, std::vector<BaseLabelItemRef>* out) override {
    if (LabelsManager* labels = FindViewLabelsManager(m_view.GetMapEnv())) labels->LabelsOfKind(kind, typeMask, out);
  }

 private:
  CMapView& m_view;
};

}  // namespace

float ComputeDpiMapScale(int32_t width, int32_t height, int32_t dpi, float density) {
  int32_t percent;
  if (dpi <= 120) {
    percent = 100;
  } else if (dpi <= 160) {
    percent = (width < 481 && height < 481) ? 120 : 100;
  } else if (dpi <= 240) {
    percent = (width > 999 || height > 999) ? 60 : 70;
  } else if (dpi <= 320) {
    percent = static_cast<int32_t>(density * 50.0f);
  } else {
    percent = dpi > 480 ? 40 : 50;
  }
  return static_cast<float>(percent) / 100.0f;
}

MapViewJsonAnimations* JsonAnimationsOfView(IMapView* view) {
  CMapView* mapView = dynamic_cast<CMapView*>(view);
  return mapView != nullptr ? &mapView->parts().jsonAnimations : nullptr;
}

// ---------------------------------------------------------------------------
// Construction and destruction

CMapView::CMapView(int32_t engineId, IMapThreadMessageProxy* proxy, uint64_t glThreadId, uint64_t logicThreadId)
    : m_deviceSide(std::make_unique<MapViewDeviceStages>(*this, nullptr)), m_engineId(engineId) {
  m_posting.setup(engineId, proxy, glThreadId, logicThreadId);
  m_posting.useOwnToken();
  m_initParam.engineId = engineId;
  m_initParam.glThreadId = glThreadId;
  m_initParam.logicThreadId = logicThreadId;
  m_alive.store(true, std::memory_order_release);
}

CMapView::CMapView(vitrel::BaseView* baseView, IRenderContext* renderContext, const DeviceAttr* deviceAttr,
                   const MapViewInitParam* initParam, MapViewResourceManager* resourceManager,
                   IMapThreadMessageProxy* messageProxy, IRenderOperator* renderOperator,
                   vitrel::BaseControler* controler)
    : m_deviceSide(std::make_unique<MapViewDeviceStages>(*this, baseView)),
      m_renderOperator(renderOperator),
      m_renderContext(renderContext) {
  // The init parameters and what the view takes from them.
  if (initParam != nullptr) m_initParam = *initParam;
  m_deviceSide->setMainView(m_initParam.mainView);
  int32_t* metricsViewport = m_metrics.viewport;
  metricsViewport[0] = m_initParam.x;
  metricsViewport[1] = m_initParam.y;
  metricsViewport[2] = m_initParam.width;
  metricsViewport[3] = m_initParam.height;
  metricsViewport[4] = m_initParam.screenWidth;
  metricsViewport[5] = m_initParam.screenHeight;
  m_engineId = m_initParam.engineId;
  m_posting.setup(m_engineId, messageProxy, m_initParam.glThreadId, m_initParam.logicThreadId);

  // Scales from the device attributes.
  if (deviceAttr != nullptr) m_metrics.deviceAttr = *deviceAttr;
  const DeviceAttr& attr = m_metrics.deviceAttr;
  m_metrics.screenScale = attr.density;
  m_metrics.textScaleBase = attr.density;
  m_metrics.viewportDensity = attr.viewportDensity;
  m_metrics.mapScale = ComputeDpiMapScale(m_initParam.screenWidth, m_initParam.screenHeight, attr.dpi, attr.density);
  MapViewportParam viewport;
  viewport.x = m_initParam.x;
  viewport.y = m_initParam.y;
  viewport.width = m_initParam.width;
  viewport.height = m_initParam.height;
  viewport.screenWidth = m_initParam.screenWidth;
  viewport.screenHeight = m_initParam.screenHeight;
  m_viewportState.setInitial(viewport, attr.viewportDensity > 0.0f ? attr.viewportDensity : 1.0f);

  // The owned objects of a view with a framework, in their order. Camera
  // control, proxy implementation, framework.
  m_postures.createCameraControl();
  m_posting.createProxyImpl(this);
  m_mapper.reset(new CZvOrvoFramework(m_initParam.resPath, &m_initParam, resourceManager, this, controler));
  VELD_LOGI(kMapViewTagLifecycle, "[this=%p]CMapView m_mapper %p", this, m_mapper.get());
  CZvInnerMapEnv* env = m_mapper->GetInnerMapEnv();
  m_posting.bindEnvironment(env);

  // Statistics and postures; the posture operator is kFacetPosture.
  m_frame.getFluency().createFluencyStatistics();
  vitrel::Framework* mapEnv = GetMapEnv();
  m_postures.create(mapEnv);
  m_facets.set(kFacetPosture, m_postures.getPostureOperator());

  // Message builder, scene animation manager, thread message proxy.
  m_messageBuilder = vitrel::SmartPtr<MapMessageBuilder>::Adopt(new MapMessageBuilder(this));
  vitrel::ServiceTable services(mapEnv);
  if (services.IsOpen()) {
    vitrel::SmartPtr<CMapSceneAnimationManager> animations = vitrel::SmartPtr<CMapSceneAnimationManager>::Adopt(
        new CMapSceneAnimationManager(m_postures.getAnimationController()));
    services.Add(kSceneAnimationManagerService, animations.Get());
    services.Add(kLabelAnimationService, animations->labelAnimations());
    // The map-core resources: the textures the overlays generate once and
    // share (the arrows' built-in textures among them).
    vitrel::SmartPtr<maco::MapCoreResourceComponent> resources = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
    // Textures nobody registered come from the view's "local" resources.
    resources->setResourceFiles(mapEnv, [this](const std::string& name, std::vector<uint8_t>* bytes) {
      const zrc::LocalFileProvider* files = getLocalFileProvider();
      return files != nullptr &&
             files->Read(std::string(zrc::kLocalResourceUriPrefix) + name, bytes, maco::kMapCoreResourceMaxFileBytes);
    });
    services.Add(maco::kMapCoreResourcesService, resources.Get());
    // What the business-data functors do to the view's labels and subways.
    RegisterMapViewBusinessTarget(this);
    // What the dumps read of the view and what the configuration acts on.
    services.Add(kMapViewDiagnosticsService, m_diagnostics.Get());
    services.Add(kMapConfigViewService, m_configSide.Get());
    services.Add(maco::kRenderRequestComponentKey, m_renderRequests.Get());
    m_skeletonCache->bindToFramework(mapEnv);
  }
  env->setMessageProxy(m_posting.messageProxy());

  // Observers, selector and gesture, canvases, dumper, configuration.
  m_observerMgr.reset(new MapViewObserverMgr());
  // The observer manager tells its observers this view's engine id and
  // compares the view's viewport after each swap; the framework's binders
  // report to it, forward to the view's proxy and take their textures
  // through the view's texture services.
  m_observerMgr->setEngineId(m_engineId);
  m_observerMgr->setViewportReader([this](int16_t out[4]) {
    const MapViewportParam viewport = m_viewportState.getViewport();
    out[0] = static_cast<int16_t>(viewport.x);
    out[1] = static_cast<int16_t>(viewport.y);
    out[2] = static_cast<int16_t>(viewport.width);
    out[3] = static_cast<int16_t>(viewport.height);
    return true;
  });
  // Render milestones reach the GL thread through the view's render queue;
  // the render-complete milestone completes the element collector's frame.
  m_observerMgr->setFramework(GetMapEnv());
  m_observerMgr->setRenderCompleteHook([this]() {
    MapViewElementCollector* collector = GetElementCollector();
    VELD_LOGI("maps", "[this=%p][engineid=%d]renderComplete pElementCollector: %p", static_cast<void*>(this),
              m_engineId, static_cast<void*>(collector));
    collector->onRenderComplete();
  });
  m_mapper->SetViewObserver(m_observerMgr.get());
  m_mapper->SetProxySink(m_posting.proxyImpl());
  m_styling.createThemes();
  m_textureHost = std::make_unique<MapViewTextureHost>(this);
  m_mapper->SetTextureBinderHost(m_textureHost.get(),
                                 resourceManager != nullptr ? &resourceManager->sharedTextures() : nullptr);
  m_selector.reset(new MapViewSelector(this));
  m_gesture.reset(new CMapGesture(m_selector.get()));
  m_frame.createCanvases();
  m_diagnostics->createStateDumper();
  m_resources.createViewConfig();
  m_resources.bindViewConfig();

  // Collision controller and its proxies.
  m_resources.createCollision(env, m_mapper.get());

  // Scales and the lifecycle trace.
  VELD_LOGI(kMapViewTagLifecycle, "[this=%p]CMapView [%p, %d]: %f, %f, %f", this, this, m_engineId,
            static_cast<double>(m_metrics.mapScale), static_cast<double>(m_metrics.textScaleBase),
            static_cast<double>(m_metrics.screenScale));
  char trace[128];
  snprintf(trace, sizeof trace, "CMapView this=%p,engineId=%d,threadId=%lu,time=%ld", static_cast<void*>(this),
           m_engineId, static_cast<unsigned long>(MapViewCurrentThreadId()), static_cast<long>(qtk::WallClockMillis()));
  RecordLifecycleTrace(1, trace);

  // Main view.
  env->setMainView(deviceSide().isMainView());

  // Render string restore on older systems.
  int32_t sdk = MapViewSystemSdkLevel();
  if (sdk <= kMapViewRenderStringMaxSdk && deviceSide().isMainView() && resourceManager != nullptr &&
      resourceManager->renderString().empty()) {
    resourceManager->renderString() = m_resources.ReadRenderStringFile();
  }

  // Lane-avoid block and the facets.
  m_deviceHooks.createLaneAvoid();
  createFacets();
  m_frame.getFluency().bindGestureTracking();

  // FPS controller.
  m_frame.createFPSController(mapEnv != nullptr ? mapEnv->GetRenderSystem() : nullptr, m_renderOperator);
  m_alive.store(true, std::memory_order_release);
}

CMapView::~CMapView() {
  // Not alive from here on; the environment stops posting, and the service
  // table no longer hands out the view's diagnostics and configuration side.
  m_alive.store(false, std::memory_order_seq_cst);
  vitrel::ServiceTable services(GetMapEnv());
  if (services.Find(kMapViewDiagnosticsService).Get() == m_diagnostics.Get())
    services.Remove(kMapViewDiagnosticsService);
  if (services.Find(kMapConfigViewService).Get() == m_configSide.Get()) services.Remove(kMapConfigViewService);
  if (services.Find(maco::kRenderRequestComponentKey).Get() == m_renderRequests.Get())
    services.Remove(maco::kRenderRequestComponentKey);
  m_skeletonCache->unbind(GetMapEnv());
  m_posting.endLife();
  m_setup.removeStateObservers();
  CZvInnerMapEnv* env = getInnerMapEnv();
  if (env != nullptr) env->setMessageProxy(nullptr);
  // A running collision pass asks the frame rate controller for frames when
  // it delivers: the pass ends before the controller goes.
  if (MapCollisionController* collision = m_resources.getCollisionController()) collision->drainCollisionThread();
  // A render request of another thread that saw the view alive (the tile
  // service's threads ask through the service table) ends before the
  // controller it calls goes; later ones see the view gone.
  while (m_renderRequestsInFlight.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  m_frame.releaseFPSController();
  // A running lane-avoid filter leaves the label system before it goes.
  m_deviceHooks.releaseLaneAvoid(GetMapEnv());
  // The overlay scene (it lives as long as the render framework, which may
  // outlive this view) stops reading the facet's arrays and mutex first.
  if (auto* overlays = m_facets.peekAs<CMapOverlaysOperatorImpl>(kFacetOverlays)) overlays->unbindOverlayScene();
  m_facets.release(kFacetOverlays);
  m_messageBuilder = nullptr;
  // The framework; nothing below may reach its environment.
  if (env != nullptr) env->setCollisionController(nullptr);
  m_resources.releaseCollision();
  m_posting.bindEnvironment(nullptr);
  m_mapper.reset();
  // HUD resources.
  m_frame.releaseHudTargets();
  // Gesture, selector, host proxy.
  if (m_gesture) m_gesture->destroy();
  m_gesture.reset();
  m_selector.reset();
  m_posting.shutdownHostProxy();
  m_postures.releaseCameraControl();
  m_resources.releaseSmartMap();
  m_observerMgr.reset();
  m_styling.releaseStyle();
  m_frame.releaseCanvases();
  m_diagnostics->releaseStateDumper();
  m_frame.releaseMainTarget();
  VELD_LOGI(kMapViewTagLifecycle, "[this=%p]~CMapView [%p, %d]: end", this, this, m_engineId);
  char trace[128];
  snprintf(trace, sizeof trace, "~CMapView this=%p,engineId=%d,main=%d,threadId=%lu,time=%ld", static_cast<void*>(this),
           m_engineId, m_deviceSide->isMainView() ? 1 : 0, static_cast<unsigned long>(MapViewCurrentThreadId()),
           static_cast<long>(qtk::WallClockMillis()));
  RecordLifecycleTrace(4, trace);
  // Pointers to others, statistics, postures.
  m_deviceSide->detachBaseView();
  m_renderOperator = nullptr;
  m_posting.dropMessageProxy();
  m_frame.getFluency().releaseFluencyStatistics();
  m_facets.releaseAll(-1);
  m_postures.release();
  // The collision objects that destroyResource did not take, the view
  // configuration and the caches.
  m_resources.releaseAll();
}

// ---------------------------------------------------------------------------
// IMapView

void CMapView::addObserver(IMapViewObserver* observer) {
  if (m_observerMgr) m_observerMgr->addObserver(observer);
}

void CMapView::removeObserver(IMapViewObserver* observer) {
  if (m_observerMgr) m_observerMgr->removeObserver(observer);
}

IMapViewObserver* const* CMapView::getObservers(int32_t* count) {
  // The list changes under other threads, so the caller gets a snapshot of
  // its own thread's, which stays as it is until that thread asks again.
  thread_local std::vector<IMapViewObserver*> snapshot;
  snapshot.clear();
  if (m_observerMgr) m_observerMgr->getObservers(&snapshot);
  if (count != nullptr) *count = static_cast<int32_t>(snapshot.size());
  return snapshot.empty() ? nullptr : snapshot.data();
}

MapViewElementCollector* CMapView::GetElementCollector() {
  if (!m_elementCollector) {
    m_elementLabels = std::make_unique<ViewShownLabels>(*this);
    m_elementCollector = std::make_unique<MapViewElementCollector>(this);
    m_elementCollector->setLabelStore(m_elementLabels.get());
  }
  return m_elementCollector.get();
}

void CMapView::notifyEventData(int32_t engineId, const vitrel::Variants& event) {
  if (m_observerMgr) m_observerMgr->notifyEventData(engineId, event);
}

float CMapView::calculateMapDpiScale(int32_t width, int32_t height) {
  VELD_LOGI(kMapViewTagMaps, "[this=%p][engineid=%d]begin, width %d, height %d", static_cast<void*>(this), m_engineId,
            width, height);
  if (width < 1 || height < 1) return 1.0f;
  CZvMapCameraControl* control = m_postures.getCameraControl();
  // A bare view has no camera to try scales on: it keeps the scale of its
  // screen's dpi.
  if (control == nullptr) return m_metrics.mapScale;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, cx = 0.0, cy = 0.0;
  LonLatToPixel20(kDpiRegionFirstLon, kDpiRegionFirstLat, x1, y1);
  LonLatToPixel20(kDpiRegionSecondLon, kDpiRegionSecondLat, x2, y2);
  LonLatToPixel20(kDpiTrialCenterLon, kDpiTrialCenterLat, cx, cy);
  const int64_t regionWidth = static_cast<int64_t>(x1 - x2);
  const int64_t regionHeight = static_cast<int64_t>(y1 - y2);
  const int32_t longSide = width > height ? width : height;
  const int32_t shortSide = width > height ? height : width;
  vitrel::SmartPtr<CZvMapCameraControl> trial = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(control->cloneControl());
  if (trial == nullptr) return m_metrics.mapScale;
  auto extentAt = [&](float scale, bool compareWidth) -> int64_t {
    trial->SetScreenLogicalScale(scale);
    trial->mutableParam().fieldOfView = kDpiTrialViewAngle;
    trial->setViewport(0, 0, longSide, shortSide, 1.0f);
    trial->setPitch(0.0f);
    trial->setRollAngle(0.0f);
    trial->setCenter(vitrel::Vector3d(cx, cy, 0.0), kDpiTrialZoom);
    trial->recalculate();
    const CamWorldRect& bound = trial->viewBounds().getViewBound(0);
    const double extent = compareWidth ? bound.right - bound.left : bound.bottom - bound.top;
    return static_cast<int64_t>(extent < 0.0 ? -extent : extent);
  };
  const float scale = SearchMapDpiScale(width, height, regionWidth, regionHeight, extentAt);
  VELD_LOGI(kMapViewTagMaps, "[this=%p][engineid=%d]end, fZoomScale = %f", static_cast<void*>(this), m_engineId,
            static_cast<double>(scale));
  return scale;
}

float CMapView::calculateMapTextScale(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 1.0f;
  return m_metrics.textScaleBase;
}

int32_t CMapView::getInnerEnvValue() {
  CZvInnerMapEnv* env = getInnerMapEnv();
  return env != nullptr ? env->getInnerValue() : 0;
}

void CMapView::dispatchFrameworkEvent(void* object, int32_t kind) {
  if (object == nullptr || !m_mapper) return;
  m_mapper->GetHostSettings()->DispatchEvent(object, kind);
}

bool CMapView::isAlive() {
  return m_alive.load(std::memory_order_seq_cst) && !m_deviceHooks.isDestroying() && deviceSide().isValid();
}

int32_t CMapView::getRenderFps() {
  MapViewFPSController* fps = m_frame.getFPSController();
  return fps != nullptr ? fps->getRenderFps() : kRenderFpsUnknown;
}

bool CMapView::isImmersive() {
  if (!m_resources.isReady()) return false;
  CZvInnerMapEnv* env = getInnerMapEnv();
  if (env == nullptr || env->getImmersive() == nullptr) return false;
  return env->getImmersive()->query();
}

void CMapView::setViewLogFlag(bool flag) {
  VELD_LOGI("render", "[this=%p]ViewLogFlag %d, engid %d", this, flag ? 1 : 0, m_engineId);
  m_viewLogFlag.store(flag, std::memory_order_relaxed);
  if (CZvInnerMapEnv* env = getInnerMapEnv()) env->setViewLogFlag(flag);
  if (CZvOrvoFramework* framework = getFramework()) framework->GetUserParameter()->GetServiceLinks().SetViewLogOn(flag);
}

IInterfaceBase* CMapView::getInterfaceInner(int32_t id) {
  vitrel::SmartPtr<IInterfaceBase> facet = m_facets.get(id);
  if (!isAlive()) {
    VELD_LOGE(kMapViewTagInterface, "[this=%p] IDType[%d] ptr[%p]", this, id, static_cast<void*>(facet.Get()));
  }
  return facet.Detach();
}

// ---------------------------------------------------------------------------
// Accessors

vitrel::Framework* CMapView::GetMapEnv() const {
  vitrel::BaseView* baseView = m_deviceSide->getBaseView();
  return baseView != nullptr ? baseView->GetFramework() : nullptr;
}

CZvInnerMapEnv* CMapView::getInnerMapEnv() const { return m_mapper ? m_mapper->GetInnerMapEnv() : nullptr; }

IMapViewSmartSide* CMapView::getSmartSide() const { return m_resources.getSmartMap(); }

IMapViewPosture* CMapView::getPosture() const { return m_postures.getMapPosture(); }

IMapInnerEnv* CMapView::getInnerEnv() const { return getInnerMapEnv(); }

IMapUserParameter* CMapView::getUserParameter() const { return m_mapper ? m_mapper->GetUserParameter() : nullptr; }

vitrel::StateMachine* CMapView::getStateMachine() {
  vitrel::Framework* env = GetMapEnv();
  return env != nullptr ? env->GetStateMachine() : nullptr;
}

// ---------------------------------------------------------------------------
// destroyResource (render thread, before the view is deleted)

MapFilterCollisionTarget* CMapView::getFilterCollisionTarget() const {
  MapViewCollisionServices* services = m_resources.getCollisionServices();
  return services != nullptr ? &services->filterTarget() : nullptr;
}

void CMapView::destroyResource() {
  // The shared skeleton components' instances go before the view's model
  // factory does.
  m_skeletonCache->unbind(GetMapEnv());
  m_resources.destroyResource();
  // Every facet but the overlays, which the destructor releases.
  m_facets.releaseAll(kFacetOverlays);
  // From here on the view counts as destroyed.
  m_alive.store(false, std::memory_order_release);
  VELD_LOGI(kMapViewTagLifecycle, "[this=%p]destroyEGLResource engineID = %d", this, m_engineId);
}

// ---------------------------------------------------------------------------
// Facets and what the business objects apply

ExposureItemSource* CMapView::getOverlayExposureSource() const {
  auto* overlays = m_facets.peekAs<CMapOverlaysOperatorImpl>(kFacetOverlays);
  return overlays != nullptr ? overlays->getExposureTracker() : nullptr;
}

IMapOverlaySceneInterface* CMapView::getOverlayScene() const {
  CZvOrvoFramework* framework = getFramework();
  vitrel::ComponentTable* table =
      framework != nullptr ? framework->GetMapCoreRegistrations()->GetComponentTable() : nullptr;
  if (table == nullptr) return nullptr;
  // The table keeps the host, and so the interface, for the framework's life.
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(GetOverlayComponentId());
  return vitrel::QueryComponentAs<IMapOverlaySceneInterface>(host.Get(), IMapOverlaySceneInterface::kKey).Get();
}

void CMapView::setCustomStylePath(const std::string& path) {
  m_styling.setCustomStylePath(path);
  VELD_LOGI(kMapViewTagMaps, "[this=%p][engineid=%d]setCustomStylePath path=%s", this, m_engineId, path.c_str());
}

void CMapView::onMapStateChanged(int32_t mode, int32_t state) {
  VELD_LOGI(kMapViewTagMaps, "[this=%p][engineid=%d]onMapStateChanged mode=%d, state=%d", this, m_engineId, mode,
            state);
  vitrel::StateMachine* states = getStateMachine();
  if (states == nullptr || !states->GetBool(kViewBoolStatePitchResetOnMapState)) return;
  for (int32_t kept : kMapStatesKeepingPitch) {
    if (state == kept) return;
  }
  CZvInnerMapEnv* env = getInnerMapEnv();
  if (env == nullptr || env->getCurrentModeState().mapState == state) return;
  if (CMapPostureOperator* posture = m_postures.getPostureOperator()) posture->setPitchAngle(0.0f);
}

bool CMapView::isGhostDrawState() const {
  vitrel::Framework* env = GetMapEnv();
  vitrel::StateMachine* states = env != nullptr ? env->GetStateMachine() : nullptr;
  return states != nullptr &&
         (states->GetBool(vitrel::kBoolStateHdModeShow) || states->GetBool(vitrel::kBoolStateNoDispatch));
}

void CMapView::setMapViewport(const MapViewportParam& viewport) { m_viewportState.setMapViewportInner(&viewport); }

void CMapView::onMapModeStateSet(const SetMapModeState& request) {
  CMapStyle* style = m_styling.getMapStyle();
  if (style == nullptr) return;
  // A switched style blends in: the render styles and the background
  // colours keep the previous style's colours beside the new ones, and the
  // style-change progress runs from 0 to 1 over the configured duration
  // (advanced in the logic step). The change is marked running before the
  // switch so that the style's refreshes during it keep the colours the
  // blend starts from. Without the gradual switch the new style shows at
  // once.
  vitrel::Framework* env = GetMapEnv();
  vitrel::StateMachine* states = env != nullptr ? env->GetStateMachine() : nullptr;
  if (states == nullptr || !states->GetBool(vitrel::kBoolStateStyleChangeGradual)) {
    style->SetStyleByMapMode(request, false);
    return;
  }
  const bool running = states->GetBool(vitrel::kBoolStateTransitionRuns);
  const bool done = states->GetBool(vitrel::kBoolStateTransitionDone);
  const vitrel::Value start = states->GetValue(vitrel::kValueStateTransitionStart);
  const float progress = states->GetFloat(vitrel::kFloatStateTransition);
  CZvMapUserParameter* params = m_parts.config.GetFrameworkEnv();
  if (!running && params != nullptr) params->GetZoomColorStore().SettleZoomColors();
  states->SetBool(vitrel::kBoolStateTransitionRuns, true);
  if (style->SetStyleByMapMode(request, false)) {
    vitrel::Value restart;
    restart.SetInt64(0);
    states->SetValue(vitrel::kValueStateTransitionStart, restart);
    states->SetBool(vitrel::kBoolStateTransitionDone, false);
    states->SetFloat(vitrel::kFloatStateTransition, 0.0f);
    return;
  }
  // No switch (the same style, or a refused one): a change under way goes on.
  states->SetBool(vitrel::kBoolStateTransitionRuns, running);
  states->SetBool(vitrel::kBoolStateTransitionDone, done);
  states->SetValue(vitrel::kValueStateTransitionStart, start);
  states->SetFloat(vitrel::kFloatStateTransition, progress);
}

void CMapView::processBusinessCommand(int32_t type, const int32_t values[4]) {
  CZvOrvoFramework* framework = getFramework();
  if (framework != nullptr && values != nullptr)
    framework->GetMapOperations()->ProcessBusiness(type, values[0], values[1], values[2], values[3]);
}

void CMapView::processPointLightRecord(const uint8_t* bytes, size_t size) {
  CZvOrvoFramework* framework = getFramework();
  MsgDataSetPointLight message;
  if (framework != nullptr && DecodePointLightMessage(bytes, size, &message))
    framework->GetMapOperations()->setPointLight(message);
}

void CMapView::set3DFilter(bool isOn, const MsgData3DFilter& filter) {
  if (CZvOrvoFramework* framework = getFramework()) framework->GetMapOperations()->Set3DFilter(isOn, filter);
}

bool CMapView::setInternalTexture(int32_t type, const std::string& name, const uint8_t* bytes, size_t size, bool flag) {
  CZvOrvoFramework* framework = getFramework();
  if (framework == nullptr || bytes == nullptr || size == 0) return false;
  CZvTextureDataBlock block;
  block.data = bytes;
  block.size = size;
  return framework->GetMapOperations()->SetTextureData(block, type, name, flag);
}

bool CMapView::getBusinessParameter(int32_t type, MapParameter* out) {
  CZvOrvoFramework* framework = getFramework();
  return framework != nullptr && framework->GetMapOperations()->GetBusinessValues().Read(type, out);
}

bool CMapView::processCloudResMessage(const std::string& text, int32_t requestId, int32_t hostFlag) {
  CMapStyle* style = m_styling.getMapStyle();
  CMapViewCloudRes* cloudRes = style != nullptr ? style->getCloudResView() : nullptr;
  style_cloud::CZvCloudResUpdateOperator* op = cloudRes != nullptr ? cloudRes->updateOperator() : nullptr;
  if (op == nullptr) return false;
  op->processCloudResMsg(cloudRes, text.c_str(), requestId, hostFlag);
  return true;
}

// ---------------------------------------------------------------------------
// JSON animation creators

void CMapView::getCurrentTheme(std::string* theme, int32_t* mode) const { m_styling.getCurrentTheme(theme, mode); }

void CMapView::setCurrentTheme(const std::string& theme, int32_t mode) { m_styling.setCurrentTheme(theme, mode); }

zrc::IMapResourceCache* CMapView::getMapResourceCache() const { return m_resources.getResourceCache(); }

const zrc::LocalFileProvider* CMapView::getLocalFileProvider() const {
  if (const zrc::LocalFileProvider* ready = m_localFilesReady.load(std::memory_order_acquire)) return ready;
  std::lock_guard<std::mutex> hold(m_localFilesLock);
  if (!m_localFiles) {
    CZvInnerMapEnv* env = getInnerMapEnv();
    if (env == nullptr || env->GetResourceDirectory().empty()) return nullptr;
    m_localFiles = std::make_unique<zrc::LocalFileProvider>(env->GetResourceDirectory());
    m_localFilesReady.store(m_localFiles.get(), std::memory_order_release);
  }
  return m_localFiles.get();
}

IMapCardPlaceFactory* CMapView::getCardPlaceFactory() { return m_placeFactory.get(); }

IStandardCardLabels* CMapView::getStandardCardLabels() {
  veld::ViewPointLabels* labels = m_mapper ? m_mapper->GetPointLabels() : nullptr;
  return labels != nullptr ? labels->GetCardLabels() : nullptr;
}

MapCardPlaceFactory::ResourceSource CardPlaceResourcesOf(const CMapView* view) {
  return [view]() { return view->getMapResourceCache(); };
}

std::unique_ptr<MapCardPlaceFactory> MakeCardPlaceFactory(MapSkeletonComponentCache* skeletonCache, CMapView* view) {
  auto factory = std::make_unique<MapCardPlaceFactory>(skeletonCache, CardPlaceResourcesOf(view));
  factory->setLocalFileSource([view]() { return view->getLocalFileProvider(); });
  factory->setTextureCacheSource([view]() -> zrc::IMapTextureCache* { return view->getTextureCache(); });
  return factory;
}

}  // namespace veld
