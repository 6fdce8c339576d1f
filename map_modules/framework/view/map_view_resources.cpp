// A map view's resources: the render string file it restores on older
// systems, and destroyResource, which releases the GPU side and the caches
// on the GL thread before the view is deleted.
#include <stdlib.h>
#include <string.h>

#include "map_modules/business/map_animations_operator_impl.h"
#include "map_modules/business/map_message_manager.h"
#include "map_modules/business/map_overlays_operator_impl.h"
#include "map_modules/business/map_style_elements_operator_impl.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/view/host_file_store.h"
#include "map_modules/framework/view/map_collision_controller.h"
#include "map_modules/framework/view/map_collision_system_proxy.h"
#include "map_modules/framework/view/map_resource_cache.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_texture_cache.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_canvas_pair.h"
#include "map_modules/framework/view/map_view_config.h"
#include "map_modules/framework/view/smart_map_service.h"
#include "map_modules/framework/config/zv_inner_map_env.h"
#include "map_modules/framework/view/zv_lane_collision_proxy.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view/zv_trip_collision_proxy.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr char kMapViewResTagLifecycle[] = "lifecycle";
// File of the render string in the host's file store.
constexpr int32_t kMapViewResRenderStringModule = 101;
constexpr char kMapViewResRenderStringFile[] = "map_renderer_string.kpz";

}  // namespace

std::string CMapView::ReadRenderStringFile() {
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
  size_t size = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                                : static_cast<size_t>(length);
  std::string result(text, size);
  free(data);
  if (getViewLogFlag()) {
    VELD_LOGI(kMapViewResTagLifecycle, "[this=%p][engineid=%d]ReadRenderStringFile:[%s]", this, m_engineId,
              result.c_str());
  }
  return result;
}

// ---------------------------------------------------------------------------
// destroyResource (render thread, before the view is deleted)

void CMapView::destroyResource() {
  // The view configuration goes first.
  m_viewConfig.reset();
  // A ready view drops its caches, collision proxies, smart map and canvases.
  if (isStateReady()) {
    CZvInnerMapEnv* env = getInnerMapEnv();
    if (env != nullptr) env->setResourceCache(nullptr);
    if (m_resourceCache != nullptr) m_resourceCache->clear();
    if (m_textureCache != nullptr) m_textureCache->clear();
    VELD_LOGI(kMapViewResTagLifecycle, "[this=%p][viewport]:engineid=%d", this, m_engineId);
    m_stateReady.store(false, std::memory_order_release);
    if (auto* animations = static_cast<CMapAnimationsOperatorImpl*>(m_facets.peek(kFacetAnimations))) {
      animations->stop(0, true, -1);
    }
    vitrel::Framework* mapEnv = GetMapEnv();
    vitrel::ObjectRegistry* registry = mapEnv != nullptr ? mapEnv->GetObjectRegistry() : nullptr;
    if (registry != nullptr) {
      vitrel::SmartPtr<vitrel::RegistryObject> object = registry->Find(kRegistrySceneAnimationManager);
      if (auto* animations = dynamic_cast<CMapSceneAnimationManager*>(object.Get())) animations->stop();
    }
    if (CMapMessageManager* manager = static_cast<CMapMessageManager*>(m_facets.peek(kFacetMessageManager))) {
      manager->stop();
    }
    if (m_smartMap) m_smartMap->stop();
    if (auto* styleElements = static_cast<MapStyleElementsOperatorImpl*>(m_facets.peek(kFacetStyleElements))) {
      styleElements->shutdown();
    }
    if (auto* overlays = static_cast<CMapOverlaysOperatorImpl*>(m_facets.peek(kFacetOverlays))) overlays->shutdown();
    if (auto* textures = static_cast<OverlayTextureHandler*>(m_facets.peek(kFacetOverlayTextures))) {
      textures->shutdown(m_engineId);
    }
    if (env != nullptr && env->getImmersive() != nullptr) env->getImmersive()->release();
    if (m_collisionController) {
      m_collisionController->removeProxy(m_laneCollisionProxy.get());
      m_collisionController->removeProxy(m_tripCollisionProxy.get());
      m_collisionController->stop();
    }
    if (m_smartMap) m_smartMap->releaseResources();
    if (env != nullptr) env->setTextureCache(nullptr);
    m_resourceCache.reset();
    m_textureCache.reset();
    m_collisionSystemProxy.reset();
    if (registry != nullptr) {
      registry->Remove(16);
      registry->Remove(kRegistrySceneAnimationManager);
    }
    if (m_mapper) m_mapper->Destroy();
    m_laneCollisionProxy.reset();
    m_tripCollisionProxy.reset();
    m_smartMap.reset();
    if (MapViewCanvasPair* canvases = m_frame.getCanvases()) canvases->shutdown();
  }
  // Every facet but the overlays, which the destructor releases.
  m_facets.releaseAll(kFacetOverlays);
  // From here on the view counts as destroyed.
  m_alive.store(false, std::memory_order_release);
  VELD_LOGI(kMapViewResTagLifecycle, "[this=%p]destroyEGLResource engineID = %d", this, m_engineId);
}

}  // namespace veld
