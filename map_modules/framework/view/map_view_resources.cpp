#include "map_modules/framework/view/map_view_resources.h"

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <utility>

#include "glyph/resource/map_resource_cache.h"
#include "glyph/resource/map_texture_cache.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_data/online_data/map_data_records.h"
#include "map_modules/base_api/host_file_store.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/components/card_component/map_card_component_helper.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/card/map_view_card_drawer.h"
#include "map_modules/framework/view/collision/map_collision_system_proxy.h"
#include "map_modules/framework/view/collision/map_view_collision_services.h"
#include "map_modules/framework/view/collision/zv_lane_collision_proxy.h"
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"
#include "map_modules/framework/view/frame/map_view_canvas_pair.h"
#include "map_modules/framework/view/frame/map_view_fluency_tracking.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view_config.h"
#include "map_modules/framework/view/map_view_facet_set.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_posting.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "render/base/parameter_table.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr char kMapViewResTagLifecycle[] = "lifecycle";
// File of the render string in the host's file store.
constexpr int32_t kMapViewResRenderStringModule = 101;
constexpr char kMapViewResRenderStringFile[] = "map_renderer_string.kpz";

}  // namespace

MapViewResources::MapViewResources(IMapViewOwner& view, MapViewFacetSet& facets) : m_view(view), m_facets(facets) {}

MapViewResources::~MapViewResources() {}

// ---------------------------------------------------------------------------
// Creation

void MapViewResources::createViewConfig() { m_viewConfig.reset(new MapViewConfig()); }

void MapViewResources::bindViewConfig() {
  MapViewConfig* config = m_viewConfig.get();
  if (config == nullptr) return;
  IMapViewOwner* view = &m_view;
  MapViewConfigHost host;
  host.engineId = view->getEngineId();
  host.isLogicThread = [view]() { return view->isOnLogicThread(); };
  host.postToLogicThread = [view](std::function<void()> work) {
    if (view->parts().posting.messageProxy() == nullptr) return false;
    view->postTask(kExecutorLogical, work, 0, nullptr);
    return true;
  };
  // The view's card services: its card event bus goes through the view's
  // thread and queue, and the cards' frame update list is made.
  CardEventBusHost cards;
  cards.isLogicThread = host.isLogicThread;
  cards.postToLogicThread = host.postToLogicThread;
  AttachCardViewServices(view->GetMapEnv(), std::move(cards));
  // The configuration query goes to the view's data access: the data
  // service answers what it holds for the keys (each usable blob is handed
  // to the configuration, then released); a key it does not hold yet is
  // answered later through its result (MapViewConfig::OnConfigResult).
  host.requestConfig = [view](const MapConfigQuery& request, MapConfigBlobCallback done) {
    vitrel::Framework* framework = view->GetMapEnv();
    DataAccessMgr* access = framework != nullptr ? maco::GetDataAccessMgr(framework) : nullptr;
    if (access == nullptr || !done) return false;
    DataQueryParam query;
    query.dataType = request.dataType;
    query.requestKind = request.requestKind;
    for (int32_t key : request.keys) query.datakeys.push_back(static_cast<uint64_t>(key));
    query.extQuery = request.config;
    std::vector<mapdata::MapDataBlob> blobs;
    if (!access->GetMapDataBlobs(query, blobs)) return false;
    for (const mapdata::MapDataBlob& blob : blobs) {
      if (blob.status < kConfigBlobFailedStatus) done(blob);
    }
    access->ReleaseMapDataBlobs(blobs);
    return true;
  };
  config->bindView(std::move(host));
}

