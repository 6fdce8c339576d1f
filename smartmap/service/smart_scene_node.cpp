#include "smartmap/service/smart_scene_node.h"

#include <utility>

#include "smartmap/smart_log.h"

namespace smartmap {

SmartSceneNode::SmartSceneNode(const SceneConfig& config, std::unique_ptr<CZvSmartKMLScene> scene)
    : m_config(config), m_scene(std::move(scene)) {}

SmartSceneNode::~SmartSceneNode() { stop(); }

void SmartSceneNode::bindFramework(vitrel::Framework* framework) {
  if (m_scene != nullptr) m_scene->bindFramework(framework);
}

void SmartSceneNode::openScene(const SceneConfig& config) {
  (void)config;
  m_opened = true;
  if (m_scene != nullptr) m_scene->openScene();
}

bool SmartSceneNode::openSceneWithData(const SceneConfig& config, const std::string& data, int32_t value1,
                                       int32_t value2) {
  (void)config;
  SMART_LOGI("[this=%p]openSceneWithData dataLen:%zu, %d, %d: not read", static_cast<void*>(this), data.size(), value1,
             value2);
  return false;
}

void SmartSceneNode::UpdateState(int32_t op, void* arg) {
  if (op == kSceneStateVisible && arg != nullptr) {
    m_visible = *static_cast<bool*>(arg);
    ++m_visibilityUpdates;
  }
  if (m_scene != nullptr) m_scene->UpdateState(op, arg);
}

void SmartSceneNode::stop() {
  if (m_stopped) return;
  m_stopped = true;
  if (m_scene != nullptr) m_scene->stop();
}

void SmartSceneNode::resetData() { invalidateContent(); }

bool SmartSceneNode::isRenderComplete() const { return m_scene == nullptr || m_scene->isRenderComplete(); }

void SmartSceneNode::changeScene(const std::string& sceneKey) { m_config.sceneKey = sceneKey; }

void SmartSceneNode::setFeatureCodeSwitch(const FeatureSwitches& switches) {
  ++m_switchCalls;
  for (const auto& entry : switches) m_switches[entry.first] = entry.second;
}

void SmartSceneNode::setFilterItem(const std::string& featureCode, const std::vector<std::string>& placemarkIds) {
  m_filterItems[featureCode] = placemarkIds;
}

void SmartSceneNode::setRefreshParam(const std::string& text) {
  m_refreshParam = text;
  if (m_scene != nullptr) m_scene->setRefreshParam(text);
}

void SmartSceneNode::refreshData(const std::string& text) {
  m_refreshParam = text;
  ++m_tileRequests;
  if (m_scene != nullptr) m_scene->refreshData(text);
}

bool SmartSceneNode::setRefreshExtra(const std::string& extra) {
  if (extra == m_refreshExtra) return false;
  m_refreshExtra = extra;
  ++m_tileRequests;
  if (m_scene != nullptr) m_scene->setRefreshExtra(extra);
  return true;
}

void SmartSceneNode::refreshAllTileSources() {
  ++m_tileRequests;
  if (m_scene != nullptr) m_scene->refreshAllTileSources();
}

void SmartSceneNode::setFocusPoiId(const std::string& id) {
  m_focusPoiId = id;
  if (m_scene != nullptr) m_scene->setFocusPoiId(id);
}

bool SmartSceneNode::addTileSource(const TileSourceConfig& config) {
  if (m_scene != nullptr && !m_scene->addTileSouce(config)) return false;
  SceneLayerState& state = m_layers[config.layerId];
  state.minZoom = config.minZoom;
  state.maxZoom = config.maxZoom;
  state.alpha = config.alpha;
  return true;
}

void SmartSceneNode::clearTileSourceGrids() {
  ++m_tileCacheClears;
  if (m_scene != nullptr) m_scene->clearTileSourceGrids();
}

void SmartSceneNode::rememberClosedCard(const std::string& packedPlacemarkId, const std::string& value) {
  m_closedCards[packedPlacemarkId] = value;
}

void SmartSceneNode::removeTileSourcesOfLayer(int32_t layerId) {
  ++m_layerRemovals;
  m_layers.erase(layerId);
  if (m_scene != nullptr) m_scene->removeTileSourcesOfLayer(layerId);
}

void SmartSceneNode::setTileSourceVisible(int32_t layerId, bool visible) {
  if (m_scene != nullptr) m_scene->setTileSourceVisible(layerId, visible);
  auto it = m_layers.find(layerId);
  if (it != m_layers.end()) it->second.visible = visible;
}

void SmartSceneNode::setTileSourceZoom(int32_t layerId, int32_t minZoom, int32_t maxZoom, float alpha) {
  if (m_scene != nullptr) m_scene->setTileSourceZoom(layerId, minZoom, maxZoom, alpha);
  auto it = m_layers.find(layerId);
  if (it == m_layers.end()) return;
  it->second.minZoom = minZoom;
  it->second.maxZoom = maxZoom;
  it->second.alpha = alpha;
}

void SmartSceneNode::setSelectedContent(uint32_t guid, const std::string& content) {
  m_selected.emplace_back(guid, content);
}

void SmartSceneNode::invalidateContent() {
  if (m_scene != nullptr) m_scene->UpdateState(kSceneStateChange, nullptr);
}

}  // namespace smartmap
