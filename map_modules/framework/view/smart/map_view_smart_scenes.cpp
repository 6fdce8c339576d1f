#include "map_modules/framework/view/smart/map_view_smart_scenes.h"

#include <utility>

#include "map_base/core/grid/load_services.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view_framework/binders/orvo_binder_events.h"
#include "smartmap/service/smart_interface.h"

namespace veld {

MapViewSmartScenes::MapViewSmartScenes(vitrel::Framework* framework, smartmap::DynamicScene* dynamicScene,
                                       MapViewObserverMgr* observers, int32_t engineId,
                                       smartmap::SmartDataAccessHost::BaseUrl baseUrl)
    : m_framework(framework),
      m_dynamicScene(dynamicScene),
      m_observers(observers),
      m_engineId(engineId),
      m_access(maco::GetDataAccessMgr(framework), std::move(baseUrl)) {
  if (m_dynamicScene != nullptr) m_dynamicScene->setFrameHook(this);
}

MapViewSmartScenes::~MapViewSmartScenes() {
  if (m_dynamicScene != nullptr) m_dynamicScene->setFrameHook(nullptr);
  closeAll();
}

std::unique_ptr<smartmap::CZvSmartKMLScene> MapViewSmartScenes::makeScene(const smartmap::SceneConfig& config) {
  if (config.sceneType != smartmap::kSceneTypeKml) return nullptr;
  return std::make_unique<smartmap::CZvSmartKMLScene>(config, &m_access, this);
}

smartmap::CZvSmartKMLScene* MapViewSmartScenes::openScene(const smartmap::SceneConfig& config) {
  std::unique_ptr<smartmap::CZvSmartKMLScene> scene = makeScene(config);
  if (scene == nullptr) return nullptr;
  scene->bindFramework(m_framework);
  scene->openScene();
  m_scenes.push_back(std::move(scene));
  return m_scenes.back().get();
}

void MapViewSmartScenes::closeAll() {
  for (auto& scene : m_scenes) scene->stop();
  m_scenes.clear();
  m_published = 0;
}

void MapViewSmartScenes::onDynamicSceneFrame(vitrel::Framework* framework) {
  m_published = 0;
  for (auto& scene : m_scenes) {
    m_frame.framework = framework != nullptr ? framework : m_framework;
    m_frame.items.clear();
    m_frame.reshownGrids.clear();
    scene->OnCulling(m_frame);
    m_published += m_frame.items.size();
  }
  if (m_controller == nullptr) return;
  m_controller->forEachScene([this, framework](smartmap::SmartSceneNode& node) {
    if (node.scene() == nullptr) return;
    m_frame.framework = framework != nullptr ? framework : m_framework;
    m_frame.items.clear();
    m_frame.reshownGrids.clear();
    node.scene()->OnCulling(m_frame);
    m_published += m_frame.items.size();
  });
  if (smartmap::CZvSmartInterfaceImpl* smart = m_controller->getSmartInterface()) {
    smart->onLogicFrame(smartmap::kSmartLogicFrameCode);
  }
}

bool MapViewSmartScenes::renderReady(uint32_t engineId, const smartmap::SmartRenderReadyRecord& record) {
  if (m_observers == nullptr) return false;
  (void)engineId;
  MapBusinessEvent event;
  event.type = kBusinessEventSmartRenderReady;
  event.payload = &record;
  const int32_t viewId = m_engineId;
  m_observers->notifyObservers(
      [viewId, &event](IMapViewObserver* observer) { observer->onBusinessEvent(viewId, event); });
  return true;
}

void MapViewSmartScenes::requireRender(int32_t reason) { ::CoreFrameRequests::RequireRender(m_framework, reason); }

smartmap::DynamicSceneApi* MapViewSmartScenes::components() {
  return m_dynamicScene != nullptr ? m_dynamicScene->api() : nullptr;
}

}  // namespace veld