void MapViewResources::createCollision(CZvInnerMapEnv* env, CZvOrvoFramework* framework) {
  m_collisionServices = std::make_unique<MapViewCollisionServices>(m_view);
  m_collisionController = std::make_unique<MapCollisionController>(m_collisionServices.get());
  m_collisionServices->setController(m_collisionController.get());
  m_collisionSystemProxy = std::make_unique<MapCollisionSystemProxy>(&m_view);
  m_collisionServices->setViewSystemProxy(m_collisionSystemProxy.get());
  env->setCollisionController(m_collisionController.get());
  m_tripCollisionProxy = std::make_unique<CZvTripCollisionProxy>(&m_view, m_view.GetMapEnv());
  m_collisionServices->setTripProxy(m_tripCollisionProxy.get());
  m_collisionController->addCollisionProxy(m_tripCollisionProxy.get(), kCollisionProxyBeforeGroups);
  m_laneCollisionProxy =
      std::make_unique<CZvLaneCollisionProxy>(framework != nullptr ? framework->GetRenderFramework() : nullptr);
  m_collisionController->addCollisionProxy(m_laneCollisionProxy.get(), kCollisionProxyBeforeGroups);
  if (CZvMapUserParameter* parameters = m_view.getFrameworkEnv()) {
    parameters->GetLabelState().GetRefreshController()->SetServices(m_collisionServices.get());
  }
}

void MapViewResources::onFrameCompleted() {
  if (m_firstFrameDone) return;
  m_firstFrameDone = true;
  // The route-aware offset scales its lengths by the view's density, read
  // here on the logic thread once the view's parameters are in.
  if (vitrel::Framework* framework = m_view.GetMapEnv()) {
    if (vitrel::StateMachine* states = framework->GetStateMachine()) {
      const float density = vitrel::ParameterTable(states).GetFloat(kTripDensityParameter);
      if (m_tripCollisionProxy && density > 0.0f) m_tripCollisionProxy->setScaleFactor(density);
    }
  }
  if (m_collisionController) m_collisionController->enableCollisionThread();
}

void MapViewResources::releaseCollision() {
  // Before the framework goes: the controller leaves the framework's node
  // list and its system waits for a running pass.
  if (m_collisionServices) {
    if (CZvMapUserParameter* parameters = m_view.getFrameworkEnv()) {
      parameters->GetLabelState().GetRefreshController()->SetServices(nullptr);
    }
    m_collisionServices->setController(nullptr);
    m_collisionServices->setTripProxy(nullptr);
  }
  // The label scene may outlive the controller: its handler goes first.
  if (m_collisionServices) m_collisionServices->unlinkLabelScene();
  if (m_collisionController) {
    m_collisionController->removeCollisionProxy(m_laneCollisionProxy.get(), kCollisionProxyBeforeGroups);
    m_collisionController->removeCollisionProxy(m_tripCollisionProxy.get(), kCollisionProxyBeforeGroups);
  }
  m_collisionController.reset();
  m_collisionServices.reset();
}

void MapViewResources::createCaches(CZvInnerMapEnv* env) {
  IMapViewOwner& view = m_view;
  vitrel::Framework* framework = view.GetMapEnv();
  CZvOrvoFramework* viewFramework = view.getFramework();
  zrc::MapTextureResourceManager* textureManager =
      viewFramework != nullptr ? viewFramework->GetTextureResourceManager() : nullptr;
  zrc::RenderRequestFunc renderRequest = [&view](int32_t reason) { view.RequireMapRender(reason); };
  // Executor type 1 is the view's logic thread, 2 its GL thread; answers for
  // other types have nowhere to go.
  zrc::LoaderThreadHop threadHop = [&view](int32_t type, std::function<void()> task) {
    if (type == zrc::kLoaderExecutorLogic) {
      view.postTask(kExecutorLogical, task, 0, nullptr);
    } else if (type == 2) {
      view.postTask(kExecutorGL, task, 0, nullptr);
    }
  };
  m_resourceCache.reset();  // it refers to the texture cache replaced below
  setPointLabelIconCache(nullptr);
  m_textureCache = std::make_unique<zrc::MapTextureCache>();
  m_textureCache->Init(framework, textureManager, m_hostResourceLoader, renderRequest, nullptr, threadHop);
  env->setTextureCache(m_textureCache.get());
  // POI cards load their icons through the view's texture cache.
  setPointLabelIconCache(m_textureCache.get());
  m_resourceCache = std::make_unique<zrc::MapResourceCache>();
  m_resourceCache->Init(framework, m_hostResourceLoader, m_textureCache.get(), renderRequest, nullptr, threadHop,
                        m_view.getInnerEnvValue(), 0, 0);
  env->setResourceCache(m_resourceCache.get());
}

void MapViewResources::adoptSmartMap(std::unique_ptr<MapViewSmartController> smartMap) {
  m_smartMap = std::move(smartMap);
}

// ---------------------------------------------------------------------------
// Collision and touch

void MapViewResources::attachLaneEngineService(lane::ILaneEngineService* service) {
  if (!m_laneCollisionProxy) return;
  if (service != nullptr) {
    m_laneCollisionProxy->attachLaneEngineService(service);
  } else {
    m_laneCollisionProxy->detachLaneEngineService();
  }
}

void MapViewResources::addCollisionListener(IMapCollisionListener* listener) {
  if (m_collisionController) m_collisionController->addMediatorListener(kCollisionListenerKind, listener);
}

void MapViewResources::removeCollisionListener(IMapCollisionListener* listener) {
  if (m_collisionController) m_collisionController->removeMediatorListener(kCollisionListenerKind, listener);
}

void MapViewResources::setTouchBuffer(CZvInnerMapEnv* env, void* data, int32_t size, int32_t capacity) {
  if (m_smartMap) m_smartMap->setTouchBuffer(data, size, capacity);
  if (env != nullptr) env->setTouchBuffer(data, size, capacity);
}

// ---------------------------------------------------------------------------
// Render string file

std::string MapViewResources::ReadRenderStringFile() {
  HostFileStore* store = GetHostFileStore();
  if (store == nullptr) return std::string();
  void* data = nullptr;
  int64_t length = 0;
  bool ok = store->read(kMapViewResRenderStringModule, kMapViewResRenderStringFile, 0, &data, &length);
  if (!ok || data == nullptr || length <= 0) {
    free(data);
    return std::string();
  }
  // The content ends at its first zero byte (or at the end of the data).
  const char* text = static_cast<const char*>(data);
  const void* zero = memchr(text, 0, static_cast<size_t>(length));
  size_t size =
      zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : static_cast<size_t>(length);
  std::string result(text, size);
  free(data);
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kMapViewResTagLifecycle, "[this=%p][engineid=%d]ReadRenderStringFile:[%s]", static_cast<void*>(&m_view),
              m_view.getEngineId(), result.c_str());
  }
  return result;
}

// ---------------------------------------------------------------------------
// destroyResource (render thread, before the view is deleted)

void MapViewResources::destroyResource() {
  // The smart map's posted commands run on the logic thread, which goes on
  // while this runs on the GL thread: they stop first (a running one
  // finishes), before anything they use goes.
  if (m_smartMap) m_smartMap->closeCommands();
  // The view configuration goes first.
  dropPointLabelNames();
  m_viewConfig.reset();
  // A ready view drops its caches, collision proxies, smart map and canvases.
  if (isReady()) {
    CZvInnerMapEnv* env = m_view.getInnerMapEnv();
    if (env != nullptr) env->setResourceCache(nullptr);
    if (m_resourceCache != nullptr) m_resourceCache->Uninit();
    if (m_textureCache != nullptr) m_textureCache->Uninit();
    VELD_LOGI(kMapViewResTagLifecycle, "[this=%p][viewport]:engineid=%d", static_cast<void*>(&m_view),
              m_view.getEngineId());
    setReady(false);
    if (auto* animations = static_cast<CMapAnimationsOperatorImpl*>(m_facets.peek(kFacetAnimations))) {
      animations->stop(0, true, -1);
    }
    vitrel::ServiceTable services(m_view.GetMapEnv());
    if (vitrel::SmartPtr<CMapSceneAnimationManager> scenes = services.Find(kSceneAnimationManagerService)) {
      scenes->shutdown();
    }
    if (CMapMessageManager* manager = static_cast<CMapMessageManager*>(m_facets.peek(kFacetMessageManager))) {
      manager->stop();
    }
    if (auto* styleElements = static_cast<MapStyleElementsOperatorImpl*>(m_facets.peek(kFacetStyleElements))) {
      styleElements->shutdown();
    }
    if (auto* overlays = static_cast<CMapOverlaysOperatorImpl*>(m_facets.peek(kFacetOverlays)))
      overlays->shutdownOverlays();
    if (auto* textures = static_cast<OverlayTextureHandler*>(m_facets.peek(kFacetOverlayTextures))) {
      textures->shutdown(m_view.getEngineId());
    }
    if (env != nullptr && env->getImmersive() != nullptr) env->getImmersive()->release();
    if (m_tripCollisionProxy) m_tripCollisionProxy->setReady(false);
    if (m_collisionServices) m_collisionServices->setTripProxy(nullptr);
    if (m_collisionController) {
      m_collisionController->removeCollisionProxy(m_laneCollisionProxy.get(), kCollisionProxyBeforeGroups);
      m_collisionController->removeCollisionProxy(m_tripCollisionProxy.get(), kCollisionProxyBeforeGroups);
      m_collisionController->stopCollisionThread();
    }
    if (m_smartMap) m_smartMap->releaseResources();
    if (env != nullptr) env->setTextureCache(nullptr);
    setPointLabelIconCache(nullptr);
    m_resourceCache.reset();
    m_textureCache.reset();
    m_collisionSystemProxy.reset();
    if (services.IsOpen()) {
      vitrel::SmartPtr<CMapSceneAnimationManager> scenes = services.Find(kSceneAnimationManagerService);
      m_view.getFluencyTracking().detachAnimationObserver(scenes.Get());
      services.Remove(kLabelAnimationService);
      services.Remove(kSceneAnimationManagerService);
    }
    if (CZvOrvoFramework* framework = m_view.getFramework()) framework->Destroy();
    m_laneCollisionProxy.reset();
    m_tripCollisionProxy.reset();
    m_smartMap.reset();
    if (MapViewCanvasPair* canvases = m_view.getCanvases()) canvases->shutdown();
  }
}

// ---------------------------------------------------------------------------
// Destruction

void MapViewResources::releaseSmartMap() { m_smartMap.reset(); }

void MapViewResources::releaseAll() {
  // The collision objects that destroyResource did not take, the view
  // configuration, then the caches (the resource cache first).
  releaseCollision();
  m_laneCollisionProxy.reset();
  m_tripCollisionProxy.reset();
  m_collisionSystemProxy.reset();
  dropPointLabelNames();
  m_viewConfig.reset();
  setPointLabelIconCache(nullptr);
  m_resourceCache.reset();
  m_textureCache.reset();
}

void MapViewResources::setPointLabelIconCache(zrc::MapTextureCache* cache) {
  CZvOrvoFramework* framework = m_view.getFramework();
  if (ViewPointLabels* labels = framework != nullptr ? framework->GetPointLabels() : nullptr) {
    labels->SetIconCache(cache);
    // Card names find their alternative names in the view configuration
    // while the view's caches are up.
    labels->SetNameSources(cache != nullptr ? m_viewConfig.get() : nullptr, false);
  }
}

void MapViewResources::dropPointLabelNames() {
  CZvOrvoFramework* framework = m_view.getFramework();
  if (ViewPointLabels* labels = framework != nullptr ? framework->GetPointLabels() : nullptr) {
    labels->SetNameSources(nullptr, false);
  }
}

std::unique_ptr<MapViewCardDrawer> MapViewResources::createCardDrawer() const {
  auto drawer = std::make_unique<MapViewCardDrawer>();
  drawer->setResourceSource(m_cardResourceSource);
  // Cards drawn by the drawer reach the frame through the view's card canvas.
  if (MapViewCanvasPair* canvases = m_view.getCanvases()) {
    drawer->setDrawingTarget(canvases->getCardDrawingTarget());
  }
  return drawer;
}

}  // namespace veld
